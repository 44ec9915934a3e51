/*
 * Turns interface elements into commands of the frame's draw list and keeps the shared table of
 * named sprites. Each populate() takes the element's local rectangle and colour, works out
 * geometry and texture coordinates, and images hand them to addQuad() or addTriangles(), which
 * apply the world matrix, clip and owner; text appends its own glyph command. Frame reuse rests on
 * a pair: markDrawn() records the inputs of a draw, and changedSinceDraw() compares the current
 * ones with that record. An input added to a populate() therefore has to be added to both, or a
 * stale picture stays up.
 */
#include "engine/ui/graphic.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/io/files.h"
#include "engine/render/texture.h"
#include "engine/text/glyphcache.h"
#include "engine/ui/canvas.h"
#include "engine/ui/recttransform.h"

namespace eng::ui {

// The size is read before the texture is moved into the sprite. A null texture gives a sprite with
// an empty rectangle, and an empty name falls back to the texture's.
std::shared_ptr<Sprite> Sprite::fromTexture(std::shared_ptr<Texture2D> t, std::string name) {
    auto s = std::make_shared<Sprite>();
    s->name = name.empty() && t ? t->name() : std::move(name);
    if (t) s->rect = {0, 0, float(t->width()), float(t->height())};
    s->texture = std::move(t);
    return s;
}

namespace {
// The mutex guards both containers. A name in failed is not tried on disk again for the life of
// the process.
struct SpriteTable {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Sprite>> byName;
    std::set<std::string> failed;
};
// The table is never deleted, so it stays usable even while other static objects are being
// destroyed.
SpriteTable& sprites() {
    static SpriteTable* t = new SpriteTable();  // shared by every world, like textures loaded once
    return *t;
}
}  // namespace

// A second sprite of the same name replaces the first in the table, while holders of the old one
// keep it alive. It also overrides an earlier failed lookup, because find() checks byName first.
void Sprites::add(std::shared_ptr<Sprite> s) {
    if (!s) return;
    auto& t = sprites();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.byName[s->name] = std::move(s);
}

// The lock is held through the file read and the decode, so two threads asking for one name load
// it once, but the second waits. A miss is remembered too: a file that appears later is not picked
// up.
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

// The factors multiply per channel, and the group's alpha touches only alpha: colour alpha 1, tint
// alpha 0.5 and group alpha 0.5 give 0.25.
Color Graphic::drawColor(const DrawContext& ctx) const {
    return Color{color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a * ctx.alpha};
}

// An empty or negative rectangle adds nothing; the 9-slice and linear fills rely on this to drop
// their zero-width pieces.
void Graphic::addQuad(DrawContext& ctx, glm::vec4 r, Color c, std::shared_ptr<Texture2D> tex, glm::vec4 uv) const {
    if (r.z <= 0 || r.w <= 0) return;
    DrawCommand d;
    d.kind = DrawCommand::Quad;
    glm::mat4 m = transform().localToWorldMatrix();
    auto at = [&](float x, float y) { return glm::vec2(m * glm::vec4(x, y, 0, 1)); };
    // The order goes round the quad from the local minimum corner, so 0 and 2 are opposite
    // corners. The snapping below and keepFrame() depend on that.
    d.corners[0] = at(r.x, r.y);
    d.corners[1] = at(r.x, r.y + r.w);
    d.corners[2] = at(r.x + r.z, r.y + r.w);
    d.corners[3] = at(r.x + r.z, r.y);
    // Upright quads snap to whole pixels: a one-unit border at a canvas scale below 1 keeps both its sides
    // instead of losing whichever falls between pixel centres.
    if (d.corners[0].x == d.corners[1].x && d.corners[0].y == d.corners[3].y && d.corners[2].x == d.corners[3].x &&
        d.corners[1].y == d.corners[2].y) {
        // Only two opposite corners are rounded and the other two are rebuilt from them, so the
        // quad stays a rectangle, and quads sharing an edge round it to the same pixel.
        glm::vec2 lo = glm::round(d.corners[0]), hi = glm::round(d.corners[2]);
        // Keeps a thin quad visible: edges at 10.2 and 10.4 both round to 10, so the far one
        // becomes 11, or 9 when the quad is mirrored.
        if (hi.x == lo.x && d.corners[2].x != d.corners[0].x) hi.x = lo.x + (d.corners[2].x > d.corners[0].x ? 1.0f : -1.0f);
        if (hi.y == lo.y && d.corners[2].y != d.corners[0].y) hi.y = lo.y + (d.corners[2].y > d.corners[0].y ? 1.0f : -1.0f);
        if (framePixels > 0 && object().parent() && object().parent()->get<RectTransform>())
            keepFrame(d.corners[0], d.corners[2], lo, hi);
        d.corners[0] = lo, d.corners[1] = {lo.x, hi.y}, d.corners[2] = hi, d.corners[3] = {hi.x, lo.y};
    }
    d.color = toColor32(c);
    d.texture = std::move(tex);
    d.uv = uv;
    d.clip = ctx.clip;
    d.owner = &object();
    // Tested after conversion, so a faint alpha that converts to zero is dropped as well.
    if (d.color.a == 0) return;
    ctx.list.commands.push_back(std::move(d));
}

// Here a and b are the face's unsnapped opposite corners, and lo and hi the snapped ones to
// adjust. The unsnapped values tell whether a side is really inset, which rounding can hide.
void Graphic::keepFrame(glm::vec2 a, glm::vec2 b, glm::vec2& lo, glm::vec2& hi) const {
    auto pc = object().parent()->get<RectTransform>()->worldCorners();
    glm::vec2 p0(pc[0]), p2(pc[2]);
    // The parent upright too, and the same way round as this quad.
    if (pc[0].x != pc[1].x || pc[0].y != pc[3].y || (p2.x > p0.x) != (b.x > a.x) || (p2.y > p0.y) != (b.y > a.y))
        return;
    // Rounded in the same way as addQuad() rounds the parent's own quad, so the frame is measured
    // from the edge that is drawn.
    glm::vec2 plo = glm::round(p0), phi = glm::round(p2);
    for (int k = 0; k < 2; ++k) {
        // The sign of dir lets the same arithmetic serve a mirrored axis, where "inwards" means
        // towards smaller values from a.
        float dir = b[k] >= a[k] ? 1.0f : -1.0f, n = framePixels * dir;
        glm::vec2 want(lo[k], hi[k]);
        // With framePixels 1, a parent from 10 to 50 and a face from 10.4 to 49.6, the face snaps
        // to 10 and 50 and would cover the frame; it is moved to 11 and 49. A side flush with the
        // parent is left alone.
        if ((a[k] - p0[k]) * dir > 1e-4f) want.x = dir > 0 ? std::max(lo[k], plo[k] + n) : std::min(lo[k], plo[k] + n);
        if ((p2[k] - b[k]) * dir > 1e-4f) want.y = dir > 0 ? std::min(hi[k], phi[k] - n) : std::max(hi[k], phi[k] - n);
        if ((want.y - want.x) * dir >= 1) lo[k] = want.x, hi[k] = want.y;  // never wipes out a small face
    }
}

void Graphic::onEnable() { UiSystem::structureChanged(); }
void Graphic::onDisable() { UiSystem::structureChanged(); }

void Graphic::markDrawn() {
    drawnColor_ = color;
    drawnTint_ = tint;
}

// The comparison also tells 0 from -0, which costs at most an extra redraw.
bool Graphic::changedSinceDraw() const {
    // Bit patterns: a NaN written twice is no change.
    return std::memcmp(&color, &drawnColor_, sizeof color) != 0 || std::memcmp(&tint, &drawnTint_, sizeof tint) != 0;
}

// The sprite's rectangle and border are copied by value because a sprite can be edited in place
// while its address stays the same.
Image::Drawn Image::now() const {
    Drawn d;
    d.sprite = sprite.get();
    if (sprite) {
        d.texture = sprite->texture.get();
        d.rect = sprite->rect;
        d.border = sprite->border;
        // A texture resized under the sprite moves its texture coordinates.
        if (sprite->texture) d.texSize = {sprite->texture->width(), sprite->texture->height()};
    }
    d.type = type;
    d.method = fillMethod;
    d.amount = fillAmount;
    d.origin = fillOrigin;
    d.clockwise = fillClockwise;
    return d;
}

void Image::markDrawn() {
    Graphic::markDrawn();
    drawn_ = now();
}

bool Image::changedSinceDraw() const { return Graphic::changedSinceDraw() || !(now() == drawn_); }

// The texture's size is not recorded, unlike in Image: uvRect is already in texture coordinates,
// so a resize does not move them.
void RawImage::markDrawn() {
    Graphic::markDrawn();
    drawnTexture_ = texture.get();
    drawnUv_ = uvRect;
}

bool RawImage::changedSinceDraw() const {
    return Graphic::changedSinceDraw() || texture.get() != drawnTexture_ || uvRect != drawnUv_;
}

// The revision counter, raised by setText() on a real change, stands in for comparing whole
// strings. It starts at 1 against a drawn 0, so a new label counts as changed.
void Text::markDrawn() {
    Graphic::markDrawn();
    drawnRevision_ = revision_;
    drawnSettings_ = settings;
    drawnDecoration_ = decorationKey ? decorationKey() : 0;
}

bool Text::changedSinceDraw() const {
    if (Graphic::changedSinceDraw() || revision_ != drawnRevision_ || !(settings == drawnSettings_)) return true;
    // The callbacks' output cannot be compared, so only an equal key allows reuse; without a key
    // the answer is always "changed".
    if (decorate || underlay) return !decorationKey || decorationKey() != drawnDecoration_;
    return false;
}

void Graphic::addTriangles(DrawContext& ctx, const std::vector<glm::vec2>& local, const std::vector<glm::vec2>& uvs,
                           Color c, std::shared_ptr<Texture2D> tex) const {
    // Each point needs its own texture coordinate, so lists of unequal length are refused whole.
    if (local.size() < 3 || uvs.size() != local.size()) return;
    DrawCommand d;
    d.kind = DrawCommand::Triangles;
    glm::mat4 m = transform().localToWorldMatrix();
    d.points.reserve(local.size());
    for (auto& p : local) d.points.push_back(glm::vec2(m * glm::vec4(p, 0, 1)));
    d.pointUvs = uvs;
    // Drops a trailing incomplete triangle: 7 points become 6, and the coordinates are cut to
    // match. Unlike upright quads, these points are not snapped to pixels.
    d.points.resize(local.size() / 3 * 3);
    d.pointUvs.resize(d.points.size());
    // Corners hold the bounding box, for what reads a command's extent.
    glm::vec2 mn(1e9f), mx(-1e9f);
    for (auto& p : d.points) mn = glm::min(mn, p), mx = glm::max(mx, p);
    d.corners[0] = mn, d.corners[1] = {mn.x, mx.y}, d.corners[2] = mx, d.corners[3] = {mx.x, mn.y};
    d.color = toColor32(c);
    d.texture = std::move(tex);
    d.clip = ctx.clip;
    d.owner = &object();
    if (d.color.a == 0) return;
    ctx.list.commands.push_back(std::move(d));
}

namespace {

// The fan of a radial fill over rect r: centre c, from angle a0 sweeping by `sweep` degrees (signed), the
// boundary points on the rectangle. Corner angles split the fan so every triangle is exact.
void radialFan(glm::vec4 r, glm::vec2 c, float a0, float sweep, glm::vec4 uv, std::vector<glm::vec2>& pts,
               std::vector<glm::vec2>& uvs) {
    if (std::abs(sweep) < 1e-4f) return;
    // Follows the ray from the centre to the nearest side of the rectangle. Directions within 1e-6
    // of an axis skip the sides they run along, since the cosine of 90 degrees is a tiny non-zero
    // float and would give a meaningless distance.
    auto onEdge = [&](float deg) {
        float rad = glm::radians(deg);
        glm::vec2 d(std::cos(rad), std::sin(rad));
        float t = 1e9f;
        if (d.x > 1e-6f) t = std::min(t, (r.x + r.z - c.x) / d.x);
        if (d.x < -1e-6f) t = std::min(t, (r.x - c.x) / d.x);
        if (d.y > 1e-6f) t = std::min(t, (r.y + r.w - c.y) / d.y);
        if (d.y < -1e-6f) t = std::min(t, (r.y - c.y) / d.y);
        if (t > 1e8f || t < 0) t = 0;
        return c + d * t;
    };
    std::vector<float> angles{a0};
    float lo = std::min(a0, a0 + sweep), hi = std::max(a0, a0 + sweep);
    glm::vec2 corners[4] = {{r.x, r.y}, {r.x + r.z, r.y}, {r.x + r.z, r.y + r.w}, {r.x, r.y + r.w}};
    std::vector<float> cuts;
    for (auto& k : corners) {
        glm::vec2 d = k - c;
        // A corner that is itself the centre, as in a 90 degree fill, has no direction.
        if (glm::length(d) < 1e-4f) continue;
        float a = glm::degrees(std::atan2(d.y, d.x));
        // atan2 answers within -180 to 180, but a sweep may run past that. For a square swept from
        // 270 to 450, the corners at -45 and 45 count as 315 and 405.
        for (float turn = -720; turn <= 720; turn += 360)
            if (a + turn > lo && a + turn < hi) cuts.push_back(a + turn);
    }
    std::sort(cuts.begin(), cuts.end());
    // Cuts must follow the sweep's direction, or neighbouring angles would make overlapping
    // triangles.
    if (sweep < 0) std::reverse(cuts.begin(), cuts.end());
    angles.insert(angles.end(), cuts.begin(), cuts.end());
    angles.push_back(a0 + sweep);
    auto uvOf = [&](glm::vec2 p) {
        glm::vec2 f((p.x - r.x) / std::max(r.z, 1e-6f), (p.y - r.y) / std::max(r.w, 1e-6f));
        return glm::vec2(uv.x + (uv.z - uv.x) * f.x, uv.y + (uv.w - uv.y) * f.y);
    };
    // Each pair of neighbouring angles gives one triangle: 270, 315, 405 and 450 make three, or
    // nine points.
    for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
        glm::vec2 p0 = onEdge(angles[i]), p1 = onEdge(angles[i + 1]);
        for (glm::vec2 p : {c, p0, p1}) {
            pts.push_back(p);
            uvs.push_back(uvOf(p));
        }
    }
}

}  // namespace

