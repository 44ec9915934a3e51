// vantor-kit: a scene of boxes (JSON) driven by a file of input events through the scene-editing kit. Every
// kit event is printed as a line, in the order things happen; logs go to stderr.
//
// Scene: {"size": [W, H], "camera": {"position": [x, y, z], "lookAt": [x, y, z] or "euler": [x, y, z],
// "fov": 60}, "objects": [{"name", "box": [sx, sy, sz], "position", "euler", "parent"}], "libraries":
// [{"name", "items": [object names]}]}. Objects are unit cubes scaled by "box"; library items become
// templates. Events, one a line ("#" starts a comment); input followed by one frame of 1/60 s: move X Y,
// press [B], release [B], key CODE, keydown CODE, keyup CODE, inject CODE, wheel N; acting at once: frame [N],
// gizmo ID on|off, space global|local, snapping|multiselect|clickselect|hotkeys|camerainput on|off,
// bind ACTION CODE [ctrl] [shift] [alt], select NAME..., clear, focus, duplicate, snap, spawn LIBRARY INDEX,
// print selection|pose NAME|camera|project X Y Z.
// Exit status: 0; 1 for an unreadable scene or a bad event line (named); 2 for bad arguments.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/kit/editkit.h"
#include "engine/kit/focuscamera.h"
#include "engine/kit/libraryview.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/builders.h"

using namespace eng;
using namespace eng::kit;
using nlohmann::json;

namespace {

// Negative zero compares equal to 0, so the test catches it and hands back positive zero; other
// values pass through unchanged.
double z(double v) { return v == 0 ? 0.0 : v; }  // no "-0.000"

// at() throws on a missing element or a value that is not an array, and get<float>() on a string,
// so a malformed vector ends in the caller's catch. Elements past the third are ignored.
glm::vec3 vec(const json& j) { return {j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>()}; }

// Each name brings its own leading space, so callers print their label directly in front: objects
// A and B give " A B", and an empty list leaves the label alone. A null pointer shows as "-".
std::string joinNames(const std::vector<Object*>& v) {
    std::string s;
    for (Object* o : v) s += " " + (o ? o->name() : std::string("-"));
    return s;
}

// Returns the exit status for bad arguments, so main can leave with "return usage()" at each
// failing check.
int usage() {
    std::fprintf(stderr, "usage: vantor-kit SCENE.json [--events FILE] [--screenshot FILE] [--window] [--size WxH]\n");
    return 2;
}

}  // namespace

