/*
 * Shows a tint and then a translated tip on a button while the pointer rests on it. attach builds
 * one shared label on its own canvas and gives each button a highlight image and a component;
 * start then hooks the button's pointer events. enter only places the label and notes the tick,
 * and fixedUpdate does the timing: the tint grows for half a second, then the tip appears once. A
 * scripted pointer can replace the real one through the simulate flags, whose changes fixedUpdate
 * detects by comparing them with the values of the last step. Hovers end through reset, which also
 * empties the shared label.
 */
#include "core/highlightandtooltip.h"

#include "components/subbasicbody.h"

#include <algorithm>

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/events.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "localisation/language.h"

namespace r = eng::reflect;

namespace {
// Without an input service this reads as no button held, so hovering still works.
bool anybutton(eng::World& w) {
    auto* in = w.findService<eng::Input>();
    return in && (in->getMouseButton(0) || in->getMouseButton(1) || in->getMouseButton(2));
}
// The alpha of 0 is a placeholder: fixedUpdate fills it from alphaat before the colour is used.
const eng::Color hovercolour{14 / 255.0f, 1.0f, 185 / 255.0f, 0};

// Puts the tip's centre at p (screen pixels from the bottom left). A label in a laid-out parent is placed
// through its anchored position (the layout owns its transform); otherwise its transform moves.
void placetip(eng::ui::Text& label, glm::vec2 p) {
    auto& rt = label.rectTransform();
    eng::Object* parent = label.object().parent();
    auto* prt = parent ? parent->get<eng::ui::RectTransform>() : nullptr;
    glm::vec2 local;
    if (prt && prt->screenToLocal(p, local)) {
        // With anchors and pivot all in the middle, the anchored position is the offset between
        // the two centres, which is what the next lines compute.
        rt.setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        rt.setPivot({0.5f, 0.5f});
        // The rect is x, y, width, height in the parent's own space, so its centre must be
        // subtracted. In a rect of (0, 0, 200, 100) the local point (130, 60) becomes the offset
        // (30, 10).
        const glm::vec4 r = prt->rect();
        rt.setAnchoredPosition(local - glm::vec2(r.x + 0.5f * r.z, r.y + 0.5f * r.w));
        return;
    }
    // Only x and y move; the depth is kept.
    const float z = label.object().transform().position().z;
    label.object().transform().setPosition({p.x, p.y, z});
}
}  // namespace

const r::Type* highlightandtooltip::reflectType() const {
    static bool done = false;
    if (!done) {
        // Set before the definitions, so a call made while they run does not define the types
        // twice.
        done = true;
        r::define<highlightandtooltip>("highlightandtooltip", r::Kind::Component)
            .base<eng::Component>()
            .component()
            .field("tooltip", &highlightandtooltip::tooltip)
            .field("highlight", &highlightandtooltip::highlight)
            .field("tooltiptext", &highlightandtooltip::tooltiptext)
            .field("over", &highlightandtooltip::over)
            .field("overtime", &highlightandtooltip::overtime)
            .field("oversinceawhile", &highlightandtooltip::oversinceawhile);
        r::define<managevignette>("managevignette", r::Kind::Component)
            .base<eng::Component>()
            .component()
            .field("RI", &managevignette::RI);
    }
    return r::Registry::global().of<highlightandtooltip>();
}

const r::Type* managevignette::reflectType() const {
    // Both types are registered by the other class's reflectType, which is a member function, so a
    // throwaway instance is needed to call it.
    highlightandtooltip probe;
    probe.reflectType();
    return r::Registry::global().of<managevignette>();
}

// Does nothing while the image or the shared texture is missing, so the image keeps its present
// texture.
void managevignette::refresh() {
    if (auto* ri = RI.get(); ri && subbasicbody::vignette) ri->texture = subbasicbody::vignette;
}

// Gives the tip's centre, 100 pixels right of and below the pointer, kept inside the screen by
// half the tip's size. For a 360 by 40 tip on a 1920 by 1080 screen, a pointer at (500, 400) gives
// (600, 300), and one at x 1900 is held at 1740.
eng::vec2 highlightandtooltip::tipposition(float px, float py, float w, float h, float W, float H) {
    float x = std::max(px + 100.0f, w / 2);
    float y = std::max(py - 100.0f, h / 2);
    x = std::min(x, W - w / 2);
    y = std::min(y, H - h / 2);
    // Near the bottom edge the tip jumps above the pointer instead of sitting under it: with h 40
    // and py 110, y goes from 10 to 20 by the clamp, then to 200.
    if (y < h) y = 5 * h;
    return {x, y};
}

// t is in seconds. The alpha climbs in steps of 1/255 up to 64/255 at half a second: 0.25 gives
// 32/255. The modulo changes nothing here, since the product stays below 64.
float highlightandtooltip::alphaat(double t) {
    if (t >= 0.5) return 64 / 255.0f;
    if (t < 0) t = 0;
    return float(int(t * 2 * 64) % 256) / 255.0f;
}

void highlightandtooltip::start() {
    if (auto* t = tooltiptext.get()) t->setEnabled(false);
    // The button's own hover events.
    auto* trig = object().get<eng::ui::EventTrigger>();
    // An event trigger already on the button is reused, so its other listeners keep working.
    if (!trig) trig = object().add<eng::ui::EventTrigger>();
    trig->add(eng::ui::EventKind::PointerEnter).addListener([this](eng::ui::PointerEventData& e) {
        float W = 0, H = 0;
        if (auto* rs = world().findService<eng::RenderSystem>()) {
            W = float(rs->screenWidth());
            H = float(rs->screenHeight());
        }
        enter(e.position.x, e.position.y, W, H);
    });
    trig->add(eng::ui::EventKind::PointerExit).addListener([this](eng::ui::PointerEventData&) { leave(); });
}

