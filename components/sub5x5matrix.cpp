/*
 * Shows text and icons on a grid of 25 LEDs. Blocks and the Python functions end in showicon,
 * which draws at once, or in showtext, which only stores the text; update then calls stepdisplay
 * to draw it character by character, or column by column when scrolling. A non-empty tobedisplayed
 * means a text is in progress, and the two position counters say how far it has got, so they are
 * reset together with it. Drawing goes through setled, which keeps the logical grid and the LED
 * materials in step.
 */
#include "components/sub5x5matrix.h"

#include "blocks/interpretor.h"
#include "components/ledfont.h"
#include "components/partvalues.h"
#include "components/subledonecolor.h"
#include "engine/core/world.h"
#include "engine/render/effects.h"
#include "engine/render/renderers.h"
#include "localisation/language.h"

namespace ps = partscaffold;
namespace pv = partvalues;

namespace {
// The values index fnnames, fnames, fnames2 and the help tables in linkstub, so a new function
// needs an entry in the same place in each table, before fcount.
enum { fshow, fclear, fscroll, fcount };
const char* const fnnames[fcount] = {"show", "clear", "scroll"};
}  // namespace

const std::vector<std::string>& sub5x5matrix::savedtypes() {
    static const std::vector<std::string> v = ps::savelist({"eng.MeshFilter", "eng.MeshCollider", "sub5x5matrix"});
    return v;
}

// k counts row by row, five to a row; numbers outside 0 to 24 are ignored. The state is stored
// before the renderer is looked up, so grid() is right even where an LED has no renderer or
// material.
void sub5x5matrix::setled(int k, bool on) {
    if (k < 0 || k >= 25) return;
    // Covers a call made before start has sized the grid.
    if (lit.size() != 25) lit.assign(25, false);
    lit[std::size_t(k)] = on;
    if (std::size_t(k) >= leds.size()) return;
    auto* r = dynamic_cast<eng::Renderer*>(leds[std::size_t(k)].get());
    auto m = r ? r->material() : nullptr;
    if (!m) return;
    // A dark LED is opaque black in both colours. The emission keyword may stay enabled, since
    // black emission adds no light.
    const eng::Color c = on ? eng::toColor(ledcolor) : eng::Color{0, 0, 0, 1};
    m->setColor("_Color", c);
    m->setColor("_EmissionColor", c);
    if (on) m->enableKeyword("_EMISSION");
}

void sub5x5matrix::alldark() {
    for (int k = 0; k < 25; ++k) setled(k, false);
}

void sub5x5matrix::glyph(int code, int offset) {
    ledfont::drawglyph(code, offset, [this](int k, bool on) { setled(k, on); });
}

void sub5x5matrix::showicon(const std::string& name) {
    // Drops any running text, which would otherwise draw over the icon at its next step.
    tobedisplayed.clear();
    lastposdisplay = lastpixelposdisplay = 0;
    ledfont::drawicon(ledfont::iconindex(name), [this](int k, bool on) { setled(k, on); });
}

// Draws nothing itself: the first character appears at the next update. An empty text ends the
// running one and leaves the LEDs as they are.
void sub5x5matrix::showtext(const std::string& text, std::int32_t ms, bool scrolling) {
    tobedisplayed = text;
    scroll = scrolling;
    displaytime = ms;
    lastposdisplay = lastpixelposdisplay = 0;
}

