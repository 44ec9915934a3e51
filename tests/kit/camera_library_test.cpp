#include "kit_fixture.h"

#include <cmath>

#include "engine/kit/libraryview.h"
#include "engine/render/texture.h"
#include "engine/ui/builders.h"

namespace kittest {

TEST_F(KitScene, FocusFramesTheSelectionKeepingTheRotation) {
    Object* a = cube("A", {0, 0, 0});
    cam->transform().setPosition({-6, 4, -8});
    cam->transform().lookAt({0, 0, 0});
    kit->setSelection({a});
    kit->focusSelection();
    frame(20);
    glm::vec3 p = cam->transform().position(), e = cam->transform().eulerAngles();
    EXPECT_NEAR(p.x, -1.061, 1e-3);
    EXPECT_NEAR(p.y, 0.708, 1e-3);
    EXPECT_NEAR(p.z, -1.415, 1e-3);
    EXPECT_NEAR(e.x, 21.801, 1e-3);
    EXPECT_NEAR(e.y, 36.870, 1e-3);
    EXPECT_NEAR(glm::length(fcam->pivot()), 0, 1e-5);
    // Half way through the animation the camera is between the two places; an empty box changes nothing.
    cam->transform().setPosition({-6, 4, -8});
    fcam->focus(*kit->selectionBounds());
    frame(8);
    EXPECT_GT(glm::length(cam->transform().position() - p), 0.1f);
    frame(20);
    kit->clearSelection();
    kit->focusSelection();
    fcam->focus(Bounds{{NAN, 0, 0}, {1, 1, 1}}, false);
    frame();
    EXPECT_NEAR(glm::length(cam->transform().position() - p), 0, 1e-3);
}

TEST_F(KitScene, OrbitPanAndZoomFollowThePointerWhileInputIsOn) {
    fcam->setPivot({0, 0, 0});
    auto dist = [&] { return glm::length(cam->transform().position()); };
    // Right drag of 40 pixels: 10 degrees of yaw about the pivot, distance kept.
    move({320, 240});
    press(1);
    move({360, 240});
    release(1);
    EXPECT_NEAR(cam->transform().eulerAngles().y, 10, 1e-3);
    EXPECT_NEAR(dist(), 10, 1e-3);
    // Pitch stops at 85 degrees.
    press(1);
    move({360, 2000});
    release(1);
    float pitch = cam->transform().eulerAngles().x;
    EXPECT_NEAR(pitch > 180 ? pitch - 360 : pitch, -85, 1e-2);
    // A wheel notch in: distance x 0.9; never nearer than 0.5.
    input().injectScroll(1);
    frame();
    EXPECT_NEAR(dist(), 9, 1e-3);
    input().injectScroll(50);
    frame();
    EXPECT_NEAR(dist(), 0.5f, 1e-3);
    // Middle drag pans: the pivot follows the pointer.
    cam->transform().setPosition({0, 0, -10});
    cam->transform().setRotation(glm::quat(1, 0, 0, 0));
    glm::vec3 before = fcam->pivot();
    move({320, 240});
    press(2);
    move({420, 240});
    release(2);
    EXPECT_NEAR(fcam->pivot().x - before.x, -gizmoLength(*cam, before), 1e-3);
    // Input off or navigation off: nothing moves.
    for (int which = 0; which < 2; ++which) {
        fcam->inputEnabled = which == 1;
        fcam->navigation = which == 0;
        glm::vec3 at = cam->transform().position();
        press(1);
        move({100, 100});
        release(1);
        input().injectScroll(3);
        frame();
        EXPECT_EQ(cam->transform().position(), at);
    }
}

TEST_F(KitScene, LeftDragOnEmptySpaceOrbitsButNotOnAHandle) {
    fcam->setPivot({0, 0, 0});
    move({100, 100});
    press();
    move({140, 100});
    release();
    EXPECT_NEAR(cam->transform().eulerAngles().y, 10, 1e-3);
    Object* a = cube("A", {0, 0, 0});
    kit->setSelection({a});
    cam->transform().setPosition({0, 0, -10});
    cam->transform().setRotation(glm::quat(1, 0, 0, 0));
    float L = gizmoLength(*cam, {0, 0, 0});
    move(screen({0.6f * L, 0, 0}));
    press();
    move(screen({0.6f * L + 1, 0, 0}));
    release();
    EXPECT_NEAR(cam->transform().eulerAngles().y, 0, 1e-4);
    EXPECT_NEAR(a->transform().position().x, 1, 1e-3);
}

TEST_F(KitScene, SpawnCopiesTheTemplateAtThePivotWithHooksInOrder) {
    Object* t = cube("Motor", {0, 0, 0}, nullptr, false);
    Libraries& libs = kit->libraries();
    int parts = libs.create("Parts");
    int item = libs.addTemplate(parts, *t);
    EXPECT_FALSE(t->activeSelf());
    fcam->setPivot({1, 2, 3});
    Object* before = world.create("Before");
    kit->setSelection({before});
    events.clear();
    Object* seenCopy = nullptr;
    bool first = true;
    libs.beforeSpawn.add([&](LibraryItem& it, Object& templ) {
        events.push_back("beforeSpawn " + it.name);
        EXPECT_EQ(&templ, t);
    });
    libs.spawned.add([&](LibraryItem& it, Object& copy) {
        events.push_back("spawned " + it.name + " " + copy.name());
        EXPECT_TRUE(copy.activeInHierarchy());
        if (first) EXPECT_EQ(names(), (std::vector<std::string>{"Before"}));
        first = false;
        seenCopy = &copy;
    });
    Object* copy = libs.spawn(parts, item);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy, seenCopy);
    EXPECT_EQ(events, (std::vector<std::string>{"beforeSpawn Motor", "spawned Motor Motor(Clone)"}));
    EXPECT_EQ(copy->transform().position(), glm::vec3(1, 2, 3));
    EXPECT_FALSE(t->activeSelf());
    // Templates are never picked nor selected; their copies are.
    kit->registerObject(*t);
    kit->registerObject(*copy);
    EXPECT_EQ(kit->pick(Ray{{1, 2, -10}, {0, 0, 1}}).size(), 1u);
    kit->setSelection({t, copy});
    EXPECT_EQ(names(), (std::vector<std::string>{"Motor(Clone)"}));
    EXPECT_EQ(libs.spawn(parts, 5), nullptr);
    EXPECT_EQ(libs.spawnButton(0)->name(), "Motor(Clone)");
}

