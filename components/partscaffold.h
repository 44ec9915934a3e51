#pragma once
// partscaffold: what every part of an assembled device shares, without a part base class. Each part is an
// eng::Component that declares the scaffold members (PARTSCAFFOLD_MEMBERS, in its own field order) and
// implements stubpart and Quenlet::Language::IFunction; the functions here work on those members.
//
// The shape of a part (see components/README.md):
//   start():   partscaffold::start(*this, list of saved types), then register the msubsystem handlers it has
//              (in the order spawned, coldstart, getprops, play, stop, refresh, initialize unless stated);
//   update():  its own per-frame work, then partscaffold::linkframe(*this);
//   linkstub(): partscaffold::linkonce(*this, stub), then add its handlers to the stub's hooks in its order;
//   Apply():   partscaffold::checkcall(...) decides, then the part acts.
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "blocks/zeravura.h"
class interpretor;
#include "components/substub.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/props.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "python/ifunction.h"

namespace Quenlet {
class Machine;
}
namespace eng {
class RigidBody;
class Joint;
}  // namespace eng

// The scaffold members, declared by each part where its field order puts them.
#define PARTSCAFFOLD_MEMBERS                                                                                    \
    std::vector<::props::prop> props;         /* inspector rows */                                             \
    eng::Ref<msubsystem> mbs;                 /* the part's msubsystem */                                      \
    eng::Ref<eng::Object> root;               /* top-most ancestor: the device root */                         \
    eng::Ref<msystem> M;                      /* the root's msystem */                                         \
    std::int32_t scratchblockid = 0;          /* first block id of the last catalogue build */                 \
    Quenlet::Machine* machine = nullptr;      /* machine the functions were bound in (not streamed) */        \
    std::string fname;                        /* bound name: module_part_fn */                                 \
    std::string fname2;                       /* dotted name: module.part.fn */                                \
    std::vector<std::int32_t> _importloaded{0}; /* 1 once the device module was imported */                   \
    std::vector<std::string> componentstobesaved; /* registry types the object stream saves */                \
    std::int32_t pleaselinktostub = 0;        /* frames until the stub handlers are registered */             \
    bool externaldriving = false;             /* the external tool drives the target */                        \
    eng::Ref<substub> sbs;                    /* the stub the handlers went to */

