// Scenes 0 and 1: the launch screen with the language choice and the launch overlay, the sign-in screen
// with its three ways in, its panels, its settings and the on-screen keyboard; and the pieces every start
// screen shares (the theme pass, the "control" and "box" lines).
#include "app/startscenes.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include "classroom/admin/adminui.h"
#include "core/msystem.h"
#include "core/onscreenkeyboard.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/renderers.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/builders.h"
#include "engine/ui/events.h"
#include "engine/widgets/messagebox.h"
#include "localisation/language.h"
#include "storage/login.h"
#include "storage/startwebgl.h"
#include "storage/theme.h"
#include "storage/xyz.h"

using namespace eng;

namespace {

// The order here is the order of the dropdown options in buildStartScene, which copies this array,
// so a language's position is its option index. Index 0, "Français", is the one selected when the
// screen is built.
const char* const languagenames[] = {"Français", "English", "中文", "Español", "Català",
                                      "Hrvatski", "Português", "Italiano", "Русский", "日本語"};

// Gives a start scene its camera, which only clears the screen to a flat blue. The start button in
// buildStartScene repeats the same three colour values so that it blends in, so change both
// together.
void camera(World& w) {
    Object* cam = w.create("Main Camera");
    cam->setTag("MainCamera");
    auto* c = cam->add<Camera>();
    c->clearFlags = CameraClearFlags::SolidColor;
    c->backgroundColor = {0.19f, 0.30f, 0.47f, 1};
}

// The base for the push buttons on the sign-in screen and the keyboard: it builds one, places it
// and hooks up its action. The button is returned so that callers can keep its object, move it
// later or add children such as an icon.
ui::Button* button(Object* parent, const std::string& name, const std::string& label, glm::vec2 size, glm::vec2 at,
                   std::function<void()> action) {
    auto* b = ui::makeButton(parent, name, label, size);
    ui::rectOf(b->object()).setAnchoredPosition(at);
    b->onClick.addListener(std::move(action));
    return b;
}

// A button showing a named picture (data/sprites, a themed one from data/theme when the theme is on).
ui::Button* iconbutton(Object* parent, const std::string& name, const std::string& picture, glm::vec2 at,
                       std::function<void()> action) {
    auto* b = button(parent, name, "", {64, 48}, at, std::move(action));
    Object* o = ui::makeElement(&b->object(), "icon", {36, 36});
    auto* img = o->add<ui::Image>();
    img->sprite = ui::Sprites::find(picture);
    // The icon lies over the button, so it must not catch the pointer itself, or a press on the
    // picture would miss the button underneath.
    img->raycastTarget = false;
    return b;
}

// The default colour is white, which suits the blue background. Text on the pale panels has to
// pass a dark colour or it can hardly be read.
ui::Text* label(Object* parent, const std::string& name, const std::string& text, glm::vec2 size, glm::vec2 at,
                int font = 16, text::Align align = text::Align::MiddleCenter, Color c = {1, 1, 1, 1}) {
    auto* t = ui::makeText(parent, name, text, size, font, align);
    t->color = c;
    ui::rectOf(t->object()).setAnchoredPosition(at);
    return t;
}

// The loading animation: a backdrop with grey stripes running left, their picture switching.
void stripes(Object* parent, const std::string& name) {
    auto* back = ui::makePanel(parent, name, {1024, 220}, {0.3f, 0.3f, 0.32f, 0.9f});
    ui::rectOf(back->object()).setAnchoredPosition({0, -150});
    auto* tpl = ui::makePanel(&back->object(), "item", {40, 120}, {0.4f, 0.4f, 0.4f, 1});
    auto& rt = ui::rectOf(tpl->object());
    rt.setAnchors({0, 0}, {0, 0});
    tpl->sprite = ui::Sprites::find("stripe");
    // The stripe template and the two picture holders are inactive, so none of them shows by
    // itself. The transition component gets pointers to them, and to the backdrop as the parent
    // for its items.
    tpl->object().setActive(false);
    auto* img1 = ui::makePanel(&back->object(), "img1", {1, 1});
    img1->sprite = ui::Sprites::find("stripe");
    img1->object().setActive(false);
    auto* img2 = ui::makePanel(&back->object(), "img2", {1, 1});
    img2->sprite = ui::Sprites::find("stripe2");
    img2->object().setActive(false);
    auto* t = back->object().add<transition>();
    t->item = &tpl->object();
    t->itemsparent = &back->object();
    t->img1 = &img1->object();
    t->img2 = &img2->object();
}

// Prints the positions of a scene's named controls whenever they change, and a line for each message box
// that opens.
class screenharness : public Component {
public:
    int scene = 0;
    bool boxes = true;  // a "box" line for each box that opens
    void lateUpdate() override {
        if (screens::controls) printcontrols();
        if (boxes) printboxes();
    }
    bool wantsFixedUpdate() const override { return false; }

private:
    // last_ holds the control text as last printed, devices_ the device lines as last worked out,
    // and devicestick_ the clock reading when that was done.
    std::string last_, devices_;
    // The boxes that were open in the previous frame. The pointers are only compared, never
    // followed, so an entry may outlive its box.
    std::vector<const void*> boxes_;
    std::int32_t devicestick_ = 0;
    // Where a click picks each device of the main scene ("control device.NAME X Y 2 2", its largest part's
    // middle), looked at four times a second so that a moving device does not print a line each frame.
    std::string devicelines() {
        const std::int32_t now = world().clock().tickMs();
        // The cached text is reused for 250 ms, but only if it is not empty. While no device gives
        // a line, the search runs again each frame, so the first visible one is reported at once.
        if (!devices_.empty() && Clock::tickDiff(now, devicestick_) < 250) return devices_;
        devicestick_ = now;
        devices_.clear();
        Camera* cam = Camera::main(world());
        if (!cam) return devices_;
        const float h = float(world().service<RenderSystem>().screenHeight());
        for (Object* d : vantormain::systems()) {
            auto* m = d->get<msystem>();
            if (!m || !d->activeInHierarchy()) continue;
            // Starting below zero lets a completely flat mesh, whose volume is 0, still win over
            // having no part at all. A device with no usable mesh keeps its transform position as
            // the click point.
            float best = -1;
            glm::vec3 at = d->transform().position();
            for (Renderer* r : d->getAllInChildren<Renderer>()) {
                if (!r->isActiveAndEnabled() || !r->object().get<MeshFilter>()) continue;
                const Bounds b = r->bounds();
                const float v = b.extents.x * b.extents.y * b.extents.z;
                if (v > best) best = v, at = b.center;
            }
            const glm::vec3 sp = cam->worldToScreenPoint(at);
            // Points behind the camera are skipped. Written as !(z > 0), the test also rejects a
            // NaN depth, which z <= 0 would let through.
            if (!(sp.z > 0) || !std::isfinite(sp.x) || !std::isfinite(sp.y)) continue;
            std::string name = m->displayname;
            // The fields of a control line are separated by spaces, so a display name containing
            // blanks would shift the numbers after it. "Pump 2" is printed as device.Pump_2.
            for (char& ch : name)
                if (ch == ' ' || ch == '\t') ch = '_';
            char b[64];
            // Subtracting from the screen height flips y to count from the top, and the -1 centres
            // the 2 by 2 box on the point. With a height of 600, a part at (300, 200) gives "299
            // 399 2 2". Two ints and the fixed text fit easily in 64 bytes.
            std::snprintf(b, sizeof b, " %d %d 2 2\n", int(sp.x) - 1, int(h - sp.y) - 1);
            devices_ += "control device." + name + b;
        }
        return devices_;
    }
    // Looks up the scene's control names afresh on each call, so a control appears in the output
    // once it becomes active and drops out when its panel is hidden. It remembers no objects
    // between frames, so destroyed ones cannot linger.
    void printcontrols() {
        std::vector<std::pair<std::string, Object*>> named;
        for (const std::string& n : screens::controlnames(scene)) {
            Object* o = nullptr;
            for (Object* root : world().roots())
                root->walk([&](Object& x) {
                    // The !o test keeps the first match, since the outer loop still goes on to the
                    // remaining roots. Requiring a RectTransform passes over scene objects that
                    // merely share a control's name.
                    if (!o && x.name() == n && x.activeInHierarchy() && x.get<ui::RectTransform>()) o = &x;
                    return !o;
                });
            if (o) named.emplace_back(n, o);
        }
        // Open boxes (the menu's pupil sign-in) and file dialogs (the main scene's lists) as well.
        std::string lines = adminui::controllines(world(), named);
        if (scene == 3) lines += devicelines();
        // The whole text is compared, so one moved control reprints the full set. If the text
        // becomes empty, nothing is written but last_ is cleared, and the same controls are
        // printed again when they return.
        if (lines == last_) return;
        last_ = lines;
        std::fputs(lines.c_str(), stdout);
        std::fflush(stdout);
    }
    // Rebuilds the list of open boxes each frame and prints only those not in the previous one. A
    // box that closes falls out of the list, so opening it again prints a new line.
    void printboxes() {
        std::vector<const void*> now;
        for (auto* b : world().allOfType<widgets::MessageBox>()) {
            if (!b->object().activeInHierarchy()) continue;
            now.push_back(b);
            if (std::find(boxes_.begin(), boxes_.end(), b) != boxes_.end()) continue;
            // The line shows the message, or the title when there is no message, then each button
            // caption after a bar, as in "box Save changes? | Yes | No".
            std::string l = "box " + (b->text.empty() ? b->title : b->text);
            for (Object* o : b->buttonObjects())
                if (auto* t = o->getInChildren<ui::Text>(true)) l += " | " + t->text();
            screens::print(l);
        }
        boxes_ = std::move(now);
    }
};

// The on-screen keyboard's preview: the focused field as it shows (bullets for a password).
class keyboardpreview : public Component {
public:
    OnScreenKeyboard* kb = nullptr;
    ui::Text* preview = nullptr;
    void update() override {
        if (!kb || !preview) return;
        auto* f = kb->focus.get();
        // With no focused field the preview is emptied. The text is set only when it differs, so
        // an idle keyboard does not touch the label each frame.
        const std::string s = f ? f->shownText() : std::string();
        if (preview->text() != s) preview->setText(s);
    }
    bool wantsFixedUpdate() const override { return false; }
};

// Builds the key panel, links it to its preview and returns it inactive, so whoever stores the
// pointer has to activate it. The OnScreenKeyboard component sits on the panel itself, which lets
// the key actions hold a plain pointer to it.
Object* keyboard(Object* root) {
    auto* panel = ui::makePanel(root, "OSK", {1000, 260}, {0.24f, 0.24f, 0.24f, 1});
    ui::rectOf(panel->object()).setAnchoredPosition({0, -190});
    Object* p = &panel->object();
    auto* kb = p->add<OnScreenKeyboard>();
    kb->panels.push_back(p->ref());
    auto* pv = p->add<keyboardpreview>();
    pv->kb = kb;
    auto* back = ui::makePanel(p, "previewback", {600, 34}, {1, 1, 1, 1});
    ui::rectOf(back->object()).setAnchoredPosition({0, 106});
    pv->preview = label(&back->object(), "preview", "", {590, 30}, {0, 0}, 18, text::Align::MiddleLeft, {0, 0, 0, 1});
    // Each key is cut from its row one byte at a time, so these rows can hold only single-byte
    // characters. An accented letter in UTF-8 would be split into two broken keys.
    const char* rows[] = {"1234567890", "azertyuiop", "qsdfghjklm", "wxcvbn-_."};
    for (int r = 0; r < 4; ++r) {
        const std::string row = rows[r];
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string ch(1, row[i]);
            // Centres a row at a pitch of 60, leaving 6 between keys 54 wide. Ten keys run from
            // -270 to 270; the nine of the last row run from -240 to 240, which leaves room on the
            // right for the two special keys.
            const float x = -float(row.size() - 1) * 30 + float(i) * 60;
            // The character is captured by copy because ch is gone after this pass of the loop,
            // while the action runs much later.
            auto* b = button(p, "key", ch, {54, 44}, {x, 60 - r * 50.0f}, [kb, ch] { kb->WriteKey(ch); });
            kb->keys.push_back(b->object().ref());
        }
    }
    auto* bs = button(p, "backspace", "<-", {90, 44}, {330, -90}, [kb] { kb->WriteSpecialKey(0); });
    kb->specialKeys.push_back(bs->object().ref());
    // Closing switches off the keyboard component's state first and then hides the panel that
    // carries it.
    auto* close = button(p, "keyboardclose", "OK", {90, 44}, {440, -90}, [kb, p] {
        kb->SetActive(false);
        p->setActive(false);
    });
    kb->specialKeys.push_back(close->object().ref());
    p->setActive(false);
    return p;
}

