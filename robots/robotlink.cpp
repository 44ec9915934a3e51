/*
 * Shared helpers for robots that are driven from script calls, program blocks, panel widgets and
 * network packets. For a script call, prologue matches the name against the robot's function table
 * and returns its index, after which number and whole read the arguments. Block handlers read
 * inputs through slot and option and finish with endblock. The remaining helpers sit between the
 * robot and the engine: bars and texts, hinge motors, the distance beam, the body colour and
 * checks on received packets. Nothing is stored here; state lives in the arguments, the engine
 * objects and vantormain's flags.
 */
#include "robots/robotlink.h"

#include <cmath>

#include "core/vantormain.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/physics/joints.h"
#include "engine/physics/physicsworld.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/ui/graphic.h"
#include "engine/widgets/colorpicker.h"
#include "localisation/language.h"
#include "python/value.h"

namespace robotlink {

std::string counterror(const function& f) {
    if (!f.counterror.empty()) return f.counterror;
    if (f.count == 0) return f.shown + " expect no argument";
    if (f.count == 1) return f.shown + " expect 1 argument";
    return f.shown + " expect " + std::to_string(f.count) + " arguments";
}

// Returns the index in fns of the called function, or -1 for a name that is not in the table, so a
// caller must test for -1 before using it as an index.
std::int32_t prologue(const std::vector<function>& fns, const std::vector<module>& modules,
                      const std::vector<std::int32_t>& importloaded, const std::string& name,
                      const Quenlet::Args* positional, const Quenlet::Kwargs* named) {
    std::int32_t found = -1;
    for (std::size_t i = 0; i < fns.size(); ++i)
        if (fns[i].call == name) {
            found = std::int32_t(i);
            break;
        }
    // The import test comes first, whatever the name (the function's own module when it has one).
    const std::size_t mod = found >= 0 ? fns[std::size_t(found)].module : 0;
    // An unknown name is tested against module 0. A module with no entry in importloaded counts as
    // not imported, and an empty module list skips the test.
    if (mod < modules.size() && (mod >= importloaded.size() || importloaded[mod] == 0))
        Quenlet::typeError(modules[mod].notimported);
    if (found < 0) return -1;
    const function& f = fns[std::size_t(found)];
    const std::size_t n = positional ? positional->size() : 0;
    // A missing positional list counts as zero arguments, so it suits a function whose count is 0.
    // Named arguments are refused whatever the count.
    if (n != std::size_t(f.count) || (named && !named->empty())) Quenlet::typeError(counterror(f));
    return found;
}

// A missing, unparsable or non-finite argument reads as 0, so callers get a finite number without
// checking: "2.5" gives 2.5, while "2,5" gives 0.
double number(const Quenlet::Args* positional, std::size_t i) {
    if (!positional || i >= positional->size()) return 0;
    const std::string t = Quenlet::plainText((*positional)[i]);
    // "." only: a comma is no decimal separator here.
    if (t.find(',') != std::string::npos) return 0;
    auto v = eng::text::parseDouble(t);
    return v && std::isfinite(*v) ? *v : 0;
}

std::int32_t whole(const Quenlet::Args* positional, std::size_t i) {
    if (!positional || i >= positional->size()) return 0;
    auto v = eng::text::parseInt32(Quenlet::plainText((*positional)[i]));
    return v ? *v : 0;
}

void bindall(Quenlet::Machine& m, eng::Component& robot, const std::vector<function>& fns) {
    for (const auto& f : fns) Quenlet::Language::bind(m, f.call, robot);
}

// The shown name is the one used in error messages; the call name is the one bindall registers and
// prologue matches.
void keywords(const std::vector<function>& fns, std::vector<ipython::keyword>& v) {
    for (const auto& f : fns) v.push_back({f.shown, f.call});
}

const std::vector<std::string>& bylanguage(const std::vector<std::string>& fr, const std::vector<std::string>& en) {
    return language::newlang == "fr" ? fr : en;
}
const std::string& bylanguage(const std::string& fr, const std::string& en) {
    return language::newlang == "fr" ? fr : en;
}

// Sets the flag that prologue tests. An index outside the list is ignored.
void markimported(std::vector<std::int32_t>& importloaded, std::int32_t module) {
    if (module >= 0 && std::size_t(module) < importloaded.size()) importloaded[std::size_t(module)] = 1;
}

void palette(const std::string& frcatdef, const std::string& frblockdef, std::string& cats, std::string& blks) {
    cats = language::gettranslation(frcatdef);
    blks = language::gettranslation(frblockdef);
}

double slot(interpretor& in, _iS& piS, std::int32_t index, std::uint32_t k) {
    if (index < 0 || std::size_t(index) >= piS._iSis.size()) return 0;
    return in.computevalue(piS, std::uint32_t(index), k);
}

void endblock(_iS& piS, std::int32_t& tobeactivated, std::int32_t next, std::int32_t index) {
    // With next at -1 the caller's tobeactivated stays as it was. This comes before the index
    // test, so the following block is still chosen when index is out of range.
    if (next != -1) tobeactivated = next;
    if (index < 0 || std::size_t(index) >= piS._iSis.size()) return;
    _iSi record = piS._iSis[std::size_t(index)];
    interpretor::setstat(record.stat, 0);
    piS._iSis[std::size_t(index)] = std::move(record);
}

// Gives the position of the block's chosen value in its option list, or -1 when there is no such
// list or value. For the label "go {V[a;b;c]:x}", part 0 is "go " and part 1 the braces; with k =
// 1 and values[1] equal to "c", the result is 2.
std::int32_t option(_iS& piS, std::int32_t index, std::uint32_t k) {
    if (index < 0 || std::size_t(index) >= piS._iSis.size()) return -1;
    const _iSi& b = piS._iSis[std::size_t(index)];
    if (k >= b.values.size()) return -1;
    // The label part "{V[a;b;c]:x}": the k-th part counting text and value parts.
    std::vector<std::string> parts;
    const std::string& s = b.name;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '{') {
            const auto e = s.find('}', i);
            // An unclosed brace ends the split, and the parts found before it remain usable.
            if (e == std::string::npos) break;
            parts.push_back(s.substr(i, e - i + 1));
            i = e + 1;
        } else {
            const auto e = s.find('{', i);
            parts.push_back(s.substr(i, e == std::string::npos ? std::string::npos : e - i));
            i = e == std::string::npos ? s.size() : e;
        }
    }
    if (k >= parts.size()) return -1;
    const std::string& p = parts[k];
    const auto lb = p.find('['), rb = p.find(']');
    if (lb == std::string::npos || rb == std::string::npos || rb < lb) return -1;
    const std::string list = p.substr(lb + 1, rb - lb - 1);
    std::int32_t n = 0;
    std::size_t from = 0;
    while (true) {
        const auto semi = list.find(';', from);
        // The last entry has no semicolon after it, so it is compared up to the end of the list
        // before the search gives up.
        if (list.substr(from, semi == std::string::npos ? std::string::npos : semi - from) == b.values[k]) return n;
        if (semi == std::string::npos) return -1;
        from = semi + 1;
        ++n;
    }
}

