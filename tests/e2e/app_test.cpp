// Runs the vantor program: the headless screenshot of the demo scene, and the same scene in a window on a
// virtual X server, closed with the window's close button.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef VANTOR_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include "engine/io/files.h"
#include "engine/io/image.h"

using namespace eng;

namespace {

// Goes in quotes into shell commands, but as it is into execl, which uses no shell.
const std::string vantor = std::string(VANTOR_BINARY_DIR) + "/bin/vantor";

// The process id keeps test processes running side by side from overwriting each other's files.
std::string tempFile(const std::string& name) {
    return ::testing::TempDir() + "vantor_e2e_" + std::to_string(getpid()) + "_" + name;
}

struct Picture {
    image::Image img;
    // Points at the four RGBA bytes of a pixel; x and y must lie inside the picture.
    std::uint8_t* at(int x, int y) {
        return img.rgba.data() + (std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 4;
    }
    // How many pixels are strongly of one hue (r, g or b channel dominant).
    int dominant(int channel) {
        int n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                auto* p = at(x, y);
                // The modulo picks the other two colour channels: for blue (2) they are 0 and 1,
                // never alpha.
                int c = p[channel], o1 = p[(channel + 1) % 3], o2 = p[(channel + 2) % 3];
                // (200, 90, 90) counts as red, as 200 > 180; (200, 110, 90) does not, as 200 <
                // 220.
                if (c > 120 && c > 2 * o1 && c > 2 * o2) ++n;
            }
        return n;
    }
};

// A failed ASSERT leaves only this function; the calling test goes on and still removes its file.
void expectDemoScene(const std::string& path, int w, int h) {
    auto bytes = files::readBytes(path);
    ASSERT_TRUE(bytes.has_value()) << path;
    Picture p;
    std::string why;
    ASSERT_TRUE(image::decode(*bytes, p.img, &why)) << why;
    EXPECT_EQ(p.img.width, w);
    EXPECT_EQ(p.img.height, h);
    // Sky at the top, ground at the bottom, and the red, green and blue cubes somewhere between.
    auto* sky = p.at(w / 2, 2);
    EXPECT_GT(sky[2], sky[0]);
    EXPECT_GT(sky[2], 150);
    auto* ground = p.at(w / 2, h - 3);
    EXPECT_LT(std::abs(int(ground[0]) - int(ground[1])), 40);
    // At 320 x 200 each hue needs more than 160 pixels.
    for (int ch = 0; ch < 3; ++ch) EXPECT_GT(p.dominant(ch), w * h / 400) << "channel " << ch;
    // The title text: dark blue pixels in the upper half.
    int text = 0;
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w; ++x) {
            auto* q = p.at(x, y);
            if (q[0] < 60 && q[1] < 70 && q[2] < 120) ++text;
        }
    // More than 128 pixels at 320 x 200.
    EXPECT_GT(text, w * h / 500);
}

}  // namespace

TEST(AppTest, HeadlessScreenshotOfTheDemoScene) {
    std::string out = tempFile("shot.png");
    std::string cmd = "\"" + vantor + "\" --headless --scene demo --size 320x200 --screenshot \"" + out + "\" > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    expectDemoScene(out, 320, 200);
    std::remove(out.c_str());
}

TEST(AppTest, BadOptionsAreRefused) {
    for (const char* args : {"--size 0x10", "--size big", "--screenshot", "--frames -2"}) {
        std::string cmd = "\"" + vantor + "\" --headless " + args + " > /dev/null 2>&1";
        int rc = std::system(cmd.c_str());
        // The exit code means something only after a normal exit. Asking for exactly 2 tells a
        // refusal from a crash, and from the shell's 127 for a program it cannot find.
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2) << args;
    }
}

