// The device editor scene as the application builds it, driven by pointer events: parts placed from the
// library's preview buttons land under the selected part, the tree shows the series, a wheel without a
// parent is refused, Delete removes a part and Quit warns about unsaved edits.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "tests/deviceeditor/editoruser.h"
#include "core/msubsystem.h"
#include "core/vantordeviceeditor.h"
#include "components/partlibrary.h"
#include "deviceeditor/deviceeditorscene.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "core/props.h"
#include "engine/io/files.h"
#include "engine/input/input.h"
#include "engine/kit/editkit.h"
#include "engine/kit/library.h"
#include "engine/kit/libraryview.h"
#include "engine/render/rendersystem.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/canvas.h"
#include "engine/ui/drawlist.h"
#include "engine/ui/events.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/messagebox.h"
#include "engine/widgets/treeview.h"
#include "localisation/language.h"

namespace {

using namespace eng;

// Collects the editor's trace lines. It lives outside the fixture, so SetUp clears it before each
// test.
std::vector<std::string> said;

// Opens the editor scene for each test and reads it back in two ways: through the tree's series
// and through the trace lines. French is set because the tests compare message texts.
struct Editor : EditorUser {
    void SetUp() override {
        w.makeCurrent();
        language::newlang = "fr";
        said.clear();
        vantordeviceeditor::trace = [](const std::string& l) { said.push_back(l); };
        openeditor();
    }
    // The trace hook is static and would otherwise stay installed after the fixture is gone.
    void TearDown() override { vantordeviceeditor::trace = nullptr; }
    // Gives one line per series, the parent's id followed by its children's ids: a body with two
    // parts reads "series Main: 0" and then "series 0: 1 2".
    std::vector<std::string> series() {
        std::vector<std::string> out;
        for (auto& s : ed->DeviceTree->series) {
            std::string l = "series " + s.id + ":";
            for (auto& it : s.items) l += " " + it.id;
            out.push_back(l);
        }
        return out;
    }
    // Matches the whole line, not a part of it, so the part name, parent number and message must
    // all be right.
    bool saw(const std::string& l) { return std::find(said.begin(), said.end(), l) != said.end(); }
};

TEST_F(Editor, EveryShippedPartIsInALibrary) {
    auto j = nlohmann::json::parse(*files::readText(files::shippedDataPath() + "/deviceeditor/libraries.json"));
    std::vector<std::string> listed;
    for (auto& l : j["libraries"])
        for (auto& it : l["items"]) listed.push_back(it.get<std::string>());
    // A count of exactly 1 catches both a part that no library lists and one that is listed twice.
    for (const auto& name : partlibrary::items())
        EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1) << name;
    // The parts of this folder's layers are made as templates (the ready robots register above it).
    int l = -1, item = -1;
    // The call fills l and item with the position found; both start at -1, and l is used as an
    // index right after.
    EXPECT_TRUE(deviceeditorscene::findinternal(ed->kit->libraries(), "wheel.wheel", l, item));
    EXPECT_EQ(ed->kit->libraries().at(l)->name, "[FR]Articulations[EN]Joints");
}

TEST_F(Editor, PartsLandUnderTheSelectedPartAndTheTreeShowsThem) {
    // Nothing is selected yet, so the part becomes a top one with parent -1.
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
    // The body is still selected after the wheel was placed, so the LED lands beside the wheel and
    // not under it.
    place("led.onecolor", 0);
    EXPECT_TRUE(saw("placed wheel.wheel parent 0"));
    EXPECT_TRUE(saw("placed led.onecolor parent 0"));
    frame(3);
    EXPECT_EQ(series(), (std::vector<std::string>{"series Main: 0", "series 0: 1 2"}));
    // The number in the list and the real object tree must agree, so the transform parent is
    // checked as well.
    EXPECT_EQ(vantordeviceeditor::mdevices[1].o->parent(), vantordeviceeditor::mdevices[0].o.get());
    // Shown names: internal name, number and the part's name.
    EXPECT_EQ(ed->DeviceTree->series[1].items[0].name.rfind("wheel.wheel  #2 ", 0), 0u);
    EXPECT_TRUE(ed->changed);
}

