/*
 * Builds a modal colour box and keeps its colour in two forms: the bytes in color_ and the floats
 * h_, s_ and v_. Sliders, the hex field and history buttons go through setColor, presses on the
 * chart and hue strip through setHsv; both update the two forms, redraw through refresh and then
 * report a change. open must fill in the part pointers before bind hooks the listeners, while a
 * copy is bound from awake. confirm and cancel share closed_, so a picker ends once.
 */
#include "engine/widgets/colorpicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/render/texture.h"
#include "engine/ui/builders.h"
#include "engine/widgets/dialoglayer.h"

namespace eng::widgets {

using namespace eng::ui;

namespace {
// c is the spread between the strongest and weakest channel, x the middle channel and m the grey
// added to all three. Hue 30 at full s and v gives c = 1, x = 0.5, m = 0 and sector 0, so (1, 0.5,
// 0).
Color hsvToRgb(float h, float s, float v) {
    // fmod keeps the sign, so -30 needs the added turn to become 330; 360 becomes 0.
    h = std::fmod(h, 360.0f);
    if (h < 0) h += 360;
    float c = v * s, x = c * (1 - std::abs(std::fmod(h / 60.0f, 2.0f) - 1)), m = v - c;
    float r = 0, g = 0, b = 0;
    // A tiny negative hue can round to exactly 360 after the addition; the modulo brings sector 6
    // back to 0.
    int i = int(h / 60) % 6;
    switch (i) {
        case 0: r = c, g = x; break;
        case 1: r = x, g = c; break;
        case 2: g = c, b = x; break;
        case 3: g = x, b = c; break;
        case 4: r = x, b = c; break;
        default: r = c, b = x; break;
    }
    return {r + m, g + m, b + m, 1};
}
// h is read-write: the caller's value survives when the colour has no hue. (0, 0.5, 1) has blue as
// its maximum and d = 1, so h = 60 * (-0.5 + 4) = 210.
void rgbToHsv(Color c, float& h, float& s, float& v) {
    float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b}), d = mx - mn;
    v = mx;
    // Black has a maximum of 0 and would divide by zero.
    s = mx > 0 ? d / mx : 0;
    if (d <= 0) return;  // grey: hue kept
    if (mx == c.r)
        h = 60 * std::fmod((c.g - c.b) / d, 6.0f);
    else if (mx == c.g)
        h = 60 * ((c.b - c.r) / d + 2);
    else
        h = 60 * ((c.r - c.g) / d + 4);
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -30, stored as 330.
    if (h < 0) h += 360;
}

// Held by the world and not by a picker, so colours confirmed in one box are there when the next
// one opens.
struct History final : Service {
    explicit History(World&) {}
    std::vector<Color32> colors;
};

// Local 0..1 point of a screen position over an element.
glm::vec2 unit(Object& o, glm::vec2 screen) {
    auto& r = rectOf(o);
    glm::vec2 l;
    r.screenToLocal(screen, l);
    glm::vec4 rc = r.rect();
    // Clamping lets a drag that leaves the element hold at its edge. With a rectangle starting at
    // x = -85 and 170 wide, local x 0 gives 0.5.
    return glm::clamp((l - glm::vec2(rc.x, rc.y)) / glm::vec2(rc.z, rc.w), glm::vec2(0.0f), glm::vec2(1.0f));
}
}  // namespace

std::vector<Color32>& ColorPicker::history(World& w) { return w.service<History>().colors; }

// confirm and cancel set closed_ before their callbacks run, so a callback asking here no longer
// counts its own picker.
bool ColorPicker::isShown(World& w) {
    for (auto* p : w.allOfType<ColorPicker>())
        if (!p->closed_ && !p->object().destroying() && p->object().activeInHierarchy()) return true;
    return false;
}