// Does at most one step per call. Showing "Hi" at 400 ms from tick 1000 draws H at once and i at
// 1400; the following call finds the position past the end and clears the text, but not the LEDs,
// so the i stays lit.
void sub5x5matrix::stepdisplay(std::int32_t now) {
    if (tobedisplayed.empty()) return;
    const std::string t = tobedisplayed;
    // Reads a space past the end, so the last character scrolls out followed by a blank. The
    // unsigned cast keeps bytes above 127 from becoming negative codes.
    auto code = [&](std::int32_t i) { return i < std::int32_t(t.size()) ? int(static_cast<unsigned char>(t[std::size_t(i)])) : ' '; };
    if (lastposdisplay >= std::int32_t(t.size())) {
        tobedisplayed.clear();
        lastposdisplay = lastpixelposdisplay = 0;
        return;
    }
    // Both counters at 0 mean that nothing of this text is drawn yet, so the first character does
    // not wait. One counter is then set to 1 so that this branch is not taken again.
    if (lastposdisplay == 0 && lastpixelposdisplay == 0) {
        glyph(code(0), 0);
        lasttimedisplay = now + displaytime;
        (scroll ? lastpixelposdisplay : lastposdisplay) = 1;
        return;
    }
    // Waits until the clock reaches the deadline; the comparison holds across the tick wrap.
    if (pv::later(lasttimedisplay, now)) return;
    if (!scroll) {
        glyph(code(lastposdisplay), 0);
        ++lastposdisplay;
    } else {
        const std::int32_t s = lastpixelposdisplay;
        // Clears the previous step first, because the characters are drawn at new offsets.
        alldark();
        glyph(code(lastposdisplay), s);
        // Neighbouring characters lie 6 columns apart, five pixels and one blank. At s = 5 the
        // next one is drawn at -1; the counter then returns to 0 and that character becomes the
        // current one at offset 0, so the movement has no jump. A character takes six steps, 900
        // ms at 150 ms each.
        if (s > 0) glyph(code(lastposdisplay + 1), s - 6);
        if (s >= 5) {
            lastpixelposdisplay = 0;
            ++lastposdisplay;
        } else {
            lastpixelposdisplay = s + 1;
        }
    }
    // Counted from now rather than from the old deadline, so after a slow frame the steps do not
    // bunch up.
    lasttimedisplay = now + displaytime;
}

// Gives five groups of five characters parted by spaces, "#" for lit and "." for dark. With only
// LED 0 lit the text begins "#.... .....". Entries lacking in lit read as dark.
std::string sub5x5matrix::grid() const {
    std::string g;
    for (int r = 0; r < 5; ++r) {
        if (r) g += ' ';
        for (int c = 0; c < 5; ++c) {
            const std::size_t k = std::size_t(r * 5 + c);
            g += k < lit.size() && lit[k] ? '#' : '.';
        }
    }
    return g;
}

void sub5x5matrix::update() {
    stepdisplay(world().clock().tickMs());
    ps::linkframe(*this);
}

void sub5x5matrix::start() {
    auto& g = eng::reflect::Registry::global();
    props = ps::headrows(object(), false);
    props.push_back(ps::row(object(), g.of<sub5x5matrix>(), "ledcolor", "Couleur", "Color", 6, 0, 0));
    componentstobesaved = savedtypes();
    ps::start(*this);
    if (auto* r = object().get<eng::MeshRenderer>()) r->setEnabled(false);
    // The LEDs are the renderers under the first child, in order; the beam sits under the part.
    if (leds.empty() && object().childCount() > 0) {
        eng::Object* c = object().child(0);
        // Children without a mesh renderer are skipped and take no LED number; collecting ends at
        // 25. This runs only when no LEDs are assigned.
        for (int i = 0; i < c->childCount() && leds.size() < 25; ++i)
            if (auto* r = c->child(i)->get<eng::MeshRenderer>()) leds.emplace_back(r);
    }
    if (!vl)
        if (auto* b = object().getInChildren<eng::LightBeam>(true)) vl = b;
    lit.assign(25, false);
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<sub5x5matrix> self(this);
    // Uses self without a test, so callers must check it first, as both handlers below do.
    auto beamdark = [self] {
        if (auto* b = dynamic_cast<eng::LightBeam*>(self->vl.get())) b->color = {0, 0, 0, 1};
    };
    m->_externspawned.add([self](std::string& err) -> std::int32_t {
        return self ? ps::parentcheck(self->object(), err) : 0;
    });
    m->_externcoldstart.add([] {});
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    m->_externplay.add([] {});
    m->_externstop.add([self, beamdark] {
        if (!self) return;
        beamdark();
        self->alldark();
    });
    m->_externrefresh.add([] {});
    m->_externinitialize.add([self, beamdark] {
        if (!self) return;
        self->ledcolor.a = 255;
        beamdark();
        self->alldark();
        // Beyond the LED holder and the beam, only what is not a part the user attached goes.
        eng::Object& o = self->object();
        // Goes from the last child down, so that a removal cannot shift a child still to be
        // visited. The first two children are kept.
        for (int i = o.childCount() - 1; i >= 2; --i)
            if (!o.child(i)->get<msubsystem>()) o.child(i)->destroy();
    });
}

