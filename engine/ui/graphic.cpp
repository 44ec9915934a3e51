#include "engine/ui/graphic.h"

#include <map>
#include <mutex>
#include <set>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/io/files.h"
#include "engine/render/texture.h"
#include "engine/text/glyphcache.h"
#include "engine/ui/recttransform.h"

namespace eng::ui {

std::shared_ptr<Sprite> Sprite::fromTexture(std::shared_ptr<Texture2D> t, std::string name) {
    auto s = std::make_shared<Sprite>();
    s->name = name.empty() && t ? t->name() : std::move(name);
    if (t) s->rect = {0, 0, float(t->width()), float(t->height())};
    s->texture = std::move(t);
    return s;
}

namespace {
struct SpriteTable {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Sprite>> byName;
    std::set<std::string> failed;
};
SpriteTable& sprites() {
    static SpriteTable* t = new SpriteTable();  // shared by every world, like textures loaded once
    return *t;
}
}  // namespace

void Sprites::add(std::shared_ptr<Sprite> s) {
    if (!s) return;
    auto& t = sprites();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.byName[s->name] = std::move(s);
}

std::shared_ptr<Sprite> Sprites::find(const std::string& name) {
    auto& t = sprites();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (auto it = t.byName.find(name); it != t.byName.end()) return it->second;
    if (t.failed.count(name)) return nullptr;
    // Names are plain file names: nothing that leaves the folder.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos) {
        t.failed.insert(name);
        return nullptr;
    }
    std::string path = files::shippedDataPath() + "/sprites/" + name + ".png";
    auto bytes = files::readBytes(path);
    if (!bytes) {
        t.failed.insert(name);
        return nullptr;
    }
    auto tex = std::make_shared<Texture2D>();
    std::string err;
    if (!tex->loadImage(*bytes, &err)) {
        Log::error("sprites: " + path + " does not decode (" + err + ")");
        t.failed.insert(name);
        return nullptr;
    }
    tex->setName(name);
    auto s = Sprite::fromTexture(tex, name);
    t.byName[name] = s;
    return s;
}

RectTransform& Graphic::rectTransform() const { return rectOf(object()); }

Color Graphic::drawColor(const DrawContext& ctx) const {
    return Color{color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a * ctx.alpha};
}

void Graphic::addQuad(DrawContext& ctx, glm::vec4 r, Color c, std::shared_ptr<Texture2D> tex, glm::vec4 uv) const {
    if (r.z <= 0 || r.w <= 0) return;
    DrawCommand d;
    d.kind = DrawCommand::Quad;
    glm::mat4 m = transform().localToWorldMatrix();
    auto at = [&](float x, float y) { return glm::vec2(m * glm::vec4(x, y, 0, 1)); };
    d.corners[0] = at(r.x, r.y);
    d.corners[1] = at(r.x, r.y + r.w);
    d.corners[2] = at(r.x + r.z, r.y + r.w);
    d.corners[3] = at(r.x + r.z, r.y);
    d.color = toColor32(c);
    d.texture = std::move(tex);
    d.uv = uv;
    d.clip = ctx.clip;
    d.owner = &object();
    if (d.color.a == 0) return;
    ctx.list.commands.push_back(std::move(d));
}

