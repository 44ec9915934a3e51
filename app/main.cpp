// vantor: the simulator. Runs the world loop; scenes are registered by the system folders.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "app/probe.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/io/files.h"

namespace {

void usage() {
    std::puts(
        "usage: vantor [options]\n"
        "  --help              this text\n"
        "  --headless          no window; frames run as fast as they can\n"
        "  --frames N          stop after N frames (default: run until quit)\n"
        "  --frame-time S      seconds per frame for headless runs (default 1/60)\n"
        "  --data-dir DIR      persistent data folder (also $VANTOR_DATA_DIR)\n"
        "  --probe             run the lifecycle probe scene and print what it saw");
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false, probe = false;
    long frames = -1;
    double frameTime = 1.0 / 60.0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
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
        } else if (a == "--probe") {
            probe = true;
        } else if (a == "--frames") {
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
        } else if (a == "--data-dir") {
            eng::files::setPersistentDataPath(value("--data-dir"));
        } else {
            std::fprintf(stderr, "vantor: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }

    eng::World world;
    ProbeReport report;
    if (probe) buildProbeScene(world, report);

    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    for (long f = 0; frames < 0 || f < frames; ++f) {
        double dt = frameTime;
        if (!headless) {
            auto now = clock::now();
            dt = std::chrono::duration<double>(now - last).count();
            last = now;
            if (dt < frameTime) {
                std::this_thread::sleep_for(std::chrono::duration<double>(frameTime - dt));
                dt = frameTime;
            }
        }
        world.frame(dt);
        if (world.quitRequested()) break;
    }
    world.notifyQuit();

    if (probe) {
        for (auto& e : report.events) std::printf("%s\n", e.c_str());
        std::printf("fixed steps with physics stepping off: %lld\n", (long long)world.clock().fixedStepCount());
    }
    return 0;
}
