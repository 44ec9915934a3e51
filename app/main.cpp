// vantor: the simulator. Runs the world loop; scenes are registered by the system folders.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/gatewaysetting.h"
#include "app/demo.h"
#include "app/globaldevice.h"
#include "app/mainscene.h"
#include "classroom/admin/adminui.h"
#include "classroom/admin/mainscript.h"
#include "app/scriptdriver.h"
#include "app/startscenes.h"
#include "storage/startwebgl.h"
#include "app/probe.h"
#include "blocks/iseditor.h"
#include "circuits/diagram/diagram.h"
#include "circuits/diagram/diagramscene.h"
#include "core/vantormain.h"
#include "mainscene/vantormainmenu.h"
#include "core/vantordeviceeditor.h"
#include "components/wire.h"
#include "components/components.h"
#include "components/rope.h"
#include "components/devicescene.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/io/files.h"
#include "engine/render/rendersystem.h"
#include "engine/text/fonts.h"
#include "engine/widgets/gallery.h"
#include "engine/widgets/messagebox.h"
#include "localisation/language.h"
#include "classroom/session/mylog.h"

namespace {

// puts adds the final line break itself, which is why the last line of the text has none.
void usage() {
    std::puts(
        "usage: vantor [options]\n"
        "  --help              this text\n"
        "  --headless          no window; frames run as fast as they can, and the screen is drawn only when a\n"
        "                      screenshot reads it (sensor cameras draw every frame)\n"
        "  --draw-every-frame  headless: draw the screen every frame, as a window does\n"
        "  --screenshot FILE   render the scene (off-screen when headless) and write it to FILE as PNG\n"
        "  --size WxH          window or off-screen image size in pixels (default 960x600)\n"
        "  --frames N          stop after N frames (default: run until quit)\n"
        "  --frame-time S      seconds per frame for headless runs (default 1/60)\n"
        "  --data-dir DIR      persistent data folder (also $VANTOR_DATA_DIR)\n"
        "  --probe             run the lifecycle probe scene and print what it saw\n"
        "  --ui-gallery        show every interface control and widget, printing their events\n"
        "  --devices FILE      add the objects and devices of a device scene (see components/README.md)\n"
        "  --run               run the devices once they are loaded\n"
        "  --gateway URL       the external robot tool's bridge: ws://127.0.0.1:PORT (loopback only; default\n"
        "                      port 18080), or off\n"
        "  --export-device OUT with --devices FILE: write FILE's device, its preview rendered off-screen, as a\n"
        "                      global device package for vantor-server --import-global\n"
        "  --device-name NAME  the exported device's name; --category NAME its library\n"
        "  --scene NAME        start (default: the launch screen), login (the sign-in screen), menu (the start\n"
        "                      menu, signed in with the local account), main, deviceeditor, demo, or the\n"
        "                      administration: setup (its home), pupils, groups, shop\n"
        "  --launch-stdin      read a host's launch text from the first line of standard input\n"
        "  --web-build URL     address of the web build the pupils' results links open (default: none)\n"
        "  --debug-log         the main scene shows the multi-user session's debug log panel");
}

}  // namespace

