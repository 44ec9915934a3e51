// vantormain: start-up and the per-physics-step pass of the main scene, plus the small helpers the other
// sources of the controller share.
#include <cmath>

#include "classroom/friendlycode.h"
#include "classroom/mainscript.h"
#include "storage/misystems.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "mainscene/vantormainmenu.h"
#include "components/wire.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/render/material.h"
#include "engine/ui/graphic.h"
#include "engine/widgets/messagebox.h"
#include "localisation/language.h"
#include "storage/login.h"
#include "storage/xyz.h"

namespace {
const char* const version = "Vantor 1.0";
}

std::int32_t vantormain::tick() const { return object().world().clock().tickMs(); }

void vantormain::say(const std::string& line) {
    if (trace) trace(line);
}

// Acts and traces only on a real change, so repeated calls with the same state leave no lines in
// the trace.
void vantormain::setphysics(bool on) {
    auto& w = object().world();
    if (w.autoSimulation() == on) return;
    w.setAutoSimulation(on);
    say(on ? "physics on" : "physics off");
}

// A handle whose object is gone is skipped, so callers need not check it.
void vantormain::setvisible(const eng::Ref<eng::Object>& o, bool on) {
    if (auto* p = o.get()) p->setActive(on);
}

void vantormain::setlabel(const eng::Ref<eng::Object>& o, const std::string& text) {
    if (auto* p = o.get())
        if (auto* t = p->getInChildren<eng::ui::Text>(true)) t->setText(text);
}

// Buttons and actions are matched by position, and a button beyond the end of the actions gets
// none: two buttons with one action leave the second without a callback. An empty fieldlabel means
// no input field.
void vantormain::openmessagebox(const std::string& title, const std::string& text, std::vector<std::string> buttons,
                                std::vector<std::function<void(const std::vector<std::string>&)>> actions,
                                const std::string& fieldlabel) {
    std::vector<eng::widgets::MessageButton> b;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        b.push_back({buttons[i], i < actions.size() ? actions[i] : nullptr});
    std::vector<eng::widgets::MessageField> f;
    if (!fieldlabel.empty()) f.push_back({fieldlabel, "", false});
    // The trace line lists the buttons joined by commas, such as Ok,Cancel.
    std::string list;
    for (auto& l : buttons) list += (list.empty() ? "" : ",") + l;
    say("messagebox " + title + " | " + text + " | " + list);
    eng::widgets::MessageBox::show(object().world(), title, text, std::move(b), std::move(f));
}

const eng::reflect::Type* vantormain::reflectType() const { return nullptr; }

void vantormain::start() {
    auto& w = object().world();
    // Read once, so the timers set below share the same starting tick.
    const std::int32_t now = tick();
    // 1
    if (!wire) {
        auto all = w.allOfType<::wire>();
        if (!all.empty()) wire = all.front();
    }
    // These statics give code without a handle on the controller access to the same objects;
    // onDestroy clears several of them.
    gwire = wire;
    gpipecolorimage = pipecolorimage;
    // Physics is off before the scene is filled, so nothing moves while devices load.
    w.setAutoSimulation(false);
    // 2
    setlabel(versionlabel, version);
    // 3
    firstloadcount = now;
    lasttimerefreshinrun = now;
    gvantormain = this;
    gxyz = xyz;
    // Ten seconds ahead of now. The sum is unsigned because the tick counter may be near its
    // maximum, where a signed addition would overflow; unsigned arithmetic wraps.
    firstloadcount = std::int32_t(std::uint32_t(now) + 10000u);
    // 4
    if (login::pleaseseshowaitscreen == "1") setvisible(transitionoverlay, true);
    // 5
    remoteclientoffsettick = lasttimeremoteclient = lasttimeremotemaster = remotelasttick = now;
    openscratchtime = lastdynamicrefreshtime = playermodemanualtime = now;
    // 6
    if (theme::thetheme == 1) {
        // Only theme 1 replaces these names; with another theme the members keep the values they
        // had.
        ug = "transform";
        tg = "translating";
        rg = "rotating";
        sg = "scaling";
        Stop0 = "stop";
        Stop1 = "stop_2";
        Run0 = "play";
        Run1 = "play2";
    }
    // 7
    notfirst = remoteclientnotfirst = remotenotfirst = false;
    // The scene's labels are authored in French, whatever the language the last scene left: translated
    // from French now, and again ten frames on for the labels made meanwhile.
    language::oldlang = "fr";
    language::init();
    pleaseinitlanguage = 10;
    // 8
    waitformultiusersessionconnection = false;
    multiuserclientconnected = 0;
    selectedObjects.clear();
    // 10
    if (vantormainmenu::mode == 1 && !vantormainmenu::multiusercode.empty()) sessionjoin();
    // The code is static and would outlive this scene, so it is cleared after use; otherwise the
    // next start in mode 1 would join the same session again. It must stay after sessionjoin,
    // which reads it.
    vantormainmenu::multiusercode.clear();
    // 12
    std::string user = login::vantorfullname.empty() ? login::vantorusername : login::vantorfullname;
    if (!vantormainmenu::subusername.empty()) user += " (" + vantormainmenu::subusername + ")";
    setlabel(userlabel, user);
    // 13 and 15: the kit's drags and snaps reach the controller, so a finished move is recorded and undone.
    wirekit();
    // 16
    showmsg(MSG_LOADING, 120, "Chargement de la liste des systèmes");
    if (MIS) MIS->load(login::vantoruserid);
    // Devices that started before the controller (built with the scene) become pickable now; later ones
    // register themselves when they start.
    for (eng::Object* o : systems()) registerpickable(*o);
    // 17
    stopsim();
    // 18
    if (vantormainmenu::mode == 1) setplayermode();
}

