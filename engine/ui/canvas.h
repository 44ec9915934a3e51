#pragma once
// Canvases and the interface service.
//
// A Canvas draws its subtree in hierarchy order (later siblings on top). A root canvas covers the screen
// (overlay) or a camera's pixel rectangle; a nested canvas with overrideSorting draws by its own sorting
// order (the open list of a drop-down), otherwise with its parent canvas. Camera canvases draw right after
// the cameras, overlay canvases after them, each by sorting order then creation.
//
// UiSystem (world.service<UiSystem>()) keeps canvases sized to the screen, applies layout groups and
// fitters, and builds the frame's draw list and raycast order; with a drawing backend it composites the list
// over the screen after the cameras.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/hook.h"
#include "engine/core/world.h"
#include "engine/render/uidraw.h"
#include "engine/ui/drawlist.h"

namespace eng {
class Camera;
class Texture2D;
}  // namespace eng

namespace eng::ui {

class Graphic;
class OverlayGui;
class RectTransform;

class Canvas final : public eng::Component {
public:
    const reflect::Type* reflectType() const override;
    enum class RenderMode { ScreenOverlay, Camera };
    RenderMode renderMode = RenderMode::ScreenOverlay;
    eng::Camera* camera = nullptr;  // Camera mode
    int sortingOrder = 0;
    bool overrideSorting = false;  // nested canvases only
    float scaleFactor = 1;         // set by a CanvasScaler, or by hand

    bool isRoot() const;
    Canvas* rootCanvas();
    void onEnable() override;
    void onDisable() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
};

class CanvasScaler final : public eng::Component {
public:
    const reflect::Type* reflectType() const override;
    enum class Mode { ConstantPixelSize, ScaleWithScreenSize };
    Mode mode = Mode::ConstantPixelSize;
    float scaleFactor = 1;
    glm::vec2 referenceResolution{800, 600};
    float matchWidthOrHeight = 0;
    // s = 2^((1 - m) log2(W / Rw) + m log2(H / Rh)) for a screen of W x H.
    float scaleFor(glm::vec2 screen) const;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
};

class CanvasGroup final : public eng::Component {
public:
    const reflect::Type* reflectType() const override;
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    void onEnable() override;
    void onDisable() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
};

// Clips the subtree to this element's rectangle (drawing and hit tests).
class RectMask2D final : public eng::Component {
public:
    const reflect::Type* reflectType() const override;
    void onEnable() override;
    void onDisable() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
};

// Layout participants: groups, fitters (layout.h) implement it; the service calls them bottom-up.
class LayoutController : public eng::Component {
public:
    virtual void applyLayout() = 0;
    void onEnable() override;
    void onDisable() override;
    // Nesting depth, so children are laid out before parents.
    int depth() const;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
};

// One graphic of the frame, in draw order, with its clip and what a hit test needs.
struct DrawnGraphic {
    Graphic* graphic = nullptr;
    glm::vec4 clip{-1e9f, -1e9f, 1e9f, 1e9f};
    bool blocksRaycasts = true;
    bool interactable = true;
    float alpha = 1;  // product of the canvas groups above it
    float scale = 1;  // its root canvas's scale factor (text pixel size)
    eng::Camera* camera = nullptr;  // the camera its canvas draws through (nullptr: overlay)
};

class UiSystem final : public eng::Service {
public:
    explicit UiSystem(World& w);
    ~UiSystem() override;

