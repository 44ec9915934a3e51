/*
 * Keeps an RGB LED's colour in ledcolor and pushes it to the material and beam through the shared
 * ledlook helpers. A block or a Python call goes through setpercent, which only stores; the next
 * automatic step shows the colour and then moves the panel sliders to it. In manual mode the
 * sliders colour the material and leave ledcolor alone, so the program's colour is back once
 * automatic mode returns. start() hooks the part's events and linkstub() the device's substub.
 */
#include "components/subledrgb.h"

#include "components/partvalues.h"
#include "components/subledonecolor.h"
#include "engine/ui/selectable.h"

namespace ps = partscaffold;
namespace pv = partvalues;

const std::vector<std::string>& subledrgb::savedtypes() {
    static const std::vector<std::string> v = ps::savelist({"eng.MeshFilter", "eng.MeshCollider"});
    return v;
}

const ps::pyfunction& subledrgb::pyfn() {
    static const ps::pyfunction f{
        "setcolor", "(100,0,0)",
        "(<R (de 0 à 100>,G (de 0 à 100), B (de 0 à 100))\nParamètre: défini la couleur de la led par ses trois "
        "composantes rouge, vert et bleu",
        "(< R(from 0 to 100 >, G(from 0 to 100), B(from 0 to 100))\nArguments: set the led color by defining the 3 "
        "components red, green and blue",
        "(<red>,<green>,<blue>)", "(<red>,<green>,<blue>)"};
    return f;
}

void subledrgb::show() { ledlook::show(led, vl, eng::toColor(ledcolor)); }

// Out-of-range values are clamped, not refused: -20 gives 0.0, 50 gives 0.5 and 250 gives 1.0,
// before the conversion to bytes.
void subledrgb::setpercent(std::int32_t r, std::int32_t g, std::int32_t b) {
    auto c = [](std::int32_t v) { return float(pv::clampi(v, 0, 100)) / 100.0f; };
    ledcolor = eng::toColor32({c(r), c(g), c(b), 1});
}

namespace {
// Null for an unset reference or a component that is no slider, so callers test the result.
eng::ui::Slider* slider(const eng::Ref<eng::Component>& c) { return dynamic_cast<eng::ui::Slider*>(c.get()); }
}  // namespace

void subledrgb::start() {
    props = ps::headrows(object(), false);
    componentstobesaved = savedtypes();
    auto* m = ledlook::start(*this);
    if (!m) return;
    eng::Ref<subledrgb> self(this);
    m->_externplay.add([self] {
        if (!self) return;
        // Each run begins and ends with black, so no colour of an earlier run is left over.
        self->ledcolor = {0, 0, 0, 255};
        self->show();
    });
    m->_externstop.add([self] {
        if (!self) return;
        self->ledcolor = {0, 0, 0, 255};
        ledlook::show(self->led, self->vl, {0, 0, 0, 1});
    });
    m->_externrefresh.add([self] {
        if (self) self->show();
    });
    m->_externinitialize.add([self] {
        if (!self) return;
        self->ledcolor.a = 255;
        // Shown dark while ledcolor keeps its red, green and blue; a later refresh shows them.
        ledlook::show(self->led, self->vl, {0, 0, 0, 1});
        ledlook::dropsecondchild(self->object());
    });
}

void subledrgb::getstartprog(std::string& prelude, const std::string& module) {
    ps::getstartprog(object(), pyfn(), prelude, module);
}

