// vantor-device SCENE.json [options]: builds a scene of assembled devices from a prefab file (objects may
// name library items by "part"), gives each listed device root a device stub, waits the load sequence and
// runs. See --help. Console lines go to stdout as "[console] ...", program errors to stderr; exit 1 on a
// program error, 2 on a bad scene or bad arguments.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravuratext.h"
#include "components/components.h"
#include "components/devicescene.h"
#include "components/partlibrary.h"
#include "components/partscaffold.h"
#include "components/sub5x5matrix.h"
#include "components/substub.h"
#include "core/gatewaysetting.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/widgets/joystick.h"
#include "engine/core/prefab.h"
#include "engine/core/reflect.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/render/rendersystem.h"
#include "localisation/language.h"
#include "python/ipython.h"
#include "sensors/probe.h"

namespace {

namespace r = eng::reflect;

// Printed on stdout by --help, which ends with 0, and on stderr after an unknown option or when no
// scene is named, which ends with 2. Options may stand before or after the scene; of several bare
// words the last is taken as the scene.
const char* usage =
    "usage: vantor-device SCENE.json [--python DEV=FILE] [--blocks DEV=FILE] [--lang CODE] [--steps N]\n"
    "       [--dt S] [--runs K] [--trace PATH:Type.member[,...]] [--every K] [--set STEP:PATH:Type.member=VALUE]\n"
    "       [--manual DEV] [--monitor DEV] [--catalogue DEV] [--pyhelp DEV] [--packet DEV] [--receive DEV=FILE]\n"
    "       [--dump PATH] [--dump-at STEP] [--screenshot FILE] [--probe DEV] [--grid DEV] [--knob temperature|wet|light=V]\n"
    "       [--joystick DEV:NAME=X,Y]\n"
    "       [--dump-rt PATH=FILE] [--leds PATH] [--audio-out FILE] [--data-dir DIR]\n"
    "       [--shot STEP=FILE] [--poses DEV] [--project PATH] [--gateway ws://127.0.0.1:PORT|off]\n"
    "SCENE.json: { \"objects\": [ prefab objects ], \"devices\": [ root names ] }\n";

// Returns the exit code 2 instead of exiting, so that main can leave with "return bad(...)" and
// its locals are still destroyed.
int bad(const std::string& m) {
    std::fprintf(stderr, "vantor-device: %s\n", m.c_str());
    return 2;
}

// A PATH:Type.member spec once resolved. The pointers are plain and owned by the world: main
// resolves them once before the runs and uses them in later steps, so the object and component
// must stay alive until then. The label keeps the spec as typed, for the trace header and for
// error texts.
struct Target {
    eng::Object* object = nullptr;
    eng::Component* component = nullptr;
    const r::Member* member = nullptr;
    std::string label;
};

// Matches the first segment against the root names (the first root of that name wins) and leaves
// the rest to resolvePath. "robot/arm/wheel" looks for the root "robot", then resolves "arm/wheel"
// below it; "robot" alone gives the root itself. Null when no root has the name.
eng::Object* findpath(eng::World& w, const std::string& path) {
    auto slash = path.find('/');
    std::string first = path.substr(0, slash);
    eng::Object* o = nullptr;
    for (eng::Object* root : w.roots())
        if (root->name() == first) {
            o = root;
            break;
        }
    if (!o || slash == std::string::npos) return o;
    return eng::prefab::resolvePath(*o, o, path.substr(slash + 1));
}

// Splits at the first colon and the last dot, because a full type name may hold dots itself:
// "robot/arm:ns.Type.speed" gives the path "robot/arm", the type "ns.Type" and the member "speed".
// On failure err is set and t may be half filled, so t is usable only after true.
bool target(eng::World& w, const std::string& spec, Target& t, std::string& err) {
    auto colon = spec.find(':');
    auto dot = spec.rfind('.');
    if (colon == std::string::npos || dot == std::string::npos || dot < colon) {
        err = "expected PATH:Type.member in " + spec;
        return false;
    }
    t.label = spec;
    t.object = findpath(w, spec.substr(0, colon));
    if (!t.object) {
        err = "no object " + spec.substr(0, colon);
        return false;
    }
    const r::Type* type = r::Registry::global().find(spec.substr(colon + 1, dot - colon - 1));
    if (!type) {
        err = "unknown type in " + spec;
        return false;
    }
    // The first component whose type is the named one or derives from it is taken, so a base type
    // name works too. Components without reflection data are passed over.
    for (eng::Component* c : t.object->components())
        if (c->reflectType() && c->reflectType()->isA(*type)) {
            t.component = c;
            break;
        }
    if (!t.component) {
        err = "no " + type->fullName + " on " + spec.substr(0, colon);
        return false;
    }
    // The member is looked up on the type named in the spec, not on the component's own type: a
    // member declared only by a derived type needs that derived type's name in the spec.
    t.member = type->member(spec.substr(dot + 1));
    if (!t.member) {
        err = "no member " + spec.substr(dot + 1) + " in " + type->fullName;
        return false;
    }
    return true;
}


// Six significant digits, with magnitudes below 5e-7 written as 0 so that rounding noise and "-0"
// do not make two traces differ: 0.1234567 gives 0.123457, -0.0000001 gives 0. The longest such
// text fits well within the 32 bytes.
std::string g6(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", std::fabs(v) < 5e-7 ? 0.0 : v);
    return b;
}

// A member value as the trace and the dump write it; "?" for kinds without a text form.
std::string text(const std::any& v) {
    // A pointer any_cast gives null unless the held type matches exactly, so these tests exclude
    // one another. Plain numbers of whatever width are left to asDouble at the end.
    if (auto* p = std::any_cast<eng::vec3>(&v)) return g6(p->x) + " " + g6(p->y) + " " + g6(p->z);
    if (auto* p = std::any_cast<eng::vec2>(&v)) return g6(p->x) + " " + g6(p->y);
    if (auto* p = std::any_cast<eng::quat>(&v)) return g6(p->x) + " " + g6(p->y) + " " + g6(p->z) + " " + g6(p->w);
    if (auto* p = std::any_cast<eng::Color>(&v)) return g6(p->r) + " " + g6(p->g) + " " + g6(p->b) + " " + g6(p->a);
    if (auto* p = std::any_cast<eng::Color32>(&v))
        return std::to_string(p->r) + " " + std::to_string(p->g) + " " + std::to_string(p->b) + " " + std::to_string(p->a);
    // Quotes set an empty string apart from no value. The content is not escaped, so a text with a
    // line break spreads over several output lines.
    if (auto* p = std::any_cast<std::string>(&v)) return "\"" + *p + "\"";
    if (auto* p = std::any_cast<bool>(&v)) return *p ? "true" : "false";
    // A handle is written by the name of what it refers to, not by its content, which also keeps
    // the dump from following references in circles. "none" stands for a handle that yields
    // neither an object nor a component.
    if (auto* p = std::any_cast<eng::Handle>(&v)) {
        if (eng::Object* o = p->object()) return "object " + o->name();
        if (eng::Component* c = p->component())
            return (c->reflectType() ? c->reflectType()->fullName : std::string("component")) + " on " + c->object().name();
        return "none";
    }
    double d;
    if (r::asDouble(v, d)) return g6(d);
    return "?";
}

// Writes VALUE (a number, true/false, "x,y,z[,w]" or a text) into the member.
bool setvalue(Target& t, const std::string& value, std::string& err) {
    // The value counts as numeric only if every comma piece parses: "0,90,0" gives three numbers,
    // while "1,x" clears allnum and is later written as text.
    std::vector<double> nums;
    bool allnum = true;
    for (auto& piece : eng::text::split(value, ',')) {
        auto d = eng::text::parseDouble(piece);
        if (!d) allnum = false;
        else nums.push_back(*d);
    }
    std::any v;
    const r::Type& ty = *t.member->type;
    // The member's type decides what the numbers mean: for a quaternion, three are Euler angles
    // and four are x,y,z,w, reordered because the constructor takes w first, then normalised. For
    // other types three numbers make a vector. Anything else, such as "1,2", stays text and is
    // left to convertTo.
    if (value == "true" || value == "false") v = value == "true";
    else if (allnum && nums.size() == 1) v = nums[0];
    else if (allnum && nums.size() == 3 && ty.kind == r::Kind::Quat) v = eng::eulerToQuat(eng::vec3(nums[0], nums[1], nums[2]));
    else if (allnum && nums.size() == 4 && ty.kind == r::Kind::Quat) v = glm::normalize(eng::quat(float(nums[3]), float(nums[0]), float(nums[1]), float(nums[2])));
    else if (allnum && nums.size() == 3) v = eng::vec3(nums[0], nums[1], nums[2]);
    else v = value;
    // An empty result means that convertTo knows no conversion; the unconverted value is then
    // offered to the setter, whose refusal becomes the error.
    std::any c = r::convertTo(v, ty);
    if (!t.member->set(t.component, c.has_value() ? c : v)) {
        err = "cannot write " + value + " into " + t.label;
        return false;
    }
    return true;
}

// Two lower-case digits per byte without separators, so the bytes 10 and 255 give "0aff" and the
// text is twice as long as the packet.
std::string hex(const eng::Bytes& b) {
    std::string s;
    char x[4];
    for (auto c : b) {
        std::snprintf(x, sizeof x, "%02x", c);
        s += x;
    }
    return s;
}

// Writes the object first, then its children depth first, each under the path handed down plus its
// own name. Static and unreadable members are left out, as are those for which text() gives "?",
// so a member absent from the dump may still exist.
void dump(eng::Object& o, const std::string& path) {
    std::cout << path << "\n";
    for (eng::Component* c : o.components()) {
        const r::Type* t = c->reflectType();
        if (!t) continue;
        std::cout << "  " << t->fullName << "\n";
        for (const r::Member* m : t->allMembers()) {
            if (!m->readable || m->isStatic) continue;
            std::string v = text(m->get(c));
            if (v != "?") std::cout << "    " << m->name << " = " << v << "\n";
        }
    }
    for (int i = 0; i < o.childCount(); ++i) dump(*o.child(i), path + "/" + o.child(i)->name());
}

// Splits at the first c only, so the second half may contain c again: "DEV=a=b" gives "DEV" and
// "a=b". Without a separator the whole text is the first half and the second is empty.
std::pair<std::string, std::string> split2(const std::string& s, char c) {
    auto p = s.find(c);
    if (p == std::string::npos) return {s, ""};
    return {s.substr(0, p), s.substr(p + 1)};
}

}  // namespace