// Can be called repeatedly: a kit already wired is skipped, so its events are not handled twice,
// and a different kit gets its own handlers.
void vantormain::wirekit() {
    eng::kit::EditKit* k = editkit();
    if (!k || kitwired_ == k) return;
    kitwired_ = k;
    eng::Ref<eng::Object> self = object().ref();
    // The handlers hold a handle instead of this. Once the controller's object is gone, me returns
    // null and late kit events do nothing.
    auto me = [self]() -> vantormain* { return self.get() ? self.get()->get<vantormain>() : nullptr; };
    k->manipulationEnded.add([me](int) {
        if (auto* v = me()) v->endsnap();
    });
    k->space = eng::kit::GizmoSpace::Global;
    // Only the four gizmos the scene offers; the box-scale and extrude gizmos are never switched on.
    auto recorded = [](const eng::kit::Gizmo& g) {
        return g.id == "move" || g.id == "rotate" || g.id == "scale" || g.id == "universal";
    };
    // change runs on each update of a drag and endchange once it ends; both use the same filter,
    // so a drag that was not recorded is not closed either.
    k->dragUpdate.add([me, recorded](eng::kit::Gizmo& g, int) {
        if (auto* v = me(); v && recorded(g)) v->change();
    });
    k->dragEnd.add([me, recorded](eng::kit::Gizmo& g, int) {
        if (auto* v = me(); v && recorded(g)) v->endchange();
    });
}

// The typed code is decoded to a number, whose decimal text is the session id used for the
// connection. If decoding fails, no connection is attempted and the only button of the message
// quits.
void vantormain::sessionjoin() {
    std::uint32_t n = 0;
    if (friendlycode::fctou(vantormainmenu::multiusercode, n)) {
        multiuserclientsessionid = std::to_string(n);
        std::string alias = cleanalias(vantormainmenu::multiuserdisplayname);
        // Written back, so that later readers of the static see the same cleaned name that is sent
        // to the session.
        vantormainmenu::multiuserdisplayname = alias;
        if (xyz) xyz->conncettoremotesession(multiuserclientsessionid, alias);
        waitformultiusersessionconnection = true;
        showmsg(MSG_LOADING, 120,
                language::gettranslation("Connexion à la session multi utilisateurs et chargement de la scène"));
    } else {
        openmessagebox("", language::gettranslation("Code de session multi utilisateurs non valide"), {"Ok"},
                       {[this](const std::vector<std::string>&) { quit(); }});
    }
}

std::string vantormain::cleanalias(const std::string& in) {
    std::string alias;
    // Read as unsigned, so the bytes of accented UTF-8 letters, which are above 127, pass the
    // test; as signed values they would be negative and dropped.
    for (unsigned char c : in)
        if (c >= 32 && c != 127 && c != '*') alias += char(c);
    // The search restarts from the beginning after each removal, so a sign formed when the gap
    // closes is removed too.
    for (std::size_t p; (p = alias.find("§")) != std::string::npos;) alias.erase(p, std::string("§").size());
    // A name made only of removed characters would leave nothing, so a random one takes its place.
    if (alias.empty()) alias = mainscript::randomstring();
    return alias;
}

