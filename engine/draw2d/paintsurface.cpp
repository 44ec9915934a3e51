/*
 * Keeps a bitmap per surface, lets paint handlers draw into it, and copies the result to a
 * texture. A surface enrols with the world's paint service in awake and leaves in onDestroy. Once
 * a frame the service walks its list and asks the active surfaces to paint; those not invalidated
 * return at once.
 */
#include "engine/draw2d/paintsurface.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/render/rendersystem.h"
#include "engine/render/texture.h"

namespace eng::draw2d {

namespace {

// Paints the world's surfaces once a frame: at the start of the render pass when there is a render
// system, else in its own render step (both come after every lateUpdate).
class PaintService final : public Service {
public:
    explicit PaintService(World& w) : world_(w) {}
    ~PaintService() override { *alive_ = false; }

    void add(PaintSurface* s) { surfaces_.push_back(s); }
    void remove(PaintSurface* s) { std::erase(surfaces_, s); }

    // Tried again each frame until a render system turns up. After hooking, render() still runs,
    // but the frame check in paintAll makes that second call do nothing.
    void beginFrame() override {
        if (hooked_) return;
        if (auto* rs = world_.findService<RenderSystem>()) {
            // The hook holds only a weak reference to the flag, so a callback that outlives the
            // service finds it expired or false and never touches `this`.
            std::weak_ptr<bool> alive = alive_;
            rs->beforeRender.add([this, alive] {
                if (auto a = alive.lock(); a && *a) paintAll();
            });
            hooked_ = true;
        }
    }
    void render() override { paintAll(); }

private:
    void paintAll() {
        std::int64_t frame = world_.clock().frameCount();
        if (frame == lastFrame_) return;
        lastFrame_ = frame;
        std::vector<PaintSurface*> now = surfaces_;  // a handler may add or remove surfaces
        // Each pointer is looked up in the live list before use, because an earlier handler may
        // have removed that surface. One added during the pass waits for the next frame.
        for (PaintSurface* s : now)
            if (std::find(surfaces_.begin(), surfaces_.end(), s) != surfaces_.end() && s->isActiveAndEnabled())
                s->paintIfInvalid();
    }
    World& world_;
    std::vector<PaintSurface*> surfaces_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::int64_t lastFrame_ = -1;
    bool hooked_ = false;
};

}  // namespace

PaintSurface::PaintSurface() = default;
PaintSurface::~PaintSurface() = default;

void PaintSurface::awake() {
    bitmap_.resize(width_, height_);
    world().service<PaintService>().add(this);
}

void PaintSurface::onDestroy() {
    if (auto* s = world().findService<PaintService>()) s->remove(this);
}

void PaintSurface::resize(int width, int height) {
    width_ = std::clamp(width, 0, Bitmap::maxSide);
    height_ = std::clamp(height, 0, Bitmap::maxSide);
    bitmap_.resize(width_, height_);
    if (texture_) bitmap_.copyTo(*texture_);
    invalid_ = true;
}

const std::shared_ptr<Texture2D>& PaintSurface::texture() {
    if (!texture_) {
        // Before awake the bitmap can still be 0 x 0 while the size fields say 256 x 256.
        if (bitmap_.width() != width_ || bitmap_.height() != height_) bitmap_.resize(width_, height_);
        texture_ = bitmap_.toTexture();
        texture_->setWrapMode(WrapMode::Clamp);
    }
    return texture_;
}

void PaintSurface::paintIfInvalid() {
    if (!invalid_ || painting_) return;
    // Cleared before the handlers run, so an invalidate() from inside one survives to the next
    // frame.
    invalid_ = false;
    painting_ = true;
    ++paints_;
    {
        Graphics g(bitmap_);
        PaintEvent e{g, RectF{0, 0, float(bitmap_.width()), float(bitmap_.height())}};
        try {
            paint.invoke(e);
        } catch (const std::exception& ex) {
            if (!warned_) Log::error(std::string("paint handler failed on ") + object().name() + ": " + ex.what());
            warned_ = true;
        } catch (...) {
            if (!warned_) Log::error("paint handler failed on " + object().name());
            warned_ = true;
        }
    }
    // Reached after a handler throws too, so whatever was drawn before the exception is still
    // copied.
    painting_ = false;
    bitmap_.copyTo(*texture());
}

void registerDraw2dTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    reflect::define<PaintSurface>("eng.PaintSurface", reflect::Kind::Component, "vantor_engine")
        .base<Component>()
        .component()
        .property("width", &PaintSurface::width, &PaintSurface::setWidth)
        .property("height", &PaintSurface::height, &PaintSurface::setHeight);
}

const reflect::Type* PaintSurface::reflectType() const {
    registerDraw2dTypes();
    return reflect::Registry::global().of<PaintSurface>();
}

}  // namespace eng::draw2d
