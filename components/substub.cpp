/*
 * Ties a device's parts to its msystem, its block interpreter and its Python runner. start()
 * repairs the object list gs and forwards the events of those components to the stub's own hooks;
 * the first update() with a filled list lets the parts add their handlers to these hooks. Two
 * countdowns then run coldstart and initialize over the parts, and the parts' panel rows are
 * gathered into the device's panel. During a run step() calls the hooks in a fixed order, with
 * either the program or the panel in charge.
 */
#include "components/substub.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "blocks/interpretor.h"
#include "components/scratchinterface.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/ui/events.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"
#include "localisation/language.h"
#include "python/adb.h"

namespace {

// No prefix and no padding: 0x2000 gives "2000". A 32-bit value needs at most 8 digits, so the
// buffer is large enough.
std::string hexupper(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

// The panel references stay null until initialize has found them, or for good on a device without
// a panel, so null is ignored here.
void setactive(const eng::Ref<eng::Object>& o, bool on) {
    if (o) o->setActive(on);
}

}  // namespace

// Keeps ASCII letters, lowered, and digits: "Robot-Arm 2" gives "robotarm2". Bytes of accented
// letters match no range and drop out, so names that differ only in such characters or in
// punctuation give the same module name, and a name without any letter or digit kept gives an
// empty one.
std::string substub::nametopythonclass(const std::string& s) {
    std::string out;
    for (char c : s) {
        char l = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) out += l;
    }
    return out;
}

msystem* substub::system() const { return dynamic_cast<msystem*>(M.get()); }
interpretor* substub::vm() const { return dynamic_cast<interpretor*>(INTER.get()); }
ipython* substub::runner() const { return dynamic_cast<ipython*>(IPY.get()); }

std::string substub::devicename() const {
    auto* d = object().get<midevice>();
    return d ? vantormain::tolanguagespecific2(d->devicename) : std::string();
}

std::string substub::modulename() const { return nametopythonclass(devicename()); }

