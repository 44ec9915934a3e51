/*
 * Runs a text script against a live world, one command a line, and turns the outcome into an exit
 * code: 0 when the script ends or the application quits, 1 when something the script required did
 * not hold, 2 when the script itself cannot be read or followed. Each line is offered to the
 * inspector, interface, device editor and administration handlers before the general chain, so one
 * word can mean different things in different scenes. Commands invoke buttons or inject input,
 * then step the world through one shared frame method. Errors travel as a thrown Failure, so
 * helpers at any depth can end the script without passing results back.
 */
#include "app/scriptdriver.h"

#include <charconv>
#include <chrono>
#include <algorithm>
#include <any>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <cctype>
#include <regex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "app/mainscene.h"
#include "classroom/admin/adminui.h"
#include "classroom/admin/mainscript.h"
#include "classroom/admin/mainscriptgrps.h"
#include "classroom/admin/setup.h"
#include "classroom/admin/setupshop.h"
#include "core/msubsystem.h"
#include "core/vantordeviceeditor.h"
#include "components/subbasicbody.h"
#include "deviceeditor/deviceeditorscene.h"
#include "core/props.h"
#include "core/uiprop.h"
#include "engine/kit/libraryview.h"
#include "engine/widgets/treeview.h"
#include "app/scriptblocks.h"
#include "blocks/interpretor.h"
#include "blocks/zeravura.h"
#include "blocks/zeravuratext.h"
#include "circuits/diagram/diagparts.h"
#include "core/colourbody.h"
#include "mainscene/deviceselector.h"
#include "core/keystats.h"
#include "classroom/session/mylog.h"
#include "classroom/session/orbeckwebrtc.h"
#include "classroom/session/remote.h"
#include "storage/misystems.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/text3d.h"
#include "core/vantormain.h"
#include "core/vantormainmenustate.h"
#include "components/wire.h"
#include "engine/core/prefab.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keycodes.h"
#include "engine/io/files.h"
#include "engine/kit/editkit.h"
#include "engine/kit/gizmo.h"
#include "engine/kit/highlight.h"
#include "engine/kit/library.h"
#include "engine/kit/libraryview.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/carousel.h"
#include "engine/widgets/filedialog.h"
#include "engine/widgets/codeeditor.h"
#include "engine/widgets/colorpicker.h"
#include "engine/widgets/messagebox.h"
#include "python/ipython.h"
#include "sensors/bricksensors.h"
#include "sensors/legomotor.h"
#include "sensors/probe.h"
#include "storage/lands.h"
#include "storage/login.h"
#include "storage/theme.h"
#include "storage/stringcompressor.h"
#include "localisation/language.h"
#include "engine/render/camera.h"
#include "storage/xyz.h"
#include "robots/manager/challengehandle.h"
#include "robots/manager/help.h"
#include "robots/manager/manager.h"
#include "engine/core/reflect.h"
#include "core/tuto.h"

namespace {

// Thrown to leave any depth of helper at once and caught in run(), which ends the script. The code
// doubles as the exit code: 0 for a quit application, 1 from fail(), 2 from bad().
struct Failure {
    int code;
    std::string message;
};

// Lives for one script and holds what must survive from line to line: tracked heights, marks,
// remembered poses and kept programs. It keeps a reference to the world, so the world has to
// outlive it.
class Driver {
public:
    // The frame count and clock are sampled here, so the prefixes printed by out() count from the
    // driver's creation and not from the start of the process.
    Driver(eng::World& w, double dt)
        : w_(w), dt_(dt), frame0_(w.clock().frameCount()), t0_(w.clock().unscaledTime()) {}

    // Reads the script line by line and stops at the first Failure; later lines are then not run.
    // A file that cannot be opened returns 2 before any command or trace is set up.
    int run(const std::string& file) {
        std::ifstream in(file);
        if (!in) {
            std::fprintf(stderr, "vantor: cannot read the script %s\n", file.c_str());
            return 2;
        }
        // The traces of the application's parts are led into out(), so their lines carry the same
        // frame prefix as the script's own output and are captured along with it during a watch.
        vantormain::trace = [this](const std::string& l) { out(l); };
        vantordeviceeditor::trace = [this](const std::string& l) {
            // Remembers the number behind "banner " (7 characters), so "banner 12" leaves 12. The
            // value stays after the banner has gone, which lets a later "expect banner" in the
            // device editor still test it.
            if (l.rfind("banner ", 0) == 0) lastbanner_ = std::atoi(l.c_str() + 7);
            out(l);
        };
        challengehandle::trace = [this](const std::string& l) { out(l); };
        tuto::trace = [this](const std::string& l) {
            out(l);
            // A tutorial form that opens reports its element rectangles straight away, so a reader
            // of the output can aim at them without asking with "print tuto".
            if (l.rfind("tuto open", 0) == 0) printtutolayout();
        };
        adminui::trace = [this](const std::string& l) { out(l); };
        // Needed before the first command, since file arguments are resolved against it. A script
        // named without a folder gives an empty path, and joining a name to that leaves the name
        // unchanged.
        scriptdir_ = std::filesystem::path(file).parent_path();
        std::string line;
        int n = 0;
        try {
            while (std::getline(in, line)) {
                // Counts blank and comment lines too, so the number in a failure message is the
                // line number a text editor shows.
                ++n;
                line_ = n;
                // A script with CRLF line ends leaves a carriage return after getline. Splitting
                // into words would drop it, but commands that take the rest of the raw line would
                // carry it into their text.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                auto words = split(line);
                // split() yields no empty words, so reading the first character of the first word
                // is in range once the list is known not to be empty. A comment may be indented; a
                // "#" later in a line has no special meaning here.
                if (words.empty() || words[0][0] == '#') continue;
                // Both forms are passed on because many commands need the separate words, while
                // texts, labels in quotes and programs need the line with its original blanks.
                command(words, line);
            }
        } catch (const Failure& f) {
            // A quit is a normal end, not an error: the remaining lines are skipped, nothing is
            // printed and the result is 0.
            if (f.code == 0) {  // the application quit
                vantormain::trace = nullptr;
                adminui::trace = nullptr;
            challengehandle::trace = nullptr;
            tuto::trace = nullptr;
                return 0;
            }
            // An unmet requirement goes to standard output, in order with the trace lines that led
            // to it. Trouble with the script itself goes to standard error.
            if (f.code == 1)
                std::printf("expect failed at line %d: %s\n", n, f.message.c_str());
            else
                std::fprintf(stderr, "vantor: script line %d: %s\n", n, f.message.c_str());
            std::fflush(stdout);
            vantormain::trace = nullptr;
            adminui::trace = nullptr;
            challengehandle::trace = nullptr;
            tuto::trace = nullptr;
            return f.code;
        }
        vantormain::trace = nullptr;
        adminui::trace = nullptr;
        challengehandle::trace = nullptr;
        tuto::trace = nullptr;
        return 0;
    }

private:
    eng::World& w_;
    // Seconds of world time that one frame advances. It also paces frames in the real-time
    // commands and converts "seconds N" into a number of frames.
    double dt_;
    int line_ = 0;
    std::filesystem::path scriptdir_;  // relative file names of a script are looked for here first
    // Devices watched every frame since "track": the lowest centre any of their bodies reached.
    std::map<std::string, float> lowest_;
    // Poses kept by "mark": position and heading.
    std::map<std::string, std::pair<eng::vec3, double>> marks_;
    // Stays -1 until the device editor traces its first banner, so "expect banner -1" there means
    // that none has been shown yet.
    int lastbanner_ = -1;  // the device editor's last banner shown
    std::int64_t frame0_;  // frames and time before the script began (the sign-in) are not counted
    double t0_;

    // Splits on runs of blanks and tabs, so no word is empty. Quotes have no meaning here;
    // quoted() is the variant that keeps a quoted text together.
    static std::vector<std::string> split(const std::string& s) {
        std::vector<std::string> out;
        std::istringstream is(s);
        std::string t;
        while (is >> t) out.push_back(t);
        return out;
    }
    // For a script that cannot be followed: missing words, bad numbers, the wrong scene. Being
    // noreturn, it lets callers use a pointer right after the check that calls it, without an else
    // branch.
    [[noreturn]] void bad(const std::string& m) { throw Failure{2, m}; }
    // For a command that is well formed but whose result is not what the script needs, such as a
    // missing device or an unmet expectation. It differs from bad() in the exit code and in where
    // the message is printed.
    [[noreturn]] void fail(const std::string& m) { throw Failure{1, m}; }

    std::string* capture_ = nullptr;  // when set, printed lines go here (realtime ... watch)
    void out(const std::string& l) {
        // Captured lines get no prefix. The frame number and time change with each frame, so with
        // them two captures of the same state would never compare equal and a watch would print
        // without end.
        if (capture_) {
            *capture_ += l + "\n";
            return;
        }
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "[frame %lld t=%.3f] ", (long long)(w_.clock().frameCount() - frame0_),
                      w_.clock().unscaledTime() - t0_);
        std::printf("%s%s\n", prefix, l.c_str());
        std::fflush(stdout);
    }

    // Reads word i as a number. An index past the end ends the script, so a caller with an
    // optional argument must test the size first and supply its own default. The result is a
    // double that callers narrow themselves.
    double num(const std::vector<std::string>& a, std::size_t i) {
        if (i >= a.size()) bad("missing number");
        auto v = eng::text::parseDouble(a[i]);
        if (!v) bad("not a number: " + a[i]);
        return *v;
    }

