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
#include "engine/ui/graphic.h"
#include "engine/ui/overlay.h"
#include "engine/ui/recttransform.h"

namespace eng::ui {

bool Canvas::isRoot() const {
    for (Object* p = object().parent(); p; p = p->parent())
        if (p->get<Canvas>()) return false;
    return true;
}

Canvas* Canvas::rootCanvas() {
    Canvas* c = this;
    for (Object* p = object().parent(); p; p = p->parent())
        if (auto* x = p->get<Canvas>()) c = x;
    return c;
}

float CanvasScaler::scaleFor(glm::vec2 screen) const {
    if (mode == Mode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    float lw = std::log2(screen.x / referenceResolution.x), lh = std::log2(screen.y / referenceResolution.y);
    return std::pow(2.0f, (1 - m) * lw + m * lh);
}

int LayoutController::depth() const {
    int d = 0;
    for (Object* p = object().parent(); p; p = p->parent()) ++d;
    return d;
}

UiSystem::UiSystem(World& w) : world_(w) {
    // The screen image goes over the cameras in the render pass.
    auto& rs = w.service<RenderSystem>();
    hook_ = rs.beforeOverlays.add([this] { drawToScreen(); });
    hooked_ = true;
}

UiSystem::~UiSystem() = default;

glm::vec2 UiSystem::screenSize() const {
    auto* rs = world_.findService<RenderSystem>();
    return rs ? glm::vec2(rs->screenWidth(), rs->screenHeight()) : glm::vec2(640, 480);
}

void UiSystem::beginFrame() {}

namespace {

struct CanvasBatch {
    Canvas* canvas;
    int group;  // 0 camera canvases, 1 overlay
    float key;  // camera depth or sorting order
    std::uint64_t creation;
    std::vector<DrawnGraphic> graphics;
    float scale = 1;  // the root canvas's scale factor
};

glm::vec4 intersect(glm::vec4 a, glm::vec4 b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
}

void collect(Object& o, glm::vec4 clip, float alpha, bool blocks, bool interactable, CanvasBatch& batch,
             std::vector<CanvasBatch>& batches, int group) {
    if (!o.activeSelf() || o.destroying()) return;
    // One pass over the components; the final kinds are told apart by their exact type (cheaper than casts).
    RectTransform* rt = nullptr;
    CanvasGroup* cg = nullptr;
    RectMask2D* mask = nullptr;
    std::size_t firstGraphic = batch.graphics.size();
    for (auto* c : o.components()) {
        const std::type_info& t = typeid(*c);
        if (t == typeid(RectTransform))
            rt = static_cast<RectTransform*>(c);
        else if (t == typeid(CanvasGroup))
            cg = static_cast<CanvasGroup*>(c);
        else if (t == typeid(RectMask2D))
            mask = static_cast<RectMask2D*>(c);
        else if (t == typeid(Transform) || t == typeid(Canvas) || t == typeid(CanvasScaler))
            continue;
        else if (auto* g = dynamic_cast<Graphic*>(c); g && g->enabled())
            batch.graphics.push_back(DrawnGraphic{g, clip, blocks, interactable, alpha, batch.scale});
    }
    if (cg && cg->enabled()) {
        alpha *= cg->alpha;
        blocks = blocks && cg->blocksRaycasts;
        interactable = interactable && cg->interactable;
    }
    if (mask && mask->enabled() && rt) {
        glm::vec4 r = rt->screenRect();
        clip = intersect(clip, {r.x, r.y, r.x + r.z, r.y + r.w});
    }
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
    for (Object* ch : o.children()) {
        if (auto* nc = ch->get<Canvas>(); nc && nc->enabled() && nc->overrideSorting && ch->activeSelf()) {
            CanvasBatch nb{nc, group, float(nc->sortingOrder), nc->creationIndex(), {}, batch.scale};
            collect(*ch, clip, alpha, blocks, interactable, nb, batches, group);
            batches.push_back(std::move(nb));
        } else {
            collect(*ch, clip, alpha, blocks, interactable, batch, batches, group);
        }
    }
}

}  // namespace

void UiSystem::prepare() {
    glm::vec2 screen = screenSize();
    std::vector<Canvas*> roots;
    for (Canvas* c : world_.allOfType<Canvas>())
        if (c->isActiveAndEnabled() && c->isRoot()) roots.push_back(c);
    for (Canvas* c : roots) {
        auto& rt = rectOf(c->object());
        glm::vec4 area(0, 0, screen.x, screen.y);
        if (c->renderMode == Canvas::RenderMode::Camera && c->camera) {
            glm::ivec4 pr = c->camera->pixelRect();
            area = glm::vec4(pr);
        }
        if (auto* sc = c->object().get<CanvasScaler>(); sc && sc->enabled())
            c->scaleFactor = sc->scaleFor(glm::vec2(area.z, area.w));
        float s = c->scaleFactor > 0 ? c->scaleFactor : 1;
        Transform& t = c->transform();
        if (t.localScale() != glm::vec3(s, s, 1)) t.setLocalScale(glm::vec3(s, s, 1));
        // Only real changes: a size write re-places the whole tree.
        if (rt.anchorMin() != glm::vec2(0.5f) || rt.anchorMax() != glm::vec2(0.5f))
            rt.setAnchors(glm::vec2(0.5f), glm::vec2(0.5f));
        if (rt.pivot() != glm::vec2(0.5f)) rt.setPivot(glm::vec2(0.5f));
        rt.setSizeDelta(glm::vec2(area.z, area.w) / s);
        glm::vec3 want(area.x + area.z * 0.5f, area.y + area.w * 0.5f, 0);
        if (t.localPosition() != want) t.setLocalPosition(want);
    }
    // Layout: deepest first, so a parent sees its children's final sizes.
    std::vector<LayoutController*> layouts;
    for (auto* l : world_.allOfType<LayoutController>())
        if (l->isActiveAndEnabled()) layouts.push_back(l);
    std::stable_sort(layouts.begin(), layouts.end(),
                     [](LayoutController* a, LayoutController* b) { return a->depth() > b->depth(); });
    for (auto* l : layouts) l->applyLayout();

    std::vector<CanvasBatch> batches;
    for (Canvas* c : roots) {
        int group = c->renderMode == Canvas::RenderMode::Camera && c->camera ? 0 : 1;
        float key = group == 0 ? c->camera->depth : float(c->sortingOrder);
        CanvasBatch b{c, group, key, c->creationIndex(), {}, c->scaleFactor > 0 ? c->scaleFactor : 1};
        glm::vec4 clip(-1e9f, -1e9f, 1e9f, 1e9f);
        if (group == 0) {
            glm::vec4 pr = glm::vec4(c->camera->pixelRect());
            clip = {pr.x, pr.y, pr.x + pr.z, pr.y + pr.w};
        }
        collect(c->object(), clip, 1, true, true, b, batches, group);
        batches.push_back(std::move(b));
    }
    std::stable_sort(batches.begin(), batches.end(), [](const CanvasBatch& a, const CanvasBatch& b) {
        if (a.group != b.group) return a.group < b.group;
        if (a.key != b.key) return a.key < b.key;
        return a.creation < b.creation;
    });
    order_.clear();
    for (auto& b : batches)
        for (auto& g : b.graphics) order_.push_back(g);
}

Graphic* UiSystem::raycast(glm::vec2 p) const {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        Graphic* g = it->graphic;
        if (!g->raycastTarget || !it->blocksRaycasts) continue;
        if (p.x < it->clip.x || p.y < it->clip.y || p.x >= it->clip.z || p.y >= it->clip.w) continue;
        if (g->rectTransform().containsScreenPoint(p)) return g;
    }
    return nullptr;
}

const DrawList& UiSystem::buildDrawList() {
    prepare();
    list_.clear();
    for (auto& d : order_) {
        DrawContext ctx{list_, d.clip, d.alpha, d.scale};
        d.graphic->populate(ctx);
    }
    glm::vec2 screen = screenSize();
    runOverlay(world_, list_, glm::ivec2(screen));
    onDraw.invoke(list_);
    return list_;
}

void UiSystem::render() {}

void UiSystem::componentDestroyed(eng::Component& c) {
    if (dynamic_cast<Graphic*>(&c)) {
        order_.clear();
        list_.clear();
    }
}

void UiSystem::drawToScreen() {
    buildDrawList();
    auto* rs = world_.findService<RenderSystem>();
    if (!rs) return;
    bool draw = rs->drawsPixels() || compositeHeadless;
    if (!draw) return;
    int w = rs->screenWidth(), h = rs->screenHeight();
    // Same commands as last frame: the composited image stands.
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&](std::uint64_t v) { hash = (hash ^ v) * 1099511628211ull; };
    auto mixf = [&](float f) {
        std::uint32_t u;
        static_assert(sizeof u == sizeof f);
        std::memcpy(&u, &f, sizeof u);
        mix(u);
    };
    mix(std::uint64_t(w) << 32 | std::uint64_t(h));
    for (auto& c : list_.commands) {
        mix(c.kind);
        for (auto& p : c.corners) {
            mixf(p.x);
            mixf(p.y);
        }
        mix(std::uint64_t(c.color.r) | std::uint64_t(c.color.g) << 8 | std::uint64_t(c.color.b) << 16 |
            std::uint64_t(c.color.a) << 24);
        if (c.texture) {
            mix(c.texture->id());
            mix(c.texture->version());
        }
        mixf(c.uv.x), mixf(c.uv.y), mixf(c.uv.z), mixf(c.uv.w);
        mixf(c.clip.x), mixf(c.clip.y), mixf(c.clip.z), mixf(c.clip.w);
        for (auto& g : c.glyphs) {
            mix(std::uint64_t(reinterpret_cast<std::uintptr_t>(g.bitmap)));
            mixf(g.origin.x);
            mixf(g.origin.y);
            mix(std::uint64_t(g.color.r) | std::uint64_t(g.color.a) << 8 | std::uint64_t(g.color.g) << 16 |
                std::uint64_t(g.color.b) << 24);
        }
    }
    if (hash != lastHash_ || int(pixels_.size()) != w * h) {
        pixels_.assign(std::size_t(w) * std::size_t(h), Color32{0, 0, 0, 0});
        rasterize(list_, w, h, pixels_);
        if (!screenTex_) {
            screenTex_ = std::make_shared<Texture2D>(w, h);
            screenTex_->setFilterMode(FilterMode::Point);
            screenTex_->setWrapMode(WrapMode::Clamp);
        }
        if (screenTex_->width() != w || screenTex_->height() != h) screenTex_->resize(w, h);
        screenTex_->setPixels32(pixels_);
        lastHash_ = hash;
    } else {
        ++reused_;
    }
    if (list_.commands.empty()) return;
    rs->drawScreenTexture(screenTex_, glm::vec4(0, 0, w, h));
}

}  // namespace eng::ui