Object* panel(Object* root, const std::string& name, glm::vec2 size) {
    auto* pn = ui::makePanel(root, name, size, {0.95f, 0.95f, 0.97f, 1});
    return &pn->object();
}

}  // namespace

namespace screens {

// Flushes after each line, because stdout is buffered in blocks when it goes to a pipe and a
// program reading it would otherwise wait for the line.
void print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The names must match the object names given in the scene builders; a renamed control silently
// loses its line. Names that are absent or hidden, such as "localaccount" without a local account,
// are simply not printed. The returned reference stays valid because both the map and the empty
// list are static.
const std::vector<std::string>& controlnames(int scene) {
    static const std::map<int, std::vector<std::string>> names{
        {0, {"languageselect", "startbutton"}},
        {1, {"name", "password", "connectioncode", "loginbutton", "localaccount", "theme", "fullscreen", "back",
             "keyboard", "cancel", "failedok", "dropdownquality", "maxfps"}},
        {2, {"leveleditor", "play", "deviceeditor", "setup", "quit"}},
        // The main scene's toolbar entries a pupil uses: the scene list, player mode, the player's Play and
        // Stop, and the Python editor's text.
        {3, {"Load", "Player", "play", "stop", "pythonprog"}},
    };
    static const std::vector<std::string> none;
    auto it = names.find(scene);
    return it == names.end() ? none : it->second;
}

// Adds the printing harness for scenes 0 to 2 only, but the theme component for every scene.
void finish(World& w, int scene) {
    Object* o = w.create("screenharness");
    // The administration screens print their own controls and boxes.
    if (scene <= 2) o->add<screenharness>()->scene = scene;
    o->add<theme>();
}

// Adds a harness that reports positions but leaves out the "box" lines. The screens::controls flag
// is read here as well, so turning it on after this call creates no harness.
void controlsonly(World& w, int scene) {
    if (!controls) return;
    auto* h = w.create("screenharness")->add<screenharness>();
    h->scene = scene;
    h->boxes = false;
}

// Scenes 0 and 1 keep the overlay. Scene 2 keeps it as long as login::pleaseselectmode holds text,
// and later scenes remove it regardless. Nothing happens when no overlay is found.
void endlaunchoverlay(World& w, int scene) {
    if (scene < 2 || (scene == 2 && !login::pleaseselectmode.empty())) return;
    if (Object* o = w.findWithTag("transitionma")) w.destroy(o);
}

// Reads one line from standard input into startwebgl::launchtext, waiting at most about five
// seconds. End of input, an error or the time limit ends the wait, and whatever arrived by then is
// used, even an empty line.
void readlaunchstdin() {
    std::string line;
    char buf[512];
    // One deadline covers the whole line, and each poll gets only the time left. A sender that
    // trickles bytes therefore cannot stretch the wait, and the steady clock ignores changes to
    // the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool done = false;
    while (!done && line.size() < 4096) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) break;
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n && !done; ++i) {
            // Bytes that came in the same read after the newline are consumed and not kept.
            // Characters beyond 4096 are dropped too, and the outer loop then stops even without a
            // newline.
            if (buf[i] == '\n') done = true;
            else if (line.size() < 4096) line.push_back(buf[i]);
        }
    }
    std::fill(std::begin(buf), std::end(buf), '\0');
    // Lets a line ending in CR LF give the same text as one ending in LF alone.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    startwebgl::launchtext = line;
    std::fill(line.begin(), line.end(), '\0');
}

}  // namespace screens

