// vantormain: the property toolbox (position, angles, scale and size; mass, frictions and bounciness; the
// display name; the player rights), its tabs and length unit, the environment knobs, and the object
// panel's name, clone button and program section.
#include <cmath>

#include "blocks/interpretor.h"
#include "core/devicephysics.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "mainscene/vantormainmenu.h"
#include "engine/core/reflect.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/renderers.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/selectable.h"
#include "python/ipython.h"
#include "sensors/scenesensors.h"

namespace {

// Null for a missing row, object or field, so a toolbox with fewer fields still works.
eng::ui::InputField* fieldat(const std::vector<eng::Ref<eng::Object>>& v, std::size_t i) {
    if (i >= v.size() || !v[i].get()) return nullptr;
    return v[i].get()->get<eng::ui::InputField>();
}

eng::ui::Toggle* toggleof(const eng::Ref<eng::Object>& o) { return o.get() ? o.get()->get<eng::ui::Toggle>() : nullptr; }

std::string readfield(const std::vector<eng::Ref<eng::Object>>& v, std::size_t i) {
    auto* f = fieldat(v, i);
    return f ? f->text() : std::string();
}

// A refill never overwrites what the user is typing.
void writefield(const std::vector<eng::Ref<eng::Object>>& v, std::size_t i, const std::string& text) {
    if (auto* f = fieldat(v, i); f && !f->isFocused()) f->setTextWithoutNotify(text);
}

// Four decimals are shown, and the edit handlers read every field back, so an edit to one field
// also rounds the others to what is displayed.
std::string num(double v) { return eng::text::format(v, "0.0000"); }

void show(const eng::Ref<eng::Object>& o, bool on) {
    if (auto* p = o.get()) p->setActive(on);
}

// The engine's angles read in [0, 360).
float degrees360(float a) {
    // -90 becomes 270. A tiny negative angle plus 360 can round to exactly 360 as a float, which
    // the last test turns into 0.
    float r = std::fmod(a, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r = 0;
    return r;
}

bool hasgivenmaterial(eng::Object& o) {
    auto* c = o.get<eng::Collider>();
    return c && (c->hasOwnMaterial() || c->sharedMaterial());
}

// A display name may not carry what would rewrite the palette definitions it is written into.
std::string cleanname(const std::string& s) {
    // Characters are dropped, not replaced: "a;b{c}" becomes "abc". The result may be empty, which
    // onlabelchange treats as no name.
    std::string out;
    for (char c : s)
        if (c != ';' && c != '{' && c != '}' && c != '[' && c != ']' && c != '\r' && c != '\n') out += c;
    return out;
}

}  // namespace

// Looks through the object and its descendants for a component by its reflected type name. The
// walk callback returns false once one is found, which ends the search.
bool vantormain::hascomponentnamed(eng::Object& o, const char* kind) {
    bool found = false;
    o.walk([&](eng::Object& x) {
        for (auto* c : x.components())
            if (auto* t = c->reflectType(); t && t->name == kind) found = true;
        return !found;
    });
    return found;
}

double vantormain::todist(double v) {
    switch (lengthunit) {
        case 0: return v / 10.0;
        case 1: return v * 10.0;
        case 2: return v * 100.0;
        default: return 0;
    }
}

// The inverse of todist. A unit added to one must be added to the other, or a value would change
// when it is shown and read back.
double vantormain::fromdist(double v) {
    switch (lengthunit) {
        case 0: return v * 10.0;
        case 1: return v / 10.0;
        case 2: return v / 100.0;
        default: return 0;
    }
}

std::optional<double> vantormain::fieldnumber(const std::string& text) {
    auto v = eng::text::parseDouble(text);
    // Infinity and not-a-number are refused like unreadable text, so neither can reach a transform
    // or a mass.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

eng::vec3 vantormain::measuresize(eng::Object& o) {
    auto* r = o.get<eng::Renderer>();
    if (!r) return eng::vec3(0.0f);
    auto& t = o.transform();
    const eng::quat saved = t.rotation();
    // The bounds are aligned to the world axes, so a turned object measures too large: a cube of
    // side 1 turned by 45 degrees about one axis is about 1.41 wide. It is measured unrotated,
    // then turned back.
    t.setRotation(eng::quat(1, 0, 0, 0));
    const eng::vec3 size = r->bounds().size();
    t.setRotation(saved);
    return size;
}

void vantormain::refreshobjecttoolbox() {
    if (!selectedObjects.empty())
        if (eng::Object* o = selectedObjects.front().get()) refreshobjecttoolbox(*o);
}

void vantormain::refreshobjecttoolbox(eng::Object& o) {
    auto* m = o.get<msystem>();
    if (!m) return;
    // While this is set, edited() returns null and the change handlers do nothing, so filling the
    // fields does not edit the device. A return added below must clear it first, or the toolbox
    // would stay dead.
    dontgetfromotb = true;
    auto& t = o.transform();
    const eng::vec3 p = t.localPosition(), e = t.localEulerAngles(), s = t.localScale();
    for (int i = 0; i < 3; ++i) {
        // The transform fields are in groups of three: 0 to 2 position, 3 to 5 angles, 6 to 8
        // scale, 9 to 11 size. Position and size follow the length unit.
        writefield(tooloboxtransformsif, i, num(todist(p[i])));
        writefield(tooloboxtransformsif, 3 + i, num(degrees360(e[i])));
    }
    show(scalerow, m->cansetscale);
    show(sizerow, m->cansetscale);
    if (m->cansetscale) {
        // Measured only when the rows are shown, because measuring turns the object for a moment.
        const eng::vec3 size = measuresize(o);
        for (int i = 0; i < 3; ++i) {
            writefield(tooloboxtransformsif, 6 + i, num(s[i]));
            writefield(tooloboxtransformsif, 9 + i, num(todist(size[i])));
        }
    }
    const auto rec = devicephysics::record(o);
    const bool friction = m->cansetphysmat && hasgivenmaterial(o);
    show(frictionrow, friction);
    if (friction) {
        // Field 0 of this tab is the mass, 1 to 3 are the two frictions and the bounciness;
        // onphysicschange reads them by the same numbers.
        writefield(tooloboxphysicsif, 1, num(rec.staticfriction));
        writefield(tooloboxphysicsif, 2, num(rec.dynamicfriction));
        writefield(tooloboxphysicsif, 3, num(rec.bounciness));
    }
    show(massrow, m->cansetmass);
    if (m->cansetmass) writefield(tooloboxphysicsif, 0, num(tomass(rec.mass)));
    writefield(tooloboxlabelsif, 0, m->displayname);
    // The rights toggles follow the first selected device.
    eng::Object* first = selectedObjects.empty() ? &o : selectedObjects.front().get();
    if (!first) first = &o;
    auto* fm = first->get<msystem>();
    if (!fm) fm = m;
    const bool blocks = first->get<interpretor>() != nullptr, py = first->get<ipython>() != nullptr;
    // The order is that of the toggles, and onplayermodechange reads it back by index. The first
    // two read as off when the device lacks that kind of program.
    const bool rights[5] = {blocks && fm->playercanusescratch, py && fm->playercanusepython, fm->playercanselect,
                            fm->playercanattachcamera, fm->playercanmove};
    for (std::size_t i = 0; i < tooloboxplayermodetg.size() && i < 5; ++i) {
        if (i == 0) show(tooloboxplayermodetg[i], blocks);
        if (i == 1) show(tooloboxplayermodetg[i], py);
        if (auto* tg = toggleof(tooloboxplayermodetg[i])) tg->setIsOnWithoutNotify(rights[i]);
    }
    dontgetfromotb = false;
}

// Shows tab i and hides the others; an index outside the list hides all of them.
void vantormain::setobjecttab(std::int32_t i) {
    for (std::size_t k = 0; k < objecttabs.size(); ++k) show(objecttabs[k], std::int32_t(k) == i);
    for (std::size_t k = 0; k < objecttabsbuttons.size(); ++k) {
        eng::Object* b = objecttabsbuttons[k].get();
        if (!b || !b->parent()) continue;
        // The tint goes on the image of the button's parent, not on the button itself.
        if (auto* img = b->parent()->get<eng::ui::Image>())
            img->color = std::int32_t(k) == i ? eng::Color{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 32 / 255.0f}
                                              : eng::Color{195 / 255.0f, 195 / 255.0f, 195 / 255.0f, 1};
    }
}

namespace {
void unit(vantormain& vm, std::int32_t u, eng::Ref<eng::Object>& mine, eng::Ref<eng::Object>& a,
          eng::Ref<eng::Object>& b) {
    auto* t = toggleof(mine);
    // The toggle also reports being switched off. Only the one that is now on sets the unit; a
    // missing toggle counts as on.
    if (t && !t->isOn()) return;
    vantormain::lengthunit = u;
    if (!vantormain::selectedObjects.empty())
        if (eng::Object* o = vantormain::selectedObjects.front().get()) vm.refreshobjecttoolbox(*o);
    // The other two are switched off without a notification, so they do not come back into this
    // function.
    if (auto* x = toggleof(a)) x->setIsOnWithoutNotify(false);
    if (auto* x = toggleof(b)) x->setIsOnWithoutNotify(false);
}
}  // namespace

void vantormain::onm() { unit(*this, 0, selectm, selectcm, selectmm); }
void vantormain::oncm() { unit(*this, 1, selectcm, selectm, selectmm); }
void vantormain::onmm() { unit(*this, 2, selectmm, selectm, selectcm); }

void vantormain::refreshunitselector() {
    if (auto* t = toggleof(selectm)) t->setIsOnWithoutNotify(lengthunit == 0);
    if (auto* t = toggleof(selectcm)) t->setIsOnWithoutNotify(lengthunit == 1);
    if (auto* t = toggleof(selectmm)) t->setIsOnWithoutNotify(lengthunit == 2);
}

namespace {
// The one device the toolbox edits, or nullptr while it is being filled or several are selected.
eng::Object* edited(const vantormain& vm) {
    // The flag covers the toolbox filling itself; the size test keeps values from one device from
    // being written over a group.
    if (vm.dontgetfromotb || vantormain::selectedObjects.size() != 1) return nullptr;
    return vantormain::selectedObjects.front().get();
}
}  // namespace

void vantormain::ontransformchange() {
    eng::Object* o = edited(*this);
    if (!o) return;
    auto* m = o->get<msystem>();
    auto& t = o->transform();
    // Position and angles are read in full from the fields, and an unreadable one counts as 0. The
    // scale starts from the current one, so an axis without a usable number stays.
    eng::vec3 p, e, s = t.localScale();
    for (int i = 0; i < 3; ++i) {
        p[i] = float(fromdist(fieldnumber(readfield(tooloboxtransformsif, i)).value_or(0)));
        e[i] = float(fieldnumber(readfield(tooloboxtransformsif, 3 + i)).value_or(0));
        // A scale that is no finite non-zero number keeps that axis.
        auto v = fieldnumber(readfield(tooloboxtransformsif, 6 + i));
        if (v && *v != 0) s[i] = float(*v);
    }
    if (o->get<eng::Renderer>()) {
        const eng::vec3 size = measuresize(*o);
        dontgetfromotb = true;
        for (int i = 0; i < 3; ++i) writefield(tooloboxtransformsif, 9 + i, num(todist(size[i])));
        dontgetfromotb = false;
    }
    if (m && m->cansetscale) t.setLocalScale(s);
    t.setLocalPosition(p);
    t.setLocalEulerAngles(e);
    // With physics stopped, the typed pose becomes the initial state. setchanged comes first,
    // while the recorded initial state is still the old one. With physics running, the edit lasts
    // for the run only.
    if (!object().world().autoSimulation() && m) {
        setchanged();
        m->saveinitial();
    }
}

void vantormain::onsizechange() {
    eng::Object* o = edited(*this);
    if (!o || !o->get<eng::Renderer>()) return;
    auto* m = o->get<msystem>();
    auto& t = o->transform();
    const eng::vec3 current = measuresize(*o);
    eng::vec3 s = t.localScale();
    for (int i = 0; i < 3; ++i) {
        const double wanted = fromdist(fieldnumber(readfield(tooloboxtransformsif, 9 + i)).value_or(0));
        // A flat axis measures 0 and gives no ratio, so its scale is kept.
        if (current[i] == 0) continue;
        // The scale grows in the ratio of wanted to measured size: with scale 2, a measured size
        // of 4 and 60 typed in unit 1, wanted is 6 and the new scale 3. A wanted size of 0 keeps
        // the old scale.
        const double ns = double(s[i]) * wanted / double(current[i]);
        if (ns != 0 && std::isfinite(ns)) s[i] = float(ns);
    }
    // The guard covers the scale fields being rewritten; without it, this could call
    // ontransformchange in the middle of the edit.
    dontgetfromotb = true;
    for (int i = 0; i < 3; ++i) writefield(tooloboxtransformsif, 6 + i, num(s[i]));
    dontgetfromotb = false;
    if (m && m->cansetscale) t.setLocalScale(s);
    if (!object().world().autoSimulation() && m) {
        setchanged();
        m->saveinitial();
    }
}

void vantormain::onphysicschange() {
    eng::Object* o = edited(*this);
    if (!o) return;
    auto* m = o->get<msystem>();
    double mass = frommass(fieldnumber(readfield(tooloboxphysicsif, 0)).value_or(0));
    // Written as a negation so that not-a-number becomes 0 as well as a negative mass.
    if (!(mass > 0)) mass = 0;
    const float eps = m ? m->EPSILONMASS : 1e-5f;
    // The last argument is true for a mass under the device's threshold, or under 1e-5 without an
    // msystem. An object without a body is left alone.
    if (devicephysics::hasbody(*o)) devicephysics::setmass(*o, float(mass), float(mass) < eps);
    const double sf = std::max(0.0, fieldnumber(readfield(tooloboxphysicsif, 1)).value_or(0));
    const double df = std::max(0.0, fieldnumber(readfield(tooloboxphysicsif, 2)).value_or(0));
    // Bounciness is held between 0 and 1, so 1.5 becomes 1, while the frictions have only the
    // lower limit of 0.
    const double bo = std::clamp(fieldnumber(readfield(tooloboxphysicsif, 3)).value_or(0), 0.0, 1.0);
    if (m && m->cansetphysmat) devicephysics::setmaterial(*o, float(sf), float(df), float(bo));
    if (!object().world().autoSimulation() && m) {
        setchanged();
        // Only what this tab edits becomes the initial state; the pose stays as recorded.
        const auto rec = devicephysics::record(*o);
        m->imass = rec.mass;
        m->isfriction = rec.staticfriction;
        m->idfriction = rec.dynamicfriction;
        m->ibouncing = rec.bounciness;
    }
}

void vantormain::onlabelchange() {
    eng::Object* o = edited(*this);
    if (!o) return;
    auto* m = o->get<msystem>();
    if (!m) return;
    const std::string name = cleanname(readfield(tooloboxlabelsif, 0));
    // An empty or unchanged name is no edit: the field gets the current name back, unless the user
    // is still typing in it.
    if (name.empty() || name == m->displayname) {
        if (auto* f = fieldat(tooloboxlabelsif, 0); f && !f->isFocused()) f->setTextWithoutNotify(m->displayname);
        return;
    }
    m->displayname = name;
    // Unlike a refill, this writes even to a focused field, so that characters removed by
    // cleanname disappear from view.
    if (auto* f = fieldat(tooloboxlabelsif, 0); f && f->text() != name) f->setTextWithoutNotify(name);
    // The object panel's title names the device too: it follows at once.
    setlabel(panelobjectname, tolanguagespecific2(name));
    if (!object().world().autoSimulation()) setchanged();
}

void vantormain::onplayermodechange() {
    eng::Object* o = edited(*this);
    if (!o) return;
    auto* m = o->get<msystem>();
    if (!m) return;
    // A missing toggle leaves the right as it is.
    auto on = [&](std::size_t i, bool keep) {
        auto* t = i < tooloboxplayermodetg.size() ? toggleof(tooloboxplayermodetg[i]) : nullptr;
        return t ? t->isOn() : keep;
    };
    // All five rights are written on each change, whichever toggle moved, so the toggles must have
    // been filled from this device beforehand.
    m->playercanusescratch = on(0, m->playercanusescratch);
    m->playercanusepython = on(1, m->playercanusepython);
    m->playercanselect = on(2, m->playercanselect);
    m->playercanattachcamera = on(3, m->playercanattachcamera);
    m->playercanmove = on(4, m->playercanmove);
    // A rights change is kept in the scene (leaving warns) without an undo step of its own.
    if (!playermode) scenechanged = true;
}

void vantormain::ontemperaturechange(float v) { sensors::settemperature(v); }
void vantormain::onwetchange(float v) { sensors::setwet(v); }
void vantormain::onlightchange(float v) { sensors::setlight(v); }

// --- Object panel --------------------------------------------------------------------------------------

void vantormain::refreshpanelobject() { refreshpanelobject(selectedObjects); }

void vantormain::refreshpanelobject(const std::vector<eng::Ref<eng::Object>>& list) {
    const bool physics = object().world().autoSimulation();
    if (!physics) {
        show(clonebutton, true);
    } else {
        // While physics runs, the button is only ever hidden here; without a diagram it keeps its
        // state.
        for (auto& r : list)
            if (r.get() && hascomponentnamed(*r.get(), "diagram")) {
                show(clonebutton, false);
                break;
            }
    }
    // Without a device at the front, title and program section stay as they were.
    if (list.empty() || !list.front().get() || !list.front().get()->get<msystem>()) return;
    eng::Object* first = list.front().get();
    if (auto* o = panelobjectname.get())
        if (auto* t = o->getInChildren<eng::ui::Text>(true))
            t->setText(list.size() == 1 ? tolanguagespecific2(first->get<msystem>()->displayname)
                                        : std::to_string(list.size()));
    // One pass over the selection gathers what the section depends on. It is uniform when every
    // device is of the first one's kind and has both the block and the Python interpreter.
    bool uniform = true, allblocks = true, allpython = true, diagram = false;
    int notrunning = 0, running = 0;
    const std::string kind = first->get<msystem>()->internalname;
    for (auto& r : list) {
        eng::Object* o = r.get();
        if (!o) {
            uniform = false;
            continue;
        }
        auto* m = o->get<msystem>();
        if (!m || !o->get<interpretor>() || !o->get<ipython>() || m->internalname != kind) uniform = false;
        // hasprogram gives 0 for no program, 1 for blocks and 2 for Python, which are also the
        // values of the dropdown.
        const int k = hasprogram(*o);
        allblocks = allblocks && k == 1;
        allpython = allpython && k == 2;
        (hasruningprogram(*o) < 1 ? notrunning : running)++;
        diagram = diagram || hascomponentnamed(*o, "diagram");
    }
    auto* dd = progdropdownobj.get() ? progdropdownobj.get()->get<eng::ui::Dropdown>() : nullptr;
    // Switches the parents of the two indicators, so that both can be taken away together whatever
    // their own state.
    auto holders = [&](bool on) {
        if (progrunning.get() && progrunning.get()->parent()) progrunning.get()->parent()->setActive(on);
        if (prognotrunning.get() && prognotrunning.get()->parent()) prognotrunning.get()->parent()->setActive(on);
    };
    auto indicators = [&](eng::Object& o) {
        if (globalrun) {
            holders(true);
            const bool runs = hasruningprogram(o) > 0;
            show(progrunning, runs);
            show(prognotrunning, !runs);
        } else {
            holders(false);
        }
    };
    // Several devices share a section only when all hold blocks or all hold Python.
    if (list.size() > 1 && !allblocks && !allpython) uniform = false;
    if (diagram || !uniform) {
        show(progpanel, false);
        return;
    }
    show(progpanel, true);
    const int k = hasprogram(*first);
    if (list.size() > 1 && (allblocks || allpython)) {
        holders(true);
        // Each indicator needs the whole selection to agree: with 2 of 3 devices running, neither
        // is shown.
        show(progrunning, running == int(list.size()));
        show(prognotrunning, notrunning == int(list.size()));
        show(progdropdownobj, false);
        show(progeditbutton, false);
        show(progloadbutton, true);
        show(progsavebutton, false);
        return;
    }
    if (list.size() == 1 && k == 0) {
        holders(false);
        show(progdropdownobj, true);
        if (dd) {
            dd->setValueWithoutNotify(0);
            // Only a device without a program may choose its kind.
            dd->setInteractable(true);
        }
        // The value was just set to 0, so the edit button starts hidden and progmodechange shows
        // it once a kind is chosen.
        show(progeditbutton, dd && dd->value() > 0);
        show(progloadbutton, true);
        show(progsavebutton, false);
        return;
    }
    if (list.size() == 1 && (k == 1 || k == 2)) {
        indicators(*first);
        show(progdropdownobj, true);
        if (dd) {
            dd->setValueWithoutNotify(k);
            // The kind is fixed while a program exists: the dropdown shows it but cannot change
            // it.
            dd->setInteractable(false);
        }
        show(progeditbutton, true);
        show(progloadbutton, true);
        show(progsavebutton, true);
        return;
    }
    // Reached for a single device whose hasprogram value is none of 0, 1 and 2, or for several
    // that share no kind.
    show(progpanel, false);
}

void vantormain::editprog() {
    auto* dd = progdropdownobj.get() ? progdropdownobj.get()->get<eng::ui::Dropdown>() : nullptr;
    // A missing dropdown or the value 0 opens nothing.
    const int v = dd ? dd->value() : 0;
    if (v == 2) python();
    else if (v == 1) scratch();
}

void vantormain::progmodechange() {
    auto* dd = progdropdownobj.get() ? progdropdownobj.get()->get<eng::ui::Dropdown>() : nullptr;
    show(progeditbutton, dd && dd->value() != 0);
}
