/*
 * Free functions that parts of an assembled device call to check their placement, build inspector
 * rows, name and document their program functions, write block lines, exchange poses, attach
 * joints and drive panel widgets. Nearly all state lives in the objects passed in; the globals
 * involved are the interface language and the onmessage hook. Objects are reached through their
 * components, and a missing component mostly means a quiet no-op or a default. Linking depends on
 * order: stubfor says whether a part may register with its device's stub yet, and the program and
 * block helpers then serve the handlers registered there.
 */
#include "components/partscaffold.h"

#include <cstdio>
#include <cstring>

#include "core/vantormain.h"
#include "engine/core/text.h"
#include "engine/core/transform.h"
#include "blocks/interpretor.h"
#include "core/devicephysics.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/messagebox.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "localisation/language.h"
#include "storage/landsdef.h"
#include "python/value.h"

namespace partscaffold {

namespace r = eng::reflect;

std::string tr(const std::string& s) { return language::gettranslation(s); }

std::string displayname(eng::Object& o) {
    auto* d = o.get<misubdevice>();
    return d && !d->subdevicename.empty() ? vantormain::tolanguagespecific2(d->subdevicename) : std::string();
}

// The translated name is turned into an identifier under a temporary switch to English, so
// programs keep working when the user changes language.
std::string partname(eng::Object& o) {
    auto* d = o.get<misubdevice>();
    if (!d || d->subdevicename.empty()) return {};
    // Program names do not change with the interface language.
    const std::string saved = language::newlang;
    // The language is a global read by the translation call below, so it has to be put back before
    // returning or the whole interface would stay in English.
    language::newlang = "en";
    std::string n = substub::nametopythonclass(vantormain::tolanguagespecific2(d->subdevicename));
    language::newlang = saved;
    return n;
}

std::string forname(eng::Object& o) {
    std::string n = displayname(o);
    return n.empty() ? std::string() : " " + tr("pour") + " " + n;
}

// With module "m", part name "arm" and function "setangle" this gives m_arm_setangle and
// m.arm.setangle. An unnamed part drops its piece and separator: m_setangle and m.setangle.
void names(eng::Object& o, const std::string& module, const std::string& fn, std::string& fname, std::string& fname2) {
    const std::string part = partname(o);
    fname = module + "_" + (part.empty() ? "" : part + "_") + fn;
    fname2 = module + "." + (part.empty() ? "" : part + ".") + fn;
}

void addblock(std::string& blks, const std::string& kind, std::uint32_t id, const std::string& label,
              const std::string& colours) {
    // A 32-bit id needs at most eight hex digits plus the terminator, so the buffer cannot
    // overflow. Id 26 is written as 1a.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", id);
    // The separator goes before a line rather than after it, so the list never ends in an empty
    // line.
    if (!blks.empty()) blks += "\r\n";
    blks += kind + "#2#" + hex + "#" + label + colours;
}

std::int32_t parentcheck(eng::Object& o, std::string& error) {
    // A parent alone is not enough here, because parentbody later takes the parent's rigid body as
    // the joint's other end. Success clears error so that no reason from an earlier attempt
    // remains.
    if (o.parent() && o.parent()->get<eng::RigidBody>()) {
        error.clear();
        return 0;
    }
    error = tr("Cet objet doit avoir un objet parent");
    return -1;
}

std::int32_t anyparentcheck(eng::Object& o, std::string& error) {
    if (o.parent()) {
        error.clear();
        return 0;
    }
    error = tr("Cet objet doit avoir un objet parent");
    return -1;
}

void writepose(eng::Object& o, eng::Bytes& b) {
    auto& t = o.transform();
    const eng::vec3 p = t.localPosition();
    const eng::quat q = t.localRotation();
    // The order x, y, z, then the quaternion with w last is the stream layout that readpose
    // indexes; change both together, along with posepiecesize.
    for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) vantormain::push(b, f);
}

void readpose(eng::Object& o, const eng::Bytes& b, std::int32_t& pos, std::int32_t end) {
    // The first test keeps the read inside the caller's range, the last inside the buffer itself,
    // since end may lie beyond it. On this return pos has not moved.
    if (end - pos < posepiecesize || pos < 0 || std::size_t(pos) + posepiecesize > b.size()) return;
    float f[7];
    // All seven numbers are taken before any is judged, so a rejected piece is still consumed and
    // the next part's data starts at the right offset.
    for (float& x : f) vantormain::pop(b, pos, x);
    for (float x : f)
        if (!std::isfinite(x)) return;  // a damaged piece: the part keeps its pose
    // The quaternion constructor takes w first, while the piece stores it last, hence index 6 in
    // front.
    eng::quat q(f[6], f[3], f[4], f[5]);
    const float n = glm::length(q);
    // A near-zero quaternion has no direction to normalise. Position is set after this test, so a
    // bad rotation also leaves the position alone.
    if (!(n > 1e-6f)) return;
    auto& t = o.transform();
    t.setLocalPosition(eng::vec3(f[0], f[1], f[2]));
    // Dividing by the length makes the rotation a unit one: a received x, y, z, w of 0, 0, 0, 2 is
    // applied as 0, 0, 0, 1.
    t.setLocalRotation(q / n);
}