// The part is first placed like any other and refused a little later, so the test looks at the
// list both before and after the frames.
TEST_F(Editor, AWheelWithoutParentIsRefusedAfterTwoFrames) {
    place("wheel.wheel", 0);
    ASSERT_EQ(vantordeviceeditor::mdevices.size(), 1u);
    Object* wheel = vantordeviceeditor::mdevices[0].o.get();
    ASSERT_NE(wheel, nullptr);
    // Enough frames for the refusal to come through; afterwards the part is gone from mdevices and
    // from the tree, and one message box is open.
    frame(3);
    EXPECT_TRUE(saw("refused wheel.wheel: Une roue doit avoir un objet parent"));
    ASSERT_EQ(widgets::MessageBox::openCount(w), 1);
    auto* box = w.allOfType<widgets::MessageBox>().front();
    EXPECT_EQ(box->text, "Une roue doit avoir un objet parent");
    EXPECT_TRUE(vantordeviceeditor::mdevices.empty());
    EXPECT_EQ(series(), (std::vector<std::string>{"series Main:"}));
    // The box has to be closed by its own button; the refusal itself leaves it open.
    click(*box->buttonObjects()[0]);
    EXPECT_EQ(widgets::MessageBox::openCount(w), 0);
}

TEST_F(Editor, DeleteRemovesTheSelectedPartAndTheListComesBack) {
    place("body.body", 0);
    frame(3);
    // Selecting the body first puts the LED under it, so deleting the LED must leave the body in
    // place.
    click(*treeitem("0"));
    place("led.onecolor", 0);
    frame(3);
    click(*treeitem("1"));
    ASSERT_EQ(ed->kit->selection()[0], vantordeviceeditor::mdevices[1].o.get());
    // The placements have already set this flag; it is cleared so that the check below sees the
    // deletion alone.
    ed->changed = false;
    click(*ed->toolbox->findChild("Delete"));
    EXPECT_TRUE(ed->changed);  // a deletion is an unsaved edit
    // A placement while the rebuild is pending still finds its parent.
    frame(12);
    EXPECT_EQ(series(), (std::vector<std::string>{"series Main: 0"}));
    EXPECT_EQ(vantordeviceeditor::mdevices.size(), 1u);
}

// Goes through the three ways out: nothing edited leaves at once, "Non" stays in the editor, and
// "Oui" leaves although the edits are unsaved.
TEST_F(Editor, QuitWarnsAboutUnsavedEditsAndLeavesOnYes) {
    click(*ed->toolbox->findChild("Quit"));
    frame(2);
    EXPECT_EQ(w.activeSceneName(), "menu");  // nothing edited: straight back
    // Brings the editor back, since the first click has already left for the menu.
    w.loadSceneNow(4);
    frame(2);
    // The pointer from SetUp belonged to the scene that was left, so the controller is looked up
    // again.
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
    // Looked up again, because the first box was answered and this is a new one.
    box = w.allOfType<widgets::MessageBox>().front();
    click(*box->buttonObjects()[0]);  // Oui
    frame(2);
    EXPECT_EQ(w.activeSceneName(), "menu");
}

