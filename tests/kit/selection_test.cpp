/*
 * Exercises the kit's selection and what acts on it: history, bounds, picking, taps, hotkeys,
 * snapping and duplication. Some tests call the kit directly, others inject pointer or key input
 * and let frames carry it to the kit; both then compare the selected names, positions or recorded
 * events. Tests with a table of cases reuse one scene, so state left by one case reaches the next
 * unless the loop resets it. Tests that tap repeatedly let 40 frames pass in between, because two
 * quick taps would count as a double tap.
 */
#include "kit_fixture.h"

#include "engine/physics/physicsworld.h"  // with camera.h: one Ray type for both

namespace kittest {

TEST(KitRay, CamerasAndPhysicsShareOneRay) {
    Ray r{{0, 0, 0}, {0, 0, 1}};
    // Checked while compiling: declval names a camera without creating one, so only the return
    // type matters.
    static_assert(std::is_same_v<decltype(std::declval<Camera>().screenPointToRay({})), Ray>);
    EXPECT_EQ(r.point(2).z, 2);
}

TEST_F(KitScene, SelectionIsAnOrderedSetWithOneEventPerRealChange) {
    Object* a = cube("A", {0, 0, 0});
    Object* b = cube("B", {2, 0, 0});
    Object* dead = cube("Dead", {4, 0, 0});
    Object* templ = cube("T", {0, 0, 0});
    int lib = kit->libraries().create("Parts");
    kit->libraries().addTemplate(lib, *templ);
    // No frame runs between this call and the selection below, so the list holds an object that is
    // marked for destruction but still present.
    world.destroy(dead);
    struct Case {
        std::vector<Object*> given;
        std::vector<std::string> kept;
        int events;
    } cases[] = {
        {{b, a, b, templ, nullptr, dead}, {"B", "A"}, 1},  // repeats, templates, dying and null entries dropped
        {{b, a}, {"B", "A"}, 0},                            // the same selection: no event
        {{a, b}, {"A", "B"}, 1},                            // order counts
        {{}, {}, 1},
    };
    // The cases build on each other. The second raises no event because the first left the same
    // selection, and together they record B A, then A B, then the empty selection for the undo
    // steps below.
    for (auto& c : cases) {
        events.clear();
        kit->setSelection(c.given);
        EXPECT_EQ(names(), c.kept);
        EXPECT_EQ(int(events.size()), c.events);
    }
    // History: each recorded change can be undone and redone.
    ASSERT_TRUE(kit->undoSelection());
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    ASSERT_TRUE(kit->undoSelection());
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "A"}));
    ASSERT_TRUE(kit->redoSelection());
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    // The history still stands at A B, so the next undo goes to the entry before it, B A, and not
    // back to A B.
    kit->setSelection({a}, false);  // not recorded
    ASSERT_TRUE(kit->undoSelection());
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "A"}));
    // Clearing with and without the event; clearing nothing raises nothing.
    events.clear();
    kit->clearSelection(false);
    EXPECT_TRUE(events.empty());
    kit->setSelection({a});
    kit->clearSelection(true);
    kit->clearSelection(true);
    // One event comes from selecting A and one from the first clear; the second clear finds
    // nothing to remove.
    EXPECT_EQ(events, (std::vector<std::string>{"selectionChanged", "selectionChanged"}));
    // A selected object that dies leaves the selection.
    kit->setSelection({a, b});
    world.destroy(b);
    frame();
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
}

TEST_F(KitScene, ANewSelectionAfterAnUndoDropsTheRedo) {
    Object* a = cube("A", {0, 0, 0});
    Object* b = cube("B", {2, 0, 0});
    Object* c = cube("C", {4, 0, 0});
    kit->setSelection({a});
    kit->setSelection({b});
    ASSERT_TRUE(kit->undoSelection());
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
    kit->setSelection({c});
    // The history was A, B; after the undo to A, choosing C replaces B, so there is nothing left
    // to redo.
    EXPECT_FALSE(kit->redoSelection());
    EXPECT_EQ(names(), (std::vector<std::string>{"C"}));
}

