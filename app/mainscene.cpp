#include "app/mainscene.h"
#include "app/startscenes.h"

#include "app/adminscenes.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "classroom/session/mylog.h"
#include "core/keystats.h"
#include "core/colourbody.h"
#include "mainscene/deviceselector.h"
#include "core/highlightandtooltip.h"
#include "core/finishingline.h"
#include "storage/misystems.h"
#include "core/msystem.h"
#include "core/text3d.h"
#include "core/vantormain.h"
#include "mainscene/vantormainmenu.h"
#include "deviceeditor/deviceeditorscene.h"
#include "mainscene/vantormainoverlay.h"
#include "mainscene/vantormainpanels.h"
#include "components/wire.h"
#include "engine/core/world.h"
#include "engine/kit/editkit.h"
#include "engine/kit/focuscamera.h"
#include "engine/kit/library.h"
#include "engine/kit/libraryview.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/effects.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/render/rendersystem.h"
#include "engine/render/texture.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/inputfield.h"
#include "engine/widgets/carousel.h"
#include "robots/gateway.h"
#include "robots/manager/challengehandle.h"
#include "robots/manager/help.h"
#include "robots/manager/manager.h"
#include "robots/manager/movearrow.h"
#include "core/tuto.h"
#include "robots/robots.h"
#include "blocks/interpretor.h"
#include "python/ipython.h"
#include "storage/login.h"
#include "storage/xyz.h"

namespace {

using namespace eng;

const char* const objectslibrary = "[FR]Objets[EN]Objects";

std::shared_ptr<Material> lit(Color c) {
    auto m = std::make_shared<Material>();
    m->setColor(c);
    return m;
}

Object* shape(World& w, const std::string& name, PrimitiveType type, vec3 scale, Color c, Object* parent = nullptr) {
    Object* o = w.create(name, parent);
    o->transform().setLocalScale(scale);
    o->add<MeshFilter>()->setSharedMesh(Mesh::primitive(type));
    o->add<MeshRenderer>()->setSharedMaterial(lit(c));
    return o;
}

// A placed copy stands on the ground: its centre at half its height.
msystem* device(Object& o, const std::string& internalname, float halfheight) {
    auto* m = o.add<msystem>();
    m->internalname = internalname;
    m->defaulthigh = halfheight;
    m->cansetmove = m->cansetrotate = m->cansetscale = m->cansetmass = true;
    return m;
}

// The six templates of the objects library, in the library's order.
std::vector<Object*> templates(World& w) {
    std::vector<Object*> out;
    {
        Object* o = shape(w, "[FR]Cube[EN]Cube", PrimitiveType::Cube, vec3(0.5f), {0.8f, 0.8f, 0.8f, 1});
        device(*o, o->name(), 0.25f);
        o->add<BoxCollider>();
        o->add<RigidBody>();
        o->add<cube>();
        out.push_back(o);
    }
    {
        Object* o = shape(w, "[FR]Sphère[EN]Sphere", PrimitiveType::Sphere, vec3(0.5f), {0.8f, 0.8f, 0.8f, 1});
        device(*o, o->name(), 0.25f);
        o->add<SphereCollider>();
        o->add<RigidBody>();
        o->add<sphere>();
        out.push_back(o);
    }
    {
        Object* o = shape(w, "[FR]Ruban[EN]Strip", PrimitiveType::Cube, vec3(2, 0.02f, 0.3f), {0.8f, 0.8f, 0.8f, 1});
        device(*o, o->name(), 0.01f);
        o->add<BoxCollider>();
        o->add<strip>();
        out.push_back(o);
    }
    {
        Object* o = w.create("[FR]Texte 3D[EN]3D text");
        device(*o, o->name(), 0.2f);
        Object* label = w.create("text", o);
        auto* tm = label->add<TextMesh>();
        tm->setCharacterSize(0.4f);
        tm->setText("Texte");
        auto* t = o->add<text3d>();
        t->thetext = "Texte";
        t->TM = tm;
        out.push_back(o);
    }
    {
        Object* o = shape(w, "[FR]Ligne d'arrivée[EN]Finishing line", PrimitiveType::Cube, vec3(2, 0.01f, 0.2f),
                          {1, 1, 1, 1});
        device(*o, o->name(), 0.005f);
        o->add<BoxCollider>();
        auto* fl = o->add<finishingline>();
        for (int i = 0; i < 2; ++i) {
            Object* card = shape(w, "card" + std::to_string(i), PrimitiveType::Cube, vec3(0.1f, 15, 0.5f),
                                 {0.2f, 0.3f, 0.9f, 1}, o);
            card->transform().setLocalPosition({i == 0 ? -0.45f : 0.45f, 8, 0});
            fl->cards.push_back(card->ref());
        }
        out.push_back(o);
    }
    {
        // The Manager: scripts the scene in player mode. Its body shows where it is while the scene is
        // edited; the three lamps show its mode and when its program runs.
        robots::registertypes();  // copies of the template are made through the registry
        Object* o = shape(w, "Manager", PrimitiveType::Cube, vec3(0.4f), {0.25f, 0.27f, 0.32f, 1});
        auto* m = device(*o, "Manager", 0.2f);
        m->cansetscale = m->cansetmass = false;
        o->add<interpretor>();
        o->add<ipython>();
        auto* mg = o->add<manager>();
        auto lamp = [&](const char* name, float x, Color c) {
            Object* l = shape(w, name, PrimitiveType::Sphere, vec3(0.2f), c, o);
            l->transform().setLocalPosition({x, 0.6f, 0});
            l->setActive(false);
            return l->ref();
        };
        mg->manualimage = lamp("manualimage", -0.3f, {0.95f, 0.6f, 0.1f, 1});
        mg->autoimage = lamp("autoimage", 0, {0.2f, 0.5f, 0.95f, 1});
        mg->whenrun = lamp("whenrun", 0.3f, {0.2f, 0.85f, 0.3f, 1});
        out.push_back(o);
    }
    return out;
}

// The Run and Stop pictures, drawn here unless shipped sprites of those names exist: a triangle and a
// square, in colour when the button does something now, grey when it does not.
void toolbarsprites() {
    auto draw = [](const std::string& name, bool triangle, Color32 c) {
        if (ui::Sprites::find(name)) return;
        const int n = 32;
        auto t = std::make_shared<Texture2D>(n, n, Color32{0, 0, 0, 0});
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                bool in = triangle ? (x >= 8 && x <= 26 && std::abs(y - 15.5f) <= (26 - x) * 0.6f)
                                   : (x >= 8 && x < 24 && y >= 8 && y < 24);
                if (in) t->setPixel32(x, y, c);
            }
        t->apply();
        ui::Sprites::add(ui::Sprite::fromTexture(t, name));
    };
    draw("play", true, {40, 170, 70, 255});
    draw("play2", true, {150, 150, 150, 255});
    draw("stop", false, {210, 50, 50, 255});
    draw("stop_2", false, {150, 150, 150, 255});
}

