/*
 * Drives a help button, its panel of links and a guided introduction made of panels. start decides
 * what is visible and which links can be pressed; the button handlers then open addresses read
 * from the environment. The introduction goes from the question in tuto to starttuto, continuetuto
 * and stoptuto, which share the static tutomode and tutophase. fixedUpdate does the motion: it
 * moves the arrow, pulses the button, turns the circle and simulates the hover on the second
 * panel.
 */
#include "robots/manager/help.h"

#include <cstdlib>

#include "core/highlightandtooltip.h"
#include "core/vantormainmenustate.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/ui/selectable.h"
#include "engine/ui/graphic.h"
#include "engine/ui/os.h"
#include "engine/widgets/messagebox.h"
#include "localisation/language.h"

namespace {

void show(const eng::Ref<eng::Object>& o, bool on) {
    if (o && o->activeSelf() != on) o->setActive(on);
}

std::int32_t now(eng::World& w) { return w.clock().tickMs(); }

void open(const std::string& address, const char* what) {
    if (address.empty()) return;
    if (!eng::openUrl(address)) eng::Log::info(std::string("the ") + what + " could not be opened");
}

}  // namespace

std::string help::setting(const char* name) {
    // getenv gives null for an unset name, and a std::string cannot be built from null.
    const char* v = std::getenv(name);
    return v ? v : "";
}

void help::start() {
    // Shown to French users of the scene editor only, as the pages it leads to are French.
    show(helpbuttonobj, helpbuttonobj && language::newlang == "fr" && vantormainmenustate::mode == 0);
    show(helppanelobj, false);
    show(tutoarrow, false);
    for (auto& p : tutopanel) show(p, false);
    // A link without an address cannot be followed.
    const std::pair<eng::Ref<eng::Object>*, const char*> links[] = {
        {&manualbutton, "VANTOR_MANUAL_URL"}, {&forumbutton, "VANTOR_FORUM_URL"},
        {&contactbutton, "VANTOR_CONTACT_MAIL"}, {&videosbutton, "VANTOR_VIDEOS_URL"}};
    // Addresses are checked once, at start; a missing object or one without a Button is passed
    // over.
    for (auto& [b, name] : links)
        if (auto* o = b->get())
            if (auto* btn = o->get<eng::ui::Button>()) btn->setInteractable(!setting(name).empty());
}

void help::onhelpbutton() { show(helppanelobj, true); }
void help::onhelpquitbutton() { show(helppanelobj, false); }
void help::onopenmanual() { open(setting("VANTOR_MANUAL_URL"), "manual"); }
void help::gotoforum() { open(setting("VANTOR_FORUM_URL"), "forum"); }
void help::contactorbeck() {
    const std::string m = setting("VANTOR_CONTACT_MAIL");
    // rfind with position 0 tests only the beginning, so an address already carrying mailto: is
    // not given it twice.
    if (!m.empty()) open(m.rfind("mailto:", 0) == 0 ? m : "mailto:" + m, "mail");
}
void help::seevideos() { open(setting("VANTOR_VIDEOS_URL"), "videos page"); }

void help::tuto() {
    // The box can still be open when this component is gone; the Ref then tests false and the
    // answer is ignored.
    eng::Ref<help> self(this);
    std::vector<eng::widgets::MessageButton> buttons;
    buttons.push_back({language::gettranslation("Super, allons-y"), [self](const std::vector<std::string>&) {
                           if (self) self->starttuto();
                       }});
    buttons.push_back({language::gettranslation("Non, finalement j'ai changé d'avis"), [](const std::vector<std::string>&) {}});
    eng::widgets::MessageBox::show(world(), "", language::gettranslation("Le tutoriel interactif va commencer"),
                                   std::move(buttons));
}

void help::starttuto() {
    show(helppanelobj, false);
    tutomode = 1;
    tutophase = 0;
    // With no panels the mode is set all the same, and the first continuetuto ends it.
    if (!tutopanel.empty()) show(tutopanel[0], true);
    show(helpbuttonobj, false);
}

void help::continuetuto() {
    if (tutomode != 1) return;
    if (std::size_t(tutophase) < tutopanel.size()) show(tutopanel[std::size_t(tutophase)], false);
    tutophase += 1;
    // Past the last panel the introduction is over.
    if (std::size_t(tutophase) >= tutopanel.size()) {
        // Steps back to the last valid index so that stoptuto can hide that panel: with 3 panels,
        // phase 3 becomes 2. With none it becomes -1, which stoptuto checks for.
        tutophase = std::int32_t(tutopanel.size()) - 1;
        stoptuto();
        return;
    }
    show(tutopanel[std::size_t(tutophase)], true);
    // Without an arrow object movearrow returns at once, and fixedUpdate then shows the tip with
    // no wait.
    if (tutophase == 1)
        if (auto* target = sceneeditormainmenubutton.get()) movearrow(*target, 5);
}

