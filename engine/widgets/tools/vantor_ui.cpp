// vantor-ui: runs the interface gallery headless (EGL) at 1/60 s per frame, driven by a script.
//   vantor-ui [--size WxH] [--script FILE] [--screenshot FILE] [--cpu-compositor]
// Exit 0; 1 on a failed expect or a path that names nothing; 2 on a bad script.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/input/input.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/builders.h"
#include "engine/ui/os.h"
#include "engine/widgets/gallery.h"

using namespace eng;

namespace {

// The gallery is not owned and stays null until main() has built it, so centre() must not be
// called before that.
struct Harness {
    World world;
    widgets::Gallery* gallery = nullptr;
    Input& in() { return world.service<Input>(); }
    // Each step is a fixed 1/60 s, so 60 frames are one second of interface time however long they
    // take to run.
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) world.frame(1.0 / 60);
    }
    // The rectangle is x, y, width, height: {100, 40, 80, 20} gives the point (140, 50). When the
    // path names nothing, out is left untouched.
    bool centre(const std::string& path, glm::vec2& out) {
        Object* o = gallery->find(path);
        if (!o) return false;
        glm::vec4 r = ui::rectOf(*o).screenRect();
        out = {r.x + r.z / 2, r.y + r.w / 2};
        return true;
    }
};

// Hands the exit code back so that a command can report and leave main() in one statement.
int fail(int line, const std::string& what, int code) {
    std::fprintf(stderr, "vantor-ui: line %d: %s\n", line, what.c_str());
    return code;
}

}  // namespace

