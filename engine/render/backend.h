#pragma once
// The drawing backends behind RenderSystem (internal to engine/render): OpenGL 3.3 core in an SDL2 window
// or in a display-less EGL context, and a null backend that draws nothing (unit tests).
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/values.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"
#include "engine/render/uidraw.h"

namespace eng::gfx {

struct LightData {
    int type = 1;           // LightType
    glm::vec3 color{1.0f};  // colour times intensity
    glm::vec3 position{0.0f};
    glm::vec3 direction{0, 0, 1};  // where the light shines
    float range = 10;
    float spotCos = 0.9f;  // cosine of half the cone
};

struct FrameLights {
    std::vector<LightData> lights;  // at most maxLights are used
    Color ambient{0.2f, 0.2f, 0.2f, 1};
    int maxLights = 8;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::string name() const = 0;
    virtual bool drawsPixels() const = 0;
    // The drawable size of the screen (the window, or the off-screen image of a headless context).
    virtual void setScreenSize(int w, int h) = 0;
    // Where the next draws go: a render texture, or the screen (nullptr).
    virtual void beginTarget(RenderTexture* rt) = 0;
    virtual void setViewport(int x, int y, int w, int h) = 0;
    virtual void clear(bool colour, bool depth, Color c) = 0;
    virtual void draw(const DrawItem& d, const CameraView& v, const FrameLights& l) = 0;
    // Interface batches [firstBatch, endBatch) over the whole current target, blended over what is there;
    // returns the draw calls made (none without pixels).
    virtual int drawUi(const UiGeometry& /*g*/, std::size_t /*firstBatch*/, std::size_t /*endBatch*/) { return 0; }
    // Pixels of the current target, bottom row first.
    virtual void readPixels(int x, int y, int w, int h, std::vector<Color32>& out) = 0;
    // Starts reading a render texture (the current target) back without waiting for its drawing to end;
    // false when this backend reads at once only (readPixels). finishRead hands the pixels over later, bottom
    // row first, as readPixels of the whole target would have then.
    virtual bool startRead(RenderTexture& /*rt*/) { return false; }
    virtual void finishRead(RenderTexture& /*rt*/, std::vector<Color32>& /*out*/) {}
    // End of a frame: show the screen image (window) and drop resources of dead meshes and textures.
    virtual void present() {}
    virtual void setFullScreen(bool) {}
    // A window that the user resized reports its new drawable size once.
    virtual bool screenResized(int& /*w*/, int& /*h*/) { return false; }
};

std::unique_ptr<Backend> makeNullBackend();
// Both need a current GL 3.3 context; nullptr (and the reason in error) when they cannot start.
std::unique_ptr<Backend> makeHeadlessBackend(int w, int h, std::string& error);
std::unique_ptr<Backend> makeWindowBackend(int w, int h, const std::string& title, bool fullScreen, std::string& error);

}  // namespace eng::gfx
