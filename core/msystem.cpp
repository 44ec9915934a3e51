/*
 * Runs a device's life cycle, its floating console and its links to device classes, which act
 * through hooks. Some requests are only stored and carried out by the next update, in the order
 * run, clone, deferred load, console. Printed text goes into the console string, and
 * miniconsole::sync copies it to the interface. The static initialiser hands the Python runner
 * functions that find the msystem on an object and do nothing, or return null, without one.
 */
#include "core/msystem.h"

#include <algorithm>
#include <cmath>

#include "core/devicephysics.h"
#include "core/miniconsole.h"
#include "core/runnerhooks.h"
#include "core/vantormain.h"
#include "engine/core/reflect.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "localisation/language.h"

namespace {
// The Python runner sits below the device class: it reaches a device's console, monitor and name, and the
// keyboard, through these.
[[maybe_unused]] const bool runnerhooksset = [] {
    runnerhooks::print = [](eng::Object& o, const std::string& text, bool open) {
        if (auto* m = o.get<msystem>()) {
            // Opening comes first because it can create the console text, without which the print
            // is dropped.
            if (open) m->openminiconsole();
            m->printminiconsole(text);
        }
    };
    runnerhooks::changelastline = [](eng::Object& o, const std::string& text) {
        if (auto* m = o.get<msystem>()) m->changelastlineminiconsole(text);
    };
    runnerhooks::running = [](eng::Object& o, bool running) {
        if (auto* m = o.get<msystem>()) m->progmondechange(running);
    };
    runnerhooks::displayname = [](const eng::Object& o) -> const std::string* {
        auto* m = o.get<msystem>();
        // Points into the component, so it is valid only as long as the msystem exists.
        return m ? &m->displayname : nullptr;
    };
    runnerhooks::keyheld = [](eng::World& w, int code) {
        auto* in = w.findService<eng::Input>();
        return in && in->getKey(code);
    };
    return true;
}();
}  // namespace

void msystem::awake() { activation(); }

void msystem::start() {
    saveinitial();
    if (vantormain::gvantormain) vantormain::gvantormain->registerpickable(object());
}

void msystem::activation() {
    remotenum = -1;
    devicephysics::instancephysicmaterials(*this);
    devicephysics::instancematerials(object(), tobeinstanciedmaterials, renderers);
    saveinitial();
}

void msystem::saveinitial() {
    // Handlers run before the root is recorded, so a change they make to it is part of the
    // recorded state. restore calls its hook last, when the root is already back.
    externsaveinitial.invoke();
    auto& t = object().transform();
    ipos = t.position();
    irot = t.rotation();
    iscale = t.localScale();
    auto rec = devicephysics::record(object());
    imass = rec.mass;
    isfriction = rec.staticfriction;
    idfriction = rec.dynamicfriction;
    ibouncing = rec.bounciness;
}

void msystem::restore() {
    auto& t = object().transform();
    t.setPosition(ipos);
    t.setRotation(irot);
    t.setLocalScale(iscale);
    if (cansetmass && devicephysics::hasbody(object())) {
        // A negative mass counts as 0, which is below EPSILONMASS at its default and makes the
        // body kinematic.
        if (imass < 0) imass = 0;
        // Strictly less: a mass of exactly EPSILONMASS still moves.
        devicephysics::setmass(object(), imass, imass < EPSILONMASS);
    }
    if (cansetphysmat) devicephysics::setmaterial(object(), isfriction, idfriction, ibouncing);
    externrestore.invoke();
}

void msystem::run() {
    // Handlers run before the queues and the console are cleared, so messages they queue and text
    // they print here are lost. On a stopped device isruning is still false for them.
    externwarmupeevent.invoke();
    msgdatas.clear();
    msgfrom.clear();
    isruning = true;
    if (console) console->clear();
}

void msystem::warmup() { externwarmupeevent.invoke(); }