::props::prop row(eng::Object& o, const r::Type* type, const std::string& member, const std::string& fr,
                  const std::string& en, std::int32_t templ, std::uint32_t special, std::int32_t linked) {
    ::props::prop p;
    p.go = &o;
    p.type = type;
    p.propertyname = member;
    p.name_fr = fr;
    p.name_en = en;
    p.prefabindex = templ;
    p.special = special;
    p.linkedpropindex = linked;
    return p;
}

std::vector<::props::prop> headrows(eng::Object& o, bool withmass) {
    auto& g = r::Registry::global();
    const r::Type* tr_ = g.find("eng.Transform");
    std::vector<::props::prop> v{
        row(o, g.of<misubdevice>(), "subdevicename", "Nom", "Name", 3, 0, -1),
        row(o, g.of<msubsystem>(), "visibility", "Visible", "Visible", 2, 0, 0),
        row(o, tr_, "localPosition", "Position (m)", "Position (m)", 0, 0, -1),
        row(o, tr_, "localRotation", "Rotation (degrés)", "Rotation (degrees)", 0, 0, -1),
        row(o, tr_, "localScale", "Echelle", "Scale", 0, 1, 3),
        row(o, tr_, "localScale", "Dimension (m)", "Size (m)", 0, 3, 2),
    };
    // The mass row goes last so that the indices of the six rows before it are the same with and
    // without it.
    if (withmass) v.push_back(row(o, g.find("eng.RigidBody"), "mass", "Masse (kg)", "Mass (kg)", 1, 0, -1));
    return v;
}

std::vector<::props::prop> rootrows(eng::Object& o) {
    auto& g = r::Registry::global();
    const r::Type* tr_ = g.find("eng.Transform");
    const r::Type* dev = g.of<midevice>();
    return {row(o, dev, "devicename", "Nom", "Name", 4, 0, -1),
            row(o, dev, "catname", "Catégorie", "Category", 4, 0, -1),
            row(o, tr_, "localPosition", "Position (m)", "Position (m)", 0, 0, -1),
            row(o, tr_, "localRotation", "Rotation (degrés)", "Rotation (degrees)", 0, 0, -1),
            row(o, tr_, "localScale", "Echelle", "Scale", 0, 1, 3),
            row(o, tr_, "localScale", "Dimension (m)", "Size (m)", 0, 3, 2)};
}

// Picks from headrows by index, moving visibility from second place to last. Reordering or
// inserting rows in headrows changes what these indices select.
std::vector<::props::prop> poserows(eng::Object& o) {
    std::vector<::props::prop> h = headrows(o, false);
    return {h[0], h[2], h[3], h[4], h[5], h[1]};
}

void motorrows(std::vector<::props::prop>& rows, eng::Object& o, const r::Type* type, const char* springfr,
               const char* springen, const char* targetfr, const char* targeten) {
    rows.push_back(row(o, type, "usespring", "Motorisé", "Use motor", 2, 0, -1));
    rows.push_back(row(o, type, "damper", "Amortissement", "Damping", 1, 0, -1));
    rows.push_back(row(o, type, "spring", springfr, springen, 1, 0, -1));
    rows.push_back(row(o, type, "targetposition", targetfr, targeten, 1, 0, -1));
}

void linkrows(std::vector<::props::prop>& rows, eng::Object& o, const r::Type* type, bool forced) {
    rows.push_back(row(o, type, "otherobjectname", "Nom de l'objet lié", "Name of the linked object", 3, 0, -1));
    rows.push_back(row(o, type, "perfectjoint", "Lien rigide", "Rigid joint", 2, 0, 0));
    if (forced) rows.push_back(row(o, type, "forcedjoint", "Lien forcé", "Forced joint", 2, 0, 0));
    rows.push_back(row(o, type, "massscale", "Facteur de masse", "Mass scale", 1, 0, 0));
    rows.push_back(row(o, type, "massscaleparent", "Facteur de masse du parent", "Parent mass scale", 1, 0, 0));
}

