// The main scene's editing panels: the object panel (name, clone, delete, gizmo choice, fit, undo, the
// program section) and the five-tab property toolbox, bound to the controller's handlers.
#include "core/highlightandtooltip.h"
#include "mainscene/nav.h"
#include "core/vantormain.h"
#include "mainscene/vantormainpanels.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/kit/focuscamera.h"
#include "engine/render/camera.h"
#include "blocks/iseditor.h"
#include "engine/ui/builders.h"
#include "engine/widgets/codeeditor.h"
#include "engine/widgets/radialslider.h"
#include "localisation/language.h"
#include "python/completion.h"

namespace {

using namespace eng;

// Shows the Python console's text while the editor is open.
class consoleview : public Component {
public:
    vantormain* vm = nullptr;
    void update() override {
        if (!vm) return;
        if (auto* o = vm->pconsolelabel.get())
            if (auto* t = o->get<ui::Text>(); t && t->text() != vm->pconsole) t->setText(vm->pconsole);
    }
    bool wantsFixedUpdate() const override { return false; }
};

Object* row(Object* parent, const std::string& name, float y) {
    Object* r = ui::makeElement(parent, name, {300, 30});
    ui::rectOf(*r).setAnchoredPosition({0, y});
    return r;
}

Object* label(Object* parent, const std::string& text, glm::vec2 at, float width = 90) {
    auto* t = ui::makeText(parent, "label", text, {width, 26});
    ui::rectOf(t->object()).setAnchoredPosition(at);
    return &t->object();
}

ui::InputField* field(Object* parent, const std::string& name, glm::vec2 at, float width,
                      std::function<void()> onedit) {
    auto* f = ui::makeInputField(parent, name, {width, 26});
    ui::rectOf(f->object()).setAnchoredPosition(at);
    f->onEndEdit.addListener([onedit](const std::string&) { onedit(); });
    return f;
}

ui::Button* button(Object* parent, const std::string& name, const std::string& text, glm::vec2 at, glm::vec2 size,
                   std::function<void()> action) {
    auto* b = ui::makeButton(parent, name, text, size);
    ui::rectOf(b->object()).setAnchoredPosition(at);
    b->onClick.addListener(std::move(action));
    return b;
}

// Three fields x, y, z after a label; their objects are appended to out.
void triple(Object* tab, const std::string& name, const std::string& text, float y,
            std::vector<Ref<Object>>& out, std::function<void()> onedit, Ref<Object>* rowout = nullptr) {
    Object* r = row(tab, name, y);
    label(r, text, {-100, 0});
    for (int i = 0; i < 3; ++i) out.push_back(field(r, name + std::to_string(i), {-20 + 68.0f * i, 0}, 64, onedit)->object().ref());
    if (rowout) *rowout = r->ref();
}

}  // namespace

