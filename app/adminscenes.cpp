// Scene builders of the administration screens: the objects each controller names, laid out for a
// 1400-unit-wide reference so the tables fit beside their buttons.
#include "app/adminscenes.h"

#include "classroom/admin/adminui.h"
#include "classroom/admin/internaltools.h"
#include "classroom/admin/mainscript.h"
#include "classroom/admin/mainscriptgrps.h"
#include "classroom/admin/setup.h"
#include "classroom/admin/setupshop.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "localisation/language.h"
#include "storage/xyz.h"

namespace {

using namespace eng;

// Texts of the translation table in the current language; symbols and blanks as they are.
std::string tr(const std::string& s) { return language::findrow(s) ? language::gettranslation(s) : s; }

// Makes what the four scene builders share: a tagged camera that clears to a plain blue, a
// services object carrying the scene's name and the language component, and the screen canvas. The
// canvas object is returned as the parent for the widgets, while the services object comes back
// through the reference so that the builder can add its controller to it. It has to be called
// first, since everything else hangs from these two objects.
Object* root(World& w, const std::string& name, Object*& services) {
    Object* cam = w.create("Main Camera");
    cam->setTag("MainCamera");
    auto* c = cam->add<Camera>();
    c->clearFlags = CameraClearFlags::SolidColor;
    c->backgroundColor = {0.19f, 0.30f, 0.47f, 1};
    services = w.create(name);
    services->add<language>();
    auto& canvas = ui::makeScreenCanvas(w, "Canvas");
    // The scaler is optional here: on a canvas without one the reference size is simply not set.
    // The widths and positions in the builders are chosen against these 1400 units.
    if (auto* s = canvas.object().get<ui::CanvasScaler>()) s->referenceResolution = {1400, 1400};
    return &canvas.object();
}

// The label doubles as the translation key, so callers pass the French text and the button shows
// the current language. The action is moved into the click listener, which then owns whatever the
// action captured.
ui::Button* button(Object* parent, const std::string& name, const std::string& label, glm::vec2 size, glm::vec2 at,
                   std::function<void()> action) {
    // A label with a second line (the shop's explanations) shows its first line.
    std::string l = tr(label);
    // Without a line break find gives npos and substr keeps the whole label. The cut comes after
    // the translation, so the table is searched with the complete text.
    auto* b = ui::makeButton(parent, name, l.substr(0, l.find('\n')), size);
    ui::rectOf(b->object()).setAnchoredPosition(at);
    b->onClick.addListener(std::move(action));
    return b;
}

ui::Text* label(Object* parent, const std::string& name, const std::string& text, glm::vec2 size, glm::vec2 at,
                int font = 16) {
    auto* t = ui::makeText(parent, name, tr(text), size, font, text::Align::MiddleLeft);
    t->color = {1, 1, 1, 1};
    ui::rectOf(t->object()).setAnchoredPosition(at);
    return t;
}

// The busy indicator: a small box over the table.
Object* busy(Object* parent) {
    auto* p = ui::makePanel(parent, "loading", {240, 50}, {0.1f, 0.1f, 0.12f, 0.85f});
    auto* t = ui::makeText(&p->object(), "text", "…", {220, 40}, 24, text::Align::MiddleCenter);
    t->color = {1, 1, 1, 1};
    p->object().setActive(false);
    return &p->object();
}

// A table: the place of its headers ("colcontent", filled by the controller from its header template)
// and the lines under the scroll view's "Content".
void table(Object* parent, float width, Ref<Object>& colcontent, Ref<Object>& content) {
    // The header strip is 30 high and centred at 265, so it spans 250 to 280 and stays 10 above
    // the 480-high view, whose top is at 240. It is a sibling of the scroll view, so it does not
    // move when the lines scroll.
    Object* cc = ui::makeElement(parent, "colcontent", {width, 30});
    ui::rectOf(*cc).setAnchoredPosition({0, 265});
    colcontent = cc;
    auto* sv = ui::makeScrollView(parent, "table", {width + 20, 480});
    // The view is 20 wider than the headers but moved 10 to the right, so both left edges stay
    // level and the extra width falls on the right. For a width of 1310 the headers span -655 to
    // 655 and the view -655 to 675.
    ui::rectOf(sv->object()).setAnchoredPosition({10, 0});
    sv->horizontal = false;
    // The parent of the lines is found by the child names makeScrollView gives its parts, so a
    // change of those names must be followed here.
    content = sv->object().findChild("Viewport")->findChild("Content");
}

}  // namespace

