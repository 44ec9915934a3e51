// The main scene's small formats against independent Python writers (struct, gzip, base64): colour bytes
// from the single-precision product, session codes over 10,000 random numbers, body and 3D-text payloads,
// the finishing line's packet, and a device-list icon (pixel 0 on the bottom-left texel).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "classroom/friendlycode.h"
#include "core/colourbody.h"
#include "core/finishingline.h"
#include "storage/misystems.h"
#include "core/msystem.h"
#include "core/text3d.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"
#include "objectrig.h"

namespace {

// Runs the Python script that writes the expected values, and hands its JSON to the tests below,
// which compare the program's output with it. The script runs on the first call only, since the
// parsed result is kept in a static. If the script cannot run or prints no valid JSON, parsing
// yields a discarded value instead of throwing, and the fixture then skips each test. The payload
// tests compare hex text, so a mismatch can be read byte by byte.
const nlohmann::json& oracle() {
    static nlohmann::json j = [] {
        std::string cmd = "/usr/bin/python3 '" + std::string(VANTOR_SOURCE_DIR) + "/tests/mainscene/oracle.py' 5";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[65536];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            pclose(p);
        }
        return nlohmann::json::parse(out, nullptr, false);
    }();
    return j;
}

std::string hex(const eng::Bytes& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    // High half first, so 0x0E becomes "0e", the form the script's strings must have.
    for (auto c : b) s += {d[c >> 4], d[c & 15]};
    return s;
}

eng::Color32 colour(const nlohmann::json& c) {
    return {std::uint8_t(c[0].get<int>()), std::uint8_t(c[1].get<int>()), std::uint8_t(c[2].get<int>()),
            std::uint8_t(c[3].get<int>())};
}

struct Oracle : ::testing::Test {
    eng::World world;
    void SetUp() override {
        world.makeCurrent();
        // The discarded check comes first; contains then catches output that is valid JSON but
        // lacks the expected data.
        if (oracle().is_discarded() || !oracle().contains("colours")) GTEST_SKIP() << "no Python oracle";
    }
    template <class T>
    T* make(const char* name) {
        return makeobject<T>(world, name);
    }
};

TEST_F(Oracle, ColourBytesAndSessionCodes) {
    for (auto& c : oracle()["colours"]) {
        // The float travels as its 32-bit pattern, because a decimal in JSON could round to a
        // neighbouring value and tip a product lying near a half.
        std::uint32_t bits = c[0].get<std::uint32_t>();
        float v;
        std::memcpy(&v, &bits, 4);
        ASSERT_EQ(eng::toColor32({v, 0, 0, 1}).r, c[1].get<int>()) << v;
    }
    for (auto& f : oracle()["friendly"]) {
        std::uint32_t u = f[0].get<std::uint32_t>();
        ASSERT_EQ(friendlycode::utofc(u), f[1].get<std::string>()) << u;
        std::uint32_t back = 0;
        // Decoding starts from the script's code rather than our own, so an error shared by both
        // directions cannot cancel itself out.
        ASSERT_TRUE(friendlycode::fctou(f[1].get<std::string>(), back));
        ASSERT_EQ(back, u);
    }
}

TEST_F(Oracle, BodyAndTextPayloads) {
    auto* c = make<cube>("cube");
    // One cube is recoloured for each case, so nothing of the previous colour may linger in the
    // next payload.
    for (auto& b : oracle()["bodies"]) {
        c->dosetbodycolor(colour(b[0]));
        eng::Bytes out;
        ASSERT_TRUE(c->object().get<msystem>()->save(out));
        EXPECT_EQ(hex(out), b[1].get<std::string>());
    }
    auto* t = make<text3d>("text");
    // A second object does the reading, so its text can only have come from the payload.
    auto* u = make<text3d>("copy");
    for (auto& x : oracle()["texts"]) {
        t->dosettextcolor(colour(x[1]));
        t->settext(x[0].get<std::string>());
        eng::Bytes out;
        t->externsave(out);
        EXPECT_EQ(hex(out), x[2].get<std::string>()) << x[0];
        // And read back by another one.
        eng::Bytes body(out.begin() + 4, out.end());
        std::int32_t pos = 0;
        EXPECT_TRUE(u->externload(body, pos));
        EXPECT_EQ(u->thetext, x[0].get<std::string>());
    }
}

TEST_F(Oracle, FinishingLinePacket) {
    auto* o = world.create("line");
    o->add<msystem>();
    auto* line = o->add<finishingline>();
    // The line stands away from the origin so that local and world positions differ: card0 has
    // local x -0.5 but world x 1.0. These coordinates are exact in binary, so no rounding can blur
    // the byte comparison.
    o->transform().setPosition({1.5f, 0.25f, -3});
    eng::Object* a = world.create("card0", o);
    eng::Object* b = world.create("card2", o);
    a->transform().setLocalPosition({-0.5f, 8, 0});
    b->transform().setLocalPosition({0.75f, 8, 0.125f});
    // The gap is part of the expected packet, so how an empty slot is written is checked too.
    line->cards = {a->ref(), nullptr, b->ref()};
    world.frame(0.02);
    EXPECT_EQ(hex(line->getnetworkpacket()), oracle()["packet"].get<std::string>());
}

TEST_F(Oracle, DeviceIconFromGzipAndBase64) {
    auto tex = misystems::decodeicon(oracle()["icon"].get<std::string>());
    // The size is asserted first because the corner reads below go up to index 99.
    ASSERT_EQ(tex->width(), 100);
    auto& px = oracle()["pixels"];
    auto at = [&](int x, int y) {
        auto c = tex->getPixel32(x, y);
        return std::vector<int>{c.r, c.g, c.b, c.a};
    };
    // The script lists only red, green and blue for four chosen pixels; a decoded icon must be
    // fully opaque, hence the fixed 255.
    auto want = [&](int i) {
        return std::vector<int>{px[i][0].get<int>(), px[i][1].get<int>(), px[i][2].get<int>(), 255};
    };
    EXPECT_EQ(at(0, 0), want(0));    // the first pixel is the bottom-left texel
    EXPECT_EQ(at(99, 0), want(1));   // the bottom row, left to right
    EXPECT_EQ(at(0, 1), want(2));    // then the row above
    EXPECT_EQ(at(99, 99), want(3));  // the last one top right
}

}  // namespace
