// vantor-schematic: reads ".aso" schematics into one engine and prints what it holds, the drawing calls
// of a paint, pointer scripts, or the circuit the conversion makes (formats in circuits/README.md).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "circuits/diagram/asigraphics.h"
#include "circuits/diagram/diagparts.h"
#include "circuits/diagram/diagram.h"
#include "circuits/diagram/diagramscene.h"
#include "components/partlibrary.h"
#include "core/vantormain.h"
#include "components/wire.h"
#include "engine/core/prefab.h"
#include "engine/draw2d/paintsurface.h"
#include "circuits/netlist/netlist_write.h"
#include "circuits/schematic/asi.h"
#include "circuits/schematic/asi_battery.h"
#include "circuits/schematic/asi_contact.h"
#include "circuits/schematic/asi_led.h"
#include "circuits/schematic/asi_light.h"
#include "circuits/schematic/asi_mot.h"
#include "circuits/schematic/asi_virtuallink.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/io/files.h"

using namespace asics;

namespace {

// Prints the reason and the usage to stderr and returns 2, so a caller can report and leave in one
// statement. Files that cannot be read return 1 instead.
int usage(const std::string& why) {
    std::cerr << "vantor-schematic: " << why << "\n"
              << "usage: vantor-schematic FILE.aso [MORE.aso...] [--run] [--set N:ID=V]... [--cable A-B[=#AARRGGBB]]...\n"
              << "         [--events SCRIPT] [--steps N] (--dump | --calls | --netlist | --values | --png OUT)\n"
              << "       vantor-schematic --sheet CLASS OUT.png\n"
              << "       vantor-schematic --scene SCENE.json [--on SWITCH]... [--steps N] (--netlist | --values | --png OUT)\n";
    return 2;
}

// Base 0 lets property ids be written in hexadecimal: "0x10" gives 16, while a leading zero means
// octal, so "010" gives 8. The whole text must be consumed, which refuses "12x", and errno is
// cleared first because strtoll only sets it, on overflow. `v` may be overwritten even when the
// result is false.
bool parseint(const std::string& s, long long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtoll(s.c_str(), &end, 0);
    return errno == 0 && end && *end == 0;
}

// The value of --set, read by the property's type.
bool parsevalue(std::uint32_t id, const std::string& text, asivalue& v) {
    // The id alone picks the type, and the object is not consulted: `setprop` decides later
    // whether it takes the property.
    switch (id) {
    case 10: v = asivalue::ofchars(text); return true;
    case 0x10000001: case 0x10000003: case 0x10000009: {
        char* end = nullptr;
        double d = std::strtod(text.c_str(), &end);
        // An empty text must be refused separately, since strtod then stops at the terminating
        // zero just as it does after a complete number.
        if (!end || *end || text.empty()) return false;
        v = asivalue::offloat(float(d));
        return true;
    }
    case 0x10000004: case 0x10000014:
        if (text == "true" || text == "1") v = asivalue::ofbool(true);
        else if (text == "false" || text == "0") v = asivalue::ofbool(false);
        else return false;
        return true;
    default: {
        long long n = 0;
        // The range spans both signed and unsigned 32-bit values, as the type is chosen only on
        // the next line. For a signed property 4294967295 therefore ends up as -1, the same bits.
        if (!parseint(text, n) || n < INT32_MIN || n > 4294967295LL) return false;
        v = id <= 1 ? asivalue::ofuint(std::uint32_t(n)) : asivalue::ofint(std::int32_t(n));
        return true;
    }
    }
}

// Fifteen significant digits reach at most 22 characters with sign, point and exponent, so the
// buffer has room to spare.
std::string g15(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
}

// Writes one block per object (a summary line, its connection points, then the listed properties
// it has), followed by the text lines and the groups. The object index after "#" is the position
// in `asiobjs`, counted from 0.
void dump(asi& e) {
    std::cout << "objects " << e.asiobjs.size() << " numbers " << e.objectnumber() << "\n";
    static const std::uint32_t ids[] = {10, 0x10000001, 0x10000003, 0x10000006, 0x10000009};
    for (std::size_t o = 0; o < e.asiobjs.size(); ++o) {
        asiobj& s = *e.asiobjs[o];
        // A property the object does not have shows as "-", so each summary line keeps the same
        // fields whatever the class.
        auto prop = [&](std::uint32_t id) {
            asivalue v;
            return s.getproperties___(id, v) ? v.text() : std::string("-");
        };
        int pos = 0;
        int g = e.getobjectgroup(int(o), pos);
        int model = asi::modelof(s);
        // A negative model is printed as "-", except for asi_light and asi_contact, where the
        // number itself is shown.
        std::cout << "#" << o << " " << s.classname() << " model=" << (model < 0 && std::string(s.classname()) != "asi_light" &&
                                                                     std::string(s.classname()) != "asi_contact"
                                                                 ? std::string("-") : std::to_string(model))
                  << " x=" << prop(5) << " y=" << prop(6) << " mod=" << prop(4) << " w=" << prop(0) << " h=" << prop(1)
                  << " group=" << (g < 0 ? std::string("-") : std::to_string(g)) << " sel=" << prop(2) << "\n";
        std::int32_t kinds[128], xs[128], ys[128], cx[128], cy[128], ck[128];
        int n = 0, cn = 0;
        s.getconnexion___(n, kinds, xs, ys);
        e.getmatrixconnexions(int(o), cn, cx, cy, ck);
        // Local positions and matrix cells come from two separate calls, so the loop stops at the
        // smaller of the two counts and pairs them by index.
        for (int i = 0; i < n && i < cn; ++i)
            std::cout << "  p" << i << " tech=" << kinds[i] << " local=" << xs[i] << "," << ys[i] << " cell=" << cx[i] << ","
                      << cy[i] << "\n";
        for (std::uint32_t id : ids) {
            asivalue v;
            // Unlike the summary line, a property the object lacks is left out here rather than
            // shown as "-".
            if (!s.getproperties___(id, v)) continue;
            char b[16];
            if (id < 0x10000000) std::snprintf(b, sizeof b, "%u", id);
            else std::snprintf(b, sizeof b, "0x%08X", id);
            std::cout << "  prop " << b << "=" << v.text() << "\n";
        }
    }
    for (const auto& l : e.txt.lines()) std::cout << "txt " << l << "\n";
    for (std::size_t g = 0; g < e.grouplist.size(); ++g) {
        std::cout << "group " << g << ":";
        for (int n : e.grouplist[g]) std::cout << " " << n;
        std::cout << "\n";
    }
}

}  // namespace

