// The external tool's gateway: the two robot families' answers drive and read the parts of a user-built
// device by name; the relay over a real WebSocket to a python3 bridge (version, device list, a request
// and its answer, a name outside ASCII, the retry when the bridge is missing).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "components/sounds.h"
#include "components/subbasicrotation.h"
#include "components/subbasicwheel.h"
#include "components/subledrgb.h"
#include "core/msystem.h"
#include "engine/core/text.h"
#include "engine/net/websocket.h"
#include "core/gatewaysetting.h"
#include "robots/gateway.h"
#include "sensors/scenesensors.h"
#include "tests/components/devicerig.h"

using devicetest::Rig;

namespace {

using Bytes = eng::Bytes;

Bytes hex(const std::string& h) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(std::uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

std::string tohex(const std::optional<Bytes>& b) {
    if (!b) return "none";
    std::string s;
    char c[3];
    for (auto x : *b) {
        std::snprintf(c, sizeof c, "%02x", x);
        s += c;
    }
    return s;
}

float readvalue(const std::optional<Bytes>& b) {
    EXPECT_TRUE(b && b->size() == 10) << tohex(b);
    if (!b || b->size() != 10) return -1;
    float v;
    std::memcpy(&v, b->data() + 4, 4);
    return v;
}

struct Beetle : Rig {
    explicit Beetle(const char* kind = "Beetle", const char* display = "B1")
        : Rig(devicetest::readscene("../robots/scenes", "beetle.json")) {
        auto* m = root->get<msystem>();
        m->internalname = kind;
        m->displayname = display;
    }
    template <class T>
    T* p(const char* name) {
        return part<T>(name);
    }
};

const char* ackhex = "ff550d0a";

}  // namespace

TEST(Gateway, MbotFamilyDrivesThePartsByName) {
    Beetle b;
    auto ask = [&](const std::string& h) { return tohex(gateway::externalexchangeMbot(*b.root, hex(h))); };
    // Motors: the first wheel takes the right speed, the second minus the left, unscaled.
    EXPECT_EQ(ask("ff55070002050" "1ff" "ff00"), ackhex);  // left -255 (0xff01), right 255
    EXPECT_EQ(b.p<subbasicwheel>("wl")->gm, 255);
    EXPECT_EQ(b.p<subbasicwheel>("wr")->gm, 255);
    EXPECT_TRUE(b.p<subbasicwheel>("wl")->externaldriving);
    // LEDs by port and index: port 1 index 2 names "led2"/"ledQ2"; another port, index 1 is "right".
    EXPECT_EQ(ask("ff550900020801000232000a"), ackhex);
    EXPECT_EQ(b.p<subledrgb>("l2")->ledcolor, (eng::Color32{50, 0, 10, 255}));
    EXPECT_TRUE(b.p<subledrgb>("l2")->externaldriving);
    EXPECT_EQ(b.p<subledrgb>("l1")->ledcolor, (eng::Color32{0, 0, 0, 255}));
    EXPECT_EQ(ask("ff5509000208050001000064"), ackhex);
    EXPECT_EQ(b.p<subledrgb>("lr")->ledcolor, (eng::Color32{0, 0, 100, 255}));
    EXPECT_EQ(ask("ff5509000208010005ffffff"), ackhex);  // index 5 names nothing, still acknowledged
    EXPECT_EQ(b.p<subledrgb>("l1")->ledcolor, (eng::Color32{0, 0, 0, 255}));
    // Servo (the one hinge part): angle - 90; buzzer (the one tone part): frequency and duration.
    EXPECT_EQ(ask("ff550600020b000087"), ackhex);
    EXPECT_FLOAT_EQ(b.p<subbasicrotation>("arm")->targetposition, 135 - 90);
    EXPECT_EQ(ask("ff5507000222" "b801" "f401"), ackhex);
    EXPECT_FLOAT_EQ(b.p<sounds>("buzz")->frequency, 440);
    EXPECT_EQ(b.p<sounds>("buzz")->duration, 500);
    // Reads: nothing under the line sensors is 3; nothing ahead of the distance sensor is 400.
    EXPECT_FLOAT_EQ(readvalue(gateway::externalexchangeMbot(*b.root, hex("ff550400011102"))), 3);
    EXPECT_FLOAT_EQ(readvalue(gateway::externalexchangeMbot(*b.root, hex("ff550400010103"))), 400);
    b.p<subsensorlightintensity>("light")->intensity = 0.5;
    EXPECT_FLOAT_EQ(readvalue(gateway::externalexchangeMbot(*b.root, hex("ff5505000103" "03"))), 511.5f);
    // Refused: short frames, a wrong header, unknown devices and actions.
    for (const char* h : {"ff5504000101", "ff5504", "fe550400011102", "ff55040002630000", "ff55040003010000",
                          "ff5506000205010000", "ff550500020b00", "ff55070002220000", "ff550900020801000232"})
        EXPECT_EQ(ask(h), "none") << h;
}

// A tool's int16 speeds are held to the protocol's -255..255 (an int16 used to reach the wheels as it was),
// and a device without exactly one distance sensor reads as nothing seen (it read 0 cm, a wall).
TEST(Gateway, SpeedsHeldToTheProtocolAndNoDistanceSensorSeesNothing) {
    Beetle b;
    EXPECT_EQ(tohex(gateway::externalexchangeMbot(*b.root, hex("ff5507000205" "0080" "ff7f"))), ackhex);
    EXPECT_EQ(b.p<subbasicwheel>("wl")->gm, 255);
    EXPECT_EQ(b.p<subbasicwheel>("wr")->gm, 255);
    EXPECT_EQ(tohex(gateway::externalexchangeMbot(*b.root, hex("ff5507000205" "9cff" "6400"))), ackhex);
    EXPECT_EQ(b.p<subbasicwheel>("wl")->gm, 100);  // in range: unchanged
    EXPECT_EQ(b.p<subbasicwheel>("wr")->gm, 100);
    Beetle m("Land Raider", "R1");
    EXPECT_EQ(tohex(gateway::externalexchangeMakeBlock(*m.root, hex("ff5507000205" "0080" "0180"))), ackhex);
    EXPECT_EQ(m.p<subbasicwheel>("wl")->gm, -255);
    EXPECT_EQ(m.p<subbasicwheel>("wr")->gm, 255);
    auto* sensor = b.root->getInChildren<subsensordistance>(true);
    ASSERT_NE(sensor, nullptr);
    b.w.destroy(&sensor->object());
    b.w.frame(0.02);
    EXPECT_FLOAT_EQ(readvalue(gateway::externalexchangeMbot(*b.root, hex("ff550400010103"))), 400);
    EXPECT_FLOAT_EQ(readvalue(gateway::externalexchangeMakeBlock(*b.root, hex("ff550400010103"))), 400);
}

// The endpoint is a setting: the loopback address only, or off (then no connection is tried).
TEST(Gateway, EndpointSettingTakesTheLoopbackOnlyAndOffStopsIt) {
    std::string err;
    for (const char* bad : {"ws://10.0.0.1:18080", "ws://localhost:18080", "ws://127.0.0.1:", "ws://127.0.0.1:0",
                            "ws://127.0.0.1:70000", "ws://127.0.0.1:80/path", "wss://127.0.0.1:80", "127.0.0.1:80", ""}) {
        gatewaysetting::endpoint() = "ws://127.0.0.1:18080";
        EXPECT_FALSE(gatewaysetting::set(bad, err)) << bad;
        EXPECT_EQ(gatewaysetting::endpoint(), "ws://127.0.0.1:18080") << bad;
    }
    EXPECT_TRUE(gatewaysetting::set("ws://127.0.0.1:9001", err));
    EXPECT_EQ(gatewaysetting::endpoint(), "ws://127.0.0.1:9001");
    EXPECT_TRUE(gatewaysetting::set("off", err));
    EXPECT_FALSE(gatewaysetting::on());
    Beetle b;
    auto* g = b.w.create("gateway")->add<gateway>();
    for (int i = 0; i < 5; ++i) b.w.frame(0.05);
    EXPECT_EQ(g->websocket, nullptr);  // nothing tried
    EXPECT_TRUE(gatewaysetting::set("ws://127.0.0.1:18080", err));
    EXPECT_TRUE(gatewaysetting::on());
}

TEST(Gateway, MakeBlockFamilyWheelsByRightAndTheBodyAngles) {
    Beetle b("Land Raider", "R1");
    auto ask = [&](const std::string& h) { return gateway::externalexchangeMakeBlock(*b.root, hex(h)); };
    // Motors: wheels named with "Right" take minus the second value, the others the first.
    EXPECT_EQ(tohex(ask("ff550700020564009cff")), ackhex);  // 100, -100
    EXPECT_EQ(b.p<subbasicwheel>("wl")->gm, 100);
    EXPECT_EQ(b.p<subbasicwheel>("wr")->gm, 100);
    // LEDs need twelve of them: three change nothing, still acknowledged.
    EXPECT_EQ(tohex(ask("ff5509000208000000ff0000")), ackhex);
    EXPECT_EQ(b.p<subledrgb>("l1")->ledcolor, (eng::Color32{0, 0, 0, 255}));
    // Buzzer one byte further on.
    EXPECT_EQ(tohex(ask("ff5508000222" "00" "0a00" "6400")), ackhex);
    EXPECT_FLOAT_EQ(b.p<sounds>("buzz")->frequency, 10);
    EXPECT_EQ(b.p<sounds>("buzz")->duration, 100);
    // Gyro: the root's angles folded into -180..180, z negated.
    b.root->transform().setRotation(eng::eulerToQuat({0, 270, 30}));
    EXPECT_NEAR(readvalue(ask("ff5505000106" "00" "03")), -90, 1e-3);
    EXPECT_NEAR(readvalue(ask("ff5505000106" "00" "02")), -30, 1e-3);
    EXPECT_NEAR(readvalue(ask("ff5505000106" "00" "01")), 0, 1e-3);
    EXPECT_FLOAT_EQ(readvalue(ask("ff5505000106" "00" "09")), 0);
    EXPECT_FLOAT_EQ(readvalue(ask("ff550400011b00")), 20);   // temperature
    EXPECT_FLOAT_EQ(readvalue(ask("ff550400010700")), 140);  // no loudness sensor
    b.p<subsensorlightintensity>("light")->intensity = 1;
    EXPECT_FLOAT_EQ(readvalue(ask("ff550400010300")), 1023);
    EXPECT_EQ(tohex(ask("ff550400010600")), "none");  // gyro without its axis byte
}

// The relay: the frame's name finds the device, the answer goes back framed with the same name; a name
// that matches no device and a short frame get nothing; the version question is answered.
TEST(Gateway, FramesFindTheDeviceByItsDisplayName) {
    Beetle b("Beetle", "Bé1");
    auto* g = b.w.create("gateway")->add<gateway>();
    auto framed = [](const std::string& name, const std::string& req) {
        std::u16string n = eng::text::toUtf16(name);
        Bytes f{0xFF, std::uint8_t(n.size())};
        for (char16_t c : n) f.push_back(std::uint8_t(c & 0xFF)), f.push_back(std::uint8_t(c >> 8));
        Bytes r = hex(req);
        f.insert(f.end(), r.begin(), r.end());
        return f;
    };
    EXPECT_EQ(tohex(g->message(framed("Bé1", "ff550400011102"))), "ff034200e9003100" "ff550002000040400d0a");
    EXPECT_EQ(tohex(g->message(framed("B2", "ff550400011102"))), "none");
    EXPECT_EQ(tohex(g->message(Bytes{0xFF, 3, 0x42, 0, 0xe9, 0, 0x31, 0, 0xff})), "none");  // no request bytes
    const std::string q = "whatisvantorversion?";
    auto v = g->message(Bytes(q.begin(), q.end()));
    ASSERT_TRUE(v);
    EXPECT_EQ(std::string(v->begin(), v->end()), "vantorversionis1.037");
    EXPECT_EQ(g->devicelist(), "devicelistis:Bé1");
    b.root->get<msystem>()->internalname = "Scorpion";  // answered, not published
    EXPECT_EQ(g->devicelist(), "devicelistis:");
    EXPECT_NE(tohex(g->message(framed("Bé1", "ff550400011102"))), "none");
    // Any other device answers through its own exchange hook (an assembled device's stub).
    b.root->get<msystem>()->internalname = "Robot";
    EXPECT_EQ(tohex(g->message(framed("Bé1", "ff550400011102"))).rfind("ff034200e9003100", 0), 0u);
}

TEST(WebSocketClient, AcceptKeyOfTheProtocolExample) {
    EXPECT_EQ(eng::net::WebSocket::acceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    eng::net::WebSocket ws;
    std::string err;
    for (const char* bad : {"http://127.0.0.1:1", "ws://", "ws://h:port", "ws://h:1/a b", "ws://h:123456"})
        EXPECT_FALSE(ws.connect(bad, err)) << bad;
}

// Over a real socket: the bridge asks the version, sends a request for the device and receives the
// device list; a missing bridge is retried quietly.
TEST(Gateway, RelaysThroughABridgeOnTheLoopback) {
    const std::string out = testing::TempDir() + "/q-bridge-" + std::to_string(::getpid()) + ".txt";
    const std::string cmd = "/usr/bin/python3 '" + std::string(VANTOR_SOURCE_DIR) +
                            "/tests/robots/bridge.py' Bé1 ff550400011102 ff550700020501000100 > '" + out + "' 2>&1 &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto output = [&] {
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    auto until = [&](const std::function<bool()>& ok, eng::World& w) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!ok() && std::chrono::steady_clock::now() < end) {
            w.frame(0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ok();
    };
    Beetle b("Beetle", "Bé1");
    ASSERT_TRUE(until([&] { return output().find("port ") != std::string::npos; }, b.w)) << output();
    const std::string port = output().substr(output().find("port ") + 5, output().find('\n') - 5);
    gatewaysetting::endpoint() = "ws://127.0.0.1:" + port;
    auto* g = b.w.create("gateway")->add<gateway>();
    ASSERT_TRUE(until([&] { return output().find("devicelistis") != std::string::npos; }, b.w)) << output();
    EXPECT_TRUE(g->connected);
    const std::string o = output();
    EXPECT_NE(o.find("text vantorversionis1.037"), std::string::npos) << o;
    EXPECT_NE(o.find("pong ping"), std::string::npos) << o;
    EXPECT_NE(o.find("hex ff034200e9003100ff550002000040400d0a"), std::string::npos) << o;
    EXPECT_NE(o.find("hex ff034200e9003100ff550d0a"), std::string::npos) << o;  // the motor write
    EXPECT_NE(o.find("text devicelistis:Bé1"), std::string::npos) << o;
    EXPECT_EQ(o.find("unmasked"), std::string::npos) << o;
    EXPECT_EQ(b.p<subbasicwheel>("wl")->gm, 1);
    EXPECT_EQ(b.p<subbasicwheel>("wr")->gm, -1);
    // The bridge goes: the gateway notices, and retries without a bridge quietly.
    b.w.destroy(&g->object());
    b.w.frame(0.05);
    ASSERT_TRUE(until([&] { return output().find("close") != std::string::npos || output().find("gone") != std::string::npos; }, b.w))
        << output();
    gatewaysetting::endpoint() = "ws://127.0.0.1:1";
    auto* g2 = b.w.create("gateway2")->add<gateway>();
    b.w.frame(0.05);
    const std::int32_t first = g2->lastconnecttime;
    for (int i = 0; i < 150; ++i) b.w.frame(0.05);  // 7.5 s: one retry
    EXPECT_FALSE(g2->connected);
    EXPECT_GT(eng::Clock::tickDiff(g2->lastconnecttime, first), 5000);
    EXPECT_LT(eng::Clock::tickDiff(g2->lastconnecttime, first), 5200);
    std::remove(out.c_str());
}

namespace {

long residentKiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The median time of n frames, in ms.
double medianFrameMs(eng::World& w, int n) {
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        w.frame(0.02);
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace

// A bridge that floods empty frames and pings and never reads what it is sent: the frame loop keeps its
// pace and the client's buffers stay bounded.
TEST(Gateway, AFloodingBridgeThatNeverReadsHoldsUpNothing) {
    Beetle b("Beetle", "Bé1");
    std::string err;
    ASSERT_TRUE(gatewaysetting::set("ws://127.0.0.1:1", err)) << err;
    auto* quiet = b.w.create("quiet gateway")->add<gateway>();
    medianFrameMs(b.w, 50);
    const double idle = medianFrameMs(b.w, 200);
    b.w.destroy(&quiet->object());
    b.w.frame(0.02);

    const std::string out = testing::TempDir() + "/q-hostile-" + std::to_string(::getpid()) + ".txt";
    const std::string cmd = "/usr/bin/python3 '" + std::string(VANTOR_SOURCE_DIR) +
                            "/tests/robots/hostile_bridge.py' 8 268435456 > '" + out + "' 2>&1 &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto output = [&] {
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         output().find('\n') == std::string::npos && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string o = output();
    ASSERT_EQ(o.rfind("port ", 0), 0u) << o;
    ASSERT_TRUE(gatewaysetting::set("ws://127.0.0.1:" + o.substr(5, o.find('\n') - 5), err)) << err;
    auto* g = b.w.create("gateway")->add<gateway>();
    double slowest = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !g->connected && std::chrono::steady_clock::now() < end;) {
        slowest = std::max(slowest, medianFrameMs(b.w, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(g->connected) << "slowest frame " << slowest << " ms";
    const long before = residentKiB();
    long most = before;
    std::vector<double> times;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4); std::chrono::steady_clock::now() < end;) {
        times.push_back(medianFrameMs(b.w, 1));
        most = std::max(most, residentKiB());
    }
    std::sort(times.begin(), times.end());
    const double flooded = times[times.size() / 2];
    b.w.destroy(&g->object());
    b.w.frame(0.02);
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         output().find("sent ") == std::string::npos && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string done = output();
    ASSERT_NE(done.find("sent "), std::string::npos) << done;
    EXPECT_GT(std::atol(done.c_str() + done.find("sent ") + 5), 1L << 20) << done;  // the flood reached the client
    std::printf("frame %.3f ms idle, %.3f ms flooded (%zu frames); resident +%ld KiB; %s", idle, flooded, times.size(),
                most - before, done.substr(done.find("sent ")).c_str());
    // No frame waits on the bridge: one that blocked on a client which never reads would stall for good,
    // so a second catches it on a busy machine too (the cost itself is the benchmarks' to measure).
    EXPECT_LT(times.back(), 1000.0) << "slowest flooded frame; idle " << idle << " ms, " << times.size() << " frames";
    EXPECT_LT(most - before, 32 * 1024) << "KiB";
    std::remove(out.c_str());
    gatewaysetting::set("ws://127.0.0.1:18080", err);
}