void substub::start() {
    // A copy of a device (a stored scene's, made from the downloaded template) carries the template's list,
    // whose entries no longer name its own objects: its own tree takes its place, depth first, or its parts
    // would never be linked nor started.
    eng::Object& own = object();
    // A single dead or foreign entry is enough to rebuild the whole list. An empty list has no
    // such entry and stays empty.
    if (std::any_of(gs.begin(), gs.end(), [&](const eng::Ref<eng::Object>& r) { return !r || !r->isChildOf(own); })) {
        gs.clear();
        std::vector<eng::Object*> todo{&own};
        while (!todo.empty()) {
            eng::Object* o = todo.back();
            todo.pop_back();
            gs.push_back(o->ref());
            auto kids = o->children();
            // Pushed in reverse because the stack hands out the last one first: with children A
            // and B, A and all below it come before B.
            for (auto k = kids.rbegin(); k != kids.rend(); ++k) todo.push_back(*k);
        }
    }
    // Set again at each start(), ahead of the registered_ test: a second start repeats coldstart
    // on the first frame and initialize on the third, but adds no handler twice.
    pleasedocoldstart = 1;
    pleaseinitialize = 3;
    if (registered_) return;
    registered_ = true;
    eng::Object& r = object();
    auto* py = r.get<ipython>();
    if (!py) py = r.add<ipython>();
    IPY = py;
    auto* in = r.get<interpretor>();
    if (!in) in = r.add<interpretor>();
    INTER = in;
    // Looked up but not added, unlike the other two. Without an msystem the block of handlers
    // below is skipped and step() does nothing.
    M = r.get<msystem>();
    eng::Ref<substub> self(this);
    // Handlers hold a handle, not the pointer: a stub removed from the root leaves inert handlers behind.
    auto live = [self]() { return self.get(); };
    if (msystem* m = system()) {
        m->externprogmodechanged.add([live](bool on) {
            if (auto* s = live()) s->progrunning = on;
        });
        m->getscratchblockandcats.add([live](std::string& c, std::string& b) {
            if (auto* s = live()) s->ip_getscratchblocksandcats(c, b);
        });
        m->externwarmupeevent.add([live] {
            if (auto* s = live()) s->is_externwarmup();
        });
        m->externterminateevent.add([live] {
            if (auto* s = live()) s->is_externterminate();
        });
        m->externreset.add([live] {
            if (auto* s = live()) s->sexternreset.invoke();
        });
        m->externrestore.add([live] {
            if (auto* s = live()) restore(s->object());
        });
        m->externsaveinitial.add([live] {
            if (auto* s = live()) saveinitial(s->object());
        });
        // A stub that is gone answers with length 0 here and with an empty packet below.
        m->getnetworkpacketlen.add([live](bool fs) {
            auto* s = live();
            return s ? s->getnetworkpacketlen(fs) : 0;
        });
        m->getnetworkpacket.add([live] {
            auto* s = live();
            return s ? s->getnetworkpacket() : eng::Bytes{};
        });
        m->receivenetworkpacket.add([live](const eng::Bytes& b) {
            if (auto* s = live()) s->receivenetworkpacket(b);
        });
        m->externalexchange.add([live](const eng::Bytes& d) -> std::optional<eng::Bytes> {
            auto* s = live();
            return s ? s->externalexchange(d) : std::nullopt;
        });
    }
    // The call reaches the handlers of all linked parts; a part picks out its own blocks by id, as
    // the LEDs do with scratchblockid.
    in->externcycleevent.add([live](std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next, std::int32_t count) {
        if (auto* s = live())
            if (auto* v = s->vm()) s->sexterncycle.invoke(*v, id, piS, tobe, next, count);
    });
    in->externbvalueevent.add([live](std::uint32_t id, _iS& piS, bool& v, std::uint32_t pos, std::uint32_t vp) {
        if (auto* s = live())
            if (auto* i = s->vm()) s->sexternbvalue.invoke(*i, id, piS, v, pos, vp);
    });
    in->externvalueevent.add([live](std::uint32_t id, _iS& piS, double& v, std::uint32_t pos, std::uint32_t vp) {
        if (auto* s = live())
            if (auto* i = s->vm()) s->sexternvalue.invoke(*i, id, piS, v, pos, vp);
    });
    in->externdebuginfosevent.add([live](std::uint32_t id, std::vector<_iSi>& b, std::uint32_t pos, std::string& res) {
        if (auto* s = live())
            if (auto* i = s->vm()) s->sexterndebuginfos.invoke(*i, id, b, pos, res);
    });
    py->externgetpwords.add([live](std::vector<std::string>& v) {
        if (auto* s = live()) s->ip_getpwords(v);
    });
    py->externgetstartprog.add([live](std::string& v) {
        if (auto* s = live()) s->ip_getstartprog(v);
    });
    py->externgetimports.add([live](std::vector<std::string>& v) {
        if (auto* s = live()) s->ip_getimports(v);
    });
    py->externimportloaded.add([live](std::int32_t pos) {
        if (auto* s = live()) s->ip_importloaded(pos);
    });
    py->externaddpfunctions.add([live](Quenlet::Machine& m) {
        if (auto* s = live()) s->ip_addpfunctions(m);
    });
    py->externgetrkeywords.add([live](std::vector<ipython::keyword>& v) {
        if (auto* s = live()) s->ip_getrkeywords(v);
    });
    // The device recorded its own pose when it started, maybe before this hook was there: without the
    // parts' poses recorded now, the first Run would put every part at the origin (a device placed from
    // the browser or loaded with a scene is recorded by nobody else until it is edited).
    if (system()) saveinitial(r);
}

void substub::update() {
    // With an empty list neither the linking nor the countdowns begin; they wait until gs has an
    // entry.
    if (gs.empty()) return;
    if (!linkedgs_) {
        // Linking happens once, over the list as it stands in this frame.
        linkedgs_ = true;
        for (auto& r : gs)
            if (eng::Object* o = r.get())
                for (eng::Component* c : o->components())
                    if (auto* p = dynamic_cast<stubpart*>(c); p && !c->destroying()) linkpart(*p, *o);
    }
    loadframe();
}

