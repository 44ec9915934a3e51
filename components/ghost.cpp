/*
 * Keeps a trail renderer and the body's mesh renderer in the part's colour, and decides when the
 * trail draws. start() settles the colour, builds the property rows and hooks handlers onto mbs;
 * the refresh handler pushes edited values out again through colour() and duration(). A reset goes
 * through inittrail(), which empties the trail and starts a countdown that update() runs down
 * before drawing resumes.
 */
#include "components/ghost.h"

#include "core/vantormain.h"
#include "engine/render/effects.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"

namespace ps = partscaffold;

const std::vector<std::string>& ghost::savedtypes() {
    static const std::vector<std::string> v = ps::savelist({"eng.MeshFilter", "ghost"});
    return v;
}

eng::TrailRenderer* ghost::trail() const { return object().get<eng::TrailRenderer>(); }

// Without a trail renderer this returns at once, so the body is not coloured either.
void ghost::colour() {
    auto* t = trail();
    if (!t) return;
    const eng::Color c = eng::toColor(shapecolor);
    t->startColor = t->endColor = c;
    // The trail's material takes the colour too, as its own instance (the item's material is shared).
    if (auto m = t->sharedMaterial()) {
        // Each call copies the material now on the trail, so applymatcol writes to the copy and
        // other users of the former one keep their colour.
        auto own = std::make_shared<eng::Material>(*m);
        vantormain::applymatcol(*own, c.r, c.g, c.b, c.a);
        t->setSharedMaterial(own);
    }
    // The body's material as every part colours it: a translucent colour blends.
    if (auto* r = object().get<eng::MeshRenderer>())
        if (auto mat = r->material()) vantormain::applymatcol(*mat, c.r, c.g, c.b, c.a);
}

void ghost::duration() {
    // NaN, an infinity, zero or a negative number gives a time of 0; 2.5 is passed on as it is.
    if (auto* t = trail()) t->time = std::isfinite(shapetracktime) && shapetracktime > 0 ? shapetracktime : 0;
}

void ghost::inittrail() {
    if (auto* t = trail()) {
        t->setEmitting(false);
        t->clear();
    }
    // update() lowers this before testing it, so emission comes back on the tenth update from
    // here; another reset meanwhile starts the count over.
    pleasestarttrail = 10;
}

void ghost::update() {
    if (pleasestarttrail > 0 && --pleasestarttrail == 0)
        if (auto* t = trail()) t->setEmitting(true);
    ps::linkframe(*this);
}

void ghost::start() {
    // Must come before colour(), which reads shapecolor for both trail and body.
    if (shapecolor == eng::Color32{0, 0, 0, 0}) shapecolor = initialcolor;
    colour();
    duration();
    namespace r = eng::reflect;
    const r::Type* me = r::Registry::global().of<ghost>();
    props = ps::headrows(object(), false);
    props.push_back(ps::row(object(), me, "shapecolor", "Couleur", "Color", 6, 0, 0));
    props.push_back(ps::row(object(), me, "shapetracktime", "Durée de la trace (s)", "Trail duration (s)", 1, 0, -1));
    componentstobesaved = savedtypes();
    ps::start(*this);
    auto* m = mbs.get();
    if (!m) return;
    // The handlers capture this Ref and test it before use, instead of a bare pointer that could
    // outlive the part.
    eng::Ref<ghost> self(this);
    m->_externspawned.add([self](std::string& err) -> std::int32_t { return self ? ps::accept(self->object(), err) : 0; });
    m->_externcoldstart.add([self] {
        if (self) ps::collidermesh(self->object());
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    m->_externplay.add([] {});
    m->_externstop.add([] {});
    m->_externrefresh.add([self] {
        if (!self) return;
        self->colour();
        self->duration();
    });
    m->_externinitialize.add([self] {
        if (!self) return;
        self->inittrail();
        self->colour();
        self->duration();
    });
}

void ghost::linkstub(substub& s) {
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<ghost> self(this);
    ps::linkpose(s, self);
    s.sexternreset.add([self] {
        if (self) self->inittrail();
    });
}

const eng::reflect::Type* ghost::reflectType() const { return eng::reflect::Registry::global().of<ghost>(); }

void ghost::registertypes() {
    auto b = eng::reflect::define<ghost>("ghost", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("shapecolor", &ghost::shapecolor)
                 .field("shapetracktime", &ghost::shapetracktime)
                 .field("initialcolor", &ghost::initialcolor)
                 .field("pleasestarttrail", &ghost::pleasestarttrail);
    ps::fields(b);
}
