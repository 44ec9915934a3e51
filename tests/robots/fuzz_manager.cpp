// A Manager's outside input from a shared scene's program, in a scene with a tutorial screen, a block
// program in the editor and the example scenes' gateways: the first byte picks one road, the rest is its
// input. 0: tuto.message's named values (then frames: the message opens, lessons read block numbers),
// 1: a block of the Manager's palette with fuzzed slots run through the block hooks, 2: custom-object
// writes and reads by class and variable name (then frames: the gateways apply what was written).
// Nothing crashes or hangs, and no gateway reads back a value out of its range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "blocks/interpretor.h"
#include "blocks/zeravura.h"
#include "components/partlibrary.h"
#include "core/msystem.h"
#include "core/tuto.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "engine/ui/recttransform.h"
#include "localisation/language.h"
#include "python/ipython.h"
#include "python/objects.h"
#include "python/value.h"
#include "robots/manager/manager.h"
#include "robots/robots.h"
#include "robots/scenes/marsgateway.h"
#include "robots/scenes/mars2gateway.h"
#include "robots/scenes/mgateway.h"
#include "robots/scenes/rocket1gateway.h"

namespace managerfuzz {

namespace {

// The world owns everything; mg and prog only point into it. One instance serves all inputs.
struct Scene {
    eng::World w;
    manager* mg = nullptr;
    interpretor* prog = nullptr;
    Scene() {
        robots::registertypes();
        partlibrary::registertypes();
        language::newlang = "fr";
        w.makeCurrent();
        w.setAutoSimulation(false);
        auto& ui = eng::ui::makeScreenCanvas(w, "ui");
        eng::Object* play = eng::ui::makeButton(&ui.object(), "play", ">", {50, 34})->object().ref().get();
        play->setTag("playbutton");
        auto& tc = eng::ui::makeScreenCanvas(w, "tutocanvas");
        eng::Object* forge = eng::ui::makeElement(&tc.object(), "tutoforge", {10, 10});
        eng::ui::stretch(eng::ui::rectOf(*forge));
        forge->setTag("tutoforge");
        auto* t = forge->add<tuto>();
        // Makes a hidden panel under the tutorial object and returns a reference to it, for the
        // fields of tuto and highlightui below.
        auto panel = [&](const char* name) {
            auto* p = eng::ui::makePanel(forge, name, {10, 10});
            p->object().setActive(false);
            return p->object().ref();
        };
        auto* hl = forge->add<highlightui>();
        hl->hider = panel("dim");
        for (int k = 0; k < 4; ++k) hl->hiders.push_back(panel("panel"));
        t->interactblocker = panel("blocker");
        t->transition = panel("transition");
        t->speaker = panel("speaker");
        t->regular = panel("regular");
        t->happy = panel("happy");
        t->sad = panel("sad");
        t->arrow = panel("arrow");
        // The text and both buttons are children of the speaker panel, so that panel must be made
        // before them.
        t->speakertext = eng::ui::makeText(t->speaker.get(), "text", "", {300, 80});
        t->speakergreenbutton = eng::ui::makeButton(t->speaker.get(), "green", "", {100, 30})->object().ref();
        t->speakerredbutton = eng::ui::makeButton(t->speaker.get(), "red", "", {100, 30})->object().ref();

        eng::Object* m = w.create("Manager#1");
        auto* ms = m->add<msystem>();
        ms->internalname = ms->displayname = "Manager#1";
        m->add<interpretor>();
        m->add<ipython>();
        mg = m->add<manager>();
        eng::Object* p = w.create("Pilote");
        p->add<msystem>()->displayname = "Pilote";
        // The Manager's object has an interpretor of its own. This one, on another object, holds
        // the program that program() fills.
        prog = p->add<interpretor>();
        for (const char* g : {"mars2", "mars3", "mars", "rocket", "rail"}) {
            eng::Object* o = w.create(g);
            // Told apart by single letters: "mars" has its terminating zero at index 4, so it
            // matches neither digit and falls to the third case, and "rail" falls to the last.
            if (g[0] == 'm' && g[4] == '2') o->add<mars2gateway>();
            else if (g[0] == 'm' && g[4] == '3') o->add<mars3gateway>();
            else if (g[0] == 'm') o->add<marsgateway>();
            else if (g[0] == 'r' && g[1] == 'o') o->add<rocket1gateway>();
            else o->add<mgateway>();
        }
        w.frame(0.02);
    }
};

// The input cut into fields at 0x1f.
std::vector<std::string> fields(const std::uint8_t* data, std::size_t size) {
    // Starts with one empty field, so f[0] exists even for no input and run can read it unchecked.
    // Two separators in a row give an empty field between them.
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0x1f) out.emplace_back();
        else out.back().push_back(char(data[i]));
    }
    return out;
}

// Both tables have eight entries, matching the modulo 8 in run; change them together.
const char* const names[] = {"text", "button1", "button2", "mode", "menu", "firstblock", "lastblock", "other"};
const char* const classes[] = {"mars2gateway", "mars3gateway", "marsgateway", "rocket1gateway", "mgateway", "manager",
                               "msystem", "eng.Transform"};

// The first byte picks the type and the rest is the content: "27" starts with 0x32, which is 50,
// and 50 % 5 = 0 makes the integer 7. Text without digits gives 0, strtod also takes "nan" and
// "inf", and a boolean is true for an odd length. Remainders 3 and 4 are both strings.
Quenlet::Value value(const std::string& f) {
    if (f.empty()) return Quenlet::Value();
    const std::string rest = f.substr(1);
    switch (std::uint8_t(f[0]) % 5) {
        case 0: return Quenlet::Value::int32(std::int32_t(std::strtol(rest.c_str(), nullptr, 10)));
        case 1: return Quenlet::Value::real(std::strtod(rest.c_str(), nullptr));
        case 2: return Quenlet::Value::boolean(rest.size() % 2 == 1);
        default: return Quenlet::Value::str8(rest);
    }
}