// The position is taken once, on entry; the tip does not follow the pointer. The label stays
// disabled here, and fixedUpdate shows it after the delay. A held mouse button blocks the hover,
// so dragging across buttons raises no tips.
void highlightandtooltip::enter(float px, float py, float W, float H) {
    auto* label = tooltiptext.get();
    if (simulate || !label || anybutton(world())) return;
    const glm::vec2 size = label->rectTransform().size();
    const eng::vec2 p = tipposition(px, py, size.x, size.y, W, H);
    placetip(*label, {p.x, p.y});
    over = true;
    overtime = world().clock().tickMs();
}

// Real exits are ignored during simulation, otherwise the idle mouse could end a scripted hover.
void highlightandtooltip::leave() {
    if (!simulate) reset();
}

void highlightandtooltip::reset() {
    oversinceawhile = over = false;
    if (auto* h = highlight.get()) h->color = {0, 0, 0, 0};
    if (auto* t = tooltiptext.get()) {
        t->setText("");
        t->setEnabled(false);
    }
}

void highlightandtooltip::fixedUpdate() {
    // Only the step in which simulation begins drops the real hover; resetting on each step would
    // also wipe the simulated one.
    if (simulate && !lastsimulate) reset();
    lastsimulate = simulate;
    if (simulateon && !lastsimulateon)
        if (auto* t = tooltiptext.get()) {
            // The simulated position is used as given, without the offset and clamping of
            // tipposition.
            placetip(*t, {simulationpos.x, simulationpos.y});
            over = true;
            overtime = world().clock().tickMs();
        }
    if (!simulateon && lastsimulateon) reset();  // the simulated pointer left
    lastsimulateon = simulateon;
    if (!over) return;
    // Pressing a button ends a real hover, and as over is now false it stays ended until the
    // pointer enters again. A simulated hover survives presses.
    if (anybutton(world()) && !simulateon) {
        reset();
        return;
    }
    // Once the tip is shown, tint and text are final until reset, so nothing more is computed.
    if (oversinceawhile) return;
    const double t = eng::Clock::tickDiff(world().clock().tickMs(), overtime) / 1000.0;
    eng::Color c = hovercolour;
    c.a = alphaat(t);
    if (auto* h = highlight.get()) h->color = c;
    // Reached once per hover, thanks to the flag set here. The translation is looked up at this
    // moment, so a change of language shows from the next hover on.
    if (t >= 0.5) {
        oversinceawhile = true;
        if (auto* l = tooltiptext.get()) {
            l->setEnabled(true);
            l->setText(language::gettranslation(tooltip));
        }
    }
}

void highlightandtooltip::attach(eng::Object& canvas, const std::vector<std::pair<eng::Object*, std::string>>& buttons) {
    namespace ui = eng::ui;
    // The tip has a canvas of its own drawn after every other one (panels, editors, dialogs, drop-down
    // lists), so no panel shown later covers it; it is read on a pale box of its own.
    eng::World& w = canvas.world();
    // Canvas and label are found by name, so a later call shares them. The buttons are not checked
    // that way: one passed twice gets a second highlight and a second component.
    eng::Object* tipcanvas = w.find("tooltipcanvas");
    if (!tipcanvas) {
        auto& c = ui::makeScreenCanvas(w, "tooltipcanvas");
        c.sortingOrder = tipsortingorder;
        tipcanvas = &c.object();
    }
    eng::Object* tipobj = tipcanvas->findChild("tooltiptext");
    if (!tipobj) {
        auto* t = ui::makeText(tipcanvas, "tooltiptext", "", {360, 40}, 14, eng::text::Align::MiddleCenter);
        t->color = {0.05f, 0.05f, 0.1f, 1};
        // If the label caught the pointer, it could take the hover away from the button beneath
        // it.
        t->raycastTarget = false;
        t->underlay = [](ui::DrawContext& ctx, const ui::Text& l) {
            if (l.text().empty()) return;
            const glm::vec4 r = l.rectTransform().rect();
            const glm::vec2 need = l.layout().contentSize();
            // The box fits the text plus 16 by 8 pixels but never exceeds the label: a text of 100
            // by 16 in the 360 by 40 label gets a centred box of 116 by 24.
            const float bw = std::min(r.z, need.x + 16), bh = std::min(r.w, need.y + 8);
            const glm::vec4 box{r.x + (r.z - bw) / 2, r.y + (r.w - bh) / 2, bw, bh};
            // A quad one pixel larger on each side is drawn first, and what the pale box leaves
            // uncovered forms the border.
            l.addQuad(ctx, {box.x - 1, box.y - 1, box.z + 2, box.w + 2}, {0.35f, 0.37f, 0.42f, 1});
            l.addQuad(ctx, box, {1, 1, 0.88f, 1});
        };
        tipobj = &t->object();
    }
    auto* tip = tipobj->get<ui::Text>();
    for (const auto& [b, key] : buttons) {
        if (!b) continue;
        auto* img = ui::makePanel(b, "highlight", {0, 0}, {0, 0, 0, 0});
        ui::stretch(img->rectTransform());
        // The highlight covers the whole button, so it must let the pointer through to it.
        img->raycastTarget = false;
        auto* h = b->add<highlightandtooltip>();
        h->tooltip = key;
        h->highlight = eng::Ref<ui::Image>(img);
        h->tooltiptext = eng::Ref<ui::Text>(tip);
    }
}
