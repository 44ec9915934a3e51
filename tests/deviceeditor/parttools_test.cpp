// The part tools of the second tool bar, pressed as a user does: duplicate copies a part under its parent
// (not a device root) and marks the device changed; convex replaces only meshes of more than 20 vertices,
// children included.
#include <gtest/gtest.h>

#include "core/vantordeviceeditor.h"
#include "deviceeditor/deviceeditorscene.h"
#include "deviceeditor/parttools.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/kit/editkit.h"
#include "engine/kit/library.h"
#include "engine/kit/libraryview.h"
#include "engine/render/mesh.h"
#include "engine/render/renderers.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/recttransform.h"
#include "engine/widgets/treeview.h"
#include "localisation/language.h"

namespace {

using namespace eng;

struct Tools : ::testing::Test {
    World w;
    vantordeviceeditor* ed = nullptr;
    void SetUp() override {
        w.makeCurrent();
        language::newlang = "fr";
        w.service<RenderSystem>().setScreenSize(1280, 800);
        w.registerScene(2, "menu", [](World& ww) { ww.create("menu"); });
        w.registerScene(4, "deviceeditor", buildDeviceEditorScene);
        w.loadSceneNow(4);
        frame(2);
        ed = w.allOfType<vantordeviceeditor>().front();
    }
    void frame(int n = 1) { w.runFrames(n, 1.0 / 60); }
    Input& in() { return w.service<Input>(); }
    static glm::vec2 centre(Object& o) {
        glm::vec4 r = ui::rectOf(o).screenRect();
        return {r.x + r.z / 2, r.y + r.w / 2};
    }
    void click(Object& o) {
        in().injectMouseMove(centre(o));
        frame();
        in().injectMouseButton(0, true);
        frame();
        in().injectMouseButton(0, false);
        frame();
    }
    void place(const std::string& internalname) {
        auto& libs = ed->kit->libraries();
        int l = -1, item = -1;
        ASSERT_TRUE(deviceeditorscene::findinternal(libs, internalname, l, item)) << internalname;
        auto* dd = ed->libraryview->dropdown();
        click(dd->object());
        Object* content = dd->object().findChild("Dropdown List")->findChild("Viewport")->findChild("Content");
        click(*content->child(libs.libraryToOption(l) + 1));
        frame();
        click(*ed->libraryview->buttonParent()->child(item));
        frame(3);
    }
    void pick(int i) {
        for (auto& s : ed->DeviceTree->items())
            if (s.id == std::to_string(i)) click(*s.object);
        frame(3);
    }
    void tool(const std::string& name) {
        Object* b = ed->toolbox2->findChild(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(ed->toolbox2->activeInHierarchy());
        click(*b);
        frame();
    }
};

TEST_F(Tools, DuplicateCopiesAPartUnderItsParentOnly) {
    place("body.body");
    pick(0);
    place("wheel.wheel");
    pick(1);
    Object* wheel = vantordeviceeditor::mdevices.at(1).o.get();
    ed->changed = false;
    tool("Duplicate");
    frame(11);
    ASSERT_EQ(vantordeviceeditor::mdevices.size(), 3u);
    Object* copy = vantordeviceeditor::mdevices[2].o.get();
    EXPECT_NE(copy, wheel);
    EXPECT_EQ(copy->parent(), wheel->parent());
    EXPECT_EQ(vantordeviceeditor::mdevices[2].parent, 0);
    EXPECT_EQ(copy->transform().localPosition(), wheel->transform().localPosition());
    EXPECT_TRUE(ed->changed);
    ASSERT_EQ(ed->kit->selection().size(), 1u);
    EXPECT_EQ(ed->kit->selection()[0], wheel);  // the selection stays
    // The device root is not copied.
    pick(0);
    tool("Duplicate");
    frame(11);
    EXPECT_EQ(vantordeviceeditor::mdevices.size(), 3u);
}

TEST_F(Tools, ConvexKeepsSmallMeshesAndWalksTheChildren) {
    place("body.body");
    pick(0);
    Object* body = vantordeviceeditor::mdevices.at(0).o.get();
    // A child with a sphere (many vertices) is made convex; a grandchild of 8 vertices keeps its mesh.
    Object* child = w.create("round", body);
    child->add<MeshFilter>()->setSharedMesh(Mesh::primitive(PrimitiveType::Sphere));
    child->add<MeshRenderer>();
    ASSERT_GT(child->get<MeshFilter>()->sharedMesh()->vertexCount(), 20);
    Object* small = w.create("small", child);
    auto box = std::make_shared<Mesh>();
    std::vector<vec3> corners;
    for (int k = 0; k < 8; ++k) corners.push_back({float(k & 1), float((k >> 1) & 1), float((k >> 2) & 1)});
    box->setVertices(corners);
    small->add<MeshFilter>()->setSharedMesh(box);
    tool("Convex");
    EXPECT_EQ(small->get<MeshFilter>()->sharedMesh(), box);
    EXPECT_NE(child->get<MeshFilter>()->sharedMesh(), Mesh::primitive(PrimitiveType::Sphere));
    EXPECT_GT(child->get<MeshFilter>()->sharedMesh()->vertexCount(), 0);
}

}  // namespace
