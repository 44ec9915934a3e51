// The session loop's answers on a scene: the master's pupil statuses (every piece read, a pupil with two
// devices), what the pupil's Stop, Run and leaving do to its devices' programs, the pupils' programs the
// master installs, the client's member names and reports, and join answers that must not start a session.
#include <map>

#include "blocks/zeravuratext.h"
#include "classroom/session/remote.h"
#include "fixture.h"
#include "localisation/language.h"
#include "storage/scenecodec.h"

namespace {

using SessionLoop = Editing;

// Requests held in flight until answered.
struct HeldTransport : eng::net::HttpTransport {
    std::vector<eng::net::RequestId> sent, cancelled;
    std::map<eng::net::RequestId, eng::net::HttpResponse> answers;
    eng::net::RequestId start(eng::net::HttpRequest) override {
        sent.push_back(eng::net::RequestId(sent.size() + 1));
        return sent.back();
    }
    void poll() override {}
    bool finished(eng::net::RequestId id) const override { return answers.count(id) > 0; }
    std::optional<eng::net::HttpResponse> take(eng::net::RequestId id) override {
        auto it = answers.find(id);
        if (it == answers.end()) return std::nullopt;
        auto r = it->second;
        answers.erase(it);
        return r;
    }
    void cancel(eng::net::RequestId id) override { cancelled.push_back(id); }
    float progress(eng::net::RequestId) const override { return 0; }
    void answer(eng::net::RequestId id, const std::string& body) {
        eng::net::HttpResponse r;
        r.completed = true;
        r.status = 200;
        r.body.assign(body.begin(), body.end());
        answers[id] = r;
    }
};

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

// A block program of one block, as the editor would store it.
std::string oneblock() {
    _iS p;
    p._iSis.push_back({});
    std::string text;
    zeravuratext::iS_save(p, text);
    return text;
}

// The master's answer of one pupil (slot 1) with that status and program counter.
std::string pupil1(int status, int counter) {
    std::string s = "*OKI*" + std::to_string(status) + "*" + std::to_string(counter) + "*Ann";
    for (int i = 0; i < 7; ++i) s += "$0*0*";
    return s;
}

// A device the pupil may not program keeps the teacher's program: the pupil's Stop stops it, the pupil's Run
// starts it again (it used to stay stopped, the car dead); when the pupil leaves, a device that had no
// program of its own drops the one the pupil gave it.
TEST_F(SessionLoop, PupilsStopAndRunStopAndStartTheDevicesProgram) {
    auto* own = place({0, 0, 0});
    auto* bare = place({1, 0, 0});
    own->get<msystem>()->displayname = "car (REMOTE:1)";
    bare->get<msystem>()->displayname = "arm (REMOTE:1)";
    auto* ownvm = own->get<interpretor>();
    ASSERT_EQ(zeravuratext::iS_load(own, ownvm->myiS, oneblock(), 0), 0);
    vm->remotems = {own->ref(), bare->ref()};
    vm->remotemsclients = {0, 0};
    vm->remotemsstatus = {0, 0};
    vm->remotemsdisplayname = {"", ""};
    vm->remotemsprogchanged.assign(8, 0);
    vm->remotemsinitialprog = {vantormain::programtobytes(*own), std::nullopt};
    ASSERT_TRUE(vm->remotemsinitialprog[0]);
    auto answer = [&](int status) {
        xyz::phase30 = 3;
        xyz::answer30 = pupil1(status, 0);
        vm->masterstatusanswer();
    };
    answer(1);
    ownvm->run();
    answer(4);
    EXPECT_FALSE(ownvm->isrunning());
    answer(3);
    EXPECT_TRUE(ownvm->isrunning());
    EXPECT_EQ(ownvm->myiS._iSis.size(), 1u);
    // The pupil's Python program on the device with none of its own; then the pupil leaves.
    bare->get<ipython>()->prog = "x = 1\n";
    answer(0);
    EXPECT_EQ(bare->get<ipython>()->prog, "");
    EXPECT_FALSE(bare->get<interpretor>()->hasprogram());
    EXPECT_EQ(ownvm->myiS._iSis.size(), 1u);  // its initial program back
}

// The pupil's programs reach only its own slot's devices, in a language the teacher allows there; a
// solution that does not read whole changes nothing; a Python program that never ends is stopped by the
// runner's budget while the scene and the other devices go on.
TEST_F(SessionLoop, MasterInstallsOnlyWhatThePupilMayRunOnItsOwnDevices) {
    using namespace scenecodec;
    auto* mine = place({0, 0, 0});
    auto* blocksonly = place({1, 0, 0});
    auto* other = place({2, 0, 0});
    mine->get<msystem>()->displayname = "robot (REMOTE:1)";
    blocksonly->get<msystem>()->displayname = "robot2 (REMOTE:1)";
    other->get<msystem>()->displayname = "robot3 (REMOTE:2)";
    mine->get<msystem>()->playercanusepython = true;
    blocksonly->get<msystem>()->playercanusescratch = true;
    other->get<msystem>()->playercanusepython = true;
    const std::string theirs = "import time\nwhile True:\n    time.sleep(1)\n";
    other->get<ipython>()->prog = theirs;
    auto py = [](const std::string& internal, const std::string& text) {
        return encodeprogramfile({programversion, internal, 1, text});
    };
    auto solution = [](std::vector<eng::Bytes> entries) {
        solutionrecord r;
        r.count = 3;
        r.entries = std::move(entries);
        return encodesolution(r);
    };
    const eng::Bytes good = solution({py("robot", "x = 1\n"), {}});
    eng::Bytes truncated = good;
    truncated.resize(truncated.size() - 3);
    struct Case {
        const char* what;
        eng::Bytes bytes;
        std::int32_t code;
        std::string mine;  // the Python program of the slot's first device after it
    };
    const Case cases[] = {
        {"a program for a system the slot does not have", solution({py("mbot", "z = 3\n"), {}}), 0, ""},
        {"Python where the pupil may only use blocks", solution({{}, py("robot", "z = 3\n")}), 0, ""},
        {"an entry cut short", truncated, -9, ""},
        {"no solution at all", eng::Bytes{'V', 'S', 'O'}, -1, ""},
        {"an entry that is no program file", solution({eng::Bytes{1, 2, 3}, {}}), 0, ""},
        {"the pupil's own program", good, 0, "x = 1\n"},
        {"nothing sent for the device", solution({{}, {}}), 0, "x = 1\n"},
        {"the next one, cut short", solution({py("robot", "w = 4\n")}), -9, "x = 1\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vantormain::bytestosolutionmultiuser(c.bytes, "1"), c.code) << c.what;
        EXPECT_EQ(mine->get<ipython>()->prog, c.mine) << c.what;
        EXPECT_EQ(blocksonly->get<ipython>()->prog, "") << c.what;
        EXPECT_EQ(other->get<ipython>()->prog, theirs) << c.what;
    }
    // A program that loops for ever, installed while the scene runs: the scene goes on, and so do the
    // other devices. One that grows without end stops at the runner's memory budget.
    std::string box;
    iseditor::onMessageBox = [&](const std::string&, const std::string& t) {
        box = t;
        iseditor::closeMessageBox();
    };
    world.setAutoSimulation(true);
    other->get<ipython>()->run();
    auto* loop = mine->get<ipython>();
    loop->memoryBudget = std::int64_t(1) << 20;
    ASSERT_EQ(vantormain::bytestosolutionmultiuser(solution({py("robot", "while True:\n    pass\n"), {}}), "1"), 0);
    const auto steps = world.clock().fixedStepCount();
    frames(20);
    EXPECT_GT(world.clock().fixedStepCount(), steps);
    EXPECT_TRUE(loop->isrunning());
    EXPECT_TRUE(other->get<ipython>()->isrunning());
    ASSERT_EQ(vantormain::bytestosolutionmultiuser(
                  solution({py("robot", "l = []\nwhile True:\n    l.append('x' * 100000)\n"), {}}), "1"),
              0);
    for (int i = 0; i < 200 && box.empty(); ++i) world.frame(0.02);
    EXPECT_NE(box.find("1 MiB"), std::string::npos) << box;
    EXPECT_FALSE(loop->isrunning());
    frames(3);
    EXPECT_TRUE(other->get<ipython>()->isrunning());
    EXPECT_EQ(other->get<ipython>()->prog, theirs);
    world.setAutoSimulation(false);
    iseditor::onMessageBox = nullptr;
}

// The pupil's Run reports its program on the slot the heartbeat uses; a heartbeat due while that report is
// on its way replaced it, so the program and its counter never reached the service.
TEST_F(SessionLoop, ClientsHeartbeatWaitsForTheRunsReport) {
    HeldTransport net;
    vm->xyz->settransport(&net);
    vantormain::multiuserclientsessionid = "77";
    vantormain::multiuserclientconnected = 5;
    vm->remoteclientslot = "1";
    vm->playmodeisrun = false;
    vm->lasttimeremoteclient = world.clock().tickMs();
    vm->playfromplaymode();
    ASSERT_EQ(net.sent.size(), 1u);
    world.clock().setTickOrigin(world.clock().tickOrigin() + 1500);
    vm->clientheartbeat();
    EXPECT_TRUE(net.cancelled.empty());
    EXPECT_EQ(net.sent.size(), 1u);
    net.answer(net.sent[0], "*OKI*3*Ann");
    vm->xyz->pump();
    vm->clientheartbeat();
    EXPECT_EQ(net.sent.size(), 2u);  // once answered, the heartbeat goes
    // A report that never comes back holds the heartbeat 5 s at most, well inside the service's 10 s.
    net.answer(net.sent[1], "*OKI*3*Ann");
    vm->xyz->pump();
    vm->playmodeisrun = false;
    vm->playfromplaymode();
    ASSERT_EQ(net.sent.size(), 3u);
    world.clock().setTickOrigin(world.clock().tickOrigin() + 3000);
    vm->clientheartbeat();
    EXPECT_EQ(net.sent.size(), 3u);
    world.clock().setTickOrigin(world.clock().tickOrigin() + 2100);
    vm->clientheartbeat();
    EXPECT_EQ(net.sent.size(), 4u);
    EXPECT_EQ(net.cancelled, std::vector<eng::net::RequestId>{net.sent[2]});
    vantormain::multiuserclientconnected = 0;
    vantormain::multiuserclientsessionid.clear();
    vm->xyz->cancel(31);
    vm->xyz->settransport(nullptr);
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