void show(const eng::Ref<eng::Object>& o, bool on) {
    if (o && o->activeSelf() != on) o->setActive(on);
}

eng::ui::Scrollbar* scrollbar(const eng::Ref<eng::Component>& c) { return dynamic_cast<eng::ui::Scrollbar*>(c.get()); }

// Moves the bar without notifying its listeners, so a value set by code is not taken for a user's
// drag. The bar is made interactable only for the write, then gets its former state back. A
// non-finite value becomes 0.5, which is also what barvalue reports for a missing bar.
void writebar(const eng::Ref<eng::Component>& c, float v) {
    auto* b = scrollbar(c);
    if (!b) return;
    const bool was = b->interactable();
    b->setInteractable(true);
    b->setValueWithoutNotify(std::isfinite(v) ? v : 0.5f);
    b->setInteractable(was);
}

float barvalue(const eng::Ref<eng::Component>& c) {
    auto* b = scrollbar(c);
    return b ? b->value() : 0.5f;
}

void settext(const eng::Ref<eng::Component>& c, const std::string& s) {
    if (auto* t = dynamic_cast<eng::ui::Text*>(c.get()); t && t->text() != s) t->setText(s);
}

std::int32_t beamdistance(eng::Object& from, const eng::Ref<eng::Object>& a, const eng::Ref<eng::Object>& b,
                          float reach) {
    if (!a || !b) return 400;
    const eng::vec3 origin = a->transform().position();
    eng::vec3 dir = b->transform().position() - origin;
    const float len = glm::length(dir);
    // Markers at nearly the same place give a zero direction instead of a division by almost
    // nothing.
    dir = len <= 1e-5f ? eng::vec3(0.0f) : dir / len;
    eng::RaycastHit hit;
    if (from.world().service<eng::PhysicsWorld>().raycast(eng::Ray{origin, dir}, hit, reach, 1u))
        return truncsat(double(hit.distance) * 10.0);
    return 400;
}

