/*
 * Gives a device part one integer, stat, that block programs, text programs and panel widgets
 * share, with mode deciding who may write it. start() builds the property rows and the play
 * handler; linkstub() hooks the port into the device's stub. Blocks arrive through the cycle and
 * value handlers, program calls through Apply(), and the widgets through touis() and fromuis().
 * Block ids count from scratchblockid, so the handler that lists the blocks has to run before the
 * ids mean anything; likewise Apply() finds no name until saddpfunctions has filled fnames.
 */
#include "components/ioport.h"

#include "blocks/interpretor.h"
#include "components/partvalues.h"
#include "engine/core/object.h"
#include "engine/ui/selectable.h"
#include "engine/ui/graphic.h"
#include "localisation/language.h"

namespace ps = partscaffold;
namespace pv = partvalues;

namespace {

// One row per program function: its name, the signature shown in the start program, the argument
// text for the word list, and the help in French and English.
struct fninfo {
    const char* fn;
    const char* start;
    const char* snippet;
    const char* helpfr;
    const char* helpen;
};
// Indexed by ioport::fn, so the rows must stay in the order of that enum.
const fninfo infos[ioport::fcount] = {
    {"set", "(<stat (true or false)>)", "(true)", "(<état (true ou false)>)\nParamètre: défini l'état vrai ou faux",
     "(<stat (true or false)>)\nArgument: set stat true or false"},
    {"setmode", "(<0 for input or 1 for output)>)", "(1)",
     "(<mode (0 ou 1)>)\nParamètre: défini le mode : 0 pour entrée, 1 pour sortie",
     "(<mode)>)\nArgument: set mode: 0=input, 1=output"},
    {"get", "()", "()", "()\nParamètre: aucun, lit l'état booléen", "()\nArgument: none, read boolean stat"},
    {"setval", "(<value>)", "(0)", "(<valeur)>)\nParamètre: envoie une valeur numérique sur le port",
     "(<value)>)\nArgument: send numerical value to the port"},
    {"getval", "()", "()", "()\nParamètre: aucun, lit la valeur numérique", "()\nArgument: none, read numerical value"},
};

template <class W>
W* as(const eng::Ref<eng::Component>& c) {
    // Gives null for an empty reference as well as for a component of another type, so one test at
    // the caller covers both.
    return dynamic_cast<W*>(c.get());
}
void showw(const eng::Ref<eng::Component>& c, bool on) {
    if (c) c->object().setActive(on);
}
void settext(const eng::Ref<eng::Component>& c, std::int32_t v) {
    if (auto* t = as<eng::ui::Text>(c)) t->setText(std::to_string(v));
}

}  // namespace

bool ioport::offers(fn f) const {
    switch (f) {
        case fset: return _do;
        case fsetmode: return both();
        case fget: return _di;
        case fsetval: return _ao;
        case fgetval: return _ai;
        default: return false;
    }
}

// Counts the offered functions that come before f. With scratchblockid 40 and only _di and _do on,
// set is 40, setmode 41 and get 42, while setval and getval give -1.
std::int64_t ioport::blockid(fn f) const {
    if (!offers(f)) return -1;
    std::int64_t id = scratchblockid;
    for (int i = 0; i < f; ++i) id += offers(fn(i)) ? 1 : 0;
    return id;
}