void program(Scene& s, const std::string& shape) {
    // The scene outlives the input, so the last program is cleared first. Each byte of the shape
    // makes one block, up to twelve.
    s.prog->myiS._iSis.clear();
    for (std::size_t k = 0; k < shape.size() && k < 12; ++k) {
        _iSi b;
        b.type = std::int32_t(std::uint8_t(shape[k]) % 4);
        // The byte is signed here, giving -15 to 15, so it can be negative or point past the end
        // of the list.
        b.before = std::int32_t(std::int8_t(shape[k])) % 16;
        // Byte 200 gives 200, 400, 600 and, after the modulo, 100.
        for (int c = 0; c < 4; ++c) b.screenpos[c] = float(std::uint8_t(shape[k]) * (c + 1) % 700);
        s.prog->myiS._iSis.push_back(b);
    }
    zeravura::INTER = eng::Ref<interpretor>(s.prog);
}

// The comparisons are negated so that NaN fails too: it isn't <= 100, and a plain > 100 would let
// it through.
void checkranges() {
    // What a gateway applied stays in its range whatever was written.
    if (!(std::fabs(mars2gateway::act_Power_Rover) <= 100) || !(std::fabs(mars2gateway::act_Direction_Rover) <= 1))
        std::abort();
}

}  // namespace

int run(const std::uint8_t* data, std::size_t size) {
    static Scene* s = new Scene;
    // Tested before data[0] is read and before size - 1 could wrap around.
    if (size == 0) return 0;
    const auto f = fields(data + 1, size - 1);
    manager& mg = *s->mg;
    mg._importloaded = {1, 1};
    // An exception leaves the rest of its road undone, the range check included.
    try {
        switch (data[0] % 3) {
            case 0: {
                program(*s, f[0]);
                Quenlet::Kwargs kw;
                // The first field has already shaped the program, so the named values start at the
                // second.
                for (std::size_t k = 1; k < f.size(); ++k) {
                    if (f[k].empty()) continue;
                    // One byte for the name, then a field for value(): in "a27", 'a' is 97 and 97
                    // % 8 = 1 gives button1, and "27" gives the integer 7.
                    kw.emplace_back(Quenlet::intern(names[std::uint8_t(f[k][0]) % 8]), value(f[k].substr(1)));
                }
                mg.parsemessage(&kw);
                // The result is asked for after each frame, so it is also read while the message
                // is still being worked through.
                for (int k = 0; k < 3; ++k) {
                    s->w.frame(0.02);
                    mg.result();
                }
                break;
            }
            case 1: {
                program(*s, f[0]);
                _iS p;
                _iSi b;
                // The palette runs from e000000 to e000110: two bytes pick one (and some beyond).
                b.id = 0xe000000u;
                if (f.size() > 1 && !f[1].empty()) b.id += std::uint8_t(f[1][0]);
                // The second byte adds 0, 256, 512 or 768. Bytes 0x10 and 0x05 make e000110, since
                // 5 & 3 is 1.
                if (f.size() > 1 && f[1].size() > 1) b.id += (std::uint32_t(std::uint8_t(f[1][1])) & 3u) << 8;
                b.type = 2;
                for (std::size_t k = 2; k < f.size(); ++k) b.values.push_back(f[k]);
                // Kept as long as the list of values, one entry per slot.
                b.valuesblock.assign(b.values.size(), -1);
                p._iSis.push_back(b);
                // The hooks called are those of the Manager's own interpretor, not the one holding
                // the program.
                auto* in = mg.object().get<interpretor>();
                std::int32_t tobe = -1;
                double v = 0;
                bool bv = false;
                std::string dbg = "x";
                // All four hooks get the same block, whatever its kind, and their results are
                // dropped: the test is that each one returns.
                in->externcycleevent.invoke(b.id, p, tobe, 1, 0);
                in->externvalueevent.invoke(b.id, p, v, 0u, 0u);
                in->externbvalueevent.invoke(b.id, p, bv, 0u, 0u);
                in->externdebuginfosevent.invoke(b.id, p._iSis, 0u, dbg);
                s->w.frame(0.02);
                break;
            }
            default: {
                // Steps by two but reads three fields, so a value is also the next class: A, B, C,
                // D writes C to A's B, then an empty text to C's D.
                for (std::size_t k = 0; k + 1 < f.size(); k += 2) {
                    // An odd first byte picks from the table ('a' is 97, so entry 1,
                    // mars3gateway); an even one makes the rest of the field the class name, so
                    // "bfoo" asks for foo.
                    const std::string cls = f[k].empty() ? std::string() : f[k][0] % 2 ? classes[std::uint8_t(f[k][0]) % 8]
                                                                                       : f[k].substr(1);
                    manager::writecustomtext(cls, f[k + 1], k + 2 < f.size() ? f[k + 2] : "");
                    const double r = manager::readcustomnumber(cls, f[k + 1]);
                    (void)r;
                }
                // The frame comes before the check because the gateways apply the written values
                // in it.
                s->w.frame(0.02);
                checkranges();
                break;
            }
        }
    } catch (const std::exception&) {
        // A program's error (Quenlet::typeError): the line fails, the scene goes on.
    }
    return 0;
}

}  // namespace managerfuzz

#ifndef MANAGER_FUZZ_IN_TESTS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return managerfuzz::run(data, size); }
#endif
