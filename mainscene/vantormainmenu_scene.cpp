// Scene 2, the start menu: a column of entries (scene editor, play with session code and alias, device
// editor), full screen, quit, the version and the loading panel.
#include "mainscene/vantormainmenu.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/ui/builders.h"
#include "localisation/language.h"
#include "storage/theme.h"
#include "storage/xyz.h"

namespace {

using namespace eng;

ui::Button* button(Object* parent, const std::string& name, const std::string& label, glm::vec2 size, glm::vec2 at,
                   std::function<void()> action) {
    auto* b = ui::makeButton(parent, name, label, size);
    ui::rectOf(b->object()).setAnchoredPosition(at);
    b->onClick.addListener(std::move(action));
    return b;
}

// The loading animation under the loading panel's text: grey stripes running left on a backdrop.
void loadingstripes(Object* parent) {
    auto* back = ui::makePanel(parent, "backdrop", {1024, 200}, {0.3f, 0.3f, 0.32f, 0.9f});
    ui::rectOf(back->object()).setAnchoredPosition({0, -120});
    auto* tpl = ui::makePanel(&back->object(), "item", {40, 110}, {0.4f, 0.4f, 0.4f, 1});
    ui::rectOf(tpl->object()).setAnchors({0, 0}, {0, 0});
    tpl->object().setActive(false);
    auto* t = back->object().add<transition>();
    t->item = &tpl->object();
    t->itemsparent = &back->object();
}

}  // namespace

void buildMenuScene(World& w) {
    Object* cam = w.create("Main Camera");
    cam->setTag("MainCamera");
    auto* c = cam->add<Camera>();
    c->clearFlags = CameraClearFlags::SolidColor;
    c->backgroundColor = {0.19f, 0.30f, 0.47f, 1};

    Object* services = w.create("menu");
    auto* client = services->add<xyz>();
    auto* menu = services->add<vantormainmenu>();
    menu->xyz = client;
    // Closing the window signs the pupil out.
    services->add<OnCloseFromWebGL>()->xyz = client;
    // Labels written in French are re-translated once at start.
    services->add<language>();

    auto& canvas = ui::makeScreenCanvas(w, "Canvas");
    Object* root = &canvas.object();
    auto* title = ui::makeText(root, "title", "Vantor", {400, 60}, 40, text::Align::MiddleCenter);
    title->color = {1, 1, 1, 1};
    ui::rectOf(title->object()).setAnchoredPosition({0, 250});

    // Scene editor.
    auto* scenepanel = ui::makePanel(root, "sceneeditorpanel", {300, 90});
    ui::rectOf(scenepanel->object()).setAnchoredPosition({-330, 120});
    button(&scenepanel->object(), "leveleditor", "Editeur de scènes", {260, 56}, {0, 0},
           [menu] { menu->onleveleditor(); });
    menu->sceneeditorpanel = &scenepanel->object();

    // Play, with the optional session code and alias.
    auto* playpanel = ui::makePanel(root, "playpanel", {300, 250});
    ui::rectOf(playpanel->object()).setAnchoredPosition({0, 40});
    Object* pp = &playpanel->object();
    button(pp, "play", "▶", {260, 56}, {0, 80}, [menu] { menu->onplay(); });
    ui::rectOf(ui::makeText(pp, "mulabel", "Code simulation multi utilisateurs", {260, 24})->object())
        .setAnchoredPosition({0, 36});
    auto* mu = ui::makeInputField(pp, "muif", {260, 32});
    ui::rectOf(mu->object()).setAnchoredPosition({0, 0});
    menu->muif = &mu->object();
    ui::rectOf(ui::makeText(pp, "aliaslabel", "Pseudonyme", {260, 24})->object()).setAnchoredPosition({0, -34});
    auto* alias = ui::makeInputField(pp, "mualiasif", {260, 32});
    ui::rectOf(alias->object()).setAnchoredPosition({0, -70});
    menu->mualiasif = &alias->object();

    // Device editor.
    auto* devpanel = ui::makePanel(root, "deviceeditorpanel", {300, 90});
    ui::rectOf(devpanel->object()).setAnchoredPosition({330, 120});
    button(&devpanel->object(), "deviceeditor", "Editeur de systèmes", {260, 56}, {0, 0},
           [menu] { menu->ondeviceeditor(); });
    menu->deviceeditorpanel = &devpanel->object();

    // Full screen, administration, quit (the language is chosen on the launch screen).
    menu->fullscreenbutton = &button(root, "fullscreen", "[ ]", {60, 40}, {-170, -200}, [menu] {
                                  menu->onfullscreenmode();
                              })->object();
    menu->setupbutton = &button(root, "setup", "⚙", {60, 40}, {170, -200}, [menu] { menu->setup(); })->object();
    button(root, "quit", "✕", {60, 40}, {330, -200}, [menu] { menu->onquit(); });
    auto* ver = ui::makeText(root, "versioninfo", "", {200, 24});
    ui::rectOf(ver->object()).setAnchoredPosition({380, -330});
    ver->color = {1, 1, 1, 1};
    menu->versioninfo = &ver->object();

    auto* loading = ui::makePanel(root, "startingpanel", {1024, 1024}, {0.1f, 0.1f, 0.12f, 0.85f});
    auto* lt = ui::makeText(&loading->object(), "text", "Chargement en cours...", {400, 40}, 24, text::Align::MiddleCenter);
    lt->color = {1, 1, 1, 1};
    menu->startingpanel = &loading->object();
    loadingstripes(&loading->object());
}

namespace {

// The menu's destinations whose own screens are not built yet: a title and the way back to the menu,
// so that each entry leads somewhere and comes back.
void buildWaypointScene(World& w, const std::string& name, const std::string& title) {
    Object* cam = w.create("Main Camera");
    cam->setTag("MainCamera");
    auto* c = cam->add<Camera>();
    c->clearFlags = CameraClearFlags::SolidColor;
    c->backgroundColor = {0.19f, 0.30f, 0.47f, 1};
    Object* services = w.create(name);
    services->add<language>();
    auto& canvas = ui::makeScreenCanvas(w, "Canvas");
    Object* root = &canvas.object();
    auto* t = ui::makeText(root, "title", title, {600, 60}, 36, text::Align::MiddleCenter);
    t->color = {1, 1, 1, 1};
    ui::rectOf(t->object()).setAnchoredPosition({0, 120});
    World* wp = &w;
    button(root, "back", "Retourne au menu principal", {320, 56}, {0, -40},
           [wp] { wp->loadScene(vantormainmenu::scene_menu); });
}

}  // namespace


void buildSetupScene(World& w) { buildWaypointScene(w, "setup", "⚙"); }
