/*
 * Gives cubes, spheres, strips and 3D texts a colour the user can edit, and texts their wording,
 * and carries both through save, load and clone. On awake each part hooks its load, save and clone
 * handlers into the msystem found among its parents. A body keeps its colour in its renderer's
 * material and reads it back from there, while text3d holds its own copy in textcolor. Setters
 * raise dirty flags, and the next update or fixedUpdate passes the change on to the UI. The picker
 * calls run in order: open, any number of changes, then confirm or cancel.
 */
#include "core/colourbody.h"

#include "core/msystem.h"
#include "core/text3d.h"
#include "core/vantormain.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/render/material.h"
#include "engine/render/effects.h"
#include "engine/render/renderers.h"
#include "engine/ui/graphic.h"

namespace r = eng::reflect;

namespace {
// Looks on the object itself first, then among its children. Null when no renderer is found or it
// has no material, so callers must check.
eng::Material* ownmaterial(eng::Object& o) {
    auto* rd = o.get<eng::Renderer>();
    if (!rd) rd = o.getInChildren<eng::Renderer>(true);
    if (!rd) return nullptr;
    return rd->material().get();
}

void setswatch(const eng::Ref<eng::Object>& swatch, eng::Color32 c) {
    if (auto* o = swatch.get())
        if (auto* img = o->get<eng::ui::Image>()) img->color = eng::toColor(c);
}

// One template serves the three body kinds: each is registered as its own type, but the fields are
// all members of the shared colourbody base.
template <class T>
void definebody(const char* name) {
    r::define<T>(name, r::Kind::Component)
        .template base<eng::Component>()
        .component()
        .template field<eng::Ref<eng::Object>>("bodycolor", &colourbody::bodycolor)
        .template field<bool>("uidirty", &colourbody::uidirty)
        .template field<bool>("run", &colourbody::run)
        .template field<bool>("manual", &colourbody::manual)
        .template field<eng::Color32>("saveColor", &colourbody::saveColor)
        .template field<eng::Ref<eng::Component>>("M", &colourbody::M);
}
}  // namespace