TEST_F(KitScene, DropDownOptionsMapToLibrariesBothWays) {
    Libraries& libs = kit->libraries();
    libs.create("Robots");
    libs.create("$hidden$Internal");
    libs.create("Parts");
    libs.create("Secret");
    libs.showLibrary.add([](const std::string& n) { return n != "Secret"; });
    libs.displayName.add([](const std::string& n) { return "[" + n + "]"; });
    EXPECT_EQ(libs.options(), (std::vector<std::string>{"[Robots]", "[Parts]"}));
    EXPECT_EQ(libs.optionToLibrary(1), 2);
    EXPECT_EQ(libs.libraryToOption(2), 1);
    EXPECT_EQ(libs.libraryToOption(1), -1);
    EXPECT_EQ(libs.optionToLibrary(2), -1);
    ASSERT_TRUE(libs.chooseOption(1));
    EXPECT_EQ(libs.active(), 2);
    libs.step();
    EXPECT_EQ(libs.active(), 3);
    libs.step();
    EXPECT_EQ(libs.active(), 0);
    EXPECT_FALSE(libs.setActive(9));
    EXPECT_EQ(libs.find("Parts"), 2);
}

TEST_F(KitScene, ThumbnailsWithoutPixelsAreTransparentAndPicturesAreKept) {
    Object* t = cube("Motor", {0, 0, 0}, nullptr, false);
    Libraries& libs = kit->libraries();
    int lib = libs.create("Parts");
    int plain = libs.addTemplate(lib, *t);
    auto picture = std::make_shared<Texture2D>(7, 5);
    Object* t2 = cube("Wheel", {0, 0, 0}, nullptr, false);
    int pictured = libs.addTemplate(lib, *t2, picture);
    auto thumb = libs.preview(lib, plain);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->width(), 100);
    EXPECT_EQ(thumb->getPixel32(50, 50).a, 0);
    EXPECT_EQ(libs.preview(lib, plain), thumb);  // made once
    EXPECT_EQ(libs.preview(lib, pictured), picture);
    EXPECT_FALSE(t->activeSelf());
    EXPECT_EQ(world.roots().size(), 4u);  // no copy was made
}

TEST_F(KitScene, TheLibraryViewShowsTheActiveLibrarysButtonsAndMapsTheDropDown) {
    Libraries& libs = kit->libraries();
    libs.create("Robots");
    libs.create("$hidden$Internal");
    int parts = libs.create("Parts");
    libs.addTemplate(parts, *cube("Motor", {0, 0, 0}, nullptr, false));
    libs.addTemplate(parts, *cube("Wheel", {0, 0, 0}, nullptr, false));
    libs.addTemplate(0, *cube("Rover", {0, 0, 0}, nullptr, false));
    libs.setActive(parts);
    ui::Canvas& canvas = ui::makeScreenCanvas(world, "Canvas");
    Object* panel = ui::makeElement(&canvas.object(), "Library", {320, 420});
    auto* view = panel->add<LibraryView>();
    view->build(*kit);
    view->labelText.add([](LibraryItem& it) { return "[" + it.name + "]"; });
    frame();
    auto* dd = view->dropdown();
    ASSERT_EQ(dd->options.size(), 2u);
    EXPECT_EQ(dd->options[1].text, "Parts");
    EXPECT_EQ(dd->value(), 1);  // the option of library 2: the hidden one does not shift it
    auto activeButtons = [&] {
        std::vector<std::string> labels;
        for (Object* b : view->buttonParent()->children())
            if (b->activeSelf()) labels.push_back(b->getInChildren<ui::Text>()->text());
        return labels;
    };
    EXPECT_EQ(activeButtons(), (std::vector<std::string>{"[Motor]", "[Wheel]"}));
    Object* first = view->buttonParent()->child(0);
    auto* pic = first->findChild("Preview")->get<ui::RawImage>();
    ASSERT_NE(pic->texture, nullptr);
    EXPECT_EQ(pic->texture->width(), 100);  // the thumbnail made when the button first showed
    // Clicking button k spawns item k of the active library.
    first->get<ui::Button>()->onClick.invoke();
    EXPECT_NE(world.find("Motor(Clone)"), nullptr);
    // Choosing option 0 shows library 0; unused buttons go inactive.
    dd->setValue(0);
    EXPECT_EQ(libs.active(), 0);
    frame();
    EXPECT_EQ(activeButtons(), (std::vector<std::string>{"[Rover]"}));
    EXPECT_EQ(view->buttonParent()->childCount(), 2);  // pooled
    view->showNewLibraryButton(false);
    EXPECT_FALSE(view->newLibraryButton()->activeSelf());
}

}  // namespace kittest
