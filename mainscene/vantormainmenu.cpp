// vantormainmenu: the start menu's buttons and its frame pass (launch-mode request, a pupil's sign-in on
// a class account, the answers of the sign-in and of the group's rights).
#include "mainscene/vantormainmenu.h"

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/widgets/messagebox.h"
#include "localisation/language.h"
#include "storage/login.h"
#include "storage/xyz.h"

namespace r = eng::reflect;

namespace {

// A reference that resolves to nothing is skipped, so the menu also runs in a scene where some of
// its panels or buttons were not set.
void setactive(const eng::Ref<eng::Object>& o, bool on) {
    if (auto* p = o.get()) p->setActive(on);
}

bool shown(const eng::Ref<eng::Object>& o) { return o.get() && o.get()->activeSelf(); }

// Gives an empty string when the object or its input field is missing, which onplay hands on just
// like a field left blank.
std::string fieldtext(const eng::Ref<eng::Object>& o) {
    if (auto* p = o.get())
        if (auto* f = p->get<eng::ui::InputField>()) return f->text();
    return {};
}

// "*OKI" followed by at least two more characters: the server's success marker with a payload.
bool positive(const std::string& a) { return a.size() > 5 && a.rfind("*OKI", 0) == 0; }

}  // namespace

// Runs once however often it is called: the flag keeps a second call from defining the same type
// again.
void vantormainmenu::registertypes() {
    static bool done = false;
    if (done) return;
    done = true;
    r::define<vantormainmenu>("vantormainmenu", r::Kind::Component)
        .base<eng::Component>()
        .component()
        .field("startingpanel", &vantormainmenu::startingpanel)
        .field("fullscreenbutton", &vantormainmenu::fullscreenbutton)
        .field("setupbutton", &vantormainmenu::setupbutton)
        .field("versioninfo", &vantormainmenu::versioninfo)
        .field("muif", &vantormainmenu::muif)
        .field("mualiasif", &vantormainmenu::mualiasif)
        .field("sceneeditorpanel", &vantormainmenu::sceneeditorpanel)
        .field("deviceeditorpanel", &vantormainmenu::deviceeditorpanel)
        .field("xyz", &vantormainmenu::xyz)
        .field("lastulogtime", &vantormainmenu::lastulogtime)
        .field("insublogin", &vantormainmenu::insublogin)
        .field("sublogged", &vantormainmenu::sublogged);
}

// Registers first, so the lookup finds the type even when nothing has called registertypes yet.
const r::Type* vantormainmenu::reflectType() const {
    registertypes();
    return r::Registry::global().of<vantormainmenu>();
}

std::int32_t vantormainmenu::now() const { return object().world().clock().tickMs(); }

void vantormainmenu::say(const std::string& line) const {
    if (trace) trace(line);
}

bool vantormainmenu::connectioncodeaccount() { return !login::lastconnectioncode.empty(); }

void vantormainmenu::start() {
    // Starts the one-second wait in update, so a class account's first sign-in comes more than
    // 1000 ms after the menu opens.
    lastulogtime = now();
    setactive(fullscreenbutton, false);
    if (auto* v = versioninfo.get())
        if (auto* t = v->getInChildren<eng::ui::Text>(true)) t->setText("Vantor 1.0");
    // These are statics and outlive the scene: without clearing, the session code and group rights
    // of an earlier visit would reach the next one.
    multiusercode.clear();
    multiuserdisplayname.clear();
    subuservisiblescenes.clear();
    subusercanuseeditor.clear();
    subusercanusedeviceeditor.clear();
    // A pupil of an earlier visit must not carry over to an account without pupils.
    if (!connectioncodeaccount()) {
        subuserid.clear();
        subusername.clear();
    }
    // On a class account both editors start hidden, and only groupanswer shows them again, each by
    // its own right.
    const bool classaccount = connectioncodeaccount();
    setactive(sceneeditorpanel, !classaccount);
    setactive(deviceeditorpanel, !classaccount);
    // The administration is the teacher's: an account signed in with its own password.
    setactive(setupbutton, !classaccount && !login::vantoruserid.empty());
    language::oldlang = "fr";
    setactive(startingpanel, false);
    say("menu start");
}