// While the part links, packethookorder::linking holds its path of sibling indices from the
// device's root: child 2 of child 0 is collected as 2, 0 and reversed to {0, 2}. The device's root
// itself has an empty path.
void substub::linkpart(stubpart& p, eng::Object& o) {
    std::vector<std::int32_t> key;
    eng::Object* x = &o;
    for (; x && x != &object(); x = x->parent()) key.push_back(x->siblingIndex());
    if (x) std::reverse(key.begin(), key.end());
    else key = {INT32_MAX};  // not of this device: after its parts
    // The previous key is kept and put back afterwards, so a link made inside another one leaves
    // the outer key intact.
    auto was = std::exchange(packethookorder::linking, std::move(key));
    p.linkstub(*this);
    packethookorder::linking = std::move(was);
}

void substub::dropdestroyed() {
    // Goes from the end so that an erase does not shift entries still to be visited.
    for (std::size_t i = gs.size(); i-- > 0;)
        if (!gs[i].alive() || gs[i]->destroying()) gs.erase(gs.begin() + std::ptrdiff_t(i));
}

void substub::loadframe() {
    if (pleasedocoldstart > 0) {
        // The test sees the value before the decrement: a count of 3 is compared as 3, 2, 1 and
        // fires on the third frame, then rests at 0.
        if (pleasedocoldstart-- == 1) {
            // Objects may have gone since the list was built, and the loops must not call into
            // those being destroyed.
            dropdestroyed();
            for (auto& r : gs)
                if (auto* m = r ? r->get<msubsystem>() : nullptr) m->coldstart();
            vantormain::justloaded = false;
        }
    }
    if (pleaseinitialize > 0) {
        if (pleaseinitialize-- == 1) {
            dropdestroyed();
            for (auto& r : gs)
                if (auto* m = r ? r->get<msubsystem>() : nullptr) m->initialize();
            std::string cats, blks;
            // The two strings are thrown away. What counts is that the parts' handlers run and
            // store their block ids, which the cycle handlers need even if nobody has asked for
            // the block list yet.
            ip_getscratchblocksandcats(cats, blks);
            msystem* m = system();
            auto* rm = object().get<msubsystem>();
            if (m && rm && rm->ios) {
                m->ios = rm->ios;
                whenrun = rm->ios->child(0);
                anytime = rm->ios->child(1);
                // One running height for the whole tree: collectios takes it by reference and
                // lowers it after each part with a panel, so the rows stack downwards.
                double ypos = 200.0;
                collectios(object(), whenrun.get(), anytime.get(), ypos);
            }
        }
    }
}

