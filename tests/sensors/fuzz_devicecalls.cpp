// Any values, positional or named, into every bound function of both bricks: no crash, and a call either
// returns or raises one of the bricks' own TypeErrors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "components/partlibrary.h"
#include "engine/core/prefab.h"
#include "engine/core/world.h"
#include "python/value.h"
#include "sensors/legobrick.h"

namespace {

// An ev3 brick with a motor on port 1 and its four sensors on sensor ports 1 to 4, so calls can
// get past the missing-device errors. Together with scene4 it is built once; each input then picks
// a brick, a function and arguments, makes one call and runs one frame.
const char* scene = R"({"name": "ev3", "part": "lego.ev3brick", "children": [
    {"name": "a", "part": "lego.ev3motor", "components": [{"type": "sublegoev3motor", "port": 1}],
     "children": [{"name": "t", "part": "lego.tyre"}]},
    {"name": "ir", "part": "lego.ev3ir", "components": [{"type": "sublegoev3irsensor", "port": 1}]},
    {"name": "us", "part": "lego.ev3us", "components": [{"type": "sublegoev3ussensor", "port": 2}]},
    {"name": "cl", "part": "lego.ev3color", "components": [{"type": "sublegoev3colorsensor", "port": 3}]},
    {"name": "ts", "part": "lego.ev3touch", "components": [{"type": "sublegoev3touchsensor", "port": 4}]}]})";
const char* scene4 = R"({"name": "ev4", "part": "lego.ev4brick", "children": [
    {"name": "a", "part": "lego.ev4motor", "components": [{"type": "sublegoev4motor", "port": 1}]},
    {"name": "di", "part": "lego.ev4distance", "components": [{"type": "sublegoev4distancesensor", "port": 2}]},
    {"name": "cl", "part": "lego.ev4color", "components": [{"type": "sublegoev4colorsensor", "port": 3}]}]})";

// Matched as substrings of the error message, so entries hold only the fixed part of each text.
// The spelling must equal what the bricks raise, or a legitimate error would abort the run.
const char* const allowed[] = {"no module imported for ", "need 2 arguments for ", "first agrument must be",
                               "second agrument must be", "no motor connected to this port for ",
                               "invalid stop_action mode for ", "no touch sensor connected", "no ir sensor connected",
                               "no us sensor connected", "no color sensor connected", "no distance sensor connected",
                               " expect 1 argument"};

struct Reader {
    const std::uint8_t* d;
    std::size_t n, i = 0;
    // Past the end it yields 0, so any input decodes to a full call. Empty input means the ev3
    // brick, its first function, no import and no arguments.
    std::uint8_t byte() { return i < n ? d[i++] : 0; }
    std::string text() {
        // Up to 11 raw bytes, which may include zeros and invalid UTF-8.
        std::size_t len = byte() % 12;
        std::string s;
        for (std::size_t k = 0; k < len; ++k) s += char(byte());
        return s;
    }
    Quenlet::Value value() {
        switch (byte() % 7) {
        case 0: return Quenlet::Value();
        case 1: return Quenlet::Value::boolean(byte() & 1);
        case 2: {
            std::int32_t v;
            // A braced list is evaluated left to right, so the bytes are taken in input order.
            std::uint8_t b[4] = {byte(), byte(), byte(), byte()};
            std::memcpy(&v, b, 4);
            return Quenlet::Value::int32(v);
        }
        case 3: {
            double v;
            std::uint8_t b[8];
            for (auto& x : b) x = byte();
            // Any bit pattern is accepted, so NaN, infinities and denormals reach the functions.
            std::memcpy(&v, b, 8);
            return Quenlet::Value::real(v);
        }
        case 4: {
            // Mixes plausible option words with numbers written as text. The count is repeated in
            // the modulo below, so a new word needs 14 raised as well.
            static const char* const words[] = {"RIGHT", "LEFT", "RED", "BLACK", "coast", "brake", "hold", "1e12", "-5000",
                                                "nan", "inf", "2", "0", ""};
            return Quenlet::Value::str8(words[byte() % 14]);
        }
        // Takes both 5 and 6, so free text comes up twice as often as each other kind.
        default: return Quenlet::Value::str8(text());
        }
    }
};

legobrick* build(eng::World& w, const char* json) {
    auto r = eng::prefab::build(w, json, nullptr, partlibrary::options());
    eng::Object* root = r.root();
    if (!root) std::abort();
    auto* s = root->add<substub>();
    root->walk([&](eng::Object& o) {
        s->gs.push_back(&o);
        return true;
    });
    return root->get<legobrick>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static eng::World* w = nullptr;
    static legobrick* bricks[2] = {nullptr, nullptr};
    static Quenlet::Machine* machine = nullptr;
    if (!w) {
        partlibrary::registertypes();
        w = new eng::World;
        w->makeCurrent();
        bricks[0] = build(*w, scene);
        bricks[1] = build(*w, scene4);
        w->runFrames(5, 0.02);
        machine = new Quenlet::Machine;
        bricks[0]->bindall(*machine, "ev3", sublegoev3brick::functions());
        bricks[1]->bindall(*machine, "ev4", sublegoev4brick::functions());
        // Both bricks get the play event once, before the first call; later inputs continue from
        // the state earlier calls left.
        for (auto* b : bricks) b->object().get<msubsystem>()->_externplay.invoke();
    }
    Reader in{data, size};
    legobrick* b = bricks[in.byte() & 1];
    // Cleared for bytes divisible by 8, such as 0 or 16, so about one call in eight tests the
    // missing import error and the rest go deeper.
    b->_importloaded[0] = in.byte() % 8 != 0;
    // The modulo needs a non-empty fnames, so this must come after the bricks are bound.
    const std::string name = b->fnames[in.byte() % b->fnames.size()];
    Quenlet::Args positional;
    Quenlet::Kwargs named;
    const int np = in.byte() % 4, nn = in.byte() % 5;
    for (int k = 0; k < np; ++k) positional.push_back(in.value());
    // Keys are drawn with repetition, so the same keyword can appear twice in one call.
    static const char* const keys[] = {"speed_sp", "position_sp", "time_sp", "stop_action", "other"};
    for (int k = 0; k < nn; ++k) named.emplace_back(Quenlet::intern(keys[in.byte() % 5]), in.value());
    try {
        // With no arguments of a kind a null pointer is passed, not an empty list, so the
        // functions must handle null.
        b->Apply(name, *machine, nullptr, np ? &positional : nullptr, nn ? &named : nullptr);
    } catch (const Quenlet::PyError& e) {
        const bool ok = e.kind == "TypeError";
        bool listed = false;
        for (const char* a : allowed) listed = listed || e.message.find(a) != std::string::npos;
        // Both the kind and the text must fit. Any other exception type is not caught here and
        // ends the run as well.
        if (!ok || !listed) std::abort();
    }
    // Lets the motors and sensors act on the accepted values, so a bad value that only hurts in an
    // update shows up with the input that set it.
    w->frame(0.02);
    return 0;
}