// --scene: a device scene with its cables, run for N physics steps of 0.02 s.
int runscene(const std::string& path, long long steps, const std::string& output, const std::string& pngout,
             const std::vector<std::string>& ons) {
    // Both registrations come before the build, so the types are known by the time the prefab
    // creates its objects.
    registerdiagramtypes();
    partlibrary::registertypes();
    auto text = eng::files::readText(path);
    if (!text) {
        std::cerr << "cannot read " << path << "\n";
        return 1;
    }
    eng::World world;
    world.makeCurrent();
    // The scene's objects, library items by "part" (its "devices" list is the device stubs' business).
    eng::prefab::Options options;
    // The builder calls this for library items; errors travel back through `err` and surface in
    // `built.error` below.
    options.part = [](eng::World& w, const std::string& item, eng::Object* parent, std::string& err) {
        return partlibrary::instantiate(w, item, parent, err);
    };
    eng::prefab::Result built = eng::prefab::build(world, *text, nullptr, options);
    if (!built) {
        std::cerr << path << ": " << built.error << "\n";
        return 1;
    }
    struct { std::vector<eng::Object*> objects; } scene{built.roots};
    // Six frames of 0.02 s, 0.12 s in all, pass before any cable is laid, so the cables are laid
    // between parts that have already started.
    world.runFrames(6, 0.02);  // the parts start
    std::string error;
    // The wire list is shared by the whole process, so it is emptied to hold only what this scene
    // lays.
    wire::thewires.clear();
    if (!diagramscene::laycables(world, scene.objects, *text, error, false)) {
        std::cerr << path << ": " << error << "\n";
        return 1;
    }
    // Each path is a root object's name, optionally followed by "/" and a path below it:
    // "panel/key" looks for "key" under the root "panel". When that root lacks the rest of the
    // path, `o` stays null and the next root of the same name is tried. The switch may also sit
    // deeper, since the object's children are searched. Switches are set before the diagrams are
    // converted.
    for (const std::string& on : ons) {
        eng::Object* o = nullptr;
        for (eng::Object* t : scene.objects)
            if (!o && t->name() == on.substr(0, on.find('/')))
                o = on.find('/') == std::string::npos ? t : t->findPath(on.substr(on.find('/') + 1));
        diag_switch* sw = o ? o->getInChildren<diag_switch>(true) : nullptr;
        if (!sw) return usage("--on names no switch: " + on);
        sw->stat = true;
    }
    // Run: the engine diagrams lay out and convert, then the steps.
    vantormain::globalrun = true;
    // The run flag is already true at this point, and the conversion precedes the frames, so the
    // requested steps run with the circuits in place.
    for (diagram* d : diagram::alldiagrams(world))
        if (d->isengine) d->initializeasi();
    world.runFrames(int(steps), 0.02);
    diagram* board = nullptr;
    // Takes the first engine diagram that really holds an engine after the run; further boards are
    // ignored by the outputs.
    for (diagram* d : diagram::alldiagrams(world))
        if (d->isengine && d->myasi && !board) board = d;
    if (!board) {
        std::cerr << path << ": the scene has no circuit board\n";
        return 1;
    }
    asi& engine = *board->myasi;
    if (output == "--netlist") {
        std::string out;
        // Without a simulation `out` stays empty, so nothing is printed and the exit code is still
        // 0.
        if (engine.sim) Voltaris::writeNetlist(*engine.sim, engine.elementnames(), out);
        std::cout << out;
    } else if (output == "--values") {
        auto names = engine.elementnames();
        if (engine.sim)
            for (std::size_t i = 0; i < engine.sim->elements().size(); ++i)
                std::cout << names[i] << " " << g15(engine.sim->elements()[i]->getCurrent()) << " "
                          << g15(engine.sim->elements()[i]->getVoltageDelta()) << "\n";
        auto b = [](bool v) { return v ? "true" : "false"; };
        for (auto* p : world.allOfType<diag_battery>()) std::cout << "battery overload=" << b(p->overload) << "\n";
        for (auto* p : world.allOfType<diag_bulb>()) std::cout << "bulb level=" << p->level << "\n";
        for (auto* p : world.allOfType<diag_led>()) std::cout << "led destroyed=" << b(p->destroyed) << "\n";
        for (auto* p : world.allOfType<diag_multimeter>())
            std::cout << "meter digits=" << p->DisplayDigits << " decimals=" << p->DecimalPositions
                      << " negative=" << b(p->NegativeValue) << "\n";
        for (auto* p : world.allOfType<diag_switch>()) std::cout << "switch stat=" << b(p->stat) << "\n";
        for (auto* p : world.allOfType<diag_resistor>()) std::cout << "resistor R=" << g15(p->R) << "\n";
    } else if (output == "--png") {
        auto* surface = board->object().getInChildren<eng::draw2d::PaintSurface>(true);
        if (!surface) {
            std::cerr << path << ": the board has no paint surface\n";
            return 1;
        }
        // Marking the surface invalid first makes the next call paint, even if it was already
        // painted during the frames.
        surface->invalidate();
        surface->paintIfInvalid();
        if (!eng::files::writeBytes(pngout, surface->bitmap().encodePng())) {
            std::cerr << "cannot write " << pngout << "\n";
            return 2;
        }
    } else {
        // --dump and --calls end up here, since the argument loop accepts them for either mode.
        return usage("--scene takes --netlist, --values or --png OUT");
    }
    // The world is a local and goes away on return, so the static hooks and the wire list that
    // outlive it are reset first.
    vantormain::globalrun = false;
    wire::thewires.clear();
    asi::enginediagrams = nullptr;
    asi::cables = nullptr;
    wire::rebuildcircuits = nullptr;
    return 0;
}

