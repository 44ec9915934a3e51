/*
 * Draws the world in passes: render() gathers the lights and live renderers once, draws the
 * cameras in depth order and then reads their textures back. For each camera, cameraItems()
 * collects, culls and sorts the draws that drawCamera() hands to the backend; small sensor cameras
 * go through beginSidePass() and endSidePass() instead. In on-demand mode render() leaves the
 * screen out, and readScreen() draws it from the lists held since the last pass. A headless
 * context can be deferred as well, so startPending() must run before drawing. drawMesh() and
 * drawScreenTexture() only queue work.
 */
#include "engine/render/rendersystem.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/input/input.h"
#include "engine/io/files.h"
#include "engine/io/image.h"
#include "engine/render/backend.h"
#include "engine/render/register.h"
#include "engine/render/sidepass.h"

namespace eng {

// The null backend stands in until start(), so backend_ can be called without a null test.
RenderSystem::RenderSystem(World& w) : world_(w), backend_(gfx::makeNullBackend()) {
    registerRenderTypes();
    backend_->setScreenSize(width_, height_);
}

// The side pass is ended here by hand, while the other members still exist.
RenderSystem::~RenderSystem() {
    resetCursor();
    side_.reset();
}

// Swaps in a new backend. On failure it returns false with the reason in error, and the current
// backend, size and side pass stay as they were.
bool RenderSystem::start(RenderBackendKind kind, int width, int height, const std::string& title, std::string* error) {
    width = std::clamp(width, 1, 16384);
    height = std::clamp(height, 1, 16384);
    pendingHeadless_ = startFailed_ = false;
    if (kind == RenderBackendKind::Headless && screenOnDemand_) {
        // Started by the first draw: a run that reads no pixels never pays for a context.
        side_.reset();
        sideFailed_ = false;
        backend_ = gfx::makeNullBackend();
        kind_ = kind;
        width_ = width;
        height_ = height;
        backend_->setScreenSize(width_, height_);
        pendingHeadless_ = true;
        return true;
    }
    std::string why;
    // Built before the old backend is touched, so a failure below has nothing to undo.
    std::unique_ptr<gfx::Backend> b;
    switch (kind) {
        case RenderBackendKind::Null: b = gfx::makeNullBackend(); break;
        case RenderBackendKind::Headless: b = gfx::makeHeadlessBackend(width, height, why); break;
        case RenderBackendKind::Window: b = gfx::makeWindowBackend(width, height, title, fullScreen_, why); break;
    }
    if (!b) {
        if (error) *error = why;
        Log::warning("render: " + why);
        return false;
    }
    // The old backend's resources go with its context before the new one is used.
    side_.reset();
    sideFailed_ = false;
    backend_.reset();
    backend_ = std::move(b);
    kind_ = kind;
    width_ = width;
    height_ = height;
    backend_->setScreenSize(width_, height_);
    // A window's events (its close button among them) are read by the input service.
    if (kind == RenderBackendKind::Window) world_.service<Input>();
    return true;
}

std::string RenderSystem::backendName() const {
    return pendingHeadless_ ? "headless (started by the first draw)" : backend_->name();
}
// A deferred context counts as drawing pixels. If starting it fails later, the answer comes from
// the backend still in place.
bool RenderSystem::drawsPixels() const { return pendingHeadless_ || backend_->drawsPixels(); }

// Makes the context that start() put off; a no-op otherwise. The flag is cleared first, so a
// failed attempt is not repeated on each draw. After a failure the null backend stays and
// startFailed_ tells screenshotPng() to return nothing.
void RenderSystem::startPending() {
    if (!pendingHeadless_) return;
    pendingHeadless_ = false;
    std::string why;
    auto b = gfx::makeHeadlessBackend(width_, height_, why);
    if (!b) {
        Log::warning("render: no off-screen rendering, nothing is drawn: " + why);
        startFailed_ = true;
        return;
    }
    backend_ = std::move(b);
    backend_->setScreenSize(width_, height_);
}

void RenderSystem::setScreenSize(int w, int h) {
    width_ = std::clamp(w, 1, 16384);
    height_ = std::clamp(h, 1, 16384);
    backend_->setScreenSize(width_, height_);
}

void RenderSystem::setFullScreen(bool on) {
    if (on == fullScreen_) return;
    // Remembered as well as passed on, because start() opens a later window in this mode.
    fullScreen_ = on;
    backend_->setFullScreen(on);
}

// Queues one draw for the next pass, where every camera whose culling mask includes the layer
// draws it. A null mesh or material is dropped here, since culling and sorting read both.
void RenderSystem::drawMesh(std::shared_ptr<Mesh> mesh, const glm::mat4& matrix, std::shared_ptr<Material> material,
                            int layer, int subMesh) {
    if (!mesh || !material) return;
    DrawItem d;
    d.mesh = std::move(mesh);
    d.model = matrix;
    d.material = std::move(material);
    d.layer = layer;
    d.subMesh = subMesh;
    immediate_.push_back(std::move(d));
}

gfx::FrameLights RenderSystem::gatherLights() const {
    gfx::FrameLights fl;
    fl.ambient = ambientLight;
    // Lower quality levels light each draw with fewer lights.
    static const int lightsPerLevel[6] = {1, 2, 4, 8, 8, 8};
    // quality_ indexes the table directly and must stay within 0 to 5; level 1 allows two lights
    // per draw.
    fl.maxLights = lightsPerLevel[quality_];
    for (Light* l : world_.allOfType<Light>()) {
        if (!l->isActiveAndEnabled() || l->intensity <= 0) continue;
        gfx::LightData d;
        d.type = int(l->type);
        d.color = glm::vec3(l->color.r, l->color.g, l->color.b) * l->intensity;
        d.position = l->transform().position();
        d.direction = l->transform().forward();
        // The comparison also replaces a zero, negative or NaN range with 1e-4, so the backend
        // gets a positive one.
        d.range = l->range > 1e-4f ? l->range : 1e-4f;
        // Cosine of half the cone: a 60 degree spot gives cos 30, about 0.866. The clamp keeps the
        // half angle under 90 degrees and the cosine above zero.
        d.spotCos = std::cos(glm::radians(std::clamp(l->spotAngle, 1.0f, 179.0f) * 0.5f));
        fl.lights.push_back(d);
    }
    return fl;
}

namespace {

// Opaque first (by queue, near to far), then transparent (by queue, far to near).
void orderDraws(std::vector<DrawItem>& items, const CameraView& view) {
    // Distance is depth along the view direction, not straight-line length: a centre at (3, 0, 4)
    // seen from the origin along +z gets 4, not 5.
    for (auto& d : items) {
        glm::vec3 c = glm::vec3(d.model * glm::vec4(d.mesh->bounds().center, 1.0f));
        d.distance = glm::dot(c - view.position, view.forward);
    }
    // Stable, so draws with equal queue and distance keep the order they were collected in and do
    // not swap from frame to frame.
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        int qa = a.material->renderQueue(), qb = b.material->renderQueue();
        if (qa != qb) return qa < qb;
        // Both queues are equal at this point, so testing one is enough.
        if (qa >= 2500) return a.distance > b.distance;
        return a.distance < b.distance;
    });
}

