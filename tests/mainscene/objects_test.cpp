// Scene objects, codes and the small readers of the main scene: payload bytes, colour bytes, the
// finishing line's packets, session codes, slot markers, answers and the device list.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "classroom/friendlycode.h"
#include "core/colourbody.h"
#include "core/finishingline.h"
#include "storage/misystems.h"
#include "core/msubsystem.h"
#include "core/msystem.h"
#include "core/text3d.h"
#include "core/vantormain.h"
#include "objectrig.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"
#include "storage/stringcompressor.h"

namespace {

// Pins down the main scene's small formats with fixed cases: values go in, and exact bytes,
// numbers or refusals must come out. The object tests build their objects in a fresh world through
// a fixture, save or change them and load the result into another object, also from shortened
// input. A session code writes six bits per syllable, highest first: 12345 is 3, 0, 57 in base 64,
// giving TRA, TROU and XOI. Some state of vantormain and misystems is static and outlives a test's
// world, so tests that depend on it clear it themselves.
TEST(Friendlycode, TableAndRoundTrip) {
    struct Case {
        std::uint32_t n;
        const char* code;
    } cases[] = {{0, "TROU"},          {1, "TROI"},        {7, "TRE"},
                 {8, "ZOU"},           {63, "XE"},         {64, "TROITROU"},
                 {12345, "TRATROUXOI"}, {0x3FFFFFFF, "XEXEXEXEXE"}};
    for (auto& c : cases) {
        EXPECT_EQ(friendlycode::utofc(c.n), c.code) << c.n;
        std::uint32_t n = 1;
        EXPECT_TRUE(friendlycode::fctou(c.code, n)) << c.code;
        EXPECT_EQ(n, c.n) << c.code;
    }
    std::uint32_t n = 0;
    EXPECT_TRUE(friendlycode::fctou("trou", n));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(friendlycode::fctou("TRAB", n));
    EXPECT_TRUE(friendlycode::fctou("", n));
    EXPECT_EQ(n, 0xFFFFFFFFu);
    // Bits above 29 are not part of a code.
    EXPECT_EQ(friendlycode::utofc(0xFFFFFFFFu), "XEXEXEXEXE");
    std::mt19937 gen(7);
    for (int i = 0; i < 10000; ++i) {
        std::uint32_t u = gen() & 0x3FFFFFFF;
        std::uint32_t back = 0;
        ASSERT_TRUE(friendlycode::fctou(friendlycode::utofc(u), back));
        ASSERT_EQ(back, u);
    }
}

// The value is multiplied by 255 in single precision and a half goes to the even byte. 0.5 gives
// 127.5 and so 128, while 0.3f gives 76.5 and so 76. In double precision 0.9f would come to just
// under 229.5 and round to 229 instead of 230. Values outside 0 to 1 are clamped, and NaN becomes
// 0.
TEST(Colours, ByteRule) {
    struct Case {
        float v;
        int byte;
    } cases[] = {{0.5f, 128}, {0.498f, 127}, {1.2f, 255}, {-0.1f, 0}, {NAN, 0}, {0.3f, 76}, {0.7f, 178}, {0.9f, 230}};
    for (auto& c : cases) EXPECT_EQ(eng::toColor32({c.v, 0, 0, 1}).r, c.byte) << c.v;
}

// Alpha decides the mode: 0.5 moves the material to mode 3 and queue 3000, and 1 moves it back to
// mode 0.
TEST(Colours, ApplymatcolSwitchesModesAndSkipsNearEqual) {
    eng::Material m;
    m.setRenderQueue(2000);
    vantormain::applymatcol(m, 1, 0, 0, 0.5f);
    EXPECT_EQ(m.getInt("_Mode"), 3);
    EXPECT_EQ(m.getInt("_DstBlend"), 10);
    EXPECT_EQ(m.renderQueue(), 3000);
    EXPECT_FLOAT_EQ(m.color().a, 0.5f);
    vantormain::applymatcol(m, 1, 0, 0, 1);
    EXPECT_EQ(m.getInt("_Mode"), 0);
    // The queue of 2000 set at the start does not return; going opaque leaves the raw value at -1.
    EXPECT_EQ(m.rawRenderQueue(), -1);
    // A change far below a byte step is not applied at all.
    vantormain::applymatcol(m, 1.000001f, 0, 0, 1);
    EXPECT_EQ(m.color().r, 1.0f);
}

struct SceneObjects : ::testing::Test {
    eng::World world;
    template <class T>
    T* make(const char* name) {
        return makeobject<T>(world, name);
    }
};

// The saved form is a four-byte little-endian length, then alpha, red, green and blue.
TEST_F(SceneObjects, BodyPayloadAndLoad) {
    auto* c = make<cube>("cube");
    c->dosetbodycolor({255, 0, 0, 255});
    eng::Bytes b;
    ASSERT_TRUE(c->object().get<msystem>()->save(b));
    EXPECT_EQ(b, (eng::Bytes{4, 0, 0, 0, 0xFF, 0xFF, 0, 0}));
    // A sphere reads what a cube wrote, so the two must keep the same body format.
    auto* s = make<sphere>("sphere");
    std::int32_t pos = 0;
    // externload expects the payload without its length, so the first four bytes are cut off.
    eng::Bytes body(b.begin() + 4, b.end());
    EXPECT_TRUE(s->externload(body, pos));
    EXPECT_EQ(s->bodycolour(), (eng::Color32{255, 0, 0, 255}));
    pos = 0;
    // One byte short of a colour: the load must fail and leave the red in place.
    eng::Bytes shortb{1, 2, 3};
    EXPECT_FALSE(s->externload(shortb, pos));
    EXPECT_EQ(s->bodycolour(), (eng::Color32{255, 0, 0, 255}));
    // Half-transparent colours make the material transparent.
    s->dosetbodycolor({0, 0, 255, 128});
    EXPECT_TRUE(s->object().get<eng::Renderer>()->material()->isTransparent());
}

// Trying a colour in the picker is only a preview: cancel restores the colour from before
// openpicker, and only a confirm may mark the scene as changed.
TEST_F(SceneObjects, PickerCancelPutsTheColourBackWithoutAChangeMark) {
    auto* c = make<strip>("strip");
    c->dosetbodycolor({10, 20, 30, 255});
    vantormain::scenechanged = false;
    c->openpicker();
    EXPECT_TRUE(vantormain::pleasedisableinteract);
    c->pickerchange({200, 0, 0, 255});
    c->pickercancel();
    EXPECT_EQ(c->bodycolour(), (eng::Color32{10, 20, 30, 255}));
    EXPECT_FALSE(vantormain::scenechanged);
    c->openpicker();
    c->pickerconfirm({0, 200, 0, 255});
    EXPECT_TRUE(vantormain::scenechanged);
    EXPECT_TRUE(vantormain::pleaseenableinteract);
    // These flags are static, so they are lowered again for whichever test runs next.
    vantormain::pleasedisableinteract = vantormain::pleaseenableinteract = vantormain::scenechanged = false;
}

// The length 0x0E is 14: four colour bytes, four for the character count and two for each of the
// three characters. The count is in characters, not bytes. Empty text still writes its count,
// which makes 8.
TEST_F(SceneObjects, TextPayloadGoldenAndShortReads) {
    auto* t = make<text3d>("text");
    t->dosettextcolor({255, 255, 255, 255});
    t->settext("abc");
    eng::Bytes b;
    t->externsave(b);
    EXPECT_EQ(b, (eng::Bytes{0x0E, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0}));
    t->settext("");
    b.clear();
    t->externsave(b);
    EXPECT_EQ(b, (eng::Bytes{8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));

    auto* u = make<text3d>("text2");
    u->settext("keep");
    std::int32_t pos = 0;
    eng::Bytes colourshort{1, 2};
    EXPECT_FALSE(u->externload(colourshort, pos));
    // No colour was ever set on this object, so white is also what a new text starts with.
    EXPECT_EQ(u->textcolor, (eng::Color32{255, 255, 255, 255}));
    // The colour arrives, the string is cut: the colour is applied and the text kept.
    eng::Bytes stringshort{0xFF, 0x10, 0x20, 0x30, 5, 0, 0, 0, 0x61, 0};
    pos = 0;
    // The count promises five characters, ten bytes, but only two follow. A false result therefore
    // does not mean that nothing changed.
    EXPECT_FALSE(u->externload(stringshort, pos));
    EXPECT_EQ(u->textcolor, (eng::Color32{0x10, 0x20, 0x30, 0xFF}));
    EXPECT_EQ(u->thetext, "keep");
    // b still holds the payload of the empty text, so a valid load must replace "keep" with
    // nothing.
    eng::Bytes full(b.begin() + 4, b.end());
    pos = 0;
    EXPECT_TRUE(u->externload(full, pos));
    EXPECT_EQ(u->thetext, "");
}

// Three cards are children of the line at x = 0, 1 and 2, but the line's middle slot is null.
// cards[1] thus exists in the scene without the line knowing it.
struct Line : ::testing::Test {
    eng::World world;
    finishingline* line = nullptr;
    std::vector<eng::Object*> cards;
    void SetUp() override {
        auto* o = world.create("line");
        o->add<msystem>();
        line = o->add<finishingline>();
        for (int i = 0; i < 3; ++i) {
            auto* c = world.create("card", o);
            c->transform().setLocalPosition({float(i), 0, 0});
            cards.push_back(c);
        }
        line->cards = {cards[0]->ref(), nullptr, cards[2]->ref()};
        world.frame(0.02);
    }
};

// With true, a length of 0 means there is nothing worth sending; with false the full length comes
// back regardless. A send becomes due when a card has moved enough or enough time has passed.
TEST_F(Line, PacketLengthsAndKeyFrames) {
    EXPECT_EQ(line->getnetworkpacketlen(true), 88);  // never sent: always sends
    auto p = line->getnetworkpacket();
    EXPECT_EQ(p.size(), 88u);
    world.runFrames(25, 0.02);  // 500 ms, nothing moved
    EXPECT_EQ(line->getnetworkpacketlen(true), 0);
    EXPECT_EQ(line->getnetworkpacketlen(false), 88);
    // This turns the card by about 5.7 degrees, which is too little to send; the 0.25 below makes
    // about 28 degrees, which is enough.
    cards[0]->transform().setLocalRotation(glm::normalize(eng::quat(1, 0.05f, 0, 0)));
    EXPECT_EQ(line->getnetworkpacketlen(true), 0);
    cards[0]->transform().setLocalRotation(glm::normalize(eng::quat(1, 0.25f, 0, 0)));
    EXPECT_EQ(line->getnetworkpacketlen(true), 88);
    // Back to the rotation that was sent, so that only the elapsed time can make the next packet
    // due.
    cards[0]->transform().setLocalRotation(eng::quat(1, 0, 0, 0));
    // Asking for the length does not count as sending: the 700 ms here add to the 500 ms since
    // getnetworkpacket.
    world.runFrames(35, 0.02);  // 1200 ms since the last send
    EXPECT_EQ(line->getnetworkpacketlen(true), 88);

    // Received: applied only when the length matches exactly.
    cards[2]->transform().setLocalPosition({9, 9, 9});
    eng::Bytes cut(p.begin(), p.end() - 1);
    line->receivenetworkpacket(cut);
    EXPECT_FLOAT_EQ(cards[2]->transform().localPosition().x, 9);
    // The packet was taken while this card stood at x = 2, so applying it brings the card back
    // there.
    line->receivenetworkpacket(p);
    EXPECT_FLOAT_EQ(cards[2]->transform().localPosition().x, 2);
    line->receivenetworkpacket({});
}

// externwarmupeevent records where the cards stand and externreset returns them there. A card
// without a record, like the one pushed afterwards, keeps its place at x = 7.
TEST_F(Line, ResetPutsRecordedCardsBackAndLeavesOthers) {
    line->externreset();  // nothing recorded: nothing moves
    EXPECT_FLOAT_EQ(cards[0]->transform().position().x, 0);
    line->externwarmupeevent();
    cards[0]->transform().setPosition({5, 5, 5});
    line->cards.push_back(cards[1]->ref());  // a card added after the recording
    cards[1]->transform().setPosition({7, 7, 7});
    line->externreset();
    EXPECT_FLOAT_EQ(cards[0]->transform().position().x, 0);
    EXPECT_FLOAT_EQ(cards[1]->transform().position().x, 7);
}

// The number in the marker runs from 1 to 8 and the result is one less, so REMOTE:3 gives 2.
// Leading zeros and a missing closing bracket are accepted, and the first marker wins. Lower case,
// no digits, a number out of range or one too long for an integer all give -1.
TEST(Readers, SlotMarker) {
    struct Case {
        const char* name;
        int slot;
    } cases[] = {{"robot(REMOTE:3)", 2},  {"robot(REMOTE:3", 2},     {"(REMOTE:03)", 2},     {"(REMOTE:9)", -1},
                 {"(REMOTE:0)", -1},      {"(REMOTE:)", -1},         {"(remote:3)", -1},     {"a(REMOTE:8)", 7},
                 {"(REMOTE:1)(REMOTE:2)", 0}, {"(REMOTE:99999999999999999999)", -1}, {"", -1}};
    for (auto& c : cases) EXPECT_EQ(vantormain::remoteslot(c.name), c.slot) << c.name;
}

TEST(Readers, AnswerBytes) {
    EXPECT_EQ(vantormain::decodeanswerbytes(std::string("*OKI*0aFf")), (eng::Bytes{0x0A, 0xFF}));
    // A bare prefix is a valid answer with no bytes, which callers must keep apart from the empty
    // optional of a refusal.
    EXPECT_EQ(vantormain::decodeanswerbytes(std::string("*OKI*")), eng::Bytes{});
    // Refused are a wrong or cut prefix, an odd number of hex digits and characters that are not
    // hex.
    for (const char* bad : {"err", "", "*NO1*", "*OKI*abc", "*OKI*zz", "OKI*00", "*OK"})
        EXPECT_FALSE(vantormain::decodeanswerbytes(std::string(bad)).has_value()) << bad;
    EXPECT_FALSE(vantormain::decodeanswerbytes(std::nullopt).has_value());
}

TEST(Readers, DisplayNamesTakeTheSmallestFreeNumber) {
    eng::World w;
    // uniquedisplayname takes no world, so the one it should search has to be made current first.
    w.makeCurrent();
    auto dev = [&](const char* dn) {
        auto* o = w.create("d");
        auto* m = o->add<msystem>();
        m->internalname = "Cube";
        m->displayname = dn;
        return o;
    };
    EXPECT_EQ(vantormain::uniquedisplayname("Cube"), "Cube#1");
    dev("Cube#1");
    auto* two = dev("Cube#2");
    dev("Cube#3");
    EXPECT_EQ(vantormain::uniquedisplayname("Cube"), "Cube#4");
    w.destroy(two);
    // A frame passes after destroy before the name is asked for again; then the gap at 2 is filled
    // rather than 4 handed out.
    w.frame(0.02);
    EXPECT_EQ(vantormain::uniquedisplayname("Cube"), "Cube#2");
    EXPECT_EQ(vantormain::uniquedisplayname("Sphere"), "Sphere#1");
}

// Builds a compressed icon of six hex digits per pixel, the first red and the rest green, in both
// letter cases. With badhex the second digit of the second pixel is spoilt, so at least two pixels
// are needed.
std::string iconfield(int pixels, bool badhex = false) {
    std::string hex;
    for (int i = 0; i < pixels; ++i) hex += i == 0 ? "FF0000" : "00ff00";
    if (badhex) hex[7] = 'g';
    return StringCompressor::CompressString(hex);
}

TEST(DeviceList, RecordsAndIcons) {
    eng::World w;
    w.makeCurrent();
    // These lists are static and filled side by side, so entries from an earlier load would shift
    // the indices checked below.
    misystems::templates.clear();
    misystems::ids.clear();
    misystems::userids.clear();
    misystems::catnames.clear();
    auto* o = w.create("lib");
    auto* mis = o->add<misystems>();
    // A record needs six fields between percent signs; the third is the user id, the fourth the
    // device id, the fifth the category and the sixth the icon. An empty field still counts, so a
    // trailing percent sign is enough for a missing icon.
    std::string answer = "Robot%x%7%12%Cars%" + iconfield(10000) + "%extra;" +  // kept, extra field ignored
                         "Short%x%7%13%Cars;" +                                 // five fields
                         "Bad%x%7%1a%Cars%;" +                                  // id not decimal
                         "Empty%x%8%14%%;" +                                    // empty category, no icon
                         "Last%x%8%15%Cars%";                                   // empty last field: kept
    // The result counts the records kept, three of five; a bad record is skipped without stopping
    // those after it.
    EXPECT_EQ(mis->doload(answer), 3);
    EXPECT_EQ(misystems::ids, (std::vector<std::int32_t>{12, 14, 15}));
    EXPECT_EQ(misystems::userids, (std::vector<std::string>{"7", "8", "8"}));
    EXPECT_EQ(misystems::catnames, (std::vector<std::string>{"Cars", "", "Cars"}));
    ASSERT_TRUE(misystems::templates[0].get());
    EXPECT_EQ(misystems::templates[0].get()->get<midevice>()->deviceid, 12);

    auto icon = misystems::decodeicon(iconfield(10000));
    EXPECT_EQ(icon->getPixel32(0, 0), (eng::Color32{255, 0, 0, 255}));  // first pixel: bottom-left
    EXPECT_EQ(icon->getPixel32(1, 0), (eng::Color32{0, 255, 0, 255}));
    // One pixel too few, a bad digit or broken base64 still yields a texture, only a transparent
    // one, so callers need no null check.
    for (auto bad : {iconfield(9999), iconfield(10000, true), std::string("!!notbase64")}) {
        auto t = misystems::decodeicon(bad);
        EXPECT_EQ(t->getPixel32(0, 0).a, 0);
    }
}

}  // namespace
