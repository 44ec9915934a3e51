// What a kit selection becomes: device roots, the docked I/O panel, the gizmo choice, the highlight.
#include "fixture.h"

#include "engine/kit/gizmo.h"
#include "engine/render/renderers.h"

namespace {

using Sel = Editing;

// The reselect flag does not simply mean that the list changed: a dropped decoration and a root
// given twice leave it false. In these rows it rises when a part was picked, whether the part was
// replaced by its device or dropped for having none.
TEST_F(Sel, CleanUpTable) {
    auto* a = place();
    auto* b = place({3, 0, 0});
    auto* decoration = world.create("floor");
    auto* orphan = world.create("loose");
    orphan->add<msubsystem>();
    // Hangs below a wheel that is a part itself, so the climb has to go past the first parent to
    // reach the device.
    auto* deep = world.create("hub", a->child(0));
    deep->add<msubsystem>();
    eng::Object* wheelA = a->child(0);
    struct Case {
        const char* what;
        std::vector<eng::Object*> in, out;
        bool reselect;
    } cases[] = {
        {"root stays", {a}, {a}, false},
        {"wheel gives root", {wheelA}, {a}, true},
        {"two levels up", {deep}, {a}, true},
        {"decoration dropped", {decoration}, {}, false},
        {"orphan part dropped", {orphan}, {}, true},
        {"two parts of one device: first kept", {a->child(1), b, wheelA}, {a, b}, true},
        {"root twice", {b, b, a}, {b, a}, false},
    };
    // Results keep the order of first appearance. In the row with two parts of one device, child 1
    // gives a, b stays, and the wheel gives a again and is dropped, leaving {a, b}.
    for (auto& c : cases) {
        vantormain::selectedObjects.clear();
        for (auto* o : c.in) vantormain::selectedObjects.push_back(o->ref());
        // Cleared for each row, or a true left by an earlier row would fail the rows that expect
        // false.
        vm->pleasereselect = false;
        vm->cleanselection();
        EXPECT_EQ(Editing::sel(), c.out) << c.what;
        EXPECT_EQ(vm->pleasereselect, c.reselect) << c.what;
    }
}

TEST_F(Sel, PlayerModeKeepsOnlySelectableDevicesWithPanels) {
    auto* a = place();
    auto* b = place();
    auto* c = place();
    auto* panel = world.create("ios", b);
    a->get<msystem>()->playercanselect = true;  // no panel
    b->get<msystem>()->playercanselect = true;
    b->get<msystem>()->ios = panel->ref();
    c->get<msystem>()->ios = world.create("ios", c)->ref();  // not selectable
    // The first two devices are given through a part and the third as its root. Each of a and c
    // lacks one of the two conditions, so only b passes, and as its root.
    vantormain::selectedObjects = {a->child(0)->ref(), b->child(1)->ref(), c->ref()};
    vm->cleanselectionplayermode();
    EXPECT_EQ(sel(), std::vector<eng::Object*>{b});
    EXPECT_TRUE(vm->pleasereselect);
}

TEST_F(Sel, KitSelectionOfAWheelSelectsTheDeviceDocksItsPanelAndStartsWithMove) {
    auto* a = place();
    auto* ios = world.create("ios", a);
    a->get<msystem>()->ios = ios->ref();
    auto* tabs = world.create("tabs");
    // The panel is expected under index 3, so at least four tabs must exist before the handler
    // runs.
    for (int i = 0; i < 5; ++i) {
        vm->objecttabs.push_back(world.create("tab", tabs)->ref());
        vm->objecttabsbuttons.push_back(world.create("tabbutton", tabs)->ref());
    }
    vm->objecttoolbox = world.create("toolbox")->ref();
    // Hidden first, so that finding it active later shows the handler opened it.
    vm->objecttoolbox->setActive(false);
    kit->setSelection({a->child(0)});  // the kit's event runs the handler through the scene's binding
    vm->OnSelectionChanged();
    EXPECT_EQ(sel(), std::vector<eng::Object*>{a});
    // The kit was given the wheel while the program's list holds the root; the flag asks for the
    // kit to be brought in line afterwards.
    EXPECT_TRUE(vm->pleasereselect);
    EXPECT_EQ(vm->activeGizmo, "move");
    EXPECT_TRUE(kit->gizmo("move")->enabled);
    EXPECT_EQ(ios->parent(), vm->objecttabs[3].get());
    EXPECT_TRUE(a->get<msystem>()->monitoredios);
    EXPECT_TRUE(vm->objecttoolbox->activeSelf());
    // Holds the selection before the current one: empty after the first pick, one device once that
    // device is deselected.
    EXPECT_EQ(vm->lastselectedObjects.size(), 0u);

    kit->setSelection({world.create("floor")});
    vm->OnSelectionChanged();
    EXPECT_TRUE(sel().empty());
    EXPECT_EQ(ios->parent(), a);  // back home, hidden
    EXPECT_FALSE(ios->activeSelf());
    EXPECT_FALSE(a->get<msystem>()->monitoredios);
    EXPECT_EQ(vm->activeGizmo, "");
    EXPECT_FALSE(vm->objecttoolbox->activeSelf());
    EXPECT_EQ(vm->lastselectedObjects.size(), 1u);
}

TEST_F(Sel, BlockedInteractionIgnoresTheChange) {
    auto* a = place();
    vantormain::interactdisabled = true;
    kit->setSelection({a});
    vm->OnSelectionChanged();
    EXPECT_TRUE(sel().empty());
    // The flag is static and outlives this test's objects, so it is put back by hand.
    vantormain::interactdisabled = false;
}

TEST_F(Sel, GizmoCycles) {
    auto* a = place();
    vantormain::selectedObjects = {a->ref()};
    // Sets the starting point: from move, the first step of the cycle gives rotate.
    vm->translate();
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        vm->gizmoselect();
        seen.push_back(vm->activeGizmo);
        int on = 0;
        for (auto& g : kit->gizmos()) on += g.enabled;
        EXPECT_EQ(on, 1);
        EXPECT_TRUE(kit->gizmo(vm->activeGizmo)->enabled);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"rotate", "scale", "universal", "move", "rotate"}));
    // The cycle stands on rotate here. Its next step, scale, is refused and becomes move, so the
    // list starts with move and then alternates with rotate.
    a->get<msystem>()->cansetscale = false;  // scale and universal fall back to move
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        vm->gizmoselect();
        seen.push_back(vm->activeGizmo);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"move", "rotate", "move", "rotate"}));
    vm->hidegizmos();
    for (auto& g : kit->gizmos()) EXPECT_FALSE(g.enabled);
    vantormain::selectedObjects.clear();
    // With nothing selected, no device forbids scaling, so the answer is true.
    EXPECT_TRUE(vm->canscaleselected());
}

