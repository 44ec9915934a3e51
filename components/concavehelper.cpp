/*
 * Gives a concave body its colour and sends its pose to the other side of a network link. start
 * lists the editable properties and hooks the part to its base's events, while linkstub, once per
 * stub, adds three packet handlers. On sending, the length handler runs first and decides whether
 * the pose is left out; the packet handler then follows that decision through skip_ and records
 * what it wrote. lastv, lastq and lastsendtick therefore describe the last pose sent, not the last
 * frame.
 */
#include "components/concavehelper.h"

#include <cmath>

#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/render/renderers.h"

namespace ps = partscaffold;

const std::vector<std::string>& concavehelper::savedtypes() {
    static const std::vector<std::string> v = ps::savelist({"eng.MeshFilter", "eng.MeshCollider", "concavehelper"});
    return v;
}

// Compares each component with the last pose sent, so a slow drift adds up until it is sent. From
// the identity, a turn about one axis counts as rest until the sine of the half angle passes 0.1,
// about 11.5 degrees. The negated comparisons make a NaN count as movement.
bool concavehelper::unchanged(std::int32_t now) const {
    const eng::vec3 p = object().transform().position();
    const eng::quat q = object().transform().rotation();
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(p[i] - lastv[i]) <= 0.001f)) return false;
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(q[i] - lastq[i]) <= 0.1f)) return false;
    return eng::Clock::tickDiff(now, lastsendtick) <= vantormain::networkkeyframedelay;
}

void concavehelper::colour() {
    if (auto* r = object().get<eng::MeshRenderer>())
        if (auto m = r->material())
            vantormain::applymatcol(*m, shapecolor.r / 255.0f, shapecolor.g / 255.0f, shapecolor.b / 255.0f,
                                    shapecolor.a / 255.0f);
}

void concavehelper::start() {
    auto& g = eng::reflect::Registry::global();
    props = ps::headrows(object(), false);
    props.push_back(ps::row(object(), g.of<concavehelper>(), "shapecolor", "Couleur", "Color", 6, 0, 0));
    // All four channels at zero mean that no colour was chosen, so a fully transparent black does
    // not survive start.
    if (shapecolor == eng::Color32{0, 0, 0, 0}) shapecolor = initialcolor;
    colour();
    componentstobesaved = savedtypes();
    ps::start(*this);
    auto* m = mbs.get();
    if (!m) return;
    // The handlers hold a Ref and test it, because they can be called after the part is gone.
    eng::Ref<concavehelper> self(this);
    m->_externspawned.add([self](std::string& err) -> std::int32_t {
        return self ? ps::anyparentcheck(self->object(), err) : 0;
    });
    m->_externcoldstart.add([self] {
        if (self) ps::collidermesh(self->object());
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    m->_externplay.add([] {});
    m->_externstop.add([] {});
    m->_externrefresh.add([self] {
        if (self) self->colour();
    });
    m->_externinitialize.add([self] {
        if (self) self->colour();
    });
}

void concavehelper::linkstub(substub& s) {
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<concavehelper> self(this);
    substub* stub = &s;
    // The announced length always matches the pieces written: a resting body is left out only when
    // nothing else of the device sends, so the receiver never misreads another part's bytes.
    s._externgetnetworkpacketlen.add([self, stub](bool forsending, std::int32_t& len) {
        if (!self) return;
        // The count includes this handler, so 1 means that no other part announces a piece.
        const bool alone = stub->_externgetnetworkpacketlen.size() == 1;
        // With forsending false the piece is counted even at rest, and skip_ is cleared.
        self->skip_ = forsending && alone && self->unchanged(self->world().clock().tickMs());
        if (!self->skip_) len += ps::posepiecesize;
    });
    s._externgetnetworkpacket.add([self](eng::Bytes& b) {
        if (!self) return;
        if (self->skip_) {
            self->skip_ = false;
            return;
        }
        ps::writepose(self->object(), b);
        // Recorded only when a piece is really written; doing it for a skipped one would hide
        // drift and put off the key frame.
        self->lastv = self->object().transform().position();
        self->lastq = self->object().transform().rotation();
        self->lastsendtick = self->world().clock().tickMs();
    });
    s._externreceivenetworkpacket.add([self](const eng::Bytes& b, std::int32_t& pos, std::int32_t len) {
        if (self) ps::readpose(self->object(), b, pos, len);
    });
}

const eng::reflect::Type* concavehelper::reflectType() const {
    return eng::reflect::Registry::global().of<concavehelper>();
}

void concavehelper::registertypes() {
    auto b = eng::reflect::define<concavehelper>("concavehelper", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("shapecolor", &concavehelper::shapecolor)
                 .field("initialcolor", &concavehelper::initialcolor);
    ps::fields(b);
    b.field("lastv", &concavehelper::lastv).field("lastq", &concavehelper::lastq).field("lastsendtick", &concavehelper::lastsendtick);
}