void settarget(const eng::Ref<eng::Component>& hinge, float v) {
    auto* j = dynamic_cast<eng::HingeJoint*>(hinge.get());
    if (!j) return;
    eng::JointMotor m = j->motor();
    // The motor is written back only when the target changes, so this can be called every step.
    // The other motor settings are kept, as the whole struct is read first.
    if (m.targetVelocity == v) return;
    m.targetVelocity = v;
    j->setMotor(m);
}

float target(const eng::Ref<eng::Component>& hinge) {
    auto* j = dynamic_cast<eng::HingeJoint*>(hinge.get());
    return j ? j->motor().targetVelocity : 0.0f;
}

namespace {

// Accepts "body" and "body (Instance)": one such suffix is removed before the exact,
// case-sensitive comparison.
bool isbody(const eng::Material& m) {
    std::string n = m.name();
    const std::string inst = " (Instance)";
    if (n.size() >= inst.size() && n.compare(n.size() - inst.size(), inst.size(), inst) == 0)
        n.erase(n.size() - inst.size());
    return n == "body";
}

}  // namespace

// Reads the first matching material, whereas dosetbodycolor writes to all of them. Without a match
// the result is opaque black.
eng::Color32 getbodycolor(eng::Object& o) {
    for (auto* r : o.getAllInChildren<eng::Renderer>(true))
        if (auto m = r->sharedMaterial(); m && isbody(*m)) return eng::toColor32(r->material()->color());
    return {0, 0, 0, 255};
}

void dosetbodycolor(eng::Object& o, eng::Color32 c) {
    for (auto* r : o.getAllInChildren<eng::Renderer>(true))
        if (auto m = r->sharedMaterial(); m && isbody(*m))
            vantormain::applymatcol(*r->material(), c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

void setbodycolor(eng::Object& o, eng::Color32& saved, std::function<void(eng::Color32)> applied) {
    saved = getbodycolor(o);
    vantormain::pleasedisableinteract = true;
    eng::Ref<eng::Object> self(&o);
    // The callbacks run after this function has returned, so they keep their own copy of the old
    // colour rather than the caller's saved reference. Likewise they hold the object through a Ref
    // and do nothing once it is empty.
    const eng::Color32 back = saved;
    auto apply = [self, applied](eng::Color32 c) {
        if (!self) return;
        dosetbodycolor(*self.get(), c);
        if (applied) applied(c);
    };
    eng::widgets::ColorPicker::open(
        o.world(), saved, true, false, apply,
        [apply](eng::Color32 c) {
            apply(c);
            vantormain::scenechanged = true;
            vantormain::pleaseenableinteract = true;
        },
        [apply, back] {
            apply(back);
            vantormain::pleaseenableinteract = true;
        });
}

// The length at the head of the packet must equal both the expected size and the real one. With
// fixed at 96, a 96-byte buffer announcing 96 passes, and one cut to 95 bytes fails.
bool packetok(const eng::Bytes& b, std::int32_t fixed) {
    if (b.size() < 4) return false;
    std::int32_t pos = 0, len = 0;
    if (!vantormain::pop(b, pos, len)) return false;
    return len == fixed && std::size_t(len) == b.size();
}

// Only logs a mismatch; the caller carries on with the packet.
void packetcheck(const eng::Bytes& b, std::int32_t announced) {
    if (std::int64_t(b.size()) != announced) eng::Log::warning("packet len error");
}

bool goodpose(const eng::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Normalises q in place when it returns true and leaves it untouched otherwise: a z of 2 with the
// rest 0 becomes a z of 1.
bool goodrotation(eng::quat& q) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) return false;
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Finite components can still overflow when squared, hence the second test on the length.
    if (!(n > 1e-6f) || !std::isfinite(n)) return false;
    q = eng::quat(q.w / n, q.x / n, q.y / n, q.z / n);
    return true;
}

eng::Color32 tobytes(const eng::Color& c) {
    auto ch = [](float v) {
        // Written as a negation so that NaN also becomes 0, which keeps the cast to a byte in
        // range. A channel of 0.5 gives 127.5, rounded to 128.
        if (!(v > 0)) v = 0;
        if (v > 1) v = 1;
        return std::uint8_t(std::nearbyint(double(v) * 255.0));  // the default rounding: half to even
    };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

}  // namespace robotlink