void ioport::start() {
    auto& g = eng::reflect::Registry::global();
    const auto* me = g.of<ioport>();
    // Only the first of the head rows is kept; the port's own flags follow it.
    props = {ps::headrows(object(), false)[0]};
    props.push_back(ps::row(object(), me, "_di", "Entrée booléenne", "Boolean input", 2, 0, 0));
    props.push_back(ps::row(object(), me, "_do", "Sortie booléenne", "Boolean output", 2, 0, 0));
    props.push_back(ps::row(object(), me, "_ai", "Entrée numérique", "Numerical input", 2, 0, 0));
    props.push_back(ps::row(object(), me, "_ao", "Sortie numérique", "Numerical output", 2, 0, 0));
    props.push_back(ps::row(object(), me, "_elec", "Connexion électrique", "Electrical connection", 2, 0, 0));
    componentstobesaved = ps::savelist({"ioport"});
    ps::start(*this);
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<ioport> self(this);
    m->_externspawned.add([self](std::string& err) -> std::int32_t {
        return self ? ps::parentcheck(self->object(), err) : 0;
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    m->_externplay.add([self] {
        if (!self) return;
        // A port with outputs and no input would otherwise never drive anything.
        self->mode = (self->_do || self->_ao) && !(self->_di || self->_ai) ? 1 : 0;
        // Each run starts from 0, whatever the last one left in stat.
        self->stat = 0;
    });
}

// Shows the widgets that fit the mode and the flags, writes stat to the output widgets, and in
// mode 0 then reads stat back from the input widget.
void ioport::touis() {
    showw(_di_, mode == 0 && _di);
    showw(_ai_, mode == 0 && _ai);
    showw(_aitxt_, mode == 0 && _ai);
    showw(_do_, mode == 1 && _do);
    showw(_ao_, mode == 1 && _ao);
    showw(_aotxt_, mode == 1 && _ao);
    if (auto* t = as<eng::ui::Toggle>(_do_)) t->setIsOnWithoutNotify(stat != 0);
    if (auto* s = as<eng::ui::Scrollbar>(_ao_)) {
        // The bar is made interactable just for the write and then gets its former setting back,
        // so what ssetauto or ssetmanu chose still holds.
        const bool was = s->interactable();
        s->setInteractable(true);
        // Maps 0..255 onto the bar's 0..1, so a stat of 51 sets it to 0.2; fromuis() multiplies by
        // 255 to go back.
        s->setValueWithoutNotify(float(stat) / 255.0f);
        s->setInteractable(was);
    }
    settext(_aotxt_, stat);
    settext(_aitxt_, stat);
    if (mode == 0) {
        // Both inputs share stat, so with _ai on the slider decides and the boolean toggle is not
        // read.
        if (_ai) {
            if (auto* s = as<eng::ui::Slider>(_ai_)) {
                s->setInteractable(true);
                stat = pv::truncint(s->value());
            }
        } else if (auto* t = as<eng::ui::Toggle>(_di_)) {
            stat = t->isOn() ? 1 : 0;
        }
    }
}

// The opposite direction of touis(): the widgets are the source and stat the target. For inputs
// the choice rests on which widget is there, the slider first, and not on the flags; for outputs
// _ao goes before _do.
void ioport::fromuis() {
    if (mode != 1) {
        if (auto* s = as<eng::ui::Slider>(_ai_)) {
            stat = pv::truncint(s->value());
            settext(_aitxt_, stat);
        } else if (auto* t = as<eng::ui::Toggle>(_di_)) {
            stat = t->isOn() ? 1 : 0;
        }
    } else if (_ao) {
        if (auto* s = as<eng::ui::Scrollbar>(_ao_)) stat = pv::truncint(double(s->value()) * 255.0);
    } else if (_do) {
        if (auto* t = as<eng::ui::Toggle>(_do_)) stat = t->isOn() ? 1 : 0;
    }
}

// Adds one "# " line per offered function, its dotted name followed by the signature, so the
// program text lists the calls as comments.
void ioport::getstartprog(std::string& t, const std::string& module) {
    for (int f = 0; f < fcount; ++f) {
        if (!offers(fn(f))) continue;
        std::string a, b;
        ps::names(object(), module, infos[f].fn, a, b);
        t += "# " + b + infos[f].start + "\n";
    }
}

void ioport::linkstub(substub& s) {
    // Handlers are added only when linkonce() agrees; a second set on the same stub would run
    // every action twice.
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<ioport> self(this);
    s.sexterncycle.add([self](interpretor& in, std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next,
                              std::int32_t count) {
        if (!self) return;
        ioport& p = *self.get();
        // Widened to 64 bits so that the -1 of a function not offered matches no block: an id of
        // 0xFFFFFFFF becomes 4294967295 and not -1.
        const std::int64_t i = id;
        if (i != p.blockid(fset) && i != p.blockid(fsetmode) && i != p.blockid(fsetval)) return;
        // From here on the block is this port's. A next of -1 leaves tobe as the caller set it.
        if (next != -1) tobe = next;
        if (i == p.blockid(fsetmode)) {
            // Stays 0, the input mode, when count is out of range or the entry has no second
            // value.
            std::int32_t choice = 0;
            if (count >= 0 && std::size_t(count) < piS._iSis.size()) {
                const auto& c = piS._iSis[std::size_t(count)].pccvalues;
                if (c.size() > 1) choice = c[1];
            }
            p.mode = choice != 0 ? 1 : 0;
        } else if (p.mode == 1) {
            // Shared by the set and setval blocks. In mode 0 the block still completes, but stat
            // is left alone.
            p.stat = pv::truncint(ps::blockslot(in, piS, count, 1));
        }
        // This stat belongs to the interpreter's entry and not to the port; it is cleared in
        // either mode.
        if (count >= 0 && std::size_t(count) < piS._iSis.size()) piS._iSis[std::size_t(count)].stat = 0;
    });
    // A block that is not this port's leaves v untouched, as does the number handler below.
    s.sexternbvalue.add([self](interpretor&, std::uint32_t id, _iS&, bool& v, std::uint32_t, std::uint32_t) {
        if (self && std::int64_t(id) == self->blockid(fget)) v = self->stat != 0;
    });
    s.sexternvalue.add([self](interpretor&, std::uint32_t id, _iS&, double& v, std::uint32_t, std::uint32_t) {
        if (self && std::int64_t(id) == self->blockid(fgetval)) v = self->stat;
    });
    s.sgetscratchblockandcats.add([self](std::int32_t& blkids, std::string&, std::string& blks) {
        if (!self) return;
        ioport& p = *self.get();
        const std::string n = ps::displayname(p.object());
        const std::string sp = n.empty() ? "" : " " + n;
        const std::string pour = n.empty() ? "" : " " + ps::tr("pour") + " " + n;
        // Record the first id before blkids moves on. The blocks below must be added in the order
        // of the fn enum and under the same conditions as offers(), or blockid() would point at
        // the wrong block.
        p.scratchblockid = blkids;
        const std::string out = "#f06080#f0bf00", in = "#706025#e6bf4c";
        if (p._do)
            ps::addblock(blks, "regular", std::uint32_t(blkids++),
                         ps::tr("Met le port") + sp + " " + ps::tr("à") + " {V[0;1]:1}", out);
        if (p.both())
            ps::addblock(blks, "regular", std::uint32_t(blkids++),
                         ps::tr("Défini le port") + sp + " " + ps::tr("comme") + " {V[" + ps::tr("Entrée") + ";" +
                             ps::tr("Sortie") + "]:" + ps::tr("Sortie") + "}",
                         out);
        if (p._di) ps::addblock(blks, "bvalue", std::uint32_t(blkids++), ps::tr("Etat du port") + pour, in);
        if (p._ao)
            ps::addblock(blks, "regular", std::uint32_t(blkids++),
                         ps::tr("Met le port") + sp + " " + ps::tr("à la valeur") + " {V}", out);
        if (p._ai) ps::addblock(blks, "value", std::uint32_t(blkids++), ps::tr("Valeur du port") + pour, in);
    });
    s.sgetstartprog.add([self](std::string& t, const std::string& module) {
        if (self) self->getstartprog(t, module);
    });
    s.saddpfunctions.add([self](Quenlet::Machine& m, const std::string& module) {
        if (!self) return;
        self->machine = &m;
        // Names are filled in for all functions so that the index stays equal to fn, but only the
        // offered ones are bound to the machine.
        self->fnames.assign(fcount, "");
        self->fnames2.assign(fcount, "");
        for (int f = 0; f < fcount; ++f) {
            ps::names(self->object(), module, infos[f].fn, self->fnames[std::size_t(f)], self->fnames2[std::size_t(f)]);
            if (self->offers(fn(f))) Quenlet::Language::bind(m, self->fnames[std::size_t(f)], *self.get());
        }
        self->fname = self->fnames[0];
        self->fname2 = self->fnames2[0];
    });
    s.simportloaded.add([self](std::int32_t pos) {
        if (self && pos >= 0 && std::size_t(pos) < self->_importloaded.size()) self->_importloaded[std::size_t(pos)] = 1;
    });
    s.sgetpwords.add([self](std::vector<std::string>& v, const std::string& module) {
        if (!self) return;
        for (int f = 0; f < fcount; ++f) {
            if (!self->offers(fn(f))) continue;
            std::string a, b;
            ps::names(self->object(), module, infos[f].fn, a, b);
            // Two entries per function: first the call with sample arguments, then the same name
            // with its help text, in English for any language but "fr".
            v.push_back(b + infos[f].snippet);
            v.push_back(b + (language::newlang == "fr" ? infos[f].helpfr : infos[f].helpen));
        }
    });
    s.sgetrkeywords.add([self](std::vector<ipython::keyword>& v, const std::string& module) {
        if (!self) return;
        for (int f = 0; f < fcount; ++f) {
            if (!self->offers(fn(f))) continue;
            std::string a, b;
            ps::names(self->object(), module, infos[f].fn, a, b);
            v.push_back({b, a});
        }
    });
    s.sexterntouis.add([self] {
        if (self) self->touis();
    });
    s.sexterntouis2.add([self] {
        if (self) self->touis();
    });
    s.sexternfromuis.add([self] {
        if (self) self->fromuis();
    });
    // Both handlers below hold a copy of this lambda. It touches the output widgets only; touis()
    // itself switches the input slider on.
    auto enable = [self](bool on) {
        if (!self) return;
        if (auto* t = as<eng::ui::Toggle>(self->_do_)) t->setInteractable(on);
        if (auto* b = as<eng::ui::Scrollbar>(self->_ao_)) b->setInteractable(on);
    };
    s.ssetauto.add([enable] { enable(false); });
    s.ssetmanu.add([enable] { enable(true); });
}

// Finds the function by its bound name, has checkcall() vet the call, then acts on mode and stat.
// Getters return an int32; setters, refused calls and unknown names return nullopt.
std::optional<Quenlet::Value> ioport::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                            Quenlet::Args* positional, Quenlet::Kwargs* named) {
    for (int f = 0; f < fcount && std::size_t(f) < fnames.size(); ++f) {
        if (name != fnames[std::size_t(f)]) continue;
        const bool getter = f == fget || f == fgetval;
        if (!ps::checkcall(offers(fn(f)), _importloaded, fnames[std::size_t(f)], name, positional, named,
                           {getter ? 0u : 1u}, getter ? " expect no argument" : " expect 1 argument"))
            return std::nullopt;
        // Reading the first argument relies on checkcall() having accepted exactly one for a
        // setter.
        const std::string text = getter ? "" : Quenlet::Language::argtext((*positional)[0]);
        std::int32_t iv = 0;
        bool bv = false;
        switch (f) {
            case fset:
                // Outside mode 1 a set call is dropped without an error, just as setval is below.
                if (mode != 1) break;
                // The boolean reading is tried first, then the integer one, where any nonzero
                // number counts as 1; text that neither accepts leaves stat as it was.
                if (pv::parsebool(text, bv)) stat = bv ? 1 : 0;
                else if (pv::parseint(text, iv)) stat = iv != 0 ? 1 : 0;
                break;
            case fsetmode: mode = pv::intor0(text); break;
            case fget: return Quenlet::Value::int32(stat != 0 ? 1 : 0);
            case fsetval:
                if (mode == 1 && pv::parseint(text, iv)) stat = iv;
                break;
            case fgetval: return Quenlet::Value::int32(stat);
            default: break;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

const eng::reflect::Type* ioport::reflectType() const { return eng::reflect::Registry::global().of<ioport>(); }

// start() passes the names of the five flags to ps::row as strings, so renaming one here means
// renaming it there too.
void ioport::registertypes() {
    auto b = eng::reflect::define<ioport>("ioport", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("_di", &ioport::_di)
                 .field("_do", &ioport::_do)
                 .field("_ai", &ioport::_ai)
                 .field("_ao", &ioport::_ao)
                 .field("_elec", &ioport::_elec)
                 .field("mode", &ioport::mode)
                 .field("stat", &ioport::stat);
    ps::fields(b);
    b.field("_do_", &ioport::_do_)
        .field("_di_", &ioport::_di_)
        .field("_ao_", &ioport::_ao_)
        .field("_aotxt_", &ioport::_aotxt_)
        .field("_ai_", &ioport::_ai_)
        .field("_aitxt_", &ioport::_aitxt_);
}