// The start colour goes straight into color_ and is only painted, so opening reports no change to
// onChange.
ColorPicker& ColorPicker::open(World& w, Color32 start, bool chartShown, bool historyShown, Callback onChange,
                               Callback onConfirm, std::function<void()> onCancel) {
    Object& cover = openModal(w, "ColorPicker");
    const float W = 380, pad = 12;
    float chartH = chartShown ? 170 : 0;
    float histH = historyShown ? 30 : 0;
    // Adds up the rows laid out below, from the title to the buttons. With chart and history: 30 +
    // 12 + 170 + 12 + 104 + 30 + 12 + 30 + 12 + 34 + 12 = 458.
    float H = 30 + pad + chartH + (chartShown ? pad : 0) + 4 * 26 + 30 + pad + histH + (historyShown ? pad : 0) + 34 + pad;
    auto* frame = makePanel(&cover, "Box", {W, H}, skin::border);
    Object& box = frame->object();
    auto* face = makePanel(&box, "Face", {0, 0}, skin::panel);
    stretch(face->rectTransform(), {1, 1, 1, 1});
    face->framePixels = 1;
    auto* title = makeText(&box, "Title", "Colour", {W - 2 * pad, 30}, skin::fontSize, text::Align::MiddleLeft);
    auto& tr = title->rectTransform();
    tr.setAnchors({0.5f, 1}, {0.5f, 1});
    tr.setPivot({0.5f, 1});
    tr.setAnchoredPosition({0, 0});
    tr.setSizeDelta({W - 2 * pad, 30});
    title->settings.style.bold = true;

    auto* cp = box.add<ColorPicker>();
    cp->cover_ = &cover;
    cp->onChange_ = std::move(onChange);
    cp->onConfirm_ = std::move(onConfirm);
    cp->onCancel_ = std::move(onCancel);
    cp->color_ = start;
    // A grey start colour leaves h_ at its initial 0, so the chart then opens on red.
    rgbToHsv(toColor(start), cp->h_, cp->s_, cp->v_);

    // Anchor and pivot are both the top left corner, so y runs negative going down the box.
    auto place = [&](Object& o, float x, float y) {
        auto& r = rectOf(o);
        r.setAnchors({0, 1}, {0, 1});
        r.setPivot({0, 1});
        r.setAnchoredPosition({x, y});
    };
    float y = -(30 + pad);
    if (chartShown) {
        Object* chart = makeElement(&box, "Chart", {chartH, chartH});
        place(*chart, pad, y);
        chart->add<RawImage>();
        Object* hue = makeElement(&box, "Hue", {24, chartH});
        place(*hue, pad + chartH + 10, y);
        hue->add<RawImage>();
        cp->chart_ = chart;
        cp->hue_ = hue;
        // Where the colour is: a ring on the chart (dark, light, then the colour itself) and a bar across
        // the hue strip. They take no presses: those go on to the chart and the strip.
        auto mark = [](Object* parent, glm::vec2 size, std::initializer_list<Color> rings) {
            Object* at = parent;
            // These names form the path Marker/Ring/Colour that refresh looks up. Each ring is a
            // child of the one before and 4 smaller: 14, 10, 6 on the chart.
            const char* names[] = {"Marker", "Ring", "Colour"};
            int k = 0;
            for (Color c : rings) {
                auto* m = makePanel(at, names[k], size - glm::vec2(4.0f * float(k)), c);
                m->raycastTarget = false;
                at = &m->object();
                ++k;
            }
        };
        mark(chart, {14, 14}, {Color{0.1f, 0.1f, 0.1f, 1}, Color{1, 1, 1, 1}, Color{1, 1, 1, 1}});
        mark(hue, {30, 6}, {Color{0.1f, 0.1f, 0.1f, 1}, Color{1, 1, 1, 1}});
        // Takes the width left beside the strip: 380 - 170 - 24 - 10 - 36 = 140, starting at x =
        // 226.
        auto* sw = makePanel(&box, "Swatch", {W - chartH - 24 - 10 - 3 * pad, chartH});
        place(sw->object(), pad + chartH + 24 + 20, y);
        cp->swatch_ = sw;
        y -= chartH + pad;
    } else {
        auto* sw = makePanel(&box, "Swatch", {W - 2 * pad, 20});
        place(sw->object(), pad, y);
        cp->swatch_ = sw;
        y -= 20 + pad;
    }
    const char* names[4] = {"R", "G", "B", "A"};
    for (int i = 0; i < 4; ++i) {
        auto* l = makeText(&box, std::string(names[i]) + " Label", names[i], {20, 22}, skin::fontSize,
                           text::Align::MiddleLeft);
        place(l->object(), pad, y);
        auto* s = makeSlider(&box, names[i], {W - 2 * pad - 30, 20});
        place(s->object(), pad + 30, y - 1);
        s->setMaxValue(255);
        // Whole steps mean the listener's cast to a byte drops no fraction.
        s->setWholeNumbers(true);
        cp->sliders_[i] = s;
        y -= 26;
    }
    auto* hl = makeText(&box, "Hex Label", "#", {20, 26}, skin::fontSize, text::Align::MiddleLeft);
    place(hl->object(), pad, y);
    cp->hex_ = makeInputField(&box, "Hex", {120, 26});
    place(cp->hex_->object(), pad + 30, y);
    cp->hex_->characterLimit = 8;
    y -= 30 + pad;
    if (historyShown) {
        auto& h = history(w);
        // bind finds these buttons by name and reads each colour back from its face, so both must
        // stay as they are set here. Eight buttons end at 12 + 7 * 32 + 26 = 262, inside the box.
        for (std::size_t i = 0; i < h.size(); ++i) {
            auto* b = makeButton(&box, "History " + std::to_string(i), "", {26, 26});
            place(b->object(), pad + float(i) * 32, y);
            b->object().findPath("Face")->get<Image>()->color = toColor(h[i]);
        }
        y -= histH + pad;
    }
    auto* ok = makeButton(&box, "OK", "OK", {110, 34});
    auto& okr = *ok->object().get<RectTransform>();
    okr.setAnchors({1, 0}, {1, 0});
    okr.setPivot({1, 0});
    okr.setAnchoredPosition({-pad - 120, pad});
    auto* cancel = makeButton(&box, "Cancel", "Cancel", {110, 34});
    auto& cr = *cancel->object().get<RectTransform>();
    cr.setAnchors({1, 0}, {1, 0});
    cr.setPivot({1, 0});
    cr.setAnchoredPosition({-pad, pad});
    // Has to come last: bind hooks just the parts that exist by now.
    cp->bind();
    return *cp;
}