// Two sources: if the device holds any scratchinterface, its program declares the categories and
// blocks; otherwise the parts do so through their hook. Lines are joined with \r\n, without one at
// the end.
void substub::ip_getscratchblocksandcats(std::string& cats, std::string& blks) {
    std::vector<scratchinterface*> parts;
    for (auto* p : object().getAllInChildren<scratchinterface>()) parts.push_back(p);
    if (!parts.empty()) {
        using Quenlet::AdbFunction;
        for (scratchinterface* p : parts) {
            if (p->scratchblockname.empty()) continue;
            auto* run = dynamic_cast<ipython*>(p->IPYforscratckblock.get());
            // The part's own runner serves when none is assigned; with neither, the next interface
            // is tried.
            if (!run) run = p->object().get<ipython>();
            if (!run) continue;
            run->prog = p->scratchblockname;
            AdbFunction::gvarp["mode"] = "0";
            // These lists are static and shared by all programs, so entries of an earlier run must
            // go before this one fills them.
            AdbFunction::clearLists();
            // The runner's statement budget ends a program that never does; its error shows as usual.
            if (run->pythonprepare("stubof " + object().name()) == 0)
                while (run->pythonstep()) {
                }
            for (std::size_t i = 0; i < AdbFunction::catlist.size(); ++i) {
                if (!cats.empty()) cats += "\r\n";
                // Name, id and colour: a first category "Motion" with colour 0xFF6699 gives
                // "Motion#2000#FF6699". The colour list may be shorter; missing entries become 0.
                cats += AdbFunction::catlist[i] + "#" + hexupper(std::uint32_t(i) + 0x2000) + "#" +
                        hexupper(i < AdbFunction::catcol.size() ? AdbFunction::catcol[i] : 0);
            }
            for (std::size_t i = 0; i < AdbFunction::blklist.size(); ++i) {
                if (!blks.empty()) blks += "\r\n";
                const std::int32_t t = i < AdbFunction::blktype.size() ? AdbFunction::blktype[i] : -1;
                if (t == 0) blks += "regular#";
                else if (t == 1) blks += "value#";
                else if (t == 2) blks += "bvalue#";
                // The category number gets the same 0x2000 offset as above, so block and category
                // lines match. Block ids count from 0x20000001: a first regular block in category
                // 1 begins "regular#2001#20000001#".
                blks += hexupper(std::uint32_t(AdbFunction::blklist[i]) + 0x2000) + "#" +
                        hexupper(0x20000001u + std::uint32_t(i)) + "#";
                // itemlist and itemblk run in parallel, the second naming the block each item
                // belongs to. The items of block i are joined in list order.
                for (std::size_t k = 0; k < AdbFunction::itemlist.size() && k < AdbFunction::itemblk.size(); ++k)
                    if (AdbFunction::itemblk[k] == std::int32_t(i)) blks += AdbFunction::itemlist[k];
                blks += "#" + hexupper(i < AdbFunction::blkbkcol.size() ? AdbFunction::blkbkcol[i] : 0) + "#" +
                        hexupper(i < AdbFunction::blktxcol.size() ? AdbFunction::blktxcol[i] : 0);
            }
            // The first program declares, as the VM runs the first: a second one adds nothing.
            break;
        }
        // Returns even if no program could be run: the parts' hook is not asked once an interface
        // exists.
        return;
    }
    if (object().get<midevice>()) {
        // Replaces whatever the strings held, unlike the branch above, which appends.
        cats = devicename() + "#2#ff6699";
        blks.clear();
        // Parts draw ids from this counter in the order their handlers run. A one-colour LED
        // followed by an RGB LED gets 0xE000000 and 0xE000001 for on and off, then 0xE000002 for
        // the colour. Each part keeps the id it drew, so every call renumbers them all.
        std::int32_t counter = 0xe000000;
        sgetscratchblockandcats.invoke(counter, cats, blks);
    }
}

void substub::ip_getimports(std::vector<std::string>& v) {
    // Exactly one import per device, its module name; the entries already in v are kept.
    _imports.assign(1, modulename());
    v.insert(v.end(), _imports.begin(), _imports.end());
}

void substub::ip_importloaded(std::int32_t pos) {
    // A position outside the list sets no flag, but the parts are told in either case.
    if (pos >= 0 && std::size_t(pos) < _importloaded.size()) _importloaded[std::size_t(pos)] = 1;
    simportloaded.invoke(pos);
}

void substub::ip_addpfunctions(Quenlet::Machine& m) { saddpfunctions.invoke(m, modulename()); }

void substub::ip_getpwords(std::vector<std::string>& v) {
    v = {modulename(), (language::newlang == "fr" ? "Bibilothèque pour " : "Library for ") + devicename()};
    sgetpwords.invoke(v, modulename());
}

void substub::ip_getrkeywords(std::vector<ipython::keyword>& v) {
    // The parts fill a list of their own, so they do not see or change what others have already
    // put into v.
    std::vector<ipython::keyword> mine;
    sgetrkeywords.invoke(mine, modulename());
    v.insert(v.end(), mine.begin(), mine.end());
}

void substub::ip_getstartprog(std::string& s) {
    s += (language::newlang == "fr" ? "#Script Python associé à " : "#Python script for ") + devicename() + "\n\n";
    // What the parts add comes after the heading and before the import line, which closes the
    // text.
    sgetstartprog.invoke(s, modulename());
    s += "\nimport " + modulename() + "\n";
}

