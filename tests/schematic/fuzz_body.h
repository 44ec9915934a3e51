#pragma once
// One fuzz input: ".aso" bytes read into an engine, read again into the same engine, converted, painted in
// both views, every board pixel of a coarse grid tried as a zone, and pointer events sent. Any input must
// end without a crash or a hang; the unit tests replay the seeds through the same function.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "circuits/schematic/asi.h"
#include "engine/core/log.h"

inline int fuzzAsoOne(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (eng::Log::setPrintLevel(eng::LogLevel::Error), true);  // warnings stay in the ring
    (void)quiet;
    if (size > (1u << 20)) return 0;
    eng::Bytes bytes(data, data + size);
    asics::asi e;
    e.startup(nullptr, &bytes);
    std::vector<int> num;
    int n = 0;
    e.AddObject(nullptr, &bytes, num, n);
    if (e.asiobjs.size() > 400) return 0;  // bounded work per input
    e.tovoltaris();
    asics::asirecorder rec;
    rec.recordmeasure = false;
    e.loop(&rec, 0, 0, false, false);
    e.gotorunmode();
    for (int y = 0; y < 512; y += 32)
        for (int x = 0; x < 512; x += 32) {
            int o = -1, z = -1;
            e.GetActionZone(x, y, o, z, 1);
        }
    e.pointerstep(35, 20, true, false);
    e.pointerstep(35, 20, false, true);
    e.pointerstep(35, 20, false, false);
    e.runsc();
    e.loop(&rec, 10, 10, true, false);
    return 0;
}
