/*
 * Shows a single-colour LED's on/off flag, stat, as material and beam colours, and changes that
 * flag from blocks, Python calls and network packets. start() hooks the part's own events, and
 * linkstub() hooks the device's substub, whose step then calls the handlers. In automatic mode a
 * step shows stat and then copies it to the panel toggle; in manual mode the toggle sets the look
 * and stat stays as it was. The ledlook helpers are shared with the RGB LED. Handlers that touch
 * the part hold an eng::Ref and test it first, so they do nothing once the part is gone.
 */
#include "components/subledonecolor.h"

#include "components/partvalues.h"
#include "engine/render/effects.h"
#include "engine/render/renderers.h"
#include "engine/ui/selectable.h"

namespace ps = partscaffold;

namespace ledlook {

// The casts skip a null or wrongly typed component, so callers may pass an LED without a beam.
// With beam false the beam keeps the colour it had.
void show(const eng::Ref<eng::Component>& led, const eng::Ref<eng::Component>& vl, eng::Color c, bool beam) {
    if (auto* r = dynamic_cast<eng::Renderer*>(led.get()))
        if (auto m = r->material()) {
            m->setColor("_Color", c);
            m->setColor("_EmissionColor", c);
        }
    if (beam)
        if (auto* b = dynamic_cast<eng::LightBeam*>(vl.get())) b->color = c;
}

// References already set win over the search. The renderer must sit on the object itself, the beam
// may hang below it; if none is found, vl stays null, which show() accepts.
void find(eng::Object& o, eng::Ref<eng::Component>& led, eng::Ref<eng::Component>& vl) {
    if (!led)
        if (auto* r = o.get<eng::MeshRenderer>()) led = r;
    if (!vl)
        if (auto* b = o.getInChildren<eng::LightBeam>(true)) vl = b;
}

void dropsecondchild(eng::Object& o) {
    // Any other count leaves the children alone: a part with three keeps all three.
    if (o.childCount() != 2) return;
    eng::Object* c = o.child(1);
    if (!c->get<msubsystem>()) c->destroy();
}

}  // namespace ledlook

const std::vector<std::string>& subledonecolor::savedtypes() {
    static const std::vector<std::string> v = ps::savelist({"eng.MeshFilter", "eng.MeshCollider", "subledonecolor"});
    return v;
}

const ps::pyfunction& subledonecolor::pyfn() {
    static const ps::pyfunction f{"turnlight", "(true)",
                                  "(<état (true ou false)>)\nParamètre: défini l'état allumé ou éteint",
                                  "(<stat (true or false)>)\nArgument: set light on or off",
                                  "(<stat (true or false)>)", "(<stat (true or false)>)"};
    return f;
}

// Does not look at stat, so play and refresh can show the colour while the flag is false.
void subledonecolor::lit() { ledlook::show(led, vl, eng::toColor(ledcolor)); }
void subledonecolor::dark() { ledlook::show(led, vl, {0, 0, 0, 1}); }

void subledonecolor::start() {
    auto& g = eng::reflect::Registry::global();
    props = ps::headrows(object(), false);
    props.push_back(ps::row(object(), g.of<subledonecolor>(), "ledcolor", "Couleur", "Color", 6, 0, 0));
    componentstobesaved = savedtypes();
    auto* m = ledlook::start(*this);
    if (!m) return;
    eng::Ref<subledonecolor> self(this);
    m->_externplay.add([self] {
        if (!self) return;
        // The flag is off although the LED is lit below: the colour shows until the first
        // automatic step calls look(), which turns it dark unless a block or call has set stat.
        self->stat = false;
        if (auto* t = dynamic_cast<eng::ui::Toggle*>(self->TG.get())) t->setIsOnWithoutNotify(false);
        self->lit();
    });
    m->_externstop.add([self] {
        if (!self) return;
        self->stat = false;
        self->dark();
    });
    m->_externrefresh.add([self] {
        if (self) self->lit();
    });
    m->_externinitialize.add([self] {
        if (!self) return;
        // Forces full opacity, whatever alpha the stored colour had.
        self->ledcolor.a = 255;
        self->dark();
        ledlook::dropsecondchild(self->object());
    });
}

void subledonecolor::getstartprog(std::string& prelude, const std::string& module) {
    ps::getstartprog(object(), pyfn(), prelude, module);
}

