// The shipped example scenes' files damaged: their content bundles cut, mislabelled, flipped, stripped of
// components and fields, swollen; their stored scenes cut and flipped at chosen offsets. Each is refused
// with its reason or still opens and runs its scripts, with nothing of the running scene lost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "blocks/interpretor.h"
#include "components/subcustom.h"
#include "components/wire.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/io/bundle.h"
#include "engine/io/files.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/collider.h"
#include "engine/physics/gravity.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "robots/robots.h"
#include "robots/scenes/mars2gateway.h"
#include "robots/scenes/marsgateway.h"
#include "robots/scenes/mgateway.h"
#include "robots/scenes/rocket1gateway.h"
#include "python/ipython.h"
#include "storage/scenecodec.h"
#include "storage/scrambler.h"
#include "storage/stringcompressor.h"

namespace examplecontentfuzz {
int run(const std::uint8_t* data, std::size_t size);
}

namespace {

using json = nlohmann::json;

const char* const keys[] = {"landing", "rocket", "rover1", "rover2", "trains", "tutorial"};

std::string manifest(const std::string& key) {
    auto t = eng::files::readText(std::string(VANTOR_SOURCE_DIR) + "/data/examples/scenes/" + key + ".json");
    EXPECT_TRUE(t) << key;
    return t ? *t : std::string();
}

void put32(eng::Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// Every scene's gateway pushed through its paths: started, full power, released, launched, both trains
// running with their switches thrown, the course's checkpoints in turn.
void drive(int frame) {
    marsgateway::Start_sim = true;
    marsgateway::act_Power = frame % 40 < 20 ? 100.0f : 0.0f;
    marsgateway::act_Release_Cable = frame > 30;
    rocket1gateway::start_sim = true;
    rocket1gateway::launch = frame > 20;
    rocket1gateway::fail = frame > 50;
    mgateway::marche_train_a = mgateway::marche_train_b = true;
    mgateway::aiguillage1_tout_droit = mgateway::aiguillage2_tout_droit = frame % 10 < 5;
    mars2gateway::act_Power_Rover = 100;
    mars2gateway::act_Direction_Rover = frame % 20 < 10 ? 1.0f : -1.0f;
    mars2gateway::numCheckpoint = float(frame / 15 % 5);
    mars2gateway::affichemoi = marsgateway::affichemoi = frame % 25 == 0 ? "?" : "";
}

// The bundle's bytes as the download part takes them: refused (the reason given back), or placed beside a
// running scene and run for `frames` frames. "" when it opened and ran.
std::string open(const eng::Bytes& bytes, int frames = 60, const std::function<void(eng::World&)>& after = {}) {
    std::string err;
    auto b = subcustom::readbundle(bytes, err);
    if (!b) {
        EXPECT_FALSE(err.empty());
        return err.empty() ? "refused without a reason" : err;
    }
    eng::World w;
    w.makeCurrent();
    w.create("Main Camera")->add<eng::Camera>();
    eng::Object* keep = w.create("scene device");
    eng::Object* part = w.create("content part");
    auto* sc = part->add<subcustom>();
    sc->loadedbundle = b;
    sc->abloaded = true;
    sc->place();
    w.setAutoSimulation(true);
    for (int i = 0; i < frames; ++i) {
        drive(i);
        w.frame(0.02);
    }
    EXPECT_EQ(w.find("scene device"), keep);
    EXPECT_EQ(w.find("content part"), part);
    if (after) after(w);
    w.setAutoSimulation(false);
    return "";
}

// A manifest with `edit` applied to every object of every list (children included).
std::string edited(const std::string& text, const std::function<void(json&)>& edit) {
    json d = json::parse(text);
    std::function<void(json&)> walk = [&](json& o) {
        edit(o);
        if (o.contains("children"))
            for (auto& c : o["children"]) walk(c);
    };
    if (d.contains("objects"))
        for (auto& o : d["objects"]) walk(o);
    if (d.contains("scenes"))
        for (auto& s : d["scenes"])
            for (auto& o : s["objects"]) walk(o);
    return d.dump();
}

std::set<std::string> componenttypes(const std::string& text) {
    std::set<std::string> out;
    edited(text, [&](json& o) {
        if (o.contains("components"))
            for (auto& c : o["components"]) out.insert(c.value("type", ""));
    });
    return out;
}

struct ShippedFiles : ::testing::Test {
    void SetUp() override {
        robots::registertypes();
        subcustom::alreadyloadedabpath.clear();
        subcustom::alreadyloadedab.clear();
        subcustom::alreadyloadedabcount.clear();
    }
};

TEST_F(ShippedFiles, EveryBundleOpensAndRunsAsShipped) {
    // Each scene's gateway reads its scene: the lander's fuel, the rocket's height, the next checkpoint.
    const std::function<bool()> reads[] = {[] { return marsgateway::etat_capteur_Fuel > 0; },
                                           [] { return rocket1gateway::Altitude_fusee > 0; },
                                           [] { return mars2gateway::distance_next_checkpoint > 0; },
                                           [] { return mars2gateway::distance_next_checkpoint > 0; },
                                           [] { return mgateway::marche_train_a; }, [] { return true; }};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const char* k = keys[i];
        EXPECT_EQ(open(eng::bundle::write(manifest(k), {}), 60,
                       [&](eng::World& w) {
                           EXPECT_GE(w.sceneRoots(k).size(), 2u) << k;
                           EXPECT_TRUE(reads[i]()) << k;
                       }),
                  "")
            << k;
    }
}

// Container damage: every row is refused with its reason, never placed in part.
TEST_F(ShippedFiles, CutMislabelledOrMiscountedBundlesAreRefused) {
    struct Row {
        const char* what;
        std::function<void(eng::Bytes&, std::uint32_t manifestsize)> damage;
    };
    const Row rows[] = {
        {"empty", [](eng::Bytes& b, std::uint32_t) { b.clear(); }},
        {"magic only", [](eng::Bytes& b, std::uint32_t) { b.resize(8); }},
        {"cut before the manifest size", [](eng::Bytes& b, std::uint32_t) { b.resize(14); }},
        {"cut in the manifest", [](eng::Bytes& b, std::uint32_t n) { b.resize(16 + n / 2); }},
        {"cut in the blob count", [](eng::Bytes& b, std::uint32_t) { b.resize(b.size() - 1); }},
        {"wrong magic", [](eng::Bytes& b, std::uint32_t) { b[3] ^= 0x20; }},
        {"version 2", [](eng::Bytes& b, std::uint32_t) { put32(b, 8, 2); }},
        {"version 0", [](eng::Bytes& b, std::uint32_t) { put32(b, 8, 0); }},
        {"manifest one byte longer", [](eng::Bytes& b, std::uint32_t n) { put32(b, 12, n + 1); }},
        {"manifest one byte shorter", [](eng::Bytes& b, std::uint32_t n) { put32(b, 12, n - 1); }},
        {"manifest size 0", [](eng::Bytes& b, std::uint32_t) { put32(b, 12, 0); }},
        {"manifest size huge", [](eng::Bytes& b, std::uint32_t) { put32(b, 12, 0xffffffffu); }},
        {"blob count huge", [](eng::Bytes& b, std::uint32_t n) { put32(b, 16 + n, 0xffffffffu); }},
        {"one blob announced, none there", [](eng::Bytes& b, std::uint32_t n) { put32(b, 16 + n, 1); }},
        {"a byte after the end", [](eng::Bytes& b, std::uint32_t) { b.push_back(0); }},
        {"manifest not JSON", [](eng::Bytes& b, std::uint32_t) { b[16] = '<'; }},
        {"manifest's last brace gone", [](eng::Bytes& b, std::uint32_t n) {
             for (std::size_t i = 16 + n; i-- > 16;)
                 if (b[i] == '}') {
                     b[i] = ' ';
                     break;
                 }
         }},
    };
    for (const char* k : keys) {
        const std::string m = manifest(k);
        const eng::Bytes good = eng::bundle::write(m, {});
        for (const Row& r : rows) {
            eng::Bytes b = good;
            r.damage(b, std::uint32_t(m.size()));
            std::string err;
            EXPECT_EQ(subcustom::readbundle(b, err), nullptr) << k << ": " << r.what;
            EXPECT_FALSE(err.empty()) << k << ": " << r.what;
        }
    }
}

// Bytes of the manifest flipped at chosen places (structure, names, numbers, types): refused, or the
// scene opens and runs.
TEST_F(ShippedFiles, FlippedManifestBytesAreRefusedOrStillOpen) {
    for (const char* k : keys) {
        const std::string m = manifest(k);
        std::vector<std::size_t> at;
        for (const char* needle : {"{", "[", "\"type\"", "\"ref\"", "\"name\"", "\"path\"", "\"children\"", ": 0", ",", "]"})
            for (std::size_t p = m.find(needle), n = 0; p != std::string::npos && n < 3; p = m.find(needle, p + 4000), ++n)
                at.push_back(p + (needle[0] == '"' ? 2 : 0));
        for (std::size_t p = 0; p < m.size(); p += m.size() / 7) at.push_back(p);
        at.push_back(m.size() - 1);
        for (std::size_t p : at)
            for (std::uint8_t x : {std::uint8_t(0x01), std::uint8_t(0x20), std::uint8_t(0x80)}) {
                eng::Bytes b = eng::bundle::write(m, {});
                b[16 + p] ^= x;
                open(b, 20);
                if (HasFailure()) {
                    ADD_FAILURE() << k << ": byte " << p << " ^ " << int(x);
                    return;
                }
            }
    }
}

// The content's objects lose a component kind, or every field of it: each scene still opens and its
// gateway runs on what is left.
TEST_F(ShippedFiles, ContentWithoutAComponentOrItsFieldsStillRuns) {
    for (const char* k : keys) {
        const std::string m = manifest(k);
        for (const std::string& t : componenttypes(m)) {
            const std::string without = edited(m, [&](json& o) {
                if (!o.contains("components")) return;
                json kept = json::array();
                for (auto& c : o["components"])
                    if (c.value("type", "") != t) kept.push_back(c);
                o["components"] = kept;
            });
            EXPECT_EQ(open(eng::bundle::write(without, {})), "") << k << " without " << t;
            const std::string bare = edited(m, [&](json& o) {
                if (!o.contains("components")) return;
                for (auto& c : o["components"])
                    if (c.value("type", "") == t) c = json{{"type", t}};
            });
            EXPECT_EQ(open(eng::bundle::write(bare, {})), "") << k << " with a bare " << t;
        }
        // Every reference names an object that is not there.
        const std::string lost = edited(m, [](json& o) {
            if (!o.contains("components")) return;
            for (auto& c : o["components"])
                for (auto& [f, v] : c.items())
                    if (v.is_object() && v.contains("ref")) v["ref"] = "nowhere/at/all";
        });
        EXPECT_EQ(open(eng::bundle::write(lost, {})), "") << k << " with lost references";
        // Every number of every component far out of its range, both ways.
        for (double big : {1e30, -1e30, 0.0}) {
            const std::string wild = edited(m, [&](json& o) {
                if (!o.contains("components")) return;
                for (auto& c : o["components"])
                    for (auto& [f, v] : c.items())
                        if (v.is_number()) v = big;
            });
            EXPECT_EQ(open(eng::bundle::write(wild, {})), "") << k << " with every number " << big;
        }
    }
}

// Counts past the reader's limits are refused; long lists within them still run.
TEST_F(ShippedFiles, HugeCountsAreRefusedOrRun) {
    const std::string trains = manifest("trains");
    // Thousands of waypoints on every path: the trains still run.
    const std::string longpaths = edited(trains, [](json& o) {
        if (!o.contains("components")) return;
        for (auto& c : o["components"])
            for (const char* f : {"points", "waypoints"})
                if (c.contains(f) && c[f].is_array() && !c[f].empty()) {
                    json last = c[f].back();
                    while (c[f].size() < 20000) c[f].push_back(last);
                }
    });
    EXPECT_EQ(open(eng::bundle::write(longpaths, {}), 20), "");
    // More objects than a bundle may hold, and nesting deeper than it may go.
    json many = json::parse(manifest("tutorial"));
    json& objs = many["scenes"][0]["objects"];
    for (int i = 0; i < 5000; ++i) objs.push_back(json{{"name", "o" + std::to_string(i)}});
    std::string err;
    EXPECT_EQ(subcustom::readbundle(eng::bundle::write(many.dump(), {}), err), nullptr);
    EXPECT_NE(err, "");
    json deep = json::parse(manifest("tutorial"));
    json* at = &deep["scenes"][0]["objects"][0];
    for (int i = 0; i < 40; ++i) {
        (*at)["children"] = json::array({json{{"name", "d"}}});
        at = &(*at)["children"][0];
    }
    err.clear();
    EXPECT_EQ(subcustom::readbundle(eng::bundle::write(deep.dump(), {}), err), nullptr);
    EXPECT_NE(err, "");
    // A manifest past the size limit.
    err.clear();
    EXPECT_EQ(subcustom::readbundle(eng::bundle::write(trains + std::string(5u << 20, ' '), {}), err), nullptr);
    EXPECT_NE(err, "");
}

// The content fuzz target's edits (components, fields and objects dropped, numbers and references
// replaced, objects copied, text bytes flipped) over its seeds and random edit lists.
TEST_F(ShippedFiles, RandomEditsOfTheContentNeverBreakTheScene) {
    std::vector<std::string> inputs;
    for (const auto& e : std::filesystem::directory_iterator(VANTOR_EXAMPLECONTENT_SEEDS)) {
        std::ifstream in(e.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GE(inputs.size(), 6u);
    std::mt19937 rng(39);
    for (int i = 0; i < 120; ++i) {
        std::string s(std::size_t(2 + rng() % 60), '\0');
        for (char& c : s) c = char(rng());
        inputs.push_back(s);
    }
    for (const std::string& in : inputs)
        EXPECT_EQ(examplecontentfuzz::run(reinterpret_cast<const std::uint8_t*>(in.data()), in.size()), 0);
}

// --- Stored scenes ---------------------------------------------------------------------------------

// The stored scene the shipping tool writes from a description (inflated: its magic first).
eng::Bytes storedscene(const std::string& key) {
    namespace fs = std::filesystem;
    const std::string bin = fs::read_symlink("/proc/self/exe").parent_path().string();
    const std::string out = (fs::temp_directory_path() / ("vantor-shipped-" + key + "-" + std::to_string(::getpid()))).string();
    const std::string cmd = "'" + bin + "/vantor-scene' package '" + std::string(VANTOR_SOURCE_DIR) +
                            "/data/examples/scenes/stored/" + key + ".json' '" + out + "' > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto text = eng::files::readText(out);
    fs::remove(out);
    const std::string t = text ? *text : std::string();
    const auto at = t.find("\ndata ");
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) return {};
    auto hex = xyzcrypt::fromHex(t.substr(at + 6, t.find('\n', at + 6) - at - 6));
    auto raw = hex ? StringCompressor::Decompress(*hex) : std::nullopt;
    EXPECT_TRUE(raw) << key;
    return raw ? *raw : eng::Bytes{};
}

// A scene world as a pupil's has it once the scene's devices came: the Manager in the library, each
// downloaded device a body. Reads the compressed scene as the controller does (the whole file checked
// first, then placed) and runs it a second. The first pass's code, or the second's.
std::int32_t loadscene(const eng::Bytes& compressed, std::size_t& placed) {
    eng::World w;
    w.makeCurrent();
    vantormain::librarytemplates.clear();
    vantormain::loadedcustomdevices.clear();
    vantormain::lastinstanciatedgo.reset();
    wire::initialwires.clear();
    auto* cam = w.create("Main Camera");
    cam->add<eng::Camera>();
    cam->setTag("MainCamera");
    w.create("floor")->add<eng::BoxCollider>();
    auto device = [&](const std::string& internal) {
        eng::Object* o = w.create(internal);
        o->add<msystem>()->internalname = internal;
        o->add<eng::RigidBody>()->setMass(1);
        o->add<eng::BoxCollider>();
        o->add<interpretor>();
        o->add<ipython>();
        o->setActive(false);
        return o;
    };
    vantormain::librarytemplates.emplace_back(device("Manager"));
    std::vector<std::int32_t> ids, media;
    placed = 0;
    std::int32_t code = vantormain::bytestoproject(compressed, ids, media, true);
    if (code != 0) return code;  // the controller shows the load error: nothing else happens
    for (std::int32_t id : ids) {
        eng::Object* o = device("device" + std::to_string(id));
        o->add<midevice>()->deviceid = id;
        vantormain::loadedcustomdevices.emplace_back(o);
    }
    code = vantormain::bytestoproject(compressed, ids, media, false);
    w.setAutoSimulation(true);
    w.runFrames(50, 0.02);
    placed = vantormain::systems().size();
    w.setAutoSimulation(false);
    vantormain::loadedcustomdevices.clear();
    vantormain::librarytemplates.clear();
    return code;
}

TEST_F(ShippedFiles, StoredScenesCutOrFlippedFailWholeOrOpen) {
    for (const char* k : keys) {
        const eng::Bytes raw = storedscene(k);
        ASSERT_GT(raw.size(), 40u) << k;
        scenecodec::scenerecord rec;
        ASSERT_EQ(scenecodec::decodescene(raw, rec), 0) << k;
        std::size_t placed = 0;
        ASSERT_EQ(loadscene(StringCompressor::Compress(raw), placed), 0) << k;
        EXPECT_EQ(placed, rec.systems.size()) << k;
        // Cut anywhere: refused before anything is placed.
        for (std::size_t cut = 0; cut < raw.size(); cut += std::max<std::size_t>(1, raw.size() / 23)) {
            eng::Bytes b(raw.begin(), raw.begin() + std::ptrdiff_t(cut));
            EXPECT_NE(loadscene(StringCompressor::Compress(b), placed), 0) << k << " cut at " << cut;
            EXPECT_EQ(placed, 0u) << k << " cut at " << cut;
        }
        // The compressed file cut or flipped: no Deflate stream, or a scene that reads whole or not at all.
        const eng::Bytes packed = StringCompressor::Compress(raw);
        EXPECT_NE(loadscene(eng::Bytes(packed.begin(), packed.end() - 3), placed), 0) << k;
        // Bytes flipped everywhere in turn (magic, version, counts, lengths, poses, rights, programs), and
        // counts and lengths made huge: each reads whole and opens with every device, or fails whole.
        for (std::size_t at = 0; at < raw.size(); at += std::max<std::size_t>(1, raw.size() / 97))
            for (std::uint8_t x : {std::uint8_t(0x01), std::uint8_t(0x7f), std::uint8_t(0xff)}) {
                eng::Bytes b = raw;
                b[at] ^= x;
                scenecodec::scenerecord r;
                const std::int32_t read = scenecodec::decodescene(b, r);
                const std::int32_t code = loadscene(StringCompressor::Compress(b), placed);
                EXPECT_EQ(code == 0, read == 0) << k << " byte " << at << " ^ " << int(x);
                // A system whose device the damage renamed is left out, as an unknown one is.
                if (code == 0) EXPECT_LE(placed, r.systems.size()) << k << " byte " << at << " ^ " << int(x);
                else EXPECT_EQ(placed, 0u) << k << " byte " << at << " ^ " << int(x);
            }
        for (std::size_t at = 5; at + 4 <= raw.size(); at += std::max<std::size_t>(1, raw.size() / 31)) {
            eng::Bytes b = raw;
            put32(b, at, 0x7fffffff);
            const std::int32_t code = loadscene(StringCompressor::Compress(b), placed);
            if (code != 0) EXPECT_EQ(placed, 0u) << k << " huge at " << at;
        }
    }
}

}  // namespace
