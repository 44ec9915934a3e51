// Scene 4, the device editor: the parts libraries (data/deviceeditor/libraries.json) on the left, the
// parts tree on the right, the tool bar across the top, a focus camera over a ground grid.
#include "deviceeditor/deviceeditorscene.h"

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
#include "engine/widgets/treeview.h"
#include "localisation/language.h"

namespace {

using namespace eng;

ui::Button* toolbutton(Object* bar, const std::string& name, const std::string& label, float x,
                       std::function<void()> action) {
    auto* b = ui::makeButton(bar, name, label, {84, 34});
    auto& rt = ui::rectOf(b->object());
    rt.setAnchors({0, 0.5f}, {0, 0.5f});
    rt.setAnchoredPosition({x, 0});
    b->onClick.addListener(std::move(action));
    return b;
}

// A grid of thin strips on the ground plane, one per metre.
void grid(World& w) {
    auto mat = std::make_shared<Material>();
    mat->setColor({0.45f, 0.47f, 0.5f, 1});
    Object* g = w.create("grid");
    for (int i = -10; i <= 10; ++i)
        for (int axis = 0; axis < 2; ++axis) {
            Object* s = w.create("line", g);
            s->transform().setLocalScale(axis == 0 ? vec3(20, 0.002f, 0.01f) : vec3(0.01f, 0.002f, 20));
            s->transform().setLocalPosition(axis == 0 ? vec3(0, 0, float(i)) : vec3(float(i), 0, 0));
            s->add<MeshFilter>()->setSharedMesh(Mesh::primitive(PrimitiveType::Cube));
            s->add<MeshRenderer>()->setSharedMaterial(mat);
        }
}

}  // namespace

namespace deviceeditorscene {

std::vector<std::string> loadlibraries(kit::Libraries& libs, World& w, std::string& err) {
    std::vector<std::string> bad;
    auto text = files::readText(files::shippedDataPath() + "/deviceeditor/libraries.json");
    auto j = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!j.is_object() || !j.contains("libraries") || !j["libraries"].is_array()) {
        err = "deviceeditor/libraries.json: no library list";
        return bad;
    }
    for (const auto& l : j["libraries"]) {
        if (!l.is_object() || !l.contains("name") || !l["name"].is_string()) continue;
        const int lib = libs.create(l["name"].get<std::string>());
        if (!l.contains("items") || !l["items"].is_array()) continue;
        for (const auto& it : l["items"]) {
            if (!it.is_string()) continue;
            std::string why;
            Object* t = partlibrary::instantiate(w, it.get<std::string>(), nullptr, why);
            if (!t) {
                bad.push_back(why);
                continue;
            }
            std::shared_ptr<Texture2D> icon;
            if (auto* ms = t->get<msubsystem>()) icon = ms->icon;
            libs.addTemplate(lib, *t, icon);
        }
    }
    if (libs.count() > 0) libs.setActive(0);
    return bad;
}

bool findinternal(kit::Libraries& libs, const std::string& internalname, int& library, int& item) {
    for (int l = 0; l < libs.count(); ++l) {
        auto* lib = libs.at(l);
        for (int i = 0; i < int(lib->items.size()); ++i) {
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

void buildDeviceEditorScene(World& w) {
    partlibrary::registertypes();
    if (auto* rs = w.findService<RenderSystem>()) rs->ambientLight = {0.35f, 0.35f, 0.38f, 1};
    Object* cam = w.create("Main Camera");
    cam->setTag("MainCamera");
    auto* c = cam->add<Camera>();
    c->clearFlags = CameraClearFlags::SolidColor;
    c->backgroundColor = {0.78f, 0.82f, 0.86f, 1};
    cam->transform().setPosition({0, 0.6f, -1.2f});
    cam->transform().lookAt({0, 0, 0});
    auto* fcam = cam->add<kit::FocusCamera>();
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
    kit->multiSelection = false;
    // Every part of a placed device can be picked on its own; only parts are picked.
    kit->registrationMode.add([](Object&) { return kit::RegistrationMode::WholeHierarchy; });
    kit->hitFilter.add([](Object& hit) { return hit.get<msubsystem>() != nullptr; });
    kit->pickAllowed.add([] { return !vantordeviceeditor::interactdisabled; });

    auto& libs = kit->libraries();
    std::string err;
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
    barrt.setAnchors({0, 1}, {1, 1});
    barrt.setSizeDelta({0, 44});
    barrt.setAnchoredPosition({0, -22});
    Object* b = &bar->object();
    ed->toolbox = b;
    float x = 50;
    toolbutton(b, "Delete", "Supprimer", x, [ed] { ed->deleteitem(); });
    toolbutton(b, "Quit", "Quitter", x += 90, [ed] { ed->quit(); });
    // Libraries: drop-down of names and preview buttons.
    Object* libpanel = ui::makeElement(croot, "library", {320, 560});
    auto& librt = ui::rectOf(*libpanel);
    librt.setAnchors({0, 0.5f}, {0, 0.5f});
    librt.setPivot({0, 0.5f});
    librt.setAnchoredPosition({10, -20});
    auto* libview = libpanel->add<kit::LibraryView>();
    libview->build(*kit, {320, 560});
    libview->showNewLibraryButton(false);
    libs.displayName.add([](const std::string& n) { return vantormain::tolanguagespecific2(n); });
    libview->labelText.add([](kit::LibraryItem& it) { return vantormain::tolanguagespecific2(it.name); });
    libview->hoveredText.add([](kit::LibraryItem& it) {
        return it.name.empty() ? std::string() : "          " + vantormain::tolanguagespecific2(it.name);
    });
    ed->library = libpanel;
    ed->libraryview = libview;

    // Parts tree.
    auto& tree = widgets::TreeView::make(croot, "DeviceTree", {300, 300});
    auto& treert = ui::rectOf(tree.object());
    treert.setAnchors({1, 1}, {1, 1});
    treert.setPivot({1, 1});
    treert.setAnchoredPosition({-10, -54});
    ed->DeviceTree = &tree;
    tree.onItemSelected.addListener([ed](const std::string& id) { ed->FromTreeSelect(id); });

    libs.spawned.add([ed](kit::LibraryItem& it, Object& copy) { ed->itemspawned(it, copy); });
    kit->selectionChanged.add([ed] { ed->OnSelectionChanged(); });
}