void help::stoptuto() {
    tutomode = 0;
    if (tutophase >= 0 && std::size_t(tutophase) < tutopanel.size()) show(tutopanel[std::size_t(tutophase)], false);
    show(helpbuttonobj, helpbuttonobj && language::newlang == "fr");
    // The simulated pointer goes with the introduction, or no tip would ever show on a real hover again.
    highlightandtooltip::simulate = false;
    if (simulatetooltip) simulatetooltip(false, {});
    pleasemovearrow = false;
    show(tutoarrow, false);
}

void help::movearrow(eng::Object& target, float seconds) {
    eng::Object* arrow = tutoarrow.get();
    if (!arrow) return;
    show(tutoarrow, true);
    // Both ends are fixed now; a target that moves later is not followed.
    movearrowstart = arrow->transform().position();
    movearrowend = target.transform().position();
    arrowmovestarttime = now(world());
    // 5 seconds puts the end 5000 ms after the start.
    arrowmoveendttime = arrowmovestarttime + std::int32_t(seconds * 1000);
    pleasemovearrow = true;
}

void help::fixedUpdate() {
    eng::World& w = world();
    if (pleasemovearrow)
        if (eng::Object* arrow = tutoarrow.get()) {
            const float span = float(eng::Clock::tickDiff(arrowmoveendttime, arrowmovestarttime));
            // A zero or negative duration counts as finished, which also avoids a division by
            // zero. At 2500 of 5000 ms p is 0.5, halfway along the line.
            const float p = span > 0 ? float(eng::Clock::tickDiff(now(w), arrowmovestarttime)) / span : 1;
            if (p >= 1) {
                pleasemovearrow = false;  // it stays where it got to
            } else {
                // Only x and y follow the line; the arrow keeps its own z.
                const eng::vec3 at = arrow->transform().position();
                arrow->transform().setPosition({movearrowstart.x + (movearrowend.x - movearrowstart.x) * p,
                                                movearrowstart.y + (movearrowend.y - movearrowstart.y) * p, at.z});
            }
        }
    // The opacity swings between about 0.1 and 1 in steps of 0.03, so one way takes about 30
    // physics steps; only the first rise starts from 0.
    if (sa == 0) {
        a += 0.03f;
        if (a >= 1) sa = 1;
    } else {
        a -= 0.03f;
        if (a <= 0.1f) sa = 0;
    }
    if (helpbuttonobj && helpbuttonobj->activeInHierarchy())
        if (auto* g = dynamic_cast<eng::ui::Graphic*>(helpbutton.get())) g->color = {1, 1, 1, a};
    // Multiplying on the right turns the circle one degree about its own z axis per physics step.
    if (eng::Object* c = helpcircle.get())
        c->transform().setLocalRotation(c->transform().localRotation() * glm::angleAxis(glm::radians(1.0f), eng::vec3(0, 0, 1)));
    if (tutomode == 1 && tutophase == 1) {
        highlightandtooltip::simulate = true;
        // The tip waits until the arrow has landed, then is requested again on each physics step
        // with the button's current position.
        if (!pleasemovearrow && simulatetooltip)
            if (eng::Object* b = sceneeditormainmenubutton.get()) simulatetooltip(true, b->transform().position());
    }
}

const eng::reflect::Type* help::reflectType() const { return eng::reflect::Registry::global().of<help>(); }

void help::registertypes() {
    namespace r = eng::reflect;
    if (r::Registry::global().of<help>()) return;
    r::define<help>("help", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("helpbuttonobj", &help::helpbuttonobj)
        .field("helpbutton", &help::helpbutton)
        .field("helppanelobj", &help::helppanelobj)
        .field("helpcircle", &help::helpcircle)
        .field("sceneeditormainmenubutton", &help::sceneeditormainmenubutton)
        .field("sceneeditormainmenubuttonhltooltip", &help::sceneeditormainmenubuttonhltooltip)
        .field("tutoarrow", &help::tutoarrow)
        .field("pleasemovearrow", &help::pleasemovearrow)
        .field("movearrowstart", &help::movearrowstart)
        .field("movearrowend", &help::movearrowend)
        .field("arrowmovestarttime", &help::arrowmovestarttime)
        .field("arrowmoveendttime", &help::arrowmoveendttime)
        .field("a", &help::a)
        .field("sa", &help::sa)
        .field("tutopanel", &help::tutopanel);
}