void buildeditpanels(Object* canvas, vantormain& vm) {
    vantormain* v = &vm;
    // Mouse navigation on the main camera; the editing kit's focus camera only frames.
    if (Camera* cam = Camera::main(canvas->world())) {
        // The kit's focus camera picks what a click hits and frames the selection; it does not navigate.
        auto* fc = cam->object().get<kit::FocusCamera>();
        if (!fc) fc = cam->object().add<kit::FocusCamera>();
        fc->navigation = false;
        if (vm.kit) vm.kit->setFocusCamera(fc);
        if (!cam->object().get<nav>()) cam->object().add<nav>();
    }
    // Object panel, top left under the toolbar.
    auto* panel = ui::makePanel(canvas, "objectpanel", {300, 190});
    auto& pr = ui::rectOf(panel->object());
    pr.setAnchors({0, 1}, {0, 1});
    pr.setPivot({0, 1});
    pr.setAnchoredPosition({8, -52});
    Object* p = &panel->object();
    // A long device name wraps onto a second line at most, from the top of its box down: it never grows
    // over the toolbar above the panel.
    auto* name = ui::makeText(p, "panelobjectname", "", {280, 40}, 16, eng::text::Align::UpperCenter);
    name->settings.truncate = true;
    ui::rectOf(name->object()).setAnchoredPosition({0, 72});
    vm.panelobjectname = &name->object();
    vm.clonebutton = &button(p, "clone", "Cloner", {-105, 42}, {64, 28}, [v] { v->cloneobject(); })->object();
    button(p, "delete", "Supprimer", {-30, 42}, {80, 28}, [v] { v->deleteobject(); });
    vm.ogselect = &button(p, "gizmo", "↔", {35, 42}, {40, 28}, [v] { v->gizmoselect(); })->object();
    button(p, "fit", "Vue", {75, 42}, {40, 28}, [v] { v->fittoview(); });
    // Program section: kind, edit, load, save, run indicators (each in a holder).
    auto* prog = ui::makePanel(p, "progpanel", {290, 80}, {0.88f, 0.89f, 0.92f, 1});
    ui::rectOf(prog->object()).setAnchoredPosition({0, -40});
    Object* pp = &prog->object();
    // Options are shown from the list itself (the caption and each row): they come translated.
    auto* dd = ui::makeDropdown(pp, "progdropdown", {110, 26}, {"-", language::gettranslation("Blocs"), "Python"});
    ui::rectOf(dd->object()).setAnchoredPosition({-80, 20});
    dd->onValueChanged.addListener([v](int) { v->progmodechange(); });
    vm.progdropdownobj = &dd->object();
    vm.progeditbutton = &button(pp, "progedit", "Editer", {20, 20}, {70, 26}, [v] { v->editprog(); })->object();
    vm.progloadbutton = &button(pp, "progload", "Charger", {-80, -18}, {90, 26}, [v] { v->loadprog(); })->object();
    vm.progsavebutton = &button(pp, "progsave", "Enregistrer", {20, -18}, {100, 26}, [v] { v->saveprog(); })->object();
    for (int k = 0; k < 2; ++k) {
        Object* holder = ui::makeElement(pp, k ? "notrunningholder" : "runningholder", {40, 26});
        ui::rectOf(*holder).setAnchoredPosition({115, 20});
        auto* ind = ui::makePanel(holder, k ? "prognotrunning" : "progrunning", {18, 18},
                                  k ? Color{0.6f, 0.6f, 0.6f, 1} : Color{0.2f, 0.75f, 0.3f, 1});
        (k ? vm.prognotrunning : vm.progrunning) = &ind->object();
        holder->setActive(false);
    }
    vm.progpanel = pp->ref();
    vm.objectpanel = p->ref();
    highlightandtooltip::attach(*canvas, {{vm.clonebutton.get(), "Clone le ou les systèmes"},
                                          {p->findChild("delete"), "Supprime le ou les systèmes"},
                                          {vm.ogselect.get(), "Change de gizmo"},
                                          {p->findChild("fit"), "Zoom sur le ou les systèmes"},
                                          {vm.progdropdownobj.get(), "Défini le langage de programmation du système"},
                                          {vm.progeditbutton.get(), "Lance l'éditeur de programme du système"},
                                          {vm.progloadbutton.get(), "Charge un programme depuis le cloud pour le ou les systèmes"},
                                          {vm.progsavebutton.get(), "Sauvegarde un programme dans le cloud"}});
    p->setActive(false);
    // Undo sits where the panel's row of buttons ends, but on the canvas: it stays when the panel goes with
    // the selection (a deleted device is brought back with it).
    auto* undo = button(canvas, "undo", "↶", {273, -105}, {34, 28}, [v] { v->popundo(); });
    ui::rectOf(undo->object()).setAnchors({0, 1}, {0, 1});
    ui::rectOf(undo->object()).setAnchoredPosition({273, -105});
    vm.undobutton = &undo->object();
    vm.undobutton->setActive(false);

    // Toolbox, under the object panel.
    auto* box = ui::makePanel(canvas, "objecttoolbox", {300, 250});
    auto& br = ui::rectOf(box->object());
    br.setAnchors({0, 1}, {0, 1});
    br.setPivot({0, 1});
    br.setAnchoredPosition({8, -250});
    Object* b = &box->object();
    const char* tabnames[] = {"Pos.", "Phys.", "Nom", "E/S", "Joueur"};
    vm.objecttabs.clear();
    vm.objecttabsbuttons.clear();
    for (int i = 0; i < 5; ++i) {
        auto* holder = ui::makePanel(b, std::string("tab") + std::to_string(i), {58, 28}, {0.76f, 0.76f, 0.76f, 1});
        ui::rectOf(holder->object()).setAnchoredPosition({-118 + 59.0f * i, 105});
        auto* tb = button(&holder->object(), "button", tabnames[i], {0, 0}, {54, 24}, [v, i] { v->setobjecttab(i); });
        vm.objecttabsbuttons.push_back(tb->object().ref());
        Object* tab = ui::makeElement(b, std::string("panel") + std::to_string(i), {300, 200});
        ui::rectOf(*tab).setAnchoredPosition({0, -15});
        vm.objecttabs.push_back(tab->ref());
    }
    Object* t0 = vm.objecttabs[0].get();
    vm.tooloboxtransformsif.clear();
    triple(t0, "position", "Position", 70, vm.tooloboxtransformsif, [v] { v->ontransformchange(); });
    triple(t0, "rotation", "Rotation", 38, vm.tooloboxtransformsif, [v] { v->ontransformchange(); });
    triple(t0, "scale", "Echelle", 6, vm.tooloboxtransformsif, [v] { v->ontransformchange(); }, &vm.scalerow);
    triple(t0, "size", "Taille", -26, vm.tooloboxtransformsif, [v] { v->onsizechange(); }, &vm.sizerow);
    Object* units = row(t0, "units", -60);
    const char* unitnames[] = {"m", "cm", "mm"};
    for (int u = 0; u < 3; ++u) {
        auto* tg = ui::makeToggle(units, unitnames[u], unitnames[u], {60, 24});
        ui::rectOf(tg->object()).setAnchoredPosition({-70 + 70.0f * u, 0});
        tg->onValueChanged.addListener([v, u](bool) { u == 0 ? v->onm() : u == 1 ? v->oncm() : v->onmm(); });
        (u == 0 ? vm.selectm : u == 1 ? vm.selectcm : vm.selectmm) = tg->object().ref();
    }
    vm.refreshunitselector();

    Object* t1 = vm.objecttabs[1].get();
    vm.tooloboxphysicsif.clear();
    Object* mass = row(t1, "mass", 70);
    label(mass, "Masse (kg)", {-100, 0});
    vm.tooloboxphysicsif.push_back(field(mass, "mass", {40, 0}, 100, [v] { v->onphysicschange(); })->object().ref());
    vm.massrow = mass->ref();
    Object* fr = ui::makeElement(t1, "friction", {300, 100});
    ui::rectOf(*fr).setAnchoredPosition({0, 0});
    const char* frnames[] = {"Frott. statique", "Frott. dynamique", "Rebond"};
    for (int k = 0; k < 3; ++k) {
        Object* r = row(fr, frnames[k], 30 - 32.0f * k);
        label(r, frnames[k], {-90, 0}, 110);
        vm.tooloboxphysicsif.push_back(field(r, "f" + std::to_string(k), {40, 0}, 100, [v] { v->onphysicschange(); })->object().ref());
    }
    vm.frictionrow = fr->ref();

    Object* t2 = vm.objecttabs[2].get();
    vm.tooloboxlabelsif.clear();
    Object* lr = row(t2, "name", 70);
    label(lr, "Nom", {-110, 0}, 60);
    vm.tooloboxlabelsif.push_back(field(lr, "displayname", {30, 0}, 200, [v] { v->onlabelchange(); })->object().ref());

    Object* t4 = vm.objecttabs[4].get();
    vm.tooloboxplayermodetg.clear();
    const char* rights[] = {"Blocs", "Python", "Sélection", "Caméra", "Déplacement"};
    for (int k = 0; k < 5; ++k) {
        auto* tg = ui::makeToggle(t4, rights[k], rights[k], {200, 24});
        ui::rectOf(tg->object()).setAnchoredPosition({0, 70 - 30.0f * k});
        tg->onValueChanged.addListener([v](bool) { v->onplayermodechange(); });
        vm.tooloboxplayermodetg.push_back(tg->object().ref());
    }
    vm.setobjecttab(0);
    vm.objecttoolbox = b->ref();
    b->setActive(false);

    // Knobs of the scene's sensors (temperature, humidity, light), shown while the scene runs with a sensor
    // of that kind.
    Object* knobs = ui::makeElement(canvas, "knobs", {330, 140});
    auto& kr = ui::rectOf(*knobs);
    kr.setAnchors({0, 0}, {0, 0});
    kr.setPivot({0, 0});
    kr.setAnchoredPosition({10, 50});
    auto knob = [&](const std::string& name, const std::string& slider, const std::string& text, float x, float lo,
                    float hi, float value, std::function<void(float)> onchange) {
        auto* k = ui::makePanel(knobs, name, {104, 136}, {0.95f, 0.95f, 0.97f, 0.9f});
        auto& r = ui::rectOf(k->object());
        r.setAnchors({0, 0}, {0, 0});
        r.setPivot({0, 0});
        r.setAnchoredPosition({x, 0});
        auto* t = ui::makeText(&k->object(), "label", text, {100, 34}, 11, text::Align::MiddleCenter);
        ui::rectOf(t->object()).setAnchoredPosition({0, 48});
        auto& rs = widgets::RadialSlider::make(&k->object(), slider, 84);
        ui::rectOf(rs.object()).setAnchoredPosition({0, -14});
        rs.setRange(lo, hi);
        rs.wholeNumbers = true;
        rs.setValueWithoutNotify(value);
        rs.onValueChanged.addListener(std::move(onchange));
        k->object().setActive(false);
        return k->object().ref();
    };
    vm.temperatureknob = knob("temperatureknob", "temperature", "Capteur de température", 0, -20, 50, 20,
                              [v](float x) { v->ontemperaturechange(x); });
    vm.wetknob = knob("wetknob", "wet", "Capteur d'humidité", 110, 0, 100, 60, [v](float x) { v->onwetchange(x); });
    vm.lightknob = knob("lightknob", "_light", "Intensité lumineuse", 220, 0, 100, 0, [v](float x) { v->onlightchange(x); });

    // The program camera: the program side of the split screen in player mode, where the editors' canvases
    // draw; it shows no scene object.
    World& w = canvas->world();
    if (Camera* cam = Camera::main(w)) {
        vm.maincamera = cam->object().ref();
        Object* pcam = w.create("progcamera");
        auto* pc = pcam->add<Camera>();
        pc->clearFlags = CameraClearFlags::SolidColor;
        pc->backgroundColor = {0.93f, 0.94f, 0.96f, 1};
        pc->cullingMask = 0;
        pc->depth = cam->depth + 1;
        pc->setEnabled(false);
        vm.progcamera = pcam->ref();
    }

    // The Python editor on its own canvas (over the screen, or through the program camera): the code, its
    // colouring and completion, the console, close.
    auto& pcanvas = ui::makeScreenCanvas(w, "pythoncanvas");
    pcanvas.sortingOrder = 1;
    auto* pc = ui::makePanel(&pcanvas.object(), "pythonpanel", {640, 520}, {0.97f, 0.97f, 0.98f, 0.97f});
    vantormain::editorpanellayout(pc->object(), false);
    Object* pco = &pc->object();
    auto& code = widgets::CodeEditor::make(pco, "pythonprog", {620, 380});
    ui::rectOf(code.object()).setAnchoredPosition({0, 45});
    vm.pythoncodeeditor = code.object().ref();
    // The colouring: a rich copy of the text over the plain one, which goes transparent.
    Object* syntax = nullptr;
    code.object().walk([&](Object& o) {
        auto* t = o.get<ui::Text>();
        if (!syntax && t && o.name() == "Text" && o.parent()) {
            auto* hl = ui::makeText(o.parent(), "Syntax", "", {0, 0}, t->fontSize(), text::Align::UpperLeft);
            ui::stretch(hl->rectTransform(), {4, 4, 4, 4});
            hl->settings = t->settings;
            hl->settings.rich = true;
            hl->color = ui::skin::text;
            hl->raycastTarget = false;
            t->color = Color{0, 0, 0, 0};
            syntax = &hl->object();
        }
        return true;
    });
    // The editor's own instance: run indicators and read-only text while its device runs.
    auto* ed = pco->add<iseditor>();
    ed->scriptonly = true;
    ed->codeeditor = &code;
    auto indicator = [&](Object* p, const std::string& n, const std::string& t, glm::vec2 at) {
        auto* x = ui::makeText(p, n, t, {24, 24}, 16, text::Align::MiddleCenter);
        ui::rectOf(x->object()).setAnchoredPosition(at);
        return x->object().ref();
    };
    ed->running = indicator(pco, "running", "●", {-300, 238});
    ed->notrunning = indicator(pco, "notrunning", "○", {-300, 238});
    Object* holder1 = ui::makeElement(pco, "progrunningholder", {24, 24});
    Object* holder2 = ui::makeElement(pco, "prognotrunningholder", {24, 24});
    ed->progrunning = indicator(holder1, "progrunning", "▶", {-272, 238});
    ed->prognotrunning = indicator(holder2, "prognotrunning", "■", {-272, 238});
    vm.pythoneditor = Ref<Component>(ed);
    // An edit: the colouring and the list follow for two frames.
    code.onChanged.addListener([ed](const std::string&) {
        completion::progchanged += 2;
        ed->onmodifyscript();
    });
    auto* cons = ui::makeText(pco, "pconsole", "", {620, 70}, 12, text::Align::UpperLeft);
    ui::rectOf(cons->object()).setAnchoredPosition({0, -195});
    vm.pconsolelabel = cons->object().ref();
    button(pco, "close", "✕", {295, 238}, {34, 28}, [v] { vantormain::pleaseexitpython = true; });
    // The program of the edited device, started from the editor's text and stopped.
    button(pco, "run", "Lance le programme", {-130, 238}, {170, 28}, [v] { v->runprog(); });
    button(pco, "stop", "Stoppe le programme", {50, 238}, {170, 28}, [v] { v->stopprog(); });
    // The Python road's send (shown for a device with a real robot), under the console.
    auto* send = button(pco, "sendtorealpython", language::gettranslation("Envoyer vers le robot"), {240, -245},
                        {140, 24}, [v] { v->sendtorealpython(); });
    vm.pythonsendbutton = send->object().ref();
    ed->sendtorealbuttonpython = send->object().ref();
    auto* popup = ui::makePanel(pco, "completionwindow", {220, 140}, {1, 1, 0.9f, 1});
    auto* list = ui::makeText(&popup->object(), "complist", "", {210, 110}, 13, text::Align::UpperLeft);
    list->settings.rich = true;
    ui::rectOf(list->object()).setAnchoredPosition({0, 10});
    auto* help = ui::makeText(&popup->object(), "help", "", {210, 24}, 11);
    ui::rectOf(help->object()).setAnchoredPosition({0, -58});
    popup->object().setActive(false);
    auto* comp = pco->add<completion>();
    comp->prog = code.object().ref();
    comp->completionwindow = popup->object().ref();
    comp->complist = list->object().ref();
    comp->help = help->object().ref();
    if (syntax) comp->syntaxhl = syntax->ref();
    pco->add<consoleview>()->vm = v;
    // A program error's line, highlighted in the editor.
    Ref<Object> codeobj = code.object().ref();
    iseditor::onHighlight = [codeobj](std::int32_t line) {
        if (auto* o = codeobj.get())
            if (auto* ce = o->get<widgets::CodeEditor>()) ce->requestHighlight(line);
    };
    vm.pythoncanvas = pcanvas.object().ref();
    pcanvas.object().setActive(false);
}

