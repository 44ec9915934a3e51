/*
 * Gives a device's root part its editing rows, colour, mass rule, network pose and thumbnail.
 * start fills the rows, settles the colour, then adds handlers to mbs, through which spawning,
 * play, refresh and property queries come back to this object. linkstub does the same on the stub
 * for the pose packet and the device reset. The thumbnail is static, so loading one through the
 * file dialog and setvignette needs no body.
 */
#include "components/subbasicbody.h"

#include <cmath>

#include "components/subcustom.h"
#include "core/vantormain.h"
#include "core/uiprop.h"
#include "engine/core/log.h"
#include "engine/io/files.h"
#include "engine/io/image.h"
#include "engine/render/texture.h"
#include "engine/ui/graphic.h"
#include "engine/widgets/filedialog.h"
#include "localisation/language.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderers.h"

namespace ps = partscaffold;

const std::vector<std::string>& subbasicbody::savedtypes() {
    static const std::vector<std::string> v =
        ps::savelist({"eng.RigidBody", "eng.MeshFilter", "eng.MeshCollider", "subbasicbody"});
    return v;
}

// Channels go from 0..255 to 0..1, so the default 250, 198, 0, 255 arrives as about 0.98, 0.78, 0,
// 1. Without a renderer or a material nothing happens.
void subbasicbody::colour() {
    if (auto* r = object().get<eng::MeshRenderer>())
        if (auto m = r->material())
            vantormain::applymatcol(*m, shapecolor.r / 255.0f, shapecolor.g / 255.0f, shapecolor.b / 255.0f,
                                    shapecolor.a / 255.0f);
}

bool subbasicbody::setvignette(const eng::Bytes& png, std::string& error) {
    eng::image::Image img;
    if (!eng::image::decode(png, img, &error)) {
        eng::Log::warning(ps::tr("Impossible de charger la vignette") + " : " + error);
        return false;
    }
    // Nearest pixels onto 100 x 100, rows turned to the texture's bottom-up order.
    constexpr int n = 100;
    std::vector<eng::Color32> px(std::size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Integer scaling picks one source pixel per target pixel. For a 200 x 50 picture, x =
            // 99 reads column 198 and y = 0 reads row 99 * 50 / 100 = 49, the last one, so both
            // indices stay inside the source.
            const int sx = x * img.width / n, sy = (n - 1 - y) * img.height / n;
            const std::uint8_t* p = &img.rgba[(std::size_t(sy) * std::size_t(img.width) + std::size_t(sx)) * 4];
            px[std::size_t(y) * n + std::size_t(x)] = eng::Color32{p[0], p[1], p[2], p[3]};
        }
    auto t = std::make_shared<eng::Texture2D>(n, n);
    t->setPixels32(px);
    t->apply();
    vignette = t;
    // The edited row gets its own texture from the PNG bytes, not the 100 x 100 copy. If that load
    // fails, the row keeps its picture and the call still returns true.
    if (eng::Object* a = uiprop::activeo.get(); a && a->parent())
        if (auto* raw = a->parent()->getInChildren<eng::ui::RawImage>(true)) {
            auto shown = std::make_shared<eng::Texture2D>();
            if (shown->loadImage(png)) raw->texture = shown;
        }
    return true;
}

void subbasicbody::loadvignette(eng::World& w) {
    auto& d = eng::widgets::FileDialog::get(w);
    d.reset();
    d.filters = {".png"};
    d.language = language::newlang;
    d.title = ps::tr("Chargement d'une vignette (png 100x100)");
    d.selectLabel = ps::tr("Sélectionner");
    d.cancelLabel = ps::tr("Annuler");
    d.onSuccess = [](const eng::widgets::FileDialog::Result& r) {
        std::string err;
        if (auto bytes = eng::files::readBytes(r.path)) setvignette(*bytes, err);
        else eng::Log::warning(ps::tr("Impossible de charger la vignette") + " : cannot read " + r.path);
    };
    d.onCancel = [] {};
    d.open();
}

