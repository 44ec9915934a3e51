// The change mark and its 16 snapshots, undo over the scene bytes, clone, naming and library placement.
#include "fixture.h"

#include "blocks/display.h"
#include "components/connection.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"

namespace {

using Ops = Editing;

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (eng::Object* o : vantormain::systems()) out.push_back(o->get<msystem>()->displayname);
    return out;
}

TEST(Nextindice, Table) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"Robot", "Robot2"},           {"Robot#3", "Robot#4"},   {"Cube9", "Cube10"},
                 {"a007", "a8"},                {"", "2"},                {"x4294967295", "x0"},
                 {"x99999999999", "x1"},        {"12", "13"},             {"é9", "é10"}};
    for (auto& c : cases) EXPECT_EQ(vantormain::nextindice(c.in), c.out) << c.in;
}

TEST_F(Ops, SeventeenChangesKeepSixteenAndUndoGoesBackToTheSecondDrag) {
    auto* a = place();
    vantormain::selectedObjects = {a->ref()};
    for (int i = 1; i <= 17; ++i) {
        a->transform().setPosition({float(i), 0, 0});
        vm->endchange();  // snapshot first (pose i - 1 recorded), then pose i becomes initial
    }
    ASSERT_EQ(vm->undos.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        vm->popundo();
        frames(3);
    }
    EXPECT_TRUE(vm->undos.empty());
    auto devs = vantormain::systems();
    ASSERT_EQ(devs.size(), 1u);
    EXPECT_FLOAT_EQ(devs[0]->get<msystem>()->ipos.x, 1);  // before the second drag
    EXPECT_TRUE(vantormain::scenechanged);  // the restored scene is still not the saved one
}

TEST_F(Ops, UndoWithNothingStoredKeepsTheScene) {
    place();
    auto* button = world.create("undo");
    vm->undobutton = button->ref();
    vm->popundo();
    frames(2);
    EXPECT_EQ(vantormain::systems().size(), 1u);
    EXPECT_FALSE(button->activeSelf());
}

TEST_F(Ops, AnUnreadableSnapshotKeepsTheSceneAndIsDropped) {
    place();
    vm->undos.push_back(eng::Bytes{1, 2, 3, 4, 5});
    vm->popundo();
    frames(2);
    EXPECT_EQ(vantormain::systems().size(), 1u);
    EXPECT_TRUE(vm->undos.empty());
    EXPECT_EQ(vm->pleaseshowmsg == vantormain::MSG_LOADERR || vm->msg == vantormain::MSG_LOADERR, true);
}

TEST_F(Ops, UndoRemovesAPlacedDevice) {
    place();
    vm->itembeforespawned(*robottemplate);  // the snapshot holds the scene without the new one
    auto* b = place({4, 0, 0});
    vm->itemspawned(*b);
    EXPECT_EQ(names(), (std::vector<std::string>{"robot#1", "robot#2"}));
    EXPECT_EQ(sel(), std::vector<eng::Object*>{b});
    EXPECT_EQ(vm->pleasefittoview, 10);
    vm->popundo();
    frames(3);
    EXPECT_EQ(names(), std::vector<std::string>{"robot#1"});
}

// A cable is part of every snapshot: undoing a move brings the devices back with their cable, once, its
// ends on the restored devices, its colour and radius kept.
TEST_F(Ops, ACableSurvivesUndo) {
    // Connectors on the root and on the right wheel: the anchors a cable can hold on to.
    for (eng::Object* anchor : {robottemplate, robottemplate->findChild("wheelR")}) {
        auto* k = world.create(anchor == robottemplate ? "conna" : "connb", anchor);
        k->add<connection>();
        k->add<misubdevice>()->subdevicename = anchor == robottemplate ? "a" : "b";
    }
    auto* a = place();
    auto* b = place({3, 0, 0});
    wire::awire c;
    c.start = a->ref();
    c.end = b->findChild("wheelR")->ref();
    c.col = {0.8f, 0.2f, 0.2f, 1};
    c.radius = 0.02f;
    wire::initialwires.push_back(c);
    vantormain::selectedObjects = {a->ref()};
    a->transform().setPosition({1, 0, 0});
    vm->endchange();
    ASSERT_EQ(vm->undos.size(), 1u);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        vm->popundo();
        frames(3);
        auto devs = vantormain::systems();
        ASSERT_EQ(devs.size(), 2u);
        EXPECT_FLOAT_EQ(devs[0]->transform().position().x, 0) << "back before the move";
        ASSERT_EQ(wire::initialwires.size(), 1u);
        EXPECT_EQ(wire::initialwires[0].start.get(), devs[0]);
        EXPECT_EQ(wire::initialwires[0].end.get(), devs[1]->findChild("wheelR"));
        EXPECT_NEAR(wire::initialwires[0].col.r, 0.8f, 1.0f / 255);
        EXPECT_FLOAT_EQ(wire::initialwires[0].radius, 0.02f);
        // A second change and undo: the restored cable is in the next snapshot too.
        vantormain::selectedObjects = {devs[0]->ref()};
        vm->endchange();
    }
}

