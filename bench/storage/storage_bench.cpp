// Costs of the wire forms on a scene-sized payload: hex + scrambling of a 1 MB scene on the way out,
// unscrambling a framed answer on the way back, raw Deflate both ways, and the byte primitives.
#include <benchmark/benchmark.h>

#include <random>

#include <memory>

#include "blocks/blockcatalogue.h"
#include "blocks/interpretor.h"
#include "blocks/zeravura.h"
#include "blocks/zeravuratext.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "storage/lands.h"
#include "storage/landscodec.h"
#include "storage/framing.h"
#include "storage/scrambler.h"
#include "storage/stringcompressor.h"

namespace {

eng::Bytes scene(std::size_t n) {
    std::mt19937 g(1);
    eng::Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i % 64 < 48 ? g() % 8 : g());  // partly compressible
    return b;
}

void BM_ScrambleSceneRequest(benchmark::State& st) {
    eng::Bytes b = scene(std::size_t(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(xyzcrypt::CryptString("X*name*" + xyzcrypt::toHex(b) + "*1"));
    st.SetBytesProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_ScrambleSceneRequest)->Arg(1 << 20);

void BM_UnframeAnswer(benchmark::State& st) {
    std::string framed = xyzframe::frame("*OKI*" + xyzcrypt::toHex(scene(std::size_t(st.range(0)))));
    std::string out;
    for (auto _ : st) benchmark::DoNotOptimize(xyzframe::unframe(framed, out));
    st.SetBytesProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_UnframeAnswer)->Arg(1 << 20);

void BM_DeflateRoundTrip(benchmark::State& st) {
    eng::Bytes b = scene(std::size_t(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(StringCompressor::Decompress(StringCompressor::Compress(b)));
    st.SetBytesProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_DeflateRoundTrip)->Arg(1 << 20);

void BM_PushPopRecords(benchmark::State& st) {
    for (auto _ : st) {
        eng::Bytes b;
        for (int i = 0; i < 1000; ++i) {
            vantormain::push(b, std::string("device name"));
            vantormain::push(b, eng::vec3(1, 2, 3));
            vantormain::push(b, eng::quat(1, 0, 0, 0));
            vantormain::push(b, 1.5f);
        }
        std::int32_t pos = 0;
        std::string s;
        eng::vec3 v;
        eng::quat q;
        float f;
        while (vantormain::pop(b, pos, s) && vantormain::pop(b, pos, v) && vantormain::pop(b, pos, q) &&
               vantormain::pop(b, pos, f)) {
        }
        benchmark::DoNotOptimize(pos);
    }
}
BENCHMARK(BM_PushPopRecords);

}  // namespace



// --- Scenes of 200 devices and device streams ---------------------------------------------------------

namespace {

// A library template: a root with msystem and a body, and four parts each with a mesh and a material.
eng::Object* devicetemplate(eng::World& w, const std::string& name) {
    auto* root = w.create(name);
    root->add<msystem>()->internalname = name;
    root->add<eng::RigidBody>();
    auto mesh = std::make_shared<eng::Mesh>();
    std::vector<eng::vec3> v;
    for (int i = 0; i < 400; ++i) v.push_back({float(i % 20), float(i / 20), 0});
    mesh->setVertices(v);
    std::vector<std::int32_t> t;
    for (int i = 0; i + 21 < 400; ++i) t.insert(t.end(), {i, i + 1, i + 20});
    mesh->setTriangles(t, 0);
    for (int k = 0; k < 4; ++k) {
        auto* part = w.create("part", root);
        part->add<eng::MeshFilter>()->setSharedMesh(mesh);
        part->add<eng::MeshRenderer>()->setSharedMaterials({std::make_shared<eng::Material>()});
    }
    root->setActive(false);
    return root;
}

struct scene200 {
    eng::World w;
    std::vector<eng::Object*> templates;
    scene200() {
        lands::registertypes();
        w.setAutoSimulation(false);
        vantormain::librarytemplates.clear();
        for (const char* n : {"mbot", "sphere"}) {
            templates.push_back(devicetemplate(w, n));
            vantormain::librarytemplates.emplace_back(templates.back());
        }
    }
    void place(int devices = 200) {
        for (int i = 0; i < devices; ++i) {
            auto* o = w.instantiate(*templates[std::size_t(i % 2)]);
            o->setActive(true);
            o->transform().setPosition({float(i), 0, 0});
            // Named as the app names them ("mbot#1", "sphere#1", ...): every device list holds the names.
            msystem* m = o->get<msystem>();
            m->displayname = m->internalname + "#" + std::to_string(i / 2 + 1);
        }
        w.frame(0.0);
    }
    void clear() {
        for (auto* o : vantormain::systems()) w.destroy(o);
        w.frame(0.0);
    }
};

}  // namespace

// The yardstick of the two below: copying the templates of a 200-device scene.
void BM_Instantiate200Templates(benchmark::State& st) {
    scene200 s;
    for (auto _ : st) {
        s.place();
        st.PauseTiming();
        s.clear();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_Instantiate200Templates)->Unit(benchmark::kMillisecond);

void BM_Save200DeviceScene(benchmark::State& st) {
    scene200 s;
    s.place();
    for (auto _ : st) benchmark::DoNotOptimize(vantormain::projecttobytes());
}
BENCHMARK(BM_Save200DeviceScene)->Unit(benchmark::kMillisecond);

// The scene's load at 200 and 2,000 devices: the time should grow with the devices (goal: at most 12x).
void BM_LoadPass2DeviceScene(benchmark::State& st) {
    scene200 s;
    s.place(int(st.range(0)));
    eng::Bytes file = vantormain::projecttobytes();
    s.clear();
    std::vector<std::int32_t> ids, media;
    for (auto _ : st) {
        vantormain::bytestoproject(file, ids, media, false);
        st.PauseTiming();
        s.clear();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_LoadPass2DeviceScene)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

namespace {
// A block of the palette built for o, with its label's defaults and the given values.
_iSi paletteblock(std::uint32_t id, std::vector<std::pair<std::size_t, std::string>> vals) {
    _iSi b = zeravura::newblock();
    std::int32_t j = zeravura::findpaletteblock(id);
    if (j >= 0) b = zeravura::iSis[std::size_t(j)];
    b.id = id;
    for (const _iSu& p : zeravura::parseblockname(b.name)) {
        b.values.push_back(p.initvalue);
        b.valuesblock.push_back(-1);
    }
    for (auto& [k, v] : vals)
        if (k < b.values.size()) b.values[k] = v;
    return b;
}
}  // namespace

// A scene of n programmable devices loaded as the app loads it: the stored scene read, the frame that
// follows and the repair of the block programs, then each program's first run maps its options. Every
// device's program names other devices in its lists (send to, messages from) and presses a key; the time
// should grow with the devices (goal: at most 12x for 10x the devices).
void BM_LoadProgrammedDeviceScene(benchmark::State& st) {
    scene200 s;
    s.templates[0]->add<interpretor>();
    s.templates[1]->add<interpretor>();
    s.place(int(st.range(0)));
    std::vector<eng::Object*> placed = vantormain::systems();
    for (std::size_t i = 0; i < placed.size(); ++i) {
        eng::Object* o = placed[i];
        blockcatalogue::initblockandcats(o);
        const std::string other = placed[(i + 1) % placed.size()]->get<msystem>()->displayname;
        _iS& p = o->get<interpretor>()->myiS;
        p._iSis.push_back(paletteblock(0x6000002, {{1, "gauche"}}));
        p._iSis.push_back(paletteblock(0xfff0020, {{1, "1"}, {3, other}}));
        p._iSis.push_back(paletteblock(0xfff0021, {{1, other}}));
        p._iSis[0].after = 1;
        p._iSis[1].before = 0;
        p._iSis[1].beforearea = 1;
        p.edited();
    }
    eng::Bytes file = vantormain::projecttobytes();
    s.clear();
    std::vector<std::int32_t> ids, media;
    for (auto _ : st) {
        vantormain::bytestoproject(file, ids, media, false);
        s.w.frame(0.0);
        // The main scene's repair pass, then the first run's option mapping.
        {
            blockcatalogue::samedevices same;  // as the repair pass holds it
            for (eng::Object* o : vantormain::systems())
                if (auto* vm = o->get<interpretor>()) zeravuratext::repairprogram(vm->myiS, o);
        }
        {
            blockcatalogue::samedevices same;  // as the start of the programs holds it
            for (eng::Object* o : vantormain::systems())
                if (auto* vm = o->get<interpretor>()) blockcatalogue::iS_fixoptions(vm->myiS, o);
        }
        st.PauseTiming();
        s.clear();
        zeravuratext::postloadprocessrequired = 0;
        st.ResumeTiming();
    }
}
BENCHMARK(BM_LoadProgrammedDeviceScene)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

namespace {
eng::Bytes devicestream() {
    static eng::Bytes b = [] {
        scene200 s;
        auto* o = s.w.instantiate(*s.templates[0]);
        o->setActive(true);
        return lands::objectstobytes({o});
    }();
    return b;
}
}  // namespace

void BM_StreamWrite(benchmark::State& st) {
    scene200 s;
    auto* o = s.w.instantiate(*s.templates[0]);
    o->setActive(true);
    for (auto _ : st) benchmark::DoNotOptimize(lands::objectstobytes({o}));
}
BENCHMARK(BM_StreamWrite);

void BM_StreamCompress(benchmark::State& st) {
    eng::Bytes b = devicestream();
    for (auto _ : st) benchmark::DoNotOptimize(StringCompressor::Compress(b));
}
BENCHMARK(BM_StreamCompress);

void BM_StreamValueRead(benchmark::State& st) {
    eng::Bytes b = devicestream();
    std::vector<std::string> log;
    for (auto _ : st) {
        landscodec::streamrecord r;
        benchmark::DoNotOptimize(landscodec::decodestream(b, r, log));
        log.clear();
    }
}
BENCHMARK(BM_StreamValueRead);

void BM_StreamDecompress(benchmark::State& st) {
    eng::Bytes c = StringCompressor::Compress(devicestream());
    for (auto _ : st) benchmark::DoNotOptimize(StringCompressor::Decompress(c));
}
BENCHMARK(BM_StreamDecompress);

BENCHMARK_MAIN();