// Whether a draw can leave a fragment in the viewport: its mesh's box under the draw's matrix meets the view
// volume and, lying wholly in front of the camera, projects over a pixel centre (where fragments are
// sampled). A small target such as a sensor probe leaves out most far objects that way.
class Culler {
public:
    // Only the width and height of px (z and w) are used; the test works relative to the
    // viewport's own corner.
    Culler(const CameraView& v, const glm::ivec4& px) : vp_(v.projection * v.view), px_(px) {}

    bool visible(const DrawItem& d) const {
        const Bounds& b = d.mesh->bounds();
        const glm::mat4 m = vp_ * d.model;
        glm::vec4 c[8];
        for (int i = 0; i < 8; ++i) {
            // The bits of i choose the corner's signs: i = 5 gives (+1, -1, +1).
            const glm::vec3 s((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
            c[i] = m * glm::vec4(b.center + b.extents * s, 1.0f);
        }
        // A box is dropped when all eight corners lie beyond the same clip plane. Comparing with w
        // before dividing keeps this valid for corners behind the camera. A box outside near a
        // corner of the volume may pass, which costs a draw but loses nothing.
        for (int a = 0; a < 3; ++a) {
            bool low = true, high = true;
            for (const auto& q : c) {
                low = low && q[a] < -q.w;
                high = high && q[a] > q.w;
            }
            if (low || high) return false;
        }
        float x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
        for (const auto& q : c) {
            // Written as a negated test so that a NaN w also keeps the draw.
            if (!(q.w > 1e-6f)) return true;  // reaches behind the camera: the box test alone
            const float x = q.x / q.w, y = q.y / q.w;
            if (!std::isfinite(x) || !std::isfinite(y)) return true;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        return coversCentre(x0, x1, px_.z) && coversCentre(y0, y1, px_.w);
    }

private:
    // A pixel centre i + 0.5 (0 <= i < n) between two normalised device coordinates, with a margin for the
    // rasteriser's snapping of vertices.
    static bool coversCentre(float lo, float hi, int n) {
        // With n = 64, the span 0 to 0.01 gives a = 31.47 and b = 31.85, so first is 32, last is
        // 31 and no centre is hit. Widened to 0.04, b becomes 32.81 and pixel 32 is covered.
        constexpr float margin = 1.0f / 32;
        const float a = (lo * 0.5f + 0.5f) * float(n) - 0.5f - margin, b = (hi * 0.5f + 0.5f) * float(n) - 0.5f + margin;
        const float first = std::max(std::ceil(a), 0.0f), last = std::min(std::floor(b), float(n - 1));
        return first <= last;
    }
    glm::mat4 vp_;
    glm::ivec4 px_;
};

}  // namespace

// Builds the sorted draw list of one camera. Culling comes before sorting so that distances are
// worked out only for draws that remain. Pass keep when the list outlives this camera's turn, as
// the side pass does.
std::vector<DrawItem> RenderSystem::cameraItems(Camera& cam, const CameraView& view, const glm::ivec4& rect,
                                              const std::vector<Renderer*>& renderers, bool keep) const {
    std::vector<DrawItem> items;
    // Kept for drawing later: what a later camera may change (lines, trails and particles build their mesh
    // for each view, beams and texts set their material's colour; immediate draws belong to their caller).
    auto own = [&](std::size_t from) {
        if (!keep) return;
        for (std::size_t i = from; i < items.size(); ++i) {
            items[i].mesh = std::make_shared<Mesh>(*items[i].mesh);
            items[i].material = std::make_shared<Material>(*items[i].material);
        }
    };
    for (Renderer* rd : renderers) {
        // The layer must be 0 to 31; layer 3 tests bit value 8. The unsigned casts keep the test
        // of bit 31 well defined.
        if (!(std::uint32_t(cam.cullingMask) & (1u << std::uint32_t(rd->object().layer())))) continue;
        const std::size_t from = items.size();
        rd->collect(view, items);
        // A MeshRenderer hands out stored meshes and materials and builds nothing per view, so its
        // draws keep the shared pointers and cost no copies.
        if (!dynamic_cast<MeshRenderer*>(rd)) own(from);
    }
    const std::size_t from = items.size();
    for (auto& d : immediate_)
        if (std::uint32_t(cam.cullingMask) & (1u << std::uint32_t(d.layer))) items.push_back(d);
    own(from);
    const Culler culler(view, rect);
    std::erase_if(items, [&](const DrawItem& d) { return !culler.visible(d); });
    orderDraws(items, view);
    return items;
}

namespace {

// Decides which cameras go to the side pass. beginSidePass() asks it three times, so the answer
// for a camera must not change in between.
bool sideCamera(const Camera& c) {
    const auto& t = c.targetTexture;
    return c.sensor && t && t->width() <= 64 && t->height() <= 64;
}

}  // namespace

// Moves the side cameras out of cams and starts their jobs, leaving the rest for drawCamera().
// Returns true only when jobs were started, and the caller must then call endSidePass(). On false,
// cams is untouched and every camera is drawn the normal way.
bool RenderSystem::beginSidePass(std::vector<Camera*>& cams, const gfx::FrameLights& lights,
                                 const std::vector<Renderer*>& renderers) {
    // A deferred context has to be started before this test, or the null backend would answer for
    // it.
    if (!backend_->drawsPixels() || sideFailed_ || std::none_of(cams.begin(), cams.end(), [](Camera* c) { return sideCamera(*c); }))
        return false;
    if (!side_) {
        std::string why;
        side_ = gfx::SidePass::start(why);
        if (!side_) {
            // Drawn with the others then.
            sideFailed_ = true;
            Log::warning("render: sensor cameras draw with the others: " + why);
            return false;
        }
    }
    std::vector<gfx::SideJob> jobs;
    for (Camera* c : cams) {
        if (!sideCamera(*c)) continue;
        gfx::SideJob j;
        j.target = c->targetTexture;
        j.rect = c->pixelRect();
        j.background = c->backgroundColor;
        j.clearColour = c->clearFlags == CameraClearFlags::Skybox || c->clearFlags == CameraClearFlags::SolidColor;
        j.clearDepth = c->clearFlags != CameraClearFlags::Nothing;
        if (c->clearFlags == CameraClearFlags::Skybox) {
            // Each job gets a sky mesh of its own: the shared skyMesh_ is rebuilt by drawSky() for
            // other cameras while the jobs are still held.
            auto mesh = std::make_shared<Mesh>();
            if (skyMesh(*c, *mesh)) {
                DrawItem d;
                d.mesh = std::move(mesh);
                d.material = skyMaterial();
                j.sky = std::move(d);
                j.skyView.projection = glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
            }
        }
        j.view = c->view();
        // Copies are asked for because the remaining cameras collect from the same renderers
        // before the side pass is waited for.
        j.items = cameraItems(*c, j.view, j.rect, renderers, true);
        draws_ += int(j.items.size());
        jobs.push_back(std::move(j));
    }
    // Removed only now, after the loop above has made a job of each.
    std::erase_if(cams, [](Camera* c) { return sideCamera(*c); });
    side_->begin(std::move(jobs), lights);
    return true;
}

// Waits for the jobs and stores their pixels in the targets' textures. Call it only after
// beginSidePass() returned true, since side_ may be null otherwise.
void RenderSystem::endSidePass() {
    for (auto& j : side_->wait()) {
        j.target->texture()->setPixels32(j.pixels);
        ++j.target->renders_;
    }
}

// Draws one camera into its texture or the screen. With a pending list the read-back may be left
// to render(); with null the pixels are in the texture on return. The target stays bound, so
// callers go back to the screen themselves.
void RenderSystem::drawCamera(Camera& cam, const gfx::FrameLights& lights, const std::vector<Renderer*>& renderers,
                              std::vector<std::shared_ptr<RenderTexture>>* pending) {
    RenderTexture* rt = cam.targetTexture.get();
    backend_->beginTarget(rt);
    glm::ivec4 r = cam.pixelRect();
    backend_->setViewport(r.x, r.y, r.z, r.w);
    switch (cam.clearFlags) {
        case CameraClearFlags::Skybox:
            // The sky goes over a full clear and before the scene's draws, so they land on top of
            // it.
            backend_->clear(true, true, cam.backgroundColor);
            drawSky(cam);
            break;
        case CameraClearFlags::SolidColor: backend_->clear(true, true, cam.backgroundColor); break;
        case CameraClearFlags::Depth: backend_->clear(false, true, cam.backgroundColor); break;
        case CameraClearFlags::Nothing: break;
    }
    CameraView view = cam.view();
    std::vector<DrawItem> items = cameraItems(cam, view, r, renderers);
    for (auto& d : items) backend_->draw(d, view, lights);
    draws_ += int(items.size());
    // Runs before the read-back, while the camera's target is still bound, so listeners can add to
    // the picture that is read.
    afterCamera.invoke(cam);
    if (rt) {
        // If the backend cannot start a deferred read, control falls through to the direct one
        // below.
        if (pending && backend_->startRead(*rt)) {
            pending->push_back(cam.targetTexture);
            return;
        }
        std::vector<Color32> px;
        backend_->readPixels(0, 0, rt->width(), rt->height(), px);
        rt->texture()->setPixels32(px);
        ++rt->renders_;
    }
}

// Draws a given list outside the world's pass, with one white directional light plus the ambient
// colour and no culling. The pixels are in the target's texture on return. lightDirection needs a
// non-zero length, as it is normalised.
void RenderSystem::renderItems(RenderTexture& target, const CameraView& view, std::vector<DrawItem> items,
                               Color background, const glm::vec3& lightDirection) {
    startPending();
    backend_->beginTarget(&target);
    backend_->setViewport(0, 0, target.width(), target.height());
    backend_->clear(true, true, background);
    gfx::FrameLights lights;
    lights.ambient = ambientLight;
    lights.maxLights = 1;
    gfx::LightData d;
    d.type = int(LightType::Directional);
    d.color = glm::vec3(1.0f);
    d.direction = glm::normalize(lightDirection);
    d.range = 1;
    d.spotCos = 0;
    lights.lights.push_back(d);
    orderDraws(items, view);
    for (auto& it : items)
        if (it.mesh && it.material) backend_->draw(it, view, lights);
    std::vector<Color32> px;
    backend_->readPixels(0, 0, target.width(), target.height(), px);
    target.texture()->setPixels32(px);
    ++target.renders_;
}

std::vector<Renderer*> RenderSystem::liveRenderers() const {
    std::vector<Renderer*> out;
    for (Renderer* r : world_.allOfType<Renderer>())
        if (r->isActiveAndEnabled()) out.push_back(r);
    return out;
}

// Draws one camera at once, outside render(). Queued immediate draws are included but stay queued
// for the next pass.
void RenderSystem::renderCamera(Camera& cam) {
    startPending();
    drawCamera(cam, gatherLights(), liveRenderers());
    backend_->beginTarget(nullptr);
}

void RenderSystem::render() {
    beforeRender.invoke();
    // Reset after the listeners, so a renderCamera() call made by one of them does not count
    // towards this pass.
    draws_ = 0;
    uiDraws_ = 0;
    int nw = 0, nh = 0;
    // The backend reports a new size here; it goes through the same limits as in start().
    if (backend_->screenResized(nw, nh)) {
        width_ = std::clamp(nw, 1, 16384);
        height_ = std::clamp(nh, 1, 16384);
        backend_->setScreenSize(width_, height_);
    }
    auto lights = gatherLights();
    // Found once for all cameras: sensor cameras are many.
    auto renderers = liveRenderers();
    // Render textures are read back together once every camera and the overlays have drawn: the drawing of
    // one goes on while the next camera draws, and the pass waits once.
    std::vector<std::shared_ptr<RenderTexture>> pending;
    if (screenOnDemand_) {
        // Only what is read: the targets' cameras, in depth order, and no screen until one is asked for.
        std::vector<Camera*> cams;
        for (Camera* c : world_.allOfType<Camera>())
            if (c->isActiveAndEnabled() && c->targetTexture) cams.push_back(c);
        // Lower depth draws first, and cameras of equal depth keep the world's order.
        std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
        // Without a target camera the deferred context is not started by this pass.
        if (!cams.empty()) startPending();
        const bool side = beginSidePass(cams, lights, renderers);
        for (Camera* c : cams) drawCamera(*c, lights, renderers, &pending);
        if (side) endSidePass();
        backend_->beginTarget(nullptr);
        // The scene may have changed, so the next readScreen() has to draw the screen anew.
        screenCurrent_ = false;
    } else {
        drawScreen(lights, renderers, &pending);
    }
    std::vector<Color32> px;
    // Finishes the reads in the order they were started, and only then do the textures get their
    // new pixels.
    for (auto& rt : pending) {
        backend_->finishRead(*rt, px);
        rt->texture()->setPixels32(px);
        ++rt->renders_;
    }
    // In a window this shows the frame; off-screen it hands the pass to the rasteriser, so frames never
    // queue up in the driver.
    backend_->present();
    // Published at the end, so readers see the totals of a whole pass while the next one counts.
    lastDraws_ = draws_;
    lastUiDraws_ = uiDraws_;
    // Kept for a screen asked for before the next pass.
    if (!screenOnDemand_) {
        immediate_.clear();
        overlays_.clear();
    } else {
        // Replaces what the previous pass held and leaves the queues empty for new calls.
        heldImmediate_ = std::exchange(immediate_, {});
        heldOverlays_ = std::exchange(overlays_, {});
    }
}

// Draws the screen's cameras and then the overlays. In on-demand mode cameras with a target are
// left out, because render() has already drawn them; otherwise every active camera is drawn here.
void RenderSystem::drawScreen(const gfx::FrameLights& lights, const std::vector<Renderer*>& renderers,
                              std::vector<std::shared_ptr<RenderTexture>>* pending) {
    startPending();
    std::vector<Camera*> cams;
    for (Camera* c : world_.allOfType<Camera>())
        if (c->isActiveAndEnabled() && (!screenOnDemand_ || !c->targetTexture)) cams.push_back(c);
    std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    // The screen starts black where no camera draws.
    backend_->beginTarget(nullptr);
    backend_->setViewport(0, 0, width_, height_);
    backend_->clear(true, true, Color{0, 0, 0, 1});
    // Sensor cameras draw on the side meanwhile.
    const bool side = beginSidePass(cams, lights, renderers);
    for (Camera* c : cams) drawCamera(*c, lights, renderers, pending);
    // Done before any CPU copy of a target (a texture the side pass may draw with) changes.
    if (side) endSidePass();
    // The last camera may have left its texture bound, and the overlays belong on the screen.
    backend_->beginTarget(nullptr);
    beforeOverlays.invoke();
    drawOverlays();
    // Lets further readScreen() calls reuse this picture until the next render().
    screenCurrent_ = true;
    ++screenDraws_;
}

// One mesh serves all cameras here, since it is drawn straight after being rebuilt.
void RenderSystem::drawSky(Camera& cam) {
    if (!skyMesh_) skyMesh_ = std::make_shared<Mesh>();
    if (!skyMesh(cam, *skyMesh_)) return;
    CameraView view;
    view.projection = glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    DrawItem d;
    d.mesh = skyMesh_;
    d.material = skyMaterial();
    backend_->draw(d, view, gfx::FrameLights{});
}

const std::shared_ptr<Material>& RenderSystem::skyMaterial() {
    if (!skyMaterial_) {
        skyMaterial_ = std::make_shared<Material>("Unlit/VertexColor");
        skyMaterial_->setRenderQueue(renderqueue::Background);
    }
    return skyMaterial_;
}

// Fills the mesh with coloured bands in a unit square, which the callers' orthographic projection
// stretches over the viewport.
bool RenderSystem::skyMesh(Camera& cam, Mesh& into) const {
    // A sky of three colours: zenith, a light horizon, a dim ground below it, placed by where the horizon
    // falls in this camera's view.
    glm::vec3 f = cam.transform().forward();
    glm::vec3 flat(f.x, 0, f.z);
    float horizon = 0.5f;
    if (glm::length(flat) > 1e-4f) {
        // Projects a point at eye height straight ahead; its viewport height is the horizon. A
        // level camera gives 0.5, and looking up lowers it.
        glm::vec3 p = cam.transform().position() + glm::normalize(flat) * (cam.farClipPlane * 0.5f);
        glm::vec3 vp = cam.worldToViewportPoint(p);
        if (std::isfinite(vp.y)) horizon = vp.y;
    } else {
        horizon = f.y < 0 ? 2.0f : -1.0f;  // straight down: all ground; straight up: all sky
    }
    // The limits lie far enough outside 0 to 1 for one colour area to fill the view: at 2 the
    // ground band spans 0 to 1.98 and is cut to the whole height.
    horizon = std::clamp(horizon, -1.0f, 2.0f);
    const Color32 zenith{77, 128, 204, 255}, light{184, 209, 235, 255}, ground{140, 136, 128, 255};
    std::vector<glm::vec3> v;
    std::vector<Color32> c;
    std::vector<std::int32_t> t;
    auto band = [&](float y0, float y1, Color32 c0, Color32 c1) {
        // An edge moved by the clamp keeps its colour: with the horizon at -1 the sky still runs
        // from light at the bottom to zenith at the top.
        y0 = std::clamp(y0, 0.0f, 1.0f);
        y1 = std::clamp(y1, 0.0f, 1.0f);
        if (y1 <= y0) return;
        // Index of the band's first vertex; the second band added starts at 4 and uses 4, 5, 6 and
        // 4, 6, 7.
        auto b = std::int32_t(v.size());
        v.insert(v.end(), {{0, y0, 0}, {0, y1, 0}, {1, y1, 0}, {1, y0, 0}});
        c.insert(c.end(), {c0, c1, c1, c0});
        t.insert(t.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    };
    // With the horizon at 0.5, ground blends into light from 0.48 to 0.5, plain ground lies below,
    // and light fades to zenith above.
    band(horizon - 0.02f, horizon, ground, light);
    band(0.0f, horizon - 0.02f, ground, ground);
    band(horizon, 1.0f, light, zenith);
    if (v.empty()) return false;
    // The mesh may still hold the bands of another camera, whose vertex count can differ.
    into.clear();
    into.setVertices(std::move(v));
    into.setColors32(std::move(c));
    into.setSubMeshCount(1);
    into.setTriangles(t, 0);
    return true;
}

// endBatch is cut to the batch count, so a larger value means up to the last one. An empty range
// returns 0 without reaching the backend.
int RenderSystem::drawUi(const UiGeometry& g, std::size_t firstBatch, std::size_t endBatch) {
    endBatch = std::min(endBatch, g.batches.size());
    if (firstBatch >= endBatch) return 0;
    int n = backend_->drawUi(g, firstBatch, endBatch);
    uiDraws_ += n;
    return n;
}

// Queues a picture for the overlays. The rectangle is x, y, width and height in pixels from the
// lower left corner; one without area is dropped.
void RenderSystem::drawScreenTexture(std::shared_ptr<Texture2D> texture, const glm::vec4& pixelRect, Color tint) {
    if (!texture || pixelRect.z <= 0 || pixelRect.w <= 0) return;
    overlays_.push_back({std::move(texture), pixelRect, tint});
}

void RenderSystem::drawOverlays() {
    if (overlays_.empty()) return;
    if (!overlayQuad_) {
        // A unit square from (0, 0) to (1, 1), texture coordinates alike.
        overlayQuad_ = std::make_shared<Mesh>();
        overlayQuad_->setVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
        overlayQuad_->setUv({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        overlayQuad_->setSubMeshCount(1);
        overlayQuad_->setTriangles({0, 1, 2, 0, 2, 3}, 0);
    }
    backend_->setViewport(0, 0, width_, height_);
    // Clears depth but not colour, so the scene stays visible yet cannot hide the overlays.
    backend_->clear(false, true, Color{});
    CameraView view;
    view.projection = glm::ortho(0.0f, float(width_), 0.0f, float(height_), -1.0f, 1.0f);
    view.pixelWidth = width_;
    view.pixelHeight = height_;
    gfx::FrameLights none;
    for (auto& o : overlays_) {
        auto m = std::make_shared<Material>("Unlit/VertexColor");
        m->setMainTexture(o.texture);
        m->setColor(o.tint);
        DrawItem d;
        d.mesh = overlayQuad_;
        d.material = std::move(m);
        // Scales first, then moves: for the rectangle (10, 20, 100, 50) the corner (1, 1) lands at
        // (110, 70).
        d.model = glm::translate(glm::mat4(1.0f), glm::vec3(o.rect.x, o.rect.y, 0)) *
                  glm::scale(glm::mat4(1.0f), glm::vec3(o.rect.z, o.rect.w, 1));
        backend_->draw(d, view, none);
        ++draws_;
    }
}

// Returns the screen's pixels, bottom row first. In on-demand mode the first call after a pass
// draws the screen, and later calls only read it.
std::vector<Color32> RenderSystem::readScreen() {
    if (screenOnDemand_ && !screenCurrent_) {
        // The last pass's scene and interface as they stand; its targets are not drawn again.
        std::swap(immediate_, heldImmediate_);
        std::swap(overlays_, heldOverlays_);
        drawScreen(gatherLights(), liveRenderers(), nullptr);
        // Swapped back so that draws queued since the last pass still wait for the next one, and
        // the held lists remain.
        std::swap(immediate_, heldImmediate_);
        std::swap(overlays_, heldOverlays_);
    }
    std::vector<Color32> px;
    backend_->beginTarget(nullptr);
    backend_->readPixels(0, 0, width_, height_, px);
    return px;
}

Bytes RenderSystem::screenshotPng() {
    auto px = readScreen();
    // Tested after the read, because that read may be what first tries to start the context.
    if (startFailed_) return {};  // no picture rather than a black one
    image::Image img;
    img.width = width_;
    img.height = height_;
    img.rgba.resize(px.size() * 4);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            // Turns the rows over, as the picture's first row is the top one: at height 600, row 0
            // takes screen row 599.
            const Color32& c = px[std::size_t(height_ - 1 - y) * std::size_t(width_) + std::size_t(x)];
            std::uint8_t* o = img.rgba.data() + (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 4;
            o[0] = c.r;
            o[1] = c.g;
            o[2] = c.b;
            o[3] = 255;  // the screen is opaque
        }
    return image::encodePng(img);
}

// An empty picture writes no file and returns false.
bool RenderSystem::saveScreenshot(const std::string& path) {
    Bytes png = screenshotPng();
    if (png.empty()) return false;
    return files::writeBytes(path, png);
}

}  // namespace eng