// Parses the options, then takes one of several roads: a device export that returns at once, a
// script that drives the world itself, or the frame loop followed by the screenshot and the probe
// report. It returns 2 for a bad command line or a device file that does not load, 1 when a needed
// picture cannot be made, and otherwise 0; an export or a script supplies its own code.
int main(int argc, char** argv) {
    bool headless = false, probe = false, uiGallery = false, runDevices = false;
    std::string screenshot, devicesFile, scene = "start", script, exportOut, exportName, exportCategory;
    // sceneGiven tells a chosen scene from the default "start", because --devices alone opens the
    // demo stage instead of the launch screen.
    bool sceneGiven = false, langGiven = false, launchStdin = false, drawEveryFrame = false;
    int width = 960, height = 600;
    // A negative count means no limit; the screenshot code below replaces it, and the frame loop
    // tests for it.
    long frames = -1;
    double frameTime = 1.0 / 60.0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Hands out the argument after the option and moves i past it, so the loop does not read
        // the value as an option. At the end of the command line it ends the process with code 2,
        // so callers need no check of their own.
        auto value = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vantor: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (a == "--headless") {
            headless = true;
        } else if (a == "--draw-every-frame") {
            drawEveryFrame = true;
        } else if (a == "--screenshot") {
            screenshot = value("--screenshot");
        } else if (a == "--size") {
            std::string v = value("--size");
            // The text is split at the first x: 800x600 gives 800 and 600. Without an x both
            // halves are left empty, so the single test below also catches that case.
            auto x = v.find('x');
            auto w = x == std::string::npos ? std::nullopt : eng::text::parseInt32(v.substr(0, x));
            auto h = x == std::string::npos ? std::nullopt : eng::text::parseInt32(v.substr(x + 1));
            if (!w || !h || *w < 1 || *h < 1 || *w > 4096 || *h > 4096) {
                std::fputs("vantor: --size needs WIDTHxHEIGHT, each 1..4096\n", stderr);
                return 2;
            }
            width = *w;
            height = *h;
        } else if (a == "--probe") {
            probe = true;
        } else if (a == "--ui-gallery") {
            uiGallery = true;
        } else if (a == "--frames") {
            // Zero is accepted and means that the loop runs no frame at all, unless a screenshot
            // raises it to one.
            auto n = eng::text::parseInt32(value("--frames"));
            if (!n || *n < 0) {
                std::fputs("vantor: --frames needs a count\n", stderr);
                return 2;
            }
            frames = *n;
        } else if (a == "--frame-time") {
            auto t = eng::text::parseDouble(value("--frame-time"));
            if (!t || *t <= 0) {
                std::fputs("vantor: --frame-time needs a positive number of seconds\n", stderr);
                return 2;
            }
            frameTime = *t;
        } else if (a == "--devices") {
            devicesFile = value("--devices");
        } else if (a == "--export-device") {
            exportOut = value("--export-device");
        } else if (a == "--device-name") {
            exportName = value("--device-name");
        } else if (a == "--category") {
            exportCategory = value("--category");
        } else if (a == "--run") {
            runDevices = true;
        } else if (a == "--gateway") {
            std::string err;
            // The address is checked and stored while parsing, so a bad one stops the program
            // before any window opens.
            if (!gatewaysetting::set(value("--gateway"), err)) {
                std::fprintf(stderr, "vantor: --gateway: %s\n", err.c_str());
                return 2;
            }
        } else if (a == "--scene") {
            scene = value("--scene");
            sceneGiven = true;
            // This list and the scene numbers passed to loadSceneNow below belong together: a name
            // added only here would fall through to the last number, the main scene.
            if (scene != "main" && scene != "demo" && scene != "menu" && scene != "deviceeditor" && scene != "setup" &&
                scene != "pupils" && scene != "groups" && scene != "shop" && scene != "start" && scene != "login") {
                std::fprintf(stderr,
                             "vantor: unknown scene %s (start, login, menu, main, deviceeditor, setup, pupils, groups, shop "
                             "or demo)\n",
                             scene.c_str());
                return 2;
            }
        } else if (a == "--web-build") {
            // Like several options after it, this one writes straight into another module's
            // static, so the value is in place before the world and its scenes exist.
            mainscript::webbuild = value("--web-build");
        } else if (a == "--launch-stdin") {
            launchStdin = true;
        } else if (a == "--script") {
            script = value("--script");
        } else if (a == "--mode") {
            auto m = eng::text::parseInt32(value("--mode"));
            if (!m || (*m != 0 && *m != 1)) {
                std::fputs("vantor: --mode needs 0 or 1\n", stderr);
                return 2;
            }
            // Choosing --scene deviceeditor later overwrites this with 2, a value the option
            // itself does not accept.
            vantormainmenu::mode = *m;
        } else if (a == "--lang") {
            language::newlang = value("--lang");
            langGiven = true;
        } else if (a == "--debug-log") {
            mylog::enabled = true;
        } else if (a == "--session-code") {
            vantormainmenu::multiusercode = value("--session-code");
        } else if (a == "--data-dir") {
            // Takes effect during parsing, so the folder is already set when the language file is
            // looked up and when the scenes start.
            eng::files::setPersistentDataPath(value("--data-dir"));
        } else {
            std::fprintf(stderr, "vantor: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }

    if (!exportOut.empty()) {
        if (devicesFile.empty() || exportName.empty()) {
            std::fputs("vantor: --export-device needs --devices FILE and --device-name NAME\n", stderr);
            return 2;
        }
        // The export builds a world of its own and gets nothing but these four strings, so the
        // size, frame and scene options have no effect on it. Its result becomes the exit code.
        return globaldevice::exportfile(devicesFile, exportOut, exportName, exportCategory);
    }

    // The launch screen reads the kept language itself; the other scenes start in it, unless one was given.
    const bool startscreens = scene == "start" || scene == "login";
    // There are three cases: a given language is used as it is, any scene but the launch screen
    // reads the kept one, and the launch screen without --lang gets no fonts set up here because
    // it settles the language itself.
    if (langGiven) {
        eng::text::Fonts::init(language::newlang);
    } else if (scene != "start") {
        auto v = startwebgl::readlanguagefile(startwebgl::languagefilepath());
        // Without a readable language file the program starts in French.
        language::newlang = v ? *language::getlanguageidstr(startwebgl::languagevalue(*v)) : "fr";
        eng::text::Fonts::init(language::newlang);
    }
    // A host's launch text, kept in memory only, before the launch screen starts.
    if (launchStdin) screens::readlaunchstdin();
    startwebgl::trace = screens::print;
    // Off while a script runs, so that the script is the one driving the screens.
    screens::controls = script.empty();

    // Headless runs make no sound: SDL's dummy audio driver, unless one was chosen.
    if (headless && !std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);

    ProbeReport report;  // outlives the world: its components log into it while they are destroyed
    eng::World world;
    // Program errors open real boxes: the device's name as title, one "OK" that lowers the open-box count.
    iseditor::onMessageBox = [&world](const std::string& title, const std::string& text) {
        eng::widgets::MessageBox::show(world, title, text,
                                       {{"OK", [](const std::vector<std::string>&) { iseditor::closeMessageBox(); }}},
                                       {}, true);
    };
    // Declared after the world, so it is destroyed before the world it was built on.
    std::unique_ptr<eng::widgets::Gallery> gallery;
    std::vector<std::string> dialogLines;
    // Kept outside the block below because the script road and the frame loop both need the loaded
    // objects again once the load sequence is over.
    devicescene::Loaded loaded;
    // A probe run starts no render system and loads no device file or scene; the frame loop takes
    // account of that when it chooses its pace.
    if (probe) {
        buildProbeScene(world, report);
    } else {
        world.service<eng::Input>();
        auto& rs = world.service<eng::RenderSystem>();
        std::string why;
        if (headless) {
            // Off-screen pixels (sensor cameras, screenshots); without EGL the frames still run.
            rs.setScreenOnDemand(!drawEveryFrame);
            // A failed start is reported but ends the program only if a screenshot was asked for,
            // since the picture is the one result that cannot do without rendering.
            if (!rs.start(eng::RenderBackendKind::Headless, width, height, "Vantor", &why)) {
                std::fprintf(stderr, "vantor: no off-screen rendering: %s\n", why.c_str());
                if (!screenshot.empty()) return 1;
            }
        } else if (!rs.start(eng::RenderBackendKind::Window, width, height, "Vantor", &why)) {
            std::fprintf(stderr, "vantor: no window: %s\n", why.c_str());
            if (!screenshot.empty()) return 1;
        } else if (rs.backendName().find("(offscreen)") != std::string::npos && !std::getenv("SDL_VIDEODRIVER")) {
            // Without a display the window system falls back to an invisible window.
            std::fprintf(stderr, "vantor: no display found; the window is off-screen (--headless runs without one): %s\n",
                         rs.backendName().c_str());
        }
        // The first match wins: the gallery beats any scene, then comes the demo, then the
        // registered scenes. With --devices alone the demo is built without its shapes; with
        // --scene demo as well, the shapes are there too.
        if (uiGallery)
            gallery = std::make_unique<eng::widgets::Gallery>(world, [](const std::string& line) {
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            });
        else if (scene == "demo" || (!sceneGiven && !devicesFile.empty()))
            // A device file stands on the demo's stage, not among its shapes (they hid the devices).
            buildDemoScene(world, sceneGiven || devicesFile.empty());
        else {
            // The launch and sign-in screens sign nobody in; scripts and checks of the later scenes start
            // signed in with the local account.
            if (!startscreens && !signInLocal(world))
                std::fputs("vantor: not signed in (no local account or no service); the scene works offline\n", stderr);
            // The scenes must be registered before loadSceneNow can find one by its number.
            registerMainScenes(world);
            if (scene == "deviceeditor") vantormainmenu::mode = 2;  // as the menu's entry opens it
            // Numbers 5 to 8 are those given in registerAdminScenes. The final 3 is the main
            // scene; since the parser rejects unknown names and demo was handled above, only
            // "main" gets that far.
            world.loadSceneNow(scene == "start"          ? 0
                               : scene == "login"        ? 1
                               : scene == "menu"         ? 2
                               : scene == "deviceeditor" ? 4
                               : scene == "setup"        ? 5
                               : scene == "pupils"       ? 6
                               : scene == "groups"       ? 7
                               : scene == "shop"         ? 8
                                                         : 3);
            // The trace printers are installed only without a script, which keeps these lines out
            // of a script run's output. Each line is flushed at once, so a program reading through
            // a pipe sees it when it happens.
            if (script.empty())
                vantordeviceeditor::trace = [](const std::string& l) {
                    std::printf("%s\n", l.c_str());
                    std::fflush(stdout);
                };
            // Scene objects and the controller print what happens.
            if (script.empty())
                vantormain::trace = [](const std::string& l) {
                    std::printf("%s\n", l.c_str());
                    std::fflush(stdout);
                };
            if (script.empty())
                adminui::trace = [](const std::string& l) {
                    std::printf("%s\n", l.c_str());
                    std::fflush(stdout);
                };
            if (script.empty())
                vantormainmenu::trace = [](const std::string& l) {
                    std::printf("%s\n", l.c_str());
                    std::fflush(stdout);
                };
        }
        if (!devicesFile.empty()) {
            // The main scene keeps physics stepping off until a Run.
            world.setAutoSimulation(false);
            loaded = devicescene::loadFile(world, devicesFile);
            // Unlike a bad cable or a program that does not load, which are only reported later, a
            // device file that fails here ends the run.
            if (!loaded) {
                std::fprintf(stderr, "vantor: %s: %s\n", devicesFile.c_str(), loaded.error.c_str());
                return 2;
            }
            // In the main scene they are named as placed devices are (the panel, scripts and programs
            // know them by that name).
            if (mainSceneController(world))
                for (eng::Object* d : loaded.devices) vantormain::namedevice(*d);
        }
        // A screenshot needs a few frames drawn, not an endless run.
        if (!screenshot.empty() && frames < 0) frames = 3;
        if (!screenshot.empty() && frames == 0) frames = 1;  // something must be drawn
    }

    if (!script.empty()) {
        // A script drives a device scene once its load sequence is over, as the frame loop below does:
        // their poses recorded, so a run and a reset start from where the scene put them.
        if (!devicesFile.empty()) {
            // Runs frames 0 to 5, six in all, the same point at which the frame loop below loads
            // the programs.
            for (int f = 0; f <= 5; ++f) world.frame(frameTime);
            if (auto p = devicescene::loadprograms(loaded); !p.empty()) std::fprintf(stderr, "vantor: %s", p.c_str());
            devicescene::recordinitial(loaded);
        }
        // The script steps the world itself with the same frame time, and its result becomes the
        // exit code. The loop, the screenshot and the probe report below are not reached, so the
        // quit notice has to be sent here as well.
        int rc = runScript(world, script, frameTime);
        world.notifyQuit();
        return rc;
    }

    using clock = std::chrono::steady_clock;
    // Taken just before the loop, so the time spent loading does not count towards the first
    // frame.
    auto last = clock::now();
    // A device file's cables print when they freeze and thaw (window checks wait on these lines).
    std::vector<int> frozen;
    auto reportcables = [&] {
        // New cables start as 0, thawed: one that is already frozen prints a line at the first
        // look, while a thawed one prints nothing until it changes. The number printed is the
        // cable's position in the list.
        frozen.resize(wire::thewires.size(), 0);
        for (std::size_t i = 0; i < wire::thewires.size(); ++i) {
            eng::Object* o = wire::thewires[i].rope.get();
            auto* r = o ? o->get<::Rope>() : nullptr;
            // A cable whose rope object or Rope component is gone counts as thawed, so losing it
            // while frozen prints "thawed" once.
            const int now = r && r->freeze ? 1 : 0;
            if (now == frozen[i]) continue;
            frozen[i] = now;
            std::printf("cable %zu %s\n", i, now ? "frozen" : "thawed");
            std::fflush(stdout);
        }
    };
    // With --frames 3, f runs over 0, 1 and 2. The value of f also times the steps below: 0 for
    // the gallery's layout, 5 for the devices.
    for (long f = 0; frames < 0 || f < frames; ++f) {
        double dt = frameTime;
        // Headless frames advance by the fixed frame time however long they really took, so the
        // steps do not depend on the speed of the machine.
        if (!headless) {
            auto now = clock::now();
            dt = std::chrono::duration<double>(now - last).count();
            last = now;
            // A probe run has no render system to ask, so it uses -1, which like any target of
            // zero or less makes the pace fall back to the frame time.
            int fps = probe ? -1 : world.service<eng::RenderSystem>().targetFrameRate();
            double pace = fps > 0 ? 1.0 / fps : frameTime;
            if (dt < pace) {
                std::this_thread::sleep_for(std::chrono::duration<double>(pace - dt));
                dt = pace;
            }
        }
        world.frame(dt);
        // Devices run once their load sequence (five frames) is over.
        if (!devicesFile.empty() && f == 5) {
            // The order matters: programs are loaded and poses recorded while the devices still
            // stand where the file put them, then the cables are laid, then the boards are told to
            // lay themselves out, and only then does a run start. Index 5 is the sixth frame, so a
            // run of five frames or fewer ends before any of this.
            if (auto p = devicescene::loadprograms(loaded); !p.empty()) std::fprintf(stderr, "vantor: %s", p.c_str());
            devicescene::recordinitial(loaded);
            // The scene's cables join terminals of started parts; a bad cable is reported, the rest stay.
            std::string why;
            // The file is read a second time for its cables, which could not be laid at load time
            // because the parts they join had not started.
            auto text = eng::files::readText(devicesFile);
            if (text && !diagramscene::laycables(world, loaded.objects, *text, why))
                std::fprintf(stderr, "vantor: %s: %s\n", devicesFile.c_str(), why.c_str());
            // The boards lay their schematics out from the cables at the first frame of the run.
            for (diagram* d : diagram::alldiagrams(world))
                if (d->isengine) d->pleasereorganize = true;
            // The main scene's controller runs its devices; the demo scene has none and takes the plain road.
            if (runDevices) {
                if (vantormain::gvantormain) vantormain::gvantormain->runsim();
                else simroad::runsim(world);
            }
        }
        // Begins one frame after the cables are laid, so the first look already sees them.
        if (!devicesFile.empty() && f > 5) reportcables();
        // Printed once, after the first frame has run, so the interface has been through one
        // update.
        if (gallery && f == 0) {
            for (auto& l : gallery->layout()) std::printf("%s\n", l.c_str());
            std::fflush(stdout);
        }
        if (gallery) {
            // An opened dialog's parts (again whenever they move, as a pop-up grows).
            auto d = gallery->dialogLayout();
            // The layout is asked for after each frame but printed only when it differs from the
            // last one. An empty list prints nothing yet is still stored, so a dialog that opens
            // again in the same place is printed again.
            if (d != dialogLines) {
                for (auto& l : d) std::printf("%s\n", l.c_str());
                std::fflush(stdout);
                dialogLines = std::move(d);
            }
        }
        // Tested at the end of the pass, so the frame that asked to quit still gets its cable and
        // dialog lines printed.
        if (world.quitRequested()) break;
    }
    // Reached both after a quit request and when the frame count runs out, so the scene's objects
    // get the notice either way.
    world.notifyQuit();

    if (!screenshot.empty()) {
        // The world is still alive here, so the picture shows the state after the last frame. A
        // file that cannot be written turns the exit code into 1.
        if (!world.service<eng::RenderSystem>().saveScreenshot(screenshot)) {
            std::fprintf(stderr, "vantor: cannot write the screenshot to %s\n", screenshot.c_str());
            return 1;
        }
        std::printf("screenshot written to %s\n", screenshot.c_str());
    }

    if (probe) {
        // The list is printed before the world is destroyed, so events logged during its
        // destruction are not in it.
        for (auto& e : report.events) std::printf("%s\n", e.c_str());
        std::printf("fixed steps with physics stepping off: %lld\n", (long long)world.clock().fixedStepCount());
    }
    return 0;
}
