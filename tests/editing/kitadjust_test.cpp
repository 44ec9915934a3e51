// The main scene's adjustments of the editing kit, driven by the pointer and the keyboard: the libraries
// listing the server's devices, a tap selecting devices, no pick while interaction is off, and the Shift
// hover highlight.
#include "fixture.h"

#include "engine/kit/focuscamera.h"
#include "engine/kit/highlight.h"
#include "engine/kit/libraryview.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"
#include "localisation/language.h"
#include "storage/misystems.h"

namespace {

using namespace eng;

struct KitRules : Editing {
    kit::LibraryView* view = nullptr;
    misystems* mis = nullptr;
    Object* camobj = nullptr;

    void SetUp() override {
        Editing::SetUp();
        language::newlang = "fr";
        world.service<RenderSystem>().setScreenSize(1280, 800);
        camobj = world.find("cam");
        camobj->transform().setPosition({0, 3, -10});
        camobj->transform().lookAt({0, 0, 0});
        kit->setFocusCamera(camobj->add<kit::FocusCamera>());
        mis = world.create("mis")->add<misystems>();
        mis->MM = kit;
        ui::Canvas& canvas = ui::makeScreenCanvas(world, "Canvas");
        Object* lib = ui::makeElement(&canvas.object(), "Library", {320, 420});
        auto& rt = ui::rectOf(*lib);
        rt.setAnchors({1, 0.5f}, {1, 0.5f});
        rt.setPivot({1, 0.5f});
        view = lib->add<kit::LibraryView>();
        view->build(*kit);
        vm->adjustkit(*view);
        frames(2);
    }
    void TearDown() override {
        vantormain::interactdisabled = vantormain::inpythonedit = vantormain::playermode = false;
        Editing::TearDown();
    }
    Input& in() { return world.service<Input>(); }
    // A shape with a renderer, pickable by the kit's mesh walk.
    Object* box(const std::string& name, Object* parent, vec3 at) {
        Object* o = world.create(name, parent);
        o->transform().setLocalPosition(at);
        o->add<MeshFilter>()->setSharedMesh(Mesh::primitive(PrimitiveType::Cube));
        o->add<MeshRenderer>()->setSharedMaterial(std::make_shared<Material>());
        return o;
    }
    // A device: root with msystem and a body, a wheel on its side carrying msubsystem.
    Object* device(const std::string& name, vec3 at, Object* parent = nullptr) {
        Object* root = box(name, parent, at);
        root->add<msystem>()->internalname = name;
        box("wheel", root, {0.9f, 0, 0})->add<msubsystem>();
        return root;
    }
    glm::vec2 onscreen(Object& o) {
        glm::vec3 p = camobj->get<Camera>()->worldToScreenPoint(o.transform().position());
        return {p.x, p.y};
    }
    void tap(glm::vec2 at) {
        in().injectMouseMove(at);
        frames(1);
        in().injectMouseButton(0, true);
        frames(1);
        in().injectMouseButton(0, false);
        frames(2);
    }
    std::vector<std::string> buttons() {
        std::vector<std::string> out;
        Object* parent = view->buttonParent();
        for (int i = 0; i < parent->childCount(); ++i)
            if (Object* b = parent->child(i); b->activeSelf())
                out.push_back(b->findChild("Text")->get<ui::Text>()->text());
        return out;
    }
    void show(const std::string& library) {
        kit->libraries().setActive(kit->libraries().find(library));
        frames(1);
    }
    static glm::vec2 centre(Object& o) {
        glm::vec4 r = ui::rectOf(o).screenRect();
        return {r.x + r.z / 2, r.y + r.w / 2};
    }
};

TEST_F(KitRules, ATapSelectsTheDevicesOfTheTappedHierarchy) {
    Object* car = device("car", {-3, 0, 0});
    Object* trailer = device("trailer", {0, 0, 1.5f}, car);
    Object* group = world.create("group");
    group->add<kit::ObjectGroup>();
    group->transform().setPosition({0, 0, 4});
    Object* left = device("left", {-1, 0, 0}, group);
    Object* right = device("right", {1, 0, 0}, group);
    for (Object* o : {car, trailer, left, right}) vm->registerpickable(*o);
    struct Case {
        const char* what;
        Object* tapped;
        std::vector<Object*> selected;
    } cases[] = {
        {"a wheel gives its device", car->child(0), {car, trailer}},
        {"a device carried by another gives both", trailer, {car, trailer}},
        {"a device in an object group gives the group's devices", right->child(0), {left, right}},
    };
    for (auto& c : cases) {
        kit->clearSelection();
        frames(30);  // no double tap, which would frame the camera on the device
        tap(onscreen(*c.tapped));
        EXPECT_EQ(kit->selection(), c.selected) << c.what;
    }
    // Nothing under the pointer clears it; a locked scene takes no pick at all.
    frames(30);
    tap({640, 790});
    EXPECT_TRUE(kit->selection().empty());
    vantormain::interactdisabled = true;
    tap(onscreen(*left));
    EXPECT_TRUE(kit->selection().empty());
    vantormain::interactdisabled = false;
    tap(onscreen(*left));
    EXPECT_EQ(kit->selection(), (std::vector<Object*>{left, right}));
}

TEST_F(KitRules, ShiftHoverHighlightsTheDeviceUnderThePointerOnly) {
    Object* a = device("a", {-2, 0, 0});
    Object* b = device("b", {2, 0, 0});
    vm->registerpickable(*a);
    vm->registerpickable(*b);
    in().injectMouseMove(onscreen(*a->child(0)));
    frames(2);
    EXPECT_EQ(a->get<kit::Highlight>(), nullptr) << "no Shift, no highlight";
    in().injectKeyDown(key::LeftShift);
    frames(1);
    auto* ha = a->get<kit::Highlight>();
    ASSERT_NE(ha, nullptr);
    EXPECT_FALSE(ha->on) << "added in one frame, lit in the next";
    frames(1);
    EXPECT_TRUE(ha->on);
    EXPECT_TRUE(ha->bouncing);
    EXPECT_FALSE(ha->outline);
    in().injectMouseMove(onscreen(*b));
    frames(2);
    ASSERT_NE(b->get<kit::Highlight>(), nullptr);
    EXPECT_TRUE(b->get<kit::Highlight>()->on);
    EXPECT_EQ(a->get<kit::Highlight>(), nullptr);
    // Released over nothing: the last one stays.
    in().injectKeyUp(key::LeftShift);
    in().injectMouseMove({640, 790});
    frames(2);
    ASSERT_NE(b->get<kit::Highlight>(), nullptr);
    // With the Python editor open only player mode hovers; held over nothing, every highlight goes.
    vantormain::inpythonedit = true;
    in().injectKeyDown(key::LeftShift);
    frames(2);
    EXPECT_NE(b->get<kit::Highlight>(), nullptr);
    vantormain::playermode = true;
    frames(2);
    EXPECT_EQ(b->get<kit::Highlight>(), nullptr);
    EXPECT_EQ(a->get<kit::Highlight>(), nullptr);
}

TEST_F(KitRules, LibrariesListTheServerDevicesByCategoryThenTheirOwnItems) {
    auto& libs = kit->libraries();
    Object* crane = world.create("[FR]Grue[EN]Crane");
    libs.addTemplate(libs.create("Robots"), *crane);
    const int mine = libs.create(misystems::mydevices);
    mis->doload("Rover%d%7%11%Robots%;Lamp%d%7%12%%;Arm%d%7%13%Robots%;Gamma one%d%7%14%Gamma%;");
    show("Robots");
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Rover", "Arm", "Grue"}));
    show("Gamma");  // made for the category the kit had not
    EXPECT_EQ(buttons(), std::vector<std::string>{"Gamma one"});
    show(misystems::mydevices);
    EXPECT_EQ(buttons(), std::vector<std::string>{"Lamp"});
    EXPECT_EQ(view->dropdown()->options[std::size_t(libs.libraryToOption(mine))].text, "Mes systèmes");
    // The hovered button's label: ten blanks and the name.
    Object* first = view->buttonParent()->child(0);
    in().injectMouseMove(centre(*first));
    frames(2);
    EXPECT_EQ(view->hoveredLabel()->text(), "          Lamp");
    // A press on a server device's button places a copy of its template.
    std::vector<std::string> placed;
    libs.spawned.add([&](kit::LibraryItem& it, Object&) { placed.push_back(it.name); });
    show("Robots");
    tap(centre(*view->buttonParent()->child(1)));
    EXPECT_EQ(placed, std::vector<std::string>{"Arm"});
    // Once "My devices" has items of its own, the devices without category are no longer listed there.
    Object* own = world.create("own");
    libs.addTemplate(mine, *own);
    show(misystems::mydevices);
    EXPECT_EQ(buttons(), std::vector<std::string>{"own"});
}

}  // namespace