void substub::is_externwarmup() {
    // Import flags do not carry over from the last run: a program has to load the module again.
    std::fill(_importloaded.begin(), _importloaded.end(), 0);
    // Each run begins in automatic mode, and the parts are told so before their warm-up handlers
    // run.
    setauto();
    setactive(whenrun, true);
    setactive(anytime, !vantormain::playermode);
    run = true;
    swarmup.invoke();
}

void substub::is_externterminate() {
    // Parts are told while run is still true. The anytime panel is left as it is; only the run
    // panel and the two mode images go.
    sterminate.invoke();
    run = false;
    setactive(autoimage, false);
    setactive(manualimage, false);
    setactive(whenrun, false);
}

// The flag changes before the hook, so the parts' handlers already find the new mode. From the
// next step() on, the panel drives the parts instead of the program.
void substub::setmanual() {
    manual = true;
    setactive(autoimage, false);
    setactive(manualimage, true);
    ssetmanu.invoke();
}

void substub::setauto() {
    manual = false;
    setactive(autoimage, true);
    setactive(manualimage, false);
    ssetauto.invoke();
}

// Walks the tree depth first and moves each part's rows from its template into the device's panel:
// the template's first child feeds whenrun, its second anytime. A null target is skipped.
void substub::collectios(eng::Object& g, eng::Object* targwhenrun, eng::Object* targanytime, double& ypos) {
    for (int i = 0; i < g.childCount(); ++i) {
        eng::Object* c = g.child(i);
        auto* ms = c->get<msubsystem>();
        if (ms && ms->ios) {
            eng::Object* templ = ms->ios.get();
            auto* tr = templ->get<eng::ui::RectTransform>();
            const double h = tr ? tr->rect().w : 0.0;
            auto move = [&](eng::Object* from, eng::Object* to) {
                // Runs backwards because setParent takes the row out of from; counting upwards
                // would skip every second one.
                for (int k = from->childCount(); k-- > 0;) {
                    eng::Object* row = from->child(k);
                    if (row->name() == "(itemname)")
                        if (auto* t = row->get<eng::ui::Text>(); t && c->get<misubdevice>())
                            t->setText(vantormain::tolanguagespecific2(c->get<misubdevice>()->subdevicename));
                    // Its place in the template is its place on the panel: the template hangs under the
                    // part in 3D, whose turn, stretch and position are no part of the row's layout.
                    row->setParent(to, false);
                    if (auto* rt = row->get<eng::ui::RectTransform>()) {
                        glm::vec2 p = rt->anchoredPosition();
                        rt->setAnchoredPosition(glm::vec2(p.x, p.y + float(ypos)));
                    }
                }
            };
            if (templ->childCount() >= 1 && targwhenrun) move(templ->child(0), targwhenrun);
            if (templ->childCount() >= 2 && targanytime) move(templ->child(1), targanytime);
            // The first two children of whenrun serve as the manual and the auto image.
            if (whenrun && whenrun->childCount() >= 1) manualimage = whenrun->child(0);
            if (whenrun && whenrun->childCount() >= 2) autoimage = whenrun->child(1);
            // With h = 60 the next part starts 80 lower, from 200 to 120; a port.io part takes
            // only 60 / 3 + 20 = 40.
            ypos -= ms->internalname == "port.io" ? h / 3 + 20 : h + 20;
        }
        collectios(*c, targwhenrun, targanytime, ypos);
    }
    // A click on the auto image switches to manual, on the manual image back to auto.
    eng::Ref<substub> self(this);
    auto clicks = [&](eng::Object* img, bool tomanual) {
        // This point is reached once per object of the recursion. The trigger marks an image as
        // already wired; without the test a single click would call the switch many times.
        if (!img || img->get<eng::ui::EventTrigger>()) return;
        img->add<eng::ui::EventTrigger>()->add(eng::ui::EventKind::PointerClick).addListener([self, tomanual](eng::ui::PointerEventData&) {
            if (!self) return;
            if (tomanual) self->setmanual();
            else self->setauto();
        });
    };
    clicks(autoimage.get(), true);
    clicks(manualimage.get(), false);
}

