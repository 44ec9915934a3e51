// The tutorial engine's operations (the class is declared in core/tuto.h, where the block editor reads its
// state). Positions are canvas units of the tutorial canvas, x to the right and y downwards from its top
// left corner; an element is placed by its top-left corner.
#include "core/tuto.h"

#include <algorithm>
#include <cmath>

#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravura.h"
#include "core/vantormain.h"
#include "core/vantormainmenustate.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/events.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"
#include "robots/manager/movearrow.h"

namespace {

// Compares the object's own flag, not its visibility in the tree, and calls setActive on a change.
// An empty reference is ignored, so the steps can name parts a canvas does not have.
void show(const eng::Ref<eng::Object>& o, bool on) {
    if (o && o->activeSelf() != on) o->setActive(on);
}

void settext(eng::Object* o, const std::string& s) {
    if (!o) return;
    if (auto* t = o->getInChildren<eng::ui::Text>(true)) t->setText(s);
}

// Top-left corner at (x, y), y downwards, in the parent's units (the parent fills the canvas).
void place(eng::Object& o, float x, float y, float w, float h) {
    // With anchors and pivot on the top-left corner, the size delta is the size itself and the
    // position is that corner: y 380 becomes -380.
    auto& r = eng::ui::rectOf(o);
    r.setAnchors({0, 1}, {0, 1});
    r.setPivot({0, 1});
    r.setSizeDelta({w, h});
    r.setAnchoredPosition({x, -y});
}

// Unlike place, this takes y as an anchored value, negative below the top, so callers negate a
// downward y first. Pivot and size stay as they are.
void moveto(eng::Object& o, eng::vec3 p) {
    auto& r = eng::ui::rectOf(o);
    r.setAnchors({0, 1}, {0, 1});
    r.setAnchoredPosition({p.x, p.y});
}

// The menu step's arrow offsets from the top of the screen. A lesson's arrow and window are laid out on the
// block view's own rectangles: the arrow glides over the blocks, the window holds them whole with 50 units
// around and 150 below, where a block is dropped under the last one.
constexpr float arrowtop = 168, menutop = 150;

}  // namespace

// Window pixels per canvas unit. Callers divide by it, so a missing canvas or a factor of zero or
// less gives 1.
float tuto::scale() const {
    auto* cv = const_cast<tuto*>(this)->object().getInParent<eng::ui::Canvas>();
    return cv && cv->scaleFactor > 0 ? cv->scaleFactor : 1;
}

eng::vec3 tuto::screen() const {
    eng::Object* root = const_cast<tuto*>(this)->object().root();
    if (auto* r = root->get<eng::ui::RectTransform>()) {
        const glm::vec2 s = r->size();
        return {s.x, s.y, 0};
    }
    return {1024, 768, 0};
}

// The component on thehighlight wins over one on this object. Before start has added one the
// result can be null, hence the tests in the callers.
highlightui* tuto::highlight() const {
    if (eng::Object* c = thehighlight.get())
        if (auto* h = c->get<highlightui>()) return h;
    return const_cast<tuto*>(this)->object().get<highlightui>();
}

theevents* tuto::events() const { return const_cast<tuto*>(this)->object().get<theevents>(); }

// The reset comes before the source is handed out, so handlers a caller then pushes on del are not
// wiped by it.
theevents* tuto::fresh() {
    theevents* e = events();
    if (e) e->resetdel();
    return e;
}

void tuto::showdim(bool on) const {
    if (highlightui* h = highlight()) show(h->hider, on);
}

