// The schematic engine's costs: reading (10000 objects should cost at most 12 times 1000), converting
// 100 merged devices (at most 10 % of a 20 ms step), and a step of 50 devices with the parts' lookups
// (at most 1.5 times the bare circuit tick).
#include <benchmark/benchmark.h>

#include <cstring>

#include "circuits/schematic/asi.h"
#include "circuits/schematic/asi_virtuallink.h"
#include "engine/core/world.h"

using namespace asics;

namespace {

void put32(eng::Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// An ".aso" image of records, each a class with its block: the writer's layout, done here by hand.
struct rec {
    const char* cls;
    std::size_t size;
    std::int32_t x, y;
    std::int32_t model = 0;
    std::size_t modeloffset = 0;
};
eng::Bytes image(const std::vector<rec>& recs) {
    eng::Bytes b(reinterpret_cast<const std::uint8_t*>("ASOTRELMOXA7FILE"), reinterpret_cast<const std::uint8_t*>("ASOTRELMOXA7FILE") + 16);
    b.push_back(0);
    put32(b, 0x7002);
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const rec& r = recs[i];
        put32(b, 0xFFFFFFFF);
        put32(b, std::uint32_t(r.size));
        eng::Bytes blk(r.size, 0);
        bool light = std::strcmp(r.cls, "light.aco") == 0;
        auto at = [&](std::size_t off, std::uint32_t v) { std::memcpy(blk.data() + off, &v, 4); };
        at(light ? 8 : 0, std::uint32_t(r.x));
        at(light ? 12 : 4, std::uint32_t(r.y));
        at(light ? 20 : 12, light ? 70 : r.size == 1576 ? 40 : 40);
        at(light ? 24 : 16, light ? 40 : r.size == 1576 ? 80 : 20);
        if (r.size == 1576) at(1560, 0x40900000);  // 4.5 V
        if (light) at(1576, std::uint32_t(r.model));
        b.insert(b.end(), blk.begin(), blk.end());
        std::string t = "//ASIHEADER:NOBJECTS=" + std::to_string(i + 1) + "\r\n//ASIITEM___" + std::to_string(i) + ":ACO=" + r.cls + "\r\n";
        put32(b, std::uint32_t(t.size()));
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

// One device: a battery and a lamp, a virtual link on each terminal (objects 0..5 of the device).
std::vector<rec> device(std::int32_t dx) {
    return {{"battery.aco", 1576, 10 + dx, 10}, {"light.aco", 2140, 30 + dx, 10, 0},
            {"virtualco.aco", 1092, 9 + dx, 11}, {"virtualco.aco", 1092, 17 + dx, 11},
            {"virtualco.aco", 1092, 29 + dx, 11}, {"virtualco.aco", 1092, 36 + dx, 11}};
}

void readN(benchmark::State& state) {
    std::vector<rec> recs;
    for (int i = 0; i < state.range(0); ++i) recs.push_back({"virtualco.aco", 1092, i % 500, i / 500});
    eng::Bytes b = image(recs);
    for (auto _ : state) {
        asi e;
        std::vector<int> num;
        int n = 0;
        e.AddObject(nullptr, &b, num, n);
        benchmark::DoNotOptimize(e.asiobjs.size());
    }
}
BENCHMARK(readN)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Devices cabled battery to lamp, each in its own stretch of the board.
struct merged {
    eng::World world;
    std::vector<asicable> cables;
    asi e;
    std::vector<eng::Object*> owners;
    explicit merged(int devices) {
        for (int d = 0; d < devices; ++d) {
            eng::Bytes b = image(device(0));
            std::vector<int> num;
            int n = 0;
            int base = int(e.asiobjs.size());
            e.AddObject(nullptr, &b, num, n);
            // Each device's schematic moves to the origin; shift it to its own stretch.
            for (int o = base; o < int(e.asiobjs.size()); ++o) {
                std::int32_t x, y, r;
                e.GetObjectPos(o, x, y, r);
                e.SetObjectPos(o, x + 50 * (d % 8), y + 10 * (d / 8), r);
            }
            eng::Object* owner = world.create("device");
            owners.push_back(owner);
            eng::Object* c[4];
            for (int k = 0; k < 4; ++k) {
                c[k] = world.create("terminal", owner);
                static_cast<asi_virtuallink&>(*e.asiobjs[std::size_t(base + 2 + k)]).linkedconnection = c[k]->ref();
            }
            for (int o = base; o < base + 6; ++o) e.asiobjs[std::size_t(o)]->linkedo = owner->ref();
            cables.push_back({c[1]->ref(), c[2]->ref(), 0xFF000000});
            cables.push_back({c[3]->ref(), c[0]->ref(), 0xFF000000});
        }
        asi::cables = [this] { return cables; };
    }
    ~merged() { asi::cables = nullptr; }
};

void convert100(benchmark::State& state) {
    merged m(100);
    for (auto _ : state) {
        m.e.tovoltaris();
        benchmark::DoNotOptimize(m.e.sim->elements().size());
    }
}
BENCHMARK(convert100)->Unit(benchmark::kMillisecond);

void tick50(benchmark::State& state) {
    merged m(50);
    m.e.tovoltaris();
    m.e.runsc();
    for (auto _ : state) m.e.sim->doTick();
}
BENCHMARK(tick50)->Unit(benchmark::kMicrosecond);

void step50withlookups(benchmark::State& state) {
    merged m(50);
    m.e.tovoltaris();
    m.e.runsc();
    asi* self = &m.e;
    asi::enginediagrams = [self] { return std::vector<asi*>{self}; };
    for (auto _ : state) {
        m.e.runsc();
        for (eng::Object* o : m.owners) {
            auto el = asi::getvoltariselementfromassociatedasi(o, "asi_light", 0);
            benchmark::DoNotOptimize(el.size());
        }
    }
    asi::enginediagrams = nullptr;
}
BENCHMARK(step50withlookups)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