void sub5x5matrix::linkstub(substub& s) {
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<sub5x5matrix> self(this);
    s.sgetscratchblockandcats.add([self](std::int32_t& blkids, std::string&, std::string& blks) {
        if (!self) return;
        ps::addblock(blks, "regular", std::uint32_t(blkids), ps::tr("Affiche") + " {V:Abcd}" + ps::forname(self->object()));
        self->scratchblockid = blkids;
        blkids += 1;
    });
    s.sexterncycle.add([self](interpretor& in, std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next,
                              std::int32_t count) {
        // The block finishes in a single cycle: the program moves on while update is still
        // spelling the text at 400 ms a character. Text beginning with "Image." is taken as an
        // icon name, the six characters of the prefix cut off.
        if (!self || id != std::uint32_t(self->scratchblockid)) return;
        if (next != -1) tobe = next;
        std::string t;
        if (count >= 0 && std::size_t(count) < piS._iSis.size()) t = in.computestrvalue(piS, std::uint32_t(count), 1, 0);
        if (t.rfind("Image.", 0) == 0) self->showicon(t.substr(6));
        else self->showtext(t, 400, false);
        if (count >= 0 && std::size_t(count) < piS._iSis.size()) piS._iSis[std::size_t(count)].stat = 0;
    });
    s.sexternsimnoprog.add([] {});
    s.sexternsim.add([] {});
    // A function rather than a stored value, so the help follows a later change of language.
    auto fr = [] { return language::newlang == "fr"; };
    s.sgetstartprog.add([self, fr](std::string& t, const std::string& module) {
        if (!self) return;
        for (int f = 0; f < fcount; ++f) {
            std::string a, b;
            ps::names(self->object(), module, fnnames[f], a, b);
            const char* tail = f == fclear ? "()" : fr() ? "(<valeur>,<durée (ms)>)" : "(<value>,<delay (ms)>)";
            t += "# " + b + tail + "\n";
        }
    });
    // The three functions are bound to this one object under their fnames entries. Apply finds out
    // which was called by comparing names, so the lists must be filled in enum order.
    s.saddpfunctions.add([self](Quenlet::Machine& m, const std::string& module) {
        if (!self) return;
        self->machine = &m;
        self->fnames.assign(fcount, "");
        self->fnames2.assign(fcount, "");
        for (int f = 0; f < fcount; ++f) {
            ps::names(self->object(), module, fnnames[f], self->fnames[std::size_t(f)], self->fnames2[std::size_t(f)]);
            Quenlet::Language::bind(m, self->fnames[std::size_t(f)], *self.get());
        }
        self->fname = self->fnames[0];
        self->fname2 = self->fnames2[0];
    });
    // Marks one import position as loaded; positions outside the list are ignored. Apply hands
    // this list to checkcall.
    s.simportloaded.add([self](std::int32_t pos) {
        if (self && pos >= 0 && std::size_t(pos) < self->_importloaded.size()) self->_importloaded[std::size_t(pos)] = 1;
    });
    s.sgetpwords.add([self, fr](std::vector<std::string>& v, const std::string& module) {
        if (!self) return;
        static const char* const snip[fcount] = {"(123)", "()", "(\"Abc\")"};
        static const char* const hfr[fcount] = {"(<valeur>)\nParamètre: la valeur à afficher", "()\nEfface l'afficheur",
                                                "(<valeur>[,<durée>])\nParamètres: la valeur à afficher, la durée en ms"};
        static const char* const hen[fcount] = {"(<value)>)\nArgument: value to be displayed", "()\nClear display",
                                                "(<value[,<delay>])>)\nArguments: value to be displayed, delay in ms"};
        for (int f = 0; f < fcount; ++f) {
            std::string a, b;
            ps::names(self->object(), module, fnnames[f], a, b);
            v.push_back(b + snip[f]);
            v.push_back(b + (fr() ? hfr[f] : hen[f]));
        }
    });
    // Pairs the name shown in the help texts, first, with the name bound in the machine.
    s.sgetrkeywords.add([self](std::vector<ipython::keyword>& v, const std::string& module) {
        if (!self) return;
        for (int f = 0; f < fcount; ++f) {
            std::string a, b;
            ps::names(self->object(), module, fnnames[f], a, b);
            v.push_back({b, a});
        }
    });
    ps::linkpanel(s);
}