// Buttons are wired once here, whichever step is shown later; the steps just show, hide and
// caption them.
void tuto::start() {
    waitdisplaytime = world().clock().tickMs();
    displaytimecount = 0;
    // The engine's parts an authored canvas may leave out: an event source, and a dimming with no overlay.
    if (!events()) object().add<theevents>();
    if (!highlight()) object().add<highlightui>();
    if (eng::Object* g = speakergreenbutton.get())
        if (auto* b = g->getInChildren<eng::ui::Button>(true)) {
            // The listener holds a Ref and tests it at the click instead of capturing this, so a
            // click after the component is gone does nothing.
            eng::Ref<tuto> self(this);
            b->onClick.addListener([self] { if (self) self->ongreen(); });
        }
    if (eng::Object* r = speakerredbutton.get())
        if (auto* b = r->getInChildren<eng::ui::Button>(true)) {
            eng::Ref<tuto> self(this);
            b->onClick.addListener([self] { if (self) self->onred(); });
        }
    for (auto* o : {button1.get(), button2.get(), quitbutton.get()})
        if (o)
            if (auto* b = o->getInChildren<eng::ui::Button>(true)) {
                eng::Ref<tuto> self(this);
                // Decided at wiring time: 1 acts like the green button, 2 like the red one, and 0,
                // the quit button, leaves the tutorial.
                const int which = o == button1.get() ? 1 : o == button2.get() ? 2 : 0;
                b->onClick.addListener([self, which] {
                    if (!self) return;
                    if (which == 1) self->ongreen();
                    else if (which == 2) self->onred();
                    else self->onquittuto();
                });
            }
}

// If onbutton1 leads to a new step, that step's "tuto open" line comes before "tuto event 1" in
// the trace.
void tuto::ongreen() {
    if (theevents* e = events()) e->onbutton1();
    say("tuto event 1");
}
void tuto::onred() {
    if (theevents* e = events()) e->onbutton2();
    say("tuto event 2");
}

// With an empty form no step is open and the cleanup is skipped. The transition screen goes in
// either case, unless dontdisabletransition keeps it.
bool tuto::closeshown() {
    if (!form.empty()) uninittuto();
    const bool keep = vantormain::gvantormain && vantormain::gvantormain->dontdisabletransition;
    if (!keep) show(transition, false);
    return true;
}

// The speaker appears at scale zero and fixedUpdate grows it. A mood of 0, 1 or 2 picks regular,
// happy or sad, and another value hides the three. An empty caption hides its button.
void tuto::speak(const std::string& text, const std::string& green, const std::string& red, std::int32_t mood) {
    show(speaker, true);
    speakerscale = 0;
    if (speaker) speaker->transform().setLocalScale(eng::vec3(0.0f));
    show(regular, mood == 0);
    show(happy, mood == 1);
    show(sad, mood == 2);
    if (auto* t = dynamic_cast<eng::ui::Text*>(speakertext.get())) t->setText(text);
    show(speakergreenbutton, !green.empty());
    show(speakerredbutton, !red.empty());
    settext(speakergreenbutton.get(), green);
    settext(speakerredbutton.get(), red);
}

theevents* tuto::inittuto(const std::string& text, const std::string& green, const std::string& red,
                          std::int32_t mood) {
    theevents* e = events();
    if (!e) return nullptr;
    // Has to come before showdim and speak: closing an open step hides the dimming and the
    // speaker, which would undo them.
    closeshown();
    showdim(true);
    speak(text, green, red, mood);
    e->resetdel();
    opened("speaker", text);
    return e;
}

// Null can mean that the blocks are not drawn yet, so the caller has to ask again.
// displaytimecount is a member so that the wait carries on from call to call.
theevents* tuto::inittuto(const std::vector<std::int32_t>& blocks, const std::string& text, std::int32_t mode,
                          const std::string& green, const std::string& red) {
    iseditor::disableeditzones = true;
    interpretor* in = zeravura::INTER.get();
    if (!in || blocks.empty() || !events()) return nullptr;
    const auto& b = in->myiS._iSis;
    // Every number from a shared scene's program is checked: none reads past the program.
    for (std::int32_t n : blocks)
        if (n < 0 || std::size_t(n) >= b.size()) return nullptr;
    // Mode 0 shows a move from the first block to the second, so it needs both.
    if (mode == 0 && blocks.size() < 2) return nullptr;
    // The editor draws the program over a few frames: the rectangles are read once it has.
    std::int32_t& c = display::pleaseinvalidate;
    // A value above 5 is brought down to 5 and the count starts at 1. While it stays at 5, the
    // following calls count 2, 3 and so on, and the call that reaches 10 goes through.
    if (c > 5) {
        waitdisplaytime = world().clock().tickMs() + 5000;
        c = 5;
        displaytimecount = 1;
        return nullptr;
    }
    if (c == 5) {
        displaytimecount += 1;
        if (displaytimecount < 10) return nullptr;
    } else if (c >= 1 && c <= 4) {
        // From 1 to 4 the count is tested but not advanced: 10 passes, 9 waits. At 0 there is no
        // wait.
        if (displaytimecount <= 9) return nullptr;
    }
    const _iSi& first = b[std::size_t(blocks[0])];
    if (first.screenpos[0] == 0 && first.screenpos[1] == 0) return nullptr;  // not drawn yet
    // Closing clears listed and cut, so the new lesson is stored afterwards. cutlesson then reads
    // both listed and lessonmode.
    closeshown();
    listed = blocks;
    lessonmode = mode;
    cutlesson();
    speak(text, green, red, 0);
    theevents* e = fresh();
    opened("lesson", text);
    return e;
}