#ifdef VANTOR_HAVE_X11
namespace {

// A private X server for the test; stopped on destruction.
struct VirtualDisplay {
    // Above 0 only while a server is running; ok() and stop() rely on this.
    pid_t pid = -1;
    std::string name;
    VirtualDisplay() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        // The process id spreads the first number over 90 to 139, so that parallel tests seldom
        // try the same display: id 1234 starts at 90 + 34 = 124.
        for (int n = 90 + getpid() % 50; n < 200; ++n) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            // A lock file marks a display number as taken.
            if (access(lock.c_str(), F_OK) == 0) continue;
            name = ":" + std::to_string(n);
            pid = fork();
            if (pid == 0) {
                int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr);
                // Reached only when execl fails. _exit skips the exit handlers and buffered output
                // the child inherited from the test process.
                _exit(127);
            }
            // The server needs a moment before it accepts connections: up to 100 tries, 50 ms
            // apart, about 5 seconds.
            for (int i = 0; i < 100; ++i) {
                if (Display* d = XOpenDisplay(name.c_str())) {
                    XCloseDisplay(d);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // Leaves pid at -1, so ok() is false and the test is skipped.
            stop();
            return;
        }
    }
    ~VirtualDisplay() { stop(); }
    void stop() {
        // The check matters, as kill() with -1 would signal every process it may. It also lets the
        // destructor call stop() a second time without effect.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    bool ok() const { return pid > 0; }
};

// Searches depth first, the window itself before its children, for an exact title; 0 when none has
// it.
Window findWindow(Display* d, Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        bool match = std::string(name) == title;
        XFree(name);
        if (match) return w;
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) found = findWindow(d, kids[i], title);
        // Xlib allocated the list, so it is freed here, after the recursion is done with it.
        if (kids) XFree(kids);
    }
    return found;
}

// Waits for a child with a deadline; -1 when it did not end.
int waitFor(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        int status = 0;
        // Success also reaps the child, so its pid must not be waited for or signalled afterwards.
        // 128 stands for an end by signal.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

}  // namespace

TEST(AppTest, WindowShowsTheSceneAndClosesWithItsCloseButton) {
    VirtualDisplay x;
    if (!x.ok()) GTEST_SKIP() << "no Xvfb";
    // Both the shell command and the forked app below inherit this, and so open their windows on
    // the private server.
    setenv("DISPLAY", x.name.c_str(), 1);
    // A few frames in a window, then its screenshot.
    std::string out = tempFile("window.png");
    std::string cmd = "\"" + vantor + "\" --scene demo --frames 5 --size 320x200 --screenshot \"" + out + "\" > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    expectDemoScene(out, 320, 200);
    std::remove(out.c_str());

    // An endless run ends when the window manager's close message arrives.
    pid_t app = fork();
    if (app == 0) {
        // Replaces the child directly, with no shell between, so app is the program's own pid for
        // waitFor() and kill().
        execl(vantor.c_str(), "vantor", "--scene", "demo", "--size", "320x200", nullptr);
        _exit(127);
    }
    Display* d = XOpenDisplay(x.name.c_str());
    ASSERT_NE(d, nullptr);
    Window win = 0;
    for (int i = 0; i < 100 && !win; ++i) {
        win = findWindow(d, DefaultRootWindow(d), "Vantor");
        if (!win) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(win, 0u) << "the window did not appear";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(waitFor(app, 0), -1) << "the app ended by itself";
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", True);
    // Format 32 makes the receiver read the data as the longs of data.l.
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(d, win, False, NoEventMask, &ev);
    // XSendEvent only queues the request; unflushed, it could sit in the buffer while waitFor()
    // polls.
    XFlush(d);
    int rc = waitFor(app, 10);
    // An app that ignored the message is killed and reaped so it does not outlive the test; rc
    // stays -1 and the check below fails.
    if (rc == -1) {
        kill(app, SIGKILL);
        waitpid(app, nullptr, 0);
    }
    EXPECT_EQ(rc, 0);
    // The connection closes before x goes out of scope and stops the server.
    XCloseDisplay(d);
}
#endif