// Shows the controller's current Run and Stop pictures on the toolbar buttons.
class toolbarimages : public Component {
public:
    vantormain* vm = nullptr;
    ui::Image *run = nullptr, *stop = nullptr;
    void update() override {
        if (!vm) return;
        set(run, vm->runimage.empty() ? vm->Run0 : vm->runimage);
        set(stop, vm->stopimage.empty() ? vm->Stop1 : vm->stopimage);
    }
    bool wantsFixedUpdate() const override { return false; }

private:
    static void set(ui::Image* img, const std::string& name) {
        if (!img || (img->sprite && img->sprite->name == name)) return;
        img->sprite = ui::Sprites::find(name);
    }
};

// The session icons' picture: a globe (a ring, its equator and a meridian), white on the icon's colour.
void sessionsprite() {
    if (ui::Sprites::find("webglobe")) return;
    const int n = 32;
    auto t = std::make_shared<Texture2D>(n, n, Color32{0, 0, 0, 0});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float m = std::sqrt((dx * 2.2f) * (dx * 2.2f) + dy * dy);  // the meridian, an ellipse
            const bool ring = std::abs(r - 12) < 1.3f, merid = std::abs(m - 12) < 1.5f && r < 12;
            const bool equator = std::abs(dy) < 1 && r < 12;
            if (ring || merid || equator) t->setPixel32(x, y, {255, 255, 255, 255});
        }
    t->apply();
    ui::Sprites::add(ui::Sprite::fromTexture(t, "webglobe"));
}

// The master's and the pupil's session icons (under the toolbar's right end, hidden until a session runs),
// the session code on the master's. Each holds the bar tagged "webphase" that the transport advances per
// frame and turns orange while WebRTC peers signal: the shown icon's bar is the one found (not draggable).
void buildsessionicons(Object* canvas, vantormain& vm) {
    sessionsprite();
    auto icon = [&](const char* name, float width, Color c) {
        auto* p = ui::makePanel(canvas, name, {width, 46}, c);
        auto& r = p->rectTransform();
        r.setAnchors({1, 1}, {1, 1});
        r.setPivot({1, 1});
        r.setAnchoredPosition({-10, -52});
        Object* g = ui::makeElement(&p->object(), "globe", {28, 28});
        ui::rectOf(*g).setAnchors({0, 1}, {0, 1});
        ui::rectOf(*g).setAnchoredPosition({19, -18});
        auto* img = g->add<ui::Image>();
        img->sprite = ui::Sprites::find("webglobe");
        img->raycastTarget = false;
        auto* bar = ui::makeScrollbar(&p->object(), "webphase", {width - 10, 7}, ui::Direction::LeftToRight);
        auto& br = ui::rectOf(bar->object());
        br.setAnchors({0.5f, 0}, {0.5f, 0});
        br.setAnchoredPosition({0, 6});
        if (auto* bg = bar->object().get<ui::Image>()) bg->raycastTarget = false;
        bar->navigation.mode = ui::Navigation::Mode::None;  // arrow keys drive devices, never this bar
        bar->setSize(0.2f);
        bar->object().setTag("webphase");
        p->object().setActive(false);
        return &p->object();
    };
    // A code has up to 20 letters: on one line.
    Object* master = icon("webicon", 250, {0.1f, 0.5f, 0.55f, 0.9f});
    auto* code = ui::makeText(master, "code", "", {206, 28}, 16, text::Align::MiddleLeft);
    code->settings.wrap = false;
    code->color = {1, 1, 1, 1};
    auto& cr = ui::rectOf(code->object());
    cr.setAnchors({0, 1}, {0, 1});
    cr.setPivot({0, 0.5f});
    cr.setAnchoredPosition({38, -18});
    code->raycastTarget = false;
    vm.webicon = master->ref();
    vm.multiusercodeinputtext = code->object().ref();
    vm.webiconclient = icon("webiconclient", 46, {0.15f, 0.45f, 0.75f, 0.9f})->ref();
}

