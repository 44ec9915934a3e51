// Re-parenting in the parts tree with Left Shift held, driven by pointer and key events: a label dragged
// onto another item moves its part under that item's part, unless that would put a part under itself or
// its descendants, onto its current parent, or move the device's body; without Shift nothing moves.
#include <gtest/gtest.h>

#include "tests/deviceeditor/editoruser.h"
#include "core/vantordeviceeditor.h"
#include "deviceeditor/deviceeditorscene.h"
#include "deviceeditor/dragui.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keycodes.h"
#include "engine/kit/editkit.h"
#include "engine/kit/library.h"
#include "engine/kit/libraryview.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/recttransform.h"
#include "engine/widgets/treeview.h"
#include "localisation/language.h"

namespace {

using namespace eng;

struct TreeDrag : EditorUser {
    std::vector<std::string> said;
    void SetUp() override {
        w.makeCurrent();
        language::newlang = "fr";
        vantordeviceeditor::trace = [this](const std::string& l) { said.push_back(l); };
        openeditor();
    }
    void TearDown() override { vantordeviceeditor::trace = nullptr; }
    Object* item(int i) {
        for (auto& s : ed->DeviceTree->items())
            if (s.id == std::to_string(i)) return s.object;
        return nullptr;
    }
    // Presses item i's label, moves to item j's in steps, releases; Left Shift held unless noshift.
    void drag(int i, int j, bool shift = true, int waitms = 0) {
        Object* a = item(i);
        Object* b = item(j);
        ASSERT_TRUE(a && b);
        const glm::vec2 from = centre(*a), to = centre(*b);
        if (shift) in().injectKeyDown(key::LeftShift);
        in().injectMouseMove(from);
        frame();
        in().injectMouseButton(0, true);
        frame();
        for (int k = 1; k <= 6; ++k) {
            in().injectMouseMove(from + (to - from) * (float(k) / 6));
            frame();
        }
        if (waitms > 0) frame(waitms * 60 / 1000);
        in().injectMouseButton(0, false);
        frame(3);
        if (shift) in().injectKeyUp(key::LeftShift);
        frame();
    }
    std::vector<std::string> series() {
        std::vector<std::string> out;
        for (auto& s : ed->DeviceTree->series) {
            std::string l = "series " + s.id + ":";
            for (auto& it : s.items) l += " " + it.id;
            out.push_back(l);
        }
        return out;
    }
    std::vector<int> parents() {
        std::vector<int> out;
        for (auto& d : vantordeviceeditor::mdevices) out.push_back(d.parent);
        return out;
    }
    // A, B under A, C under B.
    void chain() {
        place("body.body");
        pick(0);
        place("wheel.wheel");
        pick(1);
        place("wheel.wheel");
        frame(3);
        ASSERT_EQ(parents(), (std::vector<int>{-1, 0, 1}));
        ASSERT_EQ(series(), (std::vector<std::string>{"series Main: 0", "series 0: 1", "series 1: 2"}));
    }
};

TEST_F(TreeDrag, ShiftDropsMoveAPartUnderAnotherUnlessItWouldLoop) {
    chain();
    Object* c = vantordeviceeditor::mdevices[2].o.get();
    const vec3 world = c->transform().position();
    ed->changed = false;
    // C onto A: C joins B under A, keeping its place in the world.
    drag(2, 0);
    EXPECT_EQ(parents(), (std::vector<int>{-1, 0, 0}));
    EXPECT_EQ(c->parent(), vantordeviceeditor::mdevices[0].o.get());
    EXPECT_NEAR(glm::length(c->transform().position() - world), 0.0f, 1e-4f);
    EXPECT_EQ(series(), (std::vector<std::string>{"series Main: 0", "series 0: 1 2"}));
    EXPECT_TRUE(ed->changed);
    // C back under B, then the drops that are refused (the tree is refreshed, nothing changes).
    drag(2, 1);
    ASSERT_EQ(parents(), (std::vector<int>{-1, 0, 1}));
    struct {
        int from, to;
        const char* why;
    } refused[] = {{0, 2, "A onto its grandchild"}, {1, 2, "B onto its child"}, {2, 1, "C onto its parent"},
                   {1, 1, "B onto itself"}};
    for (auto& r : refused) {
        ed->changed = false;
        drag(r.from, r.to);
        EXPECT_EQ(parents(), (std::vector<int>{-1, 0, 1})) << r.why;
        EXPECT_FALSE(ed->changed) << r.why;
    }
}

TEST_F(TreeDrag, TheBodyStaysAndNoShiftOrALateDropMovesNothing) {
    chain();
    // A second device; its body is never moved under the first.
    ed->kit->clearSelection();
    frame(3);
    place("body.body");
    frame(3);
    ASSERT_EQ(parents(), (std::vector<int>{-1, 0, 1, -1}));
    drag(3, 0);
    EXPECT_EQ(parents(), (std::vector<int>{-1, 0, 1, -1}));
    // Without Shift the label follows the pointer but nothing is moved.
    drag(2, 0, false);
    EXPECT_EQ(parents(), (std::vector<int>{-1, 0, 1, -1}));
    // A wheel dragged onto the second body with Shift moves.
    drag(2, 3);
    EXPECT_EQ(parents(), (std::vector<int>{-1, 0, 3, -1}));
}

TEST_F(TreeDrag, AnItemEnteredWithinASecondOfTheReleaseTakesTheDrop) {
    chain();
    Object* a = item(0);
    Object* c = item(2);
    ASSERT_TRUE(a && c);
    // Released over empty tree space with Shift held; entering A within the second drops C there.
    in().injectKeyDown(key::LeftShift);
    in().injectMouseMove(centre(*c));
    frame();
    in().injectMouseButton(0, true);
    frame();
    glm::vec4 tr = ui::rectOf(ed->DeviceTree->object()).screenRect();
    const glm::vec2 empty{tr.x + tr.z / 2, tr.y + 20};
    for (int k = 1; k <= 4; ++k) {
        in().injectMouseMove(centre(*c) + (empty - centre(*c)) * (float(k) / 4));
        frame();
    }
    in().injectMouseButton(0, false);
    frame(10);
    EXPECT_EQ(parents(), (std::vector<int>{-1, 0, 1}));
    in().injectMouseMove(centre(*item(0)));
    frame(3);
    EXPECT_EQ(parents(), (std::vector<int>{-1, 0, 0}));
    in().injectKeyUp(key::LeftShift);
    frame();
    // After more than a second the entry does nothing.
    in().injectKeyDown(key::LeftShift);
    Object* c2 = item(2);
    in().injectMouseMove(centre(*c2));
    frame();
    in().injectMouseButton(0, true);
    frame();
    for (int k = 1; k <= 4; ++k) {
        in().injectMouseMove(centre(*c2) + (empty - centre(*c2)) * (float(k) / 4));
        frame();
    }
    in().injectMouseButton(0, false);
    frame(70);
    in().injectMouseMove(centre(*item(1)));
    frame(3);
    EXPECT_EQ(parents(), (std::vector<int>{-1, 0, 0}));
    in().injectKeyUp(key::LeftShift);
}

TEST(TreeDragRules, IsNotAChild) {
    vantordeviceeditor::mdevices = {{-1, {}}, {0, {}}, {1, {}}, {-1, {}}};
    struct {
        int par, chi;
        bool r;
    } cases[] = {{0, 2, false}, {1, 2, false}, {2, 2, false}, {2, 0, true}, {3, 2, true}, {0, -1, true}, {0, 3, true}};
    for (auto& c : cases) EXPECT_EQ(dragui::isnotachild(c.par, c.chi), c.r) << c.par << " " << c.chi;
    // A parent chain that loops ends.
    vantordeviceeditor::mdevices = {{1, {}}, {0, {}}};
    EXPECT_FALSE(dragui::isnotachild(5, 0));
    vantordeviceeditor::mdevices.clear();
}

}  // namespace
