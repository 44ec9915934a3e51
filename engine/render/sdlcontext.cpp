// An SDL2 window with an OpenGL 3.3 core context. Its events (close button, keys, mouse) are read by the
// input service, which pumps SDL's queue at the start of each frame.
#include <SDL2/SDL.h>

#include <cstdlib>

#include "engine/render/glcontext.h"

namespace eng::gfx {
namespace {

// Why the named X display was not taken, when SDL fell back to another driver.
std::string displayRefusal;

// With a display named, its server is asked a few times before SDL may fall back to an invisible window:
// a server that has just started, on a loaded machine, can refuse a first connection.
bool initVideo() {
    const char* display = std::getenv("DISPLAY");
    if (display && *display && !std::getenv("SDL_VIDEODRIVER")) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
            bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
            if (ok) return true;
            displayRefusal = SDL_GetError();
            SDL_Delay(200);
        }
    }
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

class SdlContext final : public GlContext {
public:
    ~SdlContext() override {
        if (gl_) SDL_GL_DeleteContext(gl_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool open(int w, int h, const std::string& title, bool fullScreen, std::string& error) {
        if (!initVideo()) {
            error = std::string("no window system: ") + SDL_GetError();
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (!window_) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        gl_ = SDL_GL_CreateContext(window_);
        if (!gl_) {
            error = std::string("no OpenGL 3.3 context for the window: ") + SDL_GetError();
            return false;
        }
        keepDriversLoaded();
        SDL_GL_MakeCurrent(window_, gl_);
        SDL_GL_SetSwapInterval(0);  // the frame loop paces itself
        return true;
    }

    bool window() const override { return true; }
    void makeCurrent() override {
        // SDL remembers what it made current and skips a repeat, but another API may have released it since.
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_MakeCurrent(window_, gl_);
    }
    void release() override { SDL_GL_MakeCurrent(window_, nullptr); }
    void swap() override { SDL_GL_SwapWindow(window_); }
    void setFullScreen(bool on) override { SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0); }
    bool drawableSize(int& w, int& h) override {
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return true;
    }
    std::string describe() const override {
        std::string d = std::string("SDL window (") + SDL_GetCurrentVideoDriver() + ")";
        if (d.find("(x11)") == std::string::npos && !displayRefusal.empty()) d += "; the X display refused: " + displayRefusal;
        return d;
    }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
};

}  // namespace

std::unique_ptr<GlContext> makeSdlContext(int w, int h, const std::string& title, bool fullScreen, std::string& error) {
    auto c = std::make_unique<SdlContext>();
    if (!c->open(w, h, title, fullScreen, error)) return nullptr;
    return c;
}

}  // namespace eng::gfx