// Options come first, then one frame of the gallery, then the script line by line. A bad command
// or unknown path ends the run at once, while a failed expect is only remembered in result and the
// script goes on.
int main(int argc, char** argv) {
    int width = 1024, height = 768;
    std::string script, screenshot;
    bool cpu = false;  // the interface composited on the CPU instead of batched draws (comparisons)
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, which works because i is captured by
        // reference; the loop then does not read the value as an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vantor-ui: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--size") {
            std::string v = value();
            auto x = v.find('x');
            // "800x600" splits at the x into 800 and 600. Without an x both stay empty and fall
            // into the same error as a number out of range.
            auto w = x == std::string::npos ? std::nullopt : text::parseInt32(v.substr(0, x));
            auto h = x == std::string::npos ? std::nullopt : text::parseInt32(v.substr(x + 1));
            if (!w || !h || *w < 16 || *h < 16 || *w > 4096 || *h > 4096) {
                std::fputs("vantor-ui: --size needs WIDTHxHEIGHT, each 16..4096\n", stderr);
                return 2;
            }
            width = *w;
            height = *h;
        } else if (a == "--script") {
            script = value();
        } else if (a == "--screenshot") {
            screenshot = value();
        } else if (a == "--cpu-compositor") {
            cpu = true;
        } else if (a == "--help" || a == "-h") {
            std::puts("usage: vantor-ui [--size WxH] [--script FILE] [--screenshot FILE] [--cpu-compositor]");
            return 0;
        } else {
            std::fprintf(stderr, "vantor-ui: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    // SDL's dummy driver needs no sound device. A driver already chosen in the environment is
    // kept.
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    Log::setPrintLevel(LogLevel::Warning);
    Harness h;
    h.world.service<Input>();
    auto& rs = h.world.service<RenderSystem>();
    std::string why;
    // Failing to start is not fatal: the screen size is set by hand, so layout and input still
    // work and a script without screenshots can run.
    if (!rs.start(RenderBackendKind::Headless, width, height, "vantor-ui", &why)) {
        std::fprintf(stderr, "vantor-ui: no off-screen rendering (%s); running without pixels\n", why.c_str());
        rs.setScreenSize(width, height);
    }
    h.world.service<ui::UiSystem>().useGpu = !cpu;
    // Declared after the harness and so destroyed before it, which keeps the world alive for as
    // long as the gallery refers to it.
    widgets::Gallery gallery(h.world, [](const std::string& l) { std::printf("%s\n", l.c_str()); });
    h.gallery = &gallery;
    h.frame();

    std::vector<std::string> lines;
    if (!script.empty()) {
        std::ifstream f(script);
        if (!f) {
            std::fprintf(stderr, "vantor-ui: cannot read %s\n", script.c_str());
            return 2;
        }
        for (std::string l; std::getline(f, l);) {
            // Scripts with Windows line ends would otherwise carry a '\r' into paths and numbers.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
    }
    int result = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // Blank lines and # lines are skipped but still counted, so a reported number matches the
        // script file.
        int ln = int(n) + 1;
        const std::string& l = lines[n];
        if (l.empty() || l[0] == '#') continue;
        auto sp = l.find(' ');
        std::string cmd = l.substr(0, sp), rest = sp == std::string::npos ? "" : l.substr(sp + 1);
        auto words = text::split(rest, ' ');
        if (cmd == "frames") {
            auto k = text::parseInt32(rest);
            if (!k || *k < 0 || *k > 100000) return fail(ln, "frames needs a count", 2);
            h.frame(*k);
        } else if (cmd == "click" || cmd == "drag") {
            std::string path = rest;
            glm::vec2 d(0.0f);
            if (cmd == "drag") {
                if (words.size() < 3) return fail(ln, "drag needs PATH DX DY", 2);
                auto dx = text::parseFloat(words[words.size() - 2]), dy = text::parseFloat(words.back());
                if (!dx || !dy) return fail(ln, "drag needs numbers", 2);
                d = {*dx, *dy};
                // The path may contain spaces, so it is found by cutting the two numbers and their
                // spaces off the end: "Panel/Knob 30 -5" has 16 characters, and 16 - 2 - 2 - 2
                // leaves the 10 of "Panel/Knob".
                path = rest.substr(0, rest.size() - words.back().size() - words[words.size() - 2].size() - 2);
            }
            glm::vec2 c;
            if (!h.centre(path, c)) return fail(ln, "no object at " + path, 1);
            h.in().injectMouseMove(c);
            h.in().injectMouseButton(0, true);
            // The press gets a frame of its own; with the release in the same frame the interface
            // might not see the button held.
            h.frame();
            // A drag moves in ten equal steps with a frame each, so 50 units arrive as 5 per
            // frame. A click skips this loop, and its d of zero keeps the release at the same
            // point.
            for (int i = 1; cmd == "drag" && i <= 10; ++i) {
                h.in().injectMouseMove(c + d * (float(i) / 10));
                h.frame();
            }
            h.in().injectMouseMove(c + d);
            h.in().injectMouseButton(0, false);
            h.frame();
        } else if (cmd == "move") {
            if (words.size() != 2) return fail(ln, "move needs X Y", 2);
            auto x = text::parseFloat(words[0]), y = text::parseFloat(words[1]);
            if (!x || !y) return fail(ln, "move needs numbers", 2);
            h.in().injectMouseMove({*x, *y});
            h.frame();
        } else if (cmd == "press" || cmd == "release") {
            // Without a number the button is 0. It stays down across the following lines until a
            // release, so move commands in between act as a drag.
            int b = 0;
            if (!rest.empty()) {
                auto k = text::parseInt32(rest);
                if (!k || *k < 0 || *k > 2) return fail(ln, "button is 0, 1 or 2", 2);
                b = *k;
            }
            h.in().injectMouseButton(b, cmd == "press");
            h.frame();
        } else if (cmd == "wheel") {
            auto k = text::parseFloat(rest);
            if (!k) return fail(ln, "wheel needs a number", 2);
            h.in().injectScroll(*k);
            h.frame();
        } else if (cmd == "type") {
            h.in().injectText(rest);
            h.frame();
        } else if (cmd == "key") {
            if (!h.in().injectKeyDescription(rest)) return fail(ln, "unknown key description: " + rest, 2);
            h.frame();
        } else if (cmd == "dump") {
            auto d = gallery.dump(rest);
            // An empty dump is taken to mean that the path names nothing.
            if (d.empty()) return fail(ln, "no object at " + rest, 1);
            for (auto& x : d) std::printf("%s\n", x.c_str());
        } else if (cmd == "expect") {
            // PATH runs to the first word holding "=".
            std::size_t eq = rest.find('=');
            if (eq == std::string::npos) return fail(ln, "expect needs PATH key=value", 2);
            // The last space before the "=" ends the path, so the path and the value may contain
            // spaces but the key may not: "Ok Button text=Save now" has the path "Ok Button".
            std::size_t keyStart = rest.rfind(' ', eq);
            if (keyStart == std::string::npos) return fail(ln, "expect needs PATH key=value", 2);
            std::string path = rest.substr(0, keyStart);
            auto d = gallery.dump(path);
            if (d.empty()) return fail(ln, "no object at " + path, 1);
            bool ok = false;
            // The whole argument is compared, path included, so it must equal a dump line
            // character for character.
            for (auto& x : d) ok = ok || x == rest;
            if (!ok) {
                std::fprintf(stderr, "vantor-ui: line %d: expected \"%s\"; have:\n", ln, rest.c_str());
                for (auto& x : d) std::fprintf(stderr, "  %s\n", x.c_str());
                result = 1;
            }
        } else if (cmd == "shot") {
            // Runs a frame first so that the picture shows the effect of the commands before it.
            h.frame();
            if (!rs.saveScreenshot(rest)) return fail(ln, "cannot write " + rest, 1);
        } else if (cmd == "openurl") {
            std::printf("openurl %s\n", openUrl(rest) ? "ok" : "refused");
        } else {
            return fail(ln, "unknown command " + cmd, 2);
        }
        // Flushing after each command keeps this output in order with the messages on stderr when
        // both go to one place.
        std::fflush(stdout);
    }
    // Reached after failed expects too, so the picture can help explain them, but not after a
    // command that ended the run early.
    if (!screenshot.empty()) {
        h.frame();
        if (!rs.saveScreenshot(screenshot)) {
            std::fprintf(stderr, "vantor-ui: cannot write %s\n", screenshot.c_str());
            return 1;
        }
    }
    return result;
}