    // The one place where the driver advances the world. Each wait, click and command comes down
    // to it, so quitting, the service delay and the tracking of heights are dealt with here once
    // for all of them.
    void frame() {
        w_.frame(dt_);
        // Tested after each frame, so a quit also breaks out of the long wait loops instead of
        // letting them run to their limits on a world that is closing.
        if (w_.quitRequested()) throw Failure{0, ""};
        // Headless frames that draw nothing pass in microseconds while a service answer takes real time:
        // waits counted in frames give it a few milliseconds a frame, as drawn frames used to.
        if (waitingforservice()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Height tracking samples once a frame and takes the lowest body of the device: 0.4, then
        // 0.1, then 0.3 leaves 0.1. A device that cannot be found in this frame is passed over and
        // keeps its earlier value.
        for (auto& [name, low] : lowest_)
            if (eng::Object* o = finddevice(name))
                for (auto* b : o->getAllInChildren<eng::RigidBody>(true)) low = std::min(low, b->transform().position().y);
    }
    // The heading of a device about the world's up axis, in degrees (0 along +z, 90 along +x).
    static double heading(eng::Object& o) {
        // Turns the device's forward axis into world space and measures it on the ground plane.
        // Forward (1, 0, 0) gives atan2(1, 0), 90 degrees, and (0, 0, -1) gives 180. Results lie
        // between -180 and 180.
        const eng::vec3 f = o.transform().rotation() * eng::vec3(0, 0, 1);
        return glm::degrees(std::atan2(double(f.x), double(f.z)));
    }
    // The signed shortest way between two headings, from -180 to 180. For 359 and 1 the plain
    // difference is 358, and the remainder brings it to -2. Comparisons across the wrap must go
    // through this.
    static double anglediff(double a, double b) { return std::remainder(a - b, 360.0); }
    // A count of zero or less runs no frame at all.
    void frames(long n) {
        for (long i = 0; i < n; ++i) frame();
    }

    // The values follow the field order of scriptblocks::hooks. fail and bad have the same type,
    // so swapping them would still compile but would exchange exit codes 1 and 2. The functions
    // hold this driver's pointer, so the struct must not outlive it.
    scriptblocks::hooks blockhooks() {
        return {w_, [this] { frame(); }, [this](const std::string& l) { out(l); },
                [this](const std::string& m) { fail(m); }, [this](const std::string& m) { bad(m); },
                [this](const std::string& n) { return device(n); }};
    }
    // Returns a reference, so callers need no null check. In a scene without the main controller
    // it ends the script with code 2, which is why handlers meant for other scenes must not call
    // it before testing the scene.
    vantormain& vm() {
        auto* v = mainSceneController(w_);
        if (!v) bad("this command needs the main scene");
        return *v;
    }
    // The first editing kit in the world, or nullptr where the scene has none. Callers choose how
    // to react: some refuse the command, others simply skip the step that concerns the kit.
    eng::kit::EditKit* kit() {
        auto all = w_.allOfType<eng::kit::EditKit>();
        return all.empty() ? nullptr : all.front();
    }

    // A display name or its English form ("[FR]Cube[EN]Cube#1" is also "Cube#1").
    static std::string english(const std::string& s) {
        auto p = s.find("[EN]");
        if (p == std::string::npos) return s;
        std::string rest = s.substr(p + 4);
        auto q = rest.find('[');
        auto h = rest.find('#');
        // Cuts a language that follows the English part but keeps the number. From
        // "[EN]Cube[FR]Cube#2" the rest is "Cube[FR]Cube#2", with the bracket at 4 and the "#" at
        // 12, so 8 characters go and "Cube#2" remains. Without a "#" everything from the bracket
        // on is dropped.
        if (q != std::string::npos && (h == std::string::npos || q < h)) rest.erase(q, h == std::string::npos ? std::string::npos : h - q);
        return rest;
    }
    // Spaces of a name are written "_" in scripts ("3D_text#1").
    eng::Object* finddevice(std::string name) {
        for (char& ch : name)
            if (ch == '_') ch = ' ';
        // Compares with the full stored name and with its English form; the first match wins. Each
        // entry of systems() is expected to carry an msystem, as it is read without a test.
        for (eng::Object* o : vantormain::systems()) {
            auto* m = o->get<msystem>();
            if (m->displayname == name || english(m->displayname) == name) return o;
        }
        return nullptr;
    }
    // The checked form of finddevice() for commands that cannot go on without the device. A
    // missing device counts as a failed result, code 1, not as a faulty script.
    eng::Object* device(std::string name) {
        if (eng::Object* o = finddevice(name)) return o;
        fail("no device " + name);
    }

    // Tells frame() to slow down and the waits to be patient. Request slots 2 to 46 are scanned
    // here and also in idle(), adminidle() and the device editor's wait, so a change of that range
    // has to reach all four.
    bool waitingforservice() {
        if (xyz::phase13 == 3) return true;
        for (auto* c : w_.allOfType<xyz>())
            for (int s = 2; s <= 46; ++s)
                if (c->busy(s)) return true;
        return false;
    }
    bool idle() {
        // Other scenes: no request of their server clients pending, no sign-in answer unread.
        if (!mainSceneController(w_)) return !waitingforservice();
        auto& v = vm();
        // A message on show, a deferred load, the phase after a load and an object waiting to be
        // spawned each keep the main scene busy. Since msg counts, "wait idle" also waits until
        // the banner has gone.
        if (v.msg >= 0 || vantormain::pleaseloaddefered || v.afterloadscenephase || v.pleasespawn.get()) return false;
        // Loads are only requested through these names and begin in a later frame. While a name is
        // still set the load lies ahead, so the scene must not pass for idle.
        if (!vantormain::pleaseloadsimulation.empty() || !login::pleasesloadscene.empty()) return false;
        if (v.pleasefittoview > 0) return false;  // a placed device is still to be framed
        if (v.xyz)
            for (int s = 2; s <= 46; ++s)
                if (v.xyz->busy(s)) return false;
        return true;
    }
    // Frames until idle: at least max of them, and at least 30 s while a service's answer is awaited, so
    // that fast frames on a loaded machine do not run out before the answer comes.
    void waitidle(long max) {
        frame();  // what the last command asked for starts in the next frame
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The two limits are joined by "or". The frame budget runs on its own, and the 30 seconds
        // only extend it while a request is open. With a budget of 3000, frame 3001 still runs if
        // an answer is awaited and time is left.
        for (long i = 0; i < max || (waitingforservice() && std::chrono::steady_clock::now() < until); ++i) {
            if (idle()) return;
            frame();
        }
        fail("not idle after " + std::to_string(max) + " frames");
    }
    // Gives up after 3000 frames. While a service is awaited each of them sleeps 5 ms in frame(),
    // which makes at least 15 seconds; without a request pending the limit is the frame count
    // alone.
    eng::widgets::FileDialog& waitdialog() {
        for (int i = 0; i < 3000; ++i) {
            if (eng::widgets::FileDialog::isOpen(w_)) return eng::widgets::FileDialog::get(w_);
            frame();
        }
        fail("no file dialog opened");
    }
    eng::widgets::MessageBox* topbox() {
        eng::widgets::MessageBox* top = nullptr;
        // Keeps overwriting the result, so the last active box in the world's list is the one
        // returned. nullptr means that no box is shown.
        for (auto* b : w_.allOfType<eng::widgets::MessageBox>())
            if (b->object().activeInHierarchy()) top = b;
        return top;
    }
    // The box to answer, waited for 600 frames and at least 20 s: a box that follows a service's answer
    // comes after that answer, however fast the frames run.
    eng::widgets::MessageBox* waitbox() {
        eng::widgets::MessageBox* box = nullptr;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Goes on while either limit is unused: 600 frames, or 20 seconds. On running out it
        // returns nullptr and does not fail, so each caller must test the result and word its own
        // message.
        for (int i = 0; !(box = topbox()) && (i < 600 || std::chrono::steady_clock::now() < until); ++i) frame();
        return box;
    }

    // Fires the button's click event directly, with no pointer involved. It does not look at
    // whether the button is shown, so use clickui where visibility is part of the test.
    void toolbar(const std::string& name) {
        auto* o = w_.find("toolbar");
        auto* b = o ? o->findChild(name) : nullptr;
        auto* btn = b ? b->get<eng::ui::Button>() : nullptr;
        if (!btn) bad("no toolbar button " + name);
        btn->onClick.invoke();
        frame();
    }

    // Tries the built-in kinds first, then the library items by name. With coordinates the copy is
    // moved; with fewer than three of them it stays where the library put it.
    void place(const std::vector<std::string>& a) {
        auto* k = kit();
        if (!k || a.size() < 2) bad("place needs a kind and the main scene");
        // The numbers are item positions in the objects library, so reordering that library
        // changes what these words place.
        static const std::vector<std::pair<std::string, int>> kinds{
            {"cube", 0}, {"sphere", 1}, {"strip", 2}, {"text3d", 3}, {"finishingline", 4}};
        auto& libs = k->libraries();
        eng::Object* copy = nullptr;
        for (auto& [kname, item] : kinds)
            if (kname == a[1]) copy = libs.spawn(libs.find("[FR]Objets[EN]Objects"), item);
        // Otherwise an item a library lists under that name (the server's devices are listed by the rule).
        if (!copy)
            for (int l = 0; l < libs.count() && !copy; ++l) {
                // Builds the full list of item indexes as the fallback for the library's
                // visibility rule. Going through the rule means that only items it lists can be
                // placed by name.
                std::vector<int> all;
                for (int i = 0; i < int(libs.at(l)->items.size()); ++i) all.push_back(i);
                for (int i : libs.itemsOf.invokeOr(all, l))
                    if (!copy && libs.at(l)->items[std::size_t(i)].name == a[1]) copy = libs.spawn(l, i);
            }
        if (!copy) fail("nothing placed for " + a[1]);
        if (a.size() >= 5) {
            // The move comes before saveinitial() and endchange(), so both work on the new
            // position and not on the spot where the library dropped the copy.
            copy->transform().setPosition({float(num(a, 2)), float(num(a, 3)), float(num(a, 4))});
            if (auto* m = copy->get<msystem>()) m->saveinitial();
            vm().endchange();
        }
        frame();
        // The display name is printed because the script needs it to address the new device in
        // later commands.
        if (auto* m = copy->get<msystem>()) out("placed " + m->displayname);
    }

    // Where a user points to pick the device: over a drawn part (the biggest one the kit's pick sees first
    // there), in screen pixels from the bottom left.
    glm::vec3 pickpoint(const std::string& name) {
        eng::Object* o = device(name);
        eng::Camera* cam = eng::Camera::main(w_);
        if (!cam) fail("no camera");
        // Collects a size and a centre for each drawn mesh. The product of the extents only serves
        // to order the parts, so its scale does not matter.
        std::vector<std::pair<float, glm::vec3>> parts;  // volume, centre
        for (eng::Renderer* r : o->getAllInChildren<eng::Renderer>()) {
            if (!r->isActiveAndEnabled() || !r->object().get<eng::MeshFilter>()) continue;
            eng::Bounds rb = r->bounds();
            parts.push_back({rb.extents.x * rb.extents.y * rb.extents.z, rb.center});
        }
        // Largest first, as a big part is the easiest to hit. The stable sort keeps parts of equal
        // size in their original order, so the same device gives the same point on each run.
        std::stable_sort(parts.begin(), parts.end(), [](auto& x, auto& y) { return x.first > y.first; });
        // A device that draws no mesh still gets one candidate, its own origin, so that reading
        // the front of the list below is valid.
        if (parts.empty()) parts.push_back({0, o->transform().position()});
        // The default, used when no part is met first by a pick: the centre of the biggest part,
        // even if something stands in front of it.
        glm::vec3 s = cam->worldToScreenPoint(parts.front().second);
        if (auto* k = kit())
            for (auto& [v, c] : parts) {
                glm::vec3 p = cam->worldToScreenPoint(c);
                auto hits = p.z > 0 ? k->pick(cam->screenPointToRay({p.x, p.y})) : std::vector<eng::kit::PickHit>{};
                // The nearest hit has to belong to the device. A part hidden behind another device
                // is passed over and the next smaller one is tried.
                if (!hits.empty() && hits.front().object->isChildOf(*o)) {
                    s = p;
                    break;
                }
            }
        // A depth of zero or less lies behind the camera, where the projected x and y do not name
        // a place on the screen.
        if (s.z <= 0) fail(name + " is behind the camera");
        return s;
    }

    // Where the pointer is over part PART (an object of that name, or the whole device when PART is NAME) of
    // device NAME: a point of the part's drawn bounds where the kit's pick meets the device first and inside
    // the part, so that a press there is a press on that part as the user sees it.
    glm::vec2 partpoint(const std::string& name, const std::string& part) {
        eng::Object* o = device(name);
        eng::Object* p = part == name ? o : nullptr;  // the device's name: anywhere on it
        if (!p)
            o->walk([&](eng::Object& x) {
                if (x.name() == part) p = &x;
                return !p;
            });
        if (!p) fail(name + " has no part " + part);
        eng::Camera* cam = eng::Camera::main(w_);
        eng::kit::EditKit* k = kit();
        if (!cam || !k) fail("no camera or no editing kit");
        // Becomes one box around all drawn meshes of the part. It stays empty if nothing is drawn,
        // which is reported apart from a part that does not exist.
        std::optional<eng::Bounds> box;
        for (eng::Renderer* r : p->getAllInChildren<eng::Renderer>()) {
            if (!r->isActiveAndEnabled() || !r->object().get<eng::MeshFilter>()) continue;
            if (!box) box = r->bounds();
            else {
                box->encapsulate(r->bounds().min());
                box->encapsulate(r->bounds().max());
            }
        }
        if (!box) fail(part + " of " + name + " is not drawn");
        // Widens the box by a thousandth on each side, because a hit on the surface can land just
        // outside it through rounding.
        const glm::vec3 lo = box->min() - 0.001f, hi = box->max() + 0.001f;
        // Fractions of the box tried on each axis, 27 points in all. The centre comes first, so it
        // is used whenever it can be seen; the others help when the middle is hollow or covered.
        const float f[] = {0.5f, 0.3f, 0.7f};
        for (float fx : f)
            for (float fy : f)
                for (float fz : f) {
                    const glm::vec3 s = cam->worldToScreenPoint(glm::mix(box->min(), box->max(), glm::vec3(fx, fy, fz)));
                    if (s.z <= 0) continue;
                    auto hits = k->pick(cam->screenPointToRay({s.x, s.y}));
                    // The first thing met must be the device itself. The position test that
                    // follows then makes sure that it is this part and not a neighbouring one of
                    // the same device.
                    if (hits.empty() || !hits.front().object->isChildOf(*o)) continue;
                    const glm::vec3 q = hits.front().point;
                    if (glm::all(glm::greaterThanEqual(q, lo)) && glm::all(glm::lessThanEqual(q, hi))) return {s.x, s.y};
                }
        // From here on only the error message is built: what a pick at the centre does meet, so
        // the reader can tell a covered part from one that takes no picks.
        const glm::vec3 s = cam->worldToScreenPoint(box->center);
        auto hits = s.z > 0 ? k->pick(cam->screenPointToRay({s.x, s.y})) : std::vector<eng::kit::PickHit>{};
        char buf[240];
        if (hits.empty()) std::snprintf(buf, sizeof buf, "nothing");
        else {
            const glm::vec3 q = hits.front().point;
            std::snprintf(buf, sizeof buf, "%s at %.2f %.2f %.2f", hits.front().object->name().c_str(), q.x, q.y, q.z);
        }
        fail("no pick on " + part + " of " + name + ": at its centre (" + std::to_string(int(s.x)) + " " +
             std::to_string(int(s.y)) + ") a pick meets " + buf);
    }

    // click NAME [B]: the pointer over the device's pick point, pressed and released, as a user picks it in
    // the 3D view.
    void click(const std::vector<std::string>& a) {
        if (a.size() < 2) bad("click NAME [B]");
        int b = a.size() >= 3 ? int(num(a, 2)) : 0;
        glm::vec3 s = pickpoint(a[1]);
        auto& in = w_.service<eng::Input>();
        // Move, press and release each get their own frame. Joined in one frame, the interface
        // would not see the pointer arrive before the button changes, nor the press apart from the
        // release.
        in.injectMouseMove({s.x, s.y});
        frame();
        in.injectMouseButton(b, true);
        frame();
        in.injectMouseButton(b, false);
        frame();
        char buf[160];
        std::snprintf(buf, sizeof buf, "clicked %s at %.0f %.0f", a[1].c_str(), s.x, s.y);
        out(buf);
    }

    // Every text a user sees now: shown labels with text, over every canvas (fields' own text included).
    std::vector<eng::ui::Text*> showntexts() {
        // Collects by state, not by what is in view: active, not empty and not fully transparent.
        // A label covered by a panel is still in the list.
        std::vector<eng::ui::Text*> out;
        for (auto* t : w_.allOfType<eng::ui::Text>())
            if (t->isActiveAndEnabled() && !t->text().empty() && t->color.a > 0) out.push_back(t);
        return out;
    }

    // A letter of some script in the text (Latin, Greek, Cyrillic, kana, CJK); arrows and shapes are none.
    static bool hasletter(const std::string& s) {
        for (std::size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            std::uint32_t cp = c;
            // The first byte of a UTF-8 character tells its length: below 0x80 one byte, below
            // 0xE0 two, below 0xF0 three, otherwise four.
            int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            // Keeps the payload bits of the first byte. For C3 A9 the mask is 0x1F, which leaves
            // 3; then 3 shifted by 6 joined with 0x29 is 0xE9, a letter. E2 86 92 becomes 0x2192,
            // an arrow, which falls in none of the ranges.
            if (n > 1) cp = c & (0x3F >> (n - 1));
            for (int k = 1; k < n && i + std::size_t(k) < s.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + std::size_t(k)]) & 0x3F);
            i += std::size_t(n);
            if ((cp < 0x80 && std::isalpha(int(cp))) || (cp >= 0xC0 && cp < 0x530) || (cp >= 0x3040 && cp < 0xA000) ||
                (cp >= 0xAC00 && cp < 0xD7B0))
                return true;
        }
        return false;
    }

    // The interface's own texts in language CODE: each is a text of the translation table in that language
    // (its English text where the row has none), or the same in every language (no letter in it). What the
    // user or the data names is left aside: what a field shows, the names of devices, library items and
    // files, the user's name, the version.
    void expectlanguage(const std::string& code) {
        // notinlanguage() returns the offending texts already quoted and joined, so an empty
        // string means that all checked labels passed.
        const std::string offenders = notinlanguage(code);
        if (!offenders.empty()) fail("not in " + code + ":" + offenders);
    }
    // The shown texts of the main scene's interface that are not in language CODE, each quoted.
    std::string notinlanguage(const std::string& code) {
        const int lang = language::getlanguageindex(code);
        if (lang < 0) bad("no language " + code);
        auto& v = vm();
        // Names and codes are the same in every language (a session's code too).
        std::vector<eng::Object*> names{v.userlabel.get(), v.versionlabel.get(), v.panelobjectname.get(),
                                        v.multiusercodeinputtext.get()};
        // Gathers by object name the containers whose texts are data and not interface. A label is
        // left aside when it is one of these objects or lies anywhere below one.
        for (eng::Object* r : w_.roots())
            r->walk([&](eng::Object& o) {
                for (const char* n : {"devices", "categories", "filename", "date", "Date", "Path"})
                    if (o.name() == n) names.push_back(&o);
                return true;
            });
        for (auto* lv : w_.allOfType<eng::kit::LibraryView>()) names.push_back(&lv->object());  // item names
        // This string has the same name as the method bad() and hides it for the rest of the
        // function, so script errors have to be raised before this point.
        std::string bad;
        for (eng::ui::Text* t : showntexts()) {
            // What the user typed into a field is in no translation table and would otherwise be
            // reported as foreign.
            if (t->showsUserInput()) continue;
            bool named = false;
            for (eng::Object* n : names)
                if (n && (&t->object() == n || t->object().isChildOf(*n))) named = true;
            const std::string& s = t->text();
            if (named || !hasletter(s)) continue;
            if (s == "Python" || s == "m" || s == "cm" || s == "mm") continue;  // the same in every language
            // A file dialog's row names a folder or a file; its own labels are checked.
            bool row = false;
            for (eng::Object* p = t->object().parent(); p; p = p->parent()) row = row || p->name().rfind("Row ", 0) == 0;
            if (row) continue;
            bool found = false;
            // A label passes when it equals some row's cell as a whole; a label that is only part
            // of a longer text does not. An empty cell stands for its English text, so English is
            // accepted exactly there.
            for (const langitem& r : language::langitems) {
                std::string_view c = r.cell(lang);
                if ((c.empty() ? r.en : c) == s) found = true;
            }
            // Each entry starts with a blank and names the object in brackets, so the result can
            // be appended to "not in CODE:" or "foreign" as it is.
            if (!found) bad += " \"" + s + "\" (" + t->object().name() + ")";
        }
        return bad;
    }

    // print lesson: what a window check driving the window from outside needs, in window pixels from the
    // top left: the scene and language ("scene NAME", "lang CODE"), the shown toolbar, panel and menu
    // buttons ("ui PATH X Y"), the device browser's cells ("cell TEXT X Y"), an open option list's rows
    // ("item TEXT X Y"); in the main scene each device ("device NAME X Y Z heading H", "where NAME X Y",
    // "blocks NAME N"), the shown gizmo's first handle ("handle ID X Y"), the toolbox's position row, each
    // switch's lever and bulb, the open block editor's blocks and slots, the banner, and the texts not in the
    // interface language ("foreign ..."). Printed by "realtime N watch lesson" whenever it changes, also
    // while the start menu, the launch screen or the sign-in screen is up.
    void lesson() {
        auto* rs = w_.findService<eng::RenderSystem>();
        // The height is needed to turn upward engine pixels into downward window pixels: in a
        // window 720 high, y 700 becomes 20. Without a render system it is 0, so the y values are
        // then of no use.
        const float H = rs ? float(rs->screenHeight()) : 0;
        char buf[240];
        out("scene " + w_.activeSceneName());
        out("lang " + language::newlang);
        auto at = [&](const std::string& what, glm::vec2 p) {
            std::snprintf(buf, sizeof buf, "%s %.0f %.0f", what.c_str(), p.x, H - p.y);
            out(buf);
        };
        // The middle of an element from its screen rectangle, held as x, y, width, height. It
        // reads the RectTransform without a test, so the object passed in must have one.
        auto centre = [](eng::Object& o) {
            const glm::vec4 r = o.get<eng::ui::RectTransform>()->screenRect();
            return glm::vec2(r.x + r.z / 2, r.y + r.w / 2);
        };
        // The elements a check from outside can aim at. Missing or hidden ones are left out
        // silently, so an absent "ui" line is itself the sign that a button is not shown.
        for (const char* path : {"toolbar/Run", "toolbar/Stop", "toolbar/Reset", "toolbar/Save", "toolbar/Load",
                                 "toolbar/New", "toolbar/Quit", "toolbar/Devices", "toolbar/Player", "undo",
                                 "objectpanel/progpanel/progedit", "objectpanel/fit", "scratchtoolbox/close", "Select", "Cancel",
                                 "Row 0", "Name", "warningquit/yes", "confirmerasecurrent/yes", "devicebrowser/close",
                                 "devicebrowser/up", "devicebrowser/filter", "language", "sceneeditorpanel/leveleditor",
                                 "quit", "back", "languageselect", "startbutton", "Canvas/name", "Canvas/password",
                                 "loginbutton", "deviceeditorpanel/deviceeditor", "playpanel/play", "playpanel/muif",
                                 "playpanel/mualiasif", "onlyplaytoolbox/play", "onlyplaytoolbox/stop",
                                 "onlyplaytoolbox/load", "webicon", "webiconclient",
                                 "objectpanel/progpanel/progdropdown", "pythonpanel/pythonprog", "pythonpanel/close"})
            if (eng::Object* o = element(path); o && o->activeInHierarchy() && o->get<eng::ui::RectTransform>())
                at(std::string("ui ") + path, centre(*o));
        for (auto* ds : w_.allOfType<deviceselector>())
            for (auto* car : {ds->cats, ds->devs})
                if (car && car->object().activeInHierarchy())
                    for (auto* cell : car->cells())
                        if (auto* cc = cell->object().get<CellController>(); cc && cc->_desc && cell->object().activeInHierarchy()) {
                            // Blanks turn into "_" so that the text stays one word and the
                            // coordinates after it keep their place in the line. The option rows
                            // below get the same treatment.
                            std::string t = cc->_desc->text();
                            for (char& ch : t)
                                if (ch == ' ') ch = '_';
                            at("cell " + t, centre(cell->object()));
                        }
        // The rows of an open drop-down list.
        for (auto* d : w_.allOfType<eng::ui::Dropdown>())
            if (eng::Object* list = d->list())
                list->walk([&](eng::Object& o) {
                    // List rows are named "Item N: TEXT". What follows the first ": " is the
                    // option, so "Item 2: Red" is printed as "Red". Rows without that mark are
                    // passed over.
                    if (o.name().rfind("Item ", 0) == 0 && o.name().find(": ") != std::string::npos && o.activeInHierarchy()) {
                        std::string t = o.name().substr(o.name().find(": ") + 2);
                        for (char& ch : t)
                            if (ch == ' ') ch = '_';
                        at("item " + t, centre(o));
                    }
                    return true;
                });
        // The lines above hold in any scene. The rest reads devices, toolbox and banner, which
        // exist only with the main scene's controller, so the method ends early without one.
        auto* v = mainSceneController(w_);
        if (!v) return;
        eng::Camera* cam = eng::Camera::main(w_);
        out("devices " + std::to_string(vantormain::systems().size()));
        for (eng::Object* o : vantormain::systems()) {
            const std::string n = english(o->get<msystem>()->displayname);
            const glm::vec3 p = o->transform().position();
            const glm::vec3 f = o->transform().rotation() * glm::vec3(0, 0, 1);
            std::snprintf(buf, sizeof buf, "device %s %.2f %.2f %.2f heading %.0f", n.c_str(), p.x, p.y, p.z,
                          glm::degrees(std::atan2(f.x, f.z)));
            out(buf);
            if (cam)
                if (glm::vec3 sp = cam->worldToScreenPoint(p); sp.z > 0) at("where " + n, {sp.x, sp.y});
            if (auto* in = o->get<interpretor>())
                out("blocks " + n + " " + std::to_string(in->myiS._iSis.size()) + (in->isrunning() ? " running" : ""));
        }
        if (auto* k = kit(); k && cam)
            if (auto f = k->gizmoFrame())
                for (const auto& g : k->gizmos()) {
                    if (!g.enabled) continue;
                    const glm::vec3 c = cam->worldToScreenPoint(f->pivot);
                    // Searches outward in rings, radius 6 to 300 in steps of 2 and 120 directions
                    // each, until a pick meets handle 0. The first hit is thus close to the pivot.
                    // drag() searches the same way for the handle it is given.
                    for (int r = 6; r <= 300 && c.z > 0; r += 2) {
                        bool hit = false;
                        for (int deg = 0; deg < 360 && !hit; deg += 3) {
                            const glm::vec2 q{c.x + r * std::cos(glm::radians(float(deg))), c.y + r * std::sin(glm::radians(float(deg)))};
                            if (eng::kit::pickHandle(g, *f, *cam, q).handle == 0) {
                                at("handle " + g.id, q);
                                hit = true;
                            }
                        }
                        if (hit) break;
                    }
                    break;
                }
        // With the position fields hidden the line is just "toolbox", so hiding the toolbox shows
        // up as a change in a watch.
        std::string row = "toolbox";
        for (int i = 0; i < 3 && std::size_t(i) < v->tooloboxtransformsif.size(); ++i)
            if (auto* o = v->tooloboxtransformsif[std::size_t(i)].get(); o && o->activeInHierarchy())
                row += " " + o->get<eng::ui::InputField>()->text();
        out(row);
        for (auto* sw : w_.allOfType<diag_switch>())
            if (eng::Object* lever = sw->clickpart.get(); lever && cam)
                if (glm::vec3 sp = cam->worldToScreenPoint(lever->get<eng::Renderer>() ? lever->get<eng::Renderer>()->bounds().center
                                                                                        : lever->transform().position());
                    sp.z > 0)
                    at(std::string("switch ") + (sw->stat ? "on" : "off"), {sp.x, sp.y});
        // The threshold of 20 is also the one "expect lit" applies. Change both together, or the
        // printed state and the tested one will part.
        for (auto* b : w_.allOfType<diag_bulb>()) out(std::string("bulb ") + (b->level > 20 ? "lit" : "dark"));
        scriptblocks::hooks h = blockhooks();
        scriptblocks::shown(h);
        out("banner " + std::to_string(v->msg));
        // Checks the labels against the language now chosen, so the same line serves as a lasting
        // translation check while a user switches languages.
        const std::string foreign = notinlanguage(language::newlang);
        out("foreign" + (foreign.empty() ? std::string(" none") : foreign));
    }

    // Poses kept by "remember" under a name, for "expect at" and "expect moved".
    struct remembered {
        glm::vec3 position;
        glm::quat rotation;
    };
    std::map<std::string, remembered> remembered_;

    // drag HANDLE DX DY: the pointer over the shown gizmo's handle (0 x, 1 y, 2 z: an axis, or the ring
    // about it; 6 the centre), pressed, moved DX DY pixels (up is +y) in ten steps and released, as a user
    // drags it in the 3D view.
    void drag(const std::vector<std::string>& a) {
        // All four words are needed. The handle number is compared with what the kit's own picking
        // returns, so the drag starts where a user's press would take that handle.
        if (a.size() < 4) bad("drag HANDLE DX DY");
        auto* k = kit();
        eng::Camera* cam = eng::Camera::main(w_);
        if (!k || !cam) bad("drag needs the editing kit and a camera");
        const int want = int(num(a, 1));
        const glm::vec2 d{float(num(a, 2)), float(num(a, 3))};
        auto f = k->gizmoFrame();
        // The first enabled gizmo is the one worked on, as in lesson(). It stays nullptr when none
        // is on, which is reported together with a missing gizmo frame.
        const eng::kit::Gizmo* g = nullptr;
        for (const auto& z : k->gizmos())
            if (z.enabled && !g) g = &z;
        if (!f || !g) fail("no gizmo shown");
        const glm::vec3 c = cam->worldToScreenPoint(f->pivot);
        // Written as a negated comparison so that a depth that is not a number is refused as well.
        if (!(c.z > 0)) fail("the gizmo is behind the camera");
        // The handle's nearest point to the pivot on the screen, found as the kit's own picking finds it.
        std::optional<glm::vec2> at;
        for (int r = 6; r <= 300 && !at; r += 2)
            for (int deg = 0; deg < 360 && !at; deg += 3) {
                const glm::vec2 p{c.x + r * std::cos(glm::radians(float(deg))), c.y + r * std::sin(glm::radians(float(deg)))};
                if (eng::kit::pickHandle(*g, *f, *cam, p).handle == want) at = p;
            }
        if (!at) fail("no handle " + a[1] + " on the " + g->id + " gizmo");
        auto& in = w_.service<eng::Input>();
        in.injectMouseMove(*at);
        frames(2);
        in.injectMouseButton(0, true);
        frame();
        for (int i = 1; i <= 10; ++i) {
            // Each step is computed from the start point and not from the step before, so no
            // rounding adds up and the tenth step lands exactly on the full distance. For DX 50
            // the pointer goes to 5, 10 and so on up to 50.
            in.injectMouseMove(*at + d * (float(i) / 10));
            frame();
        }
        in.injectMouseButton(0, false);
        frames(2);
        char buf[160];
        std::snprintf(buf, sizeof buf, "dragged %s %d from %.0f %.0f by %.0f %.0f", g->id.c_str(), want, at->x, at->y,
                      d.x, d.y);
        out(buf);
    }

    // where NAME: the device's pick point in window pixels from the top left ("where NAME X Y"), for a
    // click from outside (a window check's xdotool).
    void where(const std::vector<std::string>& a) {
        if (a.size() < 2) bad("where NAME");
        glm::vec3 s = pickpoint(a[1]);
        // Turns y over: engine pixels count up from the bottom, window pixels down from the top,
        // so at height 720 an engine y of 200 becomes 520.
        const int h = w_.service<eng::RenderSystem>().screenHeight();
        char buf[160];
        std::snprintf(buf, sizeof buf, "where %s %.0f %.0f", a[1].c_str(), s.x, double(h) - s.y);
        out(buf);
    }

    // An element by its object names from the top object down, joined by "/"; nullptr when there is none.
    // A shown one is preferred where several objects have the top name (a dialog's, made later).
    eng::Object* element(const std::string& path) {
        // Empty pieces are dropped, so a leading or doubled "/" makes no difference. A path with
        // nothing but slashes yields nullptr.
        std::vector<std::string> names;
        for (const auto& n : eng::text::split(path, '/'))
            if (!n.empty()) names.push_back(n);
        if (names.empty()) return nullptr;
        auto down = [&](eng::Object* at) {
            for (std::size_t i = 1; at && i < names.size(); ++i) at = at->findChild(names[i]);
            return at;
        };
        // The plain lookup comes first, as it settles most paths. Only when it ends in nothing or
        // in something hidden are the other objects with the same top name searched.
        eng::Object* o = down(w_.find(names[0]));
        if (o && o->activeInHierarchy()) return o;
        eng::Object* shown = nullptr;
        for (eng::Object* root : w_.roots())
            root->walk([&](eng::Object& top) {
                if (top.name() == names[0])
                    if (eng::Object* at = down(&top); at && at->activeInHierarchy()) shown = at;
                return !shown;
            });
        // Falls back to the hidden element if there is one. Callers therefore have to test for
        // visibility themselves, and can tell a hidden element from a missing one.
        return shown ? shown : o;
    }

    // A press and release of the pointer in the middle of a shown element.
    void clickat(eng::Object& o) {
        auto* rt = o.get<eng::ui::RectTransform>();
        if (!rt) fail(o.name() + " is no interface element");
        // The rectangle holds x, y, width and height, so half the size added to the corner is the
        // middle. Unlike pressat(), this method prints nothing, which lets choose() report its two
        // clicks as one action.
        const glm::vec4 r = rt->screenRect();
        auto& in = w_.service<eng::Input>();
        in.injectMouseMove({r.x + r.z / 2, r.y + r.w / 2});
        frame();
        in.injectMouseButton(0, true);
        frame();
        in.injectMouseButton(0, false);
        frame();
    }

    // choose PATH N: the drop-down at PATH opened with a click and its row N (from 0) clicked, as a user
    // picks an option.
    void choose(const std::vector<std::string>& a) {
        if (a.size() < 3) bad("choose PATH N");
        eng::Object* o = element(a[1]);
        auto* d = o ? o->get<eng::ui::Dropdown>() : nullptr;
        if (!d || !o->activeInHierarchy()) fail("no shown drop-down " + a[1]);
        clickat(*o);
        eng::Object* list = d->list();
        // The rows hang under Viewport and Content of a list that exists once the drop-down is
        // open. A missing list here means that the click did not open it.
        eng::Object* content = list ? list->findChild("Viewport") : nullptr;
        content = content ? content->findChild("Content") : nullptr;
        if (!content) fail(a[1] + " did not open");
        // The colon belongs to the prefix: without it, row 1 would also match "Item 10:" and the
        // wrong option could be clicked.
        const std::string prefix = "Item " + std::to_string(int(num(a, 2))) + ":";
        eng::Object* row = nullptr;
        for (eng::Object* ch : content->children())
            if (ch->activeSelf() && ch->name().rfind(prefix, 0) == 0) row = ch;
        if (!row) fail(a[1] + " has no row " + a[2]);
        clickat(*row);
        frame();
        // Prints the value the drop-down holds afterwards, so the output shows whether the click
        // took effect and not just what was asked for.
        out("chose " + a[1] + " " + std::to_string(d->value()));
    }

    // clickui PATH: a press and release in the middle of an interface element, PATH its object names from
    // the top object down, joined by "/" ("objecttoolbox/tab3/button").
    void clickui(const std::vector<std::string>& a) {
        if (a.size() < 2) bad("clickui PATH");
        std::vector<std::string> names;
        std::string part, path;
        for (std::size_t i = 1; i < a.size(); ++i) path += (i > 1 ? " " : "") + a[i];  // names may hold spaces
        // The added "/" flushes the last name, so it needs no separate step after the loop. For
        // "a/b" the loop sees "a/b/" and stores both names. Empty pieces are ignored.
        for (char ch : path + "/") {
            if (ch != '/') {
                part += ch;
            } else if (!part.empty()) {
                names.push_back(part);
                part.clear();
            }
        }
        if (names.empty()) bad("clickui PATH");
        eng::Object* o = w_.find(names[0]);
        for (std::size_t i = 1; o && i < names.size(); ++i) {
            eng::Object* c = o->findChild(names[i]);
            // Only the last name may be found through lifted(): a tutorial can have moved the
            // button itself to another parent while its old parents are still in place.
            if (!c && i + 1 == names.size()) c = lifted(o, names[i]);
            o = c;
        }
        if (!o || !o->activeInHierarchy()) {
            // Another object of the top name (a dialog's, made later) may hold the shown element.
            o = nullptr;
            // Second attempt, over all objects with the top name. Each candidate is followed down
            // the whole path and taken only if the end is shown. lifted() is not consulted here.
            for (eng::Object* root : w_.roots())
                root->walk([&](eng::Object& top) {
                    if (o) return false;
                    if (top.name() != names[0]) return true;
                    eng::Object* at = &top;
                    for (std::size_t i = 1; at && i < names.size(); ++i) at = at->findChild(names[i]);
                    if (at && at->activeInHierarchy()) o = at;
                    return !o;
                });
        }
        if (!o || !o->activeInHierarchy()) fail("no shown element " + path);
        pressat(*o, path);
    }

    // A press and release of the left button in the middle of an interface element, one frame apart.
    void pressat(eng::Object& o, const std::string& what) {
        // The interface counterpart of click(): the place comes from the element's rectangle, not
        // from the camera. Whether the element is shown is for the caller to check, since a press
        // on a hidden one would land on whatever lies there.
        auto* rt = o.get<eng::ui::RectTransform>();
        if (!rt) fail(what + " is no interface element");
        glm::vec4 r = rt->screenRect();
        glm::vec2 at{r.x + r.z / 2, r.y + r.w / 2};
        auto& in = w_.service<eng::Input>();
        in.injectMouseMove(at);
        frame();
        in.injectMouseButton(0, true);
        frame();
        in.injectMouseButton(0, false);
        frame();
        char buf[200];
        std::snprintf(buf, sizeof buf, "clicked %s at %.0f %.0f", what.c_str(), at.x, at.y);
        out(buf);
    }

    // clicktext TEXT: a press and release in the middle of the shown button whose label reads TEXT (or
    // begins with it, as a listed entry with its date does); the last one made wins, as a dialog lies over
    // what was there before it.
    void clicktext(const std::vector<std::string>& a) {
        if (a.size() < 2) bad("clicktext TEXT");
        std::string want;
        for (std::size_t i = 1; i < a.size(); ++i) want += (i > 1 ? " " : "") + a[i];
        // Exact and prefix matches are kept apart, so an exact label wins over a longer one that
        // merely begins with the text, whatever their order. Within each kind the last one found
        // is kept.
        eng::ui::Button* exact = nullptr;
        eng::ui::Button* prefix = nullptr;
        for (auto* b : w_.allOfType<eng::ui::Button>()) {
            // A button that is hidden or takes no input would not react to the press, so it is no
            // candidate. If it is the sole one with that label, the command fails.
            if (!b->object().activeInHierarchy() || !b->interactable()) continue;
            auto* t = b->object().getInChildren<eng::ui::Text>(false);
            if (!t) continue;
            if (t->text() == want) exact = b;
            else if (t->text().rfind(want, 0) == 0) prefix = b;
        }
        eng::ui::Button* b = exact ? exact : prefix;
        if (!b) fail("no shown button " + want);
        pressat(b->object(), want);
    }

    // print login: the sign-in screen's state (which fields show, its panels, its settings), never a
    // name, a password or a code.
    void printlogin() {
        auto all = w_.allOfType<login>();
        if (all.empty()) fail("no sign-in screen");
        login& l = *all.front();
        auto on = [](const eng::Ref<eng::Object>& o) { return o.get() && o.get()->activeInHierarchy(); };
        std::string fields;
        // Writes only the names of the fields that are shown, joined by commas, as in
        // "name,password". The contents of the fields are not read.
        for (auto [ref, n] : {std::pair{&l.name, "name"}, {&l.password, "password"}, {&l.connectioncode, "code"}})
            if (on(*ref)) fields += (fields.empty() ? "" : ",") + std::string(n);
        auto b = [&](const eng::Ref<eng::Object>& o) { return on(o) ? "1" : "0"; };
        out("login fields=" + fields + " panels=wait:" + b(l.waitpanel) + ",failed:" + b(l.failedpanel) +
            ",logged:" + b(l.loggedpanel) + " fps=" + std::to_string(l.framerate) + " quality=" +
            std::to_string(l.quality) + " theme=" + std::to_string(theme::thetheme) + " lang=" + language::newlang);
    }

    // signin local: on the sign-in screen, the local account's name and password (the credential file's)
    // typed into their fields and the sign-in button pressed, as its user would; nothing of them is printed.
    void signinlocal() {
        auto all = w_.allOfType<login>();
        if (all.empty()) fail("no sign-in screen");
        std::string name, password;
        // Both strings are filled from the stored local account. The command ends here without
        // one, before anything is typed.
        if (!xyz::localcredential(name, password)) fail("no local account");
        login& l = *all.front();
        for (auto [ref, text] : {std::pair{&l.name, &name}, {&l.password, &password}}) {
            eng::Object* o = ref->get();
            if (!o || !o->activeInHierarchy()) fail("the sign-in fields are not shown");
            // The press gives the field the focus, and the text injected next goes to whatever has
            // the focus. Swapping the two steps would send the text elsewhere.
            pressat(*o, o->name());
            w_.service<eng::Input>().injectText(*text);
            frame();
        }
        // Overwrites this copy of the password with zero characters over its whole length before
        // the button is pressed.
        std::fill(password.begin(), password.end(), '\0');
        pressat(*l.loginbutton.get(), "loginbutton");
    }

    // A device's program as the scene file stores it: its kind (vantormain::hasprogram) and its text.
    std::pair<std::int32_t, std::string> programof(eng::Object& o) {
        // Kind 1 is a block program, turned into text, and kind 2 a Python program, taken as it
        // stands. With any other kind the text stays empty, so two such devices compare by kind
        // alone.
        const std::int32_t k = vantormain::hasprogram(o);
        std::string text;
        if (k == 1) zeravuratext::iS_save(o.get<interpretor>()->myiS, text);
        if (k == 2) text = o.get<ipython>()->prog;
        return {k, text};
    }
    std::map<std::string, std::pair<std::int32_t, std::string>> kept_;
    // keep DEVICE: its program remembered, for "expect kept DEVICE" after a load or an undo.
    void keep(const std::vector<std::string>& a) {
        if (a.size() < 2) bad("keep DEVICE");
        // Stored under the name as the script wrote it. "expect kept" has to use the same
        // spelling, even where another form would find the same device. Keeping again replaces the
        // earlier copy.
        kept_[a[1]] = programof(*device(a[1]));
        const auto& [k, text] = kept_[a[1]];
        out("kept " + a[1] + " " + std::to_string(k) + " " + std::to_string(text.size()) + " bytes");
    }

    // blockprog DEVICE FILE | blockprog DEVICE clear: the device's block program replaced by the program
    // text of FILE (as the block editor exports it, ".ics"; a relative name is looked for next to the
    // script first), or emptied. A running block program is stopped first. A file that does not read as
    // a block program fails and leaves the program as it was.
    void blockprog(const std::vector<std::string>& a) {
        if (a.size() < 3) bad("blockprog DEVICE FILE|clear");
        eng::Object* o = device(a[1]);
        auto* in = o->get<interpretor>();
        if (!in) fail(a[1] + " has no block program");
        // The new program is built apart from the device. Reading and parsing can both fail, and
        // until they have succeeded the old program is untouched. For "clear" it simply stays
        // empty.
        _iS fresh;
        if (a[2] != "clear") {
            std::filesystem::path p(a[2]);
            // The script's own folder is preferred, but only if the file exists there; otherwise
            // the name is left relative to the working directory.
            if (p.is_relative() && std::filesystem::exists(scriptdir_ / p)) p = scriptdir_ / p;
            auto text = eng::files::readText(p.string());
            if (!text) fail("cannot read " + a[2]);
            // Blanks and line ends around the text are trimmed before parsing, so a final newline
            // in the file does no harm. A negative result means that the text was refused.
            std::int32_t rc = zeravuratext::iS_load(o, fresh, std::string(eng::text::trim(*text)), 0);
            if (rc < 0) fail("not a block program (" + std::to_string(rc) + "): " + a[2]);
            zeravuratext::repairprogram(fresh, o);
        }
        // The interpreter runs on the program held in myiS, so it has to be stopped before that is
        // replaced.
        if (in->isrunning()) in->stop();
        fresh.edited();
        // Moved, not copied, so fresh must not be read after this line. That is why the count
        // printed below comes from the device.
        in->myiS = std::move(fresh);
        vm().refreshpanelobject();  // the object panel shows the new program's kind, as after the block editor
        frame();
        out("blocks " + english(o->get<msystem>()->displayname) + " " + std::to_string(in->myiS._iSis.size()));
    }

    // publish NAME [CATEGORY]: a small device (a body and a console panel) saved to the service as the
    // device editor saves one, then the device list asked for again.
    void publish(const std::vector<std::string>& a) {
        if (a.size() < 2) bad("publish NAME [CATEGORY]");
        auto& v = vm();
        if (!v.xyz) bad("no server client");
        // A temporary device, built in the world only to be serialised. Its parts hang under the
        // root, so destroying the root later takes all of them away.
        eng::Object* root = w_.create(a[1]);
        root->add<midevice>()->devicename = a[1];
        root->add<ipython>();  // so that the device holds a program
        eng::Object* body = w_.create("body", root);
        body->transform().setLocalScale(eng::vec3(0.4f));
        body->add<eng::MeshFilter>()->setSharedMesh(eng::Mesh::primitive(eng::PrimitiveType::Cube));
        auto* mr = body->add<eng::MeshRenderer>();
        auto mat = std::make_shared<eng::Material>();
        mat->setColor({0.2f, 0.4f, 0.9f, 1});
        mr->setSharedMaterial(mat);
        eng::Object* panel = w_.create("miniconsolepanel", root);
        w_.create("console", panel);
        // The root comes first and the console, the panel's only child, last. These four objects
        // are what the saved stream holds; an object left out of the list would not be handed to
        // the serialiser.
        std::vector<eng::Object*> objs{root, body, panel, panel->child(0)};
        // The bytes are made while the objects still exist. From here on only the stream is
        // needed, so the temporary device can go at once.
        eng::Bytes stream = lands::objectstobytes(objs);
        w_.destroy(root);
        std::string hex;
        // Repeats one colour 10000 times, 60000 characters in all. It is the body's blue again:
        // 0.2, 0.4 and 0.9 of 255 are 51, 102 and about 230, in hexadecimal 33, 66 and E6.
        for (int i = 0; i < 100 * 100; ++i) hex += "3366E6";
        v.xyz->savedevice(a[1], a.size() >= 3 ? a[2] : "", StringCompressor::CompressString(hex),
                          StringCompressor::Compress(stream));
        // Request slot 18 carries the save. The loop waits for it to reach phase 3, at which its
        // answer is read; below that after 3000 frames the save counts as failed.
        for (int i = 0; i < 3000 && v.xyz->phaseref(18) < 3; ++i) frame();
        if (v.xyz->phaseref(18) < 3) fail("the device was not saved");
        // Puts the slot back to 0 once the answer has arrived, also when that answer turns out to
        // be a refusal, because this comes before the text is tested.
        v.xyz->phaseref(18) = 0;
        std::string answer = v.xyz->answerref(18);
        if (answer.rfind("*OKI", 0) != 0) fail("device refused: " + answer);
        out("published " + a[1]);
        // The device list is asked for again, and the wait after it lasts until that answer is in,
        // so the next line of the script can already place the new device.
        if (v.MIS) v.MIS->load(login::vantoruserid);
        waitidle(3000);
    }

    // browse NAME: the device browser opened from the toolbar, the device's cell pressed.
    void browse(const std::vector<std::string>& a) {
        if (a.size() < 2) bad("browse NAME");
        toolbar("Devices");
        auto all = w_.allOfType<deviceselector>();
        if (all.empty()) bad("no device browser");
        deviceselector& ds = *all.front();
        std::string name = a[1];
        for (char& ch : name)
            if (ch == '_') ch = ' ';
        // The categories come one per physics step; each is tried until the device shows.
        for (int i = 0; i < 600; ++i) {
            if (ds.devs)
                for (auto* cell : ds.devs->cells())
                    if (auto* cc = cell->object().get<CellController>(); cc && cc->_desc && cc->_desc->text() == name) {
                        // The number of devices before the press tells afterwards whether anything
                        // was placed. The press alone gives no result to test.
                        std::size_t before = vantormain::systems().size();
                        cc->OnBtnDown();
                        frame();
                        waitidle(3000);
                        if (vantormain::systems().size() <= before) fail("nothing placed from the browser");
                        // The newest device is taken to be the last of the list, so its name is
                        // printed for the script to use.
                        out("placed " + english(vantormain::systems().back()->get<msystem>()->displayname));
                        return;
                    }
            // Goes to another category each 30th frame, at i = 29, 59 and so on, at most 20 times
            // in the 600 frames. The pause gives the devices of a category time to appear. It
            // starts only when the category list has cells.
            if (ds.pleaseaddcatpos == -2 && ds.cats && !ds.cats->cells().empty() && i % 30 == 29) ds.onupbuttoncat();
            frame();
        }
        fail("no device " + name + " in the browser");
    }

    // Answers the file dialog the last command opened: a name typed (save) or an entry chosen, then
    // Select (or Delete).
    void filedialog(const std::string& c, const std::string& name) {
        auto& d = waitdialog();
        // Saving types the name, so it may be new. Loading and deleting need a listed entry, since
        // the row number is what the dialog is given.
        if (c == "save") {
            if (auto* f = d.nameField()) f->setText(name);
        } else {
            auto names = d.listedNames();
            // A name with blanks is written with "_" for each blank.
            std::string blanks = name;
            std::replace(blanks.begin(), blanks.end(), '_', ' ');
            // A row matches by its listed name, by that name with blanks for "_", or by the form
            // xyz::lookupname gives. The loop runs to the end, so of several matches the last is
            // taken.
            int row = -1;
            for (std::size_t i = 0; i < names.size(); ++i)
                if (names[i] == name || names[i] == blanks || xyz::lookupname(names[i]) == name) row = int(i);
            if (row < 0) fail("no listed entry " + name);
            d.chooseRow(row);
        }
        if (c == "delete")
            d.remove();
        else
            d.select();
        frame();
    }

    // The editor's inspector commands: prop, toggle, option, print inspector, expect row. A label holding
    // blanks is written in double quotes (or with "_" for each blank, as the control lines name it).
    bool inspectorcommand(const std::vector<std::string>& a, const std::string& line) {
        // Returns false for anything that is not an inspector command or when no inspector is
        // open. command() then offers the line to the next handler, which is how "color" and
        // "expect" keep their other meanings.
        auto* ed = editor();
        auto* p = ed && ed->inspect ? ed->inspect->get<props>() : nullptr;
        const std::string& c = a[0];
        const bool printing = c == "print" && a.size() >= 2 && a[1] == "inspector";
        const bool expecting = c == "expect" && a.size() >= 2 && a[1] == "row";
        if (!p || !(c == "prop" || c == "toggle" || c == "option" || c == "color" || printing || expecting)) return false;
        // Words after the command (and "row"), with a quoted label kept whole.
        std::string rest = line.substr(line.find(c) + c.size());
        if (expecting) rest = rest.substr(rest.find("row") + 3);
        rest = std::string(eng::text::trim(rest));
        std::string label;
        if (!rest.empty() && rest[0] == '"') {
            // A quoted label may hold blanks; what follows the closing quote is the value. A
            // missing closing quote is a script error and not a label that runs to the end.
            auto q = rest.find('"', 1);
            if (q == std::string::npos) bad("unclosed quote in " + line);
            label = rest.substr(1, q - 1);
            rest = std::string(eng::text::trim(rest.substr(q + 1)));
        } else if (!printing) {
            auto sp = rest.find(' ');
            label = rest.substr(0, sp);
            rest = sp == std::string::npos ? "" : std::string(eng::text::trim(rest.substr(sp)));
        }
        // Treats "_" and a blank as equal on both sides, so a label can be written either way, and
        // titles that contain "_" themselves still match.
        auto same = [](std::string x, const std::string& y) {
            for (char& ch : x)
                if (ch == '_') ch = ' ';
            std::string yy = y;
            for (char& ch : yy)
                if (ch == '_') ch = ' ';
            return x == yy;
        };
        // One row as text: its title, then input fields, toggles, drop-downs and colour swatches,
        // always in that order and separated by " | ". "print inspector" and "expect row" share
        // it, so printed rows show the order in which to list values.
        auto rowtext = [](uiprop& u) {
            std::string l = "row " + u.title->text();
            for (auto* f : u.IFs) l += " | " + f->text();
            for (auto* t : u.TGs) l += std::string(" | ") + (t->isOn() ? "1" : "0");
            for (auto* d : u.DDs) l += " | " + std::to_string(d->value());
            for (auto* im : u.IMs) {
                char b[16];
                // Clamps before scaling, so values outside 0 to 1 still give two hexadecimal
                // digits. 0.5 becomes 127.5, rounds to 128 and is shown as 80.
                auto by = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
                std::snprintf(b, sizeof b, "%02X%02X%02X", by(im->color.r), by(im->color.g), by(im->color.b));
                l += std::string(" | ") + b;
            }
            return l;
        };
        if (printing) {
            for (auto& r : p->currentUIs)
                if (auto* u = r ? r->get<uiprop>() : nullptr; u && u->title && r->activeSelf()) out(rowtext(*u));
            return true;
        }
        // The first row whose title matches is kept. Later rows with the same title cannot be
        // reached through this command.
        uiprop* u = nullptr;
        for (auto& r : p->currentUIs)
            if (auto* x = r ? r->get<uiprop>() : nullptr; x && x->title && same(label, x->title->text()) && !u) u = x;
        if (!u) fail("no inspector row " + label);
        auto& es = w_.service<eng::ui::EventSystem>();
        if (c == "prop") {
            // Focused and typed into, as a user does: the field's change event reaches the inspector.
            std::size_t k = 0;
            // An axis letter followed by a blank selects the field: "y 2.5" gives field 1 and the
            // value "2.5". Without a letter the first field is meant.
            if (rest.size() >= 2 && (rest[0] == 'x' || rest[0] == 'y' || rest[0] == 'z') && rest[1] == ' ') {
                k = std::size_t(rest[0] - 'x');
                rest = std::string(eng::text::trim(rest.substr(2)));
            }
            if (k >= u->IFs.size()) fail("row " + label + " has no input " + std::to_string(k));
            // The field is selected and activated before the text is set, so that the change
            // arrives in a field that has the focus.
            es.setSelected(&u->IFs[k]->object());
            u->IFs[k]->activate();
            u->IFs[k]->setText(rest);
            frame();
        } else if (c == "toggle") {
            if (u->TGs.empty()) fail("row " + label + " has no toggle");
            es.setSelected(&u->TGs[0]->object());
            u->TGs[0]->setIsOn(!u->TGs[0]->isOn());
            frame();
        } else if (c == "color") {
            // color LABEL R G B (0 to 255): the row's swatch pressed, the picker set and confirmed.
            std::vector<int> rgb;
            // num() reads from a word list, so a single word is wrapped in a list of two and read
            // at index 1. Pieces left empty by doubled blanks are skipped.
            for (const auto& t : eng::text::split(rest, ' '))
                if (!std::string(eng::text::trim(t)).empty()) rgb.push_back(int(num({"", t}, 1)));
            if (rgb.size() != 3) bad("color LABEL R G B");
            for (int v : rgb)
                if (v < 0 || v > 255) bad("color values are 0 to 255");
            if (u->IMs.empty()) fail("row " + label + " has no colour");
            eng::ui::Button* b = nullptr;
            // The button may sit on the swatch or on one of its parents, so the search climbs
            // until it finds the nearest one.
            for (eng::Object* o = &u->IMs[0]->object(); o && !b; o = o->parent()) b = o->get<eng::ui::Button>();
            if (!b) fail("row " + label + " has no swatch button");
            b->onClick.invoke();
            frame();
            eng::widgets::ColorPicker* picker = nullptr;
            for (auto* cp : w_.allOfType<eng::widgets::ColorPicker>())
                if (cp->object().activeInHierarchy()) picker = cp;
            if (!picker) fail("no colour picker opened for " + label);
            // Alpha is fixed at 255, as the command takes only three numbers. The conversion to
            // bytes loses nothing because the range 0 to 255 was checked above.
            picker->setColor({std::uint8_t(rgb[0]), std::uint8_t(rgb[1]), std::uint8_t(rgb[2]), 255});
            frame();
            picker->confirm();
            frame();
            frame();
        } else if (c == "option") {
            if (u->DDs.empty()) fail("row " + label + " has no drop-down");
            es.setSelected(&u->DDs[0]->object());
            u->DDs[0]->setValue(int(num({"", rest}, 1)));
            frame();
        } else {
            const std::string got = rowtext(*u);
            // The expected row starts from the row's real title, so a label written with "_"
            // cannot spoil the comparison. "expect row Size 1 2 3" is compared with "row Size | 1
            // | 2 | 3", and the number of values must agree too.
            std::string want = "row " + u->title->text();
            for (const auto& wv : split(rest)) want += " | " + wv;
            if (got != want) fail("expected " + want + ", have " + got);
        }
        return true;
    }

    vantordeviceeditor* editor() {
        auto all = w_.allOfType<vantordeviceeditor>();
        return all.empty() ? nullptr : all.front();
    }
    // The interface editor of the selected block-interface part: "interface FILE" opens it with FILE's
    // script and waits for the palette; "interface open|close|wait", "interface type TEXT" (\n a new
    // line), "interface language CODE"; "print interface" prints the definition lines, the palette's
    // counts and the console.
    bool interfacecommand(const std::vector<std::string>& a, const std::string& line) {
        auto* ed = editor();
        const std::string& c = a[0];
        const bool printing = c == "print" && a.size() >= 2 && a[1] == "interface";
        const bool expecting = c == "expect" && a.size() >= 3 && a[1] == "interface";
        // All of this needs a device editor that has an interface editor. Otherwise the line is
        // handed on, so "print" and "expect" keep working in other scenes.
        if (!ed || !ed->ieditor || !(printing || expecting || (c == "interface" && a.size() >= 2))) return false;
        // The palette is ready when its view is on and neither the Python run nor a change of the
        // block definitions is pending. Testing the view alone could accept the palette of the
        // previous script.
        auto waitpalette = [&] {
            for (int i = 0; i < 3000; ++i) {
                if (ed->iescratchrender->activeSelf() && ed->waitpythonend == 0 && ed->pleaseinterfaceblockdefchange == 0)
                    return;
                frame();
            }
            fail("no palette shown");
        };
        auto open = [&] {
            // The part's inspector button, as a click on it would.
            eng::Object* b = nullptr;
            if (ed->inspect)
                ed->inspect->walk([&](eng::Object& o) {
                    if (o.name() == "interface" && o.get<eng::ui::Button>() && o.activeInHierarchy()) b = &o;
                    return b == nullptr;
                });
            if (!b) fail("no interface button shown (select the interface part)");
            b->get<eng::ui::Button>()->onClick.invoke();
            // The panel may need a few frames to appear, so up to ten are run before the command
            // fails.
            for (int i = 0; i < 10 && !ed->ieditor->activeSelf(); ++i) frame();
            if (!ed->ieditor->activeSelf()) fail("the interface editor did not open");
        };
        if (expecting) {
            // expect interface cat|block LINE: that definition line is among the current ones.
            std::string cats, blocks;
            vantordeviceeditor::interfacetexts(cats, blocks);
            // Everything after "interface" is the wanted line, beginning with cat or block. The
            // current lines get the same prefix and trimming, so only blanks inside a line have to
            // agree.
            const std::string want = std::string(eng::text::trim(line.substr(line.find("interface") + 9)));
            std::vector<std::string> have;
            for (const auto& l : eng::text::split(cats, '\n')) have.push_back("cat " + std::string(eng::text::trim(l)));
            for (const auto& l : eng::text::split(blocks, '\n')) have.push_back("block " + std::string(eng::text::trim(l)));
            if (std::find(have.begin(), have.end(), want) == have.end()) fail("no interface line " + want);
            return true;
        }
        if (printing) {
            std::string cats, blocks;
            vantordeviceeditor::interfacetexts(cats, blocks);
            for (const auto& l : eng::text::split(cats, '\n'))
                if (!std::string(eng::text::trim(l)).empty()) out("interface cat " + std::string(eng::text::trim(l)));
            for (const auto& l : eng::text::split(blocks, '\n'))
                if (!std::string(eng::text::trim(l)).empty()) out("interface block " + std::string(eng::text::trim(l)));
            // Always printed, even without definitions, so a reader can tell an empty palette from
            // no answer. The two numbers are the sizes of the category list and the block list.
            out("interface palette " + std::to_string(zeravura::_iScs.size()) + " " + std::to_string(zeravura::iSis.size()) +
                (ed->iescratchrender->activeSelf() ? " shown" : " hidden"));
            if (ed->interfaceconsole)
                for (const auto& l : eng::text::split(ed->interfaceconsole->text(), '\n'))
                    if (!std::string(eng::text::trim(l)).empty()) out("interface console " + std::string(eng::text::trim(l)));
            return true;
        }
        const std::string& w = a[1];
        if (w == "open") {
            open();
        } else if (w == "close") {
            eng::Object* b = ed->ieditor->findChild("closeieditor");
            if (!b || !ed->ieditor->activeSelf()) fail("the interface editor is not open");
            b->get<eng::ui::Button>()->onClick.invoke();
            frame();
        } else if (w == "wait") {
            waitpalette();
        } else if (w == "type") {
            if (!ed->ieditor->activeSelf()) fail("the interface editor is not open");
            // Starts 5 characters after "type" begins, past the word and one blank, so further
            // blanks are typed as well. When nothing follows, the position is held at the line's
            // end and the text is empty, where substr would otherwise throw.
            std::string text = line.substr(line.find("type") + 5 <= line.size() ? line.find("type") + 5 : line.size());
            // Turns the two characters backslash and n into a line break, as a script line cannot
            // contain a real one.
            text = eng::text::replaceAll(text, "\\n", "\n");
            ed->codeeditor->focus();
            ed->codeeditor->setCaretPosition(1 << 30);  // typed at the end
            ed->codeeditor->requestType(text);
            // Typing is requested here and then goes on over many frames. The loop waits for its
            // end; the next command would otherwise run in the middle of the text.
            for (int i = 0; i < 100000 && ed->codeeditor->typing(); ++i) frame();
            frame();
        } else if (w == "language" && a.size() >= 3) {
            // The position in this list is set as the drop-down's value, so the order has to match
            // the options of that drop-down.
            static const std::vector<std::string> codes{"fr", "en", "cn", "sp", "cl", "cr", "pt"};
            auto it = std::find(codes.begin(), codes.end(), a[2]);
            if (it == codes.end()) bad("interface language fr|en|cn|sp|cl|cr|pt");
            ed->languageselection->setValue(int(it - codes.begin()));
            frame();
        } else {
            // interface FILE
            std::filesystem::path p = w;
            if (p.is_relative() && std::filesystem::exists(scriptdir_ / p)) p = scriptdir_ / p;
            auto text = eng::files::readText(p.string());
            if (!text) bad("cannot read " + p.string());
            // Opens the editor only if it is closed, so several scripts can be loaded one after
            // the other. The text is set before the wait, which then covers the rebuilding of the
            // palette.
            if (!ed->ieditor->activeSelf()) open();
            ed->codeeditor->setText(*text);
            waitpalette();
        }
        return true;
    }
    // The device editor's commands; false for a command it does not take.
    bool editorcommand(const std::vector<std::string>& a) {
        // With the device editor open, words such as place, select, save, undo and stop are taken
        // here and do not reach the main scene's commands of the same name. Without it each line
        // is handed on.
        auto* ed = editor();
        if (!ed) return false;
        const std::string& c = a[0];
        auto& libs = ed->kit->libraries();
        if (c == "place") {
            if (a.size() < 2) bad("place ITEM");
            int l = -1, item = -1;
            if (!deviceeditorscene::findinternal(libs, a[1], l, item)) fail("no library item " + a[1]);
            // As its preview button would: the library shown, then its button.
            libs.setActive(l);
            ed->libraryview->update();
            std::vector<int> all;
            for (int i = 0; i < int(libs.at(l)->items.size()); ++i) all.push_back(i);
            auto shown = libs.itemsOf.invokeOr(all, l);
            // Buttons are counted among the shown items, not among all of them. With items 0, 3
            // and 5 shown, item 5 is button 2.
            auto pos = std::find(shown.begin(), shown.end(), item);
            if (pos == shown.end()) fail("item not shown " + a[1]);
            eng::Object* b = ed->libraryview->buttonParent()->child(int(pos - shown.begin()));
            auto* btn = b ? b->get<eng::ui::Button>() : nullptr;
            if (!btn) fail("no preview button for " + a[1]);
            btn->onClick.invoke();
            frame();
        } else if (c == "select") {
            if (a.size() < 2) bad("select #I | NAME");
            eng::Object* o = nullptr;
            // "#2" means the third entry of the part list, the numbering that "print parts" shows.
            // An index past the end leaves o null and ends in the same message as an unknown name.
            if (a[1][0] == '#') {
                const auto i = std::size_t(num({"", a[1].substr(1)}, 1));
                if (i < vantordeviceeditor::mdevices.size()) o = vantordeviceeditor::mdevices[i].o.get();
            } else {
                for (auto& d : vantordeviceeditor::mdevices)
                    if (d.o && (d.o->name() == a[1] || (d.o->get<msubsystem>() && d.o->get<msubsystem>()->internalname == a[1])))
                        o = d.o.get();
            }
            if (!o) fail("no part " + a[1]);
            ed->kit->setSelection({o});
            frame();
        } else if (c == "deselect") {
            ed->kit->clearSelection();
            frame();
        } else if (c == "delete" || c == "quit" || c == "undo" || c == "play" || c == "stop" || c == "new") {
            // Script words and button names of the tool bar. Unlike toolbar() for the main scene,
            // this path also demands that the button is shown, so a script cannot use one the user
            // could not press.
            static const std::map<std::string, std::string> buttons{{"delete", "Delete"}, {"quit", "Quit"},
                                                                    {"undo", "Undo"},     {"play", "Play"},
                                                                    {"stop", "Stop"},     {"new", "New"}};
            auto* bar = ed->toolbox;
            auto* b = bar ? bar->findChild(buttons.at(c)) : nullptr;
            if (!b || !b->get<eng::ui::Button>()) bad("no tool bar button " + c);
            if (!b->activeInHierarchy()) fail("the tool bar button " + c + " is not shown");
            b->get<eng::ui::Button>()->onClick.invoke();
            frame();
        } else if (c == "duplicate" || c == "normalize" || c == "convex" || c == "merge" || c == "fit") {
            // The part tools' bar, shown while one part is selected.
            static const std::map<std::string, std::string> buttons{{"duplicate", "Duplicate"}, {"normalize", "Normalize"},
                                                                    {"convex", "Convex"},       {"merge", "Merge"},
                                                                    {"fit", "Fit"}};
            auto* b = ed->toolbox2 ? ed->toolbox2->findChild(buttons.at(c)) : nullptr;
            if (!b || !b->get<eng::ui::Button>()) bad("no part tool button " + c);
            if (!b->activeInHierarchy()) fail("the part tool button " + c + " is not shown");
            b->get<eng::ui::Button>()->onClick.invoke();
            frame();
        } else if ((c == "save" || c == "load" || c == "deleteentry") && a.size() >= 2) {
            // Save or Load on the tool bar, then the file dialog (or the panel) answered with NAME.
            std::string name = a[1];
            for (std::size_t i = 2; i < a.size(); ++i) name += " " + a[i];
            auto* b = ed->toolbox->findChild(c == "save" ? "Save" : "Load");
            b->get<eng::ui::Button>()->onClick.invoke();
            frame();
            // Mode 0 answers with the editor's own name field and list; any other mode answers
            // through the file dialog. Both ways end in the same commands for the script.
            if ((c == "save" ? ed->savedlgmode : ed->loaddlgmode) == 0) {
                // The list of entries is filled by a request, so the loading banner has to go
                // before a row can be looked up in it.
                for (int i = 0; i < 3000 && ed->msg == vantordeviceeditor::MSG_LOADING; ++i) frame();
                if (c == "save") {
                    ed->filename2->setText(name);
                    frame();
                    ed->filesaveok->get<eng::ui::Button>()->onClick.invoke();
                } else {
                    // The position in lddoptions is also the drop-down's value. It has to be set
                    // before the button is pressed, because load and delete act on the chosen row.
                    int row = -1;
                    for (std::size_t i = 0; i < ed->lddoptions.size(); ++i)
                        if (xyz::lookupname(ed->lddoptions[i]) == name) row = int(i);
                    if (row < 0) fail("no listed entry " + name);
                    ed->ldd->setValue(row);
                    frame();
                    auto* btn = c == "load" ? ed->fileloadok : ed->deletebutton;
                    if (!btn->activeInHierarchy()) fail("no " + btn->name() + " button shown");
                    btn->get<eng::ui::Button>()->onClick.invoke();
                }
                frame();
            } else {
                waitdialog();
                // A user reads the list before answering: the banners in front have gone.
                for (int i = 0; i < 600 && ed->msg >= 0; ++i) frame();
                filedialog(c == "deleteentry" ? "delete" : c, name);
            }
        } else if (c == "wait" && a.size() >= 2 && a[1] == "idle") {
            frame();
            // In "wait idle max N" the number is the fourth word. Here the limit counts frames
            // alone, without the 30 seconds that waitidle() grants in the main scene.
            const long max = a.size() >= 4 ? long(num(a, 3)) : 3000;
            for (long i = 0;; ++i) {
                // A banner, a pending save, parts still being spawned, an outstanding device list
                // or a cold start each count as busy. The state is tested before the limit, so
                // being idle at the very last frame still passes.
                bool busy = ed->msg >= 0 || ed->pleasedosave || ed->initspawnedcount > 0 ||
                            vantordeviceeditor::pleasecreatedevicelist > 0 || ed->pleasecoldstart > 0;
                if (ed->xyz)
                    for (int s = 2; s <= 46 && !busy; ++s) busy = ed->xyz->busy(s);
                if (!busy) break;
                if (i >= max) fail("not idle after " + std::to_string(max) + " frames");
                frame();
            }
        } else if (c == "icon" && a.size() >= 2) {
            // The thumbnail's file dialog answered with FILE: the device's icon.
            std::filesystem::path p = a[1];
            if (p.is_relative() && std::filesystem::exists(scriptdir_ / p)) p = scriptdir_ / p;
            auto bytes = eng::files::readBytes(p.string());
            if (!bytes) bad("cannot read " + p.string());
            std::string why;
            // The icon is handed over directly, without opening a file dialog. The reason for a
            // refusal comes back in why.
            if (!subbasicbody::setvignette(*bytes, why)) fail("icon refused: " + why);
            frame();
        } else if (c == "expect" && a.size() >= 3 && a[1] == "undos") {
            const auto n = std::size_t(num(a, 2));
            if (ed->undos.size() != n) fail("expected " + std::to_string(n) + " undos, have " + std::to_string(ed->undos.size()));
        } else if (c == "expect" && a.size() >= 3 && a[1] == "banner") {
            // Uses the last banner traced, not the one on screen, as a banner may have gone by the
            // time the script asks.
            if (double(lastbanner_) != num(a, 2)) fail("banner " + std::to_string(lastbanner_));
        } else if (c == "expect" && a.size() >= 3 && a[1] == "bannercaption") {
            // expect bannercaption CODE [TEXT]: the editor's banner CODE shows the caption TEXT (none: hidden).
            std::string want, got;
            for (std::size_t i = 3; i < a.size(); ++i) want += (i > 3 ? " " : "") + a[i];
            // A caption that is missing, hidden or outside the list leaves got empty. Giving no
            // TEXT therefore asserts that no caption is shown.
            const auto code = std::size_t(num(a, 2));
            if (code < ed->msgs.size())
                if (auto* p = ed->msgs[code].get())
                    if (auto* cap = p->findChild("caption"); cap && cap->activeSelf())
                        if (auto* t = cap->get<eng::ui::Text>()) got = t->text();
            if (got != want) fail("bannercaption " + std::to_string(code) + " is \"" + got + "\"");
        } else if (c == "print" && a.size() >= 2 && a[1] == "tree") {
            for (auto& s : ed->DeviceTree->series) {
                std::string l = "series " + s.id + ":";
                for (auto& it : s.items) l += " " + it.id;
                out(l);
                for (auto& it : s.items) out("item " + it.id + " " + it.name);
            }
        } else if (c == "print" && a.size() >= 2 && a[1] == "parts") {
            // The first number is the index "select #I" takes, the second is the entry's stored
            // parent value and the last its internal name. An entry whose object has gone still
            // prints, with an empty name, so the numbering stays whole.
            for (std::size_t i = 0; i < vantordeviceeditor::mdevices.size(); ++i) {
                auto& d = vantordeviceeditor::mdevices[i];
                auto* ms = d.o ? d.o->get<msubsystem>() : nullptr;
                out("part " + std::to_string(i) + " " + std::to_string(d.parent) + " " + (ms ? ms->internalname : ""));
            }
        } else if (c == "expect" && a.size() >= 3 && a[1] == "parts") {
            const auto n = std::size_t(num(a, 2));
            if (vantordeviceeditor::mdevices.size() != n)
                fail("expected " + std::to_string(n) + " parts, have " + std::to_string(vantordeviceeditor::mdevices.size()));
        } else if (c == "expect" && a.size() >= 3 && a[1] == "changed") {
            if (ed->changed != (a[2] == "1")) fail(std::string("changed is ") + (ed->changed ? "1" : "0"));
        } else {
            return false;
        }
        return true;
    }

    // --- Administration screens (scenes 5-8) ---
    mainscript* pupils() { auto all = w_.allOfType<mainscript>(); return all.empty() ? nullptr : all.front(); }
    mainscriptgrps* groups() { auto all = w_.allOfType<mainscriptgrps>(); return all.empty() ? nullptr : all.front(); }
    setupshop* shop() { auto all = w_.allOfType<setupshop>(); return all.empty() ? nullptr : all.front(); }
    setup* home() { auto all = w_.allOfType<setup>(); return all.empty() ? nullptr : all.front(); }
    // Unlike idle(), this needs no main scene: the screen present must not be busy and no service
    // client may have a request open.
    bool adminidle() {
        if (auto* p = pupils(); p && p->busy()) return false;
        if (auto* g = groups(); g && g->busy()) return false;
        if (auto* s = home(); s && s->busy()) return false;
        for (auto* c : w_.allOfType<xyz>())
            for (int k = 2; k <= 46; ++k)
                if (c->busy(k)) return false;
        return true;
    }
    // Words of a line, a text in double quotes being one word.
    static std::vector<std::string> quoted(const std::string& line) {
        std::vector<std::string> out;
        std::string cur;
        // "any" notes that a quote was seen, so "" counts as an empty word. In the line cell 2 1
        // "" the fourth word exists and is empty, which clears the cell; without the flag the word
        // would be missing.
        bool in = false, any = false;
        for (char ch : line) {
            if (ch == '"') {
                in = !in;
                any = true;
            } else if (!in && (ch == ' ' || ch == '\t')) {
                if (any || !cur.empty()) out.push_back(cur);
                cur.clear();
                any = false;
            } else {
                cur += ch;
            }
        }
        // Adds the last word, which no blank follows. A quote left open simply runs to the end of
        // the line.
        if (any || !cur.empty()) out.push_back(cur);
        return out;
    }
    int tableline(const std::string& l, int count) {
        // "new" is the last line of the table; otherwise lines count from 0 and must lie below
        // count. The result is used directly as an index by the callers.
        if (l == "new") return count - 1;
        auto n = eng::text::parseInt32(l);
        if (!n || *n < 0 || *n >= count) fail("no table line " + l);
        return *n;
    }
    bool admincommand(const std::vector<std::string>& a, const std::string& line) {
        mainscript* p = pupils();
        mainscriptgrps* g = groups();
        setupshop* sh = shop();
        // Takes part only on an administration screen. There, too, words it does not know are
        // handed on, so general commands such as screenshot still work.
        if (!p && !g && !sh && !home()) return false;
        const std::string& c = a[0];
        if (c == "wait" && a.size() >= 2 && a[1] == "idle") {
            const long max = a.size() >= 4 ? long(num(a, 3)) : 3000;
            frame();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // Runs until both the frame budget and the 30 seconds are used up, whether or not a
            // request is open, so a screen that stays busy is reported after 30 seconds at the
            // earliest.
            for (long i = 0; i < max || std::chrono::steady_clock::now() < until; ++i) {
                if (adminidle()) return true;
                frame();
            }
            fail("not idle after " + std::to_string(max) + " frames");
        }
        if (c == "type") {
            // Skips "type" and the one blank after it, 5 characters, and keeps all further blanks.
            // The text goes to whatever has the focus, so a field has to be clicked first.
            w_.service<eng::Input>().injectText(line.size() > 5 ? line.substr(5) : "");
            frame();
            return true;
        }
        if (c == "print" && a.size() >= 2 && a[1] == "table" && p) {
            // Indexed by the number that kindof() returns, so the words must stay in the order of
            // that enumeration.
            static const char* kinds[] = {"pupil", "result", "new", "empty"};
            for (int i = 0; i < p->linecount(); ++i) {
                const auto kind = p->kindof(i);
                std::string l = "line " + std::to_string(i) + " " + kinds[int(kind)] + " ";
                // Six columns, separated by "|", with "-" for a cell that is not shown. The column
                // count is therefore fixed and an empty but shown cell can be told from a hidden
                // one.
                for (int k = 0; k < 6; ++k) {
                    std::string v = !p->cellshown(i, k) ? "-" : p->cell(i, k);
                    // A password is never printed: its length only.
                    if (k == 1 && v != "-") v = "pw(" + std::to_string(eng::text::toUtf16(v).size()) + ")";
                    l += (k ? "|" : "") + v;
                }
                auto* vb = p->button(i, "val");
                auto* db = p->button(i, "del");
                l += std::string(" val=") + (vb && vb->activeSelf() ? "1" : "0") + " del=" + (db && db->activeSelf() ? "1" : "0");
                out(l);
            }
            return true;
        }
        if (c == "print" && a.size() >= 2 && a[1] == "table" && g) {
            for (int i = 0; i < g->linecount(); ++i) {
                const char* kind = g->isnew(i) ? "new" : g->isgroup(i) ? "group" : "empty";
                std::string l = "line " + std::to_string(i) + " " + kind + " ";
                // Only group and new lines have cells to print; an empty line goes straight to its
                // button states. The last two columns are toggles, so they are written as on and
                // off.
                if (g->isgroup(i) || g->isnew(i))
                    l += g->cell(i, 0) + "|" + g->cell(i, 1) + "|" + (g->toggle(i, 2) ? "on" : "off") + "|" +
                         (g->toggle(i, 3) ? "on" : "off");
                auto* vb = g->button(i, "val");
                auto* db = g->button(i, "del");
                l += std::string(" val=") + (vb && vb->activeSelf() ? "1" : "0") + " del=" + (db && db->activeSelf() ? "1" : "0");
                out(l);
            }
            return true;
        }
        if (c == "print" && a.size() >= 2 && a[1] == "code" && p) {
            out("code " + p->shownCode());
            return true;
        }
        if (c == "print" && a.size() >= 2 && a[1] == "shop" && sh) {
            out("shop " + sh->list2);
            if (!sh->list.empty())
                for (const std::string& item : eng::text::split(sh->list, '\n')) out("item " + item);
            return true;
        }
        if (c == "cell" && (p || g)) {
            auto w = quoted(line);
            if (w.size() < 4) bad("cell L C TEXT");
            const int count = p ? p->linecount() : g->linecount();
            const int l = tableline(w[1], count);
            auto col = eng::text::parseInt32(w[2]);
            // The bounds are tested before the number is used as an index into the table's rows. A
            // column outside 0 to 5 is a script error.
            if (!col || *col < 0 || *col > 5) bad("no column " + w[2]);
            eng::Object* o = p ? p->GOS[std::size_t(l)][std::size_t(*col)].get() : g->GOS[std::size_t(l)][std::size_t(*col)].get();
            if (!o || !o->activeInHierarchy()) fail("no shown cell " + w[1] + " " + w[2]);
            if (auto* t = o->get<eng::ui::Toggle>()) {
                if (w[3] != "on" && w[3] != "off") bad("a toggle cell takes on or off");
                t->setIsOn(w[3] == "on");
            } else if (auto* f = o->get<eng::ui::InputField>()) {
                if (f->readOnly) fail("cell " + w[1] + " " + w[2] + " takes no typing");
                // Activate, set and deactivate stand for a user who enters the cell, types and
                // leaves it. Without the last step the field would stay in editing.
                f->activate();
                f->setText(w[3]);
                f->deactivate();
            }
            frame();
            return true;
        }
        if (c == "button" && (p || g)) {
            if (a.size() < 3 || (a[1] != "val" && a[1] != "del" && a[1] != "open")) bad("button val|del|open L");
            const int count = p ? p->linecount() : g->linecount();
            const int l = tableline(a[2], count);
            eng::Object* b = p ? p->button(l, a[1]) : g->button(l, a[1]);
            if (!b || !b->activeInHierarchy()) fail("no shown button " + a[1] + " on line " + a[2]);
            pressat(*b, a[1] + "." + a[2]);
            return true;
        }
        if (c == "choose" && a.size() >= 2) {
            auto w = quoted(line);
            // Two words, counting a quoted text as one, mean a name for the file dialog. Any other
            // number returns false, so "choose PATH N" reaches the drop-down command in command().
            if (w.size() != 2) return false;
            auto& d = waitdialog();
            // A server list has rows to choose from. Otherwise the dialog shows a folder on disk
            // and is given a path, split into folder and file name.
            if (d.serverList) {
                auto names = d.listedNames();
                int at = -1;
                for (std::size_t i = 0; i < names.size() && at < 0; ++i)
                    if (xyz::lookupname(names[i]) == w[1] || names[i] == w[1]) at = int(i);
                if (at < 0) fail("no listed entry " + w[1]);
                d.chooseRow(at);
            } else {
                std::filesystem::path path(w[1]);
                // Relative names are joined to the script's folder without asking whether the file
                // exists, unlike in blockprog(), so a file still to be written lands there as
                // well.
                if (path.is_relative() && !scriptdir_.empty()) path = scriptdir_ / path;
                path = std::filesystem::absolute(path);
                d.setFolder(path.parent_path().string());
                if (auto* f = d.nameField()) f->setText(path.filename().string());
            }
            d.select();
            // A dialog that is still open after Select has not accepted the name. Failing here
            // keeps the next command from running against an open dialog.
            if (d.opened()) fail("the dialog refused " + w[1]);
            frame();
            return true;
        }
        // Only a line with quotes is taken here. Without them the general "answer" applies, which
        // also accepts "_" in place of blanks.
        if (c == "answer" && line.find('"') != std::string::npos) {
            auto w = quoted(line);
            eng::widgets::MessageBox* box = waitbox();
            if (!box) fail("no message box to answer");
            if (w.size() >= 3 && !box->fieldObjects().empty())
                if (auto* f = box->fieldObjects()[0]->getInChildren<eng::ui::InputField>(true)) f->setText(w[2]);
            int index = -1;
            for (std::size_t i = 0; i < box->buttonObjects().size(); ++i)
                if (auto* t = box->buttonObjects()[i]->getInChildren<eng::ui::Text>(true); t && t->text() == w[1])
                    index = int(i);
            if (index < 0) fail("no button " + w[1]);
            box->press(index);
            frame();
            return true;
        }
        return false;
    }

    void command(const std::vector<std::string>& a, const std::string& line) {
        // The order decides who owns a shared word: the first handler that returns true ends the
        // line. Narrow handlers come first, since the chain below would refuse or misread their
        // words.
        if (inspectorcommand(a, line)) return;
        if (interfacecommand(a, line)) return;
        if (editorcommand(a)) return;
        if (admincommand(a, line)) return;
        const std::string& c = a[0];
        if (c == "frames") {
            frames(long(num(a, 1)));
        } else if (c == "seconds") {
            // Rounds up to whole frames. The small amount taken off guards against the division:
            // with frames of 0.02 s, one second may come out a hair above 50 and would become 51
            // frames. 1.01 s gives 50.5 and so 51.
            frames(long(std::ceil(num(a, 1) / dt_ - 1e-9)));
        } else if (c == "realtime") {
            // Frames paced to the wall clock for N seconds: a window stays usable meanwhile (window checks).
            // "realtime N watch WHAT" prints "print WHAT" whenever its lines change, so a check driving the
            // window from outside can wait on them.
            const double secs = num(a, 1);
            const bool watch = a.size() >= 4 && a[2] == "watch";
            std::string last;
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(secs);
            while (std::chrono::steady_clock::now() < end) {
                // Each frame is timed from its own start, so a slow frame makes the run late but
                // is not followed by a burst of quick ones to catch up.
                const auto t = std::chrono::steady_clock::now();
                frame();
                if (watch) {
                    std::string now;
                    // Until this is reset, out() writes into the string and nothing is printed.
                    // The handlers for "print" need not know that they are being watched.
                    capture_ = &now;
                    // The lesson's lines go on while the start menu stands in for the main scene.
                    // Several states at once: "watch inspector,tree".
                    for (const auto& what : eng::text::split(a[3], ',')) {
                        if (what == "lesson")
                            lesson();
                        else if (what == "tuto" || what == "help" || what == "challenge")
                            command({"print", what}, "print " + what);
                        else if (!mainSceneController(w_) &&
                                 (what == "session" || what == "sessionui" || what == "members" || what == "keys"))
                            continue;  // the main scene's lines, once a pupil's menu has opened it
                        else if (!inspectorcommand({"print", what}, "print " + what) &&
                                 !interfacecommand({"print", what}, "print " + what) && !editorcommand({"print", what}))
                            editingcommand({"print", what}, "print " + what);
                    }
                    // Has to come before the lines are printed below, or they would be appended to
                    // the capture instead of reaching the output.
                    capture_ = nullptr;
                    // The captured text is compared as a whole. One changed value prints the full
                    // set again, so a reader always gets a complete picture and needs no earlier
                    // lines.
                    if (now != last) {
                        last = now;
                        std::size_t start = 0;
                        for (std::size_t p; (p = now.find('\n', start)) != std::string::npos; start = p + 1)
                            out(now.substr(start, p - start));
                    }
                }
                std::this_thread::sleep_until(t + std::chrono::duration<double>(dt_));
            }
        } else if (c == "wait" && a.size() >= 3 && a[1] == "session") {
            // wait session STATE [max S]: frames paced to the wall clock until this process's session (master
            // or client) reaches STATE; the network moves in real time.
            const int want = int(num(a, 2));
            const double secs = a.size() >= 5 ? num(a, 4) : 30;
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(secs);
            // The master's own state counts while it is above 0; otherwise the client's connection
            // number is read. One command thus serves both ends of a session.
            auto state = [&] { return vm().isremotesession > 0 ? vm().isremotesession : vantormain::multiuserclientconnected; };
            while (state() != want) {
                if (std::chrono::steady_clock::now() >= end)
                    fail("session state " + std::to_string(state()) + ", not " + a[2] + " after " + a[a.size() >= 5 ? 4 : 2] + " s");
                const auto t = std::chrono::steady_clock::now();
                frame();
                std::this_thread::sleep_until(t + std::chrono::duration<double>(dt_));
            }
        } else if (c == "wait" && a.size() >= 3 && a[1] == "peers") {
            // wait peers PHASE [max S] [slot N]: real-time frames until every WebRTC peer of this process (or
            // the one of slot N) has read that phase and its channel is open.
            const std::uint32_t want = std::uint32_t(num(a, 2));
            const double secs = a.size() >= 5 ? num(a, 4) : 30;
            // Slots count from 1 in scripts and from 0 in the peers, so 0 is free to mean all of
            // them. "slot N" is read as the sixth and seventh words, so "max S" has to be written
            // before it.
            const int only = a.size() >= 7 && a[5] == "slot" ? int(num(a, 6)) : 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(secs);
            auto ready = [&] {
                auto* r = vm().Remote;
                if (!r) return false;
                std::vector<orbeckwebrtc*> ps;
                for (auto& x : r->irtcs) if (auto* p = x.get()) ps.push_back(p);
                if (auto* p = r->clientrtc.get()) ps.push_back(p);
                // No peers at all does not count as ready. The test of each peer would otherwise
                // pass on an empty list before anyone had joined.
                if (ps.empty()) return false;
                for (auto* p : ps)
                    if ((only == 0 || p->slot + 1 == only) && (p->gphase != want || !p->channelopen())) return false;
                return true;
            };
            while (!ready()) {
                if (std::chrono::steady_clock::now() >= end) fail("peers not at phase " + a[2] + " after " + std::to_string(int(secs)) + " s");
                const auto t = std::chrono::steady_clock::now();
                frame();
                std::this_thread::sleep_until(t + std::chrono::duration<double>(dt_));
            }
        } else if (c == "wait") {
            if (a.size() < 2 || a[1] != "idle") bad("wait idle [max N]");
            waitidle(a.size() >= 4 ? long(num(a, 3)) : 3000);
        } else if (c == "place") {
            place(a);
        } else if (c == "select") {
            vantormain::selectedObjects.clear();
            // The list is cleared first and filled in the order of the words, so "select" without
            // names leaves nothing selected. An unknown name ends the script here, before the kit
            // is told.
            for (std::size_t i = 1; i < a.size(); ++i) vantormain::selectedObjects.push_back(device(a[i])->ref());
            // The controller takes the kit's selection as the selection: set it there when there is a kit.
            if (auto* k = kit()) {
                std::vector<eng::Object*> objs;
                for (auto& r : vantormain::selectedObjects) objs.push_back(r.get());
                k->setSelection(objs);
            }
            // Comes after both the list and the kit have been set, so the controller reacts to the
            // finished selection and not to a half-made one.
            vm().OnSelectionChanged();
        } else if (c == "deselect") {
            vantormain::selectedObjects.clear();
            if (auto* k = kit()) k->clearSelection();
        } else if (c == "color") {
            if (a.size() < 6) bad("color NAME r g b a");
            eng::Object* o = device(a[1]);
            eng::Color32 col{std::uint8_t(num(a, 2)), std::uint8_t(num(a, 3)), std::uint8_t(num(a, 4)),
                             std::uint8_t(num(a, 5))};
            if (auto* b = o->get<colourbody>()) {
                b->openpicker();
                b->pickerconfirm(col);
            } else if (auto* t = o->get<text3d>()) {
                t->openpicker();
                t->pickerconfirm(col);
            } else {
                fail(a[1] + " has no colour");
            }
            frame();
        } else if (c == "text") {
            if (a.size() < 3) bad("text NAME TEXT");
            auto* t = device(a[1])->get<text3d>();
            if (!t) fail(a[1] + " has no text");
            // Takes the raw line from the end of the name on, so blanks inside the text are kept;
            // only those around it are trimmed. An empty rest is not refused, since the size was
            // checked on the words.
            auto p = line.find(a[1]) + a[1].size();
            t->settext(std::string(eng::text::trim(line.substr(p))));
            vantormain::scenechanged = true;
            frame();
        } else if ((c == "run" || c == "stop") && vantormain::playermode) {
            // The player's toolbar (or the play-only one a pupil gets): its Play or Stop, as a click does.
            eng::Object* bar = nullptr;
            for (const char* name : {"playtoolbox", "onlyplaytoolbox"})
                if (auto* o = w_.find(name); o && o->activeInHierarchy()) bar = o;
            auto* b = bar ? bar->findChild(c == "run" ? "play" : "stop") : nullptr;
            // While a tutorial has lifted the Stop button to another parent, the toolbar no longer
            // holds it, so it is looked up among the moved elements.
            if (!b && bar) b = lifted(bar, c == "run" ? "play" : "stop");
            auto* btn = b ? b->get<eng::ui::Button>() : nullptr;
            if (!btn) fail("no player toolbar " + c + " button");
            btn->onClick.invoke();
            frame();
        } else if (c == "run" || c == "stop" || c == "reset" || c == "new" || c == "quit") {
            // Makes the button's name from the command by raising the first letter: "run" becomes
            // "Run", "quit" becomes "Quit".
            std::string n = c == "new" ? "New" : std::string(1, char(c[0] - 'a' + 'A')) + c.substr(1);
            toolbar(n);
        } else if (c == "pupil") {
            // pupil NAME CODE: the menu's pupil sign-in for the signed-in account (its class code).
            if (a.size() < 3) bad("pupil NAME CODE");
            auto* cl = vm().xyz;
            // A negative result means that no request went out. Waiting for an answer would then
            // be pointless, so the command fails at once.
            if (!cl || cl->checksubuser(login::vantoruserid, a[1], a[2]) < 0) fail("the pupil sign-in was not sent");
            for (int i = 0; i < 1200 && cl->phaseref(21) < 3; ++i) frame();
            if (cl->phaseref(21) < 3) fail("no answer to the pupil sign-in");
            const std::string answer = cl->answerref(21);
            // The answer is copied before the slot is set back to 0, as the same slot is used
            // again for the next sign-in.
            cl->phaseref(21) = 0;
            if (answer.rfind("*OKI*", 0) != 0) fail("pupil sign-in refused: " + answer);
            // Cuts the five characters "*OKI*"; what follows is the pupil's id, so "*OKI*42" gives
            // "42".
            vantormainmenustate::subuserid = answer.substr(5);
            vantormainmenustate::subusername = a[1];
            // Then the group's rights, as the menu asks them: the scenes it may open among them.
            if (auto colon = a[1].find(':'); colon != std::string::npos && colon > 0 &&
                cl->getgrpprops(login::vantoruserid, a[1].substr(0, colon)) >= 0) {
                for (int i = 0; i < 1200 && cl->phaseref(27) < 3; ++i) frame();
                const auto parts = eng::text::split(cl->answerref(27), '$');
                cl->phaseref(27) = 0;
                // The answer is cut at "$": first the status, then the visible scenes, the editor
                // right and the device editor right. Fewer than four parts cannot be assigned and
                // fail before any of them is stored.
                if (parts.size() < 4 || parts[0].rfind("*OKI", 0) != 0) fail("the pupil's group rights were not read");
                vantormainmenustate::subuservisiblescenes = parts[1];
                vantormainmenustate::subusercanuseeditor = parts[2];
                vantormainmenustate::subusercanusedeviceeditor = parts[3];
            }
            out("pupil signed in " + vantormainmenustate::subuserid);
        } else if (c == "print" && a.size() >= 2 && a[1] == "help") {
            auto all = w_.allOfType<help>();
            if (all.empty()) fail("no help in this scene");
            const help& h = *all.front();
            auto on = [](const eng::Ref<eng::Object>& o) { return o && o->activeInHierarchy() ? "1" : "0"; };
            out(std::string("help button ") + on(h.helpbuttonobj) + " panel " + on(h.helppanelobj) + " mode " +
                std::to_string(help::tutomode) + " phase " + std::to_string(help::tutophase));
        } else if (c == "print" && a.size() >= 2 && a[1] == "scenes") {
            // The list the load dialog shows (in player mode: the readable and the global scenes).
            toolbar("Load");
            auto& d = waitdialog();
            for (const std::string& n : d.listedNames()) out("scene " + n);
            // The list is only read, so the dialog is cancelled. Left open, it would be taken by
            // the next command that waits for a file dialog.
            d.cancel();
            frame();
        } else if (c == "saveprog" || c == "loadprog") {
            // The program file flows of one device: it is selected, then its program saved or loaded.
            if (a.size() < 3) bad(c + " DEVICE NAME");
            eng::Object* dev = device(a[1]);
            // The program is saved or loaded for the selected device, so the selection is replaced
            // first: in the list, in the kit and then by telling the controller.
            vantormain::selectedObjects = {dev->ref()};
            if (auto* k = kit()) k->setSelection({dev});
            vm().OnSelectionChanged();
            if (c == "saveprog")
                vm().saveprog();
            else
                vm().loadprog();
            frame();
            filedialog(c == "saveprog" ? "save" : "load", a[2]);
        } else if (c == "blockprog") {
            blockprog(a);
        } else if (c == "simulation") {
            // simulation NAME: another simulation asked for as a program's load block asks for it.
            if (a.size() < 2) bad("simulation NAME");
            vm().stopphysim();
            // Only asks for the load; it begins in a later frame. idle() looks at this name, so a
            // following "wait idle" does not return before the request has been taken.
            vantormain::pleaseloadsimulation = vantormain::tolanguagespecific2(a[1]);
            frame();
        } else if (c == "pyfile") {
            // pyfile DEVICE FILE: the device's Python program from a file (relative to the script).
            if (a.size() < 3) bad("pyfile DEVICE FILE");
            auto* py = device(a[1])->get<ipython>();
            if (!py) fail(a[1] + " has no Python runner");
            std::filesystem::path p(a[2]);
            if (p.is_relative()) p = scriptdir_ / p;
            std::ifstream f(p, std::ios::binary);
            if (!f) bad("cannot read " + p.string());
            // The file is read in binary mode, so line ends and indentation reach the program
            // unchanged, which matters to Python. Relative names refer to the script's folder
            // alone.
            py->prog.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
            vantormain::scenechanged = true;
            frame();
        } else if (c == "program") {
            if (a.size() < 2) bad("program NAME TEXT");
            auto* py = device(a[1])->get<ipython>();
            if (!py) fail(a[1] + " has no Python runner");
            auto p = line.find(a[1]) + a[1].size();
            py->prog = std::string(eng::text::trim(line.substr(p)));
            frame();
        } else if (c == "save" || c == "load" || c == "delete") {
            if (a.size() < 2) bad(c + " NAME");
            // Deleting starts from the Load dialog as well, since that is the one listing the
            // entries. filedialog() then presses Delete instead of Select.
            toolbar(c == "save" ? "Save" : "Load");
            filedialog(c, a[1]);
        } else if (c == "export" || c == "import" || c == "send" || c == "sendpython") {
            // The block editor's buttons on the selected device; the dialog is answered with PATH, or
            // left open for the user without one.
            if (c == "export") vm().exportscratchprog();
            else if (c == "import") vm().importscratchprog();
            else if (c == "send") vm().sendtoreal();
            else vm().sendtorealpython();
            if (!eng::widgets::FileDialog::isOpen(w_)) fail("no " + c + " dialog for the selection");
            // Without a path the command returns with the dialog open, so a person or a driving
            // program can answer it while the script goes on.
            if (a.size() < 2) {
                out(c + " dialog open");
                frame();
                return;
            }
            auto& d = eng::widgets::FileDialog::get(w_);
            // Relative to the working directory here, not to the script's folder as with other
            // file arguments.
            std::filesystem::path p = std::filesystem::absolute(a[1]);
            d.setFolder(p.parent_path().string());
            if (auto* f = d.nameField()) f->setText(p.filename().string());
            d.select();
            if (d.opened()) fail("the dialog refused " + a[1]);
            // Sending goes on over several frames, counted down in these two values. The wait
            // stops after 600 frames and does not fail, so the script has to check the outcome
            // itself.
            for (int i = 0; i < 600 && (vm()._pleasedosendreal > 0 || vm()._pleasedosendrealpython > 0); ++i) frame();
            frame();
        } else if (c == "answer") {
            // A label with spaces comes quoted: answer "Fonctionner sans serveur".
            const std::vector<std::string> w = line.find('"') != std::string::npos ? quoted(line) : a;
            if (w.size() < 2) bad("answer BUTTON [TEXT]");
            eng::widgets::MessageBox* box = waitbox();
            if (!box) fail("no message box to answer");
            if (w.size() >= 3 && !box->fieldObjects().empty())
                if (auto* f = box->fieldObjects()[0]->getInChildren<eng::ui::InputField>(true)) f->setText(w[2]);
            int index = -1;
            // The label is compared as written and with "_" turned into blanks, so a label that
            // really holds "_" can still be named.
            std::string blanks = w[1];  // a label with blanks is written with "_" for each blank
            std::replace(blanks.begin(), blanks.end(), '_', ' ');
            for (std::size_t i = 0; i < box->buttonObjects().size(); ++i)
                if (auto* t = box->buttonObjects()[i]->getInChildren<eng::ui::Text>(true);
                    t && (t->text() == w[1] || t->text() == blanks))
                    index = int(i);
            if (index < 0) fail("no button " + w[1]);
            box->press(index);
            frame();
        } else if (c == "key" || c == "tap") {
            if (a.size() < 2) bad("key KEY down|up");
            int code = eng::key::fromName(a[1]);
            if (a[1] == "Backspace") code = eng::key::Backspace;
            if (a[1] == "LeftAlt") code = eng::key::LeftAlt;
            if (a[1] == "LeftControl") code = eng::key::LeftControl;
            if (a[1] == "LeftShift") code = eng::key::LeftShift;
            // A single character is its own key in lower case, so "A" and "a" both give 97. A lone
            // digit is thus the digit key: "5" is code 53, not 5.
            if (a[1].size() == 1) code = std::tolower(static_cast<unsigned char>(a[1][0]));
            // A word that names no key may be a number and is then used as the key code itself.
            // Anything else is a script error.
            if (code == eng::key::None) {
                auto v = eng::text::parseInt32(a[1]);
                if (!v) bad("unknown key " + a[1]);
                code = *v;
            }
            auto& in = w_.service<eng::Input>();
            // A tap is a press in one go. "key" without "up" only presses the key, which stays
            // down for the following commands until a line with "up" releases it.
            if (c == "tap")
                in.injectKeyPress(code);
            else if (a.size() >= 3 && a[2] == "up")
                in.injectKeyUp(code);
            else
                in.injectKeyDown(code);
            frame();
        } else if (c == "pointer" && a.size() == 3 && !eng::text::parseDouble(a[1])) {
            // pointer NAME PART: over that part of the device.
            const glm::vec2 at = partpoint(a[1], a[2]);
            w_.service<eng::Input>().injectMouseMove(at);
            frame();
            char buf[200];
            std::snprintf(buf, sizeof buf, "pointer on %s %s at %.0f %.0f", a[1].c_str(), a[2].c_str(), at.x, at.y);
            out(buf);
        } else if (c == "pointer") {
            w_.service<eng::Input>().injectMouseMove({float(num(a, 1)), float(num(a, 2))});
            frame();
        } else if (c == "press" || c == "release") {
            int b = a.size() >= 2 ? int(num(a, 1)) : 0;
            // Presses or releases without its counterpart, so a script can move the pointer in
            // between. The button stays down until a "release" line.
            w_.service<eng::Input>().injectMouseButton(b, c == "press");
            frame();
        } else if (c == "click") {
            click(a);
        } else if (c == "choose") {
            choose(a);
        } else if (c == "drag") {
            drag(a);
        } else if (c == "remember") {
            if (a.size() < 3) bad("remember MARK NAME");
            auto& t = device(a[2])->transform();
            // Keeps position and full rotation under the mark, not under the device's name. The
            // same mark can therefore be compared with another device, and using it again
            // overwrites it.
            remembered_[a[1]] = {t.position(), t.rotation()};
        } else if (c == "where") {
            where(a);
        } else if (c == "clickui") {
            clickui(a);
        } else if (c == "clicktext") {
            clicktext(a);
        } else if (c == "keep") {
            keep(a);
        } else if (c == "track" || c == "mark") {
            // track NAME: its bodies' lowest centre is watched from now on; mark NAME: its pose is kept.
            if (a.size() < 2) bad(c + " NAME");
            eng::Object* o = device(a[1]);
            if (c == "track") {
                // Starts at infinity so that the first height measured replaces it. Tracking the
                // same name again begins afresh.
                lowest_[a[1]] = std::numeric_limits<float>::infinity();
                out("tracking " + a[1]);
            } else {
                const eng::vec3 p = o->transform().position();
                marks_[a[1]] = {p, heading(*o)};
                char buf[200];
                std::snprintf(buf, sizeof buf, "marked %s %.4f %.4f %.4f heading %.3f", a[1].c_str(), p.x, p.y, p.z,
                              heading(*o));
                out(buf);
            }
        } else if (c == "publish") {
            publish(a);
        } else if (c == "browse") {
            browse(a);
        } else if (c == "print" && a.size() >= 2 && a[1] == "tuto") {
            auto* t = tutoengine();
            out("tuto " + std::to_string(tuto::tutostat) + " " + (t && !t->form.empty() ? t->form : "none"));
            printtutolayout();
        } else if (c == "expect" && a.size() >= 3 && a[1] == "tuto") {
            if (std::to_string(tuto::tutostat) != a[2]) fail("tuto " + std::to_string(tuto::tutostat) + ", expected " + a[2]);
        } else if (c == "tuto" && a.size() >= 3 && a[1] == "press") {
            // A real pointer click at the element's centre.
            auto* t = tutoengine();
            if (!t) fail("no tutorial engine");
            // Green and red: the speaker's, or the bubble's when the speaker's is not shown.
            auto shown = [](const eng::Ref<eng::Object>& r) { return r && r->activeInHierarchy(); };
            // Green and red fall back to the bubble's buttons when the speaker's are hidden, so a
            // script need not know which kind of step it is in. Any other word leaves o null and
            // is refused.
            eng::Object* o = a[2] == "green"    ? (shown(t->speakergreenbutton) ? t->speakergreenbutton : t->button1).get()
                             : a[2] == "red"    ? (shown(t->speakerredbutton) ? t->speakerredbutton : t->button2).get()
                             : a[2] == "target" ? t->target.get()
                             : a[2] == "quit"   ? t->quitbutton.get()
                                                : nullptr;
            if (!o) bad("tuto press green|red|target|quit");
            auto* r = o->get<eng::ui::RectTransform>();
            if (!r || !o->activeInHierarchy()) fail(a[2] + " is not shown");
            const glm::vec4 sr = r->screenRect();
            auto& in = w_.service<eng::Input>();
            in.injectMouseMove({sr.x + sr.z / 2, sr.y + sr.w / 2});
            frame();
            in.injectMouseButton(0, true);
            frame();
            in.injectMouseButton(0, false);
            frame();
        } else if ((c == "custom" && a.size() >= 2) || (c == "print" && a.size() >= 3 && a[1] == "custom")) {
            // custom CLASS.VAR VALUE writes as the Manager's write block does (VALUE is the rest of the line);
            // print custom CLASS.VAR prints "custom CLASS.VAR VALUE".
            const std::string& name = c == "custom" ? a[1] : a[2];
            const auto dot = name.find('.');
            // The first dot parts class and variable, so neither is guessed when the dot is
            // missing. Whether the pair exists is checked next, which gives a different message
            // and exit code.
            if (dot == std::string::npos) bad("custom CLASS.VAR [VALUE]");
            const std::string cls = name.substr(0, dot), var = name.substr(dot + 1);
            const auto* f = manager::customvariable(cls, var);
            if (!f) fail("no custom variable " + name);
            if (c == "custom") {
                const auto p = line.find(name) + name.size();
                manager::writecustomtext(cls, var, std::string(eng::text::trim(line.substr(p))));
                frame();
            } else {
                out("custom " + name + " " + customtext(*f));
            }
        } else if (c == "print" && a.size() >= 2 && a[1] == "challenge") {
            printchallenge();
        } else if (c == "expect" && a.size() >= 3 && a[1] == "challenge") {
            // Written as current level, then total, as in "2/5". "print challenge" gives the two
            // numbers the other way round.
            const std::string got = std::to_string(challengehandle::curlevel) + "/" + std::to_string(challengehandle::nlevels);
            if (got != a[2]) fail("challenge " + got + ", expected " + a[2]);
        } else if (c == "expect") {
            expect(a);
        } else if (c == "blocks") {
            scriptblocks::hooks h = blockhooks();
            scriptblocks::command(h, a);
        } else if (c == "type") {
            w_.service<eng::Input>().injectText(line.size() > 5 ? line.substr(5) : "");
            frame();
        } else if (c == "print" && a.size() >= 2 && a[1] == "login") {
            printlogin();
        } else if (c == "signin" && a.size() >= 2 && a[1] == "local") {
            signinlocal();
        } else if (editingcommand(a, line)) {
        } else if (c == "print") {
            // Reached by "print" alone and also by "print WHAT" when no handler knew the word, so
            // a mistyped name yields the device list and not an error.
            for (eng::Object* o : vantormain::systems()) {
                auto p = o->transform().position();
                char buf[160];
                std::snprintf(buf, sizeof buf, "device %s %.3f %.3f %.3f", english(o->get<msystem>()->displayname).c_str(),
                              p.x, p.y, p.z);
                out(buf);
                if (auto* b = o->get<colourbody>()) {
                    auto col = b->bodycolour();
                    std::snprintf(buf, sizeof buf, "colour %s %d %d %d %d", english(o->get<msystem>()->displayname).c_str(),
                                  col.r, col.g, col.b, col.a);
                    out(buf);
                }
                if (auto* t = o->get<text3d>()) out("text " + english(o->get<msystem>()->displayname) + " " + t->thetext);
                if (auto* in = o->get<interpretor>(); in && in->hasprogram())
                    out("blocks " + english(o->get<msystem>()->displayname) + " " +
                        std::to_string(in->myiS._iSis.size()) + (in->isrunning() ? " running" : ""));
                if (auto* py = o->get<ipython>(); py && !py->prog.empty())
                    out("program " + english(o->get<msystem>()->displayname) + " " + py->prog);
            }
        } else if (c == "screenshot") {
            if (a.size() < 2) bad("screenshot FILE");
            // Runs one more frame so that what the last command changed is in the picture.
            frame();
            if (!w_.service<eng::RenderSystem>().saveScreenshot(a[1])) fail("cannot write the screenshot " + a[1]);
            out("screenshot " + a[1]);
        } else {
            bad("unknown command " + c);
        }
    }

    // The editing side's commands: lang CODE, wheel N, toolbox ROW I TEXT (a field typed and
    // left), python (the Python editor on the selection), close python, prefab FILE (a device made an item
    // of the objects library), panel BUTTON (of the object panel), python-run, python-stop, mode player|edit, click-object NAME|DEVICE/PART
    // (pressed where the main camera shows it), touch ID PHASE X Y, print
    // selection|toolbox|undo|editor|console|camera|names|keystats|overlay|panel.
    bool editingcommand(const std::vector<std::string>& a, const std::string& /*line*/) {
        const std::string& c = a[0];
        // Joins the words with single blanks, so a run of blanks in the script becomes one.
        // Commands that must keep them read the raw line instead.
        auto rest = [&](std::size_t from) {
            std::string r;
            for (std::size_t i = from; i < a.size(); ++i) r += (i > from ? " " : "") + a[i];
            return r;
        };
        // Only the main scene takes these; other scenes' commands are found below.
        if (!mainSceneController(w_)) return false;
        auto& v = vm();
        if (c == "lang") {
            if (a.size() < 2) bad("lang CODE");
            language::setlanguage(language::getlanguageindex(a[1]));
            frame();
            out("lang " + language::newlang);
        } else if (c == "wheel") {
            w_.service<eng::Input>().injectScroll(float(num(a, 1)));
            frame();
        } else if (c == "toolbox") {
            if (a.size() < 3) bad("toolbox position|rotation|scale|size|physics|name I TEXT");
            const int i = int(num(a, 2));
            // One vector holds twelve fields: position at 0 to 2, rotation at 3 to 5, scale at 6
            // to 8 and size at 9 to 11. "toolbox rotation 1" is thus field 4. Physics and name
            // have vectors of their own.
            std::vector<eng::Ref<eng::Object>>* fields = &v.tooloboxtransformsif;
            int base = 0;
            if (a[1] == "rotation") base = 3;
            else if (a[1] == "scale") base = 6;
            else if (a[1] == "size") base = 9;
            else if (a[1] == "physics") fields = &v.tooloboxphysicsif;
            else if (a[1] == "name") fields = &v.tooloboxlabelsif;
            else if (a[1] != "position") bad("unknown toolbox row " + a[1]);
            const std::size_t k = std::size_t(base + i);
            if (k >= fields->size() || !(*fields)[k].get()) fail("no toolbox field " + a[1] + " " + a[2]);
            auto* f = (*fields)[k].get()->get<eng::ui::InputField>();
            const std::string text = rest(3);
            // The text is set without a change event and the end-of-editing event is then fired
            // once, so the edit is applied one time, as when a user leaves the field.
            f->setTextWithoutNotify(text);
            f->onEndEdit.invoke(text);
            frame();
        } else if (c == "python") {
            v.python();
            // The editor opens in a later frame, so up to 30 are run while watching the flag that
            // tells it is up.
            for (int n = 0; n < 30 && !vantormain::inpythonedit; ++n) frame();
            if (!vantormain::inpythonedit) fail("the Python editor did not open");
            if (auto* o = v.pythoncodeeditor.get())
                if (auto* ce = o->get<eng::widgets::CodeEditor>()) {
                    ce->focus();
                    // The caret goes to the end of the text, so a following "type" appends to the
                    // program instead of writing into its beginning.
                    ce->setCaretPosition(int(ce->text().size()));
                }
            frame();
            out("python editor open");
        } else if (c == "click-object") {
            if (a.size() < 2) bad("click-object NAME|DEVICE/PART");
            eng::Object* o = target(a[1]);
            auto* cam = eng::Camera::main(w_);
            if (!cam) fail("no main camera");
            eng::vec3 at = o->transform().position();
            // The centre of what is drawn is preferred to the object's own position, because an
            // object's origin need not lie on its visible shape.
            if (auto* r = o->get<eng::Renderer>()) at = r->bounds().center;
            const eng::vec3 sp = cam->worldToScreenPoint(at);
            // Besides the depth, the coordinates must be finite numbers before they are injected
            // as a pointer position.
            if (!(sp.z > 0) || !std::isfinite(sp.x) || !std::isfinite(sp.y)) fail(a[1] + " is behind the camera");
            auto& in = w_.service<eng::Input>();
            in.injectMouseMove({sp.x, sp.y});
            frame();
            in.injectMouseButton(0, true);
            frame();
            in.injectMouseButton(0, false);
            frame();
            char buf[160];
            std::snprintf(buf, sizeof buf, "clicked %s at %.0f %.0f", a[1].c_str(), sp.x, sp.y);
            out(buf);
        } else if (c == "prefab") {
            // A device from a prefab file made an item of the objects library, as the scene's own items are.
            if (a.size() < 2) bad("prefab FILE");
            auto* k = kit();
            if (!k) bad("prefab needs the editing kit");
            lands::registertypes();  // the device kinds a prefab names
            auto r = eng::prefab::buildFile(w_, a[1]);
            if (!r) fail("prefab " + a[1] + ": " + r.error);
            eng::Object* t = r.root();
            // The object serves as a pattern for copies and is no part of the scene, so it is
            // switched off before it is added to the library.
            t->setActive(false);
            auto& libs = k->libraries();
            libs.addTemplate(libs.find("[FR]Objets[EN]Objects"), *t);
            vantormain::librarytemplates.push_back(t->ref());
            frame();
            out("library item " + t->name());
        } else if (c == "panel" && a.size() >= 2) {
            // A button of the object panel by name: clone, delete, gizmo, fit.
            eng::Object* p = v.objectpanel.get();
            eng::Object* b = nullptr;
            if (p)
                p->walk([&](eng::Object& o) {
                    if (!b && o.name() == a[1] && o.get<eng::ui::Button>()) b = &o;
                    return !b;
                });
            if (!b) fail("no object panel button " + a[1]);
            if (!b->activeInHierarchy()) fail("the object panel's " + a[1] + " button is hidden");
            b->get<eng::ui::Button>()->onClick.invoke();
            frames(3);
        } else if (c == "mode") {
            if (a.size() < 2 || (a[1] != "player" && a[1] != "edit")) bad("mode player|edit");
            // Both directions only raise a request that is taken up in the following frames. The
            // line printed afterwards gives the mode really in effect, so a change that did not
            // happen is visible.
            if (a[1] == "player")
                v.pleaselaunchplayer = true;
            else
                vantormain::pleaseseteditmode = true;
            frames(3);
            out(std::string("mode ") + (vantormain::playermode ? "player" : "edit"));
        } else if (c == "touch") {
            if (a.size() < 5) bad("touch ID began|moved|stationary|ended|canceled X Y");
            static const std::pair<const char*, eng::TouchPhase> phases[] = {
                {"began", eng::TouchPhase::Began},
                {"moved", eng::TouchPhase::Moved},
                {"stationary", eng::TouchPhase::Stationary},
                {"ended", eng::TouchPhase::Ended},
                {"canceled", eng::TouchPhase::Canceled}};
            const eng::TouchPhase* ph = nullptr;
            for (auto& [n, p] : phases)
                if (a[2] == n) ph = &p;
            if (!ph) bad("unknown touch phase " + a[2]);
            w_.service<eng::Input>().injectTouch(int(num(a, 1)), *ph, {float(num(a, 3)), float(num(a, 4))});
            frame();
        } else if (c == "python-run" || c == "python-stop") {
            // The Python editor's own run and stop buttons.
            eng::Object* p = v.pythoncanvas.get();
            eng::Object* b = nullptr;
            if (p)
                p->walk([&](eng::Object& o) {
                    // Cuts the seven characters of "python-", which leaves "run" or "stop", the
                    // object name of the button.
                    if (!b && o.name() == c.substr(7) && o.get<eng::ui::Button>()) b = &o;
                    return !b;
                });
            if (!b || !b->activeInHierarchy()) fail("no " + c.substr(7) + " button in the Python editor");
            b->get<eng::ui::Button>()->onClick.invoke();
            frames(3);
        } else if (c == "close" && a.size() >= 2 && a[1] == "python") {
            // Closing is a request too, so three frames run before the state is read. The command
            // does not fail if the editor stays open; the printed line tells.
            vantormain::pleaseexitpython = true;
            frames(3);
            out(vantormain::inpythonedit ? "python editor still open" : "python editor closed");
        } else if (c == "print" && a.size() >= 2) {
            const std::string& what = a[1];
            if (what == "bodies" && a.size() >= 3) {
                // Each body of the device: its object's name and world position.
                for (auto* b : device(a[2])->getAllInChildren<eng::RigidBody>(true)) {
                    const eng::vec3 p = b->transform().position();
                    char buf[200];
                    std::snprintf(buf, sizeof buf, "body %s %.4f %.4f %.4f", b->object().name().c_str(), p.x, p.y, p.z);
                    out(buf);
                }
            } else if (what == "selection") {
                std::string l = "selection";
                for (auto& r : vantormain::selectedObjects)
                    if (auto* o = r.get()) l += " " + english(o->get<msystem>() ? o->get<msystem>()->displayname : o->name());
                out(l);
            } else if (what == "toolbox") {
                auto row = [&](const char* name, std::vector<eng::Ref<eng::Object>>& f, int from, int n) {
                    std::string l = std::string("toolbox ") + name;
                    // Stops at the end of the vector and passes over missing fields, so a row may
                    // print fewer values than asked for. A reader should not rely on a fixed
                    // number of words.
                    for (int i = from; i < from + n && i < int(f.size()); ++i)
                        if (auto* o = f[std::size_t(i)].get()) l += " " + o->get<eng::ui::InputField>()->text();
                    out(l);
                };
                row("position", v.tooloboxtransformsif, 0, 3);
                row("rotation", v.tooloboxtransformsif, 3, 3);
                row("scale", v.tooloboxtransformsif, 6, 3);
                row("size", v.tooloboxtransformsif, 9, 3);
                row("physics", v.tooloboxphysicsif, 0, 4);
                row("name", v.tooloboxlabelsif, 0, 1);
            } else if (what == "undo") {
                out("undo " + std::to_string(v.undos.size()));
            } else if (what == "editor") {
                std::string t;
                if (auto* o = v.pythoncodeeditor.get())
                    if (auto* ce = o->get<eng::widgets::CodeEditor>()) t = ce->text();
                // The highlighted line is printed as the editor counts it, with -1 where there is
                // no editor to ask. "expect highlight" adds 1, so its numbers are one higher than
                // the ones shown here.
                int hl = -1;
                if (auto* o = v.pythoncodeeditor.get())
                    if (auto* ce = o->get<eng::widgets::CodeEditor>()) hl = ce->highlightedLine();
                // Line breaks become "|" so that the whole program stays on one output line, which
                // a watch can then compare and split by lines.
                for (auto& ch : t)
                    if (ch == '\n') ch = '|';
                out("editor " + t);
                out("highlight " + std::to_string(hl));
            } else if (what == "console") {
                std::string t = v.pconsole;
                for (auto& ch : t)
                    if (ch == '\n') ch = '|';
                out("console " + t);
            } else if (what == "camera") {
                if (auto* cam = eng::Camera::main(w_)) {
                    auto p = cam->transform().position();
                    char buf[120];
                    std::snprintf(buf, sizeof buf, "camera %.3f %.3f %.3f", p.x, p.y, p.z);
                    out(buf);
                }
            } else if (what == "session") {
                // The master's state is looked at first, then a client that is connected or still
                // waiting. A missing code or slot prints as "-", which keeps the number of words
                // constant.
                if (v.isremotesession > 0)
                    out("session master " + std::to_string(v.isremotesession) + " code " +
                        (v.sessioncode.empty() ? "-" : v.sessioncode) + " slots " + std::to_string(vantormain::gnremote) +
                        " relay " + std::to_string(v.Remote ? v.Remote->wssessionid : 0));
                else if (vantormain::multiuserclientconnected > 0 || vantormain::waitformultiusersessionconnection)
                    out("session client " + std::to_string(vantormain::multiuserclientconnected) + " slot " +
                        (v.remoteclientslot.empty() ? "-" : v.remoteclientslot));
                else
                    out("session none");
            } else if (what == "sessionui") {
                // The session's widgets: which icon shows, the code beside the master's, the play-only load
                // button, the open message boxes, and the shown icon's activity bar (value and colour).
                auto on = [](const eng::Ref<eng::Object>& o) { return o.get() && o.get()->activeInHierarchy() ? "1" : "0"; };
                std::string code = "-";
                if (auto* o = v.multiusercodeinputtext.get())
                    if (auto* t = o->get<eng::ui::Text>(); t && !t->text().empty()) code = t->text();
                std::string bar = "-";
                if (eng::Object* o = w_.findWithTag("webphase"))
                    if (auto* sb = o->get<eng::ui::Scrollbar>()) {
                        const eng::Color c = sb->colors().normalColor;
                        // Compares with the exact colours the bar is given. Any other colour, a
                        // blend included, is called plain.
                        const char* name = c == eng::Color{0, 1, 0, 1} ? "green" : c == eng::Color{1, 0.5f, 0, 1} ? "orange" : "plain";
                        char buf[64];
                        std::snprintf(buf, sizeof buf, "%.2f %s", sb->value(), name);
                        bar = buf;
                    }
                out(std::string("sessionui webicon ") + on(v.webicon) + " code " + code + " webiconclient " +
                    on(v.webiconclient) + " load " + on(v.playeronlyloadbutton) + " boxes " +
                    std::to_string(eng::widgets::MessageBox::openCount(w_)) + " phase " + bar);
            } else if (what == "keys") {
                // The key row a slot's devices read on the master; without SLOT, every slot of the session.
                const int first = a.size() >= 3 ? int(num(a, 2)) : 1;
                const int last = a.size() >= 3 ? first : std::max(1, int(vantormain::gnremote));
                // Slots are limited to 1 to 8 before they are turned into an index. The table is
                // flat with COUNT entries a slot, so slot 2 starts at index COUNT.
                if (first < 1 || last > 8) bad("print keys SLOT (1 to 8)");
                for (int slot = first; slot <= last; ++slot) {
                    std::string l = "keys " + std::to_string(slot) + " ";
                    for (int i = 0; i < keystats::COUNT; ++i)
                        l += char('0' + (vantormain::remotekeystats[std::size_t((slot - 1) * keystats::COUNT + i)] ? 1 : 0));
                    out(l);
                }
            } else if (what == "remote") {
                if (!v.Remote) {
                    out("remote none");
                } else {
                    out("remote sent " + std::to_string(v.Remote->framessent) + " received " +
                        std::to_string(v.Remote->framesreceived) + " last " + std::to_string(v.Remote->wslastintramenum) +
                        " buffer " + std::to_string(v.Remote->frames.size()));
                }
            } else if (what == "peers") {
                // The WebRTC peers of this process: slot, phase read, routine step, channel open.
                auto line = [&](orbeckwebrtc& p) {
                    out("peer " + std::to_string(p.slot + 1) + " phase " + std::to_string(p.gphase) + " step " +
                        std::to_string(p.routinestep()) + " open " + (p.channelopen() ? "1" : "0"));
                };
                if (v.Remote) {
                    for (auto& x : v.Remote->irtcs) if (auto* p = x.get()) line(*p);
                    if (auto* p = v.Remote->clientrtc.get()) line(*p);
                }
            } else if (what == "mylog") {
                // The debug log panel's lines (--debug-log).
                const std::string t = mylog::text();
                std::size_t start = 0;
                for (std::size_t p; (p = t.find('\n', start)) != std::string::npos; start = p + 1)
                    out("mylog " + t.substr(start, p - start));
            } else if (what == "members") {
                // The names the overlay shows for the session's devices, with their status.
                const bool master = v.isremotesession > 0;
                // Master and client keep separate sets of arrays. Whichever is chosen, one index i
                // belongs to the same device in all of its arrays, so the choice must be the same
                // on each line below.
                const auto& ms = master ? v.remotems : v.remoteclientms;
                for (std::size_t i = 0; i < ms.size(); ++i) {
                    auto* m = ms[i].get() ? ms[i].get()->get<msystem>() : nullptr;
                    const std::int32_t c = master ? v.remotemsclients[i] : v.remotemsclientsclient[i];
                    // A place with no device, or with a negative client number, is unused and not
                    // printed. Client numbers count from 0 and are shown from 1.
                    if (!m || c < 0) continue;
                    const std::string name = master ? v.remotemsdisplayname[i] : v.remoteclientmsdisplayname[i];
                    const std::int32_t st = master ? v.remotemsstatus[i] : v.remotemsclientstatus[i];
                    out("member " + std::to_string(c + 1) + " " + m->displayname + " status " + std::to_string(st) +
                        " name " + (name.empty() ? "-" : name));
                }
            } else if (what == "keystats") {
                // The 41 watched keys as 0/1, then the pressed indexes.
                std::string l = "keystats ", on;
                for (int i = 0; i < keystats::COUNT; ++i) {
                    // Each state is 0 or 1, so adding it to the character '0' gives its digit. The
                    // list of pressed indexes is gathered in the same pass and put behind the row.
                    l += char('0' + keystats::keystat[std::size_t(i)]);
                    if (keystats::keystat[std::size_t(i)]) on += " " + std::to_string(i);
                }
                out(l + on);
            } else if (what == "overlay") {
                eng::Camera* cam = eng::Camera::main(w_);
                const int sw = cam ? cam->pixelWidth() : 0, sh = cam ? cam->pixelHeight() : 0;
                for (const auto& it : v.overlayitems(sw, sh)) {
                    char buf[120];
                    std::snprintf(buf, sizeof buf, "overlay %d %.0f %.0f %.0f %.0f ", it.style, it.x, it.y, it.w, it.h);
                    out(buf + it.text);
                }
            } else if (what == "panel") {
                auto on = [](const eng::Ref<eng::Object>& r) { return r.get() && r.get()->activeInHierarchy(); };
                auto label = [](const eng::Ref<eng::Object>& r) -> std::string {
                    if (auto* o = r.get())
                        if (auto* t = o->getInChildren<eng::ui::Text>(true)) return t->text();
                    return "";
                };
                std::string l = "panel ";
                // A hidden panel has nothing more to tell. It still returns true, since the
                // command was understood; false would lead on to the device list.
                if (!on(v.objectpanel)) {
                    out(l + "hidden");
                    return true;
                }
                l += english(label(v.panelobjectname));
                l += std::string(" clone ") + (on(v.clonebutton) ? "1 " + label(v.clonebutton) : "0");
                l += std::string(" program ") + (on(v.progpanel) ? "1" : "0");
                if (on(v.progpanel)) {
                    // The kind is -1 while the drop-down is hidden, which cannot be mistaken for
                    // one of its rows, as those count from 0.
                    int kind = -1;
                    if (auto* o = v.progdropdownobj.get())
                        if (auto* d = o->get<eng::ui::Dropdown>(); d && o->activeInHierarchy()) kind = d->value();
                    l += " kind " + std::to_string(kind);
                    l += std::string(" edit ") + (on(v.progeditbutton) ? "1" : "0");
                    l += std::string(" load ") + (on(v.progloadbutton) ? "1" : "0");
                    l += std::string(" save ") + (on(v.progsavebutton) ? "1" : "0");
                    l += std::string(" running ") + (on(v.progrunning) ? "1" : "0");
                    l += std::string(" notrunning ") + (on(v.prognotrunning) ? "1" : "0");
                }
                l += std::string(" toolbox ") + (on(v.objecttoolbox) ? "1" : "0");
                l += " gizmo " + (v.activeGizmo.empty() ? std::string("none") : v.activeGizmo);
                out(l);
            } else if (what == "player") {
                // The player toolbar: the sub-mode buttons shown (the chosen one starred), Play/Stop lit, the
                // split and whether the I/O panel is in the player panel.
                auto on = [](const eng::Ref<eng::Object>& r) { return r.get() && r.get()->activeInHierarchy(); };
                // The marker sits inside its button, so the button's visibility is read from the
                // marker's parent and the choice from the marker itself. A chosen block mode
                // prints as " blocks*", a hidden button as nothing.
                auto mode = [&](const char* name, const eng::Ref<eng::Object>& marker) -> std::string {
                    eng::Object* m = marker.get();
                    if (!m || !m->parent() || !m->parent()->activeInHierarchy()) return "";
                    return std::string(" ") + name + (m->activeSelf() ? "*" : "");
                };
                std::string l = std::string("player ") + (on(v.playtoolbox) ? "toolbar" : on(v.onlyplaytoolbox) ? "playonly" : "none");
                l += mode("manual", v.pmanualmode) + mode("blocks", v.pscratchmode) + mode("python", v.ppythonmode);
                l += std::string(" run ") + (vantormain::playmodeisrun ? "1" : "0");
                char buf[32];
                std::snprintf(buf, sizeof buf, " split %.2f", double(v.splitpos));
                l += buf;
                l += std::string(" ios ") + (v.inios ? "1" : "0");
                out(l);
            } else if (what == "lesson") {
                lesson();
            } else if (what == "texts") {
                for (eng::ui::Text* t : showntexts()) out("text " + t->object().name() + " " + t->text());
            } else if (what == "names") {
                for (eng::Object* o : vantormain::systems()) out("name " + english(o->get<msystem>()->displayname));
            } else {
                // Hands an unknown word back, so command() can still treat it as a plain "print".
                return false;
            }
        } else {
            return false;
        }
        return true;
    }

    // A device by its display name, or one of its parts as DEVICE/PART.
    eng::Object* target(const std::string& name) {
        // Cut at the first slash, so what follows is a single part name and may itself contain
        // slashes. Without a slash the whole device is meant.
        const auto slash = name.find('/');
        if (slash == std::string::npos) return device(name);
        eng::Object* root = device(name.substr(0, slash));
        const std::string part = name.substr(slash + 1);
        eng::Object* found = nullptr;
        root->walk([&](eng::Object& o) {
            if (!found && o.name() == part) found = &o;
            return !found;
        });
        if (!found) fail("no part " + part + " in " + name.substr(0, slash));
        return found;
    }

    // A published variable as "true"/"false", a number in its shortest round-trip form, or its text.
    static std::string customtext(const eng::reflect::Member& f) {
        // Read with a null object, so the member has to be a static one. The casts by pointer give
        // null for another type, which lets the types be tried in turn.
        const std::any v = f.get(nullptr);
        if (const bool* b = std::any_cast<bool>(&v)) return *b ? "true" : "false";
        char buf[64];
        // Shortest text that reads back the same value, without an exponent for plain numbers (40, not 4e+01).
        if (const float* x = std::any_cast<float>(&v)) return std::string(buf, std::to_chars(buf, buf + sizeof buf, *x).ptr);
        if (const double* x = std::any_cast<double>(&v)) return std::string(buf, std::to_chars(buf, buf + sizeof buf, *x).ptr);
        if (const std::int32_t* i = std::any_cast<std::int32_t>(&v)) return std::to_string(*i);
        if (const std::string* t = std::any_cast<std::string>(&v)) return *t;
        // A type not listed above prints as an empty text and does not fail.
        return "";
    }

    // An element drawn above a tutorial from another parent (the player's Stop while Play is in effect, a
    // step's lifted target) is still named by a path through its own parent.
    eng::Object* lifted(eng::Object* home, const std::string& name) {
        // Pairs of a moved element and the parent it came from. A match needs that parent and the
        // name, so two elements of the same name under different parents are not confused.
        std::vector<std::pair<eng::Object*, eng::Object*>> away;
        if (vantormain* v = mainSceneController(w_)) away.push_back({v->stopbuttonfortuto.get(), v->saveparent.get()});
        if (tuto* t = tutoengine())
            if (highlightui* h = t->highlight()) away.push_back({t->lasto.get(), h->saveparent.get()});
        for (auto [o, from] : away)
            if (o && from == home && o->name() == name) return o;
        return nullptr;
    }

    tuto* tutoengine() {
        auto all = w_.allOfType<tuto>();
        return all.empty() ? nullptr : all.front();
    }
    // "tuto layout NAME X Y W H" in window pixels (top-left origin) for each element shown.
    void printtutolayout() {
        // Having no tutorial is normal in many scenes, so this returns silently. It is also called
        // from the trace and from "print tuto", where the line before already tells the state.
        auto* t = tutoengine();
        if (!t) return;
        for (const auto& b : t->layout()) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "tuto layout %s %.0f %.0f %.0f %.0f", b.name.c_str(), b.x, b.y, b.w, b.h);
            out(buf);
        }
    }

    // "challenge NLEVELS CURLEVEL aborted=0|1", then each shown chronometer.
    void printchallenge() {
        out("challenge " + std::to_string(challengehandle::nlevels) + " " + std::to_string(challengehandle::curlevel) +
            " aborted=" + (challengehandle::aborted ? "1" : "0"));
        auto all = w_.allOfType<challengehandle>();
        if (all.empty()) return;
        for (std::size_t k = 0; k < all.front()->chornos.size(); ++k) {
            const auto& o = all.front()->chornos[k];
            // Hidden chronometers are skipped but keep their number, so "chrono 2" is the same one
            // whether or not the earlier ones are shown.
            if (!o || !o->activeSelf()) continue;
            auto* t = o->getInChildren<eng::ui::Text>(true);
            out("chrono " + std::to_string(k) + " " + (t ? t->text() : std::string()));
        }
    }

    void expect(const std::vector<std::string>& a) {
        if (a.size() < 2) bad("expect WHAT ...");
        auto rest = [&](std::size_t from) {
            std::string r;
            for (std::size_t i = from; i < a.size(); ++i) r += (i > from ? " " : "") + a[i];
            return r;
        };
        const std::string& k = a[1];
        if (k == "pose") {
            if (a.size() < 6) bad("expect pose NAME x y z [tol]");
            double tol = a.size() >= 7 ? num(a, 6) : 0.01;
            auto p = device(a[2])->transform().position();
            double x = num(a, 3), y = num(a, 4), z = num(a, 5);
            // The tolerance holds for each axis on its own, 0.01 by default. A device off by 0.009
            // on all three axes still passes, though its distance is about 0.016.
            if (std::fabs(p.x - x) > tol || std::fabs(p.y - y) > tol || std::fabs(p.z - z) > tol) {
                char buf[200];
                std::snprintf(buf, sizeof buf, "%s is at %.3f %.3f %.3f, not %.3f %.3f %.3f", a[2].c_str(), p.x, p.y,
                              p.z, x, y, z);
                fail(buf);
            }
        } else if (k == "at" || k == "moved") {
            // expect at NAME MARK [tol]: the device stands where it stood at "remember MARK" (position within
            // tol metres, default 0.005, and heading within 1 degree); expect moved NAME MARK: it does not.
            if (a.size() < 4) bad("expect " + k + " NAME MARK [tol]");
            auto it = remembered_.find(a[3]);
            if (it == remembered_.end()) bad("nothing remembered as " + a[3]);
            auto& t = device(a[2])->transform();
            const double tol = a.size() >= 5 ? num(a, 4) : 0.005;
            const double dist = glm::length(t.position() - it->second.position);
            // The angle of the rotation that leads from the remembered pose to the present one,
            // about whatever axis. A device that tipped over counts as turned, even if it still
            // heads the same way.
            const double turn = glm::degrees(glm::angle(glm::normalize(t.rotation() * glm::inverse(it->second.rotation))));
            // Two opposite quaternions describe the same rotation, so the angle can come out as
            // 359 degrees where 1 is meant. The shorter way is taken.
            const double turned = std::min(turn, 360 - turn);
            const bool same = dist <= tol && turned <= 1;
            // "at" and "moved" share one test with opposite results. "moved" is met as soon as
            // either the position or the rotation has left its tolerance.
            if (same != (k == "at")) {
                char buf[200];
                std::snprintf(buf, sizeof buf, "%s is %.4f m and %.2f degrees from %s", a[2].c_str(), dist, turned,
                              a[3].c_str());
                fail(buf);
            }
        } else if (k == "toolbox") {
            // expect toolbox NAME: the toolbox shows the device's position (in the toolbox's unit) and
            // rotation now, as its fields would after a fresh selection.
            if (a.size() < 3) bad("expect toolbox NAME");
            auto& v = vm();
            eng::Object* o = device(a[2]);
            // The toolbox shows the selected device, so the comparison makes sense only if this
            // one is selected and no other is.
            if (vantormain::selectedObjects.size() != 1 || vantormain::selectedObjects[0].get() != o)
                fail(a[2] + " is not the one selected device");
            const glm::vec3 p = o->transform().position(), e = o->transform().eulerAngles();
            for (int i = 0; i < 6; ++i) {
                auto* fo = std::size_t(i) < v.tooloboxtransformsif.size() ? v.tooloboxtransformsif[std::size_t(i)].get() : nullptr;
                auto* f = fo ? fo->get<eng::ui::InputField>() : nullptr;
                std::optional<double> got;
                if (f) got = eng::text::parseDouble(f->text());
                // Positions are converted to the toolbox's unit, while angles are compared in
                // degrees. Fields 0 to 2 are the position and 3 to 5 the rotation.
                const double want = i < 3 ? v.todist(p[i]) : e[i - 3];
                // A missing field or a text that is no number counts as a huge difference and so
                // fails below, where the message shows what the field holds.
                double diff = got ? std::fabs(*got - want) : 1e9;
                // Angles are compared around the circle. A field showing 359.99 for a device at
                // 0.01 differs by 359.98, and the shorter way is 0.02, within the limit of 0.05.
                if (i >= 3 && got) diff = std::min(std::fmod(diff, 360.0), 360 - std::fmod(diff, 360.0));
                if (diff > (i < 3 ? 0.001 : 0.05)) {
                    char buf[200];
                    std::snprintf(buf, sizeof buf, "toolbox %s %d shows %s, the device is at %.4f", i < 3 ? "position" : "rotation",
                                  i % 3, f ? f->text().c_str() : "nothing", want);
                    fail(buf);
                }
            }
        } else if (k == "lit" || k == "switched") {
            // expect lit DEVICE/PART 0|1: the bulb part glows (or not); expect switched DEVICE/PART 0|1: the
            // switch part is on (or off).
            if (a.size() < 4) bad("expect " + k + " DEVICE/PART 0|1");
            eng::Object* o = target(a[2]);
            bool on = false;
            if (k == "lit") {
                auto* b = o->getInChildren<diag_bulb>(true);
                if (!b) fail(a[2] + " has no bulb");
                on = b->level > 20;
            } else {
                auto* sw = o->getInChildren<diag_switch>(true);
                if (!sw) fail(a[2] + " has no switch");
                on = sw->stat;
            }
            if (on != (a[3] == "1")) fail(a[2] + (on ? " is on" : " is off"));
        } else if (k == "language") {
            if (a.size() < 3) bad("expect language CODE");
            expectlanguage(a[2]);
        } else if (k == "text" || k == "notext") {
            // expect text REGEX: some shown text matches the whole expression; expect notext REGEX: none does.
            if (a.size() < 3) bad("expect " + k + " REGEX");
            // regex_match wants the whole text to fit, so a part of a label needs ".*" around it.
            // The words are joined again with single blanks before the pattern is built.
            const std::regex re(rest(2));
            std::string hit;
            for (eng::ui::Text* t : showntexts())
                if (std::regex_match(t->text(), re) && hit.empty()) hit = t->text();
            if (k == "text" && hit.empty()) fail("no shown text matches " + rest(2));
            if (k == "notext" && !hit.empty()) fail("\"" + hit + "\" is shown");
        } else if (k == "fits" || k == "shown") {
            // expect fits PATH: the element's text lies inside its box (no line drawn outside it);
            // expect shown PATH 0|1: the element is shown or not. PATH as for clickui.
            if (a.size() < 3 || (k == "shown" && a.size() < 4)) bad("expect " + k + " PATH" + (k == "shown" ? " 0|1" : ""));
            eng::Object* o = element(a[2]);
            const bool on = o && o->activeInHierarchy();
            if (k == "shown") {
                if (on != (a[3] == "1")) fail(a[2] + (on ? " is shown" : " is not shown"));
            } else {
                if (!on) fail("no shown element " + a[2]);
                auto* t = o->getInChildren<eng::ui::Text>();
                if (!t) fail(a[2] + " has no text");
                // Compares the size the laid-out text needs with the size of its box. Half a pixel
                // is allowed for rounding: 100.4 in a box of 100 passes, 100.6 does not.
                const glm::vec2 need = t->layout().contentSize(), box = t->rectTransform().size();
                if (need.x > box.x + 0.5f || need.y > box.y + 0.5f) {
                    char buf[200];
                    std::snprintf(buf, sizeof buf, "the text of %s needs %.0f x %.0f in a box of %.0f x %.0f", a[2].c_str(),
                                  need.x, need.y, box.x, box.y);
                    fail(buf);
                }
            }
        } else if (k == "below") {
            if (a.size() < 4) bad("expect below NAME y");
            auto p = device(a[2])->transform().position();
            if (!(p.y < num(a, 3))) fail(a[2] + " is at y " + std::to_string(p.y));
        } else if (k == "heading") {
            if (a.size() < 5) bad("expect heading NAME deg tol");
            const double h = heading(*device(a[2]));
            // heading() gives -180 to 180, but the script may write 350. With a heading of 2 the
            // difference is -348, which anglediff() turns into 12, so a tolerance of 15 accepts
            // it.
            if (!(std::fabs(anglediff(h, num(a, 3))) <= num(a, 4)))
                fail(a[2] + " heads " + std::to_string(h) + " degrees, not " + a[3] + " within " + a[4]);
        } else if (k == "lowest") {
            if (a.size() < 4) bad("expect lowest NAME y");
            // Looked up by the name as "track" was given it. Another spelling of the same device
            // is not found and ends as a script error.
            auto it = lowest_.find(a[2]);
            if (it == lowest_.end()) bad(a[2] + " is not tracked");
            if (!(it->second >= num(a, 3))) fail("a body of " + a[2] + " went down to y " + std::to_string(it->second));
        } else if (k == "marked") {
            // The device where "mark" found it: within TOL metres, its heading within a tenth of a degree.
            if (a.size() < 4) bad("expect marked NAME tol");
            auto it = marks_.find(a[2]);
            if (it == marks_.end()) bad(a[2] + " is not marked");
            eng::Object* o = device(a[2]);
            const eng::vec3 p = o->transform().position();
            const double d = glm::length(p - it->second.first), dh = anglediff(heading(*o), it->second.second);
            // Both limits are written as negated comparisons, so a position or heading that is not
            // a number fails instead of passing.
            if (!(d <= num(a, 3)) || !(std::fabs(dh) <= 0.1)) {
                char buf[240];
                std::snprintf(buf, sizeof buf, "%s is at %.4f %.4f %.4f heading %.3f, %.4f m and %.3f degrees from its mark",
                              a[2].c_str(), p.x, p.y, p.z, heading(*o), d, dh);
                fail(buf);
            }
        } else if (k == "upright") {
            // The device's up axis within DEG degrees of the world's (roll and pitch, whatever its heading).
            if (a.size() < 4) bad("expect upright NAME deg");
            const eng::vec3 up = device(a[2])->transform().rotation() * eng::vec3(0, 1, 0);
            // The y part of the turned up axis is the cosine of the tilt: 0.966 means about 15
            // degrees. Rounding can push it just past 1, where acos gives no number, so it is
            // clamped first.
            const double tilt = glm::degrees(std::acos(std::clamp(double(up.y), -1.0, 1.0)));
            if (!(tilt <= num(a, 3))) fail(a[2] + " is tilted by " + std::to_string(tilt) + " degrees");
        } else if (k == "ports") {
            // The ports of the device's brick motors, then of its brick sensors, in the order the device holds them.
            if (a.size() < 3) bad("expect ports NAME PORT...");
            eng::Object* o = device(a[2]);
            std::string want, got;
            for (std::size_t i = 3; i < a.size(); ++i) want += " " + a[i];
            // Motors come before sensors, each group in the device's own order, and both texts are
            // built with a blank before each number. The comparison is of the whole list, so a
            // missing or extra port fails too.
            for (auto* m : o->getAllInChildren<legomotor>()) got += " " + std::to_string(m->port);
            for (auto* b : o->getAllInChildren<bricksensor>()) got += " " + std::to_string(b->port);
            if (got != want) fail(a[2] + " has ports" + got + ", not" + want);
        } else if (k == "selection") {
            // The selected devices, in order (none: nothing selected).
            std::vector<std::string> want(a.begin() + 2, a.end()), got;
            for (auto& w : want)
                for (char& ch : w)
                    if (ch == '_') ch = ' ';
            for (auto& r : vantormain::selectedObjects)
                if (auto* o = r.get()) got.push_back(o->get<msystem>() ? english(o->get<msystem>()->displayname) : o->name());
            // Order and number must both agree, unlike for "expect highlighted". No names after
            // "selection" demands that nothing is selected.
            if (got != want) {
                std::string l;
                for (auto& g : got) l += " " + g;
                fail("selection is" + (l.empty() ? std::string(" empty") : l));
            }
        } else if (k == "framed") {
            // The main camera frames the device: the centre of its drawn parts near the middle of the view.
            if (a.size() < 3) bad("expect framed NAME");
            eng::Object* o = device(a[2]);
            eng::Camera* cam = eng::Camera::main(w_);
            if (!cam) fail("no camera");
            std::optional<eng::Bounds> box;
            for (eng::Renderer* r : o->getAllInChildren<eng::Renderer>()) {
                if (!r->isActiveAndEnabled() || !r->object().get<eng::MeshFilter>()) continue;
                if (!box) box = r->bounds();
                else {
                    box->encapsulate(r->bounds().min());
                    box->encapsulate(r->bounds().max());
                }
            }
            // A device that draws nothing is judged by its own position.
            const glm::vec3 c = box ? box->center : o->transform().position();
            const glm::vec3 s = cam->worldToScreenPoint(c);
            const float w = float(cam->pixelWidth()), h = float(cam->pixelHeight());
            // Allows a tenth of the view's size to either side of the middle: on a view 1000 wide,
            // x must lie between 400 and 600. A point behind the camera fails whatever its
            // coordinates.
            if (!(s.z > 0) || std::fabs(s.x - w / 2) > w * 0.1f || std::fabs(s.y - h / 2) > h * 0.1f) {
                auto p = cam->transform().position();
                char buf[220];
                std::snprintf(buf, sizeof buf, "%s is at %.0f %.0f on a %.0f x %.0f view (camera at %.2f %.2f %.2f)",
                              a[2].c_str(), s.x, s.y, w, h, p.x, p.y, p.z);
                fail(buf);
            }
        } else if (k == "iopanel") {
            if (a.size() < 4) bad("expect iopanel NAME 0|1");
            auto* m = device(a[2])->get<msystem>();
            const bool shown = m->ios.get() && m->ios.get()->activeInHierarchy();
            if ((shown ? "1" : "0") != a[3]) fail(a[2] + std::string("'s I/O panel is ") + (shown ? "shown" : "not shown"));
        } else if (k == "iorows") {
            // expect iorows NAME N: N part rows of the device's I/O panel shown, each drawn inside the
            // object toolbox where the panel is docked.
            if (a.size() < 4) bad("expect iorows NAME N");
            auto* m = device(a[2])->get<msystem>();
            eng::Object* panel = m->ios.get();
            eng::Object* box = w_.find("objecttoolbox");
            auto* boxrt = box ? box->get<eng::ui::RectTransform>() : nullptr;
            if (!panel || !boxrt) fail(a[2] + " has no docked I/O panel");
            const glm::vec4 b = boxrt->screenRect();
            int rows = 0;
            std::string outside;
            panel->walk([&](eng::Object& o) {
                if (!o.activeInHierarchy() || !o.get<eng::ui::Graphic>()) return true;
                // Rows are counted by the graphic that bears this object name, one to a row. The
                // other graphics are only checked for their place.
                if (o.name() == "(itemname)") ++rows;
                if (auto* rt = o.get<eng::ui::RectTransform>()) {
                    const glm::vec4 r = rt->screenRect();
                    // A rectangle may stick out by half a pixel before it counts as outside. Only
                    // the first offender is kept for the message, but the walk goes on so that the
                    // row count is complete.
                    if (r.x < b.x - 0.5f || r.y < b.y - 0.5f || r.x + r.z > b.x + b.z + 0.5f || r.y + r.w > b.y + b.w + 0.5f)
                        if (outside.empty()) outside = o.name();
                }
                return true;
            });
            if (double(rows) != num(a, 3)) fail(std::to_string(rows) + " rows on " + a[2] + "'s I/O panel");
            if (!outside.empty()) fail(a[2] + "'s I/O panel row " + outside + " is drawn outside the toolbox");
        } else if (k == "kept") {
            // expect kept DEVICE: the device holds the program "keep DEVICE" remembered, of the same kind.
            if (a.size() < 3) bad("expect kept DEVICE");
            auto it = kept_.find(a[2]);
            if (it == kept_.end()) bad("nothing kept for " + a[2]);
            auto now = programof(*device(a[2]));
            // The kind is compared before the text. Otherwise two empty texts of different kinds
            // would pass as the same program.
            if (now.first != it->second.first)
                fail(a[2] + " holds program kind " + std::to_string(now.first) + ", not " + std::to_string(it->second.first));
            if (now.second != it->second.second)
                fail(a[2] + "'s program differs from the one kept (" + std::to_string(now.second.size()) + " bytes, not " +
                     std::to_string(it->second.second.size()) + ")");
        } else if (k == "program" || k == "running") {
            // expect program|running DEVICE K: what vantormain::hasprogram or hasruningprogram says.
            if (a.size() < 4) bad("expect " + k + " DEVICE K");
            eng::Object* o = device(a[2]);
            // Both answers are kind numbers, not just yes or no, so a script can tell which sort
            // of program is there or is running.
            const std::int32_t got = k == "program" ? vantormain::hasprogram(*o) : vantormain::hasruningprogram(*o);
            if (double(got) != num(a, 3)) fail(a[2] + " " + k + " " + std::to_string(got));
        } else if (k == "highlighted") {
            // expect highlighted [NAME...]: the objects the 3D view highlights, each lit, or NAME:unlit for one
            // marked but not yet drawn so (any order; none: no highlight at all).
            std::vector<std::string> want(a.begin() + 2, a.end()), got;
            for (auto* h : w_.allOfType<eng::kit::Highlight>()) {
                eng::Object& o = h->object();
                got.push_back((o.get<msystem>() ? english(o.get<msystem>()->displayname) : o.name()) + (h->on ? "" : ":unlit"));
            }
            // Highlights have no useful order, so both lists are sorted before they are compared.
            // A name given twice has to be there twice.
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            if (got != want) {
                std::string l;
                for (auto& g : got) l += " " + g;
                fail("highlighted:" + (l.empty() ? std::string(" nothing") : l));
            }
        } else if (k == "highlight") {
            // expect highlight N: the Python editor marks line N (from 1; 0 none).
            int hl = -1;
            if (auto* o = vm().pythoncodeeditor.get())
                if (auto* ce = o->get<eng::widgets::CodeEditor>()) hl = ce->highlightedLine();
            // The editor counts lines from 0 and uses -1 for none, while scripts count from 1.
            // Adding 1 maps none to 0.
            if (double(hl + 1) != num(a, 2)) fail("the editor marks line " + std::to_string(hl + 1));
        } else if (k == "console" || k == "bannertext") {
            // expect console TEXT: the Python editor's console holds TEXT; expect bannertext TEXT: the shown
            // banner reads TEXT.
            std::string want;
            for (std::size_t i = 2; i < a.size(); ++i) want += (i > 2 ? " " : "") + a[i];
            std::string got;
            auto& v = vm();
            if (k == "console") {
                got = v.pconsole;
            } else if (v.msg >= 0 && std::size_t(v.msg) < v.msgs.size()) {
                if (auto* p = v.msgs[std::size_t(v.msg)].get())
                    if (auto* t = p->getInChildren<eng::ui::Text>(true)) got = t->text();
            }
            // The console grows, so the text only has to occur in it. A banner shows one message
            // and must match as a whole.
            if (k == "console" ? got.find(want) == std::string::npos : got != want) {
                for (auto& ch : got)
                    if (ch == '\n') ch = '|';
                fail(k + " is \"" + got + "\"");
            }
        } else if (k == "bannercaption") {
            // expect bannercaption CODE [TEXT]: the banner of message CODE shows the caption TEXT (none: its
            // caption is hidden, as behind a text of the caller's).
            if (a.size() < 3) bad("expect bannercaption CODE [TEXT]");
            std::string want, got;
            for (std::size_t i = 3; i < a.size(); ++i) want += (i > 3 ? " " : "") + a[i];
            auto& v = vm();
            const auto code = std::size_t(num(a, 2));
            if (code < v.msgs.size())
                if (auto* p = v.msgs[code].get())
                    if (auto* c = p->findChild("caption"); c && c->activeSelf())
                        if (auto* t = c->get<eng::ui::Text>()) got = t->text();
            if (got != want) fail("bannercaption " + std::to_string(code) + " is \"" + got + "\"");
        } else if (k == "probe") {
            // expect probe DEVICE KEY=VALUE...: the device harness's probe of the device holds each reading.
            if (a.size() < 4) bad("expect probe DEVICE KEY=VALUE...");
            // A blank is put at both ends and around each wanted reading, so only whole words
            // match: "a=1" is not found in "a=10". The readings may be given in any order.
            const std::string got = " " + sensors::probe(*device(a[2])) + " ";
            for (std::size_t i = 3; i < a.size(); ++i)
                if (got.find(" " + a[i] + " ") == std::string::npos) fail(a[2] + " probe:" + got);
        } else if (k == "devices") {
            auto n = vantormain::systems().size();
            if (double(n) != num(a, 2)) fail(std::to_string(n) + " devices");
        } else if (k == "cables") {
            auto n = ::wire::storedwires().size();
            if (double(n) != num(a, 2)) fail(std::to_string(n) + " cables");
        } else if (k == "banner") {
            int m = vm().msg;
            // msg is negative while no banner is up, so a script can assert that none is shown by
            // giving that value.
            if (double(m) != num(a, 2)) fail("banner " + std::to_string(m));
        } else if (k == "flag") {
            if (a.size() < 4) bad("expect flag NAME value");
            const std::string& f = a[2];
            // Answered before vm() is called, because vm() ends the script in scenes without the
            // main controller, and the scene's name is asked for there as well.
            if (f == "scene") {  // any scene, the main scene's controller or not
                if (w_.activeSceneName() != a[3]) fail("scene is " + w_.activeSceneName());
                return;
            }
            auto& v = vm();
            std::string got;
            if (f == "globalrun") got = vantormain::globalrun ? "1" : "0";
            else if (f == "scenechanged") got = vantormain::scenechanged ? "1" : "0";
            else if (f == "physics") got = w_.autoSimulation() ? "1" : "0";
            else if (f == "playermode") got = vantormain::playermode ? "1" : "0";
            else if (f == "interactdisabled") got = vantormain::interactdisabled ? "1" : "0";
            else if (f == "warningquit") got = v.warningquit.get() && v.warningquit.get()->activeSelf() ? "1" : "0";
            else if (f == "confirmerasecurrent")
                got = v.confirmerasecurrent.get() && v.confirmerasecurrent.get()->activeSelf() ? "1" : "0";
            else if (f == "scene") got = w_.activeSceneName();
            else bad("unknown flag " + f);
            // Compared as text, so a flag has to be written as 1 or 0; words such as true do not
            // match.
            if (got != a[3]) fail(f + " is " + got);
        } else {
            bad("unknown expect " + k);
        }
    }
};

}  // namespace

// Builds the driver just before the run, so its frame and time count starts here, after whatever
// the application did before. Returns the exit code of run().
int runScript(eng::World& w, const std::string& file, double frameTime) {
    Driver d(w, frameTime);
    return d.run(file);
}
