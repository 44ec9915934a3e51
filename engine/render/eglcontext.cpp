// A display-less OpenGL context through EGL: the surfaceless platform first, then an EGL device (both Mesa),
// then the default display. Drawing goes to framebuffer objects only.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "engine/render/glcontext.h"

namespace eng::gfx {
namespace {

bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)); p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0)) return true;
    return false;
}

// eglGetPlatformDisplay hands every caller the same display, and one eglTerminate ends it for all of them
// whatever number of eglInitialize calls came before. So each display counts the contexts that use it and is
// terminated with its last one: that stops the driver's worker threads before the process exits (leak
// checkers walking the threads at exit otherwise race them). A later context initialises it again.
struct DisplayUsers {
    std::mutex mutex;
    std::map<EGLDisplay, int> count;
};

// Never destroyed: a context may close during static destruction (a world held by a global).
DisplayUsers& displayUsers() {
    static auto* users = new DisplayUsers;
    return *users;
}

bool acquireDisplay(EGLDisplay d) {
    auto& all = displayUsers();
    std::lock_guard lock(all.mutex);
    int& users = all.count[d];
    if (users == 0) {
        EGLint major = 0, minor = 0;
        if (!eglInitialize(d, &major, &minor)) {
            all.count.erase(d);
            return false;
        }
        keepDriversLoaded();
    }
    ++users;
    return true;
}

void releaseDisplay(EGLDisplay d) {
    auto& all = displayUsers();
    std::lock_guard lock(all.mutex);
    auto it = all.count.find(d);
    if (it == all.count.end() || --it->second > 0) return;
    all.count.erase(it);
    // Nothing of this display may stay current on this thread, or termination is deferred until it is not.
    eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(d);
    // Frees the thread's EGL state; the next EGL call on it starts afresh.
    eglReleaseThread();
}

class EglContext final : public GlContext {
public:
    ~EglContext() override {
        if (display_ == EGL_NO_DISPLAY) return;
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        releaseDisplay(display_);
    }

    bool open(std::string& error) {
        const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        std::vector<std::pair<EGLDisplay, std::string>> candidates;
        if (getPlatformDisplay && hasExtension(client, "EGL_MESA_platform_surfaceless"))
            candidates.emplace_back(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr),
                                    "EGL surfaceless");
        if (getPlatformDisplay && hasExtension(client, "EGL_EXT_platform_device")) {
            auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
            EGLDeviceEXT devices[8];
            EGLint count = 0;
            if (queryDevices && queryDevices(8, devices, &count))
                for (EGLint i = 0; i < count; ++i)
                    candidates.emplace_back(getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr),
                                            "EGL device");
        }
        for (auto& [d, what] : candidates) {
            if (d == EGL_NO_DISPLAY) continue;
            if (tryDisplay(d)) {
                describe_ = what;
                return true;
            }
        }
        error = "no display-less EGL context with OpenGL 3.3 core (EGL error " + std::to_string(eglGetError()) + ")";
        return false;
    }

    bool window() const override { return false; }
    void makeCurrent() override { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_); }
    void release() override { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
    std::string describe() const override { return describe_; }

private:
    bool tryDisplay(EGLDisplay d) {
        // A display that another context already uses is shared, never terminated by a failure here.
        if (!acquireDisplay(d)) return false;
        if (!hasExtension(eglQueryString(d, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context") ||
            !eglBindAPI(EGL_OPENGL_API)) {
            releaseDisplay(d);
            return false;
        }
        EGLint cfgAttr[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig cfg = nullptr;
        EGLint n = 0;
        if (!eglChooseConfig(d, cfgAttr, &cfg, 1, &n)) n = 0;
        EGLint ctxAttr[] = {
            EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        EGLContext c = eglCreateContext(d, n > 0 ? cfg : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, ctxAttr);
        if (c == EGL_NO_CONTEXT || !eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c)) {
            if (c != EGL_NO_CONTEXT) eglDestroyContext(d, c);
            releaseDisplay(d);
            return false;
        }
        display_ = d;
        context_ = c;
        return true;
    }

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    std::string describe_;
};

}  // namespace

// Closing the last context unloads Mesa's driver (eglTerminate here, SDL's quit of its GL library for a
// window), which leaves the allocations its globals held for the process's life (LLVM's among them)
// pointing from unmapped memory, and leak checkers report them. A driver, once loaded, stays loaded.
void keepDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
                if (void* h = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(h);
            return 0;
        },
        nullptr);
}

std::unique_ptr<GlContext> makeEglContext(std::string& error) {
    auto c = std::make_unique<EglContext>();
    if (!c->open(error)) return nullptr;
    return c;
}

}  // namespace eng::gfx