// The click handlers hold the plain controller pointer, so the services object has to live as long
// as the buttons can be clicked. The other builders depend on the same rule.
void buildSetupHomeScene(World& w) {
    Object* services = nullptr;
    Object* r = root(w, "setup", services);
    services->add<xyz>();
    auto* s = services->add<setup>();
    s->xyz = services->get<xyz>();
    label(r, "title", "⚙", {600, 60}, {0, 300}, 36);
    button(r, "setusers", "Configure les utilisateurs", {420, 56}, {0, 170}, [s] { s->setusers(); });
    button(r, "setgroups", "Configure les groupes d'utilisateurs", {420, 56}, {0, 100}, [s] { s->setgroups(); });
    button(r, "setshop", "Code SKU de publication ", {420, 56}, {0, 30}, [s] { s->setshop(); });
    // Two buttons share one row: 205 wide at -107 and 107, they span -209.5 to 209.5 with a gap of
    // 9, which matches the 420-wide buttons around them.
    button(r, "sharout", "Partager", {205, 56}, {-107, -40}, [s] { s->sharout(); });
    button(r, "sharin", "Importer", {205, 56}, {107, -40}, [s] { s->sharin(); });
    button(r, "home", "Retourne au menu principal", {420, 56}, {0, -150}, [s] { s->home(); });
}

void buildPupilsScene(World& w) {
    Object* services = nullptr;
    Object* r = root(w, "pupils", services);
    services->add<xyz>();
    auto* m = services->add<mainscript>();
    table(r, 1310, m->colcontent, m->content);
    // The models get the same width as the table, so that lines copied from them fit under the
    // headers; change both numbers together.
    const auto models = adminui::maketablemodels(r, 1310);
    m->colnamemodel = models.colname, m->linemodel = models.line, m->ifmodel = models.text;
    m->buttonsemodel = models.buttons, m->buttonsemodel2 = models.buttons2;
    label(r, "codelabel", "Code à communiquer à vos utilisateurs", {420, 30}, {-440, 420});
    auto* code = ui::makeInputField(r, "subuserscode", {260, 34});
    code->readOnly = true;
    ui::rectOf(code->object()).setAnchoredPosition({-500, 385});
    m->subuserscode = &code->object();
    button(r, "newcode", "Nouveau code", {160, 34}, {-280, 385}, [m] { m->onnewcode(); });
    label(r, "filterlabel", "Filtre", {100, 30}, {-40, 420});
    auto* filter = ui::makeInputField(r, "filter", {200, 34});
    ui::rectOf(filter->object()).setAnchoredPosition({0, 385});
    filter->characterLimit = 64;
    // The handler drops the submitted text and just calls refresh(); the controller is handed the
    // field's object through m->filter instead. Nothing is refreshed while the user is still
    // typing.
    filter->onSubmit.addListener([m](const std::string&) { m->refresh(); });
    m->filter = &filter->object();
    button(r, "refresh", "⟳", {50, 34}, {130, 385}, [m] { m->refresh(); });
    button(r, "import", "Importer", {130, 40}, {-560, 320}, [m] { m->onimport(); });
    button(r, "export", "Exporter", {130, 40}, {-420, 320}, [m] { m->onexport(); });
    button(r, "exportresult", "Exporter les résultats", {230, 40}, {-235, 320}, [m] { m->onexportresult(); });
    button(r, "deleteall", "Tout effacer", {160, 40}, {420, 320}, [m] { m->ondeleteall(); });
    button(r, "quit", "✕", {60, 40}, {620, 420}, [m] { m->onquit(); });
    auto* imp = label(r, "Immporting", "", {400, 30}, {100, 320});
    imp->object().setActive(false);
    m->Immporting = &imp->object();
    m->loading = busy(r);
}