namespace {

// A toolbar button whose child "marker" (a light frame behind the label) shows its chosen state.
Object* markedbutton(Object* bar, const std::string& name, const std::string& text, float x, float width,
                     std::function<void()> action, Ref<Object>& marker) {
    auto* b = button(bar, name, text, {x, 0}, {width, 34}, std::move(action));
    auto& r = ui::rectOf(b->object());
    r.setAnchors({0, 0.5f}, {0, 0.5f});
    r.setAnchoredPosition({x, 0});
    auto* m = ui::makePanel(&b->object(), "marker", {0, 0}, {0.35f, 0.75f, 0.45f, 0.55f});
    ui::stretch(m->rectTransform(), {-3, -3, -3, -3});
    m->raycastTarget = false;
    m->object().setSiblingIndex(0);
    m->object().setActive(false);
    marker = m->object().ref();
    return &b->object();
}

}  // namespace

void buildplayerpanels(Object* canvas, vantormain& vm) {
    vantormain* v = &vm;
    std::vector<std::pair<Object*, std::string>> tips;
    // Two toolbars in the edit toolbar's place: the player's (with the way back to editing) and the
    // play-only one a pupil gets from the menu's Play.
    for (int only = 0; only < 2; ++only) {
        auto* bar = ui::makePanel(canvas, only ? "onlyplaytoolbox" : "playtoolbox", {1024, 44}, {0.86f, 0.9f, 0.93f, 1});
        auto& br = ui::rectOf(bar->object());
        br.setAnchors({0, 1}, {1, 1});
        br.setSizeDelta({0, 44});
        br.setAnchoredPosition({0, -22});
        Object* b = &bar->object();
        float x = 50;
        if (!only) {
            auto* edit = button(b, "editmode", "Edition", {x, 0}, {84, 34}, [] { vantormain::pleaseseteditmode = true; });
            ui::rectOf(edit->object()).setAnchors({0, 0.5f}, {0, 0.5f});
            ui::rectOf(edit->object()).setAnchoredPosition({x, 0});
            tips.push_back({&edit->object(), "Bascule en mode \"édition\""});
            x += 90;
        }
        Ref<Object>& playmark = only ? vm.playplayonlymode : vm.playplaymode;
        Ref<Object>& stopmark = only ? vm.stopplayonlymode : vm.stopplaymode;
        Object* play = markedbutton(b, "play", "▶", x, 50, [v] { v->playfromplaymode(); }, playmark);
        play->setTag("playbutton");  // a tutorial's menu step points at it
        Object* stop = markedbutton(b, "stop", "■", x += 56, 50, [v] { v->stopfromplaymode(); }, stopmark);
        // Stopped to begin with: the Stop button is the lit one.
        stopmark->setActive(true);
        tips.push_back({play, "Lance le programme pour le ou les systèmes"});
        tips.push_back({stop, "Stoppe le programme"});
        if (!only) vm.stopbuttonfortuto = stop->ref();
        x += 100;
        Ref<Object>& manual = only ? vm.pmanualmode2 : vm.pmanualmode;
        Ref<Object>& blocks = only ? vm.pscratchmode2 : vm.pscratchmode;
        Ref<Object>& python = only ? vm.ppythonmode2 : vm.ppythonmode;
        Object* m = markedbutton(b, "manual", "Manuel", x, 84, [v] { v->playermanualmode(); }, manual);
        Object* s = markedbutton(b, "blocks", "Blocs", x += 90, 84, [v] { v->playerscratchmode(); }, blocks);
        Object* p = markedbutton(b, "python", "Python", x += 90, 84, [v] { v->playerpythonmode(); }, python);
        tips.push_back({m, "Active le mode manuel"});
        tips.push_back({s, "Programme avec Scratch"});
        tips.push_back({p, "Programme avec Python"});
        // The sub-mode buttons show for a selected device that allows them.
        for (Object* o : {m, s, p}) o->setActive(false);
        auto* quit = button(b, "quit", "Quitter", {0, 0}, {84, 34}, [v] { v->quit(); });
        ui::rectOf(quit->object()).setAnchors({1, 0.5f}, {1, 0.5f});
        ui::rectOf(quit->object()).setAnchoredPosition({-50, 0});
        tips.push_back({&quit->object(), "Retourne au menu principal"});
        if (only) {
            // A pupil opens another shared scene; hidden while it takes part in a session.
            auto* load = button(b, "load", "Charger", {0, 0}, {84, 34}, [v] { v->load(); });
            ui::rectOf(load->object()).setAnchors({1, 0.5f}, {1, 0.5f});
            ui::rectOf(load->object()).setAnchoredPosition({-140, 0});
            tips.push_back({&load->object(), "Chargement d'une simulation"});
            vm.playeronlyloadbutton = load->object().ref();
        }
        (only ? vm.onlyplaytoolbox : vm.playtoolbox) = b->ref();
        b->setActive(false);
    }

    // The split between the program area (left) and the 3D view, dragged by the user.
    auto* split = ui::makeSlider(canvas, "split", {1024, 16});
    auto& sr = ui::rectOf(split->object());
    sr.setAnchors({0, 1}, {1, 1});
    sr.setSizeDelta({-16, 16});
    sr.setAnchoredPosition({0, -54});
    split->setValueWithoutNotify(vm.splitpos);
    split->onValueChanged.addListener([v](float x) { v->fromsplit(x); });
    vm.splitslider = split->object().ref();
    split->object().setActive(false);

    // The player panel: a device's I/O panel in manual mode, in the program area. The panel is hosted at a
    // tenth of its size under a ten-fold frame, so it shows at its own size.
    Object* area = ui::makeElement(canvas, "playerpanels", {300, 300});
    auto& ar = ui::rectOf(*area);
    ar.setAnchors({0, 0.5f}, {0, 0.5f});
    ar.setPivot({0, 0.5f});
    ar.setAnchoredPosition({16, -20});
    auto* frame = ui::makePanel(area, "frame", {280, 220}, {0.95f, 0.96f, 0.98f, 0.95f});
    Object* scaler = ui::makeElement(&frame->object(), "scaler", {28, 22});
    scaler->transform().setLocalScale({10, 10, 1});
    Object* host = ui::makeElement(scaler, "playerprogpanel", {28, 22});
    vm.playerprogpanel = host->ref();
    // Shown while a panel is hosted: an accent bar over the frame.
    auto* bar = ui::makePanel(area, "playerprogpanel2", {280, 6}, ui::skin::accent);
    ui::rectOf(bar->object()).setAnchoredPosition({0, 113});
    bar->raycastTarget = false;
    vm.playerprogpanel2 = bar->object().ref();
    bar->object().setActive(false);
    area->setActive(false);

    highlightandtooltip::attach(*canvas, tips);
}
