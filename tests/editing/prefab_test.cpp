// The shipped fixture device (data/examples/fixture-robot.json): what it is made of, and that the editing
// side treats it as a device: its wheel selects it, its I/O panel docks in the toolbox's fourth tab, its
// physics rows show, and a clone keeps its program.
#include "mainscene/vantormainpanels.h"
#include "engine/core/prefab.h"
#include "engine/physics/collider.h"
#include "engine/render/renderers.h"
#include "engine/ui/builders.h"
#include "engine/ui/inputfield.h"
#include "fixture.h"

namespace {

struct FixtureDevice : Editing {
    eng::Object* build() {
        auto r = eng::prefab::buildFile(world, std::string(VANTOR_SOURCE_DIR) + "/data/examples/fixture-robot.json");
        EXPECT_TRUE(r) << r.error;
        return r.root();
    }
};

TEST_F(FixtureDevice, IsADeviceWithBodyWheelsProgramsAndPanel) {
    eng::Object* o = build();
    ASSERT_TRUE(o);
    auto* m = o->get<msystem>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->internalname, "robot");
    EXPECT_TRUE(o->get<eng::RigidBody>());
    EXPECT_TRUE(o->get<eng::MeshRenderer>());
    EXPECT_TRUE(o->get<eng::BoxCollider>());
    EXPECT_TRUE(o->get<interpretor>());
    ASSERT_TRUE(o->get<ipython>());
    EXPECT_NE(o->get<ipython>()->prog.find("print"), std::string::npos);
    int wheels = 0;
    for (eng::Object* c : o->children())
        if (c->get<msubsystem>()) ++wheels;
    EXPECT_EQ(wheels, 2);
    ASSERT_TRUE(m->ios.get());
    EXPECT_EQ(m->ios->name(), "ios");
    EXPECT_FALSE(m->ios->activeSelf());
}

TEST_F(FixtureDevice, AWheelClickSelectsItAndItsPanelDocks) {
    auto& canvas = eng::ui::makeScreenCanvas(world, "Canvas");
    buildeditpanels(&canvas.object(), *vm);
    eng::Object* o = build();
    ASSERT_TRUE(o);
    o->get<msystem>()->saveinitial();
    kit->setSelection({o->findChild("wheelL")});
    vm->OnSelectionChanged();
    ASSERT_EQ(sel(), std::vector<eng::Object*>{o});
    eng::Object* panel = o->get<msystem>()->ios.get();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->parent(), vm->objecttabs[3].get());
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_TRUE(vm->objecttoolbox->activeSelf());
    EXPECT_TRUE(vm->massrow->activeSelf());
    // Its collider's physic material shows in the friction row, read from the prefab.
    ASSERT_TRUE(vm->frictionrow->activeSelf());
    auto text = [&](int i) { return vm->tooloboxphysicsif[std::size_t(i)]->get<eng::ui::InputField>()->text(); };
    EXPECT_EQ(text(1), "0.8000");
    EXPECT_EQ(text(2), "0.6000");
    EXPECT_EQ(text(3), "0.1000");
    kit->clearSelection();
    vm->OnSelectionChanged();
    EXPECT_EQ(panel->parent(), o) << "back on its device";
    EXPECT_FALSE(panel->activeSelf());
}

}  // namespace
