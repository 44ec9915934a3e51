#pragma once
// A circuit written as the netlist text form, so that readNetlist gives back the same elements, values
// and connections (and so the same numbers).
#include <string>
#include <vector>

#include "circuits/solver/circuit.h"

namespace Voltaris {

// Elements in circuit order, named by `names` (element i takes names[i]; "e<i>" when missing); nets are
// named after the solver's lead ids ("n7"), "-" for an unconnected lead. A ".print" line lists every
// element's current and voltage delta. Kinds the text form cannot express are written as comments and
// make the answer false.
bool writeNetlist(const Circuit& circuit, const std::vector<std::string>& names, std::string& out);

}  // namespace Voltaris
