// The null backend: no pixels are drawn. Each target keeps an image filled by clears only, so code that
// reads render textures back gets a well-defined answer (the clear colour) in unit tests.
#include <map>

#include "engine/render/backend.h"

namespace eng::gfx {
namespace {

// The calls share cur_: beginTarget picks the image, clear writes it inside the viewport,
// readPixels copies from it and present goes back to the screen. The viewport is not reset when
// the target changes.
class NullBackend final : public Backend {
public:
    std::string name() const override { return "null"; }
    bool drawsPixels() const override { return false; }
    void setScreenSize(int w, int h) override {
        screen_.w = w;
        screen_.h = h;
        screen_.px.assign(std::size_t(w) * std::size_t(h), Color32{0, 0, 0, 255});
    }
    void beginTarget(RenderTexture* rt) override {
        if (!rt) {
            cur_ = &screen_;
            return;
        }
        // Elements of a std::map stay in place as others are added, so cur_ may point at one.
        // Pixels are reset to transparent black when the size changes; otherwise a target keeps
        // its contents from frame to frame.
        Image& img = targets_[rt->id()];
        img.owner = rt->lifetime();
        if (img.w != rt->width() || img.h != rt->height()) {
            img.w = rt->width();
            img.h = rt->height();
            img.px.assign(std::size_t(img.w) * std::size_t(img.h), Color32{0, 0, 0, 0});
        }
        cur_ = &img;
    }
    void setViewport(int x, int y, int w, int h) override { vp_ = {x, y, w, h}; }
    void clear(bool colour, bool, Color c) override {
        if (!colour || !cur_) return;
        Color32 c32 = toColor32(c);
        // vp_.z is the width and vp_.w the height. Clamping keeps the fill inside the image: x =
        // -2 with width 5 fills columns 0 to 2.
        for (int y = std::max(0, vp_.y); y < std::min(cur_->h, vp_.y + vp_.w); ++y)
            for (int x = std::max(0, vp_.x); x < std::min(cur_->w, vp_.x + vp_.z); ++x)
                cur_->px[std::size_t(y) * std::size_t(cur_->w) + std::size_t(x)] = c32;
    }
    void draw(const DrawItem&, const CameraView&, const FrameLights&) override {}
    void present() override {
        // Must come before the erase, as cur_ could point at an image about to go. An image is
        // dropped once its texture's lifetime has ended.
        cur_ = &screen_;
        std::erase_if(targets_, [](const auto& kv) { return kv.second.owner.expired(); });
    }
    void readPixels(int x, int y, int w, int h, std::vector<Color32>& out) override {
        // Pixels that fall outside the image keep this value; a negative size gives an empty
        // result.
        out.assign(std::size_t(w > 0 ? w : 0) * std::size_t(h > 0 ? h : 0), Color32{0, 0, 0, 0});
        if (!cur_) return;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                int sx = x + i, sy = y + j;
                if (sx >= 0 && sy >= 0 && sx < cur_->w && sy < cur_->h)
                    out[std::size_t(j) * std::size_t(w) + std::size_t(i)] =
                        cur_->px[std::size_t(sy) * std::size_t(cur_->w) + std::size_t(sx)];
            }
    }

private:
    struct Image {
        int w = 0, h = 0;
        std::vector<Color32> px;
        std::weak_ptr<char> owner;
    };
    Image screen_;
    std::map<std::uint64_t, Image> targets_;
    Image* cur_ = &screen_;
    glm::ivec4 vp_{0, 0, 1, 1};
};

}  // namespace

std::unique_ptr<Backend> makeNullBackend() { return std::make_unique<NullBackend>(); }

}  // namespace eng::gfx