void ColorPicker::awake() {
    // sliders_[0] is still null while open is building; an awake that runs then leaves the hooking
    // to open.
    if (bound_ || !sliders_[0]) return;
    // A copy: its cover is the original's unless the copy holds it too.
    bool inside = false;
    // Looks for the cover among this object's own ancestors. Keeping a cover from elsewhere would
    // make confirm or cancel on the copy destroy the original's dialog.
    for (Object* o = &object(); o && cover_; o = o->parent())
        if (o == cover_) inside = true;
    if (!inside) cover_ = nullptr;
    bind();
}

void ColorPicker::bind() {
    if (bound_) return;
    bound_ = true;
    ColorPicker* cp = this;
    if (chart_ && hue_) {
        chartTex_ = std::make_shared<Texture2D>(64, 64);
        chartTex_->setWrapMode(WrapMode::Clamp);
        hueTex_ = std::make_shared<Texture2D>(1, 90);
        // One row for every 4 degrees: row 45 is 180, row 89 is 356.
        for (int i = 0; i < 90; ++i) hueTex_->setPixel(0, i, hsvToRgb(float(i) * 4, 1, 1));
        // No hue is negative, so this forces the first paint of the new chart texture.
        paintedHue_ = -1;
        if (auto* ri = chart_->get<RawImage>()) ri->texture = chartTex_;
        if (auto* ri = hue_->get<RawImage>()) ri->texture = hueTex_;
        // Reuses a trigger that is already on the element, as a copied one may be.
        auto trigger = [](Object& o) {
            auto* t = o.get<EventTrigger>();
            return t ? t : o.add<EventTrigger>();
        };
        auto* ct = trigger(*chart_);
        // Across is saturation, up is value; the hue stays. One handler serves press and drag, so
        // a press moves the marker at once.
        auto onChart = [cp](PointerEventData& d) {
            glm::vec2 t = unit(*cp->chart_, d.position);
            cp->setHsv(cp->h_, t.x, t.y);
        };
        ct->add(EventKind::PointerDown).addListener(onChart);
        ct->add(EventKind::Drag).addListener(onChart);
        auto* ht = trigger(*hue_);
        // The factor stops short of 360, where the hue would be the same as 0 again; the middle of
        // the strip gives 179.995.
        auto onHue = [cp](PointerEventData& d) { cp->setHsv(unit(*cp->hue_, d.position).y * 359.99f, cp->s_, cp->v_); };
        ht->add(EventKind::PointerDown).addListener(onHue);
        ht->add(EventKind::Drag).addListener(onHue);
    }
    for (Slider* s : sliders_)
        if (s)
            s->onValueChanged.addListener([cp](float) {
                // refresh sets updating_ while it writes the sliders, so a half-written set of
                // four values is not read back as an edit.
                if (cp->updating_ || !cp->sliders_[0] || !cp->sliders_[1] || !cp->sliders_[2] || !cp->sliders_[3]) return;
                Color32 c{std::uint8_t(cp->sliders_[0]->value()), std::uint8_t(cp->sliders_[1]->value()),
                          std::uint8_t(cp->sliders_[2]->value()), std::uint8_t(cp->sliders_[3]->value())};
                cp->setColor(c);
            });
    if (hex_)
        hex_->onEndEdit.addListener([cp](const std::string& t) {
            auto v = eng::text::parseHex(t);
            // The length test also turns away text that parses but has another number of digits,
            // such as FFF.
            if (!v || (t.size() != 6 && t.size() != 8)) {
                cp->refresh(false);  // not a colour: show the current one again
                return;
            }
            std::uint32_t x = *v;
            // Six digits mean an opaque colour: FF8000 becomes FF8000FF.
            if (t.size() == 6) x = (x << 8) | 0xff;
            cp->setColor(Color32{std::uint8_t(x >> 24), std::uint8_t(x >> 16), std::uint8_t(x >> 8), std::uint8_t(x)});
        });
    for (int i = 0; i < 8; ++i)
        if (Object* o = object().findChild("History " + std::to_string(i))) {
            auto* b = o->get<Button>();
            Object* face = o->findPath("Face");
            if (!b || !face || !face->get<Image>()) continue;
            Color32 c = toColor32(face->get<Image>()->color);
            // The colour is captured by value, so a later change to the history list does not
            // alter what this button gives.
            b->onClick.addListener([cp, c] { cp->setColor(c); });
        }
    if (Object* o = object().findChild("OK"); o && o->get<Button>()) o->get<Button>()->onClick.addListener([cp] { cp->confirm(); });
    if (Object* o = object().findChild("Cancel"); o && o->get<Button>())
        o->get<Button>()->onClick.addListener([cp] { cp->cancel(); });
    refresh(true);
}