// Points at an interface element found by its tag: "play" searches for "playbutton". With none
// active, interaction is requested again and the step already shown stays open.
theevents* tuto::inittuto2(const std::string& tag, const std::string& text, const std::string& green,
                           const std::string& red) {
    // The one shown (the player's toolbars both have a Play button).
    eng::Object* o = nullptr;
    for (eng::Object* c : world().findAllWithTag(tag + "button"))
        if (c->activeInHierarchy()) {
            o = c;
            break;
        }
    if (!o) {
        vantormain::pleaseenableinteract = true;
        return nullptr;
    }
    if (!events()) return nullptr;
    closeshown();
    target = o->ref();
    // uninittuto uses lasto to put the element back under its old parent and to take off its click
    // entry.
    lasto = o->ref();
    if (highlightui* h = highlight()) h->highlight(*o);
    watchclicks(*o);
    // The element's screen rectangle in canvas units (bottom-left x, y; top t; right r; screen height H).
    const float H = screen().y;
    float x = 0, y = 0, t = 0, r = 0;
    if (auto* rt = o->get<eng::ui::RectTransform>()) {
        const glm::vec4 sr = rt->screenRect();
        const float k = scale();
        x = sr.x / k;
        y = sr.y / k;
        r = (sr.x + sr.z) / k;
        t = (sr.y + sr.w) / k;
    }
    // An element from (100, 700) to (160, 750) on a canvas 768 high has w 60: the arrow glides at
    // x 120 from y -192 up to -142, counted from the top edge.
    const float w = r - x;
    // Below the element, pointing up at it, bobbing 50 units towards it.
    placearrow(-90, {x + w / 2, -arrowtop - (y - H) - (t - y), 0}, {x + w / 3, -menutop - (y - H) - w - 50, 0},
               {x + w / 3, -menutop - (y - H) - w, 0});
    speak(text, green, red, 0);
    opened("menu", text);
    return events();
}

// Shows the blocker and, through opened, the quit button. No event source is returned, so a caller
// gets nothing to attach handlers to.
void tuto::inittuto3() {
    closeshown();
    show(interactblocker, true);
    opened("blocker", "");
}

// A click on the element raises event 100 for the step's program and ends up in the trace.
void tuto::watchclicks(eng::Object& element) {
    if (theevents* e = fresh()) e->addevent(element);
}

// A non-empty form is what closeshown and uninittuto take as an open step. The trace reads "tuto
// open bubble Et enfin", or "tuto open blocker" when there is no text.
void tuto::opened(const std::string& f, const std::string& text) {
    form = f;
    tutostat = 1;
    show(quitbutton, true);
    say("tuto open " + f + (text.empty() ? "" : " " + text));
}

bubble* tuto::speech() const { return thebubble ? thebubble->get<bubble>() : nullptr; }

// Runs after bubble::open, which sets applyscale. The buttons take the same signs as the mirrored
// image. Two captions put them at x 50 and -50, a single one at 0.
void tuto::bubblebuttons(const std::string& c1, const std::string& c2) {
    bubble* b = speech();
    const eng::vec3 flip = b ? eng::vec3(b->applyscale.x, b->applyscale.y, 1) : eng::vec3(1.0f);
    const bool both = !c1.empty() && !c2.empty();
    auto set = [&](const eng::Ref<eng::Object>& o, const std::string& caption, float x) {
        if (!o) return;
        o->transform().setLocalScale(flip);
        auto& r = eng::ui::rectOf(*o);
        r.setAnchoredPosition({x, 100});
        if (caption.empty()) return show(o, false);
        settext(o.get(), caption);
        show(o, true);
    };
    set(button1, c1, both ? 50 : 0);
    set(button2, c2, both ? -50 : 0);
}

