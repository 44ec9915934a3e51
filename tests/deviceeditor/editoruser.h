// The device editor scene driven as a user drives it: pointer events into the world, frames between them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/vantordeviceeditor.h"
#include "deviceeditor/deviceeditorscene.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/kit/editkit.h"
#include "engine/kit/library.h"
#include "engine/kit/libraryview.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/recttransform.h"
#include "engine/widgets/treeview.h"

struct EditorUser : ::testing::Test {
    eng::World w;
    vantordeviceeditor* ed = nullptr;

    // Scene 4 as the application registers it, beside a stand-in menu, on a 1280 x 800 screen.
    void openeditor() {
        w.service<eng::RenderSystem>().setScreenSize(1280, 800);
        w.registerScene(2, "menu", [](eng::World& ww) { ww.create("menu"); });
        w.registerScene(4, "deviceeditor", buildDeviceEditorScene);
        w.loadSceneNow(4);
        frame(2);
        ed = w.allOfType<vantordeviceeditor>().front();
    }
    void frame(int n = 1) {
        if (n > 0) w.runFrames(n, 1.0 / 60);
    }
    eng::Input& in() { return w.service<eng::Input>(); }
    static glm::vec2 centre(eng::Object& o) {
        glm::vec4 r = eng::ui::rectOf(o).screenRect();
        return {r.x + r.z / 2, r.y + r.w / 2};
    }
    void click(glm::vec2 p) {
        in().injectMouseMove(p);
        frame();
        in().injectMouseButton(0, true);
        frame();
        in().injectMouseButton(0, false);
        frame();
    }
    void click(eng::Object& o) { click(centre(o)); }
    eng::Object* treeitem(const std::string& id) {
        for (auto& s : ed->DeviceTree->items())
            if (s.id == id) return s.object;
        return nullptr;
    }
    // Chooses the library through its drop-down and clicks the item's preview button; `settle` frames after.
    void place(const std::string& internalname, int settle = 3) {
        auto& libs = ed->kit->libraries();
        int l = -1, item = -1;
        ASSERT_TRUE(deviceeditorscene::findinternal(libs, internalname, l, item)) << internalname;
        auto* dd = ed->libraryview->dropdown();
        click(dd->object());
        eng::Object* list = dd->object().findChild("Dropdown List");
        ASSERT_NE(list, nullptr);
        eng::Object* content =
            list->findChild("Viewport") ? list->findChild("Viewport")->findChild("Content") : nullptr;
        ASSERT_NE(content, nullptr);
        const int opt = libs.libraryToOption(l);
        ASSERT_LT(opt + 1, content->childCount());
        click(*content->child(opt + 1));
        ASSERT_EQ(libs.active(), l);
        frame();
        eng::Object* parent = ed->libraryview->buttonParent();
        ASSERT_LT(item, parent->childCount());
        click(*parent->child(item));
        frame(settle);
    }
    // Picks listed part i in the parts tree.
    void pick(int i) {
        eng::Object* o = treeitem(std::to_string(i));
        ASSERT_NE(o, nullptr) << i;
        click(*o);
        frame(3);
    }
};
