#pragma once
// The netlist text form of the circuit harness (documented in circuits/README.md): one element a line,
// its kind, name, nets and values, plus a few directives for the run and what to print.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "circuits/solver/circuit.h"

namespace Voltaris {

struct NetlistPrint {
    enum class What { NetVoltage, Current, VoltageDelta };
    What what = What::NetVoltage;
    std::string label;            // as written, "v(out)"
    ICircuitElement* elem = nullptr;  // the element read (for a net, its first lead)
    int lead = 0;
};

struct Netlist {
    std::unique_ptr<Circuit> circuit = std::make_unique<Circuit>();
    std::vector<std::string> names;            // element names, in circuit order
    std::vector<std::string> nets;             // net names, in order of first use
    std::vector<std::pair<ICircuitElement*, int>> netAnchor;  // first lead on each net
    std::vector<NetlistPrint> prints;
    long long ticks = 1;
    long long every = 1;

    ICircuitElement* element(std::string_view name) const;
    int net(std::string_view name) const;
    double netVoltage(std::string_view name) const;
};

struct NetlistLimits {
    std::size_t maxElements = 5000;
    std::size_t maxLineLength = 4096;
    long long maxTicks = 100000000;
};

// Reads the text into `out` (a fresh circuit). On a fault returns false with "line N: why" in `error`;
// nothing is half-applied that the caller could mistake for a good circuit.
bool readNetlist(std::string_view text, Netlist& out, std::string& error, const NetlistLimits& limits = {});

// The names of the element kinds the reader knows, in the order of the documentation.
std::vector<std::string> netlistKinds();

// Parses a number with an optional SI suffix (T G M/meg k m u n p f).
bool parseValue(std::string_view s, double& v);

}  // namespace Voltaris
