// The shipped example scenes' content bundles, edited by the input and opened as the download part opens
// them, then run with their gateways driven. The first byte picks the scene; then each edit is an
// operation byte, a 16-bit index into the manifest's components, numbers, references or objects, and its
// value bytes: a component, a field or an object dropped, a number or a reference replaced, an object
// copied many times, a byte of the text flipped. Never crashes, hangs or reads out of bounds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "components/subcustom.h"
#include "engine/core/world.h"
#include "engine/io/bundle.h"
#include "engine/io/files.h"
#include "engine/render/camera.h"
#include "robots/robots.h"
#include "robots/scenes/mars2gateway.h"
#include "robots/scenes/marsgateway.h"
#include "robots/scenes/mgateway.h"
#include "robots/scenes/rocket1gateway.h"

namespace {

using json = nlohmann::json;

// Parsed on the first call and kept for the process. A file that can't be read becomes an empty
// object and one that doesn't parse a discarded value, with no exception, so the list keeps its
// six entries and a scene byte means the same scene on every run.
const std::vector<json>& manifests() {
    static const std::vector<json> all = [] {
        std::vector<json> v;
        for (const char* k : {"landing", "rocket", "rover1", "rover2", "trains", "tutorial"}) {
            auto t = eng::files::readText(std::string(VANTOR_SOURCE_DIR) + "/data/examples/scenes/" + k + ".json");
            v.push_back(t ? json::parse(*t, nullptr, false) : json::object());
        }
        return v;
    }();
    return all;
}

// Walks the input front to back without owning it; p and n move together. Past the end every read
// gives zero, so callers need no length checks of their own and a cut-off edit still completes.
struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    bool more() const { return n > 0; }
    std::uint8_t u8() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    std::uint32_t u16() { return std::uint32_t(u8()) | std::uint32_t(u8()) << 8; }
    // Takes any four bytes as the bits of a float, so NaN and the infinities come out too; the
    // edit that stores the number has to test for them.
    float f32() {
        std::uint32_t u = u16() | u16() << 16;
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    // At most 23 characters, fewer when the input ends first. The bytes needn't be valid UTF-8,
    // which matters later when the manifest is dumped.
    std::string text() {
        std::string s;
        for (std::size_t len = u8() % 24; len-- > 0 && n;) s.push_back(char(u8()));
        return s;
    }
};

// Every object of the manifest (children included), in document order.
void objects(json& d, std::vector<json*>& out) {
    // Puts an object before its children. The pointers lead into the document itself, so they hold
    // only until something is added to it or erased from it.
    std::function<void(json&)> walk = [&](json& o) {
        if (!o.is_object()) return;
        out.push_back(&o);
        // The key is tested first because operator[] on a json that isn't const would add a null
        // "children" to each leaf.
        if (o.contains("children") && o["children"].is_array())
            for (auto& c : o["children"]) walk(c);
    };
    // Both layouts are read: objects at the top level, and objects inside each entry of "scenes".
    if (d.contains("objects") && d["objects"].is_array())
        for (auto& o : d["objects"]) walk(o);
    if (d.contains("scenes") && d["scenes"].is_array())
        for (auto& s : d["scenes"])
            if (s.is_object() && s.contains("objects") && s["objects"].is_array())
                for (auto& o : s["objects"]) walk(o);
}

// Sets the gateways' static inputs for one frame. The bits stay the same for the whole run, so
// what changes over time comes from the frame number.
void drive(std::uint8_t bits, int frame) {
    marsgateway::Start_sim = bits & 1;
    // Without bit 1 the power steps through -20, 0, 20 up to 100 over seven frames, then starts
    // again.
    marsgateway::act_Power = (bits & 2) ? 100.0f : float(frame % 7) * 20 - 20;
    marsgateway::act_Release_Cable = (bits & 4) && frame > 5;
    rocket1gateway::start_sim = bits & 1;
    rocket1gateway::launch = bits & 8;
    rocket1gateway::fail = (bits & 16) && frame > 10;
    mgateway::marche_train_a = mgateway::marche_train_b = bits & 1;
    // The two switches turn over on every frame; bit 5 only decides which way they start. With it
    // set, frame 0 gives 1 and frame 1 gives 0.
    mgateway::aiguillage1_tout_droit = mgateway::aiguillage2_tout_droit = ((bits >> 5) + frame) & 1;
    // Power at 150 either way and direction from -2 to 2 go past the limits of 100 and 1 that
    // fuzz_manager's checkranges holds these fields to.
    mars2gateway::act_Power_Rover = (bits & 2) ? 150.0f : -150.0f;
    mars2gateway::act_Direction_Rover = float(frame % 5) - 2;
    mars2gateway::numCheckpoint = float(frame % 6) - 1;
    mars2gateway::affichemoi = marsgateway::affichemoi = mgateway::affichemoi = (bits & 64) ? "?" : "";
}

}  // namespace