TEST_F(KitScene, SnapRoundsEachAxisToTheMoveStep) {
    Object* a = cube("A", {0.3f, 0.7f, 0.2f});
    kit->setSelection({a});
    kit->snap();
    const glm::vec3 p = a->transform().position();
    // The values fit a step of 0.5: 0.3 / 0.5 = 0.6 rounds to 1 and gives 0.5, 0.7 / 0.5 = 1.4
    // rounds to 1 and gives 0.5, and 0.2 / 0.5 = 0.4 rounds to 0.
    EXPECT_NEAR(p.x, 0.5f, 1e-6);
    EXPECT_NEAR(p.y, 0.5f, 1e-6);
    EXPECT_NEAR(p.z, 0.0f, 1e-6);
}

TEST_F(KitScene, SelectionBoundsAndTopmostEntries) {
    // Without a selection there is no box at all, which callers must tell apart from a box of size
    // zero.
    EXPECT_FALSE(kit->selectionBounds().has_value());
    Object* a = cube("A", {0, 0, 0});
    Object* child = cube("C", {3, 0, 0}, a);
    Object* empty = world.create("Empty");
    empty->transform().setPosition({0, 5, 0});
    kit->setSelection({child, a, empty});
    auto box = kit->selectionBounds();
    ASSERT_TRUE(box);
    // A covers x from -0.5 to 0.5 and its child from 2.5 to 3.5, so the joint box runs from -0.5
    // to 3.5.
    EXPECT_NEAR(box->min().x, -0.5f, 1e-5);
    EXPECT_NEAR(box->max().x, 3.5f, 1e-5);
    EXPECT_NEAR(box->max().y, 5.0f, 1e-5);  // the empty object adds its position
    std::vector<Object*> top = kit->topmostSelection();
    // The child is dropped because its parent is selected too; the others keep their order.
    EXPECT_EQ(top, (std::vector<Object*>{a, empty}));
}

TEST_F(KitScene, PickFindsRegisteredMeshesNearestFirstThroughTheHooks) {
    Object* near = cube("Near", {0, 0, -2});
    Object* far = cube("Far", {0, 0, 2});
    Object* off = cube("Off", {0, 0, 0});
    off->setActive(false);
    cube("Unregistered", {0, 0, -4}, nullptr, false);
    Ray ray{{0, 0, -10}, {0, 0, 1}};
    auto hits = kit->pick(ray);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].object, near);
    // The front face of the near cube is at z = -2.5, and the ray starts at z = -10: -2.5 + 10 =
    // 7.5. The unregistered cube is closer still but must not show up.
    EXPECT_NEAR(hits[0].distance, 7.5f, 1e-4);
    EXPECT_EQ(hits[1].object, far);
    // A ray through the corner region that only the bounds touch misses the mesh itself.
    Object* turned = cube("Turned", {5, 0, 0});
    // Turned by 45 degrees, the cube is a diamond that reaches 0.707 from its centre, and so do
    // its bounds on x and y. The offset (0.6, 0.6) is inside the bounds, but 0.6 + 0.6 = 1.2
    // exceeds 0.707, so it misses. For (0.3, 0.1) the sum is 0.4, a hit.
    turned->transform().setEulerAngles({0, 0, 45});
    EXPECT_TRUE(kit->pick(Ray{{5.6f, 0.6f, -10}, {0, 0, 1}}).empty());
    EXPECT_EQ(kit->pick(Ray{{5.3f, 0.1f, -10}, {0, 0, 1}}).size(), 1u);
    // The hit filter drops hits.
    kit->hitFilter.add([&](Object& o) { return &o != near; });
    hits = kit->pick(ray);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].object, far);
}

