// Scene 4, the device editor: the parts libraries (data/deviceeditor/libraries.json) on the left, the
// parts tree on the right, the tool bar across the top, a focus camera over a ground grid.
#include "deviceeditor/deviceeditorscene.h"
#include "deviceeditor/dragui.h"
#include "deviceeditor/inspectorpanel.h"
#include "deviceeditor/parttools.h"

#include <nlohmann/json.hpp>

#include "components/partlibrary.h"
#include "core/msubsystem.h"
#include "core/vantordeviceeditor.h"
#include "core/vantormain.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/kit/editkit.h"
#include "engine/kit/focuscamera.h"
#include "engine/kit/library.h"
#include "engine/kit/libraryview.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/builders.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"
#include "deviceeditor/deviceeditoroverlay.h"
#include "deviceeditor/kitadjust.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/widgets/treeview.h"
#include "localisation/language.h"
#include "storage/xyz.h"

namespace {

using namespace eng;

// Labels built with this are plain strings translated once, at the call. A widget made from one
// keeps that text until something sets it again.
std::string tr(const std::string& s) { return language::gettranslation(s); }

// Green marks a finished action and red a failed one. The default is blue, which covers the
// loading, saving and deleting banners as well as any code with no case here, so a new code gets a
// usable colour before it is given its own.
Color bannercolour(int code) {
    switch (code) {
        case vantordeviceeditor::MSG_LOADOK:
        case vantordeviceeditor::MSG_SAVEOK:
        case vantordeviceeditor::MSG_CLONEOK:
        case vantordeviceeditor::MSG_DELETEOK: return {0.2f, 0.65f, 0.3f, 1};
        case vantordeviceeditor::MSG_LOADERR:
        case vantordeviceeditor::MSG_SAVEERR:
        case vantordeviceeditor::MSG_DELETEERR: return {0.8f, 0.2f, 0.2f, 1};
        default: return {0.2f, 0.45f, 0.8f, 1};
    }
}

// The fixed caption of each banner, shown when it comes without a text (a list or device received, a save
// or deletion answered), so it never rises as an empty strip.
const char* bannercaption(int code) {
    // Each caption carries both languages in one string behind the [FR] and [EN] tags, and the
    // scene builder passes it through tolanguagespecific2 before showing it. A code without a case
    // yields an empty string, not null, so the result can go straight into a text element.
    switch (code) {
        case vantordeviceeditor::MSG_LOADOK: return "[FR]Chargement réussi[EN]Loaded";
        case vantordeviceeditor::MSG_SAVEOK: return "[FR]Enregistrement réussi[EN]Saved";
        case vantordeviceeditor::MSG_LOADERR: return "[FR]Échec du chargement[EN]Loading failed";
        case vantordeviceeditor::MSG_SAVEERR: return "[FR]Échec de l'enregistrement[EN]Saving failed";
        case vantordeviceeditor::MSG_LOADING: return "[FR]Chargement...[EN]Loading...";
        case vantordeviceeditor::MSG_SAVING: return "[FR]Enregistrement...[EN]Saving...";
        case vantordeviceeditor::MSG_CLONEOK: return "[FR]Objet dupliqué[EN]Object duplicated";
        case vantordeviceeditor::MSG_DELETING: return "[FR]Suppression...[EN]Deleting...";
        case vantordeviceeditor::MSG_DELETEOK: return "[FR]Suppression réussie[EN]Deleted";
        case vantordeviceeditor::MSG_DELETEERR: return "[FR]Échec de la suppression[EN]Deletion failed";
        default: return "";
    }
}

// Makes a button anchored to the middle of its parent's left edge, with x measured from that edge.
// Callers step x by 90 for the default width of 84, which leaves a gap of 6 between neighbours.
// The button is returned so that the caller can keep its object or move it elsewhere.
ui::Button* toolbutton(Object* bar, const std::string& name, const std::string& label, float x,
                       std::function<void()> action, float width = 84) {
    auto* b = ui::makeButton(bar, name, label, {width, 34});
    auto& rt = ui::rectOf(b->object());
    rt.setAnchors({0, 0.5f}, {0, 0.5f});
    rt.setAnchoredPosition({x, 0});
    b->onClick.addListener(std::move(action));
    return b;
}

// A grid of thin strips on the ground plane, one per metre.
void grid(World& w) {
    // One material is shared by all 42 strips, so a change to its colour recolours the whole grid.
    auto mat = std::make_shared<Material>();
    mat->setColor({0.45f, 0.47f, 0.5f, 1});
    Object* g = w.create("grid");
    // Both ends are included: 21 positions on each of two axes, from -10 to 10. The strips are 20
    // long, so the outermost ones close a square of 20 by 20 centred on the origin.
    for (int i = -10; i <= 10; ++i)
        for (int axis = 0; axis < 2; ++axis) {
            Object* s = w.create("line", g);
            // Axis 0 gives strips that run along x and are spread over z; axis 1 swaps the two.
            // With i = 3 the pair is a strip at z = 3 and one at x = 3.
            s->transform().setLocalScale(axis == 0 ? vec3(20, 0.002f, 0.01f) : vec3(0.01f, 0.002f, 20));
            s->transform().setLocalPosition(axis == 0 ? vec3(0, 0, float(i)) : vec3(float(i), 0, 0));
            s->add<MeshFilter>()->setSharedMesh(Mesh::primitive(PrimitiveType::Cube));
            s->add<MeshRenderer>()->setSharedMaterial(mat);
        }
}

}  // namespace