// On success the loading panel stays up until the scene changes. On failure it is hidden again,
// otherwise it would keep covering the menu.
void vantormainmenu::loadnext(int scene) {
    if (!object().world().loadScene(scene)) {
        say("no scene " + std::to_string(scene));
        setactive(startingpanel, false);
    }
}

void vantormainmenu::onleveleditor() {
    mode = 0;
    setactive(startingpanel, true);
    say("menu scene editor");
    loadnext(scene_main);
}

void vantormainmenu::onplay() {
    // The play panel stays visible on a class account, unlike the editor panels, so the wait for
    // the pupil's sign-in has to be enforced here.
    if (!sublogged && connectioncodeaccount()) return;
    multiusercode = fieldtext(muif);
    multiuserdisplayname = fieldtext(mualiasif);
    mode = 1;
    setactive(startingpanel, true);
    say("menu play");
    loadnext(scene_main);
}

void vantormainmenu::ondeviceeditor() {
    mode = 2;
    setactive(startingpanel, true);
    say("menu device editor");
    loadnext(scene_deviceeditor);
}

void vantormainmenu::setup() { loadnext(scene_setup); }

void vantormainmenu::onquit() {
    if (xyz) xyz->sessiondisconnect();
    // The next sign-in must not save under this pupil.
    subuserid.clear();
    subusername.clear();
    say("menu quit");
    // Without a sign-in scene, leaving the menu leaves the application.
    if (!object().world().loadScene(scene_signin)) object().world().quit();
}

void vantormainmenu::onfullscreenmode() {
    if (auto* rs = object().world().findService<eng::RenderSystem>()) rs->setFullScreen(!rs->fullScreen());
}

// Each path that returns false also clears insublogin, which lets update try again. On true it
// stays set until the answer has been handled.
bool vantormainmenu::sendsubuser(const std::string& name, const std::string& password) {
    if (name.empty() || password.empty()) {
        // Nothing sent: the dialog comes back a second later.
        insublogin = false;
        lastulogtime = now();
        return false;
    }
    // Kept before the request goes out because subuseranswer later reads the group from this name.
    // The password is passed on and not kept here.
    subusername = name;
    if (!xyz || xyz->checksubuser(login::vantoruserid, name, password) < 0) {
        insublogin = false;
        return false;
    }
    say("pupil sign-in sent");
    return true;
}

// insublogin is already true when update calls this and stays so while the dialog is open, which
// keeps update from stacking a second one. Both buttons capture this menu, so it must still exist
// when one is pressed.
void vantormainmenu::askpupil() {
    const bool fr = language::newlang == "fr";
    std::vector<eng::widgets::MessageButton> buttons;
    buttons.push_back({"OK", [this](const std::vector<std::string>& f) {
                           // The values come in the order of the fields below, name then password.
                           // A missing one becomes empty, which sendsubuser turns down without
                           // sending.
                           sendsubuser(f.size() > 0 ? f[0] : "", f.size() > 1 ? f[1] : "");
                       }});
    buttons.push_back({language::gettranslation("Annuler"), [this](const std::vector<std::string>&) {
                           if (xyz) xyz->sessiondisconnect();
                           subuserid.clear();
                           subusername.clear();
                           insublogin = false;
                           say("pupil sign-in cancelled");
                           if (!object().world().loadScene(scene_signin)) object().world().quit();
                       }});
    std::vector<eng::widgets::MessageField> fields{{fr ? "Nom d'utilisateur" : "User Name", "", false},
                                                   {fr ? "Mot de passe" : "Password", "", true}};
    // A host launch's loading overlay lies over every screen: the pupil must see and reach the dialog.
    if (eng::Object* o = object().world().findWithTag("transitionma")) object().world().destroy(o);
    eng::widgets::MessageBox::show(object().world(), "", "", std::move(buttons), std::move(fields));
    say("pupil dialog");
}

