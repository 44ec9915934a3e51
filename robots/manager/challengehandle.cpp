/*
 * Keeps the state of a challenge in static members and draws it once per frame. initialize,
 * endstep and abort record what the program wants; update then reads that state in a fixed order:
 * old messages go, a loss is shown, a stale announcement expires, an ended step is announced and
 * reported, the running chronometer is refreshed, and last a waiting step count is applied. start
 * saves the scales that update restores, because fixedUpdate enlarges the visible message between
 * frames.
 */
#include "robots/manager/challengehandle.h"

#include <algorithm>
#include <cstdio>

#include "core/vantormain.h"
#include "core/vantormainmenustate.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/ui/graphic.h"
#include "localisation/language.h"
#include "robots/manager/manager.h"
#include "storage/xyz.h"

namespace {

void show(const eng::Ref<eng::Object>& o, bool on) {
    if (o && o->activeSelf() != on) o->setActive(on);
}

bool shown(const eng::Ref<eng::Object>& o) { return o && o->activeSelf(); }

void settext(const eng::Ref<eng::Object>& o, const std::string& s) {
    if (!o) return;
    if (auto* t = o->getInChildren<eng::ui::Text>(true)) t->setText(s);
}

void say(const std::string& line) {
    if (challengehandle::trace) challengehandle::trace(line);
}

// The static operations have no instance to ask for its world, so the current one is used; without
// a world the tick is 0.
std::int32_t tick() {
    eng::World* w = eng::World::current();
    return w ? w->clock().tickMs() : 0;
}

}  // namespace

// --- Operations ------------------------------------------------------------------------------------------

void challengehandle::initialize(std::int32_t n) {
    initialized = true;
    lastelapsed = 0;
    starttime = tick();
    aborted = false;
    pleaseclearmsgs = true;
    // A count of 0 or less becomes 1, and 25 becomes 10.
    const std::int32_t count = std::clamp(n, 1, maxlevels);
    pleasesetnlevels = count;
    // Tells update to leave curlevel alone when it applies the count, since steps may already have
    // ended by then.
    pleasesetfrominit = true;
    lastcurlevel = 0;
    curlevel = 0;
    // Set now: the program may end a step or abort before the next frame applies the count.
    nlevels = std::min(count, std::max(chronocount, 0));
}

// Steps end strictly in order: with 3 levels and curlevel 1 only index 1 is accepted, so a
// repeated or early call changes nothing.
void challengehandle::endstep(std::int32_t l) {
    if (l < 0 || l >= nlevels || l != curlevel) return;
    curlevel = l + 1;
}

void challengehandle::abort(const std::string& reason) {
    // Equal both when the challenge is complete and when there is none (0 and 0); neither can be
    // lost.
    if (curlevel == nlevels) return;
    gabortreason = reason.empty() ? language::gettranslation("Perdu") : reason;
    pleaseabort = true;
    pleasesetnlevels = 0;
    pleasesetfrominit = false;
}

std::string challengehandle::chronotext(std::int32_t step, std::int32_t ms) {
    if (ms < 0) ms = 0;
    char b[64];
    // Units are cut, not rounded: 59,999 ms gives 00:00:59.99 and does not roll over to the next
    // minute.
    std::snprintf(b, sizeof b, "%d: %02d:%02d:%02d.%02d", step + 1, ms / 3600000, ms % 3600000 / 60000,
                  ms % 60000 / 1000, ms % 1000 / 10);
    return b;
}

// --- Instance --------------------------------------------------------------------------------------------

std::int32_t challengehandle::now() const { return world().clock().tickMs(); }

void challengehandle::start() {
    starttime = now();
    chronocount = std::int32_t(chornos.size());
    if (bigchallengetext) gscale = bigchallengetext->transform().localScale();
    if (bigchallengetext2) rscale = bigchallengetext2->transform().localScale();
}

void challengehandle::sendreport() {
    const std::string& pupil = vantormainmenustate::subuserid;
    if (pupil.empty()) return;
    // The leading :: picks the class, as plain xyz is the field here. A reference of another type
    // casts to null and falls back to the main client.
    auto* client = dynamic_cast<::xyz*>(xyz.get());
    if (!client) client = vantormain::gxyz;
    if (!client) return;
    const std::string status = std::to_string(curlevel) + "/" + std::to_string(nlevels);
    // Not awaited: the pupil's own claim of progress, which the service stores as given.
    client->setsolutionstatus(pupil, vantormain::lastsceneid, status);
    say("report " + status);
}