// Arguments are checked first, then the scene is parsed, the world is built and the event file is
// replayed line by line. Once the arguments are accepted, failures travel as exceptions to one of
// two outer catch blocks, and both return 1.
int main(int argc, char** argv) {
    Log::setPrintLevel(LogLevel::Warning);
    std::string scene, eventsFile, shot;
    bool window = false;
    // Zero means that --size was not given; the scene or the default fills the numbers in later.
    int width = 0, height = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument by advancing the loop's own i, so a value is not looked at
        // again as an option. Null at the end of the list lets each option report usage.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--events") {
            const char* v = next();
            if (!v) return usage();
            eventsFile = v;
        } else if (a == "--screenshot") {
            const char* v = next();
            if (!v) return usage();
            shot = v;
        } else if (a == "--window") {
            window = true;
        } else if (a == "--size") {
            const char* v = next();
            // Both numbers must parse and be positive: "800x600" passes, "800" matches one field
            // only and "0x600" has no width. The check also keeps a zero width free to mean "not
            // given".
            if (!v || std::sscanf(v, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return usage();
        } else if (a.rfind("--", 0) == 0 || !scene.empty()) {
            // Reached for an unknown option and also for a second plain argument, since only one
            // scene file is accepted.
            return usage();
        } else {
            scene = a;
        }
    }
    if (scene.empty()) return usage();
    json doc;
    try {
        std::ifstream in(scene, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + scene);
        std::stringstream ss;
        ss << in.rdbuf();
        // parse() throws on malformed text, so a broken scene leaves through the catch below
        // before the world is created.
        doc = json::parse(ss.str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantor-kit: %s\n", e.what());
        return 1;
    }

    // Declared outside the try, so the world is still alive while the catch prints its message and
    // is destroyed when main returns.
    World world;
    auto& rs = world.service<RenderSystem>();
    try {
        // The command line wins over the scene. Testing the width alone is enough, because --size
        // sets both numbers or ends the program.
        if (!width) {
            width = doc.contains("size") ? doc["size"].at(0).get<int>() : 640;
            height = doc.contains("size") ? doc["size"].at(1).get<int>() : 480;
        }
        // A backend is started only when there is a window or a screenshot to fill, and the window
        // kind wins when both are asked for. A failed start is reported and the run goes on, so
        // the events are still replayed and printed.
        if (window || !shot.empty()) {
            std::string error;
            if (!rs.start(window ? RenderBackendKind::Window : RenderBackendKind::Headless, width, height, "vantor-kit", &error))
                std::fprintf(stderr, "vantor-kit: no picture: %s\n", error.c_str());
        }
        // Done with or without a backend, so the render system has a screen size even when nothing
        // is drawn.
        rs.setScreenSize(width, height);
        world.create("Light")->add<Light>()->transform().setEulerAngles({40, 30, 0});
        Object* co = world.create("Camera");
        co->setTag("MainCamera");
        Camera* cam = co->add<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = {0.85f, 0.87f, 0.9f, 1};
        FocusCamera* fcam = co->add<FocusCamera>();
        // value() returns a copy, and binding it to a const reference keeps it alive to the end of
        // the block. Without a "camera" key it is an empty object, so the contains() tests below
        // are false.
        const json& c = doc.value("camera", json::object());
        if (c.contains("position")) co->transform().setPosition(vec(c["position"]));
        if (c.contains("lookAt")) {
            // The direction to a point depends on where the camera stands, so the position has to
            // be set before this call. The same point becomes the focus camera's pivot.
            co->transform().lookAt(vec(c["lookAt"]));
            fcam->setPivot(vec(c["lookAt"]));
        } else if (c.contains("euler")) {
            // Used only when there is no "lookAt"; with both keys present the angles are ignored.
            co->transform().setEulerAngles(vec(c["euler"]));
        }
        cam->fieldOfView = c.value("fov", 60.0f);
        EditKit* kit = world.create("EditKit")->add<EditKit>();
        kit->setFocusCamera(fcam);

        // Item names are gathered before the objects are built, because the object loop has to
        // know which objects are templates.
        std::vector<std::string> itemNames;
        for (const json& l : doc.value("libraries", json::array()))
            for (const json& it : l.value("items", json::array())) itemNames.push_back(it.get<std::string>());
        auto mesh = Mesh::primitive(PrimitiveType::Cube);
        for (const json& o : doc.value("objects", json::array())) {
            // The lookup sees only what exists by now, so a parent must come earlier in "objects"
            // than its children.
            Object* parent = o.contains("parent") ? world.find(o["parent"].get<std::string>()) : nullptr;
            Object* obj = world.create(o.at("name").get<std::string>(), parent);
            if (o.contains("position")) obj->transform().setPosition(vec(o["position"]));
            if (o.contains("euler")) obj->transform().setEulerAngles(vec(o["euler"]));
            if (o.contains("box")) obj->transform().setLocalScale(vec(o["box"]));
            obj->add<MeshFilter>()->setSharedMesh(mesh);
            // The cube mesh is shared by the whole scene, but each object gets a material of its
            // own, so recolouring one leaves the others alone.
            auto mat = std::make_shared<Material>();
            mat->setColor({0.35f, 0.55f, 0.85f, 1});
            obj->add<MeshRenderer>()->setSharedMaterial(mat);
            bool isItem = std::find(itemNames.begin(), itemNames.end(), obj->name()) != itemNames.end();
            // Children and library items are left out here. Copies spawned from an item are
            // registered later, by the spawned handler below.
            if (!parent && !isItem) kit->registerObject(*obj);
        }
        // A second pass over the libraries, now that the objects their items name exist. An item
        // whose name finds no object is skipped without an error.
        for (const json& l : doc.value("libraries", json::array())) {
            int li = kit->libraries().create(l.at("name").get<std::string>());
            for (const json& it : l.value("items", json::array()))
                if (Object* t = world.find(it.get<std::string>())) kit->libraries().addTemplate(li, *t);
        }

        // The library panel, when there is a picture to show it in.
        if ((window || !shot.empty()) && kit->libraries().count() > 0) {
            ui::Canvas& canvas = ui::makeScreenCanvas(world, "Canvas");
            Object* panel = ui::makeElement(&canvas.object(), "Library", {320, 420});
            auto& r = ui::rectOf(*panel);
            // Anchors and pivot all lie at the middle of the right edge, so the panel stays
            // attached there whatever the screen size, and the -10 below moves it inward.
            r.setAnchors({1, 0.5f}, {1, 0.5f});
            r.setPivot({1, 0.5f});
            r.setAnchoredPosition({-10, 0});
            panel->add<LibraryView>()->build(*kit);
        }

        // The handlers are attached after the scene and the libraries are built, so events raised
        // during that set-up are not printed.
        kit->selectionChanged.add([] { std::printf("event selectionChanged\n"); });
        kit->preDragUpdate.add([](Gizmo& g, int h) { std::printf("event preDragUpdate %s %d\n", g.id.c_str(), h); });
        kit->dragUpdate.add([](Gizmo& g, int h) { std::printf("event dragUpdate %s %d\n", g.id.c_str(), h); });
        kit->dragEnd.add([](Gizmo& g, int h) { std::printf("event dragEnd %s %d\n", g.id.c_str(), h); });
        kit->manipulationEnded.add([](int k) { std::printf("event manipulationEnded %d\n", k); });
        kit->libraries().beforeSpawn.add([](LibraryItem& it, Object&) { std::printf("event beforeSpawn %s\n", it.name.c_str()); });
        kit->libraries().spawned.add([kit](LibraryItem& it, Object& copy) {
            std::printf("event spawned %s %s\n", it.name.c_str(), copy.name().c_str());
            // Without this a spawned copy would not be registered with the kit as the top-level
            // scene objects are. It runs after the line is printed.
            kit->registerObject(copy);
        });

        Input& input = world.service<Input>();
        // A fixed step instead of the real clock, so the same event file gives the same frame
        // times on each run.
        const double dt = 1.0 / 60;
        // One frame runs before the first event, so input is injected into a world that has
        // already stepped once.
        world.frame(dt);
        std::ifstream ev;
        if (!eventsFile.empty()) {
            ev.open(eventsFile);
            if (!ev) throw std::runtime_error("cannot read " + eventsFile);
        }
        std::string line;
        int lineNo = 0;
        // Without --events the stream was never opened, so is_open() is false and the loop is
        // skipped.
        while (ev.is_open() && std::getline(ev, line)) {
            // Counted before blank and comment lines are dropped, so the number in an error
            // message matches the file.
            ++lineNo;
            // The cut comes before the split into words, so "#" ends the line even inside a word:
            // "select A#1" selects A.
            if (auto h = line.find('#'); h != std::string::npos) line.resize(h);
            std::istringstream ls(line);
            std::string cmd;
            // A line with no command is skipped before the frame step, so it takes no time in the
            // replay.
            if (!(ls >> cmd)) continue;
            std::vector<std::string> args;
            for (std::string a; ls >> a;) args.push_back(a);
            // A missing argument takes the default, but a present one must start with a number:
            // stod throws on "abc". Whole-number arguments are cast from the double, so 2.7
            // becomes 2.
            auto num = [&](std::size_t i, double def) { return i < args.size() ? std::stod(args[i]) : def; };
            // Looks at args[0] only, so a command with a word before the switch has to remove that
            // word first.
            auto onOff = [&] {
                if (args.empty() || (args[0] != "on" && args[0] != "off")) throw std::runtime_error("on or off expected");
                return args[0] == "on";
            };
            // Stays true for the input commands. The final else clears it before looking at the
            // command, so those that act at once get no extra frame.
            bool stepAfter = true;
            try {
            if (cmd == "move") input.injectMouseMove({float(num(0, 0)), float(num(1, 0))});
            else if (cmd == "press") input.injectMouseButton(int(num(0, 0)), true);
            else if (cmd == "release") input.injectMouseButton(int(num(0, 0)), false);
            else if (cmd == "key") input.injectKeyPress(int(num(0, 0)));
            else if (cmd == "keydown") input.injectKeyDown(int(num(0, 0)));
            else if (cmd == "keyup") input.injectKeyUp(int(num(0, 0)));
            else if (cmd == "inject") kit->injectKey(int(num(0, 0)));
            else if (cmd == "wheel") input.injectScroll(float(num(0, 0)));
            else {
                stepAfter = false;
                if (cmd == "frame") {
                    world.runFrames(int(num(0, 1)), dt);
                } else if (cmd == "gizmo") {
                    Gizmo* g = args.size() >= 2 ? kit->gizmo(args[0]) : nullptr;
                    if (!g) throw std::runtime_error("unknown gizmo");
                    // Drops the gizmo's id so that the switch moves to index 0, where onOff()
                    // reads it. The size test above guarantees that a word is left.
                    args.erase(args.begin());
                    g->enabled = onOff();
                } else if (cmd == "space") {
                    if (args.empty()) throw std::runtime_error("global or local expected");
                    // Only the exact word "local" selects local space; other words give global.
                    kit->space = args[0] == "local" ? GizmoSpace::Local : GizmoSpace::Global;
                } else if (cmd == "snapping") kit->snapping = onOff();
                else if (cmd == "multiselect") kit->multiSelection = onOff();
                else if (cmd == "clickselect") kit->clickSelection = onOff();
                else if (cmd == "hotkeys") kit->hotkeysEnabled = onOff();
                else if (cmd == "camerainput") fcam->inputEnabled = onOff();
                else if (cmd == "bind") {
                    if (args.size() < 2) throw std::runtime_error("bind ACTION CODE [ctrl] [shift] [alt]");
                    HotkeyBinding b{args[0], std::stoi(args[1])};
                    for (std::size_t i = 2; i < args.size(); ++i) {
                        // Combining with the old value keeps a modifier set by an earlier word, so
                        // the modifiers may come in any order.
                        b.ctrl = b.ctrl || args[i] == "ctrl";
                        b.shift = b.shift || args[i] == "shift";
                        b.alt = b.alt || args[i] == "alt";
                    }
                    kit->bind(b);
                } else if (cmd == "select") {
                    std::vector<Object*> objs;
                    for (auto& n : args) objs.push_back(world.find(n));
                    kit->setSelection(objs, true);
                } else if (cmd == "clear") kit->clearSelection(true);
                else if (cmd == "focus") kit->focusSelection();
                else if (cmd == "duplicate") std::printf("duplicated%s\n", joinNames(kit->duplicateSelection()).c_str());
                else if (cmd == "snap") kit->snap();
                else if (cmd == "spawn") {
                    // A missing name gets a negative index, which the next line rejects before
                    // spawn() is called. The item index defaults to 0.
                    int li = args.empty() ? -1 : kit->libraries().find(args[0]);
                    if (li < 0 || !kit->libraries().spawn(li, int(num(1, 0)))) throw std::runtime_error("nothing to spawn");
                } else if (cmd == "print") {
                    // Argument counts are part of the branch conditions below, so "print pose"
                    // without a name ends in the same usage error as an unknown word.
                    std::string what = args.empty() ? "" : args[0];
                    if (what == "selection") {
                        std::printf("selection%s\n", joinNames(kit->selection()).c_str());
                    } else if (what == "pose" && args.size() >= 2) {
                        Object* o = world.find(args[1]);
                        if (!o) throw std::runtime_error("no object " + args[1]);
                        glm::vec3 p = o->transform().position(), e = o->transform().eulerAngles(), s = o->transform().localScale();
                        std::printf("pose %s %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", o->name().c_str(), z(p.x), z(p.y),
                                    z(p.z), z(e.x), z(e.y), z(e.z), z(s.x), z(s.y), z(s.z));
                    } else if (what == "camera") {
                        glm::vec3 p = co->transform().position(), e = co->transform().eulerAngles();
                        std::printf("camera %.3f %.3f %.3f %.3f %.3f %.3f\n", z(p.x), z(p.y), z(p.z), z(e.x), z(e.y), z(e.z));
                    } else if (what == "project" && args.size() >= 4) {
                        glm::vec3 s = cam->worldToScreenPoint({std::stof(args[1]), std::stof(args[2]), std::stof(args[3])});
                        std::printf("screen %.3f %.3f\n", z(s.x), z(s.y));
                    } else {
                        throw std::runtime_error("print selection|pose NAME|camera|project X Y Z");
                    }
                } else {
                    throw std::runtime_error("unknown command " + cmd);
                }
            }
            } catch (const std::exception& e) {
                // Adds the place to the message before the outer catch prints it, as in
                // "events.txt:7: unknown command jump". The replay stops there; output of earlier
                // lines stands.
                throw std::runtime_error(eventsFile + ":" + std::to_string(lineNo) + ": " + e.what());
            }
            if (stepAfter) world.frame(dt);
            // Flushing after each line keeps the output in step with stderr when both go to the
            // same place.
            std::fflush(stdout);
        }
        if (!shot.empty()) {
            // Commands that act at once run no frame, so one more is needed for the picture to
            // show what the last of them changed.
            world.frame(dt);
            if (!rs.saveScreenshot(shot)) throw std::runtime_error("cannot write " + shot);
        }
    } catch (const std::exception& e) {
        // Missing keys and wrong types in the scene arrive here too, because the first catch
        // covers only reading and syntax.
        std::fprintf(stderr, "vantor-kit: %s\n", e.what());
        return 1;
    }
    return 0;
}
