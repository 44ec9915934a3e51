// The device editor's undo, storage and banners in the scene the application builds, driven by pointer and
// key events; the service's answers are put into the client's slots as the network would land them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/deviceeditor/editoruser.h"
#include "components/partlibrary.h"
#include "components/subbasicbody.h"
#include "core/msubsystem.h"
#include "core/vantordeviceeditor.h"
#include "core/vantormainmenustate.h"
#include "deviceeditor/deviceeditorscene.h"
#include "deviceeditor/kitadjust.h"
#include "core/msystem.h"
#include <tuple>
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/kit/editkit.h"
#include "engine/kit/library.h"
#include "engine/kit/libraryview.h"
#include "engine/net/http.h"
#include "engine/render/rendersystem.h"
#include "engine/render/texture.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/recttransform.h"
#include "engine/widgets/filedialog.h"
#include "engine/widgets/messagebox.h"
#include "engine/widgets/treeview.h"
#include "localisation/language.h"
#include "storage/lands.h"
#include "storage/misystems.h"
#include "storage/stringcompressor.h"
#include "storage/xyz.h"

namespace {

using namespace eng;

// Lines the editor's trace hook reports, in order. It sits at namespace scope so that a lambda
// without captures can fill it; SetUp empties it, and tests that repeat a save or a load clear it
// so an earlier banner is not read as the new one.
std::vector<std::string> said;

// Requests stay in flight: the test lands the answers itself.
struct HeldTransport : net::HttpTransport {
    // Ids count up from 1, so two requests cannot share one and 0 is not handed out.
    int started = 0;
    net::RequestId start(net::HttpRequest) override { return net::RequestId(++started); }
    void poll() override {}
    // With no request finishing and take() giving nothing, the client cannot complete a call by
    // itself. A slot changes only when a test writes its answer and phase.
    bool finished(net::RequestId) const override { return false; }
    std::optional<net::HttpResponse> take(net::RequestId) override { return std::nullopt; }
    void cancel(net::RequestId) override {}
    float progress(net::RequestId) const override { return 0; }
};

struct DeviceEditorStorage : EditorUser {
    HeldTransport net;
    void SetUp() override {
        w.makeCurrent();
        language::newlang = "fr";
        said.clear();
        // The user name and the vignette are statics that outlive the fixture. They are reset here
        // and again in TearDown so that neither an earlier suite nor this one leaks a group name
        // or an icon into the next test.
        vantormainmenustate::subusername.clear();
        subbasicbody::vignette = nullptr;
        vantordeviceeditor::trace = [](const std::string& l) { said.push_back(l); };
        openeditor();
        ed->xyz->settransport(&net);
        // The slots' phases are set to idle after the transport is swapped, so a phase left over
        // from an earlier test or from the opening does not count as a request in flight or an
        // answer to read.
        for (int s : {18, 19, 20, 25}) ed->xyz->phaseref(s) = 0;
    }
    void TearDown() override {
        vantordeviceeditor::trace = nullptr;
        vantormainmenustate::subusername.clear();
        subbasicbody::vignette = nullptr;
    }
    using EditorUser::click;
    // Turns a failed lookup into a test failure instead of a null dereference. The assertion only
    // leaves this helper, so the test itself runs on. The using line above is needed because this
    // overload would otherwise hide the base class's click.
    void click(Object* o) {
        ASSERT_NE(o, nullptr);
        click(*o);
    }
    // Fails when the button is hidden as well as when it is missing. A banner hides the whole tool
    // bar, so a test that presses a tool after one has to let it fall first with settle().
    void tool(const std::string& name) {
        Object* b = ed->toolbox->findChild(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->activeInHierarchy()) << name;
        click(*b);
    }
    // The library item's preview button, clicked.
    void place(const std::string& internalname) {
        // The search fills in both the library and the item's place in it. The library is made
        // active and given two frames to lay out its buttons, because the item number is then used
        // as the child index of the button to click.
        auto& libs = ed->kit->libraries();
        int l = -1, item = -1;
        ASSERT_TRUE(deviceeditorscene::findinternal(libs, internalname, l, item)) << internalname;
        libs.setActive(l);
        frame(2);
        click(*ed->libraryview->buttonParent()->child(item));
    }
    // The banner shown last once the queue has run out.
    int banner() {
        // Waiting first matters: with several banners queued, the last traced one is only known
        // once the queue is empty. Use lastbanner() to look while a banner is still up.
        settle();
        return lastbanner();
    }
    int lastbanner() {
        // Reads the trace backwards, so the newest banner wins. The prefix "banner " is 7
        // characters long and atoi stops at the first character that is not a digit, so "banner 3
        // text" gives 3. With no banner traced the result is -1.
        for (auto it = said.rbegin(); it != said.rend(); ++it)
            if (it->rfind("banner ", 0) == 0) return std::atoi(it->c_str() + 7);
        return -1;
    }
    widgets::MessageBox* topbox() {
        // Keeps the last active box found, or null when none is shown; tests use the null to check
        // that no question was asked.
        widgets::MessageBox* top = nullptr;
        for (auto* b : w.allOfType<widgets::MessageBox>())
            if (b->object().activeInHierarchy()) top = b;
        return top;
    }
    void answerbox(const std::string& label) {
        auto* b = topbox();
        ASSERT_NE(b, nullptr);
        // Buttons are found by their visible text, so the label must be in the current language,
        // such as "Oui" in French. Returning from inside the loop is what skips the failure below.
        for (Object* o : b->buttonObjects())
            if (auto* t = o->getInChildren<ui::Text>(true); t && t->text() == label) return click(*o);
        FAIL() << "no button " << label;
    }
    Object* dialogpart(const std::string& name) {
        if (!widgets::FileDialog::isOpen(w)) return nullptr;
        // The search starts at the parent of the name field and goes down through its children
        // with an explicit stack. Inactive objects of the same name are passed over. A closed
        // dialog or a missing field gives null, which click(Object*) reports.
        auto* field = widgets::FileDialog::get(w).nameField();
        if (!field) return nullptr;
        std::vector<Object*> todo{field->object().parent()};
        while (!todo.empty()) {
            Object* o = todo.back();
            todo.pop_back();
            if (o->name() == name && o->activeInHierarchy()) return o;
            for (Object* c : o->children()) todo.push_back(c);
        }
        return nullptr;
    }
    // The list answer, landed as the service would send it.
    void landlist(const std::string& answer) {
        // The answer is stored before the phase changes, because the phase is what tells the
        // editor there is something to read. The two frames let it notice and act. A download
        // works the same way, with its bytes in slot 19 and phase 4 instead of 3.
        ed->xyz->answer20 = answer;
        xyz::phase20 = 3;
        frame(2);
    }
    void landdownload(const Bytes& b) {
        ed->xyz->data19 = b;
        xyz::phase19 = 4;
        frame(2);
    }
    // Frames until no banner is shown (at most 10 s).
    void settle() {
        // A negative msg means no banner. The loop gives up after 600 frames without failing, so a
        // banner that is stuck shows up in the caller's next check.
        for (int i = 0; i < 600 && ed->msg >= 0; ++i) frame();
    }
    static std::shared_ptr<Texture2D> picture() {
        auto t = std::make_shared<Texture2D>(100, 100);
        std::vector<Color32> px(10000);
        // The casts wrap at 256, which gives varied channels: pixel 300 becomes {44, 3, 52, 255}.
        // Each call builds a new texture with the same pixels, so tests compare pixels when the
        // picture has gone through text and pointers when it must be the same object.
        for (int i = 0; i < 10000; ++i) px[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(i / 100), std::uint8_t(7 * i), 255};
        t->setPixels32(px);
        return t;
    }
};

TEST_F(DeviceEditorStorage, UndoBringsTheDeviceBackAndKeepsItsIcon) {
    auto icon = picture();
    subbasicbody::vignette = icon;
    place("body.body");
    frame(15);
    // The body has to be selected for the LED to land under it; a placement with nothing selected
    // makes another top device.
    click(*treeitem("0"));
    place("led.onecolor");
    frame(15);
    ASSERT_EQ(vantordeviceeditor::mdevices.size(), 2u);
    EXPECT_EQ(ed->undos.size(), 2u);  // before the body, before the LED
    tool("Undo");
    EXPECT_EQ(vantordeviceeditor::mdevices.size(), 1u);
    EXPECT_FALSE(ed->changed);
    EXPECT_EQ(subbasicbody::vignette, icon);  // the next save still uploads it
    tool("Undo");
    EXPECT_TRUE(vantordeviceeditor::mdevices.empty());
    // With both records used up the stack is empty, and the button goes away.
    EXPECT_FALSE(ed->toolbox->findChild("Undo")->activeSelf());
}

TEST_F(DeviceEditorStorage, ADeletionIsRecordedAndCanBeUndone) {
    place("body.body");
    frame(15);
    click(*treeitem("0"));
    place("led.onecolor");
    frame(15);
    click(*treeitem("1"));
    // Placing parts has already marked the device changed. Clearing the flag here makes the check
    // below prove that the deletion sets it.
    ed->changed = false;
    // The two placements left 2 records, so the deletion makes 3 and undoing it brings the count
    // back to 2.
    const auto before = ed->undos.size();
    tool("Delete");
    EXPECT_TRUE(ed->changed);
    EXPECT_EQ(ed->undos.size(), before + 1);
    frame(12);
    ASSERT_EQ(vantordeviceeditor::mdevices.size(), 1u);
    tool("Undo");
    // The LED is back under the body; the placement before it is still on the stack.
    ASSERT_EQ(vantordeviceeditor::mdevices.size(), 2u);
    EXPECT_EQ(vantordeviceeditor::mdevices[1].parent, 0);
    EXPECT_EQ(ed->undos.size(), before);
}

TEST_F(DeviceEditorStorage, PlayAndStopPutThePosesBackEvenRightAfterADeletion) {
    place("body.body");
    frame(15);
    click(*treeitem("0"));
    place("led.onecolor");
    frame(15);
    click(*treeitem("1"));
    // The pointer is taken before the deletion, because the device list is empty for some frames
    // afterwards and could not supply it.
    Object* body = vantordeviceeditor::mdevices.at(0).o.get();
    tool("Delete");
    frame(2);  // the list is rebuilt only ten frames after a deletion
    ASSERT_TRUE(vantordeviceeditor::mdevices.empty());

    // This is the pose that Stop must restore. It is set while the list is empty, so the check
    // fails if Play gathers the poses from the list rather than from the devices in the scene.
    body->transform().setPosition({0.5f, 0.3f, 0});
    tool("Play");
    EXPECT_TRUE(w.autoSimulation());
    EXPECT_TRUE(ed->playing->activeSelf());
    EXPECT_FALSE(ed->stopped->activeSelf());
    // Counted after Play, so only the edit made during the trial can change the number.
    const auto undos = ed->undos.size();
    body->transform().setPosition({3, 2, 1});
    ed->setchanged();  // an edit while trying is not recorded
    EXPECT_EQ(ed->undos.size(), undos);
    tool("Stop");
    EXPECT_FALSE(w.autoSimulation());
    EXPECT_NEAR(body->transform().position().x, 0.5f, 1e-4);
    EXPECT_NEAR(body->transform().position().y, 0.3f, 1e-4);
}

TEST_F(DeviceEditorStorage, BannersRiseOneAtATimeAndGiveInteractionBackOnlyWithoutADialog) {
    ed->msgs[3]->getInChildren<ui::Text>(true)->setText("before");
    ed->showmsg(vantordeviceeditor::MSG_SAVEOK, 0.1f, "un");
    ed->showmsg(vantordeviceeditor::MSG_SAVEERR, 0.1f, "deux");
    frame();
    EXPECT_EQ(ed->msg, vantordeviceeditor::MSG_SAVEOK);
    EXPECT_TRUE(vantordeviceeditor::interactdisabled);
    EXPECT_FALSE(ed->toolbox->activeSelf());
    // The wait ends as soon as msg leaves the first code, and the next line expects the second
    // code at once: the queue passes from one banner to the next without going through -1.
    for (int i = 0; i < 200 && ed->msg == vantordeviceeditor::MSG_SAVEOK; ++i) frame();
    EXPECT_EQ(ed->msg, vantordeviceeditor::MSG_SAVEERR);
    EXPECT_EQ(ed->msgs[3]->getInChildren<ui::Text>(true)->text(), "before");  // a waiting panel keeps its text
    settle();
    EXPECT_FALSE(vantordeviceeditor::interactdisabled);
    EXPECT_TRUE(ed->toolbox->activeSelf());
    // With a save dialog open, the falling banner leaves the scene locked.
    ed->insavedlg = true;
    ed->showmsg(vantordeviceeditor::MSG_LOADOK, 0.1f, "");
    settle();
    EXPECT_TRUE(vantordeviceeditor::interactdisabled);
}

TEST_F(DeviceEditorStorage, ABannerWithoutATextShowsItsCaption) {
    // What the user reads on the banner in front: its text, or its caption when it came without one.
    auto shown = [&](int code) -> std::string {
        // Banners wait in a queue, so the wanted one may still be behind another. The wait is
        // bounded, and the check after it reports a code that did not come up.
        for (int i = 0; i < 600 && ed->msg != code; ++i) frame();
        EXPECT_EQ(ed->msg, code);
        Object* p = ed->msgs.at(std::size_t(code)).get();
        frame(3);
        EXPECT_TRUE(p->activeInHierarchy()) << code;
        std::string got;
        // Joins every visible, non-empty text with "+". A panel showing both its own text and its
        // caption would give two parts and fail the comparison, so this also proves that only one
        // of them is shown.
        p->walk([&](Object& o) {
            if (auto* t = o.get<ui::Text>(); t && o.activeInHierarchy() && !t->text().empty())
                got += (got.empty() ? "" : "+") + t->text();
            return true;
        });
        return got;
    };
    tool("Load");
    EXPECT_EQ(shown(vantordeviceeditor::MSG_LOADING), "Chargement de la liste des systèmes");
    // The list lands while the loading banner is up: the received banner waits behind it.
    landlist("*OKI*R1%d%5%42%%;");
    EXPECT_EQ(shown(vantordeviceeditor::MSG_LOADOK), "Chargement réussi");
    ASSERT_TRUE(widgets::FileDialog::isOpen(w));
    settle();
    click(dialogpart("Cancel"));
    settle();
    tool("Load");
    landlist("*NO3*");
    EXPECT_EQ(shown(vantordeviceeditor::MSG_LOADERR), "Échec du chargement");
}

TEST_F(DeviceEditorStorage, SaveThroughTheDialogSendsTheDevice) {
    place("body.body");
    frame(3);
    tool("Save");
    EXPECT_EQ(lastbanner(), vantordeviceeditor::MSG_LOADING);
    EXPECT_TRUE(ed->xyz->busy(20));
    // Records end with ';' and their fields are split by '%'. "broken" has a single field and
    // "%%%" has only empty ones; neither makes a row, so R1 is the only name listed.
    landlist("*OKI*R1%1700000000000%7%12%%;broken;%%%;");
    ASSERT_TRUE(widgets::FileDialog::isOpen(w));
    EXPECT_EQ(widgets::FileDialog::get(w).listedNames(), (std::vector<std::string>{"R1"}));
    settle();
    click(dialogpart("Name"));
    in().injectText("R2");
    frame();
    click(dialogpart("Select"));
    EXPECT_FALSE(ed->insavedlg);
    // The dialog closes first and the request goes out some frames later, so the test waits for
    // slot 18 to become busy instead of counting frames.
    for (int i = 0; i < 30 && !ed->xyz->busy(18); ++i) frame();
    EXPECT_TRUE(ed->xyz->busy(18));
    EXPECT_EQ(ed->lastsavedevicefilename, "R2");
    ed->xyz->answer18 = "*OKI*";
    xyz::phase18 = 3;
    frame(2);
    EXPECT_EQ(banner(), vantordeviceeditor::MSG_SAVEOK);
    EXPECT_TRUE(ed->changed);  // saving leaves it set
}

TEST_F(DeviceEditorStorage, AGroupPupilSavesOnlyUnderTheGroupName) {
    vantormainmenustate::subusername = "g1:anna";
    place("body.body");
    frame(3);
    // The bare name is refused and the one starting with the group's "g1:" goes through. The
    // refused try comes first, so the second also shows that a refusal does not block the next
    // save.
    for (const std::string name : {"anna", "g1:anna"}) {
        said.clear();
        tool("Save");
        landlist("*OKI*");
        settle();
        click(dialogpart("Name"));
        in().injectText(name);
        frame();
        click(dialogpart("Select"));
        // Waits on the pending save rather than on slot 18, since a refused name makes no request
        // and the slot would stay idle.
        for (int i = 0; i < 30 && ed->pleasedosave; ++i) frame();
        if (name == "anna") {
            ASSERT_NE(topbox(), nullptr);
            EXPECT_EQ(topbox()->text, "Le nom de votre fichier doit obligatoirement commencer par le nom de votre groupe: g1:");
            EXPECT_FALSE(ed->xyz->busy(18));
            answerbox("OK");
            settle();
            EXPECT_EQ(banner(), vantordeviceeditor::MSG_SAVEERR);
        } else {
            EXPECT_EQ(topbox(), nullptr);
            EXPECT_TRUE(ed->xyz->busy(18));
        }
    }
}

TEST_F(DeviceEditorStorage, RefusedSaveNames) {
    // Besides the empty name, the refused characters include ';' and '*', which mark the end of a
    // record and the status in the service's list answers. A colon must stay allowed because group
    // names contain one.
    for (auto [name, ok] : std::vector<std::pair<std::string, bool>>{
             {"R1", true}, {"g1:anna", true}, {"", false}, {"a;b", false}, {"a*b", false}, {"{x", false},
             {"x}", false}, {"l'a", false}, {"\"q\"", false}}) {
        ed->filename2->setText(name);
        // No frame runs between setting the text and this check, so the button has to follow the
        // field's change directly.
        EXPECT_EQ(ed->filesaveok->activeSelf(), ok) << name;
    }
}

TEST_F(DeviceEditorStorage, DropDownListsReadRecordByRecord) {
    // Mode 0 loads through the panel with the drop-down instead of the file dialog.
    ed->loaddlgmode = 0;
    tool("Load");
    EXPECT_TRUE(ed->fileloaddlg->activeSelf());
    // An empty name still makes an entry when ';' ends it; fields past the sixth are dropped.
    landlist("*OKI*a\tx%d1%5%11%cat%ICON%extra;%d2%5%12;b%d3%6%13%%");
    // The second to fourth fields go to lists 2, 3 and 6, the fifth to 4 and the sixth to 5.
    // "extra" is a seventh field and is lost. The last record has no ';' but still counts, and
    // absent fields are stored as empty strings so that all the lists keep the same length and one
    // index reads a whole entry.
    EXPECT_EQ(ed->lddoptions, (std::vector<std::string>{"a\tx", "", "b"}));
    EXPECT_EQ(ed->lddoptions2, (std::vector<std::string>{"d1", "d2", "d3"}));
    EXPECT_EQ(ed->lddoptions3, (std::vector<std::string>{"5", "5", "6"}));
    EXPECT_EQ(ed->lddoptions6, (std::vector<std::string>{"11", "12", "13"}));
    EXPECT_EQ(ed->lddoptions4, (std::vector<std::string>{"cat", "", ""}));
    EXPECT_EQ(ed->lddoptions5, (std::vector<std::string>{"ICON", "", ""}));
    EXPECT_EQ(ed->ldd->options.size(), 3u);
    EXPECT_EQ(ed->filename->text(), "a");  // the first entry, before its tab
    EXPECT_EQ(ed->icon, "ICON");
    EXPECT_TRUE(ed->fileloadok->activeSelf());
}

TEST_F(DeviceEditorStorage, BadListAnswersAndDownloadsReportAnErrorAndLeaveTheSceneEmpty) {
    tool("Load");
    landlist("*NO3*");
    EXPECT_EQ(banner(), vantordeviceeditor::MSG_LOADERR);
    EXPECT_FALSE(widgets::FileDialog::isOpen(w));
    Bytes stream = lands::objectstobytes({});
    Bytes half;
    {
        // The body is built in a world of its own so that the editor's scene stays empty for the
        // checks below. The fixture's world is made current again before the other one is
        // destroyed.
        World other;
        other.makeCurrent();
        std::string why;
        Object* b = partlibrary::instantiate(other, "body.body", nullptr, why);
        half = lands::objectstobytes({b});
        half.resize(half.size() / 2);
        w.makeCurrent();
    }
    const std::vector<std::pair<const char*, Bytes>> cases{
        {"empty", {}},
        {"not deflate", Bytes{0xff, 0xfe, 0x01, 0x02}},
        {"deflate of no stream", StringCompressor::Compress(Bytes{'h', 'e', 'l', 'l', 'o'})},
        {"a stream of no object", StringCompressor::Compress(stream)},
        {"a cut stream", StringCompressor::Compress(half)},
    };
    // Each case gets one step further in before it fails: no bytes, bytes that do not decompress,
    // text that is not a stream, a stream with nothing in it, and one that breaks off halfway. The
    // trace is cleared so that each case must raise its own banner.
    for (const auto& [what, bytes] : cases) {
        said.clear();
        landdownload(bytes);
        EXPECT_EQ(banner(), vantordeviceeditor::MSG_LOADERR) << what;
        EXPECT_TRUE(vantordeviceeditor::mdevices.empty()) << what;
        EXPECT_TRUE(ed->gettopdevices().empty()) << what;
        settle();
    }
}

TEST_F(DeviceEditorStorage, IconTextRoundTripsAndHostileTextsGiveNoIcon) {
    auto pic = picture();
    const std::string text = misystems::encodeicon(*pic);
    auto back = misystems::readicon(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getPixels32(), pic->getPixels32());
    auto hexof = [](std::size_t n, char c) { return std::string(n, c); };
    // Overwrites only the 4-byte length in front, so the declared size and the real content
    // disagree: declared(60000, 600 digits) announces 60,000 and unpacks to 600.
    auto declared = [](std::int32_t n, const std::string& body) {
        // Base64 of (int32 LE n + a GZip member of body), as CompressString writes it.
        std::string t = StringCompressor::CompressString(body);
        auto raw = *StringCompressor::fromBase64(t);
        std::memcpy(raw.data(), &n, 4);
        return StringCompressor::toBase64(raw);
    };
    // A 100 x 100 picture at six hexadecimal digits a pixel takes 60,000 digits, so 59,994 is one
    // pixel short. The "G" case has the right length and fails on its last digit alone.
    const std::vector<std::pair<const char*, std::string>> hostile{
        {"59,994 digits", StringCompressor::CompressString(hexof(59994, 'A'))},
        {"declares 2^31-1", declared(0x7fffffff, "AB")},
        {"declares 60,000 holds fewer", declared(60000, hexof(600, 'A'))},
        {"not hexadecimal", StringCompressor::CompressString(hexof(59999, 'A') + "G")},
        {"not Base64", "!!!!!!!!!!!!"},
        {"cut", text.substr(0, text.size() / 2)},
        {"too long", std::string(2 << 20, 'A')},
    };
    for (const auto& [what, t] : hostile) {
        std::string why;
        EXPECT_EQ(misystems::readicon(t, &why), nullptr) << what;
        EXPECT_FALSE(why.empty()) << what;
        // The main scene's tiles keep a blank 100 x 100 picture.
        auto blank = misystems::decodeicon(t);
        ASSERT_NE(blank, nullptr);
        EXPECT_EQ(blank->width(), 100);
    }
}

TEST_F(DeviceEditorStorage, ADeviceChosenInTheDialogGetsItsIconBack) {
    place("body.body");
    frame(3);
    Object* body = vantordeviceeditor::mdevices[0].o.get();
    // Packed before loading starts, because choosing a device clears the scene and this body with
    // it.
    Bytes content = StringCompressor::Compress(lands::objectstobytes({body}));
    const std::string icontext = misystems::encodeicon(*picture());
    tool("Load");
    answerbox("Oui");  // unsaved edits are abandoned
    landlist("*OKI*R1%d%5%42%%" + icontext + ";");
    ASSERT_TRUE(widgets::FileDialog::isOpen(w));
    settle();
    click(dialogpart("Row 0"));
    click(dialogpart("Select"));
    EXPECT_TRUE(ed->gettopdevices().empty());  // cleared before the download
    // The number is the record's fourth field. It is kept while the download is on its way and
    // goes back to -1 once the device has landed.
    EXPECT_EQ(ed->lastloadid, 42);
    landdownload(content);
    EXPECT_EQ(banner(), vantordeviceeditor::MSG_LOADOK);
    EXPECT_EQ(vantordeviceeditor::mdevices.size(), 1u);
    ASSERT_NE(subbasicbody::vignette, nullptr);
    EXPECT_EQ(subbasicbody::vignette->getPixels32(), picture()->getPixels32());
    EXPECT_EQ(ed->lastloadid, -1);
    // A loaded device starts with no history, so Undo cannot lead back to the scene it replaced.
    EXPECT_TRUE(ed->undos.empty());
}

TEST(KitAdjust, RulesOfBothModes) {
    World w;
    w.makeCurrent();
    language::newlang = "fr";
    Object* part = w.create("part");
    part->add<msubsystem>();
    Object* dev = w.create("device");
    dev->add<msystem>();
    // The two modes mirror each other: the editor's keeps hits on parts and registers whole
    // hierarchies, while mode 0 keeps hits on devices and registers only their roots.
    for (auto [mode, partkept, devicekept, reg] :
         std::vector<std::tuple<int, bool, bool, kit::RegistrationMode>>{
             {kitadjust::editormode, true, false, kit::RegistrationMode::WholeHierarchy},
             {0, false, true, kit::RegistrationMode::RootOnly}}) {
        EXPECT_EQ(kitadjust::keephit(*part, mode), partkept) << mode;
        EXPECT_EQ(kitadjust::keephit(*dev, mode), devicekept) << mode;
        EXPECT_EQ(kitadjust::registration(mode), reg) << mode;
    }
    EXPECT_EQ(kitadjust::hoveredlabel(""), "");
    // The tagged text is reduced to the current language, French here. The hover label also gets
    // leading spaces, which the button label does not, and an empty name stays empty without them.
    EXPECT_EQ(kitadjust::hoveredlabel("[FR]Roue[EN]Wheel"), "          Roue");
    EXPECT_EQ(kitadjust::buttonlabel("[FR]Roue[EN]Wheel"), "Roue");
    EXPECT_EQ(kitadjust::buttonlabel("wheel"), "wheel");
    EXPECT_EQ(kitadjust::libraryname("[FR]Mes systèmes[EN]My devices"), "Mes systèmes");
    // The device's own picture first, then the part's.
    EXPECT_EQ(kitadjust::buttonpicture(*part), nullptr);
    auto a = std::make_shared<Texture2D>(2, 2), b = std::make_shared<Texture2D>(2, 2);
    part->get<msubsystem>()->icon = b;
    EXPECT_EQ(kitadjust::buttonpicture(*part), b);
    // The part now carries both pictures, so the result shows which one wins and not merely which
    // one exists.
    part->add<msystem>()->icon = a;
    EXPECT_EQ(kitadjust::buttonpicture(*part), a);
}

TEST_F(DeviceEditorStorage, APickIsIgnoredWhileTheSceneIsLocked) {
    place("body.body");
    frame(3);
    ed->kit->clearSelection();
    frame();
    // Press and release fall in separate frames so that the input sees two distinct events.
    auto tap = [&] {
        in().injectMouseMove({640, 400});
        frame();
        in().injectMouseButton(0, true);
        frame();
        in().injectMouseButton(0, false);
        frame(2);
    };
    vantordeviceeditor::interactdisabled = true;
    tap();
    EXPECT_TRUE(ed->kit->selection().empty());
    vantordeviceeditor::interactdisabled = false;
    tap();
    // The same tap at the same point now selects the body, which proves that the first one was
    // ignored because of the lock and did not simply miss.
    ASSERT_EQ(ed->kit->selection().size(), 1u);
    EXPECT_EQ(ed->kit->selection()[0], vantordeviceeditor::mdevices[0].o.get());
}

TEST_F(DeviceEditorStorage, ADeviceLoadedByNameThroughThePanelHasNoIcon) {
    place("body.body");
    frame(3);
    Bytes content = StringCompressor::Compress(lands::objectstobytes({vantordeviceeditor::mdevices.at(0).o.get()}));
    // Without this the unsaved placement would bring up the question about abandoning edits before
    // the list is asked for.
    ed->changed = false;
    ed->loaddlgmode = 0;
    tool("Load");
    landlist("*OKI*R1%d%5%42%%" + misystems::encodeicon(*picture()) + ";");
    EXPECT_EQ(ed->filename->text(), "R1");
    ASSERT_TRUE(ed->fileloadok->activeInHierarchy());
    click(*ed->fileloadok);
    EXPECT_FALSE(ed->fileloaddlg->activeSelf());
    // Loading by name leaves no number behind, so the icon sent with the list is not attached to
    // the device when it lands.
    EXPECT_EQ(ed->lastloadid, -1);
    EXPECT_EQ(ed->filename->text(), "");
    landdownload(content);
    EXPECT_EQ(banner(), vantordeviceeditor::MSG_LOADOK);
    EXPECT_EQ(vantordeviceeditor::mdevices.size(), 1u);
    EXPECT_EQ(subbasicbody::vignette, nullptr);
}

TEST_F(DeviceEditorStorage, CountdownsActOnTheFrameTheyReachTheirStep) {
    place("body.body");
    place("body.body");  // nothing selected: a second top device
    frame(3);
    Object* led = vantordeviceeditor::mdevices.at(1).o.get();
    std::vector<std::pair<std::int64_t, Object*>> inspected;
    // Replaces the inspector's action with a record of the frame and the object, so the test can
    // check exactly when it happens and that it happens once.
    ed->inspectobject = [&](Object* o) { inspected.push_back({w.clock().frameCount(), o}); };
    // A name edit: the tree is refreshed at 6 -> 5, the part selected at 0.
    vantordeviceeditor::pleaserefreshtree = 10;
    vantordeviceeditor::pleasesectthis = led;
    // Emptied by hand so that a refresh can be seen. From 10, four frames bring the count to 6,
    // the fifth goes 6 to 5 and fills the tree, four more reach 1, and the tenth reaches 0 and
    // selects the part.
    ed->DeviceTree->series.clear();
    frame(4);
    EXPECT_TRUE(ed->DeviceTree->series.empty());
    frame(1);
    EXPECT_FALSE(ed->DeviceTree->series.empty());
    frame(4);
    EXPECT_TRUE(ed->kit->selection().empty());
    // The number of the frame about to run, in which the selection takes place; the inspector is
    // expected exactly one frame later.
    const std::int64_t selected = w.clock().frameCount() + 1;
    frame(1);
    ASSERT_EQ(ed->kit->selection().size(), 1u);
    EXPECT_EQ(ed->kit->selection()[0], led);
    // The selection shows the part in the inspector at the count's 1 -> 0: the pass that selected it
    // counted the first of its two.
    frame(3);
    ASSERT_EQ(inspected.size(), 1u);
    EXPECT_EQ(inspected[0].second, led);
    EXPECT_EQ(inspected[0].first, selected + 1);
    // The list rebuilt ten frames after the request, not before.
    vantordeviceeditor::mdevices.clear();
    vantordeviceeditor::pleasecreatedevicelist = 10;
    frame(9);
    EXPECT_TRUE(vantordeviceeditor::mdevices.empty());
    frame(1);
    EXPECT_EQ(vantordeviceeditor::mdevices.size(), 2u);
}

}  // namespace
