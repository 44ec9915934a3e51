// The device editor scene as the application builds it, driven by pointer events: parts placed from the
// library's preview buttons land under the selected part, the tree shows the series, a wheel without a
// parent is refused, Delete removes a part and Quit warns about unsaved edits.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tests/deviceeditor/editoruser.h"
#include "core/msubsystem.h"
#include "core/vantordeviceeditor.h"
#include "components/partlibrary.h"
#include "deviceeditor/deviceeditorscene.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/input/input.h"
#include "engine/kit/editkit.h"
#include "engine/kit/library.h"
#include "engine/kit/libraryview.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/events.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/messagebox.h"
#include "engine/widgets/treeview.h"
#include "localisation/language.h"

namespace {

using namespace eng;

std::vector<std::string> said;

struct Editor : EditorUser {
    void SetUp() override {
        w.makeCurrent();
        language::newlang = "fr";
        said.clear();
        vantordeviceeditor::trace = [](const std::string& l) { said.push_back(l); };
        openeditor();
    }
    void TearDown() override { vantordeviceeditor::trace = nullptr; }
    std::vector<std::string> series() {
        std::vector<std::string> out;
        for (auto& s : ed->DeviceTree->series) {
            std::string l = "series " + s.id + ":";
            for (auto& it : s.items) l += " " + it.id;
            out.push_back(l);
        }
        return out;
    }
    bool saw(const std::string& l) { return std::find(said.begin(), said.end(), l) != said.end(); }
};

TEST_F(Editor, EveryShippedPartIsInALibrary) {
    auto j = nlohmann::json::parse(*files::readText(files::shippedDataPath() + "/deviceeditor/libraries.json"));
    std::vector<std::string> listed;
    for (auto& l : j["libraries"])
        for (auto& it : l["items"]) listed.push_back(it.get<std::string>());
    for (const auto& name : partlibrary::items())
        EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1) << name;
    // The parts of this folder's layers are made as templates (the ready robots register above it).
    int l = -1, item = -1;
    EXPECT_TRUE(deviceeditorscene::findinternal(ed->kit->libraries(), "wheel.wheel", l, item));
    EXPECT_EQ(ed->kit->libraries().at(l)->name, "[FR]Articulations[EN]Joints");
}

TEST_F(Editor, PartsLandUnderTheSelectedPartAndTheTreeShowsThem) {
    place("body.body", 0);
    EXPECT_TRUE(saw("placed body.body parent -1"));
    frame(3);
    // The body is selected through the tree.
    Object* body = treeitem("0");
    ASSERT_NE(body, nullptr);
    click(*body);
    ASSERT_EQ(ed->kit->selection().size(), 1u);
    EXPECT_EQ(ed->kit->selection()[0], vantordeviceeditor::mdevices[0].o.get());
    place("wheel.wheel", 0);
    place("led.onecolor", 0);
    EXPECT_TRUE(saw("placed wheel.wheel parent 0"));
    EXPECT_TRUE(saw("placed led.onecolor parent 0"));
    frame(3);
    EXPECT_EQ(series(), (std::vector<std::string>{"series Main: 0", "series 0: 1 2"}));
    EXPECT_EQ(vantordeviceeditor::mdevices[1].o->parent(), vantordeviceeditor::mdevices[0].o.get());
    // Shown names: internal name, number and the part's name.
    EXPECT_EQ(ed->DeviceTree->series[1].items[0].name.rfind("wheel.wheel  #2 ", 0), 0u);
    EXPECT_TRUE(ed->changed);
}

TEST_F(Editor, AWheelWithoutParentIsRefusedAfterTwoFrames) {
    place("wheel.wheel", 0);
    ASSERT_EQ(vantordeviceeditor::mdevices.size(), 1u);
    Object* wheel = vantordeviceeditor::mdevices[0].o.get();
    ASSERT_NE(wheel, nullptr);
    frame(3);
    EXPECT_TRUE(saw("refused wheel.wheel: Une roue doit avoir un objet parent"));
    ASSERT_EQ(widgets::MessageBox::openCount(w), 1);
    auto* box = w.allOfType<widgets::MessageBox>().front();
    EXPECT_EQ(box->text, "Une roue doit avoir un objet parent");
    EXPECT_TRUE(vantordeviceeditor::mdevices.empty());
    EXPECT_EQ(series(), (std::vector<std::string>{"series Main:"}));
    click(*box->buttonObjects()[0]);
    EXPECT_EQ(widgets::MessageBox::openCount(w), 0);
}

TEST_F(Editor, DeleteRemovesTheSelectedPartAndTheListComesBack) {
    place("body.body", 0);
    frame(3);
    click(*treeitem("0"));
    place("led.onecolor", 0);
    frame(3);
    click(*treeitem("1"));
    ASSERT_EQ(ed->kit->selection()[0], vantordeviceeditor::mdevices[1].o.get());
    ed->changed = false;
    click(*ed->toolbox->findChild("Delete"));
    EXPECT_TRUE(ed->changed);  // a deletion is an unsaved edit
    // A placement while the rebuild is pending still finds its parent.
    frame(12);
    EXPECT_EQ(series(), (std::vector<std::string>{"series Main: 0"}));
    EXPECT_EQ(vantordeviceeditor::mdevices.size(), 1u);
}

TEST_F(Editor, QuitWarnsAboutUnsavedEditsAndLeavesOnYes) {
    click(*ed->toolbox->findChild("Quit"));
    frame(2);
    EXPECT_EQ(w.activeSceneName(), "menu");  // nothing edited: straight back
    w.loadSceneNow(4);
    frame(2);
    ed = w.allOfType<vantordeviceeditor>().front();
    place("body.body", 0);
    frame(3);
    click(*ed->toolbox->findChild("Quit"));
    ASSERT_EQ(widgets::MessageBox::openCount(w), 1);
    auto* box = w.allOfType<widgets::MessageBox>().front();
    EXPECT_EQ(box->text, "Abandonner le système en cours d'édition ?");
    click(*box->buttonObjects()[1]);  // Non
    frame(2);
    EXPECT_EQ(w.activeSceneName(), "deviceeditor");
    click(*ed->toolbox->findChild("Quit"));
    box = w.allOfType<widgets::MessageBox>().front();
    click(*box->buttonObjects()[0]);  // Oui
    frame(2);
    EXPECT_EQ(w.activeSceneName(), "menu");
}

}  // namespace