void challengehandle::update() {
    chronocount = std::int32_t(chornos.size());
    const std::int32_t t = now();
    // Runs before the loss is handled, so a loss declared in the same step as initialize still
    // appears.
    if (pleaseclearmsgs) {
        show(bigchallengetext, false);
        show(bigchallengetext2, false);
        pleaseclearmsgs = false;
    }
    if (pleaseabort) {
        pleaseabort = false;
        aborted = true;
        const std::string text = vantormain::tolanguagespecific2(gabortreason);
        settext(bigchallengetext2, text);
        settext(bigchallengetext, "");
        // fixedUpdate enlarged the text during its last showing, so the starting scale is put
        // back.
        if (bigchallengetext2) bigchallengetext2->transform().setLocalScale(rscale);
        show(bigchallengetext2, true);
        bigchallengetexttime = t;
        say("lost " + text);
    }
    if (eng::Clock::tickDiff(t, bigchallengetexttime) > announcementms) {
        show(bigchallengetext, false);
        show(bigchallengetext2, false);
    }
    if (world().autoSimulation()) {
        // If two steps end between frames, only the newest count is announced and reported: going
        // from 0 to 2 of 3 sends 2/3.
        if (!aborted && curlevel != lastcurlevel && curlevel > 0) {
            if (bigchallengetext) bigchallengetext->transform().setLocalScale(gscale);
            show(bigchallengetext, true);
            bigchallengetexttime = t;
            lastcurlevel = curlevel;
            const std::string text = curlevel == nlevels ? language::gettranslation("Défi terminé !")
                                                          : language::gettranslation("Niveau") + " " +
                                                                std::to_string(curlevel) + " " +
                                                                language::gettranslation("terminé");
            settext(bigchallengetext, text);
            say("announce " + text);
            sendreport();
        }
        if (curlevel < nlevels) {
            std::int32_t elapsed;
            if (vantormain::playermode && !vantormain::playmodeisrun) {
                elapsed = lastelapsed;
            } else if (initialized) {
                elapsed = 0;
                starttime = t;
                initialized = false;
            } else {
                // starttime is not moved when a step ends, so a later chronometer shows the time
                // since the challenge began, not since its own step.
                elapsed = eng::Clock::tickDiff(t, starttime);
            }
            lastelapsed = elapsed;
            if (std::size_t(curlevel) < chornos.size()) settext(chornos[std::size_t(curlevel)], chronotext(curlevel, elapsed));
        }
    } else {
        show(bigchallengetext, false);
        show(bigchallengetext2, false);
        // Stopping the simulation cancels the challenge: the block below applies the 0 in this
        // same frame and sets curlevel back too.
        if (nlevels != 0) {
            pleasesetnlevels = 0;
            pleasesetfrominit = false;
        }
        starttime = t;
    }
    if (pleasesetnlevels != -1) {
        const std::int32_t n = std::min(std::max(0, pleasesetnlevels), chronocount);
        if (!pleasesetfrominit) curlevel = 0;
        nlevels = n;
        pleasesetnlevels = -1;
        if (pleasesetfrominit && n > 0) say("challenge steps " + std::to_string(n));
        pleasesetfrominit = false;
        // With 2 steps and 5 chronometers, the first two show zero and the other three are hidden.
        for (std::size_t k = 0; k < chornos.size(); ++k) {
            const bool on = std::int32_t(k) < n;
            if (on) settext(chornos[k], chronotext(std::int32_t(k), 0));
            show(chornos[k], on);
        }
    }
    // Comes after the loop above, which may just have switched chronometers on.
    if (manager::hidechronometers)
        for (auto& c : chornos) show(c, false);
}

void challengehandle::fixedUpdate() {
    // The 0.03 is added, not multiplied: from a scale of 1.0, ten physics steps give 1.3.
    for (auto* o : {&bigchallengetext, &bigchallengetext2})
        if (shown(*o)) (*o)->transform().setLocalScale((*o)->transform().localScale() + eng::vec3(0.03f));
}

// --- Reflection ------------------------------------------------------------------------------------------

const eng::reflect::Type* challengehandle::reflectType() const {
    return eng::reflect::Registry::global().of<challengehandle>();
}

void challengehandle::registertypes() {
    namespace r = eng::reflect;
    if (r::Registry::global().of<challengehandle>()) return;
    r::define<challengehandle>("challengehandle", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("chornos", &challengehandle::chornos)
        .field("bigchallengetext", &challengehandle::bigchallengetext)
        .field("bigchallengetext2", &challengehandle::bigchallengetext2)
        .field("gscale", &challengehandle::gscale)
        .field("rscale", &challengehandle::rscale)
        .field("bigchallengetexttime", &challengehandle::bigchallengetexttime)
        .field("xyz", &challengehandle::xyz);
}