ui::Image* buttonicon(ui::Button* b) {
    Object* o = ui::makeElement(&b->object(), "icon", {22, 22});
    ui::rectOf(*o).setAnchors({0, 0.5f}, {0, 0.5f});
    ui::rectOf(*o).setAnchoredPosition({14, 0});
    if (Object* label = b->object().findChild("Text")) ui::rectOf(*label).setAnchoredPosition({10, 0});
    auto* img = o->add<ui::Image>();
    img->raycastTarget = false;
    return img;
}

Color bannercolour(int code) {
    switch (code) {
        case vantormain::MSG_LOADOK:
        case vantormain::MSG_SAVEOK:
        case vantormain::MSG_CLONEOK:
        case vantormain::MSG_DELETEOK:
        case vantormain::MSG_REALUPLOAOK: return {0.2f, 0.65f, 0.3f, 1};
        case vantormain::MSG_LOADERR:
        case vantormain::MSG_SAVEERR:
        case vantormain::MSG_DELETEERR:
        case vantormain::MSG_REALUPLOADERR: return {0.8f, 0.2f, 0.2f, 1};
        default: return {0.2f, 0.45f, 0.8f, 1};
    }
}

// The fixed caption of each banner, in the languages of the interface.
const char* bannercaption(int code) {
    switch (code) {
        case vantormain::MSG_LOADOK: return "[FR]Chargement réussi[EN]Loaded";
        case vantormain::MSG_SAVEOK: return "[FR]Enregistrement réussi[EN]Saved";
        case vantormain::MSG_LOADERR: return "[FR]Échec du chargement[EN]Loading failed";
        case vantormain::MSG_SAVEERR: return "[FR]Échec de l'enregistrement[EN]Saving failed";
        case vantormain::MSG_LOADING: return "[FR]Chargement...[EN]Loading...";
        case vantormain::MSG_SAVING: return "[FR]Enregistrement...[EN]Saving...";
        case vantormain::MSG_CLONEOK: return "[FR]Objet dupliqué[EN]Object duplicated";
        case vantormain::MSG_DELETING: return "[FR]Suppression...[EN]Deleting...";
        case vantormain::MSG_DELETEOK: return "[FR]Suppression réussie[EN]Deleted";
        case vantormain::MSG_DELETEERR: return "[FR]Échec de la suppression[EN]Deletion failed";
        case vantormain::MSG_REALUPLOADING: return "[FR]Envoi au robot...[EN]Sending to the robot...";
        case vantormain::MSG_REALUPLOAOK: return "[FR]Programme envoyé au robot[EN]Program sent to the robot";
        case vantormain::MSG_REALUPLOADERR: return "[FR]Échec de l'envoi au robot[EN]Sending to the robot failed";
        default: return "";
    }
}

ui::Button* toolbutton(Object* bar, const std::string& name, const std::string& label, float x,
                       std::function<void()> action) {
    auto* b = ui::makeButton(bar, name, label, {84, 34});
    auto* rt = b->object().get<ui::RectTransform>();
    rt->setAnchors({0, 0.5f}, {0, 0.5f});
    rt->setAnchoredPosition({x, 0});
    b->onClick.addListener(std::move(action));
    return b;
}

Object* warning(Object* canvas, const std::string& name, const std::string& text, std::function<void()> yes,
                std::function<void()> no) {
    auto* p = ui::makePanel(canvas, name, {420, 130});
    ui::makeText(&p->object(), "text", text, {400, 60})->object().get<ui::RectTransform>()->setAnchoredPosition({0, 25});
    auto* b1 = ui::makeButton(&p->object(), "yes", "Oui", {100, 34});
    b1->object().get<ui::RectTransform>()->setAnchoredPosition({-70, -35});
    b1->onClick.addListener(std::move(yes));
    auto* b2 = ui::makeButton(&p->object(), "no", "Non", {100, 34});
    b2->object().get<ui::RectTransform>()->setAnchoredPosition({70, -35});
    b2->onClick.addListener(std::move(no));
    p->object().setActive(false);
    return &p->object();
}

// The full-screen device browser: categories on the left, the chosen category's devices across, a filter.
deviceselector* buildDeviceBrowser(World& w, Object* canvas, kit::EditKit& kit, kit::LibraryView& view) {
    auto* p = ui::makePanel(canvas, "devicebrowser", {1024, 700}, {0.93f, 0.94f, 0.96f, 1});
    Object* panel = &p->object();
    ui::stretch(ui::rectOf(*panel), {0, 0, 0, 44});
    auto* title = ui::makeText(panel, "title", "Systèmes", {400, 40});
    ui::rectOf(title->object()).setAnchors({0.5f, 1}, {0.5f, 1});
    ui::rectOf(title->object()).setAnchoredPosition({0, -30});
    title->setFontSize(24);
    auto& cats = widgets::Carousel::make(panel, "categories", {220, 420}, true);
    cats.cellSize = {200, 50};
    ui::rectOf(cats.object()).setAnchors({0, 0.5f}, {0, 0.5f});
    ui::rectOf(cats.object()).setAnchoredPosition({140, 0});
    auto& devs = widgets::Carousel::make(panel, "devices", {700, 200});
    devs.cellSize = {150, 180};
    ui::rectOf(devs.object()).setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    ui::rectOf(devs.object()).setAnchoredPosition({120, 0});
    auto* filter = ui::makeInputField(panel, "filter", {300, 32});
    ui::rectOf(filter->object()).setAnchors({0.5f, 1}, {0.5f, 1});
    ui::rectOf(filter->object()).setAnchoredPosition({120, -80});

    Object* o = w.create("deviceselector");
    auto* ds = o->add<deviceselector>();
    ds->cats = &cats;
    ds->devs = &devs;
    ds->oldcats = view.dropdown();
    ds->filter = filter;
    ds->olditemlistparent = view.buttonParent();
    ds->panel = panel;
    ds->RTP = &kit.libraries();
    auto button = [panel](const std::string& name, const std::string& label, glm::vec2 at, glm::vec2 anchor,
                          std::function<void()> f) {
        auto* b = ui::makeButton(panel, name, label, {110, 34});
        ui::rectOf(b->object()).setAnchors(anchor, anchor);
        ui::rectOf(b->object()).setAnchoredPosition(at);
        b->onClick.addListener(std::move(f));
    };
    button("up", "▲", {140, 240}, {0, 0.5f}, [ds] { ds->onupbuttoncat(); });
    button("down", "▼", {140, -240}, {0, 0.5f}, [ds] { ds->ondownbuttoncat(); });
    button("close", "Fermer", {-70, -30}, {1, 1}, [ds] { ds->oncloseselector(); });
    button("shop", "Boutique", {-70, 30}, {1, 0}, [] { deviceselector::openvantorstore(); });
    panel->setActive(false);
    return ds;
}

}  // namespace