// A name that matches none of the bound ones returns no value and changes nothing.
std::optional<Quenlet::Value> sub5x5matrix::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                                  Quenlet::Args* positional, Quenlet::Kwargs* named) {
    for (int f = 0; f < fcount && std::size_t(f) < fnames.size(); ++f) {
        if (name != fnames[std::size_t(f)]) continue;
        if (f == fclear) {
            if (!ps::checkcall(true, _importloaded, name, name, positional, named, {0}, " expect no argument"))
                return std::nullopt;
            // The text has to go as well as the light, or the next update would go on drawing it.
            tobedisplayed.clear();
            lastposdisplay = lastpixelposdisplay = 0;
            alldark();
            return std::nullopt;
        }
        if (!ps::checkcall(true, _importloaded, name, name, positional, named, {1, 2}, " expect 1 or 2 arguments"))
            return std::nullopt;
        const std::string text = Quenlet::Language::argtext((*positional)[0]);
        // Default time per step: 400 ms for a whole character in show, 150 ms for one column in
        // scroll. A second argument replaces it and must be an integer, else a type error is
        // reported.
        std::int32_t ms = f == fshow ? 400 : 150;
        if (positional->size() == 2 && !pv::parseint(Quenlet::Language::argtext((*positional)[1]), ms))
            Quenlet::typeError("invalid literal for int() with base 10: '" +
                               Quenlet::Language::argtext((*positional)[1]) + "'");
        // Only show with a single argument draws icons. With a delay, or through scroll, a text
        // such as "Image.X" is spelled out letter by letter.
        if (f == fshow && positional->size() == 1 && text.rfind("Image.", 0) == 0) showicon(text.substr(6));
        else showtext(text, ms, f == fscroll);
        return std::nullopt;
    }
    return std::nullopt;
}

const eng::reflect::Type* sub5x5matrix::reflectType() const {
    return eng::reflect::Registry::global().of<sub5x5matrix>();
}

void sub5x5matrix::registertypes() {
    auto b = eng::reflect::define<sub5x5matrix>("sub5x5matrix", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("leds", &sub5x5matrix::leds)
                 .field("ledcolor", &sub5x5matrix::ledcolor)
                 .field("vl", &sub5x5matrix::vl)
                 .field("tobedisplayed", &sub5x5matrix::tobedisplayed)
                 .field("scroll", &sub5x5matrix::scroll)
                 .field("displaytime", &sub5x5matrix::displaytime)
                 .field("lasttimedisplay", &sub5x5matrix::lasttimedisplay)
                 .field("lastposdisplay", &sub5x5matrix::lastposdisplay)
                 .field("lastpixelposdisplay", &sub5x5matrix::lastpixelposdisplay);
    ps::fields(b);
}
