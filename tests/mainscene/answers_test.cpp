// Answers landing in the server client's slots, handled by the controller's frame: lists, refused and
// damaged scene and program answers, the library spawn's failure paths, the repair countdown.
#include <gtest/gtest.h>

#include "blocks/interpretor.h"
#include "blocks/zeravuratext.h"
#include "storage/misystems.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "mainscene/vantormainmenu.h"
#include "engine/core/world.h"
#include "engine/physics/physicsworld.h"
#include "engine/physics/gravity.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/widgets/messagebox.h"
#include "storage/login.h"
#include "storage/stringcompressor.h"
#include "storage/xyz.h"

namespace {

struct Answers : ::testing::Test {
    eng::World world;
    vantormain* vm = nullptr;
    xyz* client = nullptr;
    std::vector<std::string> lines;
    void SetUp() override {
        world.makeCurrent();
        vantormain::trace = [this](const std::string& l) { lines.push_back(l); };
        vantormain::globalrun = vantormain::scenechanged = vantormain::interactdisabled = false;
        vantormain::pleaseloaddefered = 0;
        auto* o = world.create("main");
        client = o->add<xyz>();
        vm = o->add<vantormain>();
        vm->xyz = client;
        world.frame(0.02);
        client->cancel(20);  // the start-up's device list request never travels here
        xyz::phase20 = 0;
        vm->msg = -1;
        vm->pleaseshowmsg = -1;
        lines.clear();
    }
    void TearDown() override { vantormain::trace = nullptr; }
    bool has(const std::string& l) const { return std::find(lines.begin(), lines.end(), l) != lines.end(); }
};

TEST_F(Answers, RefusedAndDamagedSceneAnswersLeaveTheSceneAndEmptyTheBuffer) {
    for (const char* a : {"*NO1*", "err", "", "*OKI*0", "*OKI*zz", "*OKI*00112233"}) {
        vm->loadbuffer = eng::Bytes{1, 2, 3};
        vm->msg = -1;
        client->answer8 = a;
        xyz::phase8 = 3;
        world.frame(0.02);
        EXPECT_EQ(xyz::phase8, 0) << a;
        EXPECT_FALSE(vm->loadbuffer.has_value()) << a;
        EXPECT_EQ(vm->msg, vantormain::MSG_LOADERR) << a;
        EXPECT_EQ(vantormain::pleaseloaddefered, 0) << a;
        EXPECT_TRUE(vantormain::systems().empty());
    }
}

// The Mars landing lowers the gravity; the next scene, cleared or read, falls at the default again, while a
// load that fails leaves the scene and its gravity as they were.
TEST_F(Answers, ClearingOrLoadingASceneRestoresTheDefaultGravity) {
    auto& pw = world.service<eng::PhysicsWorld>();
    const eng::vec3 mars{0, -3.721f, 0};
    pw.setGravity(mars);
    vm->donewscene();
    EXPECT_EQ(pw.gravity(), eng::defaultGravity);

    const eng::Bytes image = vantormain::projecttobytes();
    pw.setGravity(mars);
    vm->loadbuffer = eng::Bytes{1, 2, 3};
    vantormain::pleaseloaddefered = 1;
    world.frame(0.02);
    EXPECT_EQ(pw.gravity(), mars);
    vm->loadentry(image);
    world.runFrames(3, 0.02);
    EXPECT_EQ(vantormain::pleaseloaddefered, 0);
    EXPECT_EQ(pw.gravity(), eng::defaultGravity);
}

TEST_F(Answers, ListRowsWithMissingFields) {
    vm->saving = true;
    vm->listanswer("a%d1%7;b;c%d3", true);  // programs: missing fields read as empty
    EXPECT_EQ(vm->sddoptions, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(vm->sddoptions2, (std::vector<std::string>{"d1", "", "d3"}));
    EXPECT_EQ(vm->sddoptions3, (std::vector<std::string>{"7", "", ""}));
    vm->closedialog(true);
    vm->saving = false;
    vm->listanswer("one%d%7%12;short%d%7;%x%y%z;two%d%8%13", false);  // loading scenes needs four
    EXPECT_EQ(vm->lddoptions, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(vm->lddoptions4, (std::vector<std::string>{"12", "13"}));
    vm->closedialog(false);
}

TEST_F(Answers, SaveAndDeleteAnswersShowTheirBanners) {
    struct Case {
        int slot;
        const char* answer;
        int banner;
    } cases[] = {{7, "*OKI", vantormain::MSG_SAVEOK},      {7, "*NO2*", vantormain::MSG_SAVEERR},
                 {11, "*OKI*", vantormain::MSG_SAVEOK},    {16, "*OKI", vantormain::MSG_DELETEOK},
                 {17, "nope", vantormain::MSG_DELETEERR}, {20, "*OK", vantormain::MSG_LOADERR}};
    for (auto& c : cases) {
        vm->msg = -1;
        client->answerref(c.slot) = c.answer;
        client->phaseref(c.slot) = 3;
        world.frame(0.02);
        EXPECT_EQ(vm->msg, c.banner) << c.slot << " " << c.answer;
        EXPECT_EQ(client->phaseref(c.slot), 0);
    }
}

TEST_F(Answers, AFailedLibrarySpawnDestroysThePlaceholderAndReportsOnlyTheError) {
    for (auto data : {std::optional<eng::Bytes>{}, std::optional<eng::Bytes>{eng::Bytes{1, 2, 3}},
                      std::optional<eng::Bytes>{StringCompressor::Compress({})}}) {
        auto* ph = world.create("Robot");
        ph->add<midevice>()->deviceid = 5;
        vm->pleasespawn = ph;
        vm->msg = -1;
        lines.clear();
        client->data19 = data;
        xyz::phase19 = 4;
        world.frame(0.02);
        world.frame(0.02);
        EXPECT_EQ(xyz::phase19, 0);
        EXPECT_FALSE(vm->pleasespawn.get());
        EXPECT_TRUE(world.find("Robot") == nullptr);
        EXPECT_TRUE(has("banner 2"));
        EXPECT_FALSE(has("banner 0"));
    }
}

TEST_F(Answers, ProgramAnswersOnNoDeviceAreErrors) {
    client->answer10 = "*OKI*00";
    xyz::phase10 = 3;
    world.frame(0.02);
    EXPECT_EQ(vm->msg, vantormain::MSG_LOADERR);
    EXPECT_EQ(xyz::phase10, 0);
}

TEST(Aliases, CleanedBeforeTheJoin) {
    EXPECT_EQ(vantormain::cleanalias("Zoé*§\x01" "b"), "Zoéb");
    EXPECT_FALSE(vantormain::cleanalias("**").empty());
    EXPECT_EQ(vantormain::cleanalias("ok"), "ok");
}

}  // namespace

// Dialog mode 0: the list goes into the panel's drop-down, the choice into the name field; the panel's
// rows get names and dates; OK on a listed save name asks before overwriting.
TEST_F(Answers, DropDownPanelsListChooseAndAskBeforeOverwriting) {
    login::vantoruserid = "7";
    auto& canvas = eng::ui::makeScreenCanvas(world, "Canvas");
    vm->ldd = vm->makefilepanel(&canvas.object(), true);
    vm->sdd = vm->makefilepanel(&canvas.object(), false);
    vm->loaddlgmode = vm->savedlgmode = 0;
    vantormain::interactdisabled = false;
    vm->load();
    EXPECT_TRUE(vm->ldd->parent()->activeSelf());
    // Fields after the fourth dropped, an empty name skipped, a last record without ";" kept.
    vm->saving = false;
    vm->listanswer("a%d1%8%11%x;%d%7%12;b%d2%7%13", false);
    auto* dd = vm->ldd->get<eng::ui::Dropdown>();
    ASSERT_EQ(dd->options.size(), 2u);
    EXPECT_EQ(vm->lddoptions4, (std::vector<std::string>{"11", "13"}));
    EXPECT_EQ(vm->ldd->parent()->findChild("name")->get<eng::ui::InputField>()->text(), "a");
    EXPECT_EQ(vm->lastsceneid, "11");
    EXPECT_FALSE(vm->ldd->parent()->findChild("delete")->activeSelf());  // another owner's scene
    dd->setValue(1);
    EXPECT_EQ(vm->lastsceneid, "13");
    EXPECT_TRUE(vm->ldd->parent()->findChild("delete")->activeSelf());
    world.frame(0.02);  // the list opens with its rows named
    ASSERT_TRUE(dd->isExpanded());
    eng::Object* content = dd->list()->findChild("Viewport")->findChild("Content");
    EXPECT_EQ(content->child(2)->findChild("filename")->get<eng::ui::Text>()->text(), "b");
    EXPECT_EQ(content->child(2)->findChild("date")->get<eng::ui::Text>()->text(), "d2");
    vm->loadcancel();
    EXPECT_FALSE(vm->ldd->parent()->activeSelf());
    EXPECT_FALSE(vm->pleaseopendd.get());

    vm->saving = true;
    vm->listanswer("old%d1%7;", false);
    auto* name = vm->sdd->parent()->findChild("name")->get<eng::ui::InputField>();
    name->setText("x*y");
    EXPECT_FALSE(vm->sdd->parent()->findChild("ok")->activeSelf());
    name->setText("old");
    EXPECT_TRUE(vm->sdd->parent()->findChild("ok")->activeSelf());
    vm->saveok();
    EXPECT_FALSE(vm->pleasedosave);  // asks first
    bool asked = false;
    for (auto* b : world.allOfType<eng::widgets::MessageBox>()) asked |= b->object().activeInHierarchy();
    EXPECT_TRUE(asked);
    vm->listanswer("old%d1%7;", false);
    name->setText("new");
    vm->saveok();
    EXPECT_TRUE(vm->pleasedosave);
    EXPECT_EQ(vm->filename, "new");
    vm->pleasedosave = false;
    vm->loaddlgmode = vm->savedlgmode = 1;
}

// The load panel's Delete shows only in the scene editor, for the signed-in user's own scenes, and never
// for a pupil's account; the file dialog's delete of a pupil is refused as read-only.
TEST_F(Answers, DeleteIsOfferedOnlyToOwnersWhoAreNoPupils) {
    auto& canvas = eng::ui::makeScreenCanvas(world, "Canvas");
    vm->ldd = vm->makefilepanel(&canvas.object(), true);
    vm->loaddlgmode = 0;
    login::vantoruserid = "7";
    struct Case {
        int mode;
        const char* status;
        const char* owner;
        bool shown;
    } cases[] = {
        {0, "", "7", true},   {0, "1", "7", true},   {0, "2x", "7", true},  {0, "5", "7", false},
        {0, "61", "7", false}, {0, "15", "7", true}, {0, "", "8", false},   {1, "", "7", false},
    };
    for (const auto& c : cases) {
        vantormainmenu::mode = c.mode;
        login::vantoruserstatus = c.status;
        vm->saving = false;
        vm->listanswer(std::string("a%d1%") + c.owner + "%11;", false);
        EXPECT_EQ(vm->ldd->parent()->findChild("delete")->activeSelf(), c.shown)
            << "mode " << c.mode << " status '" << c.status << "' owner " << c.owner;
    }
    vantormainmenu::mode = 0;
    vm->loaddlgmode = 1;

    // The file dialog's delete: a pupil is told the file is read-only and nothing is sent.
    auto boxtext = [&] {
        std::string t;
        for (auto* b : world.allOfType<eng::widgets::MessageBox>())
            if (b->object().activeInHierarchy())
                for (auto* x : b->object().getAllInChildren<eng::ui::Text>()) t += x->text() + "|";
        return t;
    };
    vm->filemode = 0;
    login::vantoruserstatus = "5";
    vm->_doload("mine", "11", true, false);
    EXPECT_NE(boxtext().find("Le fichier est en lecture seule"), std::string::npos);
    EXPECT_FALSE(client->busy(16));
    for (auto* b : world.allOfType<eng::widgets::MessageBox>()) b->object().destroy();
    world.frame(0.02);
    login::vantoruserstatus = "1";
    vm->_doload("mine", "11", true, false);
    EXPECT_NE(boxtext().find("Supprimer mine?"), std::string::npos);
    login::vantoruserstatus.clear();
}

// The block repair after a load: a device whose blocks stay unknown is tried again ten frames later while
// its own count is at most 9; its blocks are kept, never erased. A later load counts a new device afresh.
TEST_F(Answers, RepairRetriesPerDeviceAndKeepsUnknownBlocks) {
    auto device = [&](const char* name) {
        eng::Object* o = world.create(name);
        o->add<msystem>()->displayname = name;
        auto* in = o->add<interpretor>();
        _iSi b;
        b.id = blockid::interfacefirst + 7;  // an interface block no part of this device offers
        in->myiS._iSis.push_back(b);
        return in;
    };
    auto retries = [&] {
        int n = 0;
        zeravuratext::postloadprocessrequired = 1;
        for (int f = 0; f < 150; ++f) {
            world.frame(0.02);
            if (zeravuratext::postloadprocessrequired == 10) ++n;
        }
        return n;
    };
    interpretor* a = device("a#1");
    world.frame(0.02);
    EXPECT_EQ(retries(), 9);
    EXPECT_EQ(zeravuratext::postloadprocessrequired, 0);
    device("b#1");
    world.frame(0.02);
    EXPECT_EQ(retries(), 9);  // b's own count; a's is spent
    ASSERT_EQ(a->myiS._iSis.size(), 1u);
    EXPECT_EQ(a->myiS._iSis[0].id, blockid::interfacefirst + 7);
}