void vantormain::fixedUpdate() {
    // The pass's order: fade, probe, the session (client, statuses, join, master), split, redraw tick,
    // banner, library.
    fadestep();
    probestep();
    sessionpass();
    if (playermode) splitstep();
    redrawtick();
    processmsgdisplay();
    libraryslide();
}

void vantormain::onDestroy() {
    // Only the controller currently published clears the statics: if another one has already
    // started, its pointers must survive the end of this one.
    if (gvantormain == this) {
        gvantormain = nullptr;
        gxyz = nullptr;
        gwire = nullptr;
    }
}

// Turns the one-based number after the marker into a zero-based slot: (REMOTE:3) gives 2. The
// result is -1 when the marker or its digits are missing, or when the number is 0 or above
// maxremoteclient. The closing bracket is not checked.
std::int32_t vantormain::remoteslot(const std::string& name) {
    static const std::string marker = "(REMOTE:";
    auto p = name.find(marker);
    if (p == std::string::npos) return -1;
    std::int64_t n = 0;
    bool any = false;
    for (std::size_t i = p + marker.size(); i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        any = true;
        n = n * 10 + (name[i] - '0');
        if (n > 1000000) return -1;  // far beyond any slot; stops before an overflow
    }
    if (!any || n < 1 || n > maxremoteclient) return -1;
    return std::int32_t(n - 1);
}

// Finds the lowest free number from 1 up: with Pump#1 and Pump#3 present the result is Pump#2, and
// with none Pump#1.
std::string vantormain::uniquedisplayname(const std::string& internalname, const eng::Object* except) {
    std::vector<bool> used;
    const std::string prefix = internalname + "#";
    for (eng::Object* o : systems()) {
        // The device being named must not reserve a number against itself.
        if (o == except) continue;
        auto* m = o->get<msystem>();
        if (!m || m->displayname.compare(0, prefix.size(), prefix) != 0) continue;
        std::string tail = m->displayname.substr(prefix.size());
        // Six digits at most keep stoul in range and the table at a million entries or fewer.
        // Other tails, such as 2b, reserve no number.
        if (tail.empty() || tail.size() > 6 || tail.find_first_not_of("0123456789") != std::string::npos) continue;
        std::size_t k = std::stoul(tail);
        if (k >= used.size()) used.resize(k + 1, false);
        used[k] = true;
    }
    std::size_t n = 1;
    while (n < used.size() && used[n]) ++n;
    return prefix + std::to_string(n);
}

// Fills only the names that are empty, so loaded ones are kept. The internal name has to be
// settled first, from the device's own name or else the object's, because the display name is
// built on it.
void vantormain::namedevice(eng::Object& root) {
    auto* m = root.get<msystem>();
    if (!m) return;
    if (m->internalname.empty())
        if (auto* d = root.get<midevice>()) m->internalname = d->devicename;
    if (m->internalname.empty()) m->internalname = root.name();
    if (m->displayname.empty()) m->displayname = uniquedisplayname(m->internalname, &root);
}

// Expects the prefix followed by pairs of hex digits in either case: *OKI*0aFF gives the bytes 10
// and 255. The prefix alone gives an empty array, which callers can tell apart from the nullopt of
// a failed answer.
std::optional<eng::Bytes> vantormain::decodeanswerbytes(const std::optional<std::string>& answer) {
    if (!answer || answer->size() < 5 || answer->compare(0, 5, "*OKI*") != 0) return std::nullopt;
    std::size_t n = answer->size() - 5;
    if (n % 2) return std::nullopt;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    eng::Bytes out(n / 2);
    for (std::size_t i = 0; i < n / 2; ++i) {
        // The digits start after the five characters of the prefix, so byte 1 is read from
        // positions 7 and 8.
        int h = hex((*answer)[5 + 2 * i]), l = hex((*answer)[6 + 2 * i]);
        // One bad digit rejects the whole answer; partial data is not returned.
        if (h < 0 || l < 0) return std::nullopt;
        out[i] = std::uint8_t(h * 16 + l);
    }
    return out;
}