// Children are recorded before their parent; restore() goes the other way, so a child is put back
// under a parent already in place.
void substub::saveinitial(eng::Object& g) {
    for (int i = 0; i < g.childCount(); ++i) saveinitial(*g.child(i));
    if (auto* m = g.get<msubsystem>()) m->saveinitial();
}

void substub::restore(eng::Object& g) {
    if (auto* m = g.get<msubsystem>()) m->restore();
    for (int i = 0; i < g.childCount(); ++i) restore(*g.child(i));
}

void substub::step() {
    // Nothing moves outside a run, nor while multiuserclientconnected is 1 or more.
    if (vantormain::multiuserclientconnected >= 1 || !run) return;
    msystem* m = system();
    if (!m) return;
    const bool monitored = m->monitoredios;
    if (monitored) sexterntouis.invoke();
    // Manual mode ends the step here: the simulation hooks are not called, so the program's state
    // does not overwrite what the panel shows.
    if (manual) {
        if (monitored) sexternfromuis.invoke();
        return;
    }
    // The order matters: without a program the parts first reset their state, then sexternsim
    // shows it, and sexterntouis2 last copies the result to the panel.
    if (!progrunning) sexternsimnoprog.invoke();
    sexternsim.invoke();
    if (monitored) sexterntouis2.invoke();
}

std::int32_t substub::getnetworkpacketlen(bool forsending) {
    if (_externgetnetworkpacketlen.empty()) return 0;
    std::int32_t sum = 0;
    _externgetnetworkpacketlen.invoke(forsending, sum);
    // The extra 4 bytes are the length field itself: two one-colour LEDs give 8 + 4 = 12. Without
    // data no field is added, and a result of 0 or less means there is nothing to send.
    return sum > 0 ? sum + 4 : sum;
}

eng::Bytes substub::getnetworkpacket() {
    const std::int32_t len = getnetworkpacketlen(true);
    eng::Bytes b;
    if (len <= 0) return b;
    vantormain::push(b, len);
    // The handlers append without any separator, so the receiver's handlers must run in the same
    // order and read as many bytes as were written.
    _externgetnetworkpacket.invoke(b);
    return b;
}

void substub::receivenetworkpacket(const eng::Bytes& b) {
    if (b.size() < 4) return;
    std::int32_t pos = 0, len = 0;
    if (!vantormain::pop(b, pos, len) || len < 1) return;
    // A peer's length is only a claim: handlers never read past the bytes that arrived.
    const std::int32_t end = std::int32_t(std::min<std::size_t>(std::size_t(len), b.size()));
    _externreceivenetworkpacket.invoke(b, pos, end);
}

std::optional<eng::Bytes> substub::externalexchange(const eng::Bytes& datain) {
    eng::Bytes out;
    const std::int32_t len = getnetworkpacketlen(true);
    if (len > 0) vantormain::push(out, len);
    _externexternalexchange.invoke(datain, out);
    // An empty answer is still a value; only the forwarding handler in start() returns nullopt,
    // for a stub that is gone.
    return out;
}

const eng::reflect::Type* substub::reflectType() const { return eng::reflect::Registry::global().of<substub>(); }

void substub::registertypes() {
    // Later calls return at once, so the type is defined a single time however many callers
    // register it.
    static bool done = false;
    if (done) return;
    done = true;
    namespace r = eng::reflect;
    r::define<substub>("substub", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("gs", &substub::gs)
        .field("INTER", &substub::INTER)
        .field("IPY", &substub::IPY)
        .field("M", &substub::M)
        .field("_importloaded", &substub::_importloaded)
        .field("pleasedocoldstart", &substub::pleasedocoldstart)
        .field("pleaseinitialize", &substub::pleaseinitialize)
        .field("_imports", &substub::_imports)
        .field("run", &substub::run)
        .field("manual", &substub::manual)
        .field("progrunning", &substub::progrunning)
        .field("whenrun", &substub::whenrun)
        .field("anytime", &substub::anytime)
        .field("manualimage", &substub::manualimage)
        .field("autoimage", &substub::autoimage);
}