theevents* tuto::inittuto(eng::Object& element, const std::string& text, const std::string& c1,
                          const std::string& c2) {
    bubble* b = speech();
    // Tested before closeshown, so a failed call leaves the current step on screen.
    if (!b || !events()) return nullptr;
    closeshown();
    lasto = element.ref();
    target = element.ref();
    // The bubble measures the element and becomes its child before highlight moves the element
    // under the dimming object, so it is carried along.
    b->open(text, element, screen(), scale());
    if (highlightui* h = highlight()) h->highlight(element);
    watchclicks(element);
    bubblebuttons(c1, c2);
    opened("bubble", text);
    return events();
}

theevents* tuto::inittuto(std::uint32_t paletteid, const std::string& text, const std::string& c1,
                          const std::string& c2) {
    bubble* b = speech();
    auto& pal = zeravura::iSis;
    std::size_t at = pal.size();
    for (std::size_t i = 0; i < pal.size() && at == pal.size(); ++i)
        if (pal[i].id == paletteid) at = i;
    if (!b || at == pal.size() || !events()) return nullptr;
    // Shown over another step: that one stays (its window or speaker may point at the palette).
    display::pleaseinvalidate += 1;
    paletteplain.clear();
    // Blocks with dontdraw 0 become 2 and are noted, so uninittuto can turn the noted ones back. A
    // block with another value is not noted and keeps it.
    for (std::size_t i = 0; i < pal.size(); ++i)
        if (i != at && pal[i].dontdraw == 0) {
            pal[i].dontdraw = 2;
            paletteplain.push_back(i);
        }
    pal[at].dontdraw = 0;
    const float k = scale();
    // Left, top, width and height: at a scale of 2, a block at (200, 100) sized 80 by 40 is passed
    // as (100, 50) and 40 by 20.
    const float* r = pal[at].screenpos;
    b->open(text, r[0] / k, r[1] / k, r[2] / k, r[3] / k, screen());
    bubblebuttons(c1, c2);
    opened("palette", text);
    return events();
}

// The numbers are checked again at each call, since the program may have changed after the step
// opened. One out of range is dropped, so the result can be shorter than listed.
std::vector<std::array<float, 4>> tuto::lessonrects() const {
    std::vector<std::array<float, 4>> out;
    interpretor* in = zeravura::INTER.get();
    if (!in) return out;
    // The view writes window pixels; the steps lay out in canvas units.
    const float k = scale();
    for (std::int32_t n : listed)
        if (n >= 0 && std::size_t(n) < in->myiS._iSis.size()) {
            const float* r = in->myiS._iSis[std::size_t(n)].screenpos;
            out.push_back({r[0] / k, r[1] / k, r[2] / k, r[3] / k});
        }
    return out;
}

void tuto::cutlesson() {
    // update compares cut with the current rectangles, so it is stored even when empty. In that
    // case the arrow and the panels stay where they were.
    cut = lessonrects();
    if (cut.empty()) return;
    if (lessonmode == 0 && cut.size() >= 2) {
        // From the first block's top to the second's bottom: where the first goes.
        const auto& r0 = cut[0];
        const auto& r1 = cut[1];
        // With blocks at (100, 100) and (100, 200), both 90 by 30, the arrow glides at x 160 from
        // y -100 to -230.
        placearrow(-45, {r0[0] + 2 * r0[2] / 3, -r0[1] - r0[3], 0}, {r0[0] + 2 * r0[2] / 3, -r0[1], 0},
                   {r1[0] + 2 * r1[2] / 3, -r1[1] - r1[3], 0});
    }
    window(cut);
}

// Setting movearrow to 0 starts a glide in fixedUpdate, so the arrow stands at the given position
// just until the next step.
void tuto::placearrow(float angle, eng::vec3 at, eng::vec3 from, eng::vec3 to) {
    if (!arrow) return;
    show(arrow, true);
    arrow->transform().setLocalEulerAngles({0, 0, angle});
    moveto(*arrow, at);
    startarrow = from;
    endarrow = to;
    movearrow = 0;
}

void tuto::window(const std::vector<std::array<float, 4>>& rects) {
    if (highlightui* h = highlight()) h->highlight(rects, screen());
}