TEST_F(KitScene, RegistrationModesAndObjectGroups) {
    Object* root = world.create("Robot");
    Object* arm = cube("Arm", {0, 0, 0}, root, false);
    kit->registrationMode.add([](Object&) { return RegistrationMode::WholeHierarchy; });
    // The root has no mesh of its own. Only the mode returned by the hook brings the arm below it
    // into the registry.
    kit->registerObject(*root);
    auto hits = kit->pick(Ray{{0, 0, -10}, {0, 0, 1}});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].object, arm);
    // A tap resolves to the group above the part unless groups are ignored.
    root->add<ObjectGroup>();
    tap(screen({0, 0, 0}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Robot"}));
    kit->ignoreObjectGroups = true;
    kit->clearSelection();
    frame(40);  // past the double-tap time
    tap(screen({0, 0, 0}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Arm"}));
    // The resolution hook has the last word.
    kit->resolveSelection.add([&](std::vector<Object*>& sel) { sel.push_back(root); });
    kit->clearSelection();
    frame(40);
    tap(screen({0, 0, 0}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Arm", "Robot"}));
}

TEST_F(KitScene, TapsSelectWithinFivePixelsAndClearOnNothing) {
    kit->gizmo("move")->enabled = false;  // its handles would take presses near the selection
    Object* a = cube("A", {0, 0, 0});
    Object* b = cube("B", {2, 0, 0});
    glm::vec2 pa = screen({0, 0, 0}), pb = screen({2, 0, 0});
    struct Case {
        const char* what;
        glm::vec2 pressAt, releaseAt;
        std::vector<std::string> before, after;
    } cases[] = {
        {"tap", pa, pa + glm::vec2(4, 0), {}, {"A"}},
        {"drag beyond the threshold", pa, pa + glm::vec2(6, 0), {}, {}},
        {"tap on nothing clears", {5, 5}, {5, 5}, {"A"}, {}},
        {"tap on another replaces", pb, pb, {"A"}, {"B"}},
    };
    for (auto& c : cases) {
        std::vector<Object*> before;
        for (auto& n : c.before) before.push_back(world.find(n));
        kit->setSelection(before);
        // At 1/60 s a frame this is 0.67 s, which keeps the press from pairing with the tap of the
        // previous case.
        frame(40);
        move(c.pressAt);
        press();
        // The pointer travels while the button is down, so the kit can measure the distance from
        // the press: 4 pixels still count as a tap, 6 do not.
        move(c.releaseAt);
        release();
        EXPECT_EQ(names(), c.after) << c.what;
    }
    (void)a, (void)b;
}

TEST_F(KitScene, CtrlTapsToggleOnlyWithMultiSelectionAndSwitchesHold) {
    kit->gizmo("move")->enabled = false;
    Object* a = cube("A", {0, 0, 0});
    cube("B", {2, 0, 0});
    glm::vec2 pa = screen({0, 0, 0}), pb = screen({2, 0, 0});
    tap(pa);
    input().injectKeyDown(key::LeftControl);
    frame(40);
    tap(pb);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    frame(40);
    tap(pa);
    EXPECT_EQ(names(), (std::vector<std::string>{"B"}));
    // Control is still held, yet the next tap replaces B with A instead of adding to it.
    kit->multiSelection = false;
    frame(40);
    tap(pa);
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
    input().injectKeyUp(key::LeftControl);
    frame();
    // Click selection off, a pointer over the interface, or a refused pick: taps do nothing.
    kit->clickSelection = false;
    frame(40);
    tap(pb);
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
    kit->clickSelection = true;
    kit->pointerOverUi = [] { return true; };
    frame(40);
    tap(pb);
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
    kit->pointerOverUi = nullptr;
    kit->pickAllowed.add([] { return false; });
    frame(40);
    // A tap on nothing would normally clear the selection, so A staying selected shows that the
    // refusal stops the whole tap.
    tap({5, 5});
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
    (void)a;
}

TEST_F(KitScene, HotkeysFireOnceAndRespectModifiersTheLayerAndTextFields) {
    Object* a = cube("A", {0.2f, 0, 0});
    auto snapCount = [&] {
        int n = 0;
        for (auto& e : events) n += e == "manipulationEnded 0";
        return n;
    };
    kit->setSelection({a});
    struct Case {
        const char* what;
        bool ctrlRequired, ctrlHeld, layerOn, textFocused;
        int snaps;
    } cases[] = {
        {"plain", false, false, true, false, 1},
        {"modifier required and held", true, true, true, false, 1},
        {"modifier required, not held", true, false, true, false, 0},
        {"layer off", false, false, false, false, 0},
        {"text field focused", false, false, true, true, 0},
    };
    for (auto& c : cases) {
        // Puts A back off the grid, because snapping an aligned object raises no event and the
        // count would be 0 for the wrong reason.
        a->transform().setPosition({0.2f, 0, 0});
        events.clear();
        // Binding the action again replaces its previous key. Otherwise the plain binding of the
        // first case would still fire in the case where the modifier is required but not held.
        kit->bind({"snap", key::LeftBracket, c.ctrlRequired});
        kit->hotkeysEnabled = c.layerOn;
        kit->textFieldFocused = [&] { return c.textFocused; };
        if (c.ctrlHeld) input().injectKeyDown(key::LeftControl);
        kit->injectKey(91);
        frame();
        frame();  // an injected code counts once
        EXPECT_EQ(snapCount(), c.snaps) << c.what;
        EXPECT_NEAR(a->transform().position().x, c.snaps ? 0.0f : 0.2f, 1e-6) << c.what;
        if (c.ctrlHeld) input().injectKeyUp(key::LeftControl);
        frame();
    }
    // A typed key fires too; snapping an aligned selection changes nothing and raises nothing.
    kit->hotkeysEnabled = true;
    // The function set in the loop refers to that loop's case, which no longer exists, so it must
    // be removed before another key arrives.
    kit->textFieldFocused = nullptr;
    kit->bind({"snap", key::LeftBracket});
    a->transform().setPosition({1.5f, 0, 0});
    events.clear();
    input().injectKeyPress(key::LeftBracket);
    frame();
    EXPECT_EQ(snapCount(), 0);
    a->transform().setEulerAngles({0, 20, 0});
    kit->snap();
    EXPECT_EQ(snapCount(), 1);
    // Snapping covers rotation too: 20 / 15 = 1.33 rounds to 1, which gives 15 degrees.
    EXPECT_NEAR(a->transform().eulerAngles().y, 15, 1e-3);
}

TEST_F(KitScene, DuplicatesPairWithTheSelectionAndNestedEntriesMapIntoTheirCopy) {
    Object* robot = cube("Robot", {0, 0, 0});
    Object* wheel = cube("Wheel", {0, 1, 0}, robot);
    Object* other = cube("Other", {3, 0, 0});
    // The child is listed before its parent, so matching copies by index is put to the test.
    kit->setSelection({wheel, robot, other});
    auto sel = kit->selection();
    auto copies = kit->duplicateSelection();
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(kit->selection(), sel);  // left as it was
    EXPECT_EQ(copies[1]->name(), "Robot(Clone)");
    EXPECT_EQ(copies[0]->parent(), copies[1]);  // the wheel's counterpart, not a second copy
    // Only the top object of a copy gets the "(Clone)" suffix; children keep their names.
    EXPECT_EQ(copies[0]->name(), "Wheel");
    EXPECT_EQ(copies[2]->name(), "Other(Clone)");
    // Moved by 1.1 x the selection's width (from -0.5 to 3.5).
    EXPECT_NEAR(copies[1]->transform().position().x, 4.4f, 1e-4);
    EXPECT_NEAR(copies[2]->transform().position().x, 3 + 4.4f, 1e-4);
    EXPECT_EQ(world.roots().size(), 6u);  // camera, kit, robot, other and the two top-level copies
}

}  // namespace kittest