void msystem::stop() {
    // Handlers still see isruning as true.
    externterminateevent.invoke();
    isruning = false;
    // The 3D text of a text device shows again at stop; that component arrives with the scene objects.
}

void msystem::reset() {
    recursiveresetvelocity(object());
    externreset.invoke();
}

void msystem::recursiveresetvelocity(eng::Object& o) {
    devicephysics::zerovelocities(o);
    for (int i = 0; i < o.childCount(); ++i) recursiveresetvelocity(*o.child(i));
}

// Only notes the source; update calls the clone hook. A second call before then replaces the
// first.
void msystem::clone(msystem& src) { pleaseclone = &src.object(); }

bool msystem::save(eng::Bytes& buff) {
    if (auto r = externsave.invoke(buff)) return *r;
    // Without a handler a 32-bit zero stands in the buffer.
    vantormain::push(buff, std::int32_t(0));
    return true;
}

bool msystem::load(eng::Bytes& buff, std::int32_t& pos) {
    // A root with downloaded content keeps the payload until that content is there (the next frames).
    if (deferload && deferload(object(), buff, pos)) return true;
    return externload.invokeOr(true, buff, pos);
}

void msystem::progmondechange(bool running) { externprogmodechanged.invoke(running); }

std::int32_t msystem::_getnetworkpacketlen(bool forsending) { return getnetworkpacketlen.invokeOr(0, forsending); }

eng::Bytes msystem::_getnetworkpacket() { return getnetworkpacket.invokeOr(eng::Bytes{}); }

void msystem::_receivenetworkpacket(const eng::Bytes& b) { receivenetworkpacket.invoke(b); }

std::optional<eng::Bytes> msystem::_externalexchange(const eng::Bytes& datain) {
    auto r = externalexchange.invoke(datain);
    // The outer optional tells whether a handler answered, the inner one is its answer; an empty
    // one at either level gives nullopt.
    return r ? *r : std::nullopt;
}

std::string msystem::getpaldef() {
    // The hook fills both strings at once; this keeps the categories and getblockdef the blocks.
    std::string cats, blks;
    getscratchblockandcats.invoke(cats, blks);
    return cats;
}

std::string msystem::getblockdef() {
    std::string cats, blks;
    getscratchblockandcats.invoke(cats, blks);
    return blks;
}

std::string msystem::replacesyslist(const std::string& s) {
    std::vector<std::string> names;
    // The scene's devices only: library and downloaded templates are not in the list.
    for (eng::Object* o : vantormain::systems())
        if (auto* m = o->get<msystem>()) names.push_back(m->displayname);
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return eng::text::compareIgnoreCase(a, b) < 0;
    });
    std::string list = language::gettranslation("(édition...)");
    for (auto& n : names) list += ";" + n;
    // Only the inserted list has its # signs replaced, not the rest of s. Devices Mbot#2 and arm#1
    // give the translated first entry, then ;arm$SHARP$1;Mbot$SHARP$2.
    return eng::text::replaceAll(s, "$syslist$", replacesharp(list));
}

std::string msystem::replacesharp(const std::string& s) { return eng::text::replaceAll(s, "#", "$SHARP$"); }

std::int32_t msystem::howmanylines(const std::string& s) {
    // Text ending in a newline counts the empty line after it: "a\nb\n" has 3 lines.
    return 1 + std::int32_t(std::count(s.begin(), s.end(), '\n'));
}

void msystem::supfirstline(std::string& s) {
    auto p = s.find('\n');
    if (p != std::string::npos) s.erase(0, p + 1);
}

bool msystem::issamename(std::string a, std::string b) {
    auto cut = [](std::string& n) {
        // Cuts at the first suffix, so repeated ones go too: "Steel (Instance) (Instance)" equals
        // "Steel". The parameters are copies, so the caller's names stay whole.
        auto p = n.find(" (Instance)");
        if (p != std::string::npos) n.erase(p);
    };
    cut(a);
    cut(b);
    return a == b;
}

