#pragma once
// A current OpenGL 3.3 core context (internal to engine/render): display-less EGL, or an SDL2 window.
#include <memory>
#include <string>

#include "engine/render/backend.h"

namespace eng::gfx {

class GlContext {
public:
    virtual ~GlContext() = default;
    virtual bool window() const = 0;
    virtual void makeCurrent() = 0;
    // Makes no context current on this thread (before another kind of context is made current).
    virtual void release() = 0;
    virtual void swap() {}
    virtual void setFullScreen(bool) {}
    // Drawable size of a window; false when it has none.
    virtual bool drawableSize(int& /*w*/, int& /*h*/) { return false; }
    virtual std::string describe() const = 0;
};

std::unique_ptr<GlContext> makeEglContext(std::string& error);
// Pins the OpenGL drivers loaded so far in memory (call once a context exists).
void keepDriversLoaded();
std::unique_ptr<GlContext> makeSdlContext(int w, int h, const std::string& title, bool fullScreen, std::string& error);
std::unique_ptr<Backend> makeGlBackend(std::unique_ptr<GlContext> ctx, int w, int h, std::string& error);

}  // namespace eng::gfx