void subledonecolor::linkstub(substub& s) {
    // Nothing is hooked when linkonce refuses. Handlers added twice would, for one, count and
    // write the packet's 4 bytes twice.
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<subledonecolor> self(this);
    // blkids is a running counter shared by the device's parts. This one takes two ids, the first
    // for on and the next for off, and must keep the first before moving the counter, since the
    // cycle handler recognises its blocks by it.
    s.sgetscratchblockandcats.add([self](std::int32_t& blkids, std::string&, std::string& blks) {
        if (!self) return;
        const std::string n = ps::displayname(self->object());
        ps::addblock(blks, "regular", std::uint32_t(blkids), ps::tr("Allume") + " " + n);
        ps::addblock(blks, "regular", std::uint32_t(blkids + 1), ps::tr("Eteint") + " " + n);
        self->scratchblockid = blkids;
        blkids += 2;
    });
    s.sexterncycle.add([self](interpretor&, std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next,
                              std::int32_t count) {
        if (!self) return;
        const std::uint32_t base = std::uint32_t(self->scratchblockid);
        // The hook passes on blocks of other parts too, so a foreign id must leave tobe and the
        // flag untouched.
        if (id != base && id != base + 1) return;
        // A next of -1 means no successor to set: tobe keeps its value.
        if (next != -1) tobe = next;
        self->stat = id == base;
        // This stat belongs to the block's entry in _iSis, not to the LED; count is range-checked
        // before it is used as an index.
        if (count >= 0 && std::size_t(count) < piS._iSis.size()) piS._iSis[std::size_t(count)].stat = 0;
    });
    // Runs before sexternsim in the same step, so without a running program the LED goes dark at
    // once.
    s.sexternsimnoprog.add([self] {
        if (self) self->stat = false;
    });
    s.sexternsim.add([self] {
        if (self) self->look();
    });
    ps::linkpython(s, self, pyfn(), [](subledonecolor&) { return true; });
    s.sexterntouis.add([] {});
    s.sexterntouis2.add([self] {
        if (!self) return;
        if (auto* t = dynamic_cast<eng::ui::Toggle*>(self->TG.get())) t->setIsOnWithoutNotify(self->stat);
    });
    // Only the look changes. As stat is not written, going back to automatic shows the program's
    // state again.
    s.sexternfromuis.add([self] {
        if (!self) return;
        if (auto* t = dynamic_cast<eng::ui::Toggle*>(self->TG.get())) t->isOn() ? self->lit() : self->dark();
    });
    s.ssetauto.add([self] {
        if (!self) return;
        if (auto* t = dynamic_cast<eng::ui::Toggle*>(self->TG.get())) t->setInteractable(false);
    });
    s.ssetmanu.add([self] {
        if (!self) return;
        if (auto* t = dynamic_cast<eng::ui::Toggle*>(self->TG.get())) t->setInteractable(true);
    });
    // The 4 must match the bytes written and read by the next two handlers, or the parts that
    // follow would read at the wrong offset.
    s._externgetnetworkpacketlen.add([](bool, std::int32_t& len) { len += 4; });
    s._externgetnetworkpacket.add([self](eng::Bytes& b) {
        const std::int32_t v = self && self->stat ? 1 : 0;
        // Lowest byte first: lit is sent as 1, 0, 0, 0.
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
    });
    s._externreceivenetworkpacket.add([self](const eng::Bytes& b, std::int32_t& pos, std::int32_t len) {
        // A packet too short for the value leaves stat and pos as they are; otherwise pos moves on
        // by 4, to where the next part's data starts.
        if (!self || len - pos < 4 || pos < 0 || std::size_t(pos) + 4 > b.size()) return;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(b[std::size_t(pos) + std::size_t(i)]) << (8 * i);
        pos += 4;
        self->stat = v != 0;
        self->look();
    });
}

std::optional<Quenlet::Value> subledonecolor::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                    Quenlet::Args* positional, Quenlet::Kwargs* named) {
    // The argument is read only after checkcall has accepted the call.
    if (!ps::checkcall(true, _importloaded, fname, name, positional, named, {1}, " expect 1 argument"))
        return std::nullopt;
    bool on = false;
    // An argument that does not parse as a boolean switches the LED off.
    if (!partvalues::parsebool(Quenlet::Language::argtext((*positional)[0]), on)) on = false;
    // Only the flag is set here; the colour follows when the next automatic step calls look().
    stat = on;
    return std::nullopt;
}

const eng::reflect::Type* subledonecolor::reflectType() const {
    return eng::reflect::Registry::global().of<subledonecolor>();
}

void subledonecolor::registertypes() {
    auto b = eng::reflect::define<subledonecolor>("subledonecolor", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("ledcolor", &subledonecolor::ledcolor)
                 .field("stat", &subledonecolor::stat)
                 .field("led", &subledonecolor::led)
                 .field("vl", &subledonecolor::vl)
                 .field("TG", &subledonecolor::TG);
    ps::fields(b);
}