void subledrgb::linkstub(substub& s) {
    // Stops here when linkonce refuses, so the handlers below are not added a second time.
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<subledrgb> self(this);
    s.sgetscratchblockandcats.add([self](std::int32_t& blkids, std::string&, std::string& blks) {
        if (!self) return;
        ps::addblock(blks, "regular", std::uint32_t(blkids),
                     ps::tr("Défini la couleur") + " " + ps::forname(self->object()) + " " +
                         ps::tr("Rouge {V:100}%, Vert {V:100}%, Bleu {V:100}%"));
        // One block, so one id: it is kept for the cycle handler and the counter moves on by 1 for
        // the next part.
        self->scratchblockid = blkids;
        blkids += 1;
    });
    s.sexterncycle.add([self](interpretor& in, std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next,
                              std::int32_t count) {
        // Blocks of other parts arrive here as well and must pass through unchanged.
        if (!self || id != std::uint32_t(self->scratchblockid)) return;
        if (next != -1) tobe = next;
        auto slot = [&](std::uint32_t k) { return pv::truncint(ps::blockslot(in, piS, count, k)); };
        // The block's text has three value fields, each after a piece of text; they are read as
        // slots 1, 3 and 5, for red, green and blue.
        self->setpercent(slot(1), slot(3), slot(5));
        // Clears the state of the block's own entry, after checking that count is a valid index.
        if (count >= 0 && std::size_t(count) < piS._iSis.size()) piS._iSis[std::size_t(count)].stat = 0;
    });
    s.sexternsimnoprog.add([self] {
        if (self && !self->externaldriving) ledlook::show(self->led, self->vl, {0, 0, 0, 1}, false);
    });
    s.sexternsim.add([self] {
        if (self) self->show();
    });
    ps::linkpython(s, self, pyfn(), [](subledrgb&) { return true; });
    s.sexterntouis.add([] {});
    // Runs after sexternsim, so the sliders follow the colour just shown. Bytes become 0..1: 255
    // gives 1.0 and 51 gives 0.2. The silent setter moves a slider without telling its listeners.
    s.sexterntouis2.add([self] {
        if (!self) return;
        auto* r = slider(self->SLR);
        // The red slider's state stands for all three: it is read before the loop enables them and
        // given back to each afterwards. Without a red slider the others end up disabled.
        const bool was = r ? r->interactable() : false;
        const std::uint8_t v[3] = {self->ledcolor.r, self->ledcolor.g, self->ledcolor.b};
        const eng::Ref<eng::Component>* sl[3] = {&self->SLR, &self->SLG, &self->SLB};
        for (int i = 0; i < 3; ++i)
            if (auto* x = slider(*sl[i])) {
                x->setInteractable(true);
                x->setValueWithoutNotify(v[i] / 255.0f);
            }
        for (auto* x : sl)
            if (auto* y = slider(*x)) y->setInteractable(was);
    });
    s.sexternfromuis.add([self] {
        if (!self) return;
        auto* r = slider(self->SLR);
        auto* g = slider(self->SLG);
        auto* b = slider(self->SLB);
        // A colour needs all three channels; with one slider missing the look stays as it is.
        if (!r || !g || !b) return;
        // The sliders already deliver 0..1, so no scaling is needed. The beam is left out and
        // keeps its last colour.
        ledlook::show(self->led, self->vl, {r->value(), g->value(), b->value(), 1}, false);
    });
    // Used by both mode hooks below: the sliders answer the user in manual mode only. Each handler
    // holds its own copy of the lambda and so of the reference.
    auto enable = [self](bool on) {
        if (!self) return;
        for (auto* x : {&self->SLR, &self->SLG, &self->SLB})
            if (auto* y = slider(*x)) y->setInteractable(on);
    };
    s.ssetauto.add([enable] { enable(false); });
    s.ssetmanu.add([enable] { enable(true); });
}

std::optional<Quenlet::Value> subledrgb::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                               Quenlet::Args* positional, Quenlet::Kwargs* named) {
    if (!ps::checkcall(true, _importloaded, fname, name, positional, named, {3}, " expect 3 argument"))
        return std::nullopt;
    auto arg = [&](std::size_t i) { return pv::intor0(Quenlet::Language::argtext((*positional)[i])); };
    // Same clamp as for the blocks: setcolor(150,0,0) gives full red. The LED itself changes at
    // the next automatic step.
    setpercent(arg(0), arg(1), arg(2));
    return std::nullopt;
}

const eng::reflect::Type* subledrgb::reflectType() const { return eng::reflect::Registry::global().of<subledrgb>(); }

void subledrgb::registertypes() {
    auto b = eng::reflect::define<subledrgb>("subledrgb", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("ledcolor", &subledrgb::ledcolor)
                 .field("SLR", &subledrgb::SLR)
                 .field("SLG", &subledrgb::SLG)
                 .field("SLB", &subledrgb::SLB);
    ps::fields(b);
    // Registered after the scaffold's fields, the order in which the header declares them.
    b.field("led", &subledrgb::led).field("vl", &subledrgb::vl);
}