// Builds the overlay first, then the launch screen, and hands startwebgl pointers to the objects
// it works with. The language component is added before startwebgl because its pointer is needed
// for sw->L.
void buildStartScene(World& w) {
    camera(w);
    Object* services = w.create("startwebgl");
    auto* L = services->add<language>();
    // The overlay of a host launch, over every screen until the sign-in ends.
    auto& ov = ui::makeScreenCanvas(w, "transitionma");
    // Puts the overlay canvas above the "Canvas" made below, which keeps the default order.
    ov.sortingOrder = 50;
    Object* overlay = &ov.object();
    overlay->setTag("transitionma");
    auto* cover = ui::makePanel(overlay, "cover", {1024, 1024}, {0.1f, 0.1f, 0.12f, 1});
    ui::stretch(ui::rectOf(cover->object()));
    // The French and English texts share one position, so showing both at once would print one
    // over the other. startwebgl gets each as a separate object.
    auto* fr = label(overlay, "transitionmatextfr", "Démarrage en cours...", {600, 60}, {0, 60}, 32);
    auto* en = label(overlay, "transitionmatexten", "Starting...", {600, 60}, {0, 60}, 32);
    stripes(overlay, "backdrop");
    overlay->setActive(false);

    auto& canvas = ui::makeScreenCanvas(w, "Canvas");
    Object* root = &canvas.object();
    auto* sw = services->add<startwebgl>();
    sw->L = L;
    sw->transitionma = overlay;
    sw->transitionmatextfr = &fr->object();
    sw->transitionmatexten = &en->object();
    // A press anywhere but on the language choice starts: the whole screen is the start button.
    auto* start = ui::makeButton(root, "startbutton", "Cliquez ou touchez l'écran", {1024, 1024});
    ui::stretch(ui::rectOf(start->object()));
    {
        ui::ColorBlock cb;
        // The resting states use the camera's background colour, so the full-screen button looks
        // like plain background and darkens only while pressed.
        cb.normalColor = cb.highlightedColor = cb.selectedColor = {0.19f, 0.30f, 0.47f, 1};
        cb.pressedColor = {0.15f, 0.24f, 0.38f, 1};
        start->setColors(cb);
    }
    if (Object* t = start->object().findChild("Text")) {
        if (auto* tx = t->get<ui::Text>()) {
            tx->color = {1, 1, 1, 1};
            tx->setFontSize(26);
        }
    }
    start->onClick.addListener([sw] { sw->onpointerdown(); });
    sw->buttontext = &start->object();
    auto* logo = ui::makeElement(root, "logo", {256, 128});
    ui::rectOf(*logo).setAnchoredPosition({0, 170});
    auto* li = logo->add<ui::Image>();
    li->sprite = ui::Sprites::find("logo");
    // Lets a press on the logo reach the start button behind it.
    li->raycastTarget = false;
    label(root, "title", "Vantor", {400, 60}, {0, 60}, 40);
    std::vector<std::string> names(std::begin(languagenames), std::end(languagenames));
    auto* dd = ui::makeDropdown(root, "languageselect", {220, 34}, names);
    ui::rectOf(dd->object()).setAnchoredPosition({0, -170});
    // Set silently and before the listener is added, so building the screen does not count as the
    // user choosing a language.
    dd->setValueWithoutNotify(0);
    dd->onValueChanged.addListener([sw](int) { sw->onchangelanguage(); });
    sw->languageselect = &dd->object();
}