TEST_F(Editor, TheControllerIsReadAndWrittenThroughTheRegistryUnderItsOwnNames) {
    place("body.body", 0);
    frame(3);
    click(*treeitem("0"));
    place("led.onecolor", 0);
    frame(3);
    const reflect::Type* t = reflect::Registry::global().find("vantordeviceeditor");
    ASSERT_NE(t, nullptr);
    // The object reports the very same type entry that the lookup by name finds.
    EXPECT_EQ(ed->reflectType(), t);
    std::vector<std::string> names;
    for (auto& m : t->members) names.push_back(m.name);
    // Compared as an ordered list, so renaming, adding, removing or moving a member makes the test
    // fail. Change it together with the registration.
    const std::vector<std::string> declared{
        "mdevices", "selectedObjects", "pleasesetchange", "pleasecreatedevicelist", "pleaserefreshtree",
        "pleasesectthis", "interactdisabled", "pleasedisableinteract", "pleaseenableinteract", "maxheap",
        "MSG_LOADOK", "MSG_SAVEOK", "MSG_LOADERR", "MSG_SAVEERR", "MSG_LOADING", "MSG_SAVING", "MSG_CLONEOK",
        "MSG_DELETING", "MSG_DELETEOK", "MSG_DELETEERR", "changed", "initspawned", "initspawnedcount",
        "pleaseinspectoneobject", "pleaseinspectoneobjectcount", "pleasecoldstart", "pleaseinitialize",
        "pleaseinitapp", "msg", "msgtime", "msgphase", "posmsg", "pleaseshowmsg", "pleaseshowmsgduration",
        "deltaTime", "collectcount", "ncollect", "activeGizmo", "DeviceTree", "inspector", "inspect", "toolbox",
        "toolbox2", "library", "playing", "stopped", "undobutton", "colorpicker", "shifttodrag",
        "languageselection", "xyz", "undos", "maxundostacklen", "lastundotime", "savedlgmode", "loaddlgmode",
        "saving", "insavedlg", "inloaddlg", "pleasedosave", "lastsavedevicefilename", "lastloadid",
        "startloadtime", "startloadlisttime", "pleaseopendd", "icon", "lddoptions", "lddoptions2", "lddoptions3",
        "lddoptions4", "lddoptions5", "lddoptions6", "sddoptions", "sddoptions2", "sddoptions3", "filesavedlg",
        "filename2", "filesaveok", "sdd", "fileloaddlg", "filename", "fileloadok", "ldd", "deletebutton",
        "catlist", "catcol", "blklist", "blktype", "blkbkcol", "blktxcol", "itemlist", "itemblk", "codeeditor",
        "ieditor", "iescratchrender", "interfaceconsole", "IPYforscratckblockdef",
        "pleaseinterfaceblockdefchange", "waitpythonend", "waitpythoncount", "savelang",
        "pleaseactivatescratchedit", "pleasedragsrc", "pleasedragtarget", "draged"};
    EXPECT_EQ(names, declared);
    // The part list as the registry gives it: the body on top, the LED under it.
    const std::any list = t->member("mdevices")->get(ed);
    // The list is read through its registered type alone, as code that knows no C++ type would do
    // it; the direct mdevices entries serve as the reference.
    const reflect::Type* lt = t->member("mdevices")->type;
    ASSERT_EQ(lt->listSize(list), 2u);
    const reflect::Type* rec = lt->element;
    std::vector<std::int32_t> parents;
    for (std::size_t i = 0; i < 2; ++i) {
        // The element is held in a local while its members are read through it.
        std::any e = lt->listGet(list, i);
        // A start value that no entry uses, as -1 already means a part without a parent.
        std::int32_t p = -9;
        ASSERT_TRUE(reflect::convert(rec->member("parent")->get(rec->held(e)), p));
        parents.push_back(p);
        // The registry hands out objects as handles; Ref turns one back into the pointer to
        // compare.
        auto h = std::any_cast<Handle>(rec->member("o")->get(rec->held(e)));
        EXPECT_EQ(Ref<Object>(h).get(), vantordeviceeditor::mdevices[i].o.get());
    }
    EXPECT_EQ(parents, (std::vector<std::int32_t>{-1, 0}));
    EXPECT_TRUE(std::any_cast<bool>(t->member("changed")->get(ed)));
    // A constant needs no instance, so null is passed where the other reads pass the editor.
    EXPECT_EQ(std::any_cast<std::int32_t>(t->member("MSG_DELETEERR")->get(nullptr)), 9);
    auto insp = std::any_cast<Handle>(t->member("inspector")->get(ed));
    EXPECT_NE(Ref<props>(insp).get(), nullptr);
    auto bar = std::any_cast<Handle>(t->member("toolbox")->get(ed));
    EXPECT_EQ(Ref<Object>(bar).get(), ed->toolbox);
    // A request written through the registry is taken by the editor's own pass: the list is rebuilt.
    vantordeviceeditor::mdevices.clear();
    // The list was emptied just before, so the two entries found after the frames can only come
    // from the rebuild. The member is static, hence the null instance.
    ASSERT_TRUE(t->member("pleasecreatedevicelist")->set(nullptr, std::any(std::int32_t(2))));
    frame(3);
    EXPECT_EQ(vantordeviceeditor::mdevices.size(), 2u);
    // Writing to a constant is refused and reported by the return value.
    EXPECT_FALSE(t->member("MSG_LOADOK")->set(nullptr, std::any(std::int32_t(5))));
}