void buildGroupsScene(World& w) {
    Object* services = nullptr;
    Object* r = root(w, "groups", services);
    services->add<xyz>();
    auto* m = services->add<mainscriptgrps>();
    // The narrower table leaves room for fewer columns than the pupils' one; unlike there, the
    // controller also receives the toggle model below.
    table(r, 960, m->colcontent, m->content);
    const auto models = adminui::maketablemodels(r, 960);
    m->colnamemodel = models.colname, m->linemodel = models.line, m->ifmodel = models.text;
    m->togglemodel = models.toggle, m->buttonsemodel = models.buttons, m->buttonsemodel2 = models.buttons2;
    label(r, "title", "Configure les groupes d'utilisateurs", {600, 40}, {-200, 420}, 22);
    button(r, "refresh", "⟳", {50, 40}, {300, 320}, [m] { m->refresh(); });
    button(r, "import", "Importer", {130, 40}, {-400, 320}, [m] { m->onimport(); });
    button(r, "deleteall", "Tout effacer", {160, 40}, {410, 320}, [m] { m->ondeleteall(); });
    button(r, "quit", "✕", {60, 40}, {450, 420}, [m] { m->onquit(); });
    auto* imp = label(r, "Immporting", "", {400, 30}, {-50, 320});
    imp->object().setActive(false);
    m->Immporting = &imp->object();
    m->loading = busy(r);
}

void buildShopScene(World& w) {
    Object* services = nullptr;
    Object* r = root(w, "shop", services);
    services->add<xyz>();
    auto* s = services->add<setupshop>();
    s->xyz = services->get<xyz>();
    label(r, "title", "Code SKU de publication ", {600, 40}, {-150, 300}, 22);
    // The complete two-line text is the translation key, although the button shows its first line
    // alone. Editing the explanation after the line break therefore changes the key too.
    button(r, "robotrw", "Ajouter un système modifiable\n(les utilisateurs pourront utiliser ET modifier ce système)", {330, 50}, {-350, 200}, [s] { s->robotrw(); });
    button(r, "robotro", "Ajouter un système non modifiable\n(les utilisateurs pourront utiliser ce système mais ne pourront pas le modifier)", {330, 50}, {-350, 140}, [s] { s->robotro(); });
    button(r, "scenerw", "Ajouter une scène modifiable\n(les utilisateurs pourront utiliser ET modifier la scène)", {330, 50}, {-350, 60}, [s] { s->scenerw(); });
    button(r, "scenero", "Ajouter une scène non modifiable\n(les utilisateurs pourront utiliser la scène en mode Player)", {330, 50}, {-350, 0}, [s] { s->scenero(); });
    button(r, "publish", "Code SKU de publication ", {330, 50}, {-350, -100}, [s] { s->publish(); });
    button(r, "home", "Retourne au menu principal", {330, 50}, {-350, -200}, [s] { s->home(); });
    auto* panel = ui::makePanel(r, "listpanel", {520, 420}, {0.1f, 0.1f, 0.12f, 0.6f});
    ui::rectOf(panel->object()).setAnchoredPosition({200, 20});
    auto* t = ui::makeText(&panel->object(), "text", "", {500, 400}, 15, text::Align::UpperLeft);
    t->color = {1, 1, 1, 1};
    panel->object().setActive(false);
    // The controller receives the panel, not the text inside it; the text is its child named
    // "text". The panel starts inactive, so the list is hidden until something activates it.
    s->listpanel = &panel->object();
}

// Only registers the builders; a scene's objects are made when it is loaded by its number. The
// numbers must agree with those main() picks for --scene.
void registerAdminScenes(World& w) {
    w.registerScene(5, "setup", buildSetupHomeScene);
    w.registerScene(6, "pupils", buildPupilsScene);
    w.registerScene(7, "groups", buildGroupsScene);
    w.registerScene(8, "shop", buildShopScene);
}