namespace examplecontentfuzz {

int run(const std::uint8_t* data, std::size_t size) {
    // The scene byte and the drive bits must both be there.
    if (size < 2) return 0;
    robots::registertypes();
    Reader in{data, size};
    // A copy, so the edits of one input don't reach the cached manifest that the next one starts
    // from.
    json d = manifests()[in.u8() % manifests().size()];
    const std::uint8_t bits = in.u8();
    std::string flips;  // text edits, applied to the dump
    for (int edits = 0; in.more() && edits < 32; ++edits) {
        const std::uint8_t op = in.u8();
        const std::uint32_t k = in.u16();
        // Gathered again for each edit, since the one before may have moved or erased what the
        // pointers led to.
        std::vector<json*> objs;
        objects(d, objs);
        std::vector<json*> comps, numbers, refs;
        for (json* o : objs)
            if (o->contains("components") && (*o)["components"].is_array())
                for (auto& c : (*o)["components"]) {
                    if (!c.is_object()) continue;
                    comps.push_back(&c);
                    for (auto& [f, v] : c.items()) {
                        // Only numbers directly in a component or in an array directly in it are
                        // found; those in nested objects stay as shipped.
                        if (v.is_number()) numbers.push_back(&v);
                        if (v.is_object() && v.contains("ref")) refs.push_back(&v["ref"]);
                        if (v.is_array())
                            for (auto& e : v)
                                if (e.is_number()) numbers.push_back(&e);
                    }
                }
        // The index is taken modulo the list's size, so any value hits something. With an empty
        // list the edit does nothing and its value bytes are left to be read as the next edit.
        switch (op % 7) {
            case 0:  // a component dropped
                // Only marked here with an empty type; the pass after the loop removes it. Until
                // then it can still be picked by later edits.
                if (!comps.empty()) (*comps[k % comps.size()])["type"] = "";
                break;
            case 1:  // a field dropped
                if (!comps.empty()) {
                    json& c = *comps[k % comps.size()];
                    // Names are collected first so that nothing is erased while iterating. "type"
                    // is spared, because an empty type is the mark for a dropped component.
                    std::vector<std::string> names;
                    for (auto& [f, v] : c.items())
                        if (f != "type") names.push_back(f);
                    if (!names.empty()) c.erase(names[in.u8() % names.size()]);
                }
                break;
            case 2:  // a number replaced (not finite: JSON's null)
                if (!numbers.empty()) {
                    const float f = in.f32();
                    *numbers[k % numbers.size()] = std::isfinite(f) ? json(f) : json(nullptr);
                }
                break;
            case 3:  // a reference elsewhere
                if (!refs.empty()) *refs[k % refs.size()] = in.text();
                break;
            case 4:  // an object's children gone
                if (!objs.empty()) objs[k % objs.size()]->erase("children");
                break;
            case 5:  // an object copied beside itself
                if (!objs.empty()) {
                    json& o = *objs[k % objs.size()];
                    // Taken before "children" is added or grown, so each of the 0 to 39 copies
                    // shows the object as it was and holds none of the others. They go into the
                    // object's own children.
                    json copy = o;
                    if (!o.contains("children")) o["children"] = json::array();
                    for (int i = in.u8() % 40; i-- > 0;) o["children"].push_back(copy);
                }
                break;
            case 6:  // a byte of the text
                // Always three characters per edit: offset low, offset high, mask. The loop after
                // the dump relies on that grouping.
                flips.push_back(char(k & 0xff));
                flips.push_back(char(k >> 8));
                flips.push_back(char(in.u8()));
                break;
        }
    }
    std::vector<json*> objs;
    objects(d, objs);
    for (json* o : objs)
        if (o->contains("components") && (*o)["components"].is_array()) {
            // Rebuilt rather than erased from in place. A component without a type reads as "?"
            // and is kept; only the empty mark is left out.
            json kept = json::array();
            for (auto& c : (*o)["components"])
                if (!c.is_object() || c.value("type", std::string("?")) != "") kept.push_back(c);
            (*o)["components"] = kept;
        }
    // The replace handler is needed because a reference edit can store bytes that aren't UTF-8, on
    // which the default handler throws.
    std::string text = d.dump(-1, ' ', false, json::error_handler_t::replace);
    for (std::size_t i = 0; i + 2 < flips.size(); i += 3) {
        // An offset of 261 in a text of 200 bytes lands on byte 61.
        const std::size_t at = (std::uint8_t(flips[i]) | std::size_t(std::uint8_t(flips[i + 1])) << 8) % text.size();
        // Setting the lowest bit of the mask makes sure the byte changes: a mask of 0 still turns
        // 'a' (0x61) into 0x60. The result may no longer be JSON.
        text[at] = char(text[at] ^ (flips[i + 2] | 1));
    }
    std::string err;
    // Written as a bundle and read back, so the edited text meets the reader's own checks; a
    // refused bundle ends the run here.
    auto b = subcustom::readbundle(eng::bundle::write(text, {}), err);
    if (!b) return 0;
    // These lists are static and would carry one input's bundles over into the next.
    subcustom::alreadyloadedabpath.clear();
    subcustom::alreadyloadedab.clear();
    subcustom::alreadyloadedabcount.clear();
    eng::World w;
    w.makeCurrent();
    w.create("Main Camera")->add<eng::Camera>();
    auto* sc = w.create("content part")->add<subcustom>();
    // The bundle is handed over as already loaded, so place() can follow at once.
    sc->loadedbundle = b;
    sc->abloaded = true;
    sc->place();
    w.setAutoSimulation(true);
    for (int i = 0; i < 30; ++i) {
        // Set before the frame, so the gateways see the new values in that same frame. Thirty
        // frames of 0.02 make 0.6 s of scene time.
        drive(bits, i);
        w.frame(0.02);
    }
    w.setAutoSimulation(false);
    return 0;
}

}  // namespace examplecontentfuzz

#ifndef EXAMPLECONTENT_FUZZ_IN_TESTS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return examplecontentfuzz::run(data, size);
}
#endif
