/*
 * Reports the state of the robots as text and registers the robots' types with the engine. The
 * entry point is registertypes, which runs its work once: it registers each robot's types, sets
 * the list of ready robot kinds and appends two functions to the lists kept by sensors. Those two
 * do the reading later: probe takes one component, finds its concrete type and passes name and
 * text pairs to the add callback, while codeygrid returns the rows of a robot's LED matrix. Both
 * build their answer from the robot's current fields and methods and keep no state between calls.
 */
#include "robots/robots.h"

#include <cmath>
#include <cstdio>

#include "core/readyrobot.h"
#include "engine/render/effects.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/widgets/radialslider.h"
#include "sensors/probe.h"
#include "robots/aandd.h"
#include "robots/codey.h"
#include "robots/dash.h"
#include "robots/display.h"
#include "robots/gateway.h"
#include "robots/kits.h"
#include "robots/manager/challengehandle.h"
#include "robots/manager/manager.h"
#include "robots/manager/help.h"
#include "robots/scenes/customobjects.h"
#include "robots/mbot.h"
#include "robots/ruveviz.h"
#include "robots/tello.h"

namespace robots {

namespace {

// Prints six significant digits, so 1234567 comes out as "1.23457e+06". Values closer to zero than
// 5e-7 become plain 0, which keeps rounding noise and "-0" out of the text: -3e-7 gives "0".
std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", std::fabs(v) < 5e-7 ? 0.0 : v);
    return b;
}
// Alpha is left out, so two colours that differ only in alpha read the same.
std::string colour(const eng::Color& c) { return num(c.r) + "," + num(c.g) + "," + num(c.b); }

// The harness's probe of a ready robot: every reading a program or the panel sees, in debug-text form.
void probe(eng::Component& c, const std::function<void(const std::string&, const std::string&)>& add) {
    // The first type that matches decides which readings are added; a component of no listed type
    // adds nothing.
    if (auto* m = dynamic_cast<mbot*>(&c)) {
        add("us", std::to_string(m->distance()));
        add("rightline", m->rightreading() ? "True" : "False");
        add("leftline", m->leftreading() ? "True" : "False");
        // A missing beam reads as "0,0,0", so both LED lines are present for every mbot.
        auto beam = [](const eng::Ref<eng::Component>& b) {
            auto* l = dynamic_cast<eng::LightBeam*>(b.get());
            return l ? l->color : eng::Color{0, 0, 0, 0};
        };
        add("rightled", colour(beam(m->vlr)));
        add("leftled", colour(beam(m->vll)));
        add("rightwheel", num(m->righttarget()));
        add("leftwheel", num(m->lefttarget()));
    } else if (auto* r = dynamic_cast<ruveviz*>(&c)) {
        add("proximity", r->detected() ? "True" : "False");
        // Stays black when the renderer or its material is missing, so the light line is still
        // added.
        eng::Color e{0, 0, 0, 0};
        if (auto* rr = dynamic_cast<eng::Renderer*>(r->bodyled.get()))
            if (auto mat = rr->material()) e = mat->getColor("_EmissionColor");
        add("light", colour(e));
        add("rightwheel", num(r->righttarget()));
        add("leftwheel", num(r->lefttarget()));
    } else if (auto* d = dynamic_cast<dashanddot*>(&c)) {
        add("distance", std::to_string(d->distance()));
        if (auto* h = dynamic_cast<dashanddothead*>(d->head.get())) {
            const eng::vec3 e = eng::quatToEuler(h->object().transform().localRotation());
            // Turns an angle above 180 into a negative one, so 350 reads as -10 while 180 stays
            // 180, then rounds to three decimals.
            add("head", num(std::round((e.y > 180 ? e.y - 360 : e.y) * 1000) / 1000));
        }
        if (auto* e = dynamic_cast<dashdoteyes*>(d->eyes.get())) add("eye", std::to_string(e->lastactiveeyese));
        add("rightwheel", num(d->righttarget()));
        add("leftwheel", num(d->lefttarget()));
    } else if (auto* g = dynamic_cast<angelanddemon*>(&c)) {
        add("enemy", std::to_string(g->edist()));
        add("other", std::to_string(g->nedist()));
        if (auto* a = g->arm()) add("arm", num(std::round(a->armangle() * 100) / 100));
        add("projectiles", std::to_string(g->projectiles()));
        // Without a Driving component both stay 0 and the wheel lines are still added.
        float rv = 0, lv = 0;
        if (auto* d = dynamic_cast<Driving*>(g->driving.get())) d->getvelocity(rv, lv);
        add("rightwheel", num(rv));
        add("leftwheel", num(lv));
    } else if (auto* t = dynamic_cast<dronemanage*>(&c)) {
        add("altitude", num(std::round(t->altitude * 1000) / 1000));
        add("heading", num(std::round(t->heading() * 100) / 100));
        // The order is x, flight level, z, rotation; the first three keep three decimals, the
        // rotation two.
        add("goal", num(std::round(t->gflyx * 1000) / 1000) + "," + num(std::round(t->requestedflylevel * 1000) / 1000) +
                        "," + num(std::round(t->gflyz * 1000) / 1000) + "," + num(std::round(t->requestedrotation * 100) / 100));
        // Four entries are indexed below, so a shorter list adds no line.
        if (t->power.size() >= 4) add("powers", num(std::round(t->power[0] * 100) / 100) + "," + num(std::round(t->power[1] * 100) / 100) + "," +
                          num(std::round(t->power[2] * 100) / 100) + "," + num(std::round(t->power[3] * 100) / 100));
        add("flying", std::to_string(t->fly_takeoff));
        add("crashed", std::to_string(t->fall));
        // The pad number is given only while seen() holds; otherwise the text is "none".
        if (auto* d = dynamic_cast<mpdetector*>(t->mpd.get())) add("pad", d->seen() ? std::to_string(d->mpdetected) : "none");
    } else if (auto* k = dynamic_cast<codeyrocky*>(&c)) {
        add("distance", num(std::round(k->distance() * 100) / 100));
        add("ir", std::to_string(k->infrared()));
        const eng::Color32 col = k->colour();
        add("colour", std::to_string(col.r) + "," + std::to_string(col.g) + "," + std::to_string(col.b));
        add("light", std::to_string(k->reflectedlight()));
        add("indicator", colour(k->indicator()));
        // The quotes keep an empty string or outer spaces visible in the text.
        if (auto* m = dynamic_cast<ledmatrix*>(k->ledmat.get())) add("matrix", "\"" + m->curstring + "\"");
        add("rightwheel", num(k->righttarget()));
        add("leftwheel", num(k->lefttarget()));
    } else if (auto* b = dynamic_cast<beetle*>(&c)) {
        // Model 1 reports its encoders, cut toward zero (12.9 gives 12, -12.9 gives -12), and
        // model 0 its walker; another model adds nothing.
        if (b->model == 1 && b->coder.size() >= 4)
            add("encoders", num(std::trunc(b->coder[0])) + "," + num(std::trunc(b->coder[1])) + "," +
                                num(std::trunc(b->coder[2])) + "," + num(std::trunc(b->coder[3])));
        if (b->model == 0) add("walker", b->walkerready() ? "ready" : "off");
    } else if (auto* m = dynamic_cast<mantis*>(&c)) {
        add("walker", m->ready() ? "ready" : "off");
    }
}

std::optional<std::string> codeygrid(eng::Object& root) {
    if (auto* m = root.getInChildren<ledmatrix>(true)) return m->rows();
    // No value means that no matrix was found, which differs from a matrix with empty rows.
    return std::nullopt;
}

}  // namespace

void registertypes() {
    // A second run would append probe and codeygrid again and so repeat their readings. The flag
    // is set before the work, so a call made during registration returns at once.
    static bool done = false;
    if (done) return;
    done = true;
    gateway::registertypes();
    {
        // The widget types register on first use; the robots' panels hold a dial before any is made.
        eng::widgets::RadialSlider dial;
        (void)dial.reflectType();
    }
    mbot::registertypes();
    ruveviz::registertypes();
    dashanddot::registertypes();
    challengehandle::registertypes();
    codeyrocky::registertypes();
    manager::registertypes();
    help::registertypes();
    tellodrone::registertypes();
    customobjects::registertypes();
    angelanddemon::registertypes();
    display::registertypes();
    kits::registertypes();
    // This assignment replaces the whole list, whereas the two lines below append to theirs.
    readyrobot::kinds() = {"mbot", "ruveviz", "dashanddot", "codeyrocky", "tellodrone", "angelanddemon"};
    sensors::probers().push_back(probe);
    sensors::gridders().push_back(codeygrid);
}

}  // namespace robots