namespace partscaffold {

// The kinds of the two run-time links: the rows and the machine pointer. Neither is a stored kind: the
// pointer travels as "eng.Pointer", which the object stream never writes.
inline void registerlinkkinds() {
    namespace r = eng::reflect;
    auto& g = r::Registry::global();
    if (!g.of<::props::prop>()) r::define<::props::prop>("props.prop");
    if (!g.of<Quenlet::Machine*>()) {
        if (const r::Type* p = g.find("eng.Pointer")) g.alias(typeid(Quenlet::Machine*), *p);
        else r::defineScalar<Quenlet::Machine*>("eng.Pointer", r::Kind::Void, "vantor_engine");
    }
}

// Registers the scaffold members on a part's type, in PARTSCAFFOLD_MEMBERS order. The rows and the
// machine pointer are run-time links: read-only, so neither a copy of the part nor a stream sets them, and
// no row of the stream's table names them.
template <class T>
void fields(eng::reflect::TypeBuilder<T>& b) {
    registerlinkkinds();
    b.readonly("props", [](const T& t) { return t.props; })
        .field("mbs", &T::mbs)
        .field("root", &T::root)
        .field("M", &T::M)
        .field("scratchblockid", &T::scratchblockid)
        .readonly("machine", [](const T& t) { return t.machine; })
        .field("fname", &T::fname)
        .field("fname2", &T::fname2)
        .field("_importloaded", &T::_importloaded)
        .field("componentstobesaved", &T::componentstobesaved)
        .field("pleaselinktostub", &T::pleaselinktostub)
        .field("externaldriving", &T::externaldriving)
        .field("sbs", &T::sbs);
}

// Translation of a French key.
std::string tr(const std::string& s);
// The Python name piece of a part: nametopythonclass of its name in English ("" without a name).
std::string partname(eng::Object& o);
// The part's name in the current language ("" without a name).
std::string displayname(eng::Object& o);
// " pour <name>" (translated) when the part is named, else "".
std::string forname(eng::Object& o);
// fname / fname2 of function fn of a part of module `module`.
void names(eng::Object& o, const std::string& module, const std::string& fn, std::string& fname,
           std::string& fname2);

// A block line: kind#2#id#label#pen#fill, preceded by CR LF when blks is not empty.
void addblock(std::string& blks, const std::string& kind, std::uint32_t id, const std::string& label,
              const std::string& colours = "#f06080#f0bfff");

// The placement check: a parent carrying a rigid body (0) or -1 with the translated reason.
std::int32_t parentcheck(eng::Object& o, std::string& error);
// Any parent at all (0), else -1 with the same reason.
std::int32_t anyparentcheck(eng::Object& o, std::string& error);

// Pose piece: local position and rotation as seven LE float32 (28 bytes).
constexpr std::int32_t posepiecesize = 28;
void writepose(eng::Object& o, eng::Bytes& b);
// Reads a piece when end - pos >= 28; a piece with a non-finite number is skipped whole (pose kept).
void readpose(eng::Object& o, const eng::Bytes& b, std::int32_t& pos, std::int32_t end);

// Common inspector rows 0-5 (0-6 with the mass row) of the part on o.
std::vector<::props::prop> headrows(eng::Object& o, bool withmass);
// The rows of a device root: devicename, catname, position, rotation, scale, size.
std::vector<::props::prop> rootrows(eng::Object& o);
// The rows of a part in the pose order: name, position, rotation, scale, size, visibility.
std::vector<::props::prop> poserows(eng::Object& o);
::props::prop row(eng::Object& o, const eng::reflect::Type* type, const std::string& member, const std::string& fr,
                  const std::string& en, std::int32_t templ, std::uint32_t special, std::int32_t linked);

// Rows of a motorised part: usespring, damper, spring, targetposition (the last two labelled by the part).
void motorrows(std::vector<::props::prop>& rows, eng::Object& o, const eng::reflect::Type* type,
               const char* springfr, const char* springen, const char* targetfr, const char* targeten);
// Rows of a linking part: otherobjectname, perfectjoint, [forcedjoint,] massscale, massscaleparent.
void linkrows(std::vector<::props::prop>& rows, eng::Object& o, const eng::reflect::Type* type, bool forced);

// The save list: midevice, misubdevice, msubsystem, transform, then the extra types named.
std::vector<std::string> savelist(const std::vector<std::string>& extra);

// Decision order of a program call. Gives false when the call is not the part's (None), raises a
// TypeError for a call before import or with wrong arguments, true when the part should act.
// counttext is " expect 1 argument" and the like; counts the accepted positional counts.
bool checkcall(bool featureon, const std::vector<std::int32_t>& importloaded, const std::string& fname,
               const std::string& name, const Quenlet::Args* positional, const Quenlet::Kwargs* named,
               std::initializer_list<std::size_t> counts, const std::string& counttext);
// Positional argument i as a number (its text form through the decimal parser; unreadable -> 0).
double numberarg(const Quenlet::Args* positional, std::size_t i);

// A finite value or 0, so nothing unreadable reaches a joint.
inline double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// Physics pieces shared by the jointed parts.
// The mesh collider takes the mesh filter's mesh (both on o; nothing when either is missing).
void collidermesh(eng::Object& o);
// The rigid body of o's parent, nullptr when none.
eng::RigidBody* parentbody(eng::Object& o);
// Zero linear and angular velocity of o's body.
void zerovel(eng::Object& o);
// Makes the joint take its frame from the present pose again (the anchor moves away and back).
void reanchor(eng::Joint& j);

// The object stream's save list on the object's landsdef marker, when it carries one.
void setlandsdef(eng::Object& o, const std::vector<std::string>& types);

// Start steps shared by every part: saved kinds, root, rows' object, pending link.
template <class P>
void start(P& p) {
    setlandsdef(p.object(), p.componentstobesaved);
    p.root = p.object().root();
    p.mbs = p.object().template get<msubsystem>();
    for (auto& r : p.props) r.go = &p.object();
    p.pleaselinktostub = 1;
}

// The stub of the part's device, when it links now: a part listed in the stub's gs waits for the stub's
// own first-frame pass, which links gs in list order.
substub* stubfor(eng::Object& o, bool& wait);

template <class P>
void linkframe(P& p) {
    if (p.pleaselinktostub < 1) return;
    bool wait = false;
    substub* s = stubfor(p.object(), wait);
    if (!s || wait) return;
    s->linkpart(p, p.object());
}

// First step of linkstub: false when the part has linked already.
template <class P>
bool linkonce(P& p, substub& s) {
    if (p.pleaselinktostub < 1) return false;
    p.M = p.root ? p.root->template get<msystem>() : nullptr;
    const bool first = p.pleaselinktostub == 1;
    --p.pleaselinktostub;
    if (!first) return false;
    p.sbs = &s;
    return true;
}

// The shared Python handlers of a part with one function fn.
struct pyfunction {
    std::string fn;        // "setangle"
    std::string snippet;   // "(20)"
    std::string helpfr;    // "(<angle (en degrés)>)\nParamètre: ..."
    std::string helpen;
    std::string startfr;   // "(<angle (en degrés)>)"
    std::string starten;
};
void getstartprog(eng::Object& o, const pyfunction& f, std::string& s, const std::string& module);
void getpwords(eng::Object& o, const pyfunction& f, std::vector<std::string>& v, const std::string& module);
void getrkeywords(eng::Object& o, const pyfunction& f, std::vector<ipython::keyword>& v, const std::string& module);

// The part's Python handlers, in stub order: getstartprog, addpfunctions, importloaded, getpwords,
// getrkeywords. feature(part) says whether the function exists now; the part's getstartprog says it too.
template <class P, class F>
void linkpython(substub& s, eng::Ref<P> self, const pyfunction& f, F feature) {
    s.sgetstartprog.add([self](std::string& t, const std::string& module) {
        if (self) self->getstartprog(t, module);
    });
    s.saddpfunctions.add([self, &f, feature](Quenlet::Machine& m, const std::string& module) {
        if (!self) return;
        self->machine = &m;
        names(self->object(), module, f.fn, self->fname, self->fname2);
        if (feature(*self.get())) Quenlet::Language::bind(m, self->fname, *self.get());
    });
    s.simportloaded.add([self](std::int32_t pos) {
        if (self && pos >= 0 && std::size_t(pos) < self->_importloaded.size()) self->_importloaded[std::size_t(pos)] = 1;
    });
    s.sgetpwords.add([self, &f, feature](std::vector<std::string>& v, const std::string& module) {
        if (self && feature(*self.get())) getpwords(self->object(), f, v, module);
    });
    s.sgetrkeywords.add([self, &f, feature](std::vector<ipython::keyword>& v, const std::string& module) {
        if (self && feature(*self.get())) getrkeywords(self->object(), f, v, module);
    });
}

// Slot `slot` of block `count` through the VM's evaluator.
double blockslot(interpretor& in, _iS& piS, std::int32_t count, std::uint32_t slot);

// The block handlers: one block line (kind "regular") while feature(part), and its execution on the
// part's own id: act(part, value of slot 1).
template <class P, class F, class L, class A>
void linkblock(substub& s, eng::Ref<P> self, F feature, L label, A act, bool clearios) {
    s.sgetscratchblockandcats.add([self, feature, label, clearios](std::int32_t& blkids, std::string&, std::string& blks) {
        if (!self) return;
        if (!feature(*self.get())) {
            if (clearios && self->mbs) self->mbs->ios = nullptr;
            return;
        }
        addblock(blks, "regular", std::uint32_t(blkids), label(*self.get()));
        self->scratchblockid = blkids;
        blkids += 1;
    });
    s.sexterncycle.add([self, feature, act](interpretor& in, std::uint32_t id, _iS& piS, std::int32_t& tobe,
                                            std::int32_t next, std::int32_t count) {
        if (!self || !feature(*self.get()) || id != std::uint32_t(self->scratchblockid)) return;
        if (next != -1) tobe = next;
        act(*self.get(), finite(blockslot(in, piS, count, 1)));
        if (count >= 0 && std::size_t(count) < piS._iSis.size()) piS._iSis[std::size_t(count)].stat = 0;
    });
}

// The pose piece handlers (length, packet, receive).
template <class P>
void linkpose(substub& s, eng::Ref<P> self) {
    s._externgetnetworkpacketlen.add([](bool, std::int32_t& len) { len += posepiecesize; });
    s._externgetnetworkpacket.add([self](eng::Bytes& b) {
        if (self) writepose(self->object(), b);
    });
    s._externreceivenetworkpacket.add([self](const eng::Bytes& b, std::int32_t& pos, std::int32_t len) {
        if (self) readpose(self->object(), b, pos, len);
    });
}

// Panel handlers without widgets (touis, touis2, fromuis, setauto, setmanu): parts whose panel shows
// nothing keep their places in the stub order.
void linkpanel(substub& s);

// Panel widgets (J's Text and Slider, found in the part's I/O template when the fields are unset).
void findwidgets(eng::Object& o, eng::Ref<eng::Component>& sl, eng::Ref<eng::Component>& txt);
void showvalue(const eng::Ref<eng::Component>& txt, double v);     // the value truncated toward zero
void mirror(const eng::Ref<eng::Component>& sl, double v);         // enable, set (no notify), disable
bool readslider(const eng::Ref<eng::Component>& sl, double& v);    // false without a slider
void enable(const eng::Ref<eng::Component>& sl, bool on);

// The panel handlers of a part with one value shown in txt and edited with sl: get() the shown value,
// set(v) what the slider writes.
template <class P, class G, class S>
void linkpanel(substub& s, eng::Ref<P> self, G get, S set) {
    s.sexterntouis.add([self, get] {
        if (self) showvalue(self->txt, get(*self.get()));
    });
    s.sexterntouis2.add([self, get] {
        if (self) mirror(self->sl, get(*self.get()));
    });
    s.sexternfromuis.add([self, set] {
        double v;
        if (self && readslider(self->sl, v)) set(*self.get(), finite(v));
    });
    s.ssetauto.add([self] {
        if (self) enable(self->sl, false);
    });
    s.ssetmanu.add([self] {
        if (self) enable(self->sl, true);
    });
}

// The object named `name` at or below o: a device whose devicename or a part whose subdevicename equals it
// ignoring case (ordinal), o first, then the children depth first; nullptr for an empty name or none.
eng::Object* getobjectfromname(eng::Object* o, const std::string& name);
// The dominant axis of v: 0 when |x| is above both others, 1 when |y| is, else 2 (ties give 2).
std::int32_t dominant(const eng::vec3& v);
// The axis in the frame local angles and positions are measured in: turned and scaled by the part's own
// local rotation and scale.
eng::vec3 localaxis(eng::Object& o, const eng::vec3& axis);

// Links joint j of the part on o to the object named `name` under root (an empty name: the parent's
// body), or to nothing with the missing-link message (messagekey + name + " : objet non trouvé", both
// translated). True when the link was made.
bool linknamed(eng::Joint& j, eng::Object& o, eng::Object* root, const std::string& name, const char* messagekey);

// The placement check with a cold start on acceptance (parent with a rigid body).
std::int32_t accept(eng::Object& o, std::string& error);

// spawned of the linking parts: the scales (and the axis) from the joint, then the placement check.
template <class P, class J, class A>
std::int32_t spawnedscales(P& p, J* j, A axis, std::string& error) {
    if (j) {
        p.massscale = j->massScale();
        p.massscaleparent = j->connectedMassScale();
        axis(p, j->axis());
    }
    return accept(p.object(), error);
}
// coldstart of the linking parts: both scales 0 become 1; the collider takes the mesh.
template <class P>
void coldstartscales(P& p) {
    if (p.massscale == 0 && p.massscaleparent == 0) p.massscale = p.massscaleparent = 1;
    collidermesh(p.object());
}

// The missing-link message (title "", button "OK"). Shown through onmessage when set, else logged.
inline std::function<void(const std::string&)> onmessage;
void message(const std::string& text);

}  // namespace partscaffold