// The cases are tried in order: sliced, radial, linear, plain. A sliced image without a texture or
// border falls through to the plain quad.
void Image::populate(DrawContext& ctx) {
    glm::vec4 r = rectTransform().rect();
    Color c = drawColor(ctx);
    std::shared_ptr<Texture2D> tex = sprite ? sprite->texture : nullptr;
    glm::vec4 uv(0, 0, 1, 1);
    glm::vec4 srect(0, 0, 1, 1);
    if (tex) {
        float tw = float(tex->width()), th = float(tex->height());
        // A sprite rectangle without width means the whole texture. In a 64 by 64 texture,
        // rectangle (16, 0, 32, 32) gives coordinates 0.25, 0 to 0.75, 0.5.
        srect = sprite->rect.z > 0 ? sprite->rect : glm::vec4(0, 0, tw, th);
        uv = {srect.x / tw, srect.y / th, (srect.x + srect.z) / tw, (srect.y + srect.w) / th};
    }
    if (type == Type::Sliced && tex && sprite->border != glm::vec4(0.0f)) {
        float tw = float(tex->width()), th = float(tex->height());
        glm::vec4 b = sprite->border;  // left, bottom, right, top
        // Corners keep their size; shrink them together when the element is smaller than both.
        float sx = std::min(1.0f, r.z / std::max(b.x + b.z, 1e-6f)), sy = std::min(1.0f, r.w / std::max(b.y + b.w, 1e-6f));
        // Borders of 20 and 20 in a width of 30 scale by 0.75 to 15 each, leaving the middle
        // column empty. The texture cuts below stay unscaled, so the whole corner picture is
        // squeezed, not cropped.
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
    if (type == Type::Filled && (fillMethod == FillMethod::Radial90 || fillMethod == FillMethod::Radial180 ||
                                 fillMethod == FillMethod::Radial360)) {
        float f = fillAmount;
        if (f <= 0) return;
        // A full turn covers the rectangle, so one quad does, and it gets the pixel snapping that
        // triangles lack.
        if (f >= 1 && fillMethod == FillMethod::Radial360) {
            addQuad(ctx, r, c, tex, uv);
            return;
        }
        glm::vec2 centre;
        float start, total;
        if (fillMethod == FillMethod::Radial90) {
            centre = fillOrigin ? glm::vec2(r.x + r.z, r.y + r.w) : glm::vec2(r.x, r.y);
            start = fillOrigin ? 180.0f : 0.0f;
            total = 90;
        } else if (fillMethod == FillMethod::Radial180) {
            centre = fillOrigin ? glm::vec2(r.x + r.z * 0.5f, r.y + r.w) : glm::vec2(r.x + r.z * 0.5f, r.y);
            start = fillOrigin ? 180.0f : 0.0f;
            total = 180;
        } else {
            centre = glm::vec2(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
            start = fillOrigin ? 90.0f : 270.0f;
            total = 360;
        }
        // For a 180 degree fill at 0.25 the sweep is 45: from 0 to 45, or clockwise from 180 back
        // to 135. The 360 degree fill keeps its start and only flips the sign.
        float sweep = total * f;
        // Clockwise sweeps go the other way from the same start side.
        if (fillClockwise) {
            if (fillMethod == FillMethod::Radial360)
                sweep = -sweep;
            else
                start += total, sweep = -sweep;
        }
        std::vector<glm::vec2> pts, uvs;
        radialFan(r, centre, start, sweep, uv, pts, uvs);
        addTriangles(ctx, pts, uvs, c, tex);
        return;
    }
    if (type == Type::Filled) {
        float f = fillAmount;
        if (fillMethod == FillMethod::Horizontal) {
            // Rectangle and texture coordinates are cut by the same share, so the picture is
            // uncovered, not squashed. At 0.25 of a width of 200 with fillOrigin set, the quad is
            // the last 50 units, with the last quarter of the texture.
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

// Const, yet it rebuilds the mutable cache when text, size or settings differ. Alpha is passed as
// 1 because populate() applies the real one, so a fade does not change the settings compared.
const text::TextLayout& Text::layout() const {
    glm::vec4 r = rectTransform().rect();
    text::TextSettings s = settings;
    s.scale = scale_;
    s.color = toColor32(Color{color.r, color.g, color.b, 1});
    if (!layout_.matches(text_, glm::vec2(r.z, r.w), s)) {
        layout_.build(text_, glm::vec2(r.z, r.w), s);
        // bitmaps_ runs parallel to the layout's glyphs and must be refilled with every build,
        // since populate() indexes both together; a glyph without a face holds null.
        bitmaps_.clear();
        for (auto& g : layout_.glyphs())
            bitmaps_.push_back(g.face ? &text::GlyphCache::get(*g.face, g.glyph, g.pixelSize) : nullptr);
    }
    return layout_;
}

glm::vec2 Text::preferredSize() const { return layout().preferredSize(); }

void Text::populate(DrawContext& ctx) {
    // Must be set before layout() is called, which reads it; otherwise the glyphs would be laid
    // out for the previous canvas scale.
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
    // Bitmaps are drawn at font size x canvas scale: what the element adds of turn and scale turns the quads.
    glm::mat2 basis = glm::mat2(glm::vec2(m[0]), glm::vec2(m[1])) / scale_;
    // On a canvas of scale 2, an element with no turn or scale of its own has matrix columns (2,
    // 0) and (0, 2), which divide to the identity.
    bool upright = std::abs(basis[0][0] - 1) < 1e-4f && std::abs(basis[1][1] - 1) < 1e-4f &&
                   std::abs(basis[0][1]) < 1e-4f && std::abs(basis[1][0]) < 1e-4f;
    if (!upright) d.glyphBasis = basis;
    for (std::size_t i = 0; i < l.glyphs().size(); ++i) {
        const auto& g = l.glyphs()[i];
        if (!bitmaps_[i]) continue;
        GlyphQuad q;
        q.bitmap = bitmaps_[i];
        glm::vec2 p(m * glm::vec4(r.x + g.pen.x, r.y + g.pen.y, 0, 1));
        // Unturned bitmaps start on whole pixels; turned or scaled ones keep the exact position.
        q.origin = upright ? glm::vec2(std::round(p.x), std::round(p.y)) : p;
        // Rich colours replace the element's colour (its alpha still applies); tint and group alpha multiply.
        Color gc = settings.rich ? toColor(g.color) : color;
        if (settings.rich) gc.a *= color.a;
        q.color = toColor32(Color{gc.r * tint.r, gc.g * tint.g, gc.b * tint.b, gc.a * tint.a * ctx.alpha});
        d.glyphs.push_back(q);
    }
    // Text that yields no glyph quads still gets a command carrying its string; only empty text
    // adds none. The decoration runs either way.
    if (!d.glyphs.empty() || !text_.empty()) ctx.list.commands.push_back(std::move(d));
    if (decorate) decorate(ctx, *this);
}

}  // namespace eng::ui