// The scene editor's help: its button, the panel of links and the introduction's panels and arrow.
static void buildhelp(World& w, Object* canvas, Object* button, Object* mainmenu) {
    Object* o = w.create("help");
    auto* h = o->add<help>();
    h->helpbuttonobj = button->ref();
    h->helpbutton = button->get<ui::Image>();
    Object* circle = ui::makeElement(button, "helpcircle", {30, 30});
    auto* ring = circle->add<ui::Image>();
    ring->color = {0.2f, 0.6f, 1, 0.12f};
    ring->raycastTarget = false;
    h->helpcircle = circle->ref();
    h->sceneeditormainmenubutton = mainmenu ? mainmenu->ref() : Ref<Object>();
    if (mainmenu) h->sceneeditormainmenubuttonhltooltip = mainmenu->get<highlightandtooltip>();
    h->simulatetooltip = [tip = Ref<highlightandtooltip>(mainmenu ? mainmenu->get<highlightandtooltip>() : nullptr)](bool on, vec3 at) {
        if (auto* t = tip.get()) {
            t->simulateon = on;
            if (on) highlightandtooltip::simulationpos = at;
        }
    };
    button->get<ui::Button>()->onClick.addListener([h] { h->onhelpbutton(); });

    auto* panel = ui::makePanel(canvas, "helppanel", {360, 330}, {0.95f, 0.96f, 0.98f, 1});
    Object* p = &panel->object();
    h->helppanelobj = p->ref();
    ui::makeText(p, "title", "Aide", {320, 36})->setFontSize(22);
    ui::rectOf(*p->findChild("title")).setAnchoredPosition({0, 135});
    struct Link {
        const char* name;
        const char* label;
        void (help::*act)();
        Ref<Object> help::*field;
    };
    const Link links[] = {{"manual", "Manuel", &help::onopenmanual, &help::manualbutton},
                          {"forum", "Forum", &help::gotoforum, &help::forumbutton},
                          {"contact", "Nous écrire", &help::contactorbeck, &help::contactbutton},
                          {"videos", "Vidéos", &help::seevideos, &help::videosbutton},
                          {"tuto", "Découvrir l'éditeur", &help::tuto, nullptr},
                          {"close", "Fermer", &help::onhelpquitbutton, nullptr}};
    float y = 85;
    for (const Link& l : links) {
        auto* btn = ui::makeButton(p, l.name, l.label, {260, 36});
        ui::rectOf(btn->object()).setAnchoredPosition({0, y});
        y -= 44;
        auto act = l.act;
        btn->onClick.addListener([h, act] { (h->*act)(); });
        if (l.field) h->*l.field = btn->object().ref();
    }
    // The introduction: three panels, the second about the button that leads back to the main menu.
    const char* texts[] = {"Bienvenue dans l'éditeur de scènes ! Ajoute des objets et des systèmes avec les boutons "
                           "Objets et Systèmes, puis lance la simulation.",
                           "Ce bouton ramène au menu principal : pose le pointeur dessus pour lire ce qu'il fait.",
                           "À toi de jouer ! Le bouton ? rouvre l'aide quand tu veux."};
    for (int i = 0; i < 3; ++i) {
        auto* ip = ui::makePanel(canvas, "helpintro" + std::to_string(i), {420, 150}, {1, 0.98f, 0.86f, 1});
        Object* q = &ip->object();
        auto* t = ui::makeText(q, "text", texts[i], {390, 80});
        t->settings.wrap = true;
        ui::rectOf(t->object()).setAnchoredPosition({0, 20});
        auto* next = ui::makeButton(q, "continue", "Continuer", {130, 34});
        ui::rectOf(next->object()).setAnchoredPosition({80, -50});
        next->onClick.addListener([h] { h->continuetuto(); });
        auto* stop = ui::makeButton(q, "stop", "Arrêter", {130, 34});
        ui::rectOf(stop->object()).setAnchoredPosition({-80, -50});
        stop->onClick.addListener([h] { h->stoptuto(); });
        h->tutopanel.push_back(q->ref());
    }
    Object* arrow = ui::makeElement(canvas, "helparrow", {24, 60});
    auto* ai = arrow->add<ui::Image>();
    ai->color = {0.9f, 0.2f, 0.2f, 1};
    ai->raycastTarget = false;
    h->tutoarrow = arrow->ref();
}