void Image::populate(DrawContext& ctx) {
    glm::vec4 r = rectTransform().rect();
    Color c = drawColor(ctx);
    std::shared_ptr<Texture2D> tex = sprite ? sprite->texture : nullptr;
    glm::vec4 uv(0, 0, 1, 1);
    glm::vec4 srect(0, 0, 1, 1);
    if (tex) {
        float tw = float(tex->width()), th = float(tex->height());
        srect = sprite->rect.z > 0 ? sprite->rect : glm::vec4(0, 0, tw, th);
        uv = {srect.x / tw, srect.y / th, (srect.x + srect.z) / tw, (srect.y + srect.w) / th};
    }
    if (type == Type::Sliced && tex && sprite->border != glm::vec4(0.0f)) {
        float tw = float(tex->width()), th = float(tex->height());
        glm::vec4 b = sprite->border;  // left, bottom, right, top
        // Corners keep their size; shrink them together when the element is smaller than both.
        float sx = std::min(1.0f, r.z / std::max(b.x + b.z, 1e-6f)), sy = std::min(1.0f, r.w / std::max(b.y + b.w, 1e-6f));
        float xs[4] = {r.x, r.x + b.x * sx, r.x + r.z - b.z * sx, r.x + r.z};
        float ys[4] = {r.y, r.y + b.y * sy, r.y + r.w - b.w * sy, r.y + r.w};
        float us[4] = {srect.x / tw, (srect.x + b.x) / tw, (srect.x + srect.z - b.z) / tw, (srect.x + srect.z) / tw};
        float vs[4] = {srect.y / th, (srect.y + b.y) / th, (srect.y + srect.w - b.w) / th, (srect.y + srect.w) / th};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                addQuad(ctx, {xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]}, c, tex,
                        {us[i], vs[j], us[i + 1], vs[j + 1]});
        return;
    }
    if (type == Type::Filled) {
        float f = fillAmount;
        if (fillMethod == FillMethod::Horizontal) {
            float w = r.z * f;
            float x = fillOrigin ? r.x + r.z - w : r.x;
            float u0 = fillOrigin ? uv.z - (uv.z - uv.x) * f : uv.x;
            float u1 = fillOrigin ? uv.z : uv.x + (uv.z - uv.x) * f;
            addQuad(ctx, {x, r.y, w, r.w}, c, tex, {u0, uv.y, u1, uv.w});
        } else {
            float h = r.w * f;
            float y = fillOrigin ? r.y + r.w - h : r.y;
            float v0 = fillOrigin ? uv.w - (uv.w - uv.y) * f : uv.y;
            float v1 = fillOrigin ? uv.w : uv.y + (uv.w - uv.y) * f;
            addQuad(ctx, {r.x, y, r.z, h}, c, tex, {uv.x, v0, uv.z, v1});
        }
        return;
    }
    addQuad(ctx, r, c, tex, uv);
}

void RawImage::populate(DrawContext& ctx) {
    addQuad(ctx, rectTransform().rect(), drawColor(ctx), texture,
            {uvRect.x, uvRect.y, uvRect.x + uvRect.z, uvRect.y + uvRect.w});
}

const text::TextLayout& Text::layout() const {
    glm::vec4 r = rectTransform().rect();
    text::TextSettings s = settings;
    s.scale = scale_;
    s.color = toColor32(Color{color.r, color.g, color.b, 1});
    if (!layout_.matches(text_, glm::vec2(r.z, r.w), s)) {
        layout_.build(text_, glm::vec2(r.z, r.w), s);
        bitmaps_.clear();
        for (auto& g : layout_.glyphs())
            bitmaps_.push_back(g.face ? &text::GlyphCache::get(*g.face, g.glyph, g.pixelSize) : nullptr);
    }
    return layout_;
}

glm::vec2 Text::preferredSize() const { return layout().preferredSize(); }

void Text::populate(DrawContext& ctx) {
    scale_ = ctx.scale > 0 ? ctx.scale : 1;
    const auto& l = layout();
    if (underlay) underlay(ctx, *this);
    glm::vec4 r = rectTransform().rect();
    DrawCommand d;
    d.kind = DrawCommand::Glyphs;
    d.clip = ctx.clip;
    d.owner = &object();
    d.text = text_;
    glm::mat4 m = transform().localToWorldMatrix();
    for (std::size_t i = 0; i < l.glyphs().size(); ++i) {
        const auto& g = l.glyphs()[i];
        if (!bitmaps_[i]) continue;
        GlyphQuad q;
        q.bitmap = bitmaps_[i];
        glm::vec2 p(m * glm::vec4(r.x + g.pen.x, r.y + g.pen.y, 0, 1));
        q.origin = glm::vec2(std::round(p.x), std::round(p.y));
        // Rich colours replace the element's colour (its alpha still applies); tint and group alpha multiply.
        Color gc = settings.rich ? toColor(g.color) : color;
        if (settings.rich) gc.a *= color.a;
        q.color = toColor32(Color{gc.r * tint.r, gc.g * tint.g, gc.b * tint.b, gc.a * tint.a * ctx.alpha});
        d.glyphs.push_back(q);
    }
    if (!d.glyphs.empty() || !text_.empty()) ctx.list.commands.push_back(std::move(d));
    if (decorate) decorate(ctx, *this);
}

}  // namespace eng::ui
