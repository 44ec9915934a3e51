/*
 * Turns the UI objects of a world into an ordered list of graphics, then into draw commands, and
 * those into vertex batches or CPU pixels. Render-system hooks drive it: buildDrawList runs
 * prepare (canvas sizes, layout, order), lets the graphics record commands and calls
 * buildGeometry, after which drawCameraCanvases and drawToScreen submit the result. raycast walks
 * the same order backwards, so hits follow what is painted. Much of the state is a cache: change
 * counters, a tree fingerprint and hashes decide how much of the last frame stands. The cached
 * order holds raw pointers, so componentDestroyed must drop it when a UI component goes away.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/rendersystem.h"
#include "engine/render/texture.h"
#include "engine/text/glyphcache.h"
#include "engine/ui/atlas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/overlay.h"
#include "engine/ui/recttransform.h"

namespace eng::ui {

namespace {
// Shared by the whole process, so switching a canvas in one world also makes the systems of other
// worlds rescan. That costs time but does no harm, as the value is only compared for equality.
std::uint64_t structureCount = 0;
}

// Only counts; the rescan waits for the next prepare, so many switches in one frame cost a single
// scan.
void UiSystem::structureChanged() { ++structureCount; }
void Canvas::onEnable() { UiSystem::structureChanged(); }
void Canvas::onDisable() { UiSystem::structureChanged(); }
void CanvasGroup::onEnable() { UiSystem::structureChanged(); }
void CanvasGroup::onDisable() { UiSystem::structureChanged(); }
void RectMask2D::onEnable() { UiSystem::structureChanged(); }
void RectMask2D::onDisable() { UiSystem::structureChanged(); }
void LayoutController::onEnable() { UiSystem::structureChanged(); }
void LayoutController::onDisable() { UiSystem::structureChanged(); }

// Any Canvas on an ancestor counts, even a disabled one, so a canvas below a disabled canvas is
// still nested and prepare does not size it to the screen.
bool Canvas::isRoot() const {
    for (Object* p = object().parent(); p; p = p->parent())
        if (p->get<Canvas>()) return false;
    return true;
}

// Keeps overwriting the result while climbing, so the outermost canvas wins; with no canvas above,
// it returns itself.
Canvas* Canvas::rootCanvas() {
    Canvas* c = this;
    for (Object* p = object().parent(); p; p = p->parent())
        if (auto* x = p->get<Canvas>()) c = x;
    return c;
}

// The two ratios are blended as logarithms, so doubling one side and halving the other cancel out.
// With a reference of 1024 x 1024, a 2048 x 512 screen and a match of 0.5, lw is 1 and lh is -1,
// giving 2^0 = 1; a match of 0 gives 2.
float CanvasScaler::scaleFor(glm::vec2 screen) const {
    if (mode == Mode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1;
    // A zero or negative size has no usable logarithm, so it falls back to a scale of 1.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    float lw = std::log2(screen.x / referenceResolution.x), lh = std::log2(screen.y / referenceResolution.y);
    return std::pow(2.0f, (1 - m) * lw + m * lh);
}

// Counts ancestors, so a top-level object has depth 0. prepare sorts by it, and each comparison
// there climbs the tree again.
int LayoutController::depth() const {
    int d = 0;
    for (Object* p = object().parent(); p; p = p->parent()) ++d;
    return d;
}

UiSystem::UiSystem(World& w) : world_(w) {
    // Built once per render pass before the cameras; camera canvases draw right after their camera, the
    // overlay after all of them.
    auto& rs = w.service<RenderSystem>();
    buildHook_ = rs.beforeRender.add([this] { buildDrawList(); });
    cameraHook_ = rs.afterCamera.add([this](Camera& c) { drawCameraCanvases(c); });
    hook_ = rs.beforeOverlays.add([this] { drawToScreen(); });
    hooked_ = true;
}

// The world ends its services together (the render system may already be gone): hooks stay as they are.
UiSystem::~UiSystem() = default;

// Without a render system a fixed size stands in, so canvases can still be sized and laid out.
glm::vec2 UiSystem::screenSize() const {
    auto* rs = world_.findService<RenderSystem>();
    return rs ? glm::vec2(rs->screenWidth(), rs->screenHeight()) : glm::vec2(640, 480);
}

void UiSystem::beginFrame() {}

namespace {

struct WalkRecord;

// The unit that prepare sorts: a root canvas, or a nested one that overrides sorting, with the
// graphics collected for it. A nested batch takes over group, scale and camera from the batch
// around it, but its key is its own sorting order.
struct CanvasBatch {
    Canvas* canvas;
    int group;  // 0 camera canvases, 1 overlay
    float key;  // camera depth or sorting order
    std::uint64_t creation;
    std::vector<DrawnGraphic> graphics;
    float scale = 1;  // the root canvas's scale factor
    Camera* camera = nullptr;
    WalkRecord* record = nullptr;
};

// Groups and nested canvases met on a walk (their values decide the order and alphas).
struct WalkRecord {
    // The flags are stored as 0 or 1 beside the alpha; prepare turns them back into bools when it
    // fills groups_.
    std::vector<std::pair<CanvasGroup*, glm::vec3>> groups;  // alpha, interactable, blocks
    std::vector<std::pair<Canvas*, glm::ivec2>> nested;      // sorting order, override sorting
};

// Both rectangles are min x, min y, max x, max y, not position and size. Disjoint ones give a
// minimum above the maximum: (0,0,10,10) with (20,0,30,10) becomes (20,0,10,10), which no point
// can satisfy.
glm::vec4 intersect(glm::vec4 a, glm::vec4 b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
}

enum class Kind { Other, Rect, Group, Mask, Graphic, CanvasKind, Layout, Overlay };

// The kind of a component by its dynamic type, classified once per type and kept in a small table keyed
// by the type_info's address (a type seen through two addresses just takes two slots).
Kind classify(Component& c, const std::type_info& t) {
    // The first four tests want the exact type, so a class derived from one of these does not
    // match them. The casts below accept derived classes, and a type fitting several takes the
    // first that matches.
    if (t == typeid(RectTransform)) return Kind::Rect;
    if (t == typeid(CanvasGroup)) return Kind::Group;
    if (t == typeid(RectMask2D)) return Kind::Mask;
    if (t == typeid(Canvas)) return Kind::CanvasKind;
    if (dynamic_cast<Graphic*>(&c)) return Kind::Graphic;
    if (dynamic_cast<LayoutController*>(&c)) return Kind::Layout;
    if (dynamic_cast<OverlayGui*>(&c)) return Kind::Overlay;
    return Kind::Other;
}

inline Kind kindOf(Component& c) {
    struct Slot {
        const std::type_info* type = nullptr;
        Kind kind = Kind::Other;
    };
    static Slot table[512];
    const std::type_info& t = typeid(c);
    // Types whose type_info lies a multiple of 8192 bytes apart (512 slots of 16 bytes) share a
    // slot. The full address is checked next, so a clash only means classifying again, never a
    // wrong kind.
    Slot& s = table[(reinterpret_cast<std::uintptr_t>(&t) >> 4) & 511];
    if (s.type != &t) {
        s.type = &t;
        s.kind = classify(c, t);
    }
    return s.kind;
}

// Depth-first, an object before its children, so children paint over their parent. Clip, alpha and
// flags are passed by value: what one subtree changes does not reach its siblings.
void collect(Object& o, glm::vec4 clip, float alpha, bool blocks, bool interactable, CanvasBatch& batch,
             std::vector<CanvasBatch>& batches, int group) {
    if (!o.activeSelf() || o.destroying()) return;
    // One pass over the components, told apart by a table of their exact types (casts and type_info
    // comparisons cost more than the rest of the walk).
    RectTransform* rt = nullptr;
    CanvasGroup* cg = nullptr;
    RectMask2D* mask = nullptr;
    // A group or mask may come after a graphic in the component list. Graphics are therefore
    // pushed with the inherited values first, and those from this index on are corrected once all
    // the components are known.
    std::size_t firstGraphic = batch.graphics.size();
    for (auto* c : o.components()) {
        switch (kindOf(*c)) {
            case Kind::Rect: rt = static_cast<RectTransform*>(c); break;
            case Kind::Group: cg = static_cast<CanvasGroup*>(c); break;
            case Kind::Mask: mask = static_cast<RectMask2D*>(c); break;
            case Kind::Graphic:
                if (c->enabled())
                    batch.graphics.push_back(
                        DrawnGraphic{static_cast<Graphic*>(c), clip, blocks, interactable, alpha, batch.scale, batch.camera});
                break;
            default: break;
        }
    }
    // Recorded even when the group is disabled, and with its own values rather than the inherited
    // product, because prepare compares them directly with the component's fields.
    if (cg && batch.record)
        batch.record->groups.push_back({cg, glm::vec3(cg->alpha, cg->interactable ? 1 : 0, cg->blocksRaycasts ? 1 : 0)});
    if (cg && cg->enabled()) {
        // Alphas multiply down the tree, so 0.5 inside 0.5 draws at 0.25. The flags can only be
        // switched off on the way down; an inner group cannot turn them on again.
        alpha *= cg->alpha;
        blocks = blocks && cg->blocksRaycasts;
        interactable = interactable && cg->interactable;
    }
    // The mask also clips graphics on its own object, since the correction below comes later.
    // screenRect gives position and size, hence the sums to get the maximum corner.
    if (mask && mask->enabled() && rt) {
        glm::vec4 r = rt->screenRect();
        clip = intersect(clip, {r.x, r.y, r.x + r.z, r.y + r.w});
    }
    // Only this object's graphics are dropped; its children are still walked.
    if (!rt) {
        batch.graphics.resize(firstGraphic);  // graphics need a rectangle
    } else {
        for (std::size_t i = firstGraphic; i < batch.graphics.size(); ++i) {
            auto& d = batch.graphics[i];
            d.clip = clip;
            d.alpha = alpha;
            d.blocksRaycasts = blocks;
            d.interactable = interactable;
        }
    }
    // The child's canvas is looked up from here because a canvas that overrides sorting needs its
    // new batch before its own graphics are collected.
    for (Object* ch : o.children()) {
        Canvas* nc = nullptr;
        for (auto* c : ch->components())
            if (kindOf(*c) == Kind::CanvasKind) {
                nc = static_cast<Canvas*>(c);
                break;
            }
        // Canvases that do not override sorting are recorded too, so that switching
        // overrideSorting on later is noticed and forces a new walk.
        if (nc && batch.record) batch.record->nested.push_back({nc, glm::ivec2(nc->sortingOrder, nc->overrideSorting ? 1 : 0)});
        if (nc && nc->enabled() && nc->overrideSorting && ch->activeSelf()) {
            CanvasBatch nb{nc, group, float(nc->sortingOrder), nc->creationIndex(), {}, batch.scale, batch.camera,
                           batch.record};
            // The nested canvas leaves its parent's drawing order but keeps the parent's clip,
            // alpha and flags. Its batch stays a local until the walk ends, because deeper
            // canvases push into the vector meanwhile and a reference into it could dangle.
            collect(*ch, clip, alpha, blocks, interactable, nb, batches, group);
            batches.push_back(std::move(nb));
        } else {
            collect(*ch, clip, alpha, blocks, interactable, batch, batches, group);
        }
    }
}

}  // namespace

// The order of steps matters: roots get their size before layouts run, and layouts finish before
// the fingerprint and the walk, since the walk stores clips taken from screen rectangles.
void UiSystem::prepare() {
    glm::vec2 screen = screenSize();
    // One pass over the world's components finds canvases, layouts and overlay drawers; it stands until one
    // of them is switched on, off or destroyed.
    if (scanStructure_ != structureCount) {
        scanStructure_ = structureCount;
        canvases_.clear();
        layouts_.clear();
        overlays_.clear();
        for (Component* c : world_.allOfType<Component>()) {
            switch (kindOf(*c)) {
                case Kind::CanvasKind: canvases_.push_back(static_cast<Canvas*>(c)); break;
                case Kind::Layout: layouts_.push_back(static_cast<LayoutController*>(c)); break;
                case Kind::Overlay: overlays_.push_back(static_cast<OverlayGui*>(c)); break;
                default: break;
            }
        }
    }
    std::vector<Canvas*> roots;
    // Roots are picked afresh on each call, so a canvas that was moved under another one stops
    // being a root without a rescan.
    for (Canvas* c : canvases_)
        if (!c->destroying() && c->isActiveAndEnabled() && c->isRoot()) roots.push_back(c);
    std::vector<LayoutController*> layouts;
    for (LayoutController* l : layouts_)
        if (!l->destroying() && l->isActiveAndEnabled()) layouts.push_back(l);
    for (Canvas* c : roots) {
        auto& rt = rectOf(c->object());
        glm::vec4 area(0, 0, screen.x, screen.y);
        // A camera canvas with no camera set keeps the whole screen, and the walk below puts it in
        // the overlay group by the same test.
        if (c->renderMode == Canvas::RenderMode::Camera && c->camera) {
            glm::ivec4 pr = c->camera->pixelRect();
            area = glm::vec4(pr);
        }
        // An enabled scaler overwrites scaleFactor on each call; otherwise the canvas's own value
        // stands. The size passed is that of the canvas's area, which for a camera canvas is the
        // camera's pixel rectangle.
        if (auto* sc = c->object().get<CanvasScaler>(); sc && sc->enabled())
            c->scaleFactor = sc->scaleFor(glm::vec2(area.z, area.w));
        float s = c->scaleFactor > 0 ? c->scaleFactor : 1;
        Transform& t = c->transform();
        if (t.localScale() != glm::vec3(s, s, 1)) t.setLocalScale(glm::vec3(s, s, 1));
        // Only real changes: a size write re-places the whole tree.
        if (rt.anchorMin() != glm::vec2(0.5f) || rt.anchorMax() != glm::vec2(0.5f))
            rt.setAnchors(glm::vec2(0.5f), glm::vec2(0.5f));
        if (rt.pivot() != glm::vec2(0.5f)) rt.setPivot(glm::vec2(0.5f));
        // The size is in canvas units, so that size times scale fills the area: 2048 pixels at
        // scale 2 give 1024 units.
        rt.setSizeDelta(glm::vec2(area.z, area.w) / s);
        // The pivot is the centre, so the position is the middle of the area: an area of (100, 0,
        // 800, 600) gives (500, 300).
        glm::vec3 want(area.x + area.z * 0.5f, area.y + area.w * 0.5f, 0);
        if (t.localPosition() != want) t.setLocalPosition(want);
    }
    // Layout: deepest first, so a parent sees its children's final sizes.
    std::stable_sort(layouts.begin(), layouts.end(),
                     [](LayoutController* a, LayoutController* b) { return a->depth() > b->depth(); });
    for (auto* l : layouts) l->applyLayout();

    // Nothing that decides the order changed since the last walk: the order stands.
    print_ = fingerprint(roots);
    // Group values and nested sorting settings are not part of these counters and hashes, so they
    // are compared one by one inside. walked_ is tested first: when componentDestroyed has cleared
    // it, the pointers in groups_ and nested_ are not touched.
    if (walked_ && print_ == walkPrint_ && structureCount == walkStructure_ && RectTransform::changes() == walkRects_) {
        bool same = true;
        for (auto& g : groups_)
            same = same && g.group->alpha == g.alpha && g.group->interactable == g.interactable &&
                   g.group->blocksRaycasts == g.blocks;
        for (auto& n : nested_)
            same = same && n.canvas->sortingOrder == n.sortingOrder && n.canvas->overrideSorting == n.overrideSorting;
        if (same) return;
    }
    walked_ = true;
    walkPrint_ = print_;
    walkStructure_ = structureCount;
    walkRects_ = RectTransform::changes();
    WalkRecord record;
    std::vector<CanvasBatch> batches;
    for (Canvas* c : roots) {
        int group = c->renderMode == Canvas::RenderMode::Camera && c->camera ? 0 : 1;
        // Camera roots sort by their camera's depth, overlay roots by their sorting order; the two
        // are not compared with each other, as the group decides first.
        float key = group == 0 ? c->camera->depth : float(c->sortingOrder);
        CanvasBatch b{c, group, key, c->creationIndex(), {}, c->scaleFactor > 0 ? c->scaleFactor : 1,
                      group == 0 ? c->camera : nullptr, &record};
        // A huge finite box stands for "no clip"; buildDrawList recognises it by comparing with
        // 1e8.
        glm::vec4 clip(-1e9f, -1e9f, 1e9f, 1e9f);
        if (group == 0) {
            glm::vec4 pr = glm::vec4(c->camera->pixelRect());
            clip = {pr.x, pr.y, pr.x + pr.z, pr.y + pr.w};
        }
        collect(c->object(), clip, 1, true, true, b, batches, group);
        batches.push_back(std::move(b));
    }
    // Equal keys fall back to creation order: overlay canvases with sorting orders 0, 5 and 0 draw
    // as the older 0, the newer 0, then 5.
    std::stable_sort(batches.begin(), batches.end(), [](const CanvasBatch& a, const CanvasBatch& b) {
        if (a.group != b.group) return a.group < b.group;
        if (a.key != b.key) return a.key < b.key;
        return a.creation < b.creation;
    });
    order_.clear();
    for (auto& b : batches)
        for (auto& g : b.graphics) order_.push_back(g);
    groups_.clear();
    for (auto& [g, v] : record.groups) groups_.push_back({g, v.x, v.y != 0, v.z != 0});
    nested_.clear();
    for (auto& [c, v] : record.nested) nested_.push_back({c, v.x, v.y != 0});
}

// Two hashes are kept apart: h covers the root canvases' settings and is computed on each call,
// while t covers the object tree and is recomputed only when the roots or the world's counters
// differ. Mixing is xor then multiply, so the order of the values matters too.
std::uint64_t UiSystem::fingerprint(const std::vector<Canvas*>& roots) {
    // Every object under the roots in tree order, whether it is active and how often it moved: a change of
    // activity, parent, sibling order or placement anywhere changes it.
    std::uint64_t h = 1469598103934665603ull, t = h;
    auto mix = [](std::uint64_t& x, std::uint64_t v) { x = (x ^ v) * 1099511628211ull; };
    for (Canvas* c : roots) {
        mix(h, reinterpret_cast<std::uintptr_t>(c));
        // The render mode sits in bit 0 and the sorting order starts at bit 8: camera mode with
        // order 3 gives 1 + 768 = 769.
        mix(h, std::uint64_t(c->renderMode == Canvas::RenderMode::Camera) | std::uint64_t(std::uint32_t(c->sortingOrder)) << 8);
        if (c->renderMode == Canvas::RenderMode::Camera && c->camera) {
            glm::ivec4 pr = c->camera->pixelRect();
            mix(h, reinterpret_cast<std::uintptr_t>(c->camera));
            mix(h, std::uint64_t(std::uint32_t(pr.x)) << 32 | std::uint32_t(pr.y));
            mix(h, std::uint64_t(std::uint32_t(pr.z)) << 32 | std::uint32_t(pr.w));
            float d = c->camera->depth;
            std::uint32_t u;
            // The bits are copied rather than the number converted, so depths of 0.25 and 0.5 do
            // not both end up as 0.
            std::memcpy(&u, &d, sizeof u);
            mix(h, u);
        }
    }
    if (roots != treeRoots_ || world_.transformWrites() != treeWrites_ || world_.hierarchyChanges() != treeHierarchy_) {
        std::vector<const Object*> stack;
        for (Canvas* c : roots) {
            // The walk starts at the canvas itself, so writes to the transforms above it are mixed
            // in here; otherwise they would not show in the tree hash.
            for (const Object* p = c->object().parent(); p; p = p->parent()) mix(t, p->transform().writes());
            stack.push_back(&c->object());
            while (!stack.empty()) {
                const Object* o = stack.back();
                stack.pop_back();
                // Flipping the lowest bit of the address makes the same object hash differently
                // when it is switched on or off.
                mix(t, reinterpret_cast<std::uintptr_t>(o) ^ (o->activeSelf() ? 1 : 0));
                mix(t, o->transform().writes());
                // As in collect, nothing below an inactive object counts, so edits there do not
                // force a new walk.
                if (!o->activeSelf()) continue;
                const auto& ch = o->children();
                // The child count tells apart trees that visit the same objects in the same order,
                // such as a grandchild that became a sibling.
                mix(t, ch.size());
                // Pushed last to first, so the stack hands the children back in sibling order.
                for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
            }
        }
        treeRoots_ = roots;
        treeWrites_ = world_.transformWrites();
        treeHierarchy_ = world_.hierarchyChanges();
        treePrint_ = t;
    }
    mix(h, treePrint_);
    return h;
}

// Goes from the last drawn graphic to the first, so the topmost hit wins. It uses the order of the
// last prepare and ignores alpha and interactable: a fully faded or non-interactable graphic can
// still be returned, and the caller has to look at that itself.
Graphic* UiSystem::raycast(glm::vec2 p) const {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        Graphic* g = it->graphic;
        if (!g->raycastTarget || !it->blocksRaycasts) continue;
        // The lower edges belong to the clip and the upper ones do not: for x from 0 to 100, 0 can
        // hit and 100 cannot, so two masks side by side do not both claim the shared edge.
        if (p.x < it->clip.x || p.y < it->clip.y || p.x >= it->clip.z || p.y >= it->clip.w) continue;
        if (g->rectTransform().containsScreenPoint(p)) return g;
    }
    return nullptr;
}

namespace {

// Hashes the commands from the given index to the end; buildDrawList uses it to see whether the
// part added each frame really changed.
std::uint64_t hashCommands(const std::vector<DrawCommand>& cmds, std::size_t from) {
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&](std::uint64_t v) { hash = (hash ^ v) * 1099511628211ull; };
    auto mixf = [&](float f) {
        std::uint32_t u;
        static_assert(sizeof u == sizeof f);
        std::memcpy(&u, &f, sizeof u);
        mix(u);
    };
    auto mixc = [&](Color32 c) {
        mix(std::uint64_t(c.r) | std::uint64_t(c.g) << 8 | std::uint64_t(c.b) << 16 | std::uint64_t(c.a) << 24);
    };
    mix(cmds.size() - from);
    for (std::size_t i = from; i < cmds.size(); ++i) {
        const DrawCommand& c = cmds[i];
        mix(c.kind);
        for (auto& p : c.corners) mixf(p.x), mixf(p.y);
        mixc(c.color);
        // Only the texture's id goes in, not its version: new pixels in the same texture need no
        // new vertices. drawToScreen checks versions itself.
        mix(c.texture ? c.texture->id() : 0);
        mixf(c.uv.x), mixf(c.uv.y), mixf(c.uv.z), mixf(c.uv.w);
        mixf(c.clip.x), mixf(c.clip.y), mixf(c.clip.z), mixf(c.clip.w);
        for (auto& g : c.glyphs) {
            mix(std::uint64_t(reinterpret_cast<std::uintptr_t>(g.bitmap)));
            mixf(g.origin.x), mixf(g.origin.y);
            mixc(g.color);
        }
        for (int k = 0; k < 4; ++k) mixf(c.glyphBasis[k / 2][k % 2]);
        for (auto& p : c.points) mixf(p.x), mixf(p.y);
        for (auto& p : c.pointUvs) mixf(p.x), mixf(p.y);
    }
    return hash;
}

std::uint64_t nextGeometryVersion() {
    static std::uint64_t v = 0;  // unique across worlds: a backend keys its buffers by version too
    return ++v;
}

}  // namespace

// Call it once per build: the remembered screen, fingerprint and rectangle counter are overwritten
// whatever the answer, so a second call would compare the frame with itself. Raycast flags are
// left out because they do not affect drawing.
bool UiSystem::sameAsLast() {
    glm::vec2 screen = screenSize();
    bool same = screen == lastScreen_ && print_ == lastPrint_ && RectTransform::changes() == lastRects_ &&
                order_.size() == last_.size();
    for (std::size_t i = 0; same && i < order_.size(); ++i) {
        const DrawnGraphic &a = order_[i], &b = last_[i];
        same = a.graphic == b.graphic && a.clip == b.clip && a.alpha == b.alpha && a.scale == b.scale &&
               a.camera == b.camera && !a.graphic->changedSinceDraw();
    }
    lastScreen_ = screen;
    lastPrint_ = print_;
    lastRects_ = RectTransform::changes();
    return same;
}

const DrawList& UiSystem::buildDrawList() {
    prepare();
    bool same = sameAsLast();
    if (same) {
        ++reused_;
        // The list holds the graphics' commands first and the per-frame additions after them.
        // Cutting at the saved counts removes last frame's additions and keeps the rest.
        list_.commands.resize(graphicCommands_);
        list_.ranges.resize(graphicRanges_);
    } else {
        list_.clear();
        last_ = order_;
        for (auto& d : order_) {
            std::size_t at = list_.commands.size();
            // Marked before the mask test, so skipped graphics are marked too; sameAsLast asks
            // every entry of order_ whether it changed, drawn or not.
            d.graphic->markDrawn();
            // Inside a mask, what lies wholly outside it is not drawn (the blocks of a long scrolled text).
            if (d.clip.x > -1e8f || d.clip.z < 1e8f) {
                glm::vec4 r = d.graphic->rectTransform().screenRect();
                // The rectangle is position and size, the clip minimum and maximum. Merely
                // touching counts as outside: a rectangle starting at x = 100 misses a clip that
                // ends at 100.
                bool outside = r.x >= d.clip.z || r.y >= d.clip.w || r.x + r.z <= d.clip.x || r.y + r.w <= d.clip.y;
                // A text running past its rectangle may still show inside the mask.
                if (outside && typeid(*d.graphic) == typeid(Text)) {
                    auto* t = static_cast<Text*>(d.graphic);
                    // Text whose content exceeds its rectangle by no more than one unit counts as
                    // fitting, so rounding alone does not keep it in the list.
                    glm::vec2 need = t->layout().contentSize(), has = t->rectTransform().size();
                    outside = need.x <= has.x + 1 && need.y <= has.y + 1;
                }
                if (outside) continue;
            }
            DrawContext ctx{list_, d.clip, d.alpha, d.scale};
            d.graphic->populate(ctx);
            // A graphic that added no commands must not open or extend a range.
            if (list_.commands.size() == at) continue;
            if (list_.ranges.empty() || list_.ranges.back().camera != d.camera)
                list_.ranges.push_back({d.camera, at, at});
            // Neighbours with the same camera share one range. A camera that comes up again after
            // another one gets a further range, so drawing has to look through all the ranges.
            list_.ranges.back().end = list_.commands.size();
        }
        graphicCommands_ = list_.commands.size();
        graphicRanges_ = list_.ranges.size();
    }
    // The immediate-mode pass and late drawers add to the overlay every frame.
    glm::vec2 screen = screenSize();
    std::vector<OverlayGui*> guis;
    for (OverlayGui* g : overlays_)
        if (!g->destroying()) guis.push_back(g);
    runOverlay(guis, list_, glm::ivec2(screen));
    onDraw.invoke(list_);
    // A range of its own, so its batches can be rebuilt alone.
    if (list_.commands.size() > graphicCommands_)
        list_.ranges.push_back({nullptr, graphicCommands_, list_.commands.size()});
    // Three outcomes follow: changed graphics rebuild everything, a changed tail rebuilds only
    // what comes after the graphics' ranges, and otherwise the geometry keeps its version and
    // buffers.
    std::uint64_t tail = hashCommands(list_.commands, graphicCommands_);
    if (!same) {
        composited_ = false;
        buildGeometry(0);
    } else if (tail != tailHash_) {
        composited_ = false;
        buildGeometry(graphicRanges_);
    }
    tailHash_ = tail;
    return list_;
}

// fromRange is either 0 for a full build or graphicRanges_ to replace only the tail. In the second
// case the old tail is cut off even when no new range follows.
void UiSystem::buildGeometry(std::size_t fromRange) {
    if (fromRange == 0) {
        geom_.clear();
        rangeBatches_.clear();
    } else {
        geom_.vertices.resize(graphicVertices_);
        geom_.indices.resize(graphicIndices_);
        geom_.batches.resize(graphicBatches_);
        rangeBatches_.resize(graphicRanges_);
    }
    // A partial build takes a new version as well, since the buffers' contents differ after it.
    geom_.version = nextGeometryVersion();
    GlyphAtlas& atlas = GlyphAtlas::shared();
    float wu = 0, wv = 0;
    // Untextured shapes sample this one spot of the coverage page in slot 0, so they can share a
    // batch with glyphs.
    GlyphAtlas::white(wu, wv);
    UiBatch* cur = nullptr;
    auto newBatch = [&] {
        geom_.batches.push_back(UiBatch{});
        // Adding a batch may move the vector's storage, so the pointer is taken anew each time.
        cur = &geom_.batches.back();
        cur->firstIndex = std::uint32_t(geom_.indices.size());
    };
    auto close = [&] {
        if (cur) cur->indexCount = std::uint32_t(geom_.indices.size()) - cur->firstIndex;
    };
    // The slot of a texture in the current batch, opening a new batch when all are taken.
    auto textureSlot = [&](const std::shared_ptr<Texture2D>& t) -> int {
        // Slots 1 to 7 are colour textures and 0 is the coverage page, so an eighth different
        // texture starts a new batch. Ask for the slot before adding vertices: close counts the
        // indices written so far into the old batch.
        for (int i = 0; i < 7; ++i)
            if (cur->textures[i] == t) return i + 1;
        for (int i = 0; i < 7; ++i)
            if (!cur->textures[i]) {
                cur->textures[i] = t;
                return i + 1;
            }
        close();
        newBatch();
        cur->textures[0] = t;
        return 1;
    };
    // A batch has room for one coverage page, so a glyph from another page splits it. The new
    // batch has empty texture slots, which is fine because each textured command asks for its slot
    // again.
    auto coveragePage = [&](CoverageTexture* page) {
        if (!cur->coverage) {
            cur->coverage = atlas.page(page);
        } else if (cur->coverage.get() != page) {
            close();
            newBatch();
            cur->coverage = atlas.page(page);
        }
    };
    auto quad = [&](const glm::vec2 (&p)[4], const glm::vec2 (&uv)[4], Color32 col, const glm::vec4& clip, int slot) {
        auto base = std::uint32_t(geom_.vertices.size());
        for (int k = 0; k < 4; ++k) {
            UiVertex v;
            v.x = p[k].x;
            v.y = p[k].y;
            v.u = uv[k].x;
            v.v = uv[k].y;
            v.color = col;
            v.clip[0] = clip.x, v.clip[1] = clip.y, v.clip[2] = clip.z, v.clip[3] = clip.w;
            v.slot = float(slot);
            geom_.vertices.push_back(v);
        }
        // Two triangles share the diagonal from the first to the third corner: with base 8 the
        // indices are 8, 9, 10 and 8, 10, 11.
        geom_.indices.insert(geom_.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    for (std::size_t r = fromRange; r < list_.ranges.size(); ++r) {
        const auto& range = list_.ranges[r];
        std::size_t firstBatch = geom_.batches.size();
        newBatch();
        for (std::size_t i = range.begin; i < range.end && i < list_.commands.size(); ++i) {
            const DrawCommand& c = list_.commands[i];
            if (c.kind == DrawCommand::Quad) {
                glm::vec2 uv[4];
                int slot = 0;
                if (c.texture) {
                    slot = textureSlot(c.texture);
                    uv[0] = {c.uv.x, c.uv.y}, uv[1] = {c.uv.x, c.uv.w}, uv[2] = {c.uv.z, c.uv.w}, uv[3] = {c.uv.z, c.uv.y};
                } else {
                    if (!cur->coverage) cur->coverage = atlas.firstPage();
                    for (auto& u : uv) u = {wu, wv};
                }
                quad(c.corners, uv, c.color, c.clip, slot);
                continue;
            }
            if (c.kind == DrawCommand::Triangles) {
                int slot = c.texture ? textureSlot(c.texture) : 0;
                if (!c.texture && !cur->coverage) cur->coverage = atlas.firstPage();
                // Points are taken in threes and an incomplete last triangle is dropped: 7 points
                // give 2 triangles. Adding 2 to k, rather than subtracting from the unsigned size,
                // keeps lists of 0 or 1 points from wrapping round.
                for (std::size_t k = 0; k + 2 < c.points.size() && k + 2 < c.pointUvs.size(); k += 3) {
                    auto base = std::uint32_t(geom_.vertices.size());
                    for (std::size_t j = k; j < k + 3; ++j) {
                        UiVertex v;
                        v.x = c.points[j].x;
                        v.y = c.points[j].y;
                        v.u = c.texture ? c.pointUvs[j].x : wu;
                        v.v = c.texture ? c.pointUvs[j].y : wv;
                        v.color = c.color;
                        v.clip[0] = c.clip.x, v.clip[1] = c.clip.y, v.clip[2] = c.clip.z, v.clip[3] = c.clip.w;
                        v.slot = float(slot);
                        geom_.vertices.push_back(v);
                    }
                    geom_.indices.insert(geom_.indices.end(), {base, base + 1, base + 2});
                }
                continue;
            }
            bool upright = c.upright();
            for (const GlyphQuad& g : c.glyphs) {
                // Glyphs without pixels add no quad and do not bind a coverage page.
                if (!g.bitmap || g.bitmap->width == 0) continue;
                AtlasSlot s;
                if (!atlas.place(*g.bitmap, s)) continue;
                coveragePage(s.page);
                // Upright glyphs on whole pixels, as the CPU compositor places them.
                glm::vec2 p[4];
                c.glyphCorners(g, p);
                glm::vec2 uv[4] = {{s.u0, s.v1}, {s.u0, s.v0}, {s.u1, s.v0}, {s.u1, s.v1}};
                // Turned or scaled glyphs are filtered (slot 8: the coverage page read between texels).
                quad(p, uv, g.color, c.clip, upright ? 0 : 8);
            }
        }
        close();
        cur = nullptr;
        // A range whose commands gave no indices would leave an empty batch behind. Its entry in
        // rangeBatches_ is still added, with equal ends, so index r means the same range in both
        // lists.
        if (geom_.batches.back().indexCount == 0) geom_.batches.pop_back();
        rangeBatches_.emplace_back(firstBatch, geom_.batches.size());
        // The last graphics range has just been finished; these sizes are where a later tail-only
        // build cuts. Such a build starts beyond this range, so it leaves them alone.
        if (r + 1 == graphicRanges_) {
            graphicBatches_ = geom_.batches.size();
            graphicVertices_ = geom_.vertices.size();
            graphicIndices_ = geom_.indices.size();
        }
    }
    // With no graphics ranges the test in the loop never matches, and sizes from an earlier build
    // would otherwise remain.
    if (graphicRanges_ == 0) graphicBatches_ = graphicVertices_ = graphicIndices_ = 0;
}
void UiSystem::render() {}

// Must be called while the component still has its full dynamic type, since kindOf reads it
// through typeid. Until the next prepare the order is empty and raycast finds nothing.
void UiSystem::componentDestroyed(eng::Component& c) {
    if (kindOf(c) != Kind::Other) {
        ++structureCount;
        walked_ = false;
        order_.clear();
        last_.clear();
        // The last list stays readable; it only forgets the object going away.
        for (auto& cmd : list_.commands)
            if (cmd.owner == &c.object()) cmd.owner = nullptr;
    }
}

bool UiSystem::gpuDrawing() const {
    auto* rs = world_.findService<RenderSystem>();
    return rs && rs->drawsPixels() && useGpu;
}

void UiSystem::drawCameraCanvases(Camera& cam) {
    // When the GPU path is off, camera canvases are not drawn here; drawToScreen rasterizes the
    // whole list, theirs included, into one image.
    if (!gpuDrawing()) return;
    auto& rs = world_.service<RenderSystem>();
    for (std::size_t r = 0; r < list_.ranges.size() && r < rangeBatches_.size(); ++r)
        if (list_.ranges[r].camera == &cam) rs.drawUi(geom_, rangeBatches_[r].first, rangeBatches_[r].second);
}

void UiSystem::drawToScreen() {
    auto* rs = world_.findService<RenderSystem>();
    if (!rs) return;
    if (gpuDrawing()) {
        for (std::size_t r = 0; r < list_.ranges.size() && r < rangeBatches_.size(); ++r)
            if (!list_.ranges[r].camera) rs->drawUi(geom_, rangeBatches_[r].first, rangeBatches_[r].second);
        return;
    }
    // The CPU compositor: the null backend's pixels for tests, or one screen texture when asked.
    bool draw = rs->drawsPixels() || compositeHeadless;
    if (!draw) return;
    int w = rs->screenWidth(), h = rs->screenHeight();
    // Live textures (paint surfaces, render textures) change under unchanged commands.
    std::uint64_t textures = 1469598103934665603ull;
    // Mixing in the version as well as the id makes the image be composed again when a texture's
    // pixels change while the commands stay the same.
    for (auto& c : list_.commands)
        if (c.texture) textures = (textures ^ (c.texture->id() * 31 + c.texture->version())) * 1099511628211ull;
    if (!composited_ || textures != texturesHash_ || int(pixels_.size()) != w * h) {
        pixels_.assign(std::size_t(w) * std::size_t(h), Color32{0, 0, 0, 0});
        rasterize(list_, w, h, pixels_);
        if (rs->drawsPixels()) {
            if (!screenTex_) {
                screenTex_ = std::make_shared<Texture2D>(w, h);
                screenTex_->setFilterMode(FilterMode::Point);
                screenTex_->setWrapMode(WrapMode::Clamp);
            }
            if (screenTex_->width() != w || screenTex_->height() != h) screenTex_->resize(w, h);
            // The compositor's pixels carry colour already multiplied by coverage; the screen blends by alpha,
            // so the texture gets straight colour (else what is partly covered over the scene, text edges
            // and faded panels, would be darkened twice).
            straight_ = pixels_;
            for (auto& p : straight_)
                if (p.a > 0 && p.a < 255) {
                    // Divides by alpha with rounding: a colour of 64 at alpha 128 gives (16320 +
                    // 64) / 128 = 128. The cap at 255 covers a colour larger than its alpha. Alpha
                    // 0 is skipped because it cannot divide, and 255 because nothing would change.
                    auto un = [&](std::uint8_t c) { return std::uint8_t(std::min(255, (int(c) * 255 + p.a / 2) / int(p.a))); };
                    p.r = un(p.r), p.g = un(p.g), p.b = un(p.b);
                }
            screenTex_->setPixels32(straight_);
        }
        composited_ = true;
        texturesHash_ = textures;
    }
    // Headless runs end here with the result in pixels_. Otherwise the texture is drawn on each
    // call, even when the image was not composed again.
    if (list_.commands.empty() || !rs->drawsPixels()) return;
    rs->drawScreenTexture(screenTex_, glm::vec4(0, 0, w, h));
}

}  // namespace eng::ui