bool msystem::issamemat(const eng::Material* a, const eng::Material* b) {
    // A missing material matches nothing, not even another missing one.
    if (!a || !b) return false;
    return issamename(a->name(), b->name());
}

void msystem::openminiconsole() {
    eng::Object* panel = miniconsole.get();
    if (!panel) return;
    miniconsole::ensure(*panel);
    if (auto* scaler = panel->get<eng::ui::CanvasScaler>()) {
        scaler->mode = eng::ui::CanvasScaler::Mode::ScaleWithScreenSize;
        scaler->referenceResolution = {1024, 1024};
    }
    // Must come before the title search, which looks at active labels only.
    panel->setActive(true);
    // The title: the first active label of the device.
    for (auto* t : object().getAllInChildren<eng::ui::Text>(false))
        if (!t->object().get<eng::ui::InputField>() && !t->object().parent()->get<eng::ui::InputField>()) {
            t->setText(displayname);
            break;
        }
    miniconsolevisible = true;
    // Fills and places the console at once instead of waiting for the next update.
    miniconsole::sync(*this);
}

void msystem::closeminisconsole() {
    if (eng::Object* panel = miniconsole.get()) {
        panel->setActive(false);
        miniconsolevisible = false;
    }
}

void msystem::printminiconsole(const std::string& s) {
    if (!console) return;
    std::string add = s;
    if (!add.empty() && add.back() != '\n') add += '\n';
    std::string& text = *console;
    text += add;
    std::int32_t n = howmanylines(text);
    // The empty line after the last newline counts, so maxline 3 keeps two printed lines: "a\nb\n"
    // plus "c" makes 4 lines and is cut to "b\nc\n".
    while (n > maxline) {
        supfirstline(text);
        --n;
    }
}

void msystem::changelastlineminiconsole(const std::string& s) {
    if (!console) return;
    auto pieces = eng::text::split(*console, '\n');
    // The piece after the last newline is empty, so the last printed line is the one before it:
    // "b\nc\n" splits into b, c and an empty piece, and c is replaced.
    if (pieces.size() >= 2) pieces[pieces.size() - 2] = s;
    else pieces[0] = s;
    *console = eng::text::join(pieces, "\n");
}

void msystem::followconsole(const eng::vec3& screen) {
    // NaN would stay in the running average for good.
    if (std::isnan(screen.x) || std::isnan(screen.y)) return;
    // The console aims 50 pixels left of and above the device's screen point.
    eng::vec3 target(screen.x - 50, screen.y + 50, 0);
    eng::vec3& cur = consoleposition;
    // More than 100 pixels off on either axis jumps straight there; otherwise each call covers a
    // twentieth of the distance. From x = 100 toward 140 gives (140 + 1900) / 20 = 102.
    if (std::fabs(target.x - cur.x) > 100 || std::fabs(target.y - cur.y) > 100) {
        cur = target;
    } else {
        cur.x = (target.x + 19 * cur.x) / 20;
        cur.y = (target.y + 19 * cur.y) / 20;
    }
    cur.z = 0;
}

void msystem::update() {
    if (pleaserun) {
        // Cleared before the call, so a run requested by a handler stays pending for the next
        // update.
        pleaserun = false;
        run();
    }
    if (eng::Object* src = pleaseclone.get()) {
        if (auto* m = src->get<msystem>()) externclone.invoke(*m);
    }
    // Cleared even when the source is gone or has no msystem, so a clone is tried once.
    pleaseclone = nullptr;
    if (deferedload) {
        // Moved out and emptied before loading, so a payload stored again during load is kept for
        // a later update.
        eng::Bytes payload = std::move(*deferedload);
        deferedload.reset();
        std::int32_t pos = 0;
        load(payload, pos);
    }
    if (miniconsolevisible) {
        // Pixels with y from the bottom; NaN behind the camera, and then the console stays where it is.
        if (eng::Camera* cam = eng::Camera::main(world())) followconsole(cam->worldToScreenPoint(object().transform().position()));
        miniconsole::sync(*this);
    }
}
