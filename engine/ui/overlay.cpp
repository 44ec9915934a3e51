/*
 * Turns immediate-mode label and box calls into draw commands appended to a DrawList. runOverlay
 * builds one Gui for the pass and hands it to each active component's onGui in turn. Rectangles
 * arrive in pixels from the top left, while the list counts y upwards from the bottom, so both
 * drawing calls flip y. Later commands lie over earlier ones, which is why box adds its background
 * before its text.
 */
#include "engine/ui/overlay.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/texture.h"
#include "engine/text/glyphcache.h"
#include "engine/ui/canvas.h"
#include "engine/ui/drawlist.h"

namespace eng::ui {

namespace {
Color mul(Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
}  // namespace

GuiStyle Gui::defaultLabel() {
    GuiStyle s;
    s.textColor = Color{0.9f, 0.9f, 0.9f, 1};
    s.wordWrap = true;
    return s;
}

GuiStyle Gui::defaultBox() {
    GuiStyle s;
    s.alignment = text::Align::UpperCenter;
    s.textColor = Color{0.8f, 0.8f, 0.8f, 1};
    s.padding = {6, 6, 3, 3};
    // Each call creates a new texture. DrawList::batches compares texture ids, so boxes drawn with
    // one kept style can share a batch, while boxes with separately made styles cannot.
    auto bg = std::make_shared<Texture2D>(2, 2, Color32{26, 26, 26, 204});
    s.background = bg;
    return s;
}

void Gui::label(glm::vec4 r, const std::string& t, const GuiStyle& st) {
    if (t.empty() || r.z <= 0 || r.w <= 0) return;
    // Top-left pixels to the list's bottom-left, y up.
    float x0 = r.x + st.padding.x, top = float(screen_.y) - r.y - st.padding.z;
    float w = r.z - st.padding.x - st.padding.y, h = r.w - st.padding.z - st.padding.w;
    if (w <= 0 || h <= 0) return;
    text::TextSettings s;
    s.fontSize = std::max(1, st.fontSize);
    s.align = st.alignment;
    s.wrap = st.wordWrap;
    text::TextLayout l;
    l.build(t, {w, h}, s);
    DrawCommand d;
    d.kind = DrawCommand::Glyphs;
    d.text = t;
    // The tint multiplies alpha as well, so contentColor can fade text and background together.
    Color c = mul(st.textColor, contentColor);
    Color32 c32 = toColor32(c);
    for (auto& g : l.glyphs()) {
        if (!g.face) continue;
        GlyphQuad q;
        // The quad keeps the address of the cached bitmap, so that bitmap must stay in place until
        // the list has been drawn.
        q.bitmap = &text::GlyphCache::get(*g.face, g.glyph, g.pixelSize);
        // Pen positions count from the bottom of the text area, top - h. Rounding puts each glyph
        // on whole pixels.
        q.origin = glm::vec2(std::round(x0 + g.pen.x), std::round(top - h + g.pen.y));
        q.color = c32;
        d.glyphs.push_back(q);
    }
    list_.commands.push_back(std::move(d));
}

void Gui::box(glm::vec4 r, const std::string& t, const GuiStyle& st) {
    if (st.background && r.z > 0 && r.w > 0) {
        DrawCommand d;
        float y0 = float(screen_.y) - r.y - r.w;
        // Corners run bottom left, top left, top right, bottom right. The rasterizer takes its
        // axes from corners 3 and 1, so another order would turn or mirror the texture.
        d.corners[0] = {r.x, y0};
        d.corners[1] = {r.x, y0 + r.w};
        d.corners[2] = {r.x + r.z, y0 + r.w};
        d.corners[3] = {r.x + r.z, y0};
        d.texture = st.background;
        d.color = toColor32(contentColor);
        list_.commands.push_back(std::move(d));
    }
    label(r, t, st);
}

void OverlayGui::awake() { world().service<UiSystem>(); }
void OverlayGui::onEnable() { UiSystem::structureChanged(); }
void OverlayGui::onDisable() { UiSystem::structureChanged(); }

void runOverlay(eng::World& w, DrawList& list, glm::ivec2 screen) { runOverlay(w.allOfType<OverlayGui>(), list, screen); }

void runOverlay(const std::vector<OverlayGui*>& guis, DrawList& list, glm::ivec2 screen) {
    Gui gui(list, screen);
    for (auto* c : guis) {
        if (!c->isActiveAndEnabled()) continue;
        // The Gui is shared, so a tint left behind by one component must not reach the next.
        gui.contentColor = Color{1, 1, 1, 1};
        try {
            c->onGui(gui);
        } catch (const std::exception& e) {
            // One component's failure leaves the others' labels.
            Log::warning(std::string("overlay: ") + e.what());
        }
    }
}

}  // namespace eng::ui
