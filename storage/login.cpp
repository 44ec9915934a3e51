// login: the sign-in screen's rules and its per-frame pass.
#include "storage/login.h"

#include <algorithm>
#include <charconv>

#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/events.h"
#include "engine/ui/inputfield.h"
#include "engine/input/input.h"
#include "core/onscreenkeyboard.h"
#include "localisation/language.h"
#include "storage/xyz.h"

namespace r = eng::reflect;

namespace {
void setactive(const eng::Ref<eng::Object>& o, bool on) {
    if (auto* p = o.get()) p->setActive(on);
}
// Reads the object's own active flag, not its parents'; a reference to nothing counts as hidden.
bool shown(const eng::Ref<eng::Object>& o) { return o.get() && o.get()->activeSelf(); }

eng::ui::InputField* inputof(const eng::Ref<eng::Object>& o) {
    return o.get() ? o.get()->getInChildren<eng::ui::InputField>(true) : nullptr;
}
// A missing object or one without an input field reads as "", the same as a field left blank, so
// callers need no separate check.
std::string textof(const eng::Ref<eng::Object>& o) {
    auto* f = inputof(o);
    return f ? f->text() : std::string();
}
void settext(const eng::Ref<eng::Object>& o, const std::string& s) {
    if (auto* f = inputof(o)) f->setText(s);
}
eng::ui::Dropdown* dropdownof(const eng::Ref<eng::Object>& o) {
    return o.get() ? o.get()->getInChildren<eng::ui::Dropdown>(true) : nullptr;
}

// The whole text must be one decimal int32. "12a", " 5", "+5", an empty text and a number too
// large for 32 bits all give none, so readlaunch keeps its default for them.
std::optional<std::int32_t> integer(const std::string& s) {
    std::int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// Keeps empty pieces, so n stars always give n + 1 pieces: "*OKI*7" becomes "", "OKI", "7", and an
// empty text gives one empty piece. readanswer relies on this for its fixed positions.
std::vector<std::string> splitstar(const std::string& s) {
    std::vector<std::string> out;
    std::string::size_type from = 0;
    for (;;) {
        auto at = s.find('*', from);
        out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return out;
        from = at + 1;
    }
}

// French keys, translated in start() before they reach the drop-down. Their positions 0 to 5 match
// the range that readlaunch and setquality accept for quality.
const char* const qualitynames[] = {"Très basse", "Basse", "Moyenne", "Haute", "Très haute", "Ultra"};
}  // namespace

// Runs once per process: reflectType calls it each time, and the static flag turns later calls
// into no-ops.
void login::registertypes() {
    static bool done = false;
    if (done) return;
    done = true;
    r::define<login>("login", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("name", &login::name)
        .field("password", &login::password)
        .field("connectioncode", &login::connectioncode)
        .field("loginbutton", &login::loginbutton)
        .field("fullscreenbutton", &login::fullscreenbutton)
        .field("waitpanel", &login::waitpanel)
        .field("failedpanel", &login::failedpanel)
        .field("loggedpanel", &login::loggedpanel)
        .field("connectionfailedinfo", &login::connectionfailedinfo)
        .field("dropdownquality", &login::dropdownquality)
        .field("qualityddfr", &login::qualityddfr)
        .field("maxfps", &login::maxfps)
        .field("versioninfo", &login::versioninfo)
        .field("xyz", &login::xyz)
        .field("OSK", &login::OSK)
        .field("system", &login::system)
        .field("pleasehidepanels", &login::pleasehidepanels);
}

const r::Type* login::reflectType() const {
    registertypes();
    return r::Registry::global().of<login>();
}

// --- Rules ---

std::string login::cleanusername(const std::string& s) {
    // Works byte by byte. The six removed characters are ASCII, so the bytes of accented UTF-8
    // letters pass through untouched.
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (std::string_view("*{}'\";").find(c) == std::string_view::npos) out.push_back(c);
    return out;
}

// Example: " abcdefgh2345 " is trimmed and upper-cased to "ABCDEFGH2345", which is 12 characters
// of the alphabet and is accepted. The alphabet has no I, O, 0 or 1, so a code holding one of them
// is refused, not corrected.
std::optional<std::string> login::classcode(const std::string& typed) {
    const auto b = typed.find_first_not_of(" \t\r\n");
    // Past this point there is a non-blank character, so find_last_not_of below cannot return
    // npos.
    if (b == std::string::npos) return std::nullopt;
    std::string c = typed.substr(b, typed.find_last_not_of(" \t\r\n") - b + 1);
    for (char& ch : c)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    if (c.size() != 12) return std::nullopt;
    for (char ch : c)
        if (std::string_view("ABCDEFGHJKLMNPQRSTUVWXYZ23456789").find(ch) == std::string_view::npos)
            return std::nullopt;
    return c;
}

// The value is an index into the table: 0 gives 50, 4 gives 100, while -1 or 6 returns current
// unchanged.
std::int32_t login::rateof(std::int32_t v, std::int32_t current) {
    static const std::int32_t rates[] = {50, 20, 10, 5, 100, 1000};
    return v >= 0 && v < 6 ? rates[v] : current;
}

// A success has exactly seven pieces, the first empty because the answer starts with a star:
// "*OKI*7*ann*1a*mail*Ann" gives id "7", name "ann", status "1a", email "mail" and full name
// "Ann". A star inside a value changes the count and turns the answer into the failure "parts".
login::answer login::readanswer(const std::string& a, bool withcode) {
    answer out;
    if (a.rfind("*OKI*", 0) == 0) {
        // Set before the count is checked, so a success marker with the wrong number of pieces
        // still leaves its text for connectionfailedinfo.
        out.failedinfo = "#2#" + a + "#4#";
        const auto p = splitstar(a);
        if (p.size() != 7) {
            out.failure = "parts";
            return out;
        }
        out.ok = true;
        out.id = p[2], out.name = p[3], out.email = p[5], out.fullname = p[6];
        // With a code, the owner's status goes to mainstatus and the user gets a derived one: an
        // owner status starting with '2' or '3' gives "5", otherwise its first character is
        // replaced by '6', so "1a" gives "6a" and an empty status gives "6".
        if (withcode) {
            out.mainstatus = p[4];
            const bool teacher = !p[4].empty() && (p[4][0] == '2' || p[4][0] == '3');
            // An empty status has no first character to drop.
            out.status = teacher ? "5" : "6" + (p[4].empty() ? std::string() : p[4].substr(1));
        } else {
            out.status = p[4];
        }
        return out;
    }
    // "err" must match exactly, the two others only as prefixes. _login and localaccount feed
    // their own refusals through here in the same forms; "*NO2*" has no test of its own and ends
    // in the last branch.
    if (a == "err") out.failure = "err";
    else if (a.rfind("*NO9*", 0) == 0) out.failure = "NO9";
    else if (a.rfind("*NO6*", 0) == 0) out.failure = "NO6";
    else out.failure = "NO2";
    return out;
}

// "NO2" and "parts" share the general message at the end. The result is a translation key, so
// handle translates it before showing it.
std::string login::messagefor(const std::string& failure) {
    if (failure == "NO9") return "Trop d'essais : réessayez dans quelques minutes";
    if (failure == "NO6") return "Ce nom ou ce code contient des caractères non permis";
    if (failure == "err") return "Le serveur ne répond pas";
    return "La connexion a échoué, vérifiez svp vos informations de connexion.";
}

// Fields are read by position: code, name, password, mode, language, wait flag, quality, frame
// rate. Each is guarded by the size, so a shorter list leaves the defaults, and a number that is
// malformed or out of range is ignored in the same way.
login::launchfields login::readlaunch(const std::vector<std::string>& f, std::int32_t framerate) {
    launchfields l;
    l.count = f.size();
    l.framerate = framerate;
    if (f.size() > 0) l.code = f[0];
    if (f.size() > 1) l.username = f[1];
    if (f.size() > 2) l.password = f[2];
    if (f.size() > 3) {
        l.mode = f[3];
        // A one-character mode may carry a scene after a colon: "2:hall" gives mode "2" and scene
        // "hall". Without a colon in second place the whole field is the mode.
        if (f[3].size() > 1 && f[3][1] == ':') {
            l.scene = f[3].substr(2);
            l.mode = f[3].substr(0, 1);
        }
    }
    if (f.size() > 5) l.showwait = f[5];
    if (f.size() > 7)
        if (auto v = integer(f[7]); v && *v >= 0 && *v <= 119) l.framerate = *v;
    if (f.size() > 6)
        if (auto v = integer(f[6]); v && *v >= 0 && *v <= 5) l.quality = *v;
    if (f.size() > 4) {
        // Lower-cased first, so "FR" is accepted as "fr"; a code outside the list leaves lang
        // unset and start() then does not touch newlang.
        std::string c = f[4];
        for (char& ch : c)
            if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
        for (const char* k : {"fr", "en", "sp", "cn", "cl", "cr", "pt"})
            if (c == k) l.lang = c;
    }
    return l;
}

// Works on a copy of the fields, with no scene, and update() writes the result back. An empty code
// shows name and password, and shows the code field only while both are empty. A filled code
// clears and hides the other two, and is the only case that can return true.
bool login::stepfields(fields& f, bool launchcredentials, bool idle) {
    if (f.code.empty()) {
        f.nameshown = f.passwordshown = true;
        if (!f.name.empty() || !f.password.empty()) {
            f.code.clear();
            f.codeshown = false;
        } else {
            f.codeshown = true;
        }
        return false;
    }
    f.name.clear();
    f.password.clear();
    f.nameshown = f.passwordshown = false;
    return launchcredentials && idle;
}

// --- The scene ---

void login::start() {
    if (auto* v = versioninfo.get())
        if (auto* t = v->getInChildren<eng::ui::Text>(true)) t->setText("Vantor 1.0");
    setactive(fullscreenbutton, false);
    // These statics outlive the scene. Left over from an earlier visit, the name and password
    // would make update() start a sign-in by itself as soon as a code was typed.
    connectionpassword.clear();
    connectionusername.clear();
    vantormainuserstatus.clear();
    if (auto* d = dropdownof(dropdownquality)) {
        std::vector<std::string> names;
        for (const char* q : qualitynames) names.push_back(language::gettranslation(q));
        d->clearOptions();
        d->addOptions(names);
    }
    // Set before the launch text is read, because readlaunch takes it as the rate to keep when the
    // text gives no valid one.
    framerate = 50;
    // What was typed before the theme button reopened the screen.
    if (!keptname.empty()) settext(name, keptname);
    if (!keptcode.empty()) settext(connectioncode, keptcode);
    keptname.clear();
    keptcode.clear();
    std::int32_t q = 0;
    if (!startwebgl::launchtext.empty()) {
        auto fields = startwebgl::readlaunchtext(startwebgl::launchtext).fields;
        // Read once: a later visit (back from the menu, another theme) is a user's own sign-in.
        startwebgl::forgetlaunchtext();
        auto l = readlaunch(fields, framerate);
        // Overwritten only now that readlaunch has copied what it needs; done earlier, it would
        // hand on zero characters.
        for (auto& f : fields) std::fill(f.begin(), f.end(), '\0');
        // Two ways to an automatic sign-in. With a code, the code goes into its field and the two
        // statics only tell update() to start, since _login sends the code. Without one, a
        // complete name and password go to the private members, which _login sends directly.
        if (!l.code.empty()) {
            settext(connectioncode, l.code);
            connectionusername = l.username;
            connectionpassword = l.password;
        } else if (!l.username.empty() && !l.password.empty()) {
            launchname_ = l.username;
            launchpassword_ = l.password;
        }
        std::fill(l.password.begin(), l.password.end(), '\0');
        // Mode and wait flag are taken whenever their field is present, even empty; a scene only
        // when one was named, so an earlier choice otherwise stays.
        if (l.count > 3) pleaseselectmode = l.mode;
        if (!l.scene.empty()) pleasesloadscene = l.scene;
        if (l.count > 5) pleaseseshowaitscreen = l.showwait;
        framerate = l.framerate;
        q = l.quality;
        if (l.lang) {
            language::newlang = *l.lang;
            language::init();
            language::oldlang = *l.lang;
            startwebgl::say("language " + *l.lang + " " + std::to_string(language::getlanguageindex(*l.lang)));
        }
        startwebgl::say("login launch fields=" + std::to_string(l.count) + " quality=" + std::to_string(q) +
                        " fps=" + std::to_string(framerate) + " lang=" + language::newlang);
    }
    language::oldlang = "fr";
    quality = q;
    if (auto* d = dropdownof(qualityddfr)) d->setValueWithoutNotify(quality);
    applyquality();
}

// The characters are overwritten first because clear() only resets the length. Emptying
// launchname_ is also what stops update() from starting the launch sign-in again.
void login::forgetlaunchcredentials() {
    std::fill(launchpassword_.begin(), launchpassword_.end(), '\0');
    launchpassword_.clear();
    launchname_.clear();
}

// With no render system the values simply stay in quality and framerate.
void login::applyquality() {
    if (auto* rs = object().world().findService<eng::RenderSystem>()) {
        rs->setQualityLevel(quality);
        rs->setTargetFrameRate(framerate);
    }
}

void login::update() {
    fields f{textof(name), textof(password), textof(connectioncode), shown(name), shown(password),
             shown(connectioncode)};
    const fields before = f;
    // A request in flight leaves phase13 at 0 until its answer lands: it counts as busy, or the host
    // launch would send again every frame.
    const bool idle = xyz::phase13 == 0 && !(xyz.get() && xyz.get()->busy(13));
    // The rules see the texts as they stood at the start of the frame; before keeps them for
    // comparison, so only a text the rules changed is set again and a field being typed in is left
    // alone.
    const bool go = stepfields(f, !connectionusername.empty() && !connectionpassword.empty(), idle);
    if (f.name != before.name) settext(name, f.name);
    if (f.password != before.password) settext(password, f.password);
    if (f.code != before.code) settext(connectioncode, f.code);
    setactive(name, f.nameshown);
    setactive(password, f.passwordshown);
    setactive(connectioncode, f.codeshown);
    // Both automatic sign-ins need phase13 at 0. An answer or a cancel moves it to 10, so a
    // refused launch is not retried while it stays there.
    if (go) _login();
    // A launch text that named an account signs it in once the screen stands.
    else if (!launchname_.empty() && f.code.empty() && xyz::phase13 == 0) _login();
    tab();
    // Selecting anything else, or nothing, leaves lastfield_ as it was.
    if (auto* es = object().world().findService<eng::ui::EventSystem>(); es && es->selected())
        for (auto* r : {&name, &password, &connectioncode})
            if (r->get() == es->selected()) lastfield_ = *r;
    // The flag starts true, so the panels are hidden on the first update; setting it again hides
    // them once more.
    if (pleasehidepanels) {
        pleasehidepanels = false;
        setactive(waitpanel, false);
        setactive(failedpanel, false);
        setactive(loggedpanel, false);
    }
    if (xyz::phase13 == 3) {
        // Moved off 3 before the answer is handled, so one answer is handled once and not on each
        // following frame.
        xyz::phase13 = 10;
        if (auto* c = xyz.get()) handle(c->answer13);
    }
}

void login::handle(const std::string& a) {
    // Whether the answer belongs to a code sign-in is known only from lastconnectioncode, which is
    // why both ways of sending clear it first and only a well-formed code sets it.
    const answer r = readanswer(a, !lastconnectioncode.empty());
    if (!r.failedinfo.empty()) connectionfailedinfo = r.failedinfo;
    if (r.ok) {
        // Empty unless a code was used, so a plain sign-in also clears the status left by an
        // earlier code sign-in.
        vantormainuserstatus = r.mainstatus;
        vantoruserid = r.id, vantorusername = r.name, vantoruseremail = r.email, vantorfullname = r.fullname;
        vantoruserstatus = r.status;
        ::xyz::userid = r.id;
        ::xyz::username = r.name;
        setactive(waitpanel, false);
        setactive(loggedpanel, true);
        startwebgl::say("login ok " + r.status);
        object().world().loadScene(2);
        return;
    }
    startwebgl::say("login failed " + r.failure);
    failuremessage = messagefor(r.failure);
    setactive(waitpanel, false);
    setactive(failedpanel, true);
    if (auto* p = failedpanel.get())
        if (auto* t = p->getInChildren<eng::ui::Text>(true)) t->setText(language::gettranslation(failuremessage));
    if (auto* o = object().world().findWithTag("transitionma")) object().world().destroy(o);
}

// Picks one source in order: a typed code, then the launch account, then the typed name and
// password. The wait panel goes up first because handle() takes it down again when the sign-in is
// refused without a request.
void login::_login() {
    setactive(waitpanel, true);
    startwebgl::say("login wait");
    lastconnectioncode.clear();
    const std::string n = textof(name);
    std::string pw = textof(password);
    const std::string typed = textof(connectioncode);
    auto* c = xyz.get();
    if (!typed.empty()) {
        // A typed code replaces the launch account, which must not be sent later once the code
        // field is emptied.
        forgetlaunchcredentials();
        // A malformed code is refused here: nothing is sent.
        auto code = classcode(typed);
        // A malformed code gives the message about characters, even when there is no xyz; a good
        // code with no xyz to send it reads as a server that does not answer.
        if (!code || !c) {
            handle(code ? "err" : "*NO6*");
            return;
        }
        // Stored after the check and before the send: a refused code leaves it empty, and handle()
        // finds it when the answer comes.
        lastconnectioncode = *code;
        c->signinwithcode(*code);
    } else if (c && !launchname_.empty()) {
        c->getuser2xyz(launchname_, "", launchpassword_);
        forgetlaunchcredentials();
    } else if (c) {
        c->getuser2xyz(n, "", pw);
    } else {
        handle("err");
    }
    // The field is emptied once its text has been used, so after a refusal the password must be
    // typed again.
    settext(password, "");
    std::fill(pw.begin(), pw.end(), '\0');
}

// Only the yes or no leaves this function; the password read on the way is overwritten before
// returning.
bool login::haslocalaccount() {
    std::string n, pw;
    const bool found = ::xyz::localcredential(n, pw);
    std::fill(pw.begin(), pw.end(), '\0');
    return found;
}

// Drops a waiting launch account so that update() does not send it as well, and clears the code so
// that the answer is read as a plain sign-in.
void login::localaccount() {
    forgetlaunchcredentials();
    setactive(waitpanel, true);
    startwebgl::say("login wait");
    lastconnectioncode.clear();
    auto* c = xyz.get();
    if (!c) {
        handle("err");
        return;
    }
    // The file went since the screen opened: nothing to send.
    if (c->signinlocal() < 0) handle("*NO2*");
}

// Follows the downward neighbour of the selected control. With no selection or no neighbour the
// key does nothing. The old field is deactivated before the selection moves and the new one
// activated after it; controls that are not text fields are only selected.
void login::tab() {
    auto* in = object().world().findService<eng::Input>();
    auto* es = object().world().findService<eng::ui::EventSystem>();
    if (!in || !es || !in->getKeyDown(eng::key::Tab)) return;
    eng::Object* sel = es->selected();
    auto* s = sel ? sel->get<eng::ui::Selectable>() : nullptr;
    if (!s) return;
    eng::ui::Selectable* next = s->findSelectableOnDown();
    if (!next) return;
    if (auto* f = dynamic_cast<eng::ui::InputField*>(s)) f->deactivate();
    es->setSelected(&next->object());
    if (auto* f = dynamic_cast<eng::ui::InputField*>(next)) f->activate();
}

void login::virtualkeyboard() {
    auto* o = OSK.get();
    auto* k = o ? o->get<OnScreenKeyboard>() : nullptr;
    if (!k) return;
    // The field the user was in (pressing this button took the selection from it).
    eng::ui::InputField* f = nullptr;
    for (auto* r : {&name, &password, &connectioncode})
        if (auto* o = r->get(); o && o == lastfield_.get() && o->activeInHierarchy()) f = inputof(*r);
    // Falls back to the first visible field in the order name, password, code. When none is
    // visible, the keyboard still opens and is given a null field.
    if (!f)
        for (auto* r : {&name, &password, &connectioncode})
            if (!f && shown(*r)) f = inputof(*r);
    o->setActive(true);
    k->SetActiveFocus(f);
}

void login::logincancel() {
    // The pending answer is dropped, so a late one cannot sign in.
    if (auto* c = xyz.get()) c->cancel(13);
    xyz::phase13 = 10;
    setactive(waitpanel, false);
    startwebgl::say("login cancelled");
}

void login::failedok() { setactive(failedpanel, false); }

// Writes back only when a character was removed. If setting the text leads here again, the second
// pass finds nothing to remove and stops.
void login::usernamechanged() {
    const std::string t = textof(name);
    const std::string c = cleanusername(t);
    if (c != t) settext(name, c);
}

// A missing drop-down leaves its value as it was. The clamp keeps quality within 0 to 5; the rate
// goes through rateof, so position 1 gives 20.
void login::setquality() {
    if (auto* d = dropdownof(qualityddfr)) quality = std::clamp(d->value(), 0, 5);
    if (auto* d = dropdownof(maxfps)) framerate = rateof(d->value(), framerate);
    applyquality();
}

void login::onfullscreenmode() {
    if (auto* rs = object().world().findService<eng::RenderSystem>()) rs->setFullScreen(!rs->fullScreen());
}

void login::quit() { object().world().loadScene(0); }

// The texts go to statics because the scene is loaded anew; start() puts them back and clears
// them, so they serve one reload. The subtraction switches the theme between 0 and 1.
void login::ontheme() {
    keptname = textof(name);
    keptcode = textof(connectioncode);
    theme::thetheme = 1 - theme::thetheme;
    object().world().loadScene(1);
}
