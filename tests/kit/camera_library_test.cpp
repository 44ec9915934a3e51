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

// Touches do what the mouse does: a one-finger drag orbits, a double tap on an object frames its tree, two
// fingers pinch to zoom.
TEST_F(KitScene, TouchesOrbitDoubleTapFocusesAndPinchZooms) {
    kit->gizmo("move")->enabled = false;
    fcam->setPivot({0, 0, 0});
    auto finger = [&](int id, TouchPhase ph, glm::vec2 p) {
        input().injectTouch(id, ph, p);
        frame();
    };
    // 40 pixels to the right in small steps: 10 degrees of yaw, the distance kept; no pick.
    finger(0, TouchPhase::Began, {100, 100});
    for (int x = 110; x <= 140; x += 10) finger(0, TouchPhase::Moved, {float(x), 100});
    finger(0, TouchPhase::Ended, {140, 100});
    EXPECT_NEAR(cam->transform().eulerAngles().y, 10, 1e-3);
    EXPECT_NEAR(glm::length(cam->transform().position()), 10, 1e-3);
    EXPECT_TRUE(kit->selection().empty());
    // A finger that stays within the tap distance does not turn the camera.
    glm::quat still = cam->transform().rotation();
    finger(0, TouchPhase::Began, {200, 200});
    finger(0, TouchPhase::Moved, {203, 202});
    finger(0, TouchPhase::Ended, {203, 202});
    EXPECT_NEAR(glm::dot(cam->transform().rotation(), still), 1, 1e-6);

    cam->transform().setPosition({0, 0, -10});
    cam->transform().setRotation(glm::quat(1, 0, 0, 0));
    Object* a = cube("A", {2, 0, 0});
    glm::vec2 at = screen({2, 0, 0});
    auto touchTap = [&] {
        finger(1, TouchPhase::Began, at);
        finger(1, TouchPhase::Ended, at);
    };
    touchTap();
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
    EXPECT_NEAR(glm::length(fcam->pivot()), 0, 1e-5);  // one tap selects, it does not frame
    frame(10);
    touchTap();
    frame(30);
    EXPECT_NEAR(fcam->pivot().x, 2, 1e-4);
    float r = glm::length(glm::vec3(0.5f)), vfov = glm::radians(cam->fieldOfView);
    float d = r / std::sin(std::min(vfov, 2 * std::atan(std::tan(vfov / 2) * cam->aspect())) / 2) * 1.1f;
    EXPECT_NEAR(cam->transform().position().z, -d, 1e-3);
    // Two taps further apart than the double-tap time only select.
    cam->transform().setPosition({0, 0, -10});
    fcam->setPivot({0, 0, 0});
    at = screen({2, 0, 0});
    touchTap();
    frame(40);
    touchTap();
    frame(30);
    EXPECT_NEAR(cam->transform().position().z, -10, 1e-4);
    (void)a;

    // Two fingers moving apart zoom in by the ratio of their spreads.
    float before = glm::length(cam->transform().position() - fcam->pivot());
    input().injectTouch(0, TouchPhase::Began, {300, 240});
    finger(1, TouchPhase::Began, {340, 240});
    input().injectTouch(0, TouchPhase::Moved, {280, 240});
    finger(1, TouchPhase::Moved, {360, 240});
    EXPECT_NEAR(glm::length(cam->transform().position() - fcam->pivot()), before * 0.5f, 1e-3);
}

// An orthographic camera: focus sizes the view to the box and keeps the distance; taps pick along parallel
// rays away from the centre; gizmos keep their screen size from the view's size.
TEST_F(KitScene, OrthographicCameraFocusesPicksAndSizesGizmos) {
    kit->gizmo("move")->enabled = false;
    cam->orthographic = true;
    cam->orthographicSize = 5;
    Object* a = cube("A", {3, 1, 0});
    a->transform().setLocalScale({2, 1, 1});
    kit->setSelection({a});
    fcam->focus(*kit->selectionBounds(), false);
    float r = glm::length(glm::vec3(1, 0.5f, 0.5f));
    EXPECT_NEAR(cam->orthographicSize, r * 1.1f, 1e-4);
    glm::vec3 p = cam->transform().position();
    EXPECT_NEAR(p.x, 3, 1e-4);
    EXPECT_NEAR(p.y, 1, 1e-4);
    EXPECT_NEAR(p.z, -10, 1e-3);  // the distance to the first pivot is kept
    // The whole box is on screen and fills most of its height.
    glm::vec2 lo = screen({2, 0.5f, -0.5f}), hi = screen({4, 1.5f, -0.5f});
    EXPECT_GT(lo.y, 0);
    EXPECT_LT(hi.y, 480);
    EXPECT_NEAR(hi.y - lo.y, 480 / (2 * cam->orthographicSize), 0.5f);  // one unit of height
    EXPECT_NEAR(gizmoLength(*cam, fcam->pivot()), 100 * 2 * cam->orthographicSize / 480, 1e-4);
    // A tap near the box's right end picks it; one beyond it clears.
    kit->clearSelection();
    frame(40);
    tap(screen({3.9f, 1, -0.5f}));
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
    frame(40);
    tap(screen({4.2f, 1, -0.5f}));
    EXPECT_TRUE(names().empty());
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
        if (first) {
            EXPECT_EQ(names(), (std::vector<std::string>{"Before"}));
        }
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
    // The items hook chooses what a library shows, and button k spawns the k-th shown item; the update hook
    // runs once a frame for each shown button.
    libs.itemsOf.add([&](int library) { return library == parts ? std::vector<int>{1} : std::vector<int>{0}; });
    std::vector<std::string> updated;
    view->buttonUpdate.add([&](Object&, LibraryItem& it) { updated.push_back(it.name); });
    dd->setValue(1);
    frame();
    EXPECT_EQ(activeButtons(), (std::vector<std::string>{"[Wheel]"}));
    EXPECT_EQ(updated, (std::vector<std::string>{"Wheel"}));
    view->buttonParent()->child(0)->get<ui::Button>()->onClick.invoke();
    EXPECT_NE(world.find("Wheel(Clone)"), nullptr);
    EXPECT_NE(libs.spawnButton(0), nullptr);
    EXPECT_EQ(libs.spawnButton(1), nullptr);  // only one item is shown
}

}  // namespace kittest