// Builds the sign-in screen and wires its controls to one login component, which gets object
// pointers to what it must read or change. The client component is created first because login
// refers to it.
void buildLoginScene(World& w) {
    camera(w);
    Object* services = w.create("login");
    auto* client = services->add<xyz>();
    services->add<language>();
    auto& canvas = ui::makeScreenCanvas(w, "Canvas");
    Object* root = &canvas.object();
    auto* lg = services->add<login>();
    lg->xyz = client;

    label(root, "title", "Connexion", {400, 50}, {0, 250}, 32);
    // Makes one of the three entry fields, each limited to 64 characters. Only the password is
    // masked, so the connection code stays readable as it is typed.
    auto field = [&](const std::string& name, const std::string& hint, float y, bool masked) {
        auto* f = ui::makeInputField(root, name, {360, 40}, hint);
        ui::rectOf(f->object()).setAnchoredPosition({0, y});
        f->characterLimit = 64;
        if (masked) f->contentType = ui::InputField::ContentType::Password;
        return f;
    };
    auto* nf = field("name", "Saisissez votre identifiant...", 170, false);
    nf->onValueChanged.addListener([lg](const std::string&) { lg->usernamechanged(); });
    auto* pf = field("password", "Saisissez votre mot de passe...", 115, true);
    auto* cf = field("connectioncode", "ou saisissez un code de connexion...", 60, false);
    lg->name = &nf->object();
    lg->password = &pf->object();
    lg->connectioncode = &cf->object();
    // Enter in a field signs in, as the button does.
    for (auto* f : {nf, pf, cf}) f->onSubmit.addListener([lg](const std::string&) { lg->_login(); });
    auto* sign = button(root, "loginbutton", "Connexion", {220, 48}, {0, -5}, [lg] { lg->_login(); });
    lg->loginbutton = &sign->object();
    // The account ./run made, beside the sign-in button, when there is one.
    if (login::haslocalaccount()) {
        // Two buttons 220 wide at -120 and 120 leave a gap of 20 in the middle. Without a local
        // account the sign-in button stays centred at 0.
        ui::rectOf(sign->object()).setAnchoredPosition({-120, -5});
        button(root, "localaccount", "Compte local", {220, 48}, {120, -5}, [lg] { lg->localaccount(); });
    }

    label(root, "qualitylabel", "Qualité d'affichage", {240, 26}, {-140, -70});
    // Six options with blank captions, so the number of quality choices is fixed here, not their
    // wording.
    std::vector<std::string> q(6, "");
    auto* qd = ui::makeDropdown(root, "dropdownquality", {220, 34}, q);
    ui::rectOf(qd->object()).setAnchoredPosition({-140, -105});
    qd->onValueChanged.addListener([lg](int) { lg->setquality(); });
    lg->dropdownquality = &qd->object();
    // Two fields of login refer to this same dropdown, so replacing it means updating both.
    lg->qualityddfr = &qd->object();
    auto* fd = ui::makeDropdown(root, "maxfps", {140, 34}, {"50", "20", "10", "5", "100", "1000"});
    ui::rectOf(fd->object()).setAnchoredPosition({140, -105});
    // Both dropdowns call the same setquality(), so a change to either one runs the handling for
    // both.
    fd->onValueChanged.addListener([lg](int) { lg->setquality(); });
    lg->maxfps = &fd->object();
    label(root, "fpslabel", "fps", {140, 26}, {140, -70});

    iconbutton(root, "back", "back", {-330, -200}, [lg] { lg->quit(); });
    iconbutton(root, "theme", "theme", {-110, -200}, [lg] { lg->ontheme(); });
    // The only icon button whose object login keeps; the others need nothing beyond their click
    // action.
    lg->fullscreenbutton = &iconbutton(root, "fullscreen", "fullscreen", {110, -200}, [lg] {
                               lg->onfullscreenmode();
                           })->object();
    iconbutton(root, "keyboard", "keyboard", {330, -200}, [lg] { lg->virtualkeyboard(); });
    auto* ver = label(root, "versioninfo", "", {200, 24}, {380, -280}, 14);
    lg->versioninfo = &ver->object();

    // The panels lie over everything and are hidden in the first frame.
    Object* wait = panel(root, "waitpanel", {440, 170});
    // The panel is almost white, so this text and those of the next two panels are given dark
    // colours in place of the white default.
    label(wait, "text", "Connexion en cours...", {400, 40}, {0, 35}, 20, text::Align::MiddleCenter, {0.1f, 0.1f, 0.12f, 1});
    button(wait, "cancel", "Annuler", {160, 44}, {0, -40}, [lg] { lg->logincancel(); });
    lg->waitpanel = wait;
    Object* failed = panel(root, "failedpanel", {520, 190});
    label(failed, "message", "", {490, 90}, {0, 35}, 18, text::Align::MiddleCenter, {0.6f, 0.1f, 0.1f, 1});
    button(failed, "failedok", "OK", {140, 44}, {0, -50}, [lg] { lg->failedok(); });
    lg->failedpanel = failed;
    Object* logged = panel(root, "loggedpanel", {440, 120});
    label(logged, "text", "Connexion", {400, 40}, {0, 0}, 22, text::Align::MiddleCenter, {0.1f, 0.4f, 0.15f, 1});
    lg->loggedpanel = logged;
    // Unlike the three panels above, the keyboard is already inactive when it is returned.
    lg->OSK = keyboard(root);
    lg->system = root;
}
