#pragma once
// robotlink: what every ready robot shares. A ready robot is one component on a device root; it finds the
// root's msystem, block VM and Python runner when it starts and adds its handlers to their hooks. Nothing
// here is a base class: each robot lists the handlers it has (robotlink::hooks) and calls the helpers
// below from its own handlers, so the robots' code reads the same way without tying them together.
//
//   robotlink::hooks<mbot> h;  h.warmup = &mbot::is_externwarmup; ...
//   robotlink::link(*this, h);                 // finds M, INTER, IPY and registers in the fixed order
//   int f = robotlink::prologue(calls(), modules(), _importloaded, name, positional, named);
//
// A robot's fields keep the names the stored format and the panels use: M, INTER, IPY, _importloaded,
// manual, manualimage, autoimage, sclm, scrm, link, unlink; the panel helpers are templates on them.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "blocks/interpretor.h"
#include "core/msystem.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/core/values.h"
#include "engine/ui/selectable.h"
#include "python/ifunction.h"
#include "python/ipython.h"

namespace robotlink {

// --- Hooks ---------------------------------------------------------------------------------------------

// The handlers a robot has; a null one is not registered. link() adds them in this order.
template <class R>
struct hooks {
    // msystem
    void (R::*restore)() = nullptr;
    void (R::*saveinitial)() = nullptr;
    void (R::*progmodechanged)(bool running) = nullptr;
    void (R::*getscratchblockandcats)(std::string& cats, std::string& blks) = nullptr;
    void (R::*warmup)() = nullptr;
    void (R::*terminate)() = nullptr;
    void (R::*reset)() = nullptr;
    bool (R::*load)(eng::Bytes& payload, std::int32_t& pos) = nullptr;
    bool (R::*save)(eng::Bytes& buff) = nullptr;
    void (R::*clone)(msystem& source) = nullptr;
    std::int32_t (R::*packetlen)(bool forsending) = nullptr;
    eng::Bytes (R::*packet)() = nullptr;
    void (R::*receive)(const eng::Bytes& b) = nullptr;
    std::optional<eng::Bytes> (R::*exchange)(const eng::Bytes& request) = nullptr;
    // interpretor
    void (R::*activation)(std::uint32_t id, _iS& piS, std::int32_t& tobeactivated, std::int32_t next,
                          std::int32_t index) = nullptr;
    void (R::*cycle)(std::uint32_t id, _iS& piS, std::int32_t& tobeactivated, std::int32_t next,
                     std::int32_t index) = nullptr;
    void (R::*value)(std::uint32_t id, _iS& piS, double& v, std::uint32_t index, std::uint32_t slot) = nullptr;
    void (R::*bvalue)(std::uint32_t id, _iS& piS, bool& v, std::uint32_t index, std::uint32_t slot) = nullptr;
    void (R::*debuginfos)(std::uint32_t id, std::vector<_iSi>& blocks, std::uint32_t index,
                          std::string& result) = nullptr;
    // ipython
    void (R::*pwords)(std::vector<std::string>& words) = nullptr;
    void (R::*startprog)(std::string& text) = nullptr;
    void (R::*imports)(std::vector<std::string>& modules) = nullptr;
    void (R::*importloaded)(std::int32_t module) = nullptr;
    void (R::*addpfunctions)(Quenlet::Machine& m) = nullptr;
    void (R::*rkeywords)(std::vector<ipython::keyword>& pairs) = nullptr;
    // called once at the end, so that a robot starts idle
    void (R::*runend)() = nullptr;
    // The handlers every robot words alike, taken from its fields where the robot names none: the run state
    // (progrunning), the palette (frcatdef, frblockdef), the Python words and start program by language
    // (pwordsfr/en, startpythonfr/en), the imports (_imports, _importloaded) and the rewrite pairs
    // (functions()).
    bool standard = false;
};


// --- Python module -------------------------------------------------------------------------------------

// One function of a robot's module: its call name ("mbot_mot"), the name programs write ("mbot.mot"), its
// argument count, the module it belongs to (index into the robot's modules) and, where the robot words it
// its own way, the text of its count error (a robot keeps its texts as they are, typos included).
struct function {
    std::string call;
    std::string shown;
    std::int32_t count = 0;
    std::size_t module = 0;
    std::string counterror;  // empty: shown + " expect no argument" / " expect 1 argument" / " expect N arguments"
};

// A module: the word of its import and the message of a call before that import in the current run.
struct module {
    std::string name;
    std::string notimported;  // "no mbot module imported"
};

std::string counterror(const function& f);

// The start of every Apply: raises "no <module> module imported" when the function's module (the first one
// when the name is unknown) was not imported in this run, then the count error for a wrong number of
// positional values or any named value. Returns the function's index, -1 for a name the robot does not know.
std::int32_t prologue(const std::vector<function>& fns, const std::vector<module>& modules,
                      const std::vector<std::int32_t>& importloaded, const std::string& name,
                      const Quenlet::Args* positional, const Quenlet::Kwargs* named);

// Argument i as a number: its text read with "." as the decimal separator; a text that is no number, 0.
double number(const Quenlet::Args* positional, std::size_t i);
// Argument i as a whole number (a decimal text such as "3.5" is no whole number: 0).
std::int32_t whole(const Quenlet::Args* positional, std::size_t i);

// Truncation toward zero then clamping, saturating (NaN 0, infinities to the bounds).
inline std::int32_t truncclamp(double v, std::int32_t lo, std::int32_t hi) {
    if (std::isnan(v)) return 0;
    if (v <= double(lo)) return lo;
    if (v >= double(hi)) return hi;
    return std::int32_t(std::trunc(v));
}
// Clamping of a real value (NaN 0).
inline double clamp(double v, double lo, double hi) {
    if (std::isnan(v)) return 0;
    return v < lo ? lo : v > hi ? hi : v;
}
// Truncation to an int32, saturating (NaN 0).
inline std::int32_t truncsat(double v) {
    return truncclamp(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

// Binds every call name of fns to the robot (Quenlet::Language::bind), in list order.
void bindall(Quenlet::Machine& m, eng::Component& robot, const std::vector<function>& fns);
// The rewrite pairs shown -> call, in list order.
void keywords(const std::vector<function>& fns, std::vector<ipython::keyword>& v);
// fr when the language is French, else en.
const std::vector<std::string>& bylanguage(const std::vector<std::string>& fr, const std::vector<std::string>& en);
const std::string& bylanguage(const std::string& fr, const std::string& en);
// A module word's position in imports (importloaded is indexed by it), -1 when not there.
void markimported(std::vector<std::int32_t>& importloaded, std::int32_t module);

// --- Blocks --------------------------------------------------------------------------------------------

// The palette: both texts are keys of the translation table, each language's palette one row.
void palette(const std::string& frcatdef, const std::string& frblockdef, std::string& cats, std::string& blks);
// Slot k of block index through the VM (0 for a block that is not there).
double slot(interpretor& in, _iS& piS, std::int32_t index, std::uint32_t k);
// The ending of a device command block: the next block is activated (unless -1) and the block's record
// gets run state 0, so the block completes in one cycle.
void endblock(_iS& piS, std::int32_t& tobeactivated, std::int32_t next, std::int32_t index);
// The option index of a list slot ("{V[a;b;c]:b}" holding "b" gives 1), -1 when its text is none of them.
std::int32_t option(_iS& piS, std::int32_t index, std::uint32_t k);

// --- Linking -------------------------------------------------------------------------------------------

// A robot with the fields the standard handlers read.
template <class R>
concept standardrobot = requires(R& r) {
    r.progrunning;
    r.frcatdef;
    r.frblockdef;
    r.pwordsfr;
    r.pwordsen;
    r.startpythonfr;
    r.startpythonen;
    r._imports;
    r._importloaded;
    R::functions();
};

// Finds msystem, interpretor and ipython on the robot's own object (into r.M, r.INTER, r.IPY), then adds
// the handlers. Each handler holds a handle: a robot removed from its root leaves inert handlers behind.
template <class R>
void link(R& r, const hooks<R>& h) {
    eng::Object& o = r.object();
    r.IPY = o.template get<ipython>();
    r.INTER = o.template get<interpretor>();
    r.M = o.template get<msystem>();
    eng::Ref<R> self(&r);
    auto* m = dynamic_cast<msystem*>(r.M.get());
    auto* in = dynamic_cast<interpretor*>(r.INTER.get());
    auto* py = dynamic_cast<ipython*>(r.IPY.get());
    if (m) {
        if (auto f = h.restore) m->externrestore.add([self, f] { if (self) (self.get()->*f)(); });
        if (auto f = h.saveinitial) m->externsaveinitial.add([self, f] { if (self) (self.get()->*f)(); });
        if (auto f = h.progmodechanged) m->externprogmodechanged.add([self, f](bool on) { if (self) (self.get()->*f)(on); });
        else if constexpr (standardrobot<R>) {
            if (h.standard) m->externprogmodechanged.add([self](bool on) { if (self) self->progrunning = on; });
        }
        if (auto f = h.getscratchblockandcats)
            m->getscratchblockandcats.add([self, f](std::string& c, std::string& b) { if (self) (self.get()->*f)(c, b); });
        else if constexpr (standardrobot<R>) {
            if (h.standard) m->getscratchblockandcats.add([self](std::string& c, std::string& b) {
                if (self) palette(self->frcatdef, self->frblockdef, c, b);
            });
        }
        if (auto f = h.warmup) m->externwarmupeevent.add([self, f] { if (self) (self.get()->*f)(); });
        if (auto f = h.terminate) m->externterminateevent.add([self, f] { if (self) (self.get()->*f)(); });
        if (auto f = h.reset) m->externreset.add([self, f] { if (self) (self.get()->*f)(); });
        if (auto f = h.load)
            m->externload.add([self, f](eng::Bytes& b, std::int32_t& pos) { return self ? (self.get()->*f)(b, pos) : true; });
        if (auto f = h.save) m->externsave.add([self, f](eng::Bytes& b) { return self ? (self.get()->*f)(b) : false; });
        if (auto f = h.clone) m->externclone.add([self, f](msystem& s) { if (self) (self.get()->*f)(s); });
        if (auto f = h.packetlen)
            m->getnetworkpacketlen.add([self, f](bool s) { return self ? (self.get()->*f)(s) : std::int32_t(0); });
        if (auto f = h.packet) m->getnetworkpacket.add([self, f] { return self ? (self.get()->*f)() : eng::Bytes{}; });
        if (auto f = h.receive) m->receivenetworkpacket.add([self, f](const eng::Bytes& b) { if (self) (self.get()->*f)(b); });
        if (auto f = h.exchange)
            m->externalexchange.add([self, f](const eng::Bytes& d) -> std::optional<eng::Bytes> {
                return self ? (self.get()->*f)(d) : std::nullopt;
            });
    }
    if (in) {
        if (auto f = h.activation)
            in->externcycleeventonactivation.add(
                [self, f](std::uint32_t id, _iS& s, std::int32_t& t, std::int32_t n, std::int32_t i) {
                    if (self) (self.get()->*f)(id, s, t, n, i);
                });
        if (auto f = h.cycle)
            in->externcycleevent.add([self, f](std::uint32_t id, _iS& s, std::int32_t& t, std::int32_t n, std::int32_t i) {
                if (self) (self.get()->*f)(id, s, t, n, i);
            });
        if (auto f = h.value)
            in->externvalueevent.add([self, f](std::uint32_t id, _iS& s, double& v, std::uint32_t i, std::uint32_t k) {
                if (self) (self.get()->*f)(id, s, v, i, k);
            });
        if (auto f = h.bvalue)
            in->externbvalueevent.add([self, f](std::uint32_t id, _iS& s, bool& v, std::uint32_t i, std::uint32_t k) {
                if (self) (self.get()->*f)(id, s, v, i, k);
            });
        if (auto f = h.debuginfos)
            in->externdebuginfosevent.add([self, f](std::uint32_t id, std::vector<_iSi>& b, std::uint32_t i, std::string& t) {
                if (self) (self.get()->*f)(id, b, i, t);
            });
    }
    if (py) {
        if (auto f = h.pwords) py->externgetpwords.add([self, f](std::vector<std::string>& v) { if (self) (self.get()->*f)(v); });
        else if constexpr (standardrobot<R>) {
            if (h.standard) py->externgetpwords.add([self](std::vector<std::string>& v) { if (self) v = bylanguage(self->pwordsfr, self->pwordsen); });
        }
        if (auto f = h.startprog) py->externgetstartprog.add([self, f](std::string& s) { if (self) (self.get()->*f)(s); });
        else if constexpr (standardrobot<R>) {
            if (h.standard) py->externgetstartprog.add([self](std::string& s) { if (self) s = bylanguage(self->startpythonfr, self->startpythonen); });
        }
        if (auto f = h.imports) py->externgetimports.add([self, f](std::vector<std::string>& v) { if (self) (self.get()->*f)(v); });
        else if constexpr (standardrobot<R>) {
            if (h.standard) py->externgetimports.add([self](std::vector<std::string>& v) {
                if (self) v.insert(v.end(), self->_imports.begin(), self->_imports.end());
            });
        }
        if (auto f = h.importloaded) py->externimportloaded.add([self, f](std::int32_t p) { if (self) (self.get()->*f)(p); });
        else if constexpr (standardrobot<R>) {
            if (h.standard) py->externimportloaded.add([self](std::int32_t p) { if (self) markimported(self->_importloaded, p); });
        }
        if (auto f = h.addpfunctions) py->externaddpfunctions.add([self, f](Quenlet::Machine& mm) { if (self) (self.get()->*f)(mm); });
        if (auto f = h.rkeywords)
            py->externgetrkeywords.add([self, f](std::vector<ipython::keyword>& v) { if (self) (self.get()->*f)(v); });
        else if constexpr (standardrobot<R>) {
            if (h.standard) py->externgetrkeywords.add([self](std::vector<ipython::keyword>& v) { if (self) keywords(R::functions(), v); });
        }
    }
    if (h.runend) (r.*(h.runend))();
}

// --- Panel ---------------------------------------------------------------------------------------------

void show(const eng::Ref<eng::Object>& o, bool on);
eng::ui::Scrollbar* scrollbar(const eng::Ref<eng::Component>& c);
// Writes a scrollbar's value with the bar enabled only while it is written, so the write is no user move.
void writebar(const eng::Ref<eng::Component>& c, float v);
float barvalue(const eng::Ref<eng::Component>& c);
void settext(const eng::Ref<eng::Component>& c, const std::string& s);

template <class R>
void setmanual(R& r) {
    r.manual = true;
    show(r.manualimage, true);
    show(r.autoimage, false);
    for (auto* b : {scrollbar(r.sclm), scrollbar(r.scrm)})
        if (b) b->setInteractable(true);
}
template <class R>
void setauto(R& r) {
    r.manual = false;
    show(r.manualimage, false);
    show(r.autoimage, true);
    for (auto* b : {scrollbar(r.sclm), scrollbar(r.scrm)})
        if (b) b->setInteractable(false);
}
template <class R>
void onlink(R& r) {
    show(r.link, true);
    show(r.unlink, false);
}
template <class R>
void onunlink(R& r) {
    show(r.link, false);
    show(r.unlink, true);
}
// While linked, a moved bar sets the other to its value.
template <class R>
void onbarchange(R& r, bool left) {
    if (!r.link || !r.link->activeSelf()) return;
    auto* moved = scrollbar(left ? r.sclm : r.scrm);
    auto* other = scrollbar(left ? r.scrm : r.sclm);
    if (moved && other && moved->value() != other->value()) other->setValueWithoutNotify(moved->value());
}
// Connects the panel's controls: a click on the auto image goes manual and back (the robot's setmanual and
// setauto), the link toggles, a moved bar moves the other while linked.
template <class R>
void wirepanel(R& r) {
    eng::Ref<R> self(&r);
    auto click = [](const eng::Ref<eng::Object>& o, std::function<void()> f) {
        if (!o) return;
        if (auto* b = o->get<eng::ui::Button>()) b->onClick.addListener([f] { f(); });
    };
    click(r.autoimage, [self] { if (self) self.get()->setmanual(); });
    click(r.manualimage, [self] { if (self) self.get()->setauto(); });
    click(r.link, [self] { if (self) onunlink(*self.get()); });
    click(r.unlink, [self] { if (self) onlink(*self.get()); });
    if (auto* b = scrollbar(r.sclm)) b->onValueChanged.addListener([self](float) { if (self) onbarchange(*self.get(), true); });
    if (auto* b = scrollbar(r.scrm)) b->onValueChanged.addListener([self](float) { if (self) onbarchange(*self.get(), false); });
}

// --- Sensors -----------------------------------------------------------------------------------------

// The distance in cm of the first layer-0 object on the beam from marker a towards marker b, at most reach
// units away; 400 when none or a marker is missing.
std::int32_t beamdistance(eng::Object& from, const eng::Ref<eng::Object>& a, const eng::Ref<eng::Object>& b,
                          float reach = 40.0f);

// --- Wheels ------------------------------------------------------------------------------------------

// A hinge joint's motor target velocity (degrees per second), its force and free spin kept.
void settarget(const eng::Ref<eng::Component>& hinge, float v);
float target(const eng::Ref<eng::Component>& hinge);

// --- Body colour ---------------------------------------------------------------------------------------

// The main colour of the first renderer of o and its children (inactive ones too, in order) whose material
// is named "body" (a trailing " (Instance)" cut off); opaque black with none.
eng::Color32 getbodycolor(eng::Object& o);
// Sets the main colour of every such renderer.
void dosetbodycolor(eng::Object& o, eng::Color32 c);
// Opens the colour picker on the current colour (chart shown, history not): live changes apply, a choice
// applies and marks the scene changed, a cancel puts saved back; interaction is off while it is open.
// applied(colour) is called after each apply (the robot raises its swatch flag there).
void setbodycolor(eng::Object& o, eng::Color32& saved, std::function<void(eng::Color32)> applied);

// --- Network packets -----------------------------------------------------------------------------------

// A received packet: at least 4 bytes, its first int32 the fixed size and equal to the byte count.
bool packetok(const eng::Bytes& b, std::int32_t fixed);
// Logs "packet len error" when the written size is not the announced one.
void packetcheck(const eng::Bytes& b, std::int32_t announced);
// A peer's pose: false for a non-finite position, or a non-finite or zero quaternion; the quaternion is
// normalised.
bool goodpose(const eng::vec3& p);
bool goodrotation(eng::quat& q);
// Colour bytes of a 0..1 colour: each channel clamped, times 255, rounded half to even.
eng::Color32 tobytes(const eng::Color& c);

}  // namespace robotlink
