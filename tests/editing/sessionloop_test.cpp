// The session loop's answers on a scene: the master's pupil statuses (every piece read, a pupil with two
// devices), the client's member names, and join answers that must not start a session.
#include "classroom/session/remote.h"
#include "fixture.h"
#include "localisation/language.h"

namespace {

using SessionLoop = Editing;

std::string eight(const std::string& first, const std::string& last) {
    std::string s = "*OKI*" + first;
    for (int i = 0; i < 6; ++i) s += "$0*0*";
    return s + "$" + last;
}

TEST_F(SessionLoop, MasterReadsEveryPieceForEveryDeviceOfAPupil) {
    auto* a = place({0, 0, 0});
    auto* b = place({1, 0, 0});
    auto* c = place({2, 0, 0});
    // Pupil 1 has two devices, pupil 8 one: with the old bound (pieces - 1, systems) slot 8 was never read.
    vm->remotems = {a->ref(), b->ref(), c->ref()};
    vm->remotemsclients = {0, 0, 7};
    vm->remotemsstatus = {0, 0, 0};
    vm->remotemsdisplayname = {"", "", ""};
    vm->remotemsprogchanged.assign(8, 0);
    vm->remotemsinitialprog.assign(3, std::nullopt);
    struct Case {
        std::string answer;
        std::vector<std::string> names;
        std::vector<std::int32_t> status;
    };
    const Case cases[] = {
        {eight("1*0*Ann", "1*0*Hal"), {"Ann", "Ann", "Hal"}, {1, 1, 1}},
        {eight("3*0*Ann", "4*0*Hal"), {"Ann", "Ann", "Hal"}, {3, 3, 4}},
        {"*OKI*0*0*", {"", "", "Hal"}, {0, 0, 4}},     // one piece: only pupil 1's devices
        {"*NO5*", {"", "", "Hal"}, {0, 0, 4}},         // a refusal changes nothing
        {"*OKI*1*0*Bo$x", {"Bo", "Bo", "Hal"}, {1, 1, 4}},  // a piece of too few fields is skipped
    };
    for (const auto& k : cases) {
        xyz::phase30 = 3;
        xyz::answer30 = k.answer;
        vm->masterstatusanswer();
        EXPECT_EQ(xyz::phase30, 0) << k.answer;
        EXPECT_EQ(vm->remotemsdisplayname, k.names) << k.answer;
        EXPECT_EQ(vm->remotemsstatus, k.status) << k.answer;
    }
}

// The pupil's program comes from the service as bytes: the master installs it on the pupil's device and
// may fetch the next one.
TEST_F(SessionLoop, MasterInstallsThePupilsProgram) {
    auto* a = place({0, 0, 0});
    auto* m = a->get<msystem>();
    m->displayname = "robot (REMOTE:1)";
    m->playercanusepython = true;
    auto* py = a->get<ipython>();
    py->prog = "x = 1\n";
    const eng::Bytes sent = vm->solutiontobytesmultiuser("1");
    py->prog.clear();
    vm->Remote = new remote();
    vm->Remote->connected = true;
    vm->isremotesession = 6;
    vm->curslot32 = 0;
    vm->solutioninflight = true;
    xyz::phase32 = 4;
    vm->xyz->data32 = sent;
    vm->masterstep();
    EXPECT_EQ(xyz::phase32, 0);
    EXPECT_FALSE(vm->solutioninflight);
    EXPECT_EQ(py->prog, "x = 1\n");
    vm->isremotesession = 0;
}

TEST_F(SessionLoop, ClientReadsTheLastSlotsName) {
    auto* a = place({0, 0, 0});
    auto* b = place({1, 0, 0});
    vm->remoteclientms = {a->ref(), b->ref()};
    vm->remotemsclientsclient = {7, 0};
    vm->remoteclientmsdisplayname = {"", ""};
    vm->remotemsclientstatus = {0, 0};
    xyz::phase31 = 3;
    xyz::answer31 = "*OKI*1*Ann$0*$0*$0*$0*$0*$0*$3*Hal";
    vm->pupilstatusanswer();
    EXPECT_EQ(vm->remoteclientmsdisplayname, (std::vector<std::string>{"Hal", "Ann"}));
    EXPECT_EQ(vm->remotemsclientstatus, (std::vector<std::int32_t>{3, 1}));
}

TEST_F(SessionLoop, RefusedJoinsStartNoSession) {
    std::vector<std::string> said;
    vantormain::trace = [&](const std::string& l) { said.push_back(l); };
    const std::string why = language::gettranslation("Impossible de rejoindre la session multi utilisateurs:");
    struct Case {
        const char* answer;
        std::string shows;
    };
    const Case cases[] = {
        {"*NO4*", language::gettranslation("le nombre maximum d'utilisateurs est déjà atteint")},
        {"*NO1*", language::gettranslation("Introuvable")},
        {"*OKI*1*relay", "1*relay"},                        // too few fields
        {"*OKI*1*127.0.0.1:9/relay*77*0g", language::gettranslation("Impossible de charger la scène :")},  // not hex
        {"*OKI*1*127.0.0.1:9/relay*77*abc", language::gettranslation("Impossible de charger la scène :")},  // odd
        {"*OKI*1*127.0.0.1:9/relay*77*00112233", language::gettranslation("Impossible de charger la scène :")},
    };
    for (const auto& k : cases) {
        said.clear();
        vantormain::waitformultiusersessionconnection = true;
        vantormain::multiuserclientconnected = 0;
        xyz::phase29 = 3;
        xyz::answer29 = k.answer;
        vm->joinanswer();
        EXPECT_FALSE(vantormain::waitformultiusersessionconnection) << k.answer;
        EXPECT_EQ(vantormain::multiuserclientconnected, 0) << k.answer;
        EXPECT_EQ(vantormain::pleaseloaddefered, 0) << k.answer;
        bool shown = false;
        for (const auto& l : said) shown = shown || l.find(why + " " + k.shows) != std::string::npos;
        EXPECT_TRUE(shown) << k.answer;
    }
    vantormain::trace = nullptr;
}

}  // namespace