// Undoes what a step may have shown without asking which form is open, so a call with no step open
// is allowed. A part that a new kind of step shows has to be hidden here too.
void tuto::uninittuto() {
    iseditor::disableeditzones = false;
    show(interactblocker, false);
    highlightui* h = highlight();
    if (h) {
        show(h->hider, false);
        for (auto& p : h->hiders) show(p, false);
    }
    show(arrow, false);
    // -1 lies outside the range fixedUpdate animates, so the hidden arrow stays still.
    movearrow = -1;
    show(speaker, false);
    theevents* e = events();
    // Steps without an element leave lasto empty. The two calls below need the reference, so it is
    // cleared after them.
    if (lasto) {
        if (h) h->unhighlight(lasto.get());
        if (e) e->removeevent(*lasto);
        lasto = eng::Ref<eng::Object>();
    }
    target = eng::Ref<eng::Object>();
    show(speakergreenbutton, false);
    show(speakerredbutton, false);
    show(button1, false);
    show(button2, false);
    show(quitbutton, false);
    if (bubble* b = speech()) b->close();
    // The palette blocks a palette step greyed are drawn again.
    for (std::size_t i : paletteplain)
        if (i < zeravura::iSis.size() && zeravura::iSis[i].dontdraw == 2) zeravura::iSis[i].dontdraw = 0;
    // A block whose dontdraw is no longer 2 has kept its newer value. Emptying the list makes a
    // second close touch none.
    paletteplain.clear();
    if (e) e->resetdel();
    listed.clear();
    cut.clear();
    // Read before form is cleared, so an open step gives one "tuto close" line and a repeated call
    // gives none.
    const bool wasopen = !form.empty();
    form.clear();
    tutostat = 0;
    if (wasopen) say("tuto close");
}

void tuto::tutotransition() { show(transition, true); }

// Raises request flags in vantormain and does not close the step here. Outside mode 0 pleasequit
// is enough; in mode 0 a player also goes back to editing, with the simulation stopped.
void tuto::onquittuto() {
    say("tuto quit");
    vantormain::pleaseenableinteract = true;
    if (vantormainmenustate::mode != 0) {
        vantormain::pleasequit = true;
        return;
    }
    vantormain::pleaseplayerscratchmode = false;
    if (vantormain::playermode) {
        vantormain::pleaseseteditmode = true;
        vantormain::pleasestopsim = true;
        if (vantormain::inscratchedit) vantormain::pleaseexitscratch = true;
        if (vantormain::inpythonedit) vantormain::pleaseexitpython = true;
    }
}

std::vector<tuto::box> tuto::layout() const {
    // Window pixels, top-left origin.
    std::vector<box> out;
    // screenRect counts y up from the bottom, a box counts it down from the top: with H 768, a
    // rectangle at y 700 that is 40 high gets 768 - 740 = 28.
    const float H = screen().y * scale();
    auto add = [&](const std::string& name, const eng::Ref<eng::Object>& o) {
        if (!o || !o->activeInHierarchy()) return;
        auto* r = o->get<eng::ui::RectTransform>();
        if (!r) return;
        const glm::vec4 sr = r->screenRect();
        out.push_back({name, sr.x, H - (sr.y + sr.w), sr.z, sr.w});
    };
    highlightui* h = highlight();
    if (h) add("dim", h->hider);
    add("speaker", speaker);
    add("green", speakergreenbutton);
    add("red", speakerredbutton);
    add("arrow", arrow);
    // The arrow's bobbing bar, where the arrow has one.
    if (arrow)
        arrow->walk([&](eng::Object& o) {
            // The leading :: reaches the class, because the member movearrow hides that name here.
            if (!o.get<::movearrow>()) return true;
            add("arrowbar", o.ref());
            return false;
        });
    add("target", target);
    if (bubble* b = speech()) add("bubble", b->_bubble);
    add("button1", button1);
    add("button2", button2);
    add("quit", quitbutton);
    if (h)
        for (std::size_t i = 0; i < h->hiders.size(); ++i) add("panel" + std::to_string(i), h->hiders[i]);
    // The lesson's blocks where the block view drew them.
    if (interpretor* in = zeravura::INTER.get())
        for (std::int32_t n : listed)
            if (n >= 0 && std::size_t(n) < in->myiS._iSis.size()) {
                const float* r = in->myiS._iSis[std::size_t(n)].screenpos;
                out.push_back({"block " + std::to_string(n), r[0], r[1], r[2], r[3]});
            }
    return out;
}