namespace deviceeditorscene {

// Fills libs from the shipped list and reports trouble in two ways. err is set only when the list
// itself cannot be used, and then nothing is created. The returned strings are the reasons given
// for single parts that could not be built, which do not stop the rest from loading.
std::vector<std::string> loadlibraries(kit::Libraries& libs, World& w, std::string& err) {
    std::vector<std::string> bad;
    auto text = files::readText(files::shippedDataPath() + "/deviceeditor/libraries.json");
    // The last argument turns exceptions off, so malformed text gives a discarded value instead of
    // a throw. A missing file gives a null value. Neither is an object, so the one check below
    // handles both.
    auto j = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!j.is_object() || !j.contains("libraries") || !j["libraries"].is_array()) {
        err = "deviceeditor/libraries.json: no library list";
        return bad;
    }
    for (const auto& l : j["libraries"]) {
        if (!l.is_object() || !l.contains("name") || !l["name"].is_string()) continue;
        // The library is created before its items are looked at, so an entry with a name but no
        // item array still appears, as an empty library.
        const int lib = libs.create(l["name"].get<std::string>());
        if (!l.contains("items") || !l["items"].is_array()) continue;
        for (const auto& it : l["items"]) {
            if (!it.is_string()) continue;
            // Declared inside the loop so that the reason for one part cannot carry over to the
            // next.
            std::string why;
            Object* t = partlibrary::instantiate(w, it.get<std::string>(), nullptr, why);
            if (!t) {
                bad.push_back(why);
                continue;
            }
            // Stays null when the root object of the part has no msubsystem; the template is added
            // all the same, without a picture.
            std::shared_ptr<Texture2D> icon;
            if (auto* ms = t->get<msubsystem>()) icon = ms->icon;
            libs.addTemplate(lib, *t, icon);
        }
    }
    // Index 0 exists only if at least one library was created, hence the test.
    if (libs.count() > 0) libs.setActive(0);
    return bad;
}

// Searches the libraries in order and stops at the first template whose internalname matches, so
// with duplicates the earliest library and item win. library and item are written only on success;
// after false they still hold what the caller put there.
bool findinternal(kit::Libraries& libs, const std::string& internalname, int& library, int& item) {
    for (int l = 0; l < libs.count(); ++l) {
        auto* lib = libs.at(l);
        for (int i = 0; i < int(lib->items.size()); ++i) {
            // The template reference can come back null and a template may have no msubsystem.
            // Such entries are passed over, and the indices of the others stay those of the items
            // list.
            Object* t = lib->items[std::size_t(i)].templ.get();
            auto* ms = t ? t->get<msubsystem>() : nullptr;
            if (ms && ms->internalname == internalname) {
                library = l;
                item = i;
                return true;
            }
        }
    }
    return false;
}

}  // namespace deviceeditorscene