// Sets the flag both ways: a mass of 0.00005 makes the body kinematic, a mass of 1 makes it
// dynamic again. The play handler applies it.
void subbasicbody::massrule() {
    if (auto* b = object().get<eng::RigidBody>()) b->setIsKinematic(fixedmass(b->mass()));
}

void subbasicbody::start() {
    auto& g = eng::reflect::Registry::global();
    eng::Object& o = object();
    props = ps::rootrows(o);
    props.push_back(ps::row(o, g.find("eng.RigidBody"), "mass", "Masse (Kg)", "Mass (Kg)", 1, 0, -1));
    props.push_back(ps::row(o, g.of<msubsystem>(), "visibility", "Visible", "Visible", 2, 0, 0));
    props.push_back(ps::row(o, g.of<subbasicbody>(), "shapecolor", "Couleur", "Color", 6, 0, 0));
    // Four zero bytes mean "not set", so opaque black (0, 0, 0, 255) is kept. This must come
    // before colour(), which applies the value.
    if (shapecolor == eng::Color32{0, 0, 0, 0}) shapecolor = {250, 198, 0, 255};
    colour();
    componentstobesaved = savedtypes();
    ps::start(*this);
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<subbasicbody> self(this);
    // 0 accepts the spawn, -1 refuses it with the reason in err: a body has to be a root object.
    m->_externspawned.add([self](std::string& err) -> std::int32_t {
        if (!self || !self->object().parent()) return 0;
        err = ps::tr("Un corps ne doit pas avoir d'objet parent");
        return -1;
    });
    m->_externcoldstart.add([self] {
        if (self) ps::collidermesh(self->object());
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    m->_externplay.add([self] {
        if (!self || !self->object().get<eng::RigidBody>()) return;
        self->massrule();
        eng::Log::warning("reset velocity for body");
        ps::zerovel(self->object());
    });
    m->_externinitialize.add([self] {
        if (self) self->colour();
    });
    m->_externrefresh.add([self] {
        if (self) self->colour();
    });
}

void subbasicbody::linkstub(substub& s) {
    // The handlers below are appended, so passing this guard twice would put the pose into a
    // packet twice.
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<subbasicbody> self(this);
    // The body's piece is its world pose.
    s._externgetnetworkpacketlen.add([](bool, std::int32_t& len) { len += ps::posepiecesize; });
    s._externgetnetworkpacket.add([self](eng::Bytes& b) {
        if (!self) return;
        const eng::vec3 p = self->object().transform().position();
        const eng::quat q = self->object().transform().rotation();
        for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) vantormain::push(b, f);
    });
    // Reads seven floats in the order the sender pushes them. A piece that is too short leaves pos
    // alone; one holding a NaN or infinity is dropped after pos has moved past it, so the next
    // reader still starts at its own piece.
    s._externreceivenetworkpacket.add([self](const eng::Bytes& b, std::int32_t& pos, std::int32_t len) {
        if (!self || len - pos < ps::posepiecesize || pos < 0 || std::size_t(pos) + ps::posepiecesize > b.size()) return;
        float f[7];
        for (float& x : f) vantormain::pop(b, pos, x);
        for (float x : f)
            if (!std::isfinite(x)) return;
        // The constructor takes w first although w travels last: 0, 0, 0, 1 in the packet becomes
        // quat(1, 0, 0, 0).
        eng::quat q(f[6], f[3], f[4], f[5]);
        const float n = glm::length(q);
        // A length near zero cannot be normalised. Leaving before both setters means position and
        // rotation change together or not at all.
        if (!(n > 1e-6f)) return;
        self->object().transform().setPosition({f[0], f[1], f[2]});
        self->object().transform().setRotation(q / n);
    });
    // A device reset resets the downloaded content on or under the body, in the engine's order.
    s.sexternreset.add([self] {
        if (!self) return;
        for (auto* c : self->object().getAllInChildren<subcustom>(true)) c->reset();
    });
}

const eng::reflect::Type* subbasicbody::reflectType() const {
    return eng::reflect::Registry::global().of<subbasicbody>();
}

void subbasicbody::registertypes() {
    auto b = eng::reflect::define<subbasicbody>("subbasicbody", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("shapecolor", &subbasicbody::shapecolor);
    ps::fields(b);
}