vantormain* mainSceneController(World& w) {
    auto all = w.allOfType<vantormain>();
    return all.empty() ? nullptr : all.front();
}

void buildMainScene(World& w) {
    if (auto* rs = w.findService<RenderSystem>()) rs->ambientLight = {0.3f, 0.3f, 0.34f, 1};
    Object* cam = w.create("Main Camera");
    cam->setTag("MainCamera");
    auto* c = cam->add<Camera>();
    c->clearFlags = CameraClearFlags::Skybox;
    cam->transform().setPosition({0, 4, -8});
    cam->transform().lookAt({0, 0.5f, 0});
    Object* sun = w.create("Directional Light");
    sun->add<Light>()->intensity = 1.0f;
    sun->transform().setEulerAngles({50, -30, 0});
    Object* ground = shape(w, "Ground", PrimitiveType::Cube, vec3(20, 0.1f, 20), {0.55f, 0.6f, 0.55f, 1});
    ground->transform().setPosition({0, -0.05f, 0});
    ground->add<BoxCollider>();

    // Services of the controller.
    Object* services = w.create("vantormain");
    auto* client = services->add<xyz>();
    auto* cables = services->add<wire>();
    cables->ropemodel = wire::makeropemodel(w)->ref();
    auto* mis = services->add<misystems>();
    services->add<gateway>();  // the external robot tool's link
    services->add<keystats>();  // the 41 watched keys, for block programs and a pupil's key frames
    w.create("webrtc")->setTag("webrtc");  // holds a session's peers when it runs without a relay
    Object* kitobj = w.create("EditKit");
    auto* kit = kitobj->add<kit::EditKit>();
    mis->xyz = client;
    mis->MM = kit;

    auto& libs = kit->libraries();
    int lib = libs.create(objectslibrary);
    vantormain::librarytemplates.clear();
    for (Object* t : templates(w)) {
        libs.addTemplate(lib, *t);
        vantormain::librarytemplates.push_back(t->ref());
    }
    libs.setActive(lib);

    // Interface.
    auto& canvas = ui::makeScreenCanvas(w, "Canvas");
    Object* croot = &canvas.object();
    auto* bar = ui::makePanel(croot, "toolbar", {1024, 44}, {0.9f, 0.91f, 0.93f, 1});
    auto* barrt = bar->object().get<ui::RectTransform>();
    barrt->setAnchors({0, 1}, {1, 1});
    barrt->setSizeDelta({0, 44});
    barrt->setAnchoredPosition({0, -22});

    Object* vmobj = w.create("main");
    auto* vm = vmobj->add<vantormain>();
    vmobj->add<vantormainoverlay>();  // the status line and session labels
    vm->kit = kit;
    vm->xyz = client;
    vm->wire = cables;
    vm->MIS = mis;
    vm->Stop0 = "stop";
    vm->Stop1 = "stop_2";
    vm->Run0 = "play";
    vm->Run1 = "play2";
    buildeditpanels(croot, *vm);  // object panel, toolbox, Python editor
    // The block editor's frame over the screen (the editor is built on it when first opened) and its
    // toolbar: close.
    {
        // Its own canvas: over the screen, or through the program camera in player mode.
        auto& scanvas = ui::makeScreenCanvas(w, "scratchcanvas");
        auto* frame = ui::makePanel(&scanvas.object(), "scratchframe", {1024, 600}, {0.97f, 0.97f, 0.98f, 1});
        vantormain::editorpanellayout(frame->object(), false);
        Object* tb = ui::makeElement(&frame->object(), "scratchtoolbox", {40, 34});
        auto& tbr = ui::rectOf(*tb);
        tbr.setAnchors({0.5f, 1}, {0.5f, 1});
        tbr.setAnchoredPosition({0, -23});
        auto* close = ui::makeButton(tb, "close", "✕", {40, 34});
        close->onClick.addListener([vm] { vm->exitscratchbutton(); });
        vm->scratchcanvas = scanvas.object().ref();
        vm->scratchtoolbox = tb->ref();
        scanvas.object().setActive(false);
    }

    Object* b = &bar->object();
    float x = 50;
    toolbarsprites();
    auto* images = vmobj->add<toolbarimages>();
    images->vm = vm;
    images->run = buttonicon(toolbutton(b, "Run", "Lancer", x, [] { vantormain::pleaserunsim = true; }));
    images->stop = buttonicon(toolbutton(b, "Stop", "Arrêter", x += 90, [] { vantormain::pleasestopsim = true; }));
    toolbutton(b, "Reset", "Réinitialiser", x += 90, [vm] { vm->resetsim(); });
    toolbutton(b, "Save", "Enregistrer", x += 90, [vm] { vm->save(); });
    toolbutton(b, "Load", "Charger", x += 90, [vm] { vm->load(); });
    toolbutton(b, "New", "Nouveau", x += 90, [vm] { vm->newscene(); });
    toolbutton(b, "Quit", "Quitter", x += 90, [vm] { vm->quit(); });
    // The library panel: its preview buttons place the active library's items; the Objects button shows
    // and hides it.
    Object* libpanel = ui::makeElement(croot, "Library", {320, 420});
    auto& librt = ui::rectOf(*libpanel);
    librt.setAnchors({1, 0.5f}, {1, 0.5f});
    librt.setPivot({1, 0.5f});
    librt.setAnchoredPosition({-10, 0});
    auto* libview = libpanel->add<kit::LibraryView>();
    libview->build(*kit);
    // Names in the interface language, the server's devices in their libraries, devices picked whole.
    vm->adjustkit(*libview);
    libpanel->setActive(false);
    toolbutton(b, "Library", "Objets", x += 90, [kit, lib, libpanel] {
        // The device browser leaves the panel open on another library: the first click shows the objects.
        const bool objectsshown = libpanel->activeSelf() && kit->libraries().active() == lib;
        kit->libraries().setActive(lib);
        libpanel->setActive(!objectsshown);
    });
    auto* browser = buildDeviceBrowser(w, croot, *kit, *libview);
    toolbutton(b, "Devices", "Systèmes", x += 90, [browser, libpanel, libview] {
        // The browser lists the library panel's preview buttons: the panel shows them first.
        libpanel->setActive(true);
        libview->update();
        browser->onpenselector();
    });
    // Between the last button and the bar's right edge, ending at the edge: a name never hides behind a button.
    auto* user = ui::makeText(b, "user", "", {110, 30}, ui::skin::fontSize, text::Align::MiddleRight);
    user->object().get<ui::RectTransform>()->setAnchors({1, 0.5f}, {1, 0.5f});
    user->object().get<ui::RectTransform>()->setAnchoredPosition({-60, 0});
    vm->userlabel = &user->object();
    auto* ver = ui::makeText(croot, "version", "", {200, 24});
    ver->object().get<ui::RectTransform>()->setAnchors({1, 0}, {1, 0});
    ver->object().get<ui::RectTransform>()->setAnchoredPosition({-100, 12});
    vm->versionlabel = &ver->object();
    buildsessionicons(croot, *vm);
    if (mylog::enabled) {
        // The session's debug lines, top right over the scene.
        auto* lp = ui::makePanel(croot, "mylog", {360, 260}, {0, 0, 0, 0.6f});
        lp->object().get<ui::RectTransform>()->setAnchors({1, 1}, {1, 1});
        lp->object().get<ui::RectTransform>()->setAnchoredPosition({-190, -190});
        auto* lt = ui::makeText(&lp->object(), "mytext", "", {350, 250}, 11, text::Align::UpperLeft);
        lt->color = {1, 1, 1, 1};
        lp->object().add<mylog>()->mytext = lt->object().ref();
    }

    // The banners: one panel per message code, below the bottom edge until they slide up.
    vm->msgs.clear();
    for (int code = 0; code <= vantormain::MSG_REALUPLOADERR; ++code) {
        auto* p = ui::makePanel(croot, "msg" + std::to_string(code), {1024, 35}, bannercolour(code));
        auto* rt = p->object().get<ui::RectTransform>();
        rt->setAnchors({0, 0}, {1, 0});
        rt->setSizeDelta({0, 35});
        rt->setAnchoredPosition({0, -17.5f});
        // The caller's text goes to the first text element; the caption after it stands in for a banner
        // shown without a text (a list or device loaded, a deletion done), which is never an empty strip.
        auto* t = ui::makeText(&p->object(), "text", "", {1000, 30});
        t->color = {1, 1, 1, 1};
        auto* c = ui::makeText(&p->object(), "caption", vantormain::tolanguagespecific2(bannercaption(code)), {1000, 30});
        c->color = {1, 1, 1, 1};
        p->object().setActive(false);
        vm->msgs.push_back(p->object().ref());
    }

    // The tutorial engine's canvas, over everything: the dimming, the window panels around blocks, the
    // interaction blocker, the cover shown while another simulation loads, the speaker and the arrow.
    {
        auto& tc = ui::makeScreenCanvas(w, "tutocanvas");
        tc.sortingOrder = 100;
        Object* troot = &tc.object();
        vm->tutocanvas = troot->ref();  // the player's Stop is drawn here while Play is in effect
        Object* forge = ui::makeElement(troot, "tutoforge", {10, 10});
        ui::stretch(ui::rectOf(*forge));
        forge->setTag("tutoforge");
        auto* t = forge->add<tuto>();
        forge->add<theevents>();
        auto* hl = forge->add<highlightui>();
        t->thehighlight = forge->ref();
        auto cover = [&](const char* name, Color c) {
            auto* p = ui::makePanel(forge, name, {10, 10}, c);
            ui::stretch(ui::rectOf(p->object()));
            p->object().setActive(false);
            return p->object().ref();
        };
        hl->hider = cover("dim", {0, 0, 0, 0.6f});
        for (int k = 0; k < 4; ++k) {
            auto* p = ui::makePanel(forge, "panel" + std::to_string(k), {10, 10}, {0, 0, 0, 0.6f});
            p->object().setActive(false);
            hl->hiders.push_back(p->object().ref());
        }
        t->interactblocker = cover("interactblocker", {0, 0, 0, 0.01f});
        t->transition = cover("transition", {0.12f, 0.13f, 0.16f, 1});
        auto* sp = ui::makePanel(forge, "speaker", {520, 150}, {0.97f, 0.97f, 0.9f, 1});
        auto& spr = ui::rectOf(sp->object());
        spr.setAnchors({0.5f, 0}, {0.5f, 0});
        spr.setAnchoredPosition({0, 110});
        auto face = [&](const char* name, Color c) {
            auto* f = ui::makePanel(&sp->object(), name, {90, 90}, c);
            ui::rectOf(f->object()).setAnchors({0, 0.5f}, {0, 0.5f});
            ui::rectOf(f->object()).setAnchoredPosition({60, 10});
            f->object().setActive(false);
            return f->object().ref();
        };
        t->regular = face("regular", {0.35f, 0.55f, 0.85f, 1});
        t->happy = face("happy", {0.3f, 0.75f, 0.35f, 1});
        t->sad = face("sad", {0.8f, 0.35f, 0.3f, 1});
        auto* said = ui::makeText(&sp->object(), "speakertext", "", {390, 90}, 16, text::Align::MiddleLeft);
        said->settings.wrap = true;
        ui::rectOf(said->object()).setAnchoredPosition({55, 20});
        t->speakertext = said;
        auto button = [&](const char* name, float x, Color c) {
            auto* b = ui::makeButton(&sp->object(), name, "", {130, 34});
            ui::rectOf(b->object()).setAnchoredPosition({x, -50});
            if (auto* img = b->object().get<ui::Image>()) img->color = c;
            b->object().setActive(false);
            return b->object().ref();
        };
        t->speakergreenbutton = button("green", 60, {0.35f, 0.8f, 0.4f, 1});
        t->speakerredbutton = button("red", 200, {0.9f, 0.4f, 0.35f, 1});
        sp->object().setActive(false);
        t->speaker = sp->object().ref();
        // Drawn along x: the steps turn it to point at their target. Its bar bobs along it (movearrow lifts
        // its object 200 units a second in its parent's y): the frame between turns that y along the arrow
        // and makes the 200 units 20.
        Object* ar = ui::makeElement(forge, "arrow", {70, 24});
        Object* bobframe = ui::makeElement(ar, "arrowframe", {240, 700});
        bobframe->transform().setLocalEulerAngles({0, 0, -90});
        bobframe->transform().setLocalScale({0.1f, 0.1f, 1});
        auto* bar = ui::makePanel(bobframe, "arrowbar", {240, 700}, {1, 0.8f, 0.1f, 1});
        bar->raycastTarget = false;
        bar->object().add<movearrow>();
        ar->setActive(false);
        t->arrow = ar->ref();
        // The bubble of the attached forms: a holder without size at the element, the image's pivot at its
        // tail; the text near the tail, the two buttons further on.
        Object* holder = ui::makeElement(forge, "bubble", {0, 0});
        auto& hr = ui::rectOf(*holder);
        hr.setAnchors({0, 1}, {0, 1});
        hr.setPivot({0, 1});
        auto* bub = holder->add<bubble>();
        auto* img = ui::makePanel(holder, "bubbleimage", {300, 150}, {1, 1, 0.85f, 1});
        ui::rectOf(img->object()).setPivot({0, 0});
        auto* said2 = ui::makeText(&img->object(), "bubbletext", "", {280, 70}, 15, text::Align::MiddleLeft);
        said2->settings.wrap = true;
        auto& sr2 = ui::rectOf(said2->object());
        sr2.setAnchors({0.5f, 0}, {0.5f, 0});
        sr2.setAnchoredPosition({0, 45});
        bub->_bubble = img->object().ref();
        bub->_text = said2->object().ref();
        img->object().setActive(false);
        t->thebubble = holder->ref();
        auto bbutton = [&](const char* name, Color c) {
            auto* b = ui::makeButton(&img->object(), name, "", {90, 30});
            ui::rectOf(b->object()).setAnchors({0.5f, 0}, {0.5f, 0});
            if (auto* im = b->object().get<ui::Image>()) im->color = c;
            b->object().setActive(false);
            return b->object().ref();
        };
        t->button1 = bbutton("button1", {0.35f, 0.8f, 0.4f, 1});
        t->button2 = bbutton("button2", {0.9f, 0.4f, 0.35f, 1});
        // Leaves the tutorial: what the toolbar's Quit does, which the dimming covers.
        auto* quit = ui::makeButton(forge, "quit", "✕", {40, 34});
        auto& qr = ui::rectOf(quit->object());
        qr.setAnchors({1, 1}, {1, 1});
        qr.setAnchoredPosition({-30, -75});
        quit->object().setActive(false);
        t->quitbutton = quit->object().ref();
    }

    // The challenge of a scene: a chronometer per step down the right side, the step announcement (green)
    // and the loss message (red) in the middle, all hidden until a scene's program starts a challenge.
    {
        Object* co = ui::makeElement(croot, "challenge", {10, 10});
        auto* ch = co->add<challengehandle>();
        for (int k = 0; k < challengehandle::maxlevels; ++k) {
            auto* t = ui::makeText(croot, "chrono" + std::to_string(k), "", {180, 24}, 18, text::Align::MiddleLeft);
            auto* rt = t->object().get<ui::RectTransform>();
            rt->setAnchors({1, 1}, {1, 1});
            rt->setAnchoredPosition({-100, -70.0f - 26.0f * float(k)});
            t->object().setActive(false);
            ch->chornos.push_back(t->object().ref());
        }
        auto big = [&](const char* name, Color c) {
            auto* t = ui::makeText(croot, name, "", {900, 90}, 48, text::Align::MiddleCenter);
            t->color = c;
            t->object().get<ui::RectTransform>()->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            t->object().setActive(false);
            return t->object().ref();
        };
        ch->bigchallengetext = big("bigchallengetext", {0.1f, 0.65f, 0.2f, 1});
        ch->bigchallengetext2 = big("bigchallengetext2", {0.85f, 0.15f, 0.1f, 1});
        ch->xyz = client;
    }

    auto* pipe = ui::makePanel(croot, "pipeui", {220, 80});
    pipe->object().get<ui::RectTransform>()->setAnchors({1, 0.5f}, {1, 0.5f});
    pipe->object().get<ui::RectTransform>()->setAnchoredPosition({-120, 0});
    auto* swatch = ui::makePanel(&pipe->object(), "colour", {60, 30}, {1, 1, 1, 1});
    vm->pipecolorimage = &swatch->object();
    vm->piperadiusslider = &ui::makeSlider(&pipe->object(), "radius", {150, 20})->object();
    pipe->object().setActive(false);
    vm->pipeui = &pipe->object();

    vm->ldd = vm->makefilepanel(croot, true);
    vm->sdd = vm->makefilepanel(croot, false);
    vm->warningquit = warning(croot, "warningquit", "Abandonner la scène en cours d'édition ?",
                              [] { vantormain::pleasequit = true; }, [vm] { vm->quitcancel(); });
    vm->confirmerasecurrent = warning(croot, "confirmerasecurrent",
                                      "Abandonner la scène en cours d'édition ?",
                                      [vm] { vm->erasecurrentok(); }, [vm] { vm->erasecurrentcancel(); });

    // The kit hands placed items and selections to the controller.
    libs.spawned.add([vm](kit::LibraryItem&, Object& copy) { vm->itemspawned(copy); });
    libs.beforeSpawn.add([vm](kit::LibraryItem&, Object& t) { vm->itembeforespawned(t); });
    // The handler reads the kit's selection itself: it compares it with the one it had (player mode keeps
    // the sub-mode when they are equal) and keeps its own while interaction is blocked.
    kit->selectionChanged.add([vm] { vm->OnSelectionChanged(); });

    // The player's toolbars, split slider and panel; the edit toolbar's way into player mode.
    vm->edittoolbox = b->ref();
    buildplayerpanels(croot, *vm);
    toolbutton(b, "Player", "Joueur", x += 90, [vm] { vm->pleaselaunchplayer = true; });

    // Hover highlights and tips of the toolbar buttons, the tip label over everything.
    auto* helpbtn = toolbutton(b, "Help", "?", x += 90, [] {});
    ui::rectOf(helpbtn->object()).setSizeDelta({40, 34});
    highlightandtooltip::attach(*croot, {{b->findChild("Run"), "Lance la simulation"},
                                         {b->findChild("Stop"), "Stoppe la simulation"},
                                         {b->findChild("Reset"), "Réinitialise la simulation"},
                                         {b->findChild("Save"), "Sauvegarde la scène en cours dans le cloud"},
                                         {b->findChild("Load"), "Chargement d'une simulation"},
                                         {b->findChild("New"), "Crée une nouvelle scène : efface la scène en cours"},
                                         {b->findChild("Quit"), "Retourne au menu principal"},
                                         {b->findChild("Library"), "Ajoute un objet à la scène"},
                                         {b->findChild("Devices"), "Ajoute un système à la scène"},
                                         {b->findChild("Player"), "Bascule en mode \"player\""}});
    buildhelp(w, croot, &helpbtn->object(), b->findChild("Quit"));
}

