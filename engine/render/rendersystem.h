#pragma once
// RenderSystem: the world's drawing service (world.service<RenderSystem>()). Each frame's render pass draws
// every live camera in increasing depth order (cameras of equal depth in creation order), each into its
// target texture or the screen, leaving out draws that cannot show (outside the view, or over no pixel
// centre); target textures are read back into their CPU texture at the end of the pass, after the overlays
// (a camera or an overlay drawing later in the same pass sees a target's image of the pass before).
//
// Backends: Null (the default: nothing is drawn, targets read back as their clear colour), Headless (OpenGL
// in an EGL context without a display, Mesa's software renderer when there is no GPU) and Window (OpenGL
// in an SDL2 window). start() picks one; it fails, and keeps the null backend, when it cannot start.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/hook.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/uidraw.h"

namespace eng {

namespace gfx {
class Backend;
class SidePass;
struct FrameLights;
struct SideJob;
}  // namespace gfx

enum class RenderBackendKind { Null, Headless, Window };

class RenderSystem final : public Service {
public:
    explicit RenderSystem(World& w);
    ~RenderSystem() override;

    bool start(RenderBackendKind kind, int width = 640, int height = 480, const std::string& title = "Vantor",
               std::string* error = nullptr);
    RenderBackendKind backendKind() const { return kind_; }
    std::string backendName() const;
    bool drawsPixels() const;

    int screenWidth() const { return width_; }
    int screenHeight() const { return height_; }
    // Headless: resizes the off-screen image. Window: follows the window (set by the window events).
    void setScreenSize(int w, int h);

    Color ambientLight{0.25f, 0.25f, 0.28f, 1.0f};

    // Window settings. Quality levels 0..5 (5 best) set how many lights reach each draw: 1, 2, 4, then 8.
    // The target frame rate paces the app's frame loop.
    bool fullScreen() const { return fullScreen_; }
    void setFullScreen(bool on);
    // 0 or less: as fast as the platform goes. The value is kept as set (negative ones read as -1).
    int targetFrameRate() const { return targetFrameRate_; }
    void setTargetFrameRate(int fps) { targetFrameRate_ = fps < 0 ? -1 : fps; }
    int qualityLevel() const { return quality_; }
    void setQualityLevel(int q) { quality_ = q < 0 ? 0 : q > 5 ? 5 : q; }

    // Window only: a cursor drawn from a texture, the hot spot in pixels from its top left; false without a
    // window. resetCursor() brings back the system's arrow.
    bool setCursor(const Texture2D& image, glm::ivec2 hotspot);
    void resetCursor();

    // Draws the mesh with the matrix and material in every camera of this frame's render pass.
    void drawMesh(std::shared_ptr<Mesh> mesh, const glm::mat4& matrix, std::shared_ptr<Material> material,
                  int layer = 0, int subMesh = 0);

    // Draws a texture over everything, in screen pixels (x, y from the bottom left, width, height), blended by
    // its alpha and tinted; for this frame only, in call order. Interface layers show their bitmaps this way.
    void drawScreenTexture(std::shared_ptr<Texture2D> texture, const glm::vec4& pixelRect, Color tint = {1, 1, 1, 1});

    // Runs in each render pass after the cameras, before the screen textures are drawn: interface layers
    // add their screen textures here.
    Hook<void()> beforeOverlays;
    // Runs right after each camera's draws, its target still bound (before a render texture is read back):
    // interface canvases drawn through that camera draw here.
    Hook<void(Camera&)> afterCamera;
    // Draws interface batches [firstBatch, endBatch) now into the current target (the screen, or the
    // camera's target inside afterCamera). Returns the draw calls made; counted in lastUiDrawCalls().
    int drawUi(const UiGeometry& g, std::size_t firstBatch, std::size_t endBatch);
    int lastUiDrawCalls() const { return lastUiDraws_; }

    // Draws the items alone into the target with the view, one white directional light shining along
    // lightDirection and the ambient light: no scene, no camera, nothing awakes (thumbnails of templates).
    void renderItems(RenderTexture& target, const CameraView& view, std::vector<DrawItem> items, Color background,
                     const glm::vec3& lightDirection);