TEST_F(Ops, PlacementTakesTheSmallestFreeNumber) {
    std::vector<eng::Object*> r;
    for (int i = 0; i < 3; ++i) {
        r.push_back(place());
        vm->itemspawned(*r.back());
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"robot#1", "robot#2", "robot#3"}));
    world.destroy(r[1]);
    frames(1);
    auto* d = place();
    vm->itemspawned(*d);
    EXPECT_EQ(d->get<msystem>()->displayname, "robot#2");
}

TEST_F(Ops, ACloneIsIndependentNamedFreshlyMarkedAndUndoable) {
    auto* a = place();
    auto* b = place();  // robot#2 exists: the copy of robot#1 skips to robot#3
    a->get<ipython>()->prog = "print(1)";
    _iS prog;
    prog._iSis.push_back({});
    a->get<interpretor>()->myiS = prog;
    vantormain::selectedObjects = {a->child(0)->ref(), a->ref()};  // a part and its device: one copy
    vm->cleanselection();
    vm->docloneobject();
    auto s = sel();
    ASSERT_EQ(s.size(), 1u);
    eng::Object* c = s[0];
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(c->get<msystem>()->displayname, "robot#3");
    EXPECT_EQ(c->get<ipython>()->prog, "print(1)");
    EXPECT_TRUE(vantormain::scenechanged);
    EXPECT_EQ(vm->undos.size(), 1u);
    c->get<interpretor>()->myiS._iSis.push_back({});
    c->get<ipython>()->prog = "x";
    EXPECT_EQ(a->get<interpretor>()->myiS._iSis.size(), 1u);
    EXPECT_EQ(a->get<ipython>()->prog, "print(1)");
    frames(2);
    vm->popundo();
    frames(3);
    EXPECT_EQ(vantormain::systems().size(), 2u);
}

TEST_F(Ops, PlayerModeChangesTakeNoSnapshot) {
    vantormain::playermode = true;
    vm->setchanged();
    EXPECT_TRUE(vm->undos.empty());
    EXPECT_FALSE(vantormain::scenechanged);
    vantormain::playermode = false;
}

}  // namespace

namespace {

TEST_F(Ops, ConvexHullReplacesMeshesDownTheTreeAndKeepsFlatOnes) {
    auto mesh = [](std::vector<eng::vec3> v) {
        auto m = std::make_shared<eng::Mesh>();
        m->setVertices(std::move(v));
        return m;
    };
    std::vector<eng::vec3> cube;
    for (int i = 0; i < 8; ++i) cube.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    cube.push_back({0.5f, 0.5f, 0.5f});  // inside: not on the hull
    auto* root = world.create("root");
    root->add<eng::MeshFilter>()->setSharedMesh(mesh(cube));
    auto* flat = world.create("flat", world.create("mid", root));
    auto flatmesh = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    flat->add<eng::MeshFilter>()->setSharedMesh(flatmesh);
    vantormain::toconvexhull(*root);
    auto hull = root->get<eng::MeshFilter>()->sharedMesh();
    EXPECT_EQ(hull->vertexCount(), 24);  // six faces, one vertex per face corner
    EXPECT_EQ(hull->normals().size(), 24u);
    EXPECT_EQ(hull->triangles(0).size(), 36u);
    for (auto& v : hull->vertices()) EXPECT_NE(v, eng::vec3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(flat->get<eng::MeshFilter>()->sharedMesh(), flatmesh);
}

TEST_F(Ops, DeletingTheCableBeingDrawnEndsTheDrawing) {
    auto* panel = world.create("pipeui");
    vm->pipeui = panel->ref();
    vm->vlinkdrawingphase = 1;
    vantormain::onvlinkui = 1;
    vm->deletevlink();
    EXPECT_EQ(vm->vlinkdrawingphase, 2);
    EXPECT_EQ(vantormain::onvlinkui, 0);
    EXPECT_FALSE(panel->activeSelf());
    vm->vlinkdrawingphase = 0;
    vm->deletevlink();  // nothing drawn or selected: nothing happens
    EXPECT_TRUE(vm->undos.empty());
}

}  // namespace