bool signInLocal(World& w, double timeoutSeconds) {
    // In the scene's own world: the session the service opens belongs to that world's HTTP client.
    w.makeCurrent();
    Object* o = w.create("sign-in");
    auto* client = o->add<xyz>();
    bool ok = false;
    if (client->signinlocal() >= 0) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        while (xyz::phase13 != 3 && std::chrono::steady_clock::now() < end) {
            w.frame(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::string a = client->answer13;
        xyz::phase13 = 0;
        if (a.rfind("*OKI*", 0) == 0) {
            std::vector<std::string> f;
            std::size_t start = 5;
            for (;;) {
                auto p = a.find('*', start);
                f.push_back(a.substr(start, p == std::string::npos ? std::string::npos : p - start));
                if (p == std::string::npos) break;
                start = p + 1;
            }
            f.resize(5);
            xyz::userid = login::vantoruserid = f[0];
            xyz::username = login::vantorusername = f[1];
            xyz::userstatus = login::vantoruserstatus = f[2];
            login::vantorfullname = f[4];
            ok = !f[0].empty();
        }
    }
    w.destroy(o);
    w.frame(0.01);
    return ok;
}

void registerMainScenes(World& w) {
    // Each scene says so when it starts; the start and administration screens get the theme pass and the
    // harness's lines.
    auto reg = [&w](int i, const char* name, World::SceneBuilder build, bool screen) {
        w.registerScene(i, name, [i, name, build, screen](World& w) {
            screens::print("scene " + std::to_string(i) + " " + name);
            screens::endlaunchoverlay(w, i);
            build(w);
            if (screen) screens::finish(w, i);
            else if (i == 3) screens::controlsonly(w, i);
        });
    };
    reg(0, "start", buildStartScene, true);
    reg(1, "login", buildLoginScene, true);
    reg(2, "menu", buildMenuScene, true);
    reg(3, "main", buildMainScene, false);
    reg(4, "deviceeditor", buildDeviceEditorScene, false);
    reg(5, "setup", buildSetupHomeScene, true);
    reg(6, "pupils", buildPupilsScene, true);
    reg(7, "groups", buildGroupsScene, true);
    reg(8, "shop", buildShopScene, true);
}