// Runs its definitions once; later calls return at the flag. Each reflectType below calls it
// first, so the types are in the registry before the lookup.
void colourbody::registertypes() {
    static bool done = false;
    if (done) return;
    done = true;
    definebody<cube>("cube");
    definebody<sphere>("sphere");
    definebody<strip>("strip");
    r::define<text3d>("text3d", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("M", &text3d::M)
        .field("thetext", &text3d::thetext)
        .field("textdirty", &text3d::textdirty)
        .field("anytime", &text3d::anytime)
        .field("uidirty", &text3d::uidirty)
        .field("textcolor", &text3d::textcolor)
        .field("TM", &text3d::TM)
        .field("IF", &text3d::IF)
        .field("saveColor", &text3d::saveColor);
}

// The base is not registered as a type of its own; the concrete kinds override this.
const r::Type* colourbody::reflectType() const { return nullptr; }
const r::Type* cube::reflectType() const {
    colourbody::registertypes();
    return r::Registry::global().of<cube>();
}
const r::Type* sphere::reflectType() const {
    colourbody::registertypes();
    return r::Registry::global().of<sphere>();
}
const r::Type* strip::reflectType() const {
    colourbody::registertypes();
    return r::Registry::global().of<strip>();
}
const r::Type* text3d::reflectType() const {
    colourbody::registertypes();
    return r::Registry::global().of<text3d>();
}

void colourbody::awake() {
    // Makes the first update paint the swatch with the material's current colour.
    uidirty = true;
    auto* m = object().getInParent<msystem>();
    M = m;
    // Without a parent system the part still works, but takes no part in save, load or clone.
    if (!m) return;
    m->externload.add([this](eng::Bytes& b, std::int32_t& pos) { return externload(b, pos); });
    m->externsave.add([this](eng::Bytes& b) { return externsave(b); });
    m->externclone.add([this](msystem& src) { externclone(src); });
}

// Reads the live material, so there is no second copy to keep in step. Opaque white stands in when
// there is no material.
eng::Color32 colourbody::bodycolour() const {
    auto* mat = ownmaterial(object());
    return mat ? eng::toColor32(mat->color()) : eng::Color32{255, 255, 255, 255};
}

void colourbody::dosetbodycolor(eng::Color32 c) {
    uidirty = true;
    if (auto* mat = ownmaterial(object()))
        vantormain::applymatcol(*mat, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// Remembers the colour from before the edit, which pickercancel puts back. pickerchange shows each
// choice at once, but only pickerconfirm marks the scene as changed.
void colourbody::openpicker() {
    saveColor = bodycolour();
    vantormain::pleasedisableinteract = true;
}
void colourbody::pickerchange(eng::Color32 c) { dosetbodycolor(c); }
void colourbody::pickerconfirm(eng::Color32 c) {
    dosetbodycolor(c);
    vantormain::scenechanged = true;
    vantormain::pleaseenableinteract = true;
}
void colourbody::pickercancel() {
    dosetbodycolor(saveColor);
    vantormain::pleaseenableinteract = true;
}

bool colourbody::externsave(eng::Bytes& buff) {
    // Length prefix: the byte count of the colour that follows. externload does not read it, so
    // pos must already be past it.
    vantormain::push(buff, std::int32_t(4));
    vantormain::push(buff, bodycolour());
    return true;
}

bool colourbody::externload(const eng::Bytes& buff, std::int32_t& pos) {
    eng::Color32 c;
    // A failed read leaves the current colour untouched.
    if (!vantormain::pop(buff, pos, c)) return false;
    dosetbodycolor(c);
    return true;
}

void colourbody::externclone(msystem& src) {
    // The same kind of body on the source: sphere to sphere, cube to cube.
    for (auto* other : src.object().getAllInChildren<colourbody>(true))
        if (typeid(*other) == typeid(*this)) {
            dosetbodycolor(other->bodycolour());
            return;
        }
}

void colourbody::update() {
    if (!uidirty) return;
    setswatch(bodycolor, bodycolour());
    uidirty = false;
}

// --- text3d ---

void text3d::awake() {
    uidirty = true;
    // A TM that is already set is kept; the children are searched only when it is empty.
    if (!TM.get()) TM = object().getInChildren<eng::TextMesh>(true);
    auto* m = object().getInParent<msystem>();
    M = m;
    if (!m) return;
    m->externload.add([this](eng::Bytes& b, std::int32_t& pos) { return externload(b, pos); });
    m->externsave.add([this](eng::Bytes& b) { return externsave(b); });
    m->externclone.add([this](msystem& src) { externclone(src); });
}

// textcolor is stored even when there is no mesh to colour, since saving, cloning and the picker
// all read it from there.
void text3d::dosettextcolor(eng::Color32 c) {
    textcolor = c;
    uidirty = true;
    if (auto* tm = dynamic_cast<eng::TextMesh*>(TM.get())) tm->setColor(eng::toColor(c));
}

// Raises textdirty only: the mesh follows on the next fixedUpdate, while the UI text is rewritten
// only when uidirty is set too.
void text3d::settext(const std::string& text) {
    thetext = text;
    textdirty = true;
}

void text3d::show(bool on) {
    if (auto* tm = TM.get()) tm->object().setActive(on);
}

void text3d::openpicker() {
    // Kept for pickercancel, as in colourbody.
    saveColor = textcolor;
    vantormain::pleasedisableinteract = true;
}
void text3d::pickerchange(eng::Color32 c) { dosettextcolor(c); }
void text3d::pickerconfirm(eng::Color32 c) {
    dosettextcolor(c);
    vantormain::scenechanged = true;
    vantormain::pleaseenableinteract = true;
}
void text3d::pickercancel() {
    dosettextcolor(saveColor);
    vantormain::pleaseenableinteract = true;
}

bool text3d::externsave(eng::Bytes& buff) {
    // The text varies in length, so the body is built apart first and its size written ahead of
    // it. The order, colour then text, must match externload.
    eng::Bytes body;
    vantormain::push(body, textcolor);
    vantormain::push(body, thetext);
    vantormain::push(buff, std::int32_t(body.size()));
    buff.insert(buff.end(), body.begin(), body.end());
    return true;
}

bool text3d::externload(const eng::Bytes& buff, std::int32_t& pos) {
    eng::Color32 c;
    if (!vantormain::pop(buff, pos, c)) return false;
    dosettextcolor(c);
    std::string s;
    // Reads the text through a copy of the position, so a failed read leaves pos where the colour
    // ended.
    std::int32_t p = pos;
    if (!vantormain::pop(buff, p, s)) return false;  // colour applied, text kept
    pos = p;
    thetext = s;
    textdirty = true;
    uidirty = true;
    return true;
}

void text3d::externclone(msystem& src) {
    auto* other = src.object().getInChildren<text3d>(true);
    if (!other) return;
    // This setter raises uidirty, so the text copied next reaches the UI as well as the mesh.
    dosettextcolor(other->textcolor);
    settext(other->thetext);
}

// The two flags are handled apart: the mesh shows thetext after tolanguagespecific2, while the UI
// text receives it unconverted.
void text3d::fixedUpdate() {
    if (textdirty) {
        textdirty = false;
        if (auto* tm = dynamic_cast<eng::TextMesh*>(TM.get())) tm->setText(vantormain::tolanguagespecific2(thetext));
    }
    if (uidirty) {
        if (auto* o = IF.get())
            if (auto* t = o->getInChildren<eng::ui::Text>(true)) t->setText(thetext);
        uidirty = false;
    }
}