// Repaints only when the hue differs from the painted one, so a drag inside the chart costs no new
// texture. Dividing by 63 makes the 64 samples reach both 0 and 1 at the edges.
void ColorPicker::paintChart() {
    if (!chartTex_ || paintedHue_ == h_) return;
    paintedHue_ = h_;
    std::vector<Color32> px(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) px[std::size_t(y * 64 + x)] = toColor32(hsvToRgb(h_, float(x) / 63, float(y) / 63));
    chartTex_->setPixels32(px);
}

// Writes the current colour to the widgets through the calls that do not notify; reporting is left
// to setColor and setHsv.
void ColorPicker::refresh(bool) {
    updating_ = true;
    std::uint8_t v[4] = {color_.r, color_.g, color_.b, color_.a};
    for (int i = 0; i < 4; ++i)
        if (sliders_[i]) sliders_[i]->setValueWithoutNotify(float(v[i]));
    // A focused field is left alone, or a change from elsewhere would replace what is being typed.
    if (hex_ && !hex_->isFocused()) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", color_.r, color_.g, color_.b, color_.a);
        hex_->setTextWithoutNotify(buf);
    }
    if (swatch_) swatch_->color = toColor(color_);
    // Both anchors go to the same fractional point with no offset: s = 0.25 and v = 1 puts the
    // marker a quarter along the top edge.
    auto place = [](Object* strip, glm::vec2 at) {
        Object* m = strip ? strip->findChild("Marker") : nullptr;
        if (!m) return;
        auto& r = rectOf(*m);
        r.setAnchors(at, at);
        r.setPivot({0.5f, 0.5f});
        r.setAnchoredPosition({0, 0});
    };
    place(chart_, {s_, v_});
    place(hue_, {0.5f, h_ / 360.0f});
    if (Object* c = chart_ ? chart_->findPath("Marker/Ring/Colour") : nullptr)
        if (auto* img = c->get<Image>()) img->color = Color{toColor(color_).r, toColor(color_).g, toColor(color_).b, 1};
    paintChart();
    updating_ = false;
}