TEST_F(Sel, EndOfDragRecordsTheInitialPoseAfterTheSnapshot) {
    auto* a = place();
    vantormain::selectedObjects = {a->ref()};
    a->transform().setPosition({5, 0, 0});
    vm->endchange();
    EXPECT_EQ(vm->undos.size(), 1u);
    EXPECT_TRUE(vantormain::scenechanged);
    // The drag's end copies the current position into the device's initial pose, here x = 5.
    EXPECT_FLOAT_EQ(a->get<msystem>()->ipos.x, 5);
    // Automatic simulation marks a run; the undo count must then stay at the one entry made above.
    world.setAutoSimulation(true);  // during a run nothing is recorded
    vm->endsnap();
    EXPECT_EQ(vm->undos.size(), 1u);
    world.setAutoSimulation(false);
}

TEST_F(Sel, OneHighlightAtATime) {
    auto* h1 = world.create("h1");
    auto* r1 = h1->add<eng::MeshRenderer>();
    auto* h2 = world.create("h2");
    auto* r2 = h2->add<eng::MeshRenderer>();
    // Both start disabled, so an enabled renderer can only come from the highlight call.
    r1->setEnabled(false);
    r2->setEnabled(false);
    vm->highlight(h1, true);
    EXPECT_TRUE(r1->enabled());
    // No call turns h1 off; highlighting another object has to do it.
    vm->highlight(h2, true);
    EXPECT_FALSE(r1->enabled());
    EXPECT_TRUE(r2->enabled());
    vm->unhighlight();
    EXPECT_FALSE(r2->enabled());
    EXPECT_EQ(vm->hlo.get(), nullptr);
}

}  // namespace