// Builds the scene from the bottom up: camera, light and grid, then the edit kit and its
// libraries, then the editor component, and last the panels. Each widget is stored in a field of
// ed and its events call methods of ed, so the component has to exist before the first button is
// made. The listeners hold ed and kit as plain pointers, which means both must live as long as the
// widgets do.
void buildDeviceEditorScene(World& w) {
    // Must stay ahead of loadlibraries, which instantiates parts through partlibrary.
    partlibrary::registertypes();
    // Without a render system in the world the ambient light is skipped and the rest of the scene
    // is still built.
    if (auto* rs = w.findService<RenderSystem>()) rs->ambientLight = {0.35f, 0.35f, 0.38f, 1};
    Object* cam = w.create("Main Camera");
    cam->setTag("MainCamera");
    auto* c = cam->add<Camera>();
    c->clearFlags = CameraClearFlags::SolidColor;
    c->backgroundColor = {0.78f, 0.82f, 0.86f, 1};
    cam->transform().setPosition({0, 0.6f, -1.2f});
    cam->transform().lookAt({0, 0, 0});
    auto* fcam = cam->add<kit::FocusCamera>();
    // The same point the camera was just turned to, so the focus camera starts with its pivot at
    // the centre of the view.
    fcam->setPivot({0, 0, 0});
    Object* sun = w.create("Directional Light");
    sun->add<Light>()->intensity = 1.0f;
    sun->transform().setEulerAngles({50, -30, 0});
    grid(w);

    Object* services = w.create("deviceeditorservices");
    services->add<language>();
    Object* kitobj = w.create("EditKit");
    auto* kit = kitobj->add<kit::EditKit>();
    kit->setFocusCamera(fcam);
    // The editor works on one part at a time: the gizmo choice below enables a gizmo only when the
    // selection holds exactly one object.
    kit->multiSelection = false;

    auto& libs = kit->libraries();
    std::string err;
    // Load problems go to stderr and building carries on, so a damaged list leaves an editor with
    // an empty library instead of no scene.
    for (const auto& why : deviceeditorscene::loadlibraries(libs, w, err)) std::fprintf(stderr, "%s\n", why.c_str());
    if (!err.empty()) std::fprintf(stderr, "%s\n", err.c_str());

    auto& canvas = ui::makeScreenCanvas(w, "Canvas");
    Object* croot = &canvas.object();
    Object* edobj = w.create("maindeviceeditor");
    edobj->setTag("maindeviceeditor");
    auto* ed = edobj->add<vantordeviceeditor>();
    ed->kit = kit;

    auto* bar = ui::makePanel(croot, "toolbox", {1024, 44}, {0.9f, 0.91f, 0.93f, 1});
    auto& barrt = ui::rectOf(bar->object());
    // Stretched along the top edge: with anchors from 0 to 1 the width part of the size delta is
    // added to the parent's width, so 0 means full width. The offset of -22 is half the height of
    // 44 and puts the bar just inside the canvas.
    barrt.setAnchors({0, 1}, {1, 1});
    barrt.setSizeDelta({0, 44});
    barrt.setAnchoredPosition({0, -22});
    Object* b = &bar->object();
    ed->toolbox = b;
    // Running position along the bar, advanced inside the calls, so their order is the order on
    // screen: 50 for New, 140 for Load, up to 590 for Delete, then 700 for the gizmo list and 815
    // for Quit. Inserting a button shifts everything after it.
    float x = 50;
    toolbutton(b, "New", tr("Nouveau"), x, [ed] { ed->clear(false); });
    toolbutton(b, "Load", tr("Charger"), x += 90, [ed] { ed->load(); });
    toolbutton(b, "Save", tr("Enregistrer"), x += 90, [ed] { ed->save(); });
    ed->undobutton = &toolbutton(b, "Undo", tr("Annuler"), x += 90, [ed] { ed->popundo(); })->object();
    // Starts hidden, as nothing has been edited yet.
    ed->undobutton->setActive(false);
    toolbutton(b, "Play", tr("Lancer"), x += 90, [ed] { ed->play(); });
    toolbutton(b, "Stop", tr("Arrêter"), x += 90, [ed] { ed->stop(); });
    toolbutton(b, "Delete", tr("Supprimer"), x += 90, [ed] { ed->deleteitem(); });
    // Gizmo choice: move, rotation, scale.
    auto* gz = ui::makeDropdown(b, "gizmo", {130, 34}, {tr("Déplacement"), tr("Rotation"), tr("Echelle")});
    ui::rectOf(gz->object()).setAnchors({0, 0.5f}, {0, 0.5f});
    ui::rectOf(gz->object()).setAnchoredPosition({x += 110, 0});
    gz->onValueChanged.addListener([ed, kit](int v) {
        static const char* ids[] = {"move", "rotate", "scale"};
        // The value indexes ids, so the options of the list and the ids must keep the same order
        // and number. Anything outside 0 to 2 leaves the current gizmo as it is.
        if (v < 0 || v > 2) return;
        ed->activeGizmo = ids[v];
        // Goes through all gizmos so that the previous one is switched off. Choosing entry 1 with
        // one part selected enables rotate and disables the other three; universal has no entry in
        // the list, so it always ends up off here. With nothing selected all are off, but the
        // choice stays in activeGizmo.
        for (const char* g : {"move", "rotate", "scale", "universal"})
            if (auto* z = kit->gizmo(g)) z->enabled = kit->selection().size() == 1 && ed->activeGizmo == g;
    });
    toolbutton(b, "Quit", tr("Quitter"), x += 115, [ed] { ed->quit(); });
    // Trying or editing: one of the two indicators is shown.
    auto indicator = [&](const std::string& name, const std::string& label, Color c, bool on) {
        auto* p = ui::makePanel(b, name, {70, 26}, c);
        ui::rectOf(p->object()).setAnchors({0, 0.5f}, {0, 0.5f});
        // Both indicators are made with x at 815, so they lie on the same spot at 900. Exactly one
        // should be active at a time, or they cover each other.
        ui::rectOf(p->object()).setAnchoredPosition({x + 85, 0});
        auto* t = ui::makeText(&p->object(), "text", label, {70, 24});
        t->color = {1, 1, 1, 1};
        p->object().setActive(on);
        return &p->object();
    };
    ed->playing = indicator("playing", tr("Lancer"), {0.2f, 0.65f, 0.3f, 1}, false);
    ed->stopped = indicator("stopped", tr("Arrêter"), {0.45f, 0.45f, 0.5f, 1}, true);
    // The interface language of the device's own blocks: fr, en, cn, sp, cl, cr, pt.
    auto* langs = ui::makeDropdown(b, "languageselection", {70, 34}, {"fr", "en", "cn", "sp", "cl", "cr", "pt"});
    // Anchored to the right edge, apart from the running x, so it follows the canvas width.
    ui::rectOf(langs->object()).setAnchors({1, 0.5f}, {1, 0.5f});
    ui::rectOf(langs->object()).setAnchoredPosition({-45, 0});
    ed->languageselection = langs;

    // Tools for one selected part; each button runs the action installed under its name.
    auto* bar2 = ui::makePanel(croot, "toolbox2", {470, 44}, {0.9f, 0.91f, 0.93f, 1});
    auto& bar2rt = ui::rectOf(bar2->object());
    bar2rt.setAnchors({0.5f, 0}, {0.5f, 0});
    bar2rt.setAnchoredPosition({120, 30});  // clear of the library panel
    float x2 = 50;
    for (auto [name, label] : std::vector<std::pair<std::string, std::string>>{{"Normalize", "Normalise"},
                                                                              {"Convex", "Convexe"},
                                                                              {"Duplicate", tr("Cloner")},
                                                                              {"Merge", "Fusion"},
                                                                              {"Fit", tr("Taille")}}) {
        // The action is looked up at the click, not now, which is why parttools::install can come
        // after this loop. A name with no action, or with an empty one, does nothing. The capture
        // is written name = name because a structured binding cannot be captured directly in
        // C++17.
        toolbutton(&bar2->object(), name, label, x2, [ed, name = name] {
            auto it = ed->toolactions.find(name);
            if (it != ed->toolactions.end() && it->second) it->second();
        });
        x2 += 90;
    }
    bar2->object().setActive(false);
    ed->toolbox2 = &bar2->object();
    parttools::install(*ed);

    // The property inspector, under the parts tree and its hint.
    inspectorpanel::build(croot, *ed);

    // The hint for re-parenting in the tree, shown while a drag is possible.
    auto* hint = ui::makeText(croot, "shifttodrag", tr("Shift = déplacer un élément"), {300, 24});
    // The tree starts 54 below the top and is 300 high, so it ends at 354. This text, 24 high and
    // centred on 370, begins at 358, just beneath it. Moving or resizing the tree means moving
    // this too.
    ui::rectOf(hint->object()).setAnchors({1, 1}, {1, 1});
    ui::rectOf(hint->object()).setAnchoredPosition({-160, -370});
    ed->shifttodrag = &hint->object();

    // The message panels, below the bottom edge until they rise.
    ed->msgs.clear();
    // Panels are added in code order to a cleared list, so the index in msgs equals the message
    // code. This needs MSG_DELETEERR to remain the highest code; one placed after it would get no
    // panel.
    for (int code = 0; code <= vantordeviceeditor::MSG_DELETEERR; ++code) {
        auto* p = ui::makePanel(croot, "msg" + std::to_string(code), {1024, 35}, bannercolour(code));
        auto* rt = p->object().get<ui::RectTransform>();
        rt->setAnchors({0, 0}, {1, 0});
        rt->setSizeDelta({0, 35});
        // Half the height of 35, downwards: the strip's top edge then lies exactly on the bottom
        // edge of the canvas.
        rt->setAnchoredPosition({0, -17.5f});
        // The caller's text goes to the first text element; the caption after it stands in for none.
        auto* t = ui::makeText(&p->object(), "text", "", {1000, 30});
        t->color = {1, 1, 1, 1};
        // The language is picked here, once, when the panel is built.
        auto* c = ui::makeText(&p->object(), "caption", vantormain::tolanguagespecific2(bannercaption(code)), {1000, 30});
        c->color = {1, 1, 1, 1};
        p->object().setActive(false);
        ed->msgs.push_back(p->object().ref());
    }

    // The save and load panels of the drop-down presentation (the file dialog is the default).
    auto panel = [&](const std::string& name, const std::string& title) {
        auto* p = ui::makePanel(croot, name, {420, 200}, {0.93f, 0.93f, 0.95f, 1});
        ui::makeText(&p->object(), "title", title, {400, 30});
        // The title is looked up by the name it was given on the line before, so the two names
        // must match.
        ui::rectOf(*p->object().findChild("title")).setAnchoredPosition({0, 75});
        p->object().setActive(false);
        return &p->object();
    };
    // Sets the position only and leaves the anchors alone. The dialog buttons are created at x 0
    // and get their real place through this.
    auto place = [](Object& o, float x, float y) { ui::rectOf(o).setAnchoredPosition({x, y}); };
    ed->filesavedlg = panel("filesavedlg", tr("Enregistrement du système"));
    ed->filename2 = ui::makeInputField(ed->filesavedlg, "filename2", {240, 30});
    place(ed->filename2->object(), -70, 30);
    ed->filename2->onValueChanged.addListener([ed](const std::string&) { ed->savefilenamechange(); });
    // Created without entries; the list has to be filled before there is anything to choose. The
    // same holds for ldd.
    ed->sdd = ui::makeDropdown(ed->filesavedlg, "sdd", {240, 30}, {});
    place(ed->sdd->object(), -70, -10);
    ed->sdd->onValueChanged.addListener([ed](int) { ed->sddvaluechange(); });
    ed->filesaveok = &toolbutton(ed->filesavedlg, "filesaveok", "OK", 0, [ed] { ed->saveok(); })->object();
    place(*ed->filesaveok, 120, -60);
    place(toolbutton(ed->filesavedlg, "filesavecancel", tr("Annuler"), 0, [ed] { ed->savecancel(); })->object(), 20, -60);
    ed->fileloaddlg = panel("fileloaddlg", tr("Chargement du système"));
    ed->filename = ui::makeInputField(ed->fileloaddlg, "filename", {240, 30});
    place(ed->filename->object(), -70, 30);
    ed->filename->onValueChanged.addListener([ed](const std::string&) { ed->loadfilenamechange(); });
    ed->ldd = ui::makeDropdown(ed->fileloaddlg, "ldd", {240, 30}, {});
    place(ed->ldd->object(), -70, -10);
    ed->ldd->onValueChanged.addListener([ed](int) { ed->lddvaluechange(); });
    ed->fileloadok = &toolbutton(ed->fileloaddlg, "fileloadok", "OK", 0, [ed] { ed->loadok(); })->object();
    place(*ed->fileloadok, 120, -60);
    place(toolbutton(ed->fileloaddlg, "fileloadcancel", tr("Annuler"), 0, [ed] { ed->loadcancel(); })->object(), 20, -60);
    ed->deletebutton = &toolbutton(ed->fileloaddlg, "deletebutton", tr("Supprimer"), 0, [ed] { ed->deletefile(); })->object();
    place(*ed->deletebutton, -80, -60);

    // The service client of this scene and the frame-time label.
    ed->xyz = services->add<xyz>();
    edobj->add<deviceeditoroverlay>()->editor = ed;

    // Libraries: drop-down of names and preview buttons.
    Object* libpanel = ui::makeElement(croot, "library", {320, 560});
    auto& librt = ui::rectOf(*libpanel);
    librt.setAnchors({0, 0.5f}, {0, 0.5f});
    // With the pivot on the left edge, the x of 10 is the margin to the canvas edge whatever the
    // panel's width.
    librt.setPivot({0, 0.5f});
    librt.setAnchoredPosition({10, -20});
    auto* libview = libpanel->add<kit::LibraryView>();
    // Comes after loadlibraries, so the libraries and their templates are already in the kit when
    // the view is built on it.
    libview->build(*kit, {320, 560});
    libview->showNewLibraryButton(false);
    // Every part of a placed device can be picked on its own; only parts are picked, never while the scene
    // is locked.
    kitadjust::install(*kit, *libview, kitadjust::editormode, [] { return !vantordeviceeditor::interactdisabled; });
    ed->library = libpanel;
    ed->libraryview = libview;

    // Parts tree.
    auto& tree = widgets::TreeView::make(croot, "DeviceTree", {300, 300});
    auto& treert = ui::rectOf(tree.object());
    treert.setAnchors({1, 1}, {1, 1});
    // With the pivot in the top right corner the offsets are plain margins: 10 from the right, and
    // 54 from the top, which is the 44 of the tool bar plus 10.
    treert.setPivot({1, 1});
    treert.setAnchoredPosition({-10, -54});
    ed->DeviceTree = &tree;
    tree.onItemSelected.addListener([ed](const std::string& id) { ed->FromTreeSelect(id); });
    dragui::install(*ed);

    // The interface editor, over the library while it is open.
    deviceeditorscene::buildinterface(croot, *ed);

    // Connected last: by now the tool bars, message panels, dialogs, tree and library view are all
    // stored in ed, so neither handler can run against a half-built editor. The first passes on
    // each part spawned from a library together with its library entry, the second tells the
    // editor that the kit's selection has changed.
    libs.spawned.add([ed](kit::LibraryItem& it, Object& copy) { ed->itemspawned(it, copy); });
    kit->selectionChanged.add([ed] { ed->OnSelectionChanged(); });
}
