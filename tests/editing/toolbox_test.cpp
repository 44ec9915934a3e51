// The property toolbox and the object panel on the real panels: number conversions, the fill, each
// handler's effect and what it records, tabs, and the program section.
#include <cmath>

#include "mainscene/vantormainpanels.h"
#include "engine/core/text.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/ui/builders.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/selectable.h"
#include "fixture.h"

namespace {

struct Toolbox : Editing {
    eng::Object* robot = nullptr;
    void SetUp() override {
        Editing::SetUp();
        vantormain::lengthunit = 0;
        auto& canvas = eng::ui::makeScreenCanvas(world, "Canvas");
        buildeditpanels(&canvas.object(), *vm);
        robot = place();
        // A one-unit cube drawn at the root, so the size row measures something.
        robot->add<eng::MeshFilter>()->setSharedMesh(eng::Mesh::primitive(eng::PrimitiveType::Cube));
        robot->add<eng::MeshRenderer>();
        auto* m = robot->get<msystem>();
        m->cansetmass = m->cansetphysmat = m->cansetscale = true;
        robot->add<eng::BoxCollider>()->setSharedMaterial(std::make_shared<eng::PhysicMaterial>());
        select({robot});
    }
    void select(std::vector<eng::Object*> objs) {
        vantormain::selectedObjects.clear();
        for (auto* o : objs) vantormain::selectedObjects.push_back(o->ref());
        vm->refreshpanelobject();
        if (objs.size() == 1) vm->refreshobjecttoolbox(*objs.front());
    }
    eng::ui::InputField* f(std::vector<eng::Ref<eng::Object>>& v, int i) { return v[i]->get<eng::ui::InputField>(); }
    std::string text(std::vector<eng::Ref<eng::Object>>& v, int i) { return f(v, i)->text(); }
    void type(std::vector<eng::Ref<eng::Object>>& v, int i, const std::string& t) {
        f(v, i)->setTextWithoutNotify(t);
        f(v, i)->onEndEdit.invoke(t);
    }
};

TEST(ToolboxNumbers, UnitsAndFieldText) {
    struct U {
        int unit;
        const char* shown;
    } units[] = {{0, "1.2500"}, {1, "125.0000"}, {2, "1250.0000"}};
    for (auto u : units) {
        vantormain::lengthunit = u.unit;
        EXPECT_EQ(eng::text::format(vantormain::todist(12.5), "0.0000"), u.shown);
        EXPECT_DOUBLE_EQ(vantormain::fromdist(vantormain::todist(12.5)), 12.5);
    }
    vantormain::lengthunit = 7;
    EXPECT_EQ(vantormain::todist(3), 0);
    EXPECT_EQ(vantormain::fromdist(3), 0);
    vantormain::lengthunit = 0;
    EXPECT_EQ(eng::text::format(0.03125, "0.0000"), "0.0313");
    EXPECT_EQ(vantormain::fieldnumber(" 1e1 "), 10.0);
    EXPECT_EQ(vantormain::fieldnumber("-2.5"), -2.5);
    for (const char* bad : {"abc", "1,5", "nan", "inf", "-inf", "0x10", "", "1e999"})
        EXPECT_FALSE(vantormain::fieldnumber(bad)) << bad;
}

// A pose changed "enough": positions by more than 0.001 on an axis, rotations by more than 0.1 on a
// component, both measured in double (a float difference of exactly 0.1f counts, as 0.1f > 0.1).
TEST(Isdiff, PositionsAndRotations) {
    struct V {
        eng::vec3 a, b;
        bool diff;
    } vs[] = {{{0, 0, 0}, {0.0005f, 0, 0}, false}, {{0, 0, 0}, {0, 0.002f, 0}, true},
              {{1, 2, 3}, {1, 2, 3}, false},       {{0, 0, 0}, {0, 0, -0.0011f}, true},
              {{100, 0, 0}, {100.0005f, 0, 0}, false}};
    for (const auto& c : vs) EXPECT_EQ(vantormain::isdiff(c.a, c.b), c.diff) << c.b.x << " " << c.b.y << " " << c.b.z;
    struct Q {
        eng::quat a, b;
        bool diff;
    } qs[] = {{{1, 0, 0, 0}, {1, 0.05f, 0, 0}, false}, {{1, 0, 0, 0}, {1, 0, 0.2f, 0}, true},
              {{1, 0, 0, 0}, {0.8f, 0, 0, 0}, true},   {{1, 0, 0, 0}, {1, 0, 0, 0.1f}, true},
              {{1, 0, 0, 0}, {1, 0, 0, 0.0999f}, false}};
    for (const auto& c : qs) EXPECT_EQ(vantormain::isdiff(c.a, c.b), c.diff) << c.b.w << " " << c.b.x << " " << c.b.y;
}

TEST_F(Toolbox, FillShowsThePoseInTheChosenUnit) {
    robot->transform().setLocalPosition({12.5f, 0, -3});
    robot->transform().setLocalEulerAngles({0, -90, 0});
    vm->refreshobjecttoolbox(*robot);
    EXPECT_EQ(text(vm->tooloboxtransformsif, 0), "1.2500");
    EXPECT_EQ(text(vm->tooloboxtransformsif, 2), "-0.3000");
    EXPECT_EQ(text(vm->tooloboxtransformsif, 4), "270.0000");
    EXPECT_EQ(text(vm->tooloboxtransformsif, 9), "0.1000");  // one unit is 0.1 m
    EXPECT_EQ(text(vm->tooloboxphysicsif, 0), "0.0010");     // 1 kg-unit of mass
    EXPECT_EQ(text(vm->tooloboxlabelsif, 0), robot->get<msystem>()->displayname);
    EXPECT_TRUE(vm->scalerow->activeSelf());
    // Centimetres: the cm toggle on refills at once and turns the others off.
    vm->selectcm->get<eng::ui::Toggle>()->setIsOn(true);
    EXPECT_EQ(vantormain::lengthunit, 1);
    EXPECT_EQ(text(vm->tooloboxtransformsif, 0), "125.0000");
    EXPECT_FALSE(vm->selectm->get<eng::ui::Toggle>()->isOn());
    // A refill while a run goes on leaves the field being typed in alone.
    f(vm->tooloboxtransformsif, 1)->activate();
    f(vm->tooloboxtransformsif, 1)->setTextWithoutNotify("12");
    robot->transform().setLocalPosition({1, 2, 3});
    vm->refreshobjecttoolbox(*robot);
    EXPECT_EQ(text(vm->tooloboxtransformsif, 1), "12");
    EXPECT_EQ(text(vm->tooloboxtransformsif, 0), "10.0000");
    vantormain::lengthunit = 0;
}

TEST_F(Toolbox, TransformAndSizeHandlers) {
    auto* m = robot->get<msystem>();
    const auto undos = vm->undos.size();
    type(vm->tooloboxtransformsif, 0, "1.5");
    EXPECT_FLOAT_EQ(robot->transform().localPosition().x, 15);
    EXPECT_FLOAT_EQ(m->ipos.x, 15) << "the new pose is the initial one";
    EXPECT_EQ(vm->undos.size(), undos + 1);
    EXPECT_TRUE(vantormain::scenechanged);
    // Scale text that is no finite non-zero number keeps the axis.
    for (const char* bad : {"abc", "0", "inf", "nan", "1e999"}) {
        type(vm->tooloboxtransformsif, 6, bad);
        EXPECT_FLOAT_EQ(robot->transform().localScale().x, 1) << bad;
    }
    type(vm->tooloboxtransformsif, 7, "3");
    EXPECT_FLOAT_EQ(robot->transform().localScale().y, 3);
    // Size 0.4 m (4 units) on a 2-unit-wide cube of scale 2 doubles the scale; size 0 keeps it.
    robot->transform().setLocalScale({2, 1, 1});
    vm->refreshobjecttoolbox(*robot);
    type(vm->tooloboxtransformsif, 9, "0.4");
    EXPECT_FLOAT_EQ(robot->transform().localScale().x, 4);
    EXPECT_EQ(text(vm->tooloboxtransformsif, 6), "4.0000");
    type(vm->tooloboxtransformsif, 9, "0");
    EXPECT_FLOAT_EQ(robot->transform().localScale().x, 4);
    // Without the right to scale, nothing scales.
    m->cansetscale = false;
    type(vm->tooloboxtransformsif, 9, "0.1");
    EXPECT_FLOAT_EQ(robot->transform().localScale().x, 4);
}

TEST_F(Toolbox, PhysicsHandlerRecordsOnlyWhatItEdits) {
    auto* m = robot->get<msystem>();
    auto* body = robot->get<eng::RigidBody>();
    // Moved since the last record (a stopped run): the physics tab must not make that the initial pose.
    robot->transform().setPosition({5, 0, 0});
    struct Case {
        const char *mass, *sf, *df, *bounce;
        float wantmass, wantsf, wantbounce;
        bool kinematic;
    } cases[] = {
        {"2.5", "0.4", "0.3", "0.5", 2500, 0.4f, 0.5f, false},
        {"0", "-1", "0", "2", 0, 0, 1, true},
        {"-3", "abc", "0", "-1", 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mass);
        f(vm->tooloboxphysicsif, 0)->setTextWithoutNotify(c.mass);
        f(vm->tooloboxphysicsif, 1)->setTextWithoutNotify(c.sf);
        f(vm->tooloboxphysicsif, 2)->setTextWithoutNotify(c.df);
        type(vm->tooloboxphysicsif, 3, c.bounce);
        EXPECT_FLOAT_EQ(body->mass(), c.wantmass);
        EXPECT_EQ(body->isKinematic(), c.kinematic);
        EXPECT_FLOAT_EQ(m->imass, c.wantmass);
        EXPECT_FLOAT_EQ(m->isfriction, c.wantsf);
        EXPECT_FLOAT_EQ(m->ibouncing, c.wantbounce);
        EXPECT_FLOAT_EQ(m->ipos.x, 0);
    }
}

TEST_F(Toolbox, NameAndRights) {
    auto* m = robot->get<msystem>();
    const std::string before = m->displayname;
    const auto undos = vm->undos.size();
    type(vm->tooloboxlabelsif, 0, "Ro;bo{t}[1]\r\n#2");
    EXPECT_EQ(m->displayname, "Robot1#2");
    EXPECT_EQ(vm->undos.size(), undos + 1);
    type(vm->tooloboxlabelsif, 0, "");
    EXPECT_EQ(m->displayname, "Robot1#2") << "an emptied name keeps the old one";
    EXPECT_EQ(text(vm->tooloboxlabelsif, 0), "Robot1#2");
    EXPECT_EQ(vm->undos.size(), undos + 1);

    vantormain::scenechanged = false;
    vm->tooloboxplayermodetg[4]->get<eng::ui::Toggle>()->setIsOn(true);
    EXPECT_TRUE(m->playercanmove);
    EXPECT_TRUE(vantormain::scenechanged) << "leaving must warn";
    EXPECT_EQ(vm->undos.size(), undos + 1) << "no undo step for a right";
    // Two selected devices: the toolbox edits nothing.
    auto* other = place({3, 0, 0});
    select({robot, other});
    type(vm->tooloboxtransformsif, 0, "9");
    EXPECT_FLOAT_EQ(robot->transform().localPosition().x, 0);
}

TEST_F(Toolbox, TabsShowOnePanelAndTintTheirButtons) {
    vm->setobjecttab(2);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(vm->objecttabs[i]->activeSelf(), i == 2);
        auto c = vm->objecttabsbuttons[i]->parent()->get<eng::ui::Image>()->color;
        EXPECT_NEAR(c.a, i == 2 ? 32 / 255.0f : 1.0f, 1e-6);
        EXPECT_NEAR(c.r, i == 2 ? 128 / 255.0f : 195 / 255.0f, 1e-6);
    }
}

