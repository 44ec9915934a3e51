// The part tools of the second tool bar, pressed as a user does: duplicate copies a part under its parent
// (not a device root) and marks the device changed; convex replaces only meshes of more than 20 vertices,
// children included.
#include <gtest/gtest.h>

#include "tests/deviceeditor/editoruser.h"
#include "core/vantordeviceeditor.h"
#include "deviceeditor/deviceeditorscene.h"
#include "deviceeditor/parttools.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/kit/editkit.h"
#include "engine/kit/focuscamera.h"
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

struct Tools : EditorUser {
    void SetUp() override {
        w.makeCurrent();
        language::newlang = "fr";
        openeditor();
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

TEST_F(Tools, FitFramesTheSelectedPartOrElseTheWholeDevice) {
    place("body.body");
    pick(0);
    place("wheel.wheel");
    pick(1);
    Object* body = vantordeviceeditor::mdevices.at(0).o.get();
    vantordeviceeditor::mdevices.at(1).o->transform().setLocalPosition({0.4f, 0.1f, 0});  // off the body's centre
    frame();
    auto* cam = ed->kit->focusCamera();
    ASSERT_NE(cam, nullptr);
    const auto wheelbox = ed->kit->selectionBounds();
    ASSERT_TRUE(wheelbox.has_value());
    tool("Fit");
    frame(30);
    EXPECT_LT(glm::length(cam->pivot() - wheelbox->center), 1e-3f);
    // With nothing selected the tool frames every drawn part of the device.
    std::optional<Bounds> all;
    for (Renderer* r : body->getAllInChildren<Renderer>()) {
        if (!all) all = r->bounds();
        all->encapsulate(r->bounds().min());
        all->encapsulate(r->bounds().max());
    }
    ASSERT_GT(glm::length(all->center - wheelbox->center), 1e-3f);
    ed->kit->clearSelection();
    frame(2);
    EXPECT_FALSE(ed->toolbox2->activeSelf());  // the bar is for one part: its button is not offered
    ed->toolactions.at("Fit")();
    frame(30);
    EXPECT_LT(glm::length(cam->pivot() - all->center), 1e-3f);
}

}  // namespace