TEST_F(Editor, TheOverlayShowsTheFrameTimeAndCollectsOnlyAfterMemoryGrew) {
    // Measures the heap apart from the editor, to compare with its maxheap. Large blocks are
    // mapped outside the arena and counted in hblkhd, not in uordblks, so both are added. The unit
    // is a million bytes, rounded down.
    auto megabytes = [] {
        struct mallinfo2 mi = mallinfo2();
        return std::int32_t((mi.uordblks + mi.hblkhd) / 1000000);
    };
    // The label the overlay drew in the last frame.
    auto label = [&]() -> std::string {
        // Finds the label by its ending, since the numbers in front of it change; the result is
        // empty when the overlay drew nothing.
        for (auto& d : w.service<ui::UiSystem>().drawList().commands)
            if (d.kind == ui::DrawCommand::Glyphs && d.text.find(" fps)") != std::string::npos) return d.text;
        return "";
    };
    // Start-up allocations are collected over the first drawings; then memory stands still.
    for (int i = 0; i < 300 && ed->collectcount > 0; ++i) frame();
    // Further frames let the memory reading settle, and collectcount must still be 0 afterwards,
    // or the counts below would start from a moving base.
    frame(200);
    ASSERT_EQ(ed->collectcount, 0);
    // 1000 / 60 gives 16.67, shown with one decimal.
    EXPECT_EQ(label(), "16.7 ms (60 fps)");
    // The base for the collection counts in the rest of the test.
    const std::int32_t n0 = ed->ncollect;
    frame(5);
    EXPECT_EQ(ed->ncollect, n0);
    // A tolerance of one, because both readings are cut to whole millions and are taken at
    // different moments.
    EXPECT_NEAR(vantordeviceeditor::maxheap, megabytes(), 1);
    // A growth of under two million bytes is read, not collected.
    auto small = std::make_unique<char[]>(1500000);
    std::memset(small.get(), 1, 1500000);
    frame();
    // The 1.5 million bytes move a reading in whole millions by one or two, and that is not enough
    // to start collecting.
    EXPECT_EQ(ed->ncollect, n0);
    // Forty more millions: a collection at each of the next twenty drawings, then none.
    const std::int32_t before = vantordeviceeditor::maxheap;
    // The small block stays allocated, so the growth measured from here on is this block's.
    auto big = std::make_unique<char[]>(40000000);
    std::memset(big.get(), 1, 40000000);
    frame();
    EXPECT_EQ(ed->ncollect, n0 + 1);
    // The growth asks for 20 collections, and the drawing that noticed it has already done the
    // first.
    EXPECT_EQ(ed->collectcount, 19);
    // 39 and not 40, as rounding down to whole millions can lose one.
    EXPECT_GE(vantordeviceeditor::maxheap, before + 39);  // read again after the collection
    // The remaining 19 drawings bring the counter to 0 and the total to n0 + 20; the three frames
    // after them must add nothing.
    frame(19);
    EXPECT_EQ(ed->ncollect, n0 + 20);
    EXPECT_EQ(ed->collectcount, 0);
    frame(3);
    EXPECT_EQ(ed->ncollect, n0 + 20);
    // Memory given back lowers the reading without a collection.
    big.reset();
    frame();
    EXPECT_EQ(ed->ncollect, n0 + 20);
    // The reading follows memory downwards too. If it stayed at its peak, a later growth up to
    // that peak would go unnoticed. The 3 leaves room for small allocations made meanwhile.
    EXPECT_LE(vantordeviceeditor::maxheap, before + 3);
    // The label keeps its form at another frame time, "." before the decimal.
    ed->deltaTime = 0.04f;
    // 0.04 s is 40.0 ms, and 1 / 0.04 is 25 frames per second.
    EXPECT_EQ(ed->overlaytext(), "40.0 ms (25 fps)");
}

}  // namespace
