// The interface editor of a block-interface part, driven as a user drives it: the inspector's button opens
// it, keys type the script, frames let the clock run, the tool bar's drop-down picks the script's language.
#include <gtest/gtest.h>

#include "tests/deviceeditor/editoruser.h"
#include "blocks/zeravura.h"
#include "components/scratchinterface.h"
#include "core/msubsystem.h"
#include "core/props.h"
#include "core/uiprop.h"
#include "core/vantordeviceeditor.h"
#include "core/vantormain.h"
#include "python/adb.h"
#include "engine/core/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/codeeditor.h"
#include "engine/widgets/messagebox.h"
#include "localisation/language.h"
#include "python/ipython.h"

namespace {

using namespace eng;

struct InterfaceEditor : EditorUser {
    void SetUp() override {
        w.makeCurrent();
        language::newlang = "fr";
        openeditor();
    }
    void TearDown() override { language::newlang = "fr"; }

    midevice* device() { return vantordeviceeditor::mdevices.at(0).o->get<midevice>(); }
    scratchinterface* part() {
        for (auto& d : vantordeviceeditor::mdevices)
            if (auto* s = d.o ? d.o->get<scratchinterface>() : nullptr) return s;
        return nullptr;
    }
    int indexof(const std::string& internalname) {
        for (std::size_t i = 0; i < vantordeviceeditor::mdevices.size(); ++i)
            if (auto* m = vantordeviceeditor::mdevices[i].o->get<msubsystem>(); m && m->internalname == internalname)
                return int(i);
        return -1;
    }
    // A body with the interface part under it, and the parts given after it (under the body too).
    void build(std::vector<std::string> more = {}) {
        place("body.body");
        pick(0);
        place("interface.blocks");
        for (auto& m : more) {
            pick(0);
            place(m);
        }
        frame(12);
    }
    // Picks the interface part (listed part i, or the first one) in the tree and presses its button.
    void open(int i = -1) {
        pick(i >= 0 ? i : indexof("interface.blocks"));
        frame(3);
        Object* b = nullptr;
        Object* content = ed->inspect->findPath("Viewport/Content");
        ASSERT_NE(content, nullptr);
        content->walk([&](Object& o) {
            if (o.name() == "interface" && o.get<ui::Button>()) b = &o;
            return b == nullptr;
        });
        ASSERT_NE(b, nullptr) << "no interface button";
        // Brought into view with the wheel first.
        Object* vp = ed->inspect->findChild("Viewport");
        for (int i = 0; i < 20; ++i) {
            glm::vec4 v = ui::rectOf(*vp).screenRect(), r = ui::rectOf(*b).screenRect();
            if (r.y >= v.y && r.y + r.w <= v.y + v.w) break;
            in().injectMouseMove(centre(*vp));
            in().injectScroll(r.y < v.y ? -1.0f : 1.0f);
            frame();
        }
        click(*b);
        frame();
        ASSERT_TRUE(ed->ieditor->activeSelf());
    }
    // Clicks the code, selects all and types the text over it.
    void typescript(const std::string& text) {
        click(ed->codeeditor->object());
        in().injectKeyDescription("ctrl+a");
        frame();
        in().injectText(text);
        frame();
    }
    // Frames until the palette is shown (a run done and collected).
    void waitpalette(int max = 300) {
        for (int i = 0; i < max; ++i) {
            if (ed->iescratchrender->activeSelf() && ed->waitpythonend == 0 && ed->pleaseinterfaceblockdefchange == 0)
                return;
            frame();
        }
        FAIL() << "no palette; console: " << ed->interfaceconsole->text();
    }
    ipython& runner() { return *ed->IPYforscratckblockdef; }
    void closeeditor() {
        click(*ed->ieditor->findChild("closeieditor"));
        frame();
    }
};

TEST(InterfaceEditorTexts, CategoryAndBlockLinesFromTheDeclarations) {
    using ed = vantordeviceeditor;
    ed::catlist = {"Robot", "Capteurs"};
    ed::catcol = {0xFF6699, 0};
    // Blocks across both categories: ids follow the block order, not the category.
    ed::blklist = {0, 1, 0};
    ed::blktype = {0, 1, 2};
    ed::blkbkcol = {0xFF00FF, 0x1A, 0xFFFFFF};
    ed::blktxcol = {0, 0xFFFFFF, 0xABC};
    ed::itemlist = {"avancer", "distance ", "{V:10}", "{B}", " cm"};
    ed::itemblk = {0, 1, 1, 2, 1};
    std::string cats, blocks;
    ed::interfacetexts(cats, blocks);
    EXPECT_EQ(cats, "Robot#1#FF6699\r\nCapteurs#2#0");
    EXPECT_EQ(blocks,
              "regular#1#20000001#avancer#FF00FF#0\r\n"
              "value#2#20000002#distance {V:10} cm#1A#FFFFFF\r\n"
              "bvalue#1#20000003#{B}#FFFFFF#ABC");
    Quenlet::AdbFunction::clearLists();
    ed::interfacetexts(cats, blocks);
    EXPECT_EQ(cats, "");
    EXPECT_EQ(blocks, "");
}

TEST_F(InterfaceEditor, PreludeFollowsTheDeviceNameAndItsParts) {
    build({"wheel.wheel"});
    part()->scratchblockname = "c = adb.addcat('A')";
    // No device name: the stored script alone.
    device()->devicename = "";
    open();
    EXPECT_EQ(ed->codeeditor->text(), "c = adb.addcat('A')");
    closeeditor();
    EXPECT_EQ(part()->scratchblockname, "c = adb.addcat('A')");
    EXPECT_FALSE(ed->ieditor->activeSelf());

    // Named: the wheel's function in front, and the whole text stored back on close.
    device()->devicename = "Mon Robot";
    open();
    const std::string wheel = "# monrobot.setpower(<puissance (de -100 à 100)>)\n";
    EXPECT_EQ(ed->codeeditor->text(), wheel + "\r\nc = adb.addcat('A')");
    closeeditor();
    EXPECT_EQ(part()->scratchblockname, wheel + "\r\nc = adb.addcat('A')");
    EXPECT_TRUE(ed->changed);
    // Opened again: it already begins with the prelude, so it is shown as stored.
    open();
    EXPECT_EQ(ed->codeeditor->text(), wheel + "\r\nc = adb.addcat('A')");
    closeeditor();

    // A led added: the new prelude goes in front of the stored text, which keeps the old one.
    pick(0);
    place("led.onecolor");
    frame(12);
    open();
    const std::string led = "# monrobot.turnlight(<stat (true or false)>)\n";
    EXPECT_EQ(ed->codeeditor->text(), wheel + led + "\r\n" + wheel + "\r\nc = adb.addcat('A')");
    closeeditor();
}

TEST_F(InterfaceEditor, TypingPostponesTheRunUntilASecondAfterTheLastKey) {
    build();
    open();
    waitpalette();  // the opening's run
    const std::int32_t runs = runner().runpythoncount;
    click(ed->codeeditor->object());
    // A key every half second for three seconds: no run meanwhile.
    for (int k = 0; k < 6; ++k) {
        in().injectText("#");
        frame(30);
        EXPECT_EQ(runner().runpythoncount, runs) << k;
        EXPECT_EQ(ed->waitpythonend, 0) << k;
    }
    // 0.5 s after the last key: still waiting; past the second: run.
    frame(24);
    EXPECT_EQ(ed->waitpythonend, 0);
    EXPECT_EQ(runner().runpythoncount, runs);
    frame(12);
    waitpalette();
    EXPECT_GT(runner().runpythoncount, runs);
}

TEST_F(InterfaceEditor, ThePaletteShowsTheDeclaredBlocksAndTheLanguageOfTheDropDown) {
    build();
    open();
    typescript(
        "c = adb.addcat('[FR]Robot[EN]Robot EN', 'FF6699')\n"
        "d = adb.addcat('Sons')\n"
        "b = adb.addregularblk(d)\n"
        "adb.addstring(b, 'bip')\n"
        "b = adb.addvalueblk(c, '1A')\n"
        "adb.addstring(b, '[FR]avancer[EN]forward')\n"
        "adb.addvalue(b, 10)\n");
    waitpalette();
    ASSERT_EQ(zeravura::_iScs.size(), 2u);
    EXPECT_EQ(zeravura::_iScs[0].name, "Robot");
    ASSERT_EQ(zeravura::iSis.size(), 2u);
    // Ids follow the declaration order whatever the category.
    EXPECT_EQ(zeravura::iSis[0].id, 0x20000001u);
    EXPECT_EQ(zeravura::iSis[1].id, 0x20000002u);
    EXPECT_EQ(zeravura::iSis[1].name, "avancer{V:10}");
    EXPECT_EQ(language::newlang, "fr");

    // English in the tool bar's drop-down: run at the next frame, in English, then French again.
    auto* dd = ed->languageselection;
    click(dd->object());
    Object* list = dd->object().findChild("Dropdown List");
    ASSERT_NE(list, nullptr);
    Object* content = list->findPath("Viewport/Content");
    ASSERT_NE(content, nullptr);
    in().injectMouseMove(centre(*content->child(2)));
    frame();
    in().injectMouseButton(0, true);
    frame();
    in().injectMouseButton(0, false);
    frame();
    EXPECT_EQ(dd->value(), 1);
    // The run starts at the next frame and lasts a frame or two: the drop-down's language meanwhile.
    for (int i = 0; i < 3 && ed->waitpythonend == 0; ++i) frame();
    EXPECT_EQ(ed->waitpythonend, 1);
    EXPECT_EQ(language::newlang, "en");
    waitpalette();
    EXPECT_EQ(zeravura::_iScs[0].name, "Robot EN");
    EXPECT_EQ(zeravura::iSis[1].name, "forward{V:10}");
    EXPECT_EQ(language::newlang, "fr");

    // Closing empties the palette and keeps the user's language.
    closeeditor();
    EXPECT_TRUE(zeravura::_iScs.empty());
    EXPECT_TRUE(zeravura::iSis.empty());
    EXPECT_TRUE(vantordeviceeditor::catlist.empty());
    EXPECT_FALSE(ed->iescratchrender->activeSelf());
    EXPECT_EQ(language::newlang, "fr");
    EXPECT_NE(part()->scratchblockname.find("adb.addstring(b, 'bip')"), std::string::npos);
}

TEST_F(InterfaceEditor, AFailingScriptShowsItsErrorAndWhatItDeclaredBefore) {
    build();
    open();
    typescript(
        "c = adb.addcat('A')\n"
        "b = adb.addregularblk(c)\n"
        "adb.addstring(b, 'un')\n"
        "nothere()\n"
        "adb.addregularblk(c)\n");
    waitpalette();
    EXPECT_NE(ed->interfaceconsole->text().find("line4"), std::string::npos) << ed->interfaceconsole->text();
    ASSERT_EQ(zeravura::_iScs.size(), 1u);
    ASSERT_EQ(zeravura::iSis.size(), 1u);
    EXPECT_EQ(zeravura::iSis[0].name, "un");
    EXPECT_EQ(language::newlang, "fr");

    // A script that does not compile ends too: its error, an empty palette.
    typescript("c = adb.addcat('A'\n");
    waitpalette();
    EXPECT_FALSE(ed->interfaceconsole->text().empty());
    EXPECT_TRUE(zeravura::_iScs.empty());
    EXPECT_FALSE(vantormain::inpythonedit);
    closeeditor();
}

TEST_F(InterfaceEditor, TheScriptGoesToThePartItWasOpenedOnAndLeavingRestoresTheLanguage) {
    build();
    open();
    typescript("c = adb.addcat('A')\n");
    // The user clicks into the scene (nothing selected) and closes: the script is kept.
    ed->kit->clearSelection();
    frame(2);
    closeeditor();
    EXPECT_EQ(part()->scratchblockname, "c = adb.addcat('A')\n");

    // A second interface part opened while the first one's editor is open: each keeps its own script.
    pick(0);
    place("interface.blocks");
    frame(12);
    const int first = indexof("interface.blocks");
    int second = -1;
    for (std::size_t i = 0; i < vantordeviceeditor::mdevices.size(); ++i)
        if (int(i) != first && vantordeviceeditor::mdevices[i].o->get<scratchinterface>()) second = int(i);
    ASSERT_GE(second, 0);
    open();  // the first
    typescript("d = adb.addcat('B')\n");
    open(second);
    EXPECT_EQ(ed->codeeditor->text(), "");
    closeeditor();
    EXPECT_EQ(part()->scratchblockname, "d = adb.addcat('B')\n");
    ed->kit->clearSelection();
    frame(2);

    // A run in English in progress when the editor is left: French again.
    pick(indexof("interface.blocks"));
    open();
    ed->languageselection->setValue(1);
    frame();
    ASSERT_EQ(language::newlang, "en");
    ed->changed = false;
    click(*ed->toolbox->findChild("Quit"));
    frame(2);
    EXPECT_EQ(language::newlang, "fr");
    EXPECT_FALSE(vantormain::inpythonedit);
}

}  // namespace

namespace {

// Quit with the editor still open: what was typed is an edit of the device, so the warning comes and the
// part holds the script.
TEST_F(InterfaceEditor, QuitWithTheEditorOpenWarnsAndKeepsTheTypedScript) {
    build();
    open();
    waitpalette();
    ed->changed = false;  // as just after a save
    typescript("c = adb.addcat('A')\n");
    click(*ed->toolbox->findChild("Quit"));
    frame(2);
    EXPECT_EQ(part()->scratchblockname, "c = adb.addcat('A')\n");
    EXPECT_TRUE(ed->changed);
    bool warned = false;
    for (auto* b : w.allOfType<widgets::MessageBox>()) warned |= b->object().activeInHierarchy();
    EXPECT_TRUE(warned);
    EXPECT_FALSE(w.allOfType<vantordeviceeditor>().empty());  // still in the editor
}

}  // namespace