// Ends the sign-in at once for a pupil without a group. With a group it only asks for the rights,
// and groupanswer ends it.
void vantormainmenu::subuseranswer(const std::string& answer) {
    if (!positive(answer)) {
        insublogin = false;
        say("pupil sign-in refused");
        return;
    }
    // Skips the four-character marker and the one character after it: "*OKI$42" gives "42".
    subuserid = answer.substr(5);
    // The group is what stands before the first colon: "3B:lea" asks for the rights of "3B". A
    // name with no colon, or starting with one, has no group.
    if (auto colon = subusername.find(':'); colon != std::string::npos && colon > 0) {
        if (xyz && xyz->getgrpprops(login::vantoruserid, subusername.substr(0, colon)) >= 0) {
            // Returns with insublogin still true and sublogged still false, so no new dialog opens
            // and no launch mode starts before the rights arrive.
            say("group rights asked");
            return;
        }
        eng::Log::info("the group's rights could not be asked");
    }
    insublogin = false;
    sublogged = true;
    say("pupil signed in");
}

// The pupil is signed in whatever the answer. Rights that are refused or incomplete just leave
// both editors hidden.
void vantormainmenu::groupanswer(const std::string& answer) {
    if (positive(answer)) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        // Splits at each '$' and keeps empty parts, so positions stay fixed: "*OKI$7$1$0" gives
        // "*OKI", "7", "1", "0", which shows the scene editor and leaves the device editor hidden.
        for (;;) {
            auto p = answer.find('$', start);
            parts.push_back(answer.substr(start, p == std::string::npos ? std::string::npos : p - start));
            if (p == std::string::npos) break;
            start = p + 1;
        }
        if (parts.size() >= 4) {
            subuservisiblescenes = parts[1];
            subusercanuseeditor = parts[2];
            subusercanusedeviceeditor = parts[3];
            if (parts[2] == "1") setactive(sceneeditorpanel, true);
            if (parts[3] == "1") setactive(deviceeditorpanel, true);
        }
    } else {
        eng::Log::info("the group's rights were not read");
    }
    insublogin = false;
    sublogged = true;
    say("pupil signed in");
}

void vantormainmenu::update() {
    // 1. A mode asked at launch, once a pupil is signed in.
    if (!login::pleaseselectmode.empty() && sublogged) {
        const std::string m = login::pleaseselectmode;
        // Cleared before it is acted on, so the request is tried once; an editor whose panel is
        // hidden is not opened later.
        login::pleaseselectmode.clear();
        if (m == "2") onplay();
        else if (m == "1" && shown(sceneeditorpanel)) onleveleditor();
        else if (m == "3" && shown(deviceeditorpanel)) ondeviceeditor();
    }
    // 2. A pupil's sign-in on a class account, again a second after a refusal.
    if (eng::Clock::tickDiff(now(), lastulogtime) > 1000 && !sublogged && !insublogin && connectioncodeaccount()) {
        // The second counts from the start of the attempt: begun at 5000 and refused at 5300, the
        // next comes after 6000; refused at 9000, it comes on the next frame.
        lastulogtime = now();
        subuserid.clear();
        subusername.clear();
        // Must be set before sendsubuser, which clears it on failure; set afterwards, it would
        // block every further attempt.
        insublogin = true;
        if (!login::connectionusername.empty() && !login::connectionpassword.empty()) {
            // Copied, then cleared, so the launch credentials serve one attempt; after a refusal
            // the pupil gets the dialog.
            std::string name = login::connectionusername, password = login::connectionpassword;
            login::connectionusername.clear();
            login::connectionpassword.clear();
            sendsubuser(name, password);
        } else {
            askpupil();
        }
    }
    if (!xyz) return;
    // 3. The pupil's sign-in answer.
    if (xyz::phase21 == 3) {
        // Reset so that the same answer is not handled again on the next frame.
        xyz::phase21 = 0;
        subuseranswer(xyz->answer21);
    }
    // 4. The group's rights.
    if (xyz::phase27 == 3) {
        xyz::phase27 = 0;
        groupanswer(xyz->answer27);
    }
}