// An empty name is a valid choice meaning the parent, so it gives no message even when the parent
// has no body.
bool linknamed(eng::Joint& j, eng::Object& o, eng::Object* root, const std::string& name, const char* messagekey) {
    if (name.empty()) {
        j.setConnectedBody(parentbody(o));
        return true;
    }
    if (eng::Object* f = getobjectfromname(root, name)) {
        j.setConnectedBody(f->get<eng::RigidBody>());
        return true;
    }
    message(tr(messagekey) + " " + name + tr(" : objet non trouvé"));
    // The old connection is dropped, so the joint does not stay tied to the body of a previously
    // chosen name.
    j.setConnectedBody(nullptr);
    return false;
}

// The cold start runs after the check has passed, so a refused part is left untouched. A part
// without an msubsystem is still accepted.
std::int32_t accept(eng::Object& o, std::string& error) {
    std::int32_t r = parentcheck(o, error);
    if (r == 0)
        if (auto* m = o.get<msubsystem>()) m->coldstart();
    return r;
}

std::vector<std::string> savelist(const std::vector<std::string>& extra) {
    std::vector<std::string> v{"midevice", "misubdevice", "msubsystem", "eng.Transform"};
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
}

// The order of the tests matters: a switched-off function declines before anything can raise, and
// the import test precedes the name comparison, so before import a call raises whatever name it
// carries. Arguments are judged last, once the call is known to be this part's.
bool checkcall(bool featureon, const std::vector<std::int32_t>& importloaded, const std::string& fname,
               const std::string& name, const Quenlet::Args* positional, const Quenlet::Kwargs* named,
               std::initializer_list<std::size_t> counts, const std::string& counttext) {
    if (!featureon) return false;
    if (importloaded.empty() || importloaded[0] == 0) Quenlet::typeError("no module imported for " + fname);
    if (name != fname) return false;
    // A null argument list counts as zero arguments, and null named arguments count as none.
    const std::size_t n = positional ? positional->size() : 0;
    bool ok = !named || named->empty();
    bool countok = false;
    // One match is enough: with accepted counts 0 and 1, a call with one argument passes and one
    // with two raises.
    for (auto c : counts) countok |= c == n;
    if (!ok || !countok) Quenlet::typeError(fname + counttext);
    return true;
}

double numberarg(const Quenlet::Args* positional, std::size_t i) {
    if (!positional || i >= positional->size()) return 0;
    return Quenlet::Language::argnumber((*positional)[i]);
}

void setlandsdef(eng::Object& o, const std::vector<std::string>& types) {
    if (auto* l = o.get<landsdef>()) l->componentstobesaved = types;
}

// Copies the geometry into a physics mesh, so call it again after the filter's mesh changes. The
// triangles of all submeshes go into one index list.
void collidermesh(eng::Object& o) {
    auto* mc = o.get<eng::MeshCollider>();
    auto* mf = o.get<eng::MeshFilter>();
    if (!mc || !mf || !mf->sharedMesh()) return;
    eng::PhysicsMesh pm;
    pm.vertices = mf->sharedMesh()->vertices();
    pm.uv = mf->sharedMesh()->uv();  // a ray's hit reports its texture point (the circuit board's pointer)
    for (std::int32_t i : mf->sharedMesh()->allTriangles()) pm.indices.push_back(std::uint32_t(i));
    mc->setMesh(std::move(pm));
}

eng::RigidBody* parentbody(eng::Object& o) { return o.parent() ? o.parent()->get<eng::RigidBody>() : nullptr; }

void zerovel(eng::Object& o) { devicephysics::zerovelocities(o); }

// The original anchor is kept and set back, not computed by subtracting 10, so rounding cannot
// shift it.
void reanchor(eng::Joint& j) {
    const eng::vec3 a = j.anchor();
    j.setAnchor(a + eng::vec3(0, 10, 0));
    j.setAnchor(a);
}

// The stub is returned even when wait is true, so callers must test both; linkframe then leaves
// its counter alone and tries again next frame. Once linkedgs is set, a listed part no longer
// waits.
substub* stubfor(eng::Object& o, bool& wait) {
    wait = false;
    eng::Object* root = o.root();
    auto* s = root ? root->get<substub>() : nullptr;
    if (!s) return nullptr;
    if (!s->linkedgs())
        for (auto& g : s->gs)
            if (g.get() == &o) {
                wait = true;
                break;
            }
    return s;
}

// Adds a commented-out usage line to the starting program. Any language other than French gets the
// English text.
void getstartprog(eng::Object& o, const pyfunction& f, std::string& s, const std::string& module) {
    std::string fname, fname2;
    names(o, module, f.fn, fname, fname2);
    s += "# " + fname2 + (language::newlang == "fr" ? f.startfr : f.starten) + "\n";
}

// Pushes two entries per function, the call with sample arguments first and the help text second.
void getpwords(eng::Object& o, const pyfunction& f, std::vector<std::string>& v, const std::string& module) {
    std::string fname, fname2;
    names(o, module, f.fn, fname, fname2);
    v.push_back(fname2 + f.snippet);
    v.push_back(fname2 + (language::newlang == "fr" ? f.helpfr : f.helpen));
}