void tuto::update() {
    // Setting tutostat to 2 therefore closes the step at the next update.
    if (tutostat == 2) uninittuto();
    // The window follows its blocks while the view moves them (the editor sliding in, a scroll, a zoom).
    if (form == "lesson" && lessonrects() != cut) cutlesson();
}

void tuto::fixedUpdate() {
    if (movearrow >= 0 && movearrow < 1 && arrow) {
        // A glide takes about a hundred steps and fades on the way: at 0.25 the arrow has gone a
        // quarter of the distance with alpha 0.75. Reaching 1 starts it over.
        movearrow += 0.01f;
        const float p = movearrow;
        moveto(*arrow, startarrow * (1 - p) + endarrow * p);
        if (auto* g = arrow->getInChildren<eng::ui::Graphic>(true)) g->color.a = 1 - p;
        if (movearrow >= 1) movearrow = 0;
    }
    if (speakerscale < 0.7f && speaker) {
        // Grows from 0 to 0.7 in about 28 steps. Dividing by 0.7 makes the end full size, and 0.35
        // half size.
        speakerscale = std::min(0.7f, speakerscale + 0.025f);
        speaker->transform().setLocalScale(eng::vec3(speakerscale / 0.7f));
    }
}

const eng::reflect::Type* tuto::reflectType() const { return eng::reflect::Registry::global().of<tuto>(); }

// --- bubble ---------------------------------------------------------------------------------------------

void bubble::open(const std::string& text, float x, float y, float w, float h, eng::vec3 screen) {
    moveto(object(), {x, -y, 0});
    // Away from the nearer edges: rightwards on the left half, below an element in the upper half.
    const float fx = x < screen.x / 2 ? 1.0f : -1.0f;
    // y runs downwards. On a screen 768 high, an element at y 100 that is 40 high ends at 140,
    // above the middle at 384: fy is -1 and the image starts 40 down, at its lower edge.
    const float fy = y + h > screen.y / 2 ? 1.0f : -1.0f;
    const float offset = fy > 0 ? 0 : h;
    applyscale = {fx, fy, 1};
    if (eng::Object* img = _bubble.get()) {
        auto& r = eng::ui::rectOf(*img);
        r.setAnchors({0, 1}, {0, 1});
        r.setAnchoredPosition({w / 2, -offset});
        // The signs are there from the start, so the image is already mirrored while fixedUpdate
        // grows it, 0.025 a step, to full size.
        img->transform().setLocalScale({0.0001f * fx, 0.0001f * fy, 1});
        img->setActive(true);
    }
    if (eng::Object* t = _text.get()) {
        // Same signs as the image: a text below a mirrored parent reads the right way, since -1
        // times -1 is 1.
        t->transform().setLocalScale({fx, fy, 1});
        settext(t, text);
        t->setActive(true);
    }
    _scale = 0;
}

void bubble::open(const std::string& text, eng::Object& element, eng::vec3 screen, float k) {
    float x = 0, y = 0, w = 0, h = 0;
    if (auto* r = element.get<eng::ui::RectTransform>()) {
        const glm::vec4 sr = r->screenRect();
        x = sr.x / k;
        w = sr.z / k;
        h = sr.w / k;
        // At scale 2 on a canvas 768 high, a rectangle at pixel y 1000 that is 100 high gives 768
        // - 1100 / 2 = 218.
        y = screen.y - (sr.y + sr.w) / k;
    }
    // Recorded at the first open and kept until close, so opening again does not take the previous
    // element for the home parent.
    if (!saveparent) saveparent = object().parent() ? object().parent()->ref() : eng::Ref<eng::Object>();
    // Placed before it becomes the element's child, because x and y are counted from the canvas
    // corner.
    open(text, x, y, w, h, screen);
    object().setParent(&element, true);  // drawn with the element, above the dimming
}

void bubble::close() {
    show(_bubble, false);
    show(_text, false);
    if (eng::Object* p = saveparent.get(); p && object().parent() != p) object().setParent(p, true);
    saveparent = eng::Ref<eng::Object>();
}