    // Draws one camera now (Camera::render).
    void renderCamera(Camera& cam);
    // The screen image of the last render pass, bottom row first (width * height pixels).
    std::vector<Color32> readScreen();
    // The screen image as PNG bytes (top row first, as image files store it).
    Bytes screenshotPng();
    bool saveScreenshot(const std::string& path);

    // Draws of the last render pass (all cameras).
    int lastDrawCount() const { return lastDraws_; }

    // Off: every pass draws the screen (a window). On: a pass draws only render textures (sensor cameras),
    // and the screen is drawn from the last pass's state when readScreen() or a screenshot asks for it, so
    // a headless run rasterises no frame nobody reads. Set before start(): a headless start then only
    // records its size, and the context starts with the first draw (a failure there is logged and leaves
    // the null backend, as a failed start does).
    void setScreenOnDemand(bool on) { screenOnDemand_ = on; }
    bool screenOnDemand() const { return screenOnDemand_; }
    // Screen images drawn since start (each pass's in a window, each one asked for on demand).
    std::uint64_t screenDraws() const { return screenDraws_; }

    // Runs at the start of every render pass, after every lateUpdate: 2D paint surfaces draw here so a
    // repaint asked in a frame shows in that frame's pictures.
    Hook<void()> beforeRender;

    void render() override;

private:
    // A render texture's read-back goes into pending when given (finished after the pass), else it is made now.
    void drawCamera(Camera& cam, const gfx::FrameLights& lights, const std::vector<Renderer*>& renderers,
                    std::vector<std::shared_ptr<RenderTexture>>* pending = nullptr);
    // What a camera draws, in drawing order, without draws that cannot show; keep: meshes and materials that
    // change during the pass are copied (for the side pass, which draws while later cameras collect).
    std::vector<DrawItem> cameraItems(Camera& cam, const CameraView& view, const glm::ivec4& rect,
                                      const std::vector<Renderer*>& renderers, bool keep = false) const;
    // Sensor cameras of the pass go to the side pass when it runs (they leave cams); false when none went.
    bool beginSidePass(std::vector<Camera*>& cams, const gfx::FrameLights& lights,
                       const std::vector<Renderer*>& renderers);
    void endSidePass();
    std::vector<Renderer*> liveRenderers() const;
    void drawOverlays();
    // The headless context put off by an on-demand start, started now.
    void startPending();
    // The screen's cameras and overlays of the pass, into the screen.
    void drawScreen(const gfx::FrameLights& lights, const std::vector<Renderer*>& renderers,
                    std::vector<std::shared_ptr<RenderTexture>>* pending);
    void drawSky(Camera& cam);
    // The sky's bands for a camera; false when it shows none.
    bool skyMesh(Camera& cam, Mesh& into) const;
    const std::shared_ptr<Material>& skyMaterial();
    gfx::FrameLights gatherLights() const;
    World& world_;
    std::unique_ptr<gfx::Backend> backend_;
    std::unique_ptr<gfx::SidePass> side_;  // started with the first sensor camera
    bool sideFailed_ = false;
    RenderBackendKind kind_ = RenderBackendKind::Null;
    int width_ = 640, height_ = 480;
    bool fullScreen_ = false;
    int targetFrameRate_ = -1;
    int quality_ = 3;
    std::vector<DrawItem> immediate_;
    struct Overlay {
        std::shared_ptr<Texture2D> texture;
        glm::vec4 rect;
        Color tint;
    };
    std::vector<Overlay> overlays_;
    // The last pass's immediate draws and overlays, while its screen was not drawn (on demand).
    std::vector<DrawItem> heldImmediate_;
    std::vector<Overlay> heldOverlays_;
    std::shared_ptr<Mesh> overlayQuad_, skyMesh_;
    std::shared_ptr<Material> skyMaterial_;
    void* cursor_ = nullptr;  // SDL_Cursor of setCursor
    bool screenOnDemand_ = false;
    bool pendingHeadless_ = false, startFailed_ = false;
    bool screenCurrent_ = false;  // the screen holds the last pass's image
    std::uint64_t screenDraws_ = 0;
    int draws_ = 0, lastDraws_ = 0;
    int uiDraws_ = 0, lastUiDraws_ = 0;
};

}  // namespace eng