// Works in a fixed order: parse the options, hook up the console, build the world and load the
// scene, let the load sequence pass, feed in programs and packets, answer the catalogue and help
// queries, resolve the traces and sets, run, then write the final output. Paths are resolved after
// the load frames, so they can name objects which those frames create.
int main(int argc, char** argv) {
    std::string scenefile, lang = "fr", tracespec, catalogue, pyhelp, packetdev, dumppath, screenshot;
    std::vector<std::pair<std::string, std::string>> pythons, blocks, receives;
    std::vector<std::string> manuals, monitors, sets, probes, grids, posedevs, projects;
    std::vector<std::pair<std::string, std::string>> knobs, dumprts, shots;
    std::vector<std::string> joysticks;  // DEV:NAME=X,Y: a panel joystick of the device held there
    std::string ledspath, audioout, datadir, gatewayspec;
    long steps = 0, every = 1, runs = 1, dumpat = 0;
    double dt = 0.02;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the following argument, or gives an empty string at the end of the line. For a
        // number option the empty string makes stol or stod throw, which the catch below turns
        // into a "bad value" message.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        try {
            if (a == "--help" || a == "-h") {
                std::fputs(usage, stdout);
                return 0;
            } else if (a == "--python") pythons.push_back(split2(next(), '='));
            else if (a == "--blocks") blocks.push_back(split2(next(), '='));
            else if (a == "--receive") receives.push_back(split2(next(), '='));
            else if (a == "--lang") lang = next();
            else if (a == "--steps") steps = std::stol(next());
            else if (a == "--dt") dt = std::stod(next());
            else if (a == "--runs") runs = std::stol(next());
            else if (a == "--trace") tracespec = next();
            else if (a == "--every") every = std::stol(next());
            else if (a == "--set") sets.push_back(next());
            else if (a == "--manual") manuals.push_back(next());
            else if (a == "--monitor") monitors.push_back(next());
            else if (a == "--catalogue") catalogue = next();
            else if (a == "--pyhelp") pyhelp = next();
            else if (a == "--packet") packetdev = next();
            else if (a == "--dump") dumppath = next();
            else if (a == "--dump-at") {
                // Step 0 is refused because dumpat 0 stands for the default, a dump after the
                // final stop.
                auto n = eng::text::parseInt32(next());
                if (!n || *n < 1) return bad("--dump-at expects a step number from 1");
                dumpat = *n;
            }
            else if (a == "--screenshot") screenshot = next();
            else if (a == "--probe") probes.push_back(next());
            else if (a == "--grid") grids.push_back(next());
            else if (a == "--joystick") joysticks.push_back(next());
            else if (a == "--poses") posedevs.push_back(next());
            else if (a == "--project") projects.push_back(next());
            else if (a == "--knob") knobs.push_back(split2(next(), '='));
            else if (a == "--dump-rt") dumprts.push_back(split2(next(), '='));
            else if (a == "--shot") shots.push_back(split2(next(), '='));
            else if (a == "--leds") ledspath = next();
            else if (a == "--audio-out") audioout = next();
            else if (a == "--gateway") gatewayspec = next();
            else if (a == "--data-dir") datadir = next();
            else if (!a.empty() && a[0] == '-') return bad("unknown option " + a + "\n" + usage);
            else scenefile = a;
        } catch (const std::exception&) {
            return bad("bad value for " + a);
        }
    }
    if (scenefile.empty()) return bad(std::string("no scene\n") + usage);
    // Written as !(dt > 0) so that a NaN is refused as well. every must be at least 1 since the
    // loop computes s % every. steps may be 0: the scene is then loaded and the queries answered
    // without a run.
    if (!(dt > 0) || every < 1 || runs < 1 || steps < 0) return bad("--dt, --every, --runs and --steps must be positive");

    // The mix goes to a file of raw float stereo samples; the steps then keep pace with the clock so the
    // file holds the run's length of sound.
    if (!audioout.empty()) {
        // SDL reads these variables when its audio starts, so they are set before the world
        // exists. The final 1 replaces a value already in the environment.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", audioout.c_str(), 1);
    }
    if (!datadir.empty()) eng::files::setPersistentDataPath(datadir);
    language::newlang = language::oldlang = lang;
    partlibrary::registertypes();
    bool failed = false;
    // open holds the console line still being written, shown the text of the last message box. The
    // handlers below hold references to these locals and to failed, so they are valid only while
    // main runs.
    std::string open, shown;
    // Program output arrives in pieces, so a line is printed only when its newline comes: "ab"
    // followed by "c\nd" prints "abc" and keeps "d" in open. What is still open at the end is
    // printed just before main returns.
    iseditor::onCout = [&](const std::string& s) {
        for (char c : s) {
            if (c == '\n') {
                std::cout << "[console] " << open << "\n";
                open.clear();
            } else {
                open += c;
            }
        }
    };
    // Replaces the unfinished line without printing it, so a program that rewrites its last line
    // many times leaves only the final text in the output.
    iseditor::onChangeLastLine = [&](const std::string& s) { open = s; };
    // No user is there to dismiss a box, so it is closed at once. Its text goes to stderr, makes
    // the exit code 1, and is kept in shown so that errors() does not print the same text a second
    // time.
    iseditor::onMessageBox = [&](const std::string&, const std::string& t) {
        failed = true;
        std::cerr << t << "\n";
        shown = t;
        iseditor::closeMessageBox();
    };

    // Part messages (a link that found no object) as the box would show them.
    partscaffold::onmessage = [](const std::string& t) { std::cout << "[message] " << t << "\n"; };
    eng::World world;
    world.makeCurrent();
    // The same dt is the fixed step here and the frame length in the loop below, and report()
    // derives its time column from it.
    world.clock().setFixedDeltaTime(dt);
    world.setAutoSimulation(false);
    // Off-screen rendering is started only when an image is wanted, so other runs also work on
    // machines where it cannot start.
    if (!screenshot.empty() || !dumprts.empty() || !shots.empty()) {
        std::string why;
        if (!world.service<eng::RenderSystem>().start(eng::RenderBackendKind::Headless, 640, 400, "Vantor", &why))
            return bad("no off-screen rendering: " + why);
    } else {
        // The null backend, as the app without a window: render-texture cameras read their clear colour.
        world.service<eng::RenderSystem>();
    }
    auto loaded = devicescene::loadFile(world, scenefile);
    if (!loaded) return bad(scenefile + ": " + loaded.error);
    // The map is ordered by name, so errors() goes through the devices by name and not in scene
    // order. If two roots share a name, the later one is the one that options reach.
    std::map<std::string, eng::Object*> roots;
    for (eng::Object* o : loaded.devices) roots[o->name()] = o;
    auto device = [&](const std::string& name) -> eng::Object* {
        auto it = roots.find(name);
        return it == roots.end() ? nullptr : it->second;
    };
    // The external tool's link: its devices answer by display name (the root's name when the scene gives
    // none), and frames then run in real time so that the tool's requests meet a moving robot.
    bool realtime = false;
    if (!gatewayspec.empty()) {
        std::string err;
        if (!gatewaysetting::set(gatewayspec, err)) return bad("--gateway: " + err);
        if (gatewaysetting::on()) {
            // The component type is found by name in the registry at run time, so a harness whose
            // registry lacks it ends with an error here instead of running without the link.
            const r::Type* g = r::Registry::global().find("gateway");
            if (!g || !g->addTo) return bad("--gateway: this harness has no gateway");
            // Only empty display names are filled, so a name given by the scene wins. This comes
            // before the gateway component is created.
            for (auto& [name, o] : roots)
                if (auto* m = o->get<msystem>(); m && m->displayname.empty()) m->displayname = name;
            g->addTo(*world.create("gateway"));
            realtime = true;
        }
    }
    // The device stub initialises and gives out block ids in its third frame, so after five frames
    // this is done before any program is loaded.
    world.runFrames(5, dt);  // the load sequence
    // An empty text means success; otherwise it is the error to print.
    if (auto p = devicescene::loadprograms(loaded); !p.empty()) return bad(p);
    devicescene::recordinitial(loaded);

    // Comes after the scene's own programs are loaded, so a file given here replaces the device's
    // Python text.
    for (auto& [dev, file] : pythons) {
        eng::Object* o = device(dev);
        auto t = eng::files::readText(file);
        if (!o || !t) return bad("--python " + dev + "=" + file + ": no such device or file");
        o->get<ipython>()->prog = *t;
    }
    for (auto& [dev, file] : blocks) {
        eng::Object* o = device(dev);
        auto t = eng::files::readText(file);
        if (!o || !t) return bad("--blocks " + dev + "=" + file + ": no such device or file");
        auto* vm = o->get<interpretor>();
        // Surrounding white space, such as the file's last newline, is cut off before parsing. The
        // result 0 means that the text was read; any other ends the tool.
        if (zeravuratext::iS_load(o, vm->myiS, std::string(eng::text::trim(*t)), 0) != 0)
            return bad(file + " is no readable block program");
    }
    // The file holds the raw packet bytes, whereas --packet prints hex, so a printed packet must
    // be turned back into bytes before it can be fed in here. Several packets are delivered in
    // command-line order, before the first run.
    for (auto& [dev, file] : receives) {
        eng::Object* o = device(dev);
        auto b = eng::files::readBytes(file);
        if (!o || !b) return bad("--receive " + dev + "=" + file + ": no such device or file");
        o->get<msystem>()->_receivenetworkpacket(*b);
    }
    // These three checks come before the runs because the step loop and report() dereference
    // device(d) without testing it.
    for (auto& d : probes)
        if (!device(d)) return bad("no device " + d);
    for (auto& d : grids)
        if (!device(d)) return bad("no device " + d);
    for (auto& d : posedevs)
        if (!device(d)) return bad("no device " + d);
    // Names and numbers are checked once here; the values are applied after every start of a run.
    std::vector<std::pair<std::string, double>> knobvalues;
    for (auto& [k, v] : knobs) {
        auto d = eng::text::parseDouble(v);
        if (!d || (k != "temperature" && k != "wet" && k != "light")) return bad("--knob expects temperature|wet|light=V");
        knobvalues.emplace_back(k, *d);
    }
    // The last grid printed for each device, so that a step prints one only when it changed. It is
    // not reset between runs: a second run that begins with the same grid prints nothing until it
    // differs.
    std::map<std::string, std::string> lastgrid;
    for (auto& d : monitors) {
        if (!device(d)) return bad("no device " + d);
        device(d)->get<msystem>()->monitoredios = true;
    }

    if (!catalogue.empty()) {
        eng::Object* o = device(catalogue);
        if (!o) return bad("no device " + catalogue);
        std::string cats, blks;
        // The call goes through msystem's hook, on which the device stub passes it to the parts,
        // so the output covers what the assembled device offers. Categories come first, then a
        // "--" line, then the blocks.
        o->get<msystem>()->getscratchblockandcats.invoke(cats, blks);
        std::cout << eng::text::replaceAll(cats, "\r\n", "\n") << "\n--\n" << eng::text::replaceAll(blks, "\r\n", "\n") << "\n";
    }
    if (!pyhelp.empty()) {
        eng::Object* o = device(pyhelp);
        if (!o) return bad("no device " + pyhelp);
        auto* py = o->get<ipython>();
        std::string start;
        // Three sections divided by "--" lines: the start program with its help comments, the
        // keyword pairs as "o -> n", and the plain word list.
        py->getstartprog(start);
        std::cout << start << "--\n";
        std::vector<ipython::keyword> kw;
        py->getrkeywords(kw);
        for (auto& k : kw) std::cout << k.o << " -> " << k.n << "\n";
        std::cout << "--\n";
        std::vector<std::string> words;
        py->getpwords(words);
        for (auto& w : words) std::cout << w << "\n";
    }

    std::vector<Target> traces;
    // Empty pieces are skipped, so without --trace the list stays empty and neither header nor
    // trace lines are printed.
    for (auto& spec : eng::text::split(tracespec, ',')) {
        if (spec.empty()) continue;
        Target t;
        std::string err;
        if (!target(world, spec, t, err)) return bad(err);
        traces.push_back(t);
    }
    // A write due before the frame of one step, repeated in every run. Step 0 is treated as step
    // 1.
    struct SetAt {
        long step;
        Target t;
        std::string value;
    };
    std::vector<SetAt> setat;
    for (auto& spec : sets) {
        // The first colon ends the step and the first "=" ends the target:
        // "10:robot/arm:Type.pos=1,2,3" gives step 10, target "robot/arm:Type.pos" and value
        // "1,2,3". Later "=" signs belong to the value.
        auto [stepText, rest] = split2(spec, ':');
        auto [what, value] = split2(rest, '=');
        SetAt s;
        std::string err;
        try {
            s.step = std::stol(stepText);
        } catch (const std::exception&) {
            return bad("--set expects STEP:PATH:Type.member=VALUE");
        }
        if (!target(world, what, s.t, err)) return bad(err);
        s.value = value;
        setat.push_back(s);
    }
    sub5x5matrix* leds = nullptr;
    if (!ledspath.empty()) {
        eng::Object* o = findpath(world, ledspath);
        if (!o || !(leds = o->get<sub5x5matrix>())) return bad("no LED matrix at " + ledspath);
    }
    eng::Object* packetroot = nullptr;
    if (!packetdev.empty() && !(packetroot = device(packetdev))) return bad("no device " + packetdev);
    if (!traces.empty()) {
        std::cout << "step t";
        for (auto& t : traces) std::cout << " " << t.label;
        std::cout << "\n";
    }
    // Prints the state after a step: trace values, LED rows, the packet and the poses, each only
    // if asked for. The time is step * dt, so step 10 at dt 0.02 shows 0.2.
    auto report = [&](long step) {
        if (!traces.empty()) {
            std::cout << step << " " << g6(double(step) * dt);
            for (auto& t : traces) std::cout << " " << ::text(t.member->get(t.component));
            std::cout << "\n";
        }
        if (leds) {
            std::cout << "leds " << step << "\n";
            for (int r = 0; r < 5; ++r) {
                for (int c = 0; c < 5; ++c) {
                    // The LEDs are stored row by row: row 2, column 3 is index 13. An index past
                    // the end of lit is drawn as dark, so a shorter list is no error.
                    const std::size_t k = std::size_t(r * 5 + c);
                    std::cout << (k < leds->lit.size() && leds->lit[k] ? '#' : '.');
                }
                std::cout << "\n";
            }
        }
        if (packetroot) std::cout << "packet " << step << " " << hex(packetroot->get<msystem>()->_getnetworkpacket()) << "\n";
        for (auto& d : posedevs) std::cout << "poses " << step << " " << sensors::poses(*device(d)) << "\n";
    };
    // Each error text is cleared once read, so it is reported a single time although this runs
    // after every step and again at the end. failed is set even when the message box has already
    // printed the text.
    auto errors = [&]() {
        for (auto& [n, o] : roots)
            if (auto* py = o->get<ipython>(); py && !py->lasterror.empty()) {
                if (py->lasterror != shown) std::cerr << py->lasterror << "\n";
                py->lasterror.clear();
                failed = true;
            }
    };
    for (long run = 0; run < runs && steps > 0; ++run) {
        // The previous run is stopped only here, and one frame passes before the next start. After
        // the last run the stop is left to the code below the loop, so that sensor images can
        // still be taken from the running state.
        if (run > 0) {
            simroad::stopsim(world);
            world.frame(dt);
        }
        // Manual mode, knob values and joysticks are applied after the start, and again in each
        // run, so that every run begins with the same inputs.
        simroad::runsim(world);
        for (auto& d : manuals)
            if (eng::Object* o = device(d)) o->get<substub>()->setmanual();
        for (auto& [k, v] : knobvalues) sensors::knob(k, v);
        // Held joysticks: found by name below their device (inactive panels too), set before every step.
        std::vector<std::tuple<eng::Ref<eng::Component>, float, float>> held;
        for (const auto& j : joysticks) {
            // The comma is searched from the "=" on, so the joystick's name may contain one:
            // "arm:stick,left=0.5,-1" gives the device "arm", the name "stick,left", X 0.5 and Y
            // -1.
            const auto colon = j.find(':'), eq = j.find('='), comma = j.find(',', eq == std::string::npos ? 0 : eq);
            if (colon == std::string::npos || eq == std::string::npos || comma == std::string::npos || eq < colon)
                return bad("--joystick DEV:NAME=X,Y: " + j);
            eng::Object* o = device(j.substr(0, colon));
            const std::string name = j.substr(colon + 1, eq - colon - 1);
            auto hx = eng::text::parseDouble(j.substr(eq + 1, comma - eq - 1));
            auto vy = eng::text::parseDouble(j.substr(comma + 1));
            if (!o || !hx || !vy) return bad("--joystick DEV:NAME=X,Y: " + j);
            eng::widgets::Joystick* found = nullptr;
            // The search goes on after a match, so among joysticks of the same name the last one
            // listed is held.
            for (auto* js : o->getAllInChildren<eng::widgets::Joystick>(true))
                if (js->object().name() == name) found = js;
            if (!found) return bad("no joystick " + name + " in " + j.substr(0, colon));
            held.emplace_back(eng::Ref<eng::Component>(found), float(*hx), float(*vy));
        }
        for (long s = 1; s <= steps; ++s) {
            // The references are looked up anew in each step; one that no longer yields a joystick
            // is skipped.
            for (auto& [js, hx, vy] : held)
                if (auto* k = dynamic_cast<eng::widgets::Joystick*>(js.get())) {
                    k->setHorizontal(hx);
                    k->setVertical(vy);
                }
            // Writes happen before the frame, so the report of step s already shows the effect of
            // a value set at s.
            for (auto& st : setat)
                if (st.step == s || (st.step == 0 && s == 1)) {
                    std::string err;
                    if (!setvalue(st.t, st.value, err)) return bad(err);
                }
            simroad::frame(world, dt);
            if (!audioout.empty() || realtime) std::this_thread::sleep_for(std::chrono::duration<double>(dt));
            errors();
            // With --every 10 the reports come at steps 10, 20 and so on; step 1 is not reported.
            // Probes and grids below do not depend on this.
            if (s % every == 0) report(s);
            // The tree while running (a stop undoes what a run builds, such as a wheel's lock).
            if (!dumppath.empty() && s == dumpat && run == runs - 1) {
                // Looked up only now, so the path may name an object that the run itself created.
                eng::Object* o = findpath(world, dumppath);
                if (!o) return bad("no object " + dumppath);
                dump(*o, dumppath);
            }
            // A screenshot while the run goes on (the final one is taken after stop).
            for (auto& [at, file] : shots)
                if (at == std::to_string(s)) {
                    // Happens in every run that reaches the step, so with several runs the same
                    // file name is written again.
                    if (!world.service<eng::RenderSystem>().saveScreenshot(file)) return bad("cannot write " + file);
                    // Where the objects the shot is checked at show in it.
                    for (auto& path : projects)
                        if (eng::Object* o = findpath(world, path))
                            std::cout << "project " << s << " " << sensors::project(*o) << "\n";
                }
            for (auto& d : probes) std::cout << "step=" << s << " " << sensors::probe(*device(d)) << "\n";
            for (auto& d : grids)
                if (auto g = sensors::grid(*device(d)); g && *g != lastgrid[d]) {
                    // Cells are separated by spaces in the sensor's text; each space becomes a
                    // line break for the output. The tick in the heading is the world clock's time
                    // in milliseconds, not the step number.
                    lastgrid[d] = *g;
                    std::cout << "grid " << d << " tick=" << world.clock().tickMs() << "\n"
                              << eng::text::replaceAll(*g, " ", "\n") << "\n";
                }
        }
    }
    for (auto& [path, file] : dumprts) {
        eng::Object* o = findpath(world, path);
        if (!o) return bad("no object " + path);
        // Read before the final stop, so the image belongs to the last step; without steps it
        // shows the state after loading.
        auto png = sensors::lightimage(*o);
        if (!png) return bad("no light sensor image at " + path);
        if (!eng::files::writeBytes(file, *png)) return bad("cannot write " + file);
    }
    // The frame after the stop lets the scene settle before the final dump and screenshot. Without
    // steps no report was made, so a requested packet is printed here once, as step 0.
    if (steps > 0) {
        simroad::stopsim(world);
        world.frame(dt);
    } else if (packetroot) {
        report(0);
    }
    // Catches errors raised since the last step, including those from the stop, before the exit
    // code is settled.
    errors();
    // A dump requested for a certain step is not repeated here; if the last run never reached that
    // step, no dump is written.
    if (!dumppath.empty() && dumpat == 0) {
        eng::Object* o = findpath(world, dumppath);
        if (!o) return bad("no object " + dumppath);
        dump(*o, dumppath);
    }
    if (!screenshot.empty()) {
        world.frame(dt);  // draws the final pose
        if (!world.service<eng::RenderSystem>().saveScreenshot(screenshot)) return bad("cannot write " + screenshot);
    }
    // Prints the text that a program left without a closing newline, which would otherwise be
    // lost.
    if (!open.empty()) std::cout << "[console] " << open << "\n";
    std::cout.flush();
    return failed ? 1 : 0;
}
