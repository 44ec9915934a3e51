#pragma once
// One fuzz input: a netlist read and, when it reads, analysed and ticked a little. Any circuit must end
// without a crash or a hang; the unit tests replay the seeds through the same function.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "circuits/netlist/netlist.h"

inline int fuzzCircuitOne(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Voltaris::Netlist net;
    std::string error;
    Voltaris::NetlistLimits limits;
    limits.maxElements = 32;  // dense factorisation of a few dozen unknowns, up to 5000 times a tick
    if (!Voltaris::readNetlist(text, net, error, limits)) return 0;
    long long ticks = std::min<long long>(net.ticks, 2);
    net.circuit->doTicks(0);
    for (long long t = 0; t < ticks; ++t) net.circuit->doTick();
    volatile double sink = 0;
    for (auto& p : net.prints) sink = sink + p.elem->getCurrent() + p.elem->getVoltageDelta() + p.elem->getLeadVoltage(p.lead);
    (void)sink;
    (void)Voltaris::statusName(net.circuit->status());
    return 0;
}