    // Sizes canvases, lays out, orders graphics: before raycasts and drawing (the event system calls it).
    void prepare();
    // Graphics in draw order of the last prepare (top-most last).
    const std::vector<DrawnGraphic>& drawOrder() const { return order_; }
    // The topmost graphic with raycast target under a screen point (nullptr over nothing).
    Graphic* raycast(glm::vec2 screen) const;
    // The draw list of the last render (null backend included).
    const DrawList& drawList() const { return list_; }
    // Builds the draw list now (tests call it without a frame).
    const DrawList& buildDrawList();
    glm::vec2 screenSize() const;
    // The composited interface image of the last render (empty with the null backend unless asked).
    const std::vector<Color32>& composite() const { return pixels_; }
    bool compositeHeadless = false;  // composite without a drawing backend too (pixel checks)
    // Frames whose graphics drew exactly as the frame before: their draw list and batches were kept.
    int reusedFrames() const { return reused_; }
    // The next build walks the hierarchy and draws every graphic again.
    void invalidate() {
        last_.clear();
        walked_ = false;
    }
    // Components that decide what is drawn (graphics, canvases, groups, masks) call it when they are
    // switched on or off: the next prepare walks the hierarchy again.
    static void structureChanged();
    // Batches of the last build (the draw calls a drawing backend makes for it).
    const UiGeometry& geometry() const { return geom_; }
    int drawCalls() const { return int(geom_.batches.size()); }  // empty batches are dropped
    // False: a drawing backend gets the interface composited on the CPU as one screen texture instead of
    // batched draws.
    bool useGpu = true;

    // Runs on render, after the draw list is built (the immediate-mode overlay adds to it).
    Hook<void(DrawList&)> onDraw;

    void beginFrame() override;
    void render() override;
    // A destroyed graphic leaves the order at once (the next prepare rebuilds it).
    void componentDestroyed(eng::Component& c) override;

private:
    void drawToScreen();
    void drawCameraCanvases(eng::Camera& cam);
    bool sameAsLast();
    void buildGeometry(std::size_t fromRange);
    bool gpuDrawing() const;
    World& world_;
    std::vector<DrawnGraphic> order_;
    DrawList list_;
    std::vector<Color32> pixels_;
    std::shared_ptr<Texture2D> screenTex_;
    int reused_ = 0;
    HookId hook_ = 0, cameraHook_ = 0, buildHook_ = 0;
    bool hooked_ = false;
    // What the last build drew from, for frame reuse.
    std::vector<DrawnGraphic> last_;
    std::uint64_t lastWrites_ = 0, lastRects_ = 0;
    glm::vec2 lastScreen_{-1.0f};
    std::size_t graphicCommands_ = 0, graphicRanges_ = 0;  // the list's part drawn by graphics
    std::uint64_t tailHash_ = 0, texturesHash_ = 0;
    bool composited_ = false;  // pixels_ show the current list
    std::vector<Color32> straight_;  // pixels_ with straight colour, for the screen texture
    UiGeometry geom_;
    std::vector<OverlayGui*> overlays_;  // found by the last prepare
    // Canvases and layouts found by the last scan of the world's components (rescanned when any of the
    // watched kinds is switched on, off or destroyed).
    std::vector<Canvas*> canvases_;
    std::vector<LayoutController*> layouts_;
    std::uint64_t scanStructure_ = ~0ull;
    // What the last walk of the hierarchy depended on, so an unchanged frame can keep its order.
    std::uint64_t fingerprint(const std::vector<Canvas*>& roots);
    // The tree part of the fingerprint stands while no transform was written and the object tree did not
    // change anywhere in the world (a still screen is not walked every frame).
    std::vector<Canvas*> treeRoots_;
    std::uint64_t treeWrites_ = ~0ull, treeHierarchy_ = ~0ull, treePrint_ = 0;
    bool walked_ = false;
    std::uint64_t walkPrint_ = 0, walkStructure_ = 0, walkRects_ = 0, print_ = 0, lastPrint_ = 0;
    struct GroupState {
        CanvasGroup* group;
        float alpha;
        bool interactable, blocks;
    };
    struct NestedState {
        Canvas* canvas;
        int sortingOrder;
        bool overrideSorting;
    };
    std::vector<GroupState> groups_;
    std::vector<NestedState> nested_;
    std::size_t graphicBatches_ = 0, graphicVertices_ = 0, graphicIndices_ = 0;
    std::vector<std::pair<std::size_t, std::size_t>> rangeBatches_;  // per list range: its batches
};

}  // namespace eng::ui