// --sheet CLASS OUT.png: every model of a symbol class, the edit view on the left, the run view (every
// state flag on, contacts operated, lamps half lit, 1.234 on the meters) on the right.
int runsheet(const std::string& cls, const std::string& out) {
    const asilibentry* entry = nullptr;
    // The name may be either the library name or the class name. The loop does not stop at a
    // match, so when several entries share a class the last one is used.
    for (const auto& e : asi::libasiobjs)
        if (cls == e.txtname || cls == e.classtype) entry = &e;
    if (!entry) return usage("unknown symbol class " + cls);
    std::string name = entry->classtype;
    int models = name == "asi_light" ? 11 : name == "asi_contact" ? 44 : name == "asi_led" ? 3 : name == "asi_mot" ? 7 : 1;
    const int cols = 4, cellw = 12, cellh = 12;  // cells of 10 px
    // Rounds up to whole rows: 11 models in 4 columns give (11 + 3) / 4 = 3 rows, 360 px high, and
    // 44 give 11 rows, 1320 px.
    int rows = (models + cols - 1) / cols;
    int w = cols * cellw * 10, h = std::min(4096, rows * cellh * 10);
    eng::draw2d::Bitmap sheet(2 * w, h);
    for (int view = 0; view < 2; ++view) {
        // Each view gets an engine of its own, so the edit view and the run view are built from
        // the same fresh objects.
        asi e;
        for (int m = 0; m < models; ++m) {
            int k = e.addobject(entry->txtname);
            asiobj& o = *e.asiobjs[std::size_t(k)];
            e.GetObjectNumber();
            e.SetObjectNumber(k + 1);
            // Model m goes to column m % 4 and row m / 4, offset into its cell: model 13 lands at
            // x = 1 * 12 + 1 = 13 and y = 3 * 12 + 3 = 39.
            e.SetObjectPos(k, (m % cols) * cellw + 1, (m / cols) * cellh + 3, 0);
            // Each cast picks out one symbol class and gives null for the others, so only the line
            // for the object's own class takes effect. Contact models 13 and 25 get two contacts,
            // the rest one.
            if (auto* c = dynamic_cast<asi_contact*>(&o)) c->model___ = m, c->ncontact___ = m == 13 || m == 25 ? 2 : 1;
            if (auto* l = dynamic_cast<asi_light*>(&o)) l->model___ = m;
            if (auto* d = dynamic_cast<asi_led*>(&o)) d->model___ = m;
            if (auto* t = dynamic_cast<asi_mot*>(&o)) t->model___ = m;
            if (auto* v = dynamic_cast<asi_virtuallink*>(&o)) v->displaysymbol___ = 1, asiobj::fromstr(v->symbol___, "link");
        }
        if (view == 1) {
            e.gotorunmode();
            for (auto& p : e.asiobjs) {
                // These flags are written after `gotorunmode` and directly before the paint, so
                // the picture shows them whatever the switch of mode did to the objects.
                if (auto* c = dynamic_cast<asi_contact*>(p.get())) c->value___ = 1, c->_etat1___.fill(1), c->_etat3___.fill(1);
                if (auto* l = dynamic_cast<asi_light*>(p.get())) l->etat___ = 128, l->etat1___ = 1, l->ddp___ = 1.234f;
                if (auto* d = dynamic_cast<asi_led*>(p.get())) d->destroyed___ = true;
                if (auto* b = dynamic_cast<asi_battery*>(p.get())) b->shortcircuit___ = true;
            }
        }
        eng::draw2d::Bitmap board(w, h);
        eng::draw2d::Graphics g(board);
        asigraphics canvas(g);
        e.loop(&canvas, 0, 0, false, false);
        // The board is copied row by row because the sheet is twice as wide and its rows have a
        // different stride. At four bytes a pixel and w = 480, the run view starts 1920 bytes into
        // each sheet row.
        for (int y = 0; y < h; ++y)
            std::memcpy(sheet.data() + std::size_t(y) * std::size_t(sheet.stride()) + std::size_t(view * w * 4),
                        board.data() + std::size_t(y) * std::size_t(board.stride()), std::size_t(board.stride()));
    }
    if (!eng::files::writeBytes(out, sheet.encodePng())) {
        std::cerr << "cannot write " << out << "\n";
        return 2;
    }
    return 0;
}