// Pairs the dotted name that users write with the underscored name under which linkpython binds
// the function.
void getrkeywords(eng::Object& o, const pyfunction& f, std::vector<ipython::keyword>& v, const std::string& module) {
    std::string fname, fname2;
    names(o, module, f.fn, fname, fname2);
    v.push_back({fname2, fname});
}

// The range is checked before the cast to unsigned reaches the evaluator; an index outside the
// block list reads as 0.
double blockslot(interpretor& in, _iS& piS, std::int32_t count, std::uint32_t slot) {
    if (count < 0 || std::size_t(count) >= piS._iSis.size()) return 0;
    return in.computevalue(piS, std::uint32_t(count), slot);
}

// The empty handlers occupy a place in each hook, so parts with and without widgets have matching
// handler positions.
void linkpanel(substub& s) {
    for (auto* h : {&s.sexterntouis, &s.sexterntouis2, &s.sexternfromuis, &s.ssetauto, &s.ssetmanu}) h->add([] {});
}

eng::Object* getobjectfromname(eng::Object* o, const std::string& name) {
    // Rejecting the empty name here keeps a search from matching the first unnamed device or part.
    if (!o || name.empty()) return nullptr;
    if (auto* d = o->get<midevice>(); d && eng::text::compareIgnoreCase(d->devicename, name) == 0) return o;
    if (auto* d = o->get<misubdevice>(); d && eng::text::compareIgnoreCase(d->subdevicename, name) == 0) return o;
    for (int i = 0; i < o->childCount(); ++i)
        if (eng::Object* f = getobjectfromname(o->child(i), name)) return f;
    return nullptr;
}

// Signs are ignored and the comparisons are strict: (-3, 1, 2) gives 0, while (2, 2, 1) is a tie
// and falls through to 2.
std::int32_t dominant(const eng::vec3& v) {
    const float x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
    if (x > y && x > z) return 0;
    if (y > x && y > z) return 1;
    return 2;
}

eng::vec3 localaxis(eng::Object& o, const eng::vec3& axis) {
    auto& t = o.transform();
    // Scale is applied before rotation, and the result is not normalised: axis (1, 0, 0) with
    // scale (2, 1, 1) and no rotation gives (2, 0, 0).
    return t.localRotation() * (t.localScale() * axis);
}

// References already set are kept, so a part can have its widgets assigned beforehand; the search
// fills in the unset ones.
void findwidgets(eng::Object& o, eng::Ref<eng::Component>& sl, eng::Ref<eng::Component>& txt) {
    auto* ms = o.get<msubsystem>();
    eng::Object* t = ms ? ms->ios.get() : nullptr;
    if (!t) return;
    if (!sl)
        if (auto* s = t->getInChildren<eng::ui::Slider>(true)) sl = s;
    if (!txt)
        if (auto* x = t->getInChildren<eng::ui::Text>(true)) txt = x;
}

void showvalue(const eng::Ref<eng::Component>& txt, double v) {
    if (auto* t = dynamic_cast<eng::ui::Text*>(txt.get())) {
        v = std::trunc(finite(v));
        // The limit is applied before the integer conversion, which is undefined for values out of
        // range. For example, 3e9 shows as 2000000000 and -3.7 as -3.
        if (std::fabs(v) > 2e9) v = v < 0 ? -2e9 : 2e9;
        t->setText(std::to_string(static_cast<long long>(v)));
    }
}

void mirror(const eng::Ref<eng::Component>& sl, double v) {
    if (auto* s = dynamic_cast<eng::ui::Slider*>(sl.get())) {
        s->setInteractable(true);
        // Setting without notification keeps a displayed value from coming back as if the user had
        // moved the slider. The slider ends up locked whatever its state was before.
        s->setValueWithoutNotify(float(finite(v)));
        s->setInteractable(false);
    }
}

// v is left unwritten on failure, so callers must test the result before using it.
bool readslider(const eng::Ref<eng::Component>& sl, double& v) {
    auto* s = dynamic_cast<eng::ui::Slider*>(sl.get());
    if (!s) return false;
    v = s->value();
    return true;
}

void enable(const eng::Ref<eng::Component>& sl, bool on) {
    if (auto* s = dynamic_cast<eng::ui::Slider*>(sl.get())) s->setInteractable(on);
}

void message(const std::string& text) {
    // An installed hook replaces the message box and the log entirely. Without one, the box needs
    // a current world to live in, and the log is the fallback.
    if (onmessage) {
        onmessage(text);
        return;
    }
    if (eng::World* w = eng::World::current()) eng::widgets::MessageBox::show(*w, "", text, {{"OK", {}}});
    else eng::Log::warning(text);
}

}  // namespace partscaffold