// For a grey the hue stays: going from hue 240 to (128, 128, 128) sets s_ to 0 but leaves the
// chart blue. The comparison must precede the assignment to color_, and the callback comes last so
// that color() already returns the new value.
void ColorPicker::setColor(Color32 c) {
    float h = h_;
    rgbToHsv(toColor(c), h, s_, v_);
    h_ = h;
    bool changed = !(c.r == color_.r && c.g == color_.g && c.b == color_.b && c.a == color_.a);
    color_ = c;
    refresh(false);
    if (changed && onChange_) onChange_(c);
}

// Stores the values as given and does not derive them again from the bytes, so hue and saturation
// survive a drag through black.
void ColorPicker::setHsv(float h, float s, float v) {
    // std::clamp would let a NaN through.
    if (!std::isfinite(h) || !std::isfinite(s) || !std::isfinite(v)) return;
    h_ = std::clamp(h, 0.0f, 360.0f);
    s_ = std::clamp(s, 0.0f, 1.0f);
    v_ = std::clamp(v, 0.0f, 1.0f);
    Color c = hsvToRgb(h_, s_, v_);
    // HSV has no alpha, so the current one is carried over; the test for a change compares just
    // the other three channels.
    c.a = float(color_.a) / 255.0f;
    Color32 n = toColor32(c);
    bool changed = !(n.r == color_.r && n.g == color_.g && n.b == color_.b);
    color_ = n;
    refresh(true);
    if (changed && onChange_) onChange_(n);
}

void ColorPicker::confirm() {
    if (closed_) return;
    closed_ = true;
    auto& h = history(world());
    // Removing an equal colour first moves a repeated choice to the front without listing it
    // twice.
    std::erase_if(h, [&](Color32 c) { return c.r == color_.r && c.g == color_.g && c.b == color_.b && c.a == color_.a; });
    h.insert(h.begin(), color_);
    // A ninth colour pushes out the oldest, at the end.
    if (h.size() > 8) h.resize(8);
    // The colour and callback are copied out because destroy ends the picker that holds them.
    Color32 c = color_;
    auto cb = onConfirm_;
    (cover_ ? cover_ : &object())->destroy();
    if (cb) cb(c);
}

// Leaves the history alone and reports no colour; putting the old one back is up to the callback.
void ColorPicker::cancel() {
    if (closed_) return;
    closed_ = true;
    auto cb = onCancel_;
    (cover_ ? cover_ : &object())->destroy();
    if (cb) cb();
}

}  // namespace eng::widgets