void bubble::fixedUpdate() {
    if (_scale >= 1) return;
    _scale = std::min(1.0f, _scale + 0.025f);
    if (eng::Object* img = _bubble.get()) img->transform().setLocalScale({_scale * applyscale.x, _scale * applyscale.y, 1});
}

const eng::reflect::Type* bubble::reflectType() const { return eng::reflect::Registry::global().of<bubble>(); }

// --- highlightui ----------------------------------------------------------------------------------------

void highlightui::highlight(eng::Object& o) {
    // An element already under hider is skipped: saving hider as its old parent would keep it from
    // going back.
    if (!hider || o.parent() == hider.get()) return;
    show(hider, true);
    saveparent = o.parent() ? o.parent()->ref() : eng::Ref<eng::Object>();
    saveindex_ = o.siblingIndex();
    o.setParent(hider.get(), true);  // drawn above the dimming
}

void highlightui::unhighlight(eng::Object* o) {
    // Moves the element back if it is still where highlight put it. The parent is set before the
    // index, which counts within that parent.
    if (o && hider && o->parent() == hider.get()) {
        show(hider, false);
        o->setParent(saveparent.get(), true);
        o->setSiblingIndex(saveindex_);
    }
    for (auto& p : hiders) show(p, false);
}

void highlightui::highlight(const std::vector<std::array<float, 4>>& rects, eng::vec3 s) {
    // The window is framed by four panels; with fewer, or with no rectangle, earlier panels stay
    // as they were.
    if (rects.empty() || hiders.size() < 4) return;
    float minx = rects[0][0], miny = rects[0][1], maxx = rects[0][0] + rects[0][2], maxy = rects[0][1] + rects[0][3];
    for (const auto& r : rects) {
        minx = std::min(minx, r[0]);
        miny = std::min(miny, r[1]);
        maxx = std::max(maxx, r[0] + r[2]);
        maxy = std::max(maxy, r[1] + r[3]);
    }
    // Blocks at (100, 100) and (100, 200), both 90 by 30, give top 50, bottom 380, left 50 and
    // right 240. On 1024 by 768 the lower panel is then 388 high and the right one 784 wide.
    const float top = miny - 50, bottom = maxy + 150, left = minx - 50, right = maxx + 50;
    const float W = s.x, H = s.y;
    auto panel = [&](std::size_t i, float x, float y, float w, float h) {
        if (!hiders[i]) return;
        // A window reaching past an edge would give a negative size; 0 leaves that panel empty.
        place(*hiders[i], x, y, std::max(0.0f, w), std::max(0.0f, h));
        show(hiders[i], true);
    };
    panel(0, 0, 0, W, top);
    panel(1, 0, bottom, W, H - bottom);
    panel(2, 0, top, left, bottom - top);
    panel(3, right, top, W - right, bottom - top);
}

const eng::reflect::Type* highlightui::reflectType() const { return eng::reflect::Registry::global().of<highlightui>(); }

// --- theevents ------------------------------------------------------------------------------------------

void theevents::addevent(eng::Object& element) {
    auto* trig = element.get<eng::ui::EventTrigger>();
    if (!trig) trig = element.add<eng::ui::EventTrigger>();
    eng::Ref<theevents> self(this);
    trig->add(eng::ui::EventKind::PointerClick).addListener([self](eng::ui::PointerEventData&) {
        if (!self) return;
        self->raise(100);
        if (tuto::trace) tuto::trace("tuto event 100");
    });
    // Remembers the added entry as the last in the list, with -1 for none. There is room for one,
    // so removeevent has to run before another element is added.
    eindex = std::int32_t(trig->triggers.size()) - 1;
}

void theevents::removeevent(eng::Object& element) {
    if (auto* trig = element.get<eng::ui::EventTrigger>()) {
        // Only the entry this source added: one the element had of its own stays.
        if (eindex >= 0 && std::size_t(eindex) < trig->triggers.size() &&
            trig->triggers[std::size_t(eindex)].kind == eng::ui::EventKind::PointerClick)
            trig->triggers.erase(trig->triggers.begin() + eindex);
        // A trigger left without entries is destroyed. An index past the list or an entry of
        // another kind has removed nothing.
        if (trig->triggers.empty()) world().destroy(trig);
    }
    eindex = -1;
    resetdel();
}

const eng::reflect::Type* theevents::reflectType() const { return eng::reflect::Registry::global().of<theevents>(); }