TEST_F(Toolbox, ProgramSection) {
    auto* dd = vm->progdropdownobj->get<eng::ui::Dropdown>();
    // No program: the kind can be chosen, edit only once one is.
    EXPECT_TRUE(vm->progpanel->activeSelf());
    EXPECT_EQ(dd->value(), 0);
    EXPECT_TRUE(dd->interactable());
    EXPECT_FALSE(vm->progeditbutton->activeSelf());
    dd->setValue(1);
    EXPECT_TRUE(vm->progeditbutton->activeSelf());
    // A Python program: its kind shown, fixed.
    robot->get<ipython>()->prog = "print(1)";
    select({robot});
    EXPECT_EQ(dd->value(), 2);
    EXPECT_FALSE(dd->interactable());
    EXPECT_TRUE(vm->progsavebutton->activeSelf());
    EXPECT_EQ(vm->panelobjectname->get<eng::ui::Text>()->text(), robot->get<msystem>()->displayname);
    // Two Python devices share a section; mixed kinds hide it.
    auto* other = place({3, 0, 0});
    other->get<ipython>()->prog = "x = 1";
    select({robot, other});
    EXPECT_TRUE(vm->progpanel->activeSelf());
    EXPECT_FALSE(vm->progdropdownobj->activeSelf());
    EXPECT_TRUE(vm->progloadbutton->activeSelf());
    EXPECT_TRUE(vm->prognotrunning->activeSelf());
    EXPECT_EQ(vm->panelobjectname->get<eng::ui::Text>()->text(), "2");
    other->get<ipython>()->prog.clear();
    select({robot, other});
    EXPECT_FALSE(vm->progpanel->activeSelf());
}

}  // namespace