int main(int argc, char** argv) {
    eng::Log::setPrintLevel(eng::LogLevel::Error);
    std::vector<std::string> files;
    bool run = false;
    std::vector<std::tuple<int, std::uint32_t, std::string>> sets;
    std::vector<std::tuple<int, int, std::uint32_t>> cablespec;
    std::string events, output, pngout, scenefile;
    std::vector<std::string> ons;
    long long steps = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument as a value and moves `i` past it, so the loop never reads
        // it as an option. A value beginning with "-" is therefore accepted as it stands.
        auto next = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (a == "--run") run = true;
        else if (a == "--set") {
            std::string s;
            if (!next(s)) return usage("--set needs N:ID=V");
            // Splits at the first ":" and the first "=": "3:0x10000001=4.7" gives object 3, id
            // 0x10000001 and the text "4.7". Later "=" signs stay in the value. The text is kept
            // unparsed until the objects are loaded.
            auto c = s.find(':'), q = s.find('=');
            long long n = 0, id = 0;
            if (c == std::string::npos || q == std::string::npos || q < c || !parseint(s.substr(0, c), n) ||
                !parseint(s.substr(c + 1, q - c - 1), id) || id < 0 || id > 0xFFFFFFFFLL || n < 0 || n > INT32_MAX)
                return usage("bad --set " + s);
            sets.emplace_back(int(n), std::uint32_t(id), s.substr(q + 1));
        } else if (a == "--cable") {
            std::string s;
            if (!next(s)) return usage("--cable needs A-B");
            std::uint32_t color = 0xFF000000;
            // The colour is cut off before the numbers are read: "0-1=#FFFF0000" leaves "0-1" with
            // opaque red. Without one the cable is opaque black.
            auto eq = s.find('=');
            if (eq != std::string::npos) {
                std::string c = s.substr(eq + 1);
                if (c.size() != 9 || c[0] != '#') return usage("bad cable colour " + c);
                color = std::uint32_t(std::strtoul(c.c_str() + 1, nullptr, 16));
                s = s.substr(0, eq);
            }
            // The first "-" separates the two numbers, so a negative number on the left leaves an
            // empty text, which `parseint` refuses; one on the right fails the test for y < 0.
            auto d = s.find('-');
            long long x = 0, y = 0;
            if (d == std::string::npos || !parseint(s.substr(0, d), x) || !parseint(s.substr(d + 1), y) || x < 0 || y < 0 ||
                x > INT32_MAX || y > INT32_MAX)
                return usage("bad --cable " + s);
            cablespec.emplace_back(int(x), int(y), color);
        } else if (a == "--events") {
            if (!next(events)) return usage("--events needs a file");
        } else if (a == "--steps") {
            std::string s;
            // The upper limit also keeps the count within int, to which `runscene` narrows it.
            if (!next(s) || !parseint(s, steps) || steps < 0 || steps > 10000000) return usage("bad --steps");
        } else if (a == "--dump" || a == "--calls" || a == "--netlist" || a == "--values") {
            // The output options share one variable, so asking for a second one, or for the same
            // one twice, is refused.
            if (!output.empty()) return usage("one output only");
            output = a;
        } else if (a == "--png") {
            if (!output.empty()) return usage("one output only");
            if (!next(pngout)) return usage("--png needs a file");
            output = a;
        } else if (a == "--scene") {
            if (!next(scenefile)) return usage("--scene needs a file");
        } else if (a == "--on") {
            std::string p;
            if (!next(p)) return usage("--on needs a switch's path");
            ons.push_back(p);
        } else if (a == "--sheet") {
            std::string cls, out;
            if (!next(cls) || !next(out)) return usage("--sheet needs CLASS OUT.png");
            // Leaves at once, so arguments after the file name are not looked at.
            return runsheet(cls, out);
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return usage("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    // A scene brings its own objects and cables, so this branch returns before the schematic
    // engine below is made.
    if (!scenefile.empty()) {
        if (!files.empty()) return usage("--scene takes no schematic files");
        if (output.empty()) return usage("no output chosen");
        return runscene(scenefile, steps, output, pngout, ons);
    }
    if (files.empty()) return usage("no schematic file");
    if (output.empty()) return usage("no output chosen");

    asi engine;
    for (std::size_t f = 0; f < files.size(); ++f) {
        std::vector<int> num;
        int count = 0;
        // The files all load into the same engine, so --set and --cable address objects by number
        // across them. The first file that fails ends the run.
        if (!engine.AddObject(&files[f], nullptr, num, count)) {
            std::cerr << files[f] << ": " << engine.readerror << "\n";
            return 1;
        }
    }

    // Cables: each virtual link named in one gets a connection object of its own.
    eng::World world;
    std::vector<asicable> cables;
    // Creates the connection on first use and finds it again afterwards, so cables 0-1 and 1-2
    // meet at the same object for link 1. Gives null when the number is not a virtual link.
    auto connectionof = [&](int n) -> eng::Object* {
        auto* l = dynamic_cast<asi_virtuallink*>(engine.object(n));
        if (!l) return nullptr;
        if (!l->linkedconnection) l->linkedconnection = world.create("connection" + std::to_string(n))->ref();
        return l->linkedconnection.get();
    };
    for (auto& [x, y, color] : cablespec) {
        eng::Object* a = connectionof(x);
        eng::Object* b = connectionof(y);
        if (!a || !b) return usage("--cable joins two virtual links");
        cables.push_back({a->ref(), b->ref(), color});
    }
    // Installed before `tovoltaris`, so the cables are available to the conversion. The lambda
    // refers to the local `cables`, which is why the hook is emptied before `main` returns.
    asi::cables = [&] { return cables; };
    engine.tovoltaris();
    if (run) engine.gotorunmode();
    // Values are applied after the conversion and the optional switch to run mode, in command-line
    // order. A text that does not fit the type stops the program; a property the object refuses is
    // only reported.
    for (auto& [n, id, text] : sets) {
        asivalue v;
        if (!parsevalue(id, text, v)) return usage("bad value " + text);
        if (!engine.setprop(n, id, v)) std::cerr << "object " << n << " does not take property " << id << "\n";
    }

    asirecorder rec;
    if (!events.empty()) {
        auto lines = eng::files::readLines(events);
        if (!lines) return usage("cannot read " + events);
        // The button states carry over from line to line: after "down left 20 30" the left button
        // stays held, through paints and events of the other button, until "up left".
        bool L = false, R = false;
        for (const std::string& line : *lines) {
            std::istringstream in(line);
            std::string verb, button;
            double x = 0, y = 0;
            in >> verb;
            if (verb.empty() || verb[0] == '#') continue;
            if (verb == "paint") {
                engine.loop(&rec, 0, 0, L, R);
                continue;
            }
            // Both buttons are handed over on every event, with only the named one changed.
            // Coordinates may have decimals, which are cut off.
            if (!(in >> button >> x >> y) || (verb != "down" && verb != "up") || (button != "left" && button != "right"))
                return usage("bad event line: " + line);
            (button == "left" ? L : R) = verb == "down";
            engine.pointerstep(int(x), int(y), L, R);
        }
        // After a script the value of each contact is printed ahead of the chosen output,
        // whichever that is.
        for (std::size_t o = 0; o < engine.asiobjs.size(); ++o)
            if (auto* c = dynamic_cast<asi_contact*>(engine.asiobjs[o].get()))
                std::cout << "value #" << o << " " << c->value___ << "\n";
    }
    // The steps run after the script, so the outputs below show the circuit with the contacts as
    // the script left them.
    for (long long s = 0; s < steps; ++s) engine.runsc();

    if (output == "--dump") {
        dump(engine);
    } else if (output == "--calls") {
        // With a script, only its "paint" lines record calls; without one a single paint with both
        // buttons up is recorded here.
        if (events.empty()) engine.loop(&rec, 0, 0, false, false);
        for (const auto& c : rec.calls) std::cout << c << "\n";
    } else if (output == "--png") {
        // The board as the scene shows it: 512 x 512, painted once after the script.
        eng::draw2d::Bitmap board(512, 512);
        eng::draw2d::Graphics g(board);
        asigraphics canvas(g);
        // Paints with the button states the engine holds instead of two released buttons, so a
        // button the script left down is not passed as let go.
        engine.loop(&canvas, 0, 0, engine.LASTLDOWN, engine.LASTRDOWN);
        if (!eng::files::writeBytes(pngout, board.encodePng())) {
            std::cerr << "cannot write " << pngout << "\n";
            return 2;
        }
    } else if (output == "--netlist") {
        std::string text;
        Voltaris::writeNetlist(*engine.sim, engine.elementnames(), text);
        std::cout << text;
    } else if (output == "--values") {
        auto names = engine.elementnames();
        const auto& els = engine.sim->elements();
        for (std::size_t i = 0; i < els.size(); ++i)
            std::cout << names[i] << " " << g15(els[i]->getCurrent()) << " " << g15(els[i]->getVoltageDelta()) << "\n";
    }
    asi::cables = nullptr;
    return 0;
}
