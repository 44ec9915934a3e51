/*
 * Writes a circuit back as text in the form readNetlist takes. The dynamic type of each element
 * picks its kind and values, node ids become net names, and one closing .print line asks for the
 * current and voltage of each element written. Text is appended to out.
 */
#include "circuits/netlist/netlist_write.h"

#include <cstdio>

#include "circuits/solver/elements.h"

namespace Voltaris {

namespace {
std::string num(double v) {
    char b[40];
    // 17 significant digits bring a double back exactly when it is read again.
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}
std::string lampvalues(const Lamp& l) {
    return " power=" + num(l.nom_pow) + " volts=" + num(l.nom_v) + " warm=" + num(l.warmTime) + " cool=" + num(l.coolTime) +
           " temp=" + num(l.temp);
}
}  // namespace

bool writeNetlist(const Circuit& circuit, const std::vector<std::string>& names, std::string& out) {
    bool ok = true;
    std::string prints;
    const auto& elems = circuit.elements();
    const auto& mesh = circuit.nodeMesh();
    for (std::size_t i = 0; i < elems.size(); ++i) {
        ICircuitElement* e = elems[i].get();
        // An element without a name gets its index, as in "e3".
        std::string name = i < names.size() && !names[i].empty() ? names[i] : "e" + std::to_string(i);
        std::string kind, values;
        // The motor is tested before the lamp because a DCMotor is also a Lamp and would match
        // there.
        if (auto* m = dynamic_cast<DCMotor*>(e)) kind = "motor", values = lampvalues(*m);
        else if (auto* l = dynamic_cast<Lamp*>(e)) kind = "lamp", values = lampvalues(*l);
        else if (auto* d = dynamic_cast<LEDElm*>(e)) kind = "led", values = " drop=" + num(d->forwardDrop());
        else if (auto* v = dynamic_cast<DCVoltageSource*>(e)) kind = "dcvoltage", values = " voltage=" + num(v->maxVoltage) + " bias=" + num(v->bias);
        else if (auto* s = dynamic_cast<SwitchSPST*>(e)) kind = "switch", values = " position=" + std::to_string(s->position);
        else if (dynamic_cast<Wire*>(e)) kind = "wire";
        else if (auto* r = dynamic_cast<Resistor*>(e)) kind = "resistor", values = " resistance=" + num(r->resistance);
        if (kind.empty()) {
            // Written as a comment, so the reader passes over it.
            out += "# " + name + ": an element kind the text form does not hold\n";
            ok = false;
            continue;
        }
        std::string line = kind + " " + name;
        int leads = e->getLeadCount();
        for (int k = 0; k < leads; ++k) {
            // A lead without a node id becomes "-", the reader's mark for unconnected; id 5
            // becomes "n5".
            std::int64_t id = i < mesh.size() && std::size_t(k) < mesh[i].size() ? mesh[i][std::size_t(k)] : -1;
            line += id < 0 ? " -" : " n" + std::to_string(id);
        }
        out += line + values + "\n";
        prints += " i(" + name + ") vd(" + name + ")";
    }
    if (!prints.empty()) out += ".print" + prints + "\n";
    return ok;
}

}  // namespace Voltaris
