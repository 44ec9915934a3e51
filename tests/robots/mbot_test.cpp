// The ready mBot as a user meets it: the shipped device file built, streamed and rebuilt as the Devices
// browser places it, programmed through the Python runner and the block VM, driven by an external tool's
// serial frames, its packet and payload read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "blocks/interpretor.h"
#include "blocks/zeravuratext.h"
#include "components/components.h"
#include "components/devicescene.h"
#include "components/partlibrary.h"
#include "components/substub.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/effects.h"
#include "engine/render/rendersystem.h"
#include "engine/input/input.h"
#include "engine/ui/builders.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"
#include "engine/widgets/colorpicker.h"
#include "localisation/language.h"
#include "python/ipython.h"
#include "robots/gateway.h"
#include "robots/mbot.h"
#include "robots/robots.h"
#include "tests/robots/placed.h"
#include "storage/lands.h"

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
    if (!b || b->size() != 10) return -1;
    float v;
    std::memcpy(&v, b->data() + 4, 4);
    return v;
}

struct Placed : robottest::Placed {
    Placed() : robottest::Placed("data/examples/mbot.json") {}
    mbot& bot() { return robot<mbot>(); }
};

TEST(Mbot, PlacedAsTheBrowserPlacesItKeepsItsOwnHooksAndPalette) {
    Placed p;
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.root->get<substub>(), nullptr);
    EXPECT_EQ(p.root->get<msystem>()->internalname, "mbot.mbot");
    const std::string fr =
        "regular#2#e000008#Mot. droit {V:100}% et Mot. gauche {V:100}%#f06080#f0bfff\r\n"
        "regular#2#e000009#Led droite R{V:100}% V{V:0}% B{V:0}%#f06080#f0bfff\r\n"
        "regular#2#e00000a#Led gauche R{V:100}% V{V:0}% B{V:0}%#f06080#f0bfff\r\n"
        "bvalue#2#e000001#Capteur de ligne droit#706025#e6bf4c\r\n"
        "bvalue#2#e000002#Capteur de ligne gauche#706025#e6bf4c\r\n"
        "value#2#e000000#Distance capteur us en cm#706025#e6bf4c";
    std::string cats, blks;
    p.root->get<msystem>()->getscratchblockandcats.invoke(cats, blks);
    EXPECT_EQ(cats, "mBot#2#ff6699");
    EXPECT_EQ(blks, fr);  // six blocks, once, no stub's
    language::newlang = "en";
    p.root->get<msystem>()->getscratchblockandcats.invoke(cats, blks);
    EXPECT_EQ(blks,
              "regular#2#e000008#Right mot. {V:100}% and Left. mot. {V:100}%#f06080#f0bfff\r\n"
              "regular#2#e000009#Right led R{V:100}% G{V:0}% B{V:0}%#f06080#f0bfff\r\n"
              "regular#2#e00000a#Left led R{V:100}% G{V:0}% B{V:0}%#f06080#f0bfff\r\n"
              "bvalue#2#e000001#Right line sensor#706025#e6bf4c\r\n"
              "bvalue#2#e000002#Left line sensor#706025#e6bf4c\r\n"
              "value#2#e000000#Us sensor distance in cm#706025#e6bf4c");
    // The editor's help and start program: English for every language but French.
    for (const char* lang : {"en", "it", "fr"}) {
        language::newlang = lang;
        std::string start;
        std::vector<std::string> words;
        p.root->get<ipython>()->getstartprog(start);
        p.root->get<ipython>()->getpwords(words);
        ASSERT_EQ(words.size(), 14u);
        if (std::string(lang) == "fr") {
            EXPECT_EQ(start.rfind("#Script Python associé au robot mBot\n\n# mbot.mot(<droite>,<gauche>)", 0), 0u);
            EXPECT_EQ(words[1], "Bibilothèque pour mBot");
        } else {
            EXPECT_EQ(start,
                      "#Python script for the mBot robot\n\n# mbot.mot(<right>,<left>)\n# "
                      "mbot.rightled(<red>,<green>,<blue>)\n# mbot.leftled(<red>,<green>,<blue>)\n# mbot.usdist()\n# "
                      "mbot.rightlinesensor()\n# mbot.leftlinesensor()\n\n\nimport mbot\n\n");
            EXPECT_EQ(words[1], "mBot library");
        }
        EXPECT_EQ(words[2], "mbot.mot(50,50)");
    }
    language::newlang = "fr";
}

// Python calls through the runner: what each leaves in the targets and LEDs, or the error it raises.
TEST(Mbot, PythonCallsClampParseAndRaiseTheContractsErrors) {
    struct Case {
        const char* call;
        int grm, glm;
        const char* error;
    };
    const Case cases[] = {
        {"mbot.mot(\"abc\", 20)", 0, 20, ""},
        {"mbot.mot(150, -250)", 100, -100, ""},
        {"mbot.mot(99.9, -0.5)", 99, 0, ""},
        {"mbot.mot(\"1,5\", \"2.5\")", 0, 2, ""},
        {"mbot.mot(1)", 0, 0, "mbot.mot expect 2 arguments"},
        {"mbot.usdist(1)", 0, 0, "mbot.usdist expect no argument"},
        {"mbot.mot(right=1, left=2)", 0, 0, "mbot.mot expect 2 arguments"},
        {"mbot.rightled(1, 2)", 0, 0, "mbot.rightled expect 3 arguments"},
    };
    Placed p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        p.run(10, std::string("import mbot\n") + c.call + "\nwhile True:\n    pass\n");
        EXPECT_EQ(p.bot().grm, c.grm);
        EXPECT_EQ(p.bot().glm, c.glm);
        if (*c.error) EXPECT_NE(p.error().find(c.error), std::string::npos) << p.error();
        else EXPECT_EQ(p.error(), "");
        p.root->get<ipython>()->lasterror.clear();
        p.stop();
    }
    // Each run must import the module again.
    p.run(10, "mbot.mot(50, 50)\n");
    EXPECT_NE(p.error().find("no mbot module imported"), std::string::npos) << p.error();
    p.stop();
    // LEDs: clamped to 0..100 per channel.
    p.run(10, "import mbot\nmbot.rightled(150, -20, 30)\nwhile True:\n    pass\n");
    auto* beam = p.root->get<mbot>()->vlr.get();
    auto c = dynamic_cast<eng::LightBeam*>(beam)->color;
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.0f);
    EXPECT_FLOAT_EQ(c.b, 0.3f);
    p.stop();
}

TEST(Mbot, SensorsSeeTheWallAndTheLine) {
    Placed p;
    p.run(5, "import mbot\nprint(mbot.usdist(), mbot.rightlinesensor(), mbot.leftlinesensor())\n");
    // The wall's face is 5.9 units ahead, the beam starts 0.71 ahead of the root: 51 cm.
    EXPECT_EQ(p.bot().distance(), 51);
    EXPECT_TRUE(p.bot().rightreading());
    // The wall moves 1.5 units closer: the reading moves by 15 cm.
    eng::Object* wall = p.find("wall");
    ASSERT_NE(wall, nullptr);
    wall->transform().setPosition(wall->transform().position() - eng::vec3(0, 0, 1.5f));
    p.frames(2);
    EXPECT_EQ(p.bot().distance(), 36);
    // The line under both sensors: both read false; inverted, true.
    eng::Object* line = p.find("line");
    line->transform().setPosition(p.root->transform().position() + eng::vec3(0, -0.43f + 0.002f, 0.55f));
    p.frames(2);
    EXPECT_FALSE(p.bot().rightreading());
    EXPECT_FALSE(p.bot().leftreading());
    p.bot().linesensorinverted = 1;
    EXPECT_TRUE(p.bot().rightreading());
    EXPECT_FLOAT_EQ(readvalue(p.bot().externalexchange(hex("ff550400011102"))), 0.0f);  // raw states, no inversion
    p.stop();
}

TEST(Mbot, BlocksDriveTheWheelsAndCompleteInOneCycle) {
    Placed p;
    auto text = eng::files::readText(robottest::source("tests/robots/scenes/mbot_blocks.ics"));
    ASSERT_TRUE(text);
    auto* vm = p.root->get<interpretor>();
    ASSERT_EQ(zeravuratext::iS_load(p.root, vm->myiS, std::string(eng::text::trim(*text)), 0), 0);
    p.run(3);
    EXPECT_EQ(p.bot().grm, 100);
    EXPECT_EQ(p.bot().glm, -100);
    EXPECT_FLOAT_EQ(p.bot().righttarget(), 200);
    EXPECT_FLOAT_EQ(p.bot().lefttarget(), -200);
    auto c = dynamic_cast<eng::LightBeam*>(p.bot().vlr.get())->color;
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.b, 0.3f);
    // Every device block ran and left its record idle: the prints after them ran too.
    for (auto& b : vm->myiS._iSis)
        if (b.id >= 0xe000008 && b.id <= 0xe00000a) {
            EXPECT_EQ(b.stat, 0) << std::hex << b.id;
        }
    std::string dbg;
    p.root->get<interpretor>()->externdebuginfosevent.invoke(0xe000000, vm->myiS._iSis, 5u, dbg);
    EXPECT_EQ(dbg, std::to_string(p.bot().distance()) + " cm");
    p.root->get<interpretor>()->externdebuginfosevent.invoke(0xe000001, vm->myiS._iSis, 7u, dbg);
    EXPECT_EQ(dbg, "Vrai");
    p.stop();
    // With no program running the robot stands still with its LEDs off.
    p.root->get<interpretor>()->is_clearprog();
    p.run(3);
    EXPECT_EQ(p.bot().grm, 0);
    EXPECT_FLOAT_EQ(p.bot().righttarget(), 0);
    p.stop();
}

TEST(Mbot, DrivesStraightTheDistanceOfItsWheels) {
    Placed p;
    const eng::vec3 from = p.root->transform().position();
    const eng::vec3 ahead = p.root->transform().rotation() * eng::vec3(0, 0, 1);
    // mot(50, 50): 100 degrees a second for 5 s.
    p.run(250, "import mbot\nmbot.mot(50, 50)\nwhile True:\n    pass\n");
    const eng::vec3 moved = p.root->transform().position() - from;
    const float along = glm::dot(moved, ahead);
    const float side = glm::length(moved - ahead * along);
    const float expected = 0.32f * glm::radians(500.0f);  // radius x angle
    EXPECT_NEAR(along, expected, expected * 0.05f) << along;  // forward: where the ultrasonic beam points
    EXPECT_LT(side, expected * 0.05f);
    p.stop();
}

// The serial frames of an external tool.
TEST(Mbot, SerialFramesDriveAndReadAsTheProtocolSays) {
    Placed p;
    p.run(3);
    mbot& b = p.bot();
    EXPECT_EQ(tohex(b.externalexchange(hex("ff5507000205" "01ff" "ff00"))), "ff550d0a");
    EXPECT_EQ(b.glm, 100);
    EXPECT_EQ(b.grm, 100);
    EXPECT_TRUE(b.externaldriving);
    EXPECT_EQ(tohex(b.externalexchange(hex("ff5507000205" "8000" "80ff"))), "ff550d0a");
    EXPECT_EQ(b.glm, -50);
    EXPECT_EQ(b.grm, -50);
    // An int16 beyond the protocol's range is held to it: never more than full power.
    EXPECT_EQ(tohex(b.externalexchange(hex("ff5507000205" "0080" "ff7f"))), "ff550d0a");
    EXPECT_EQ(b.glm, 100);
    EXPECT_EQ(b.grm, 100);
    // The tool keeps driving with no program running.
    p.frames(2);
    EXPECT_FLOAT_EQ(b.righttarget(), 200);
    // LEDs: 12 bytes, byte 8 the LED, the bytes as they are on the 0..100 scale.
    EXPECT_EQ(tohex(b.externalexchange(hex("ff550900020800000132" "0000"))), "ff550d0a");
    auto col = [&](const eng::Ref<eng::Component>& c) { return dynamic_cast<eng::LightBeam*>(c.get())->color; };
    EXPECT_FLOAT_EQ(col(b.vlr).r, 0.5f);
    EXPECT_FLOAT_EQ(col(b.vll).r, 0.0f);
    EXPECT_EQ(tohex(b.externalexchange(hex("ff550900020800000364" "6464"))), "ff550d0a");
    EXPECT_FLOAT_EQ(col(b.vll).r, 0.0f);
    // Reads: the line follower with no line 3, the ultrasonic distance.
    EXPECT_FLOAT_EQ(readvalue(b.externalexchange(hex("ff550400011102"))), 3.0f);
    EXPECT_FLOAT_EQ(readvalue(b.externalexchange(hex("ff550400010103"))), float(b.distance()));
    // Refused frames: too short, not the protocol, unknown device; each still marks external driving.
    b.externaldriving = false;
    EXPECT_EQ(tohex(b.externalexchange(hex("ff55040001"))), "none");
    EXPECT_TRUE(b.externaldriving);
    EXPECT_EQ(tohex(b.externalexchange(hex("fe5507000205000000"))), "none");
    EXPECT_EQ(tohex(b.externalexchange(hex("ff5504000209aa"))), "none");
    EXPECT_EQ(tohex(b.externalexchange(hex("ff5504000102aa"))), "none");
    EXPECT_EQ(tohex(b.externalexchange(hex("ff5504000305aa"))), "none");
    p.stop();
}

// The gateway relays a tool's frame to the ready mBot's own handler and frames its answer.
TEST(Mbot, GatewayRelaysToTheReadyMbotAndPublishesIt) {
    Placed p;
    p.root->get<msystem>()->displayname = "mBot";
    auto* g = p.w.create("gateway")->add<gateway>();
    EXPECT_EQ(g->devicelist(), "devicelistis:mBot");
    Bytes f{0xFF, 4, 'm', 0, 'B', 0, 'o', 0, 't', 0};
    Bytes r = hex("ff5507000205" "80ff" "8000");  // left -128, right 128
    f.insert(f.end(), r.begin(), r.end());
    EXPECT_EQ(tohex(g->message(f)), "ff046d0042006f007400ff550d0a");
    EXPECT_EQ(p.bot().glm, 50);
    EXPECT_EQ(p.bot().grm, 50);
    EXPECT_TRUE(p.bot().externaldriving);
}

TEST(Mbot, PayloadAndPacketReadBackAndRefuseWhatIsNotTheirs) {
    Placed p;
    mbot& b = p.bot();
    b.dosetbodycolor({200, 10, 20, 255});
    b.linesensorinverted = 1;
    Bytes saved;
    ASSERT_TRUE(b.save(saved));
    ASSERT_EQ(saved.size(), 12u);
    Placed q;
    Bytes payload(saved.begin() + 4, saved.end());
    std::int32_t pos = 0;
    EXPECT_TRUE(q.bot().load(payload, pos));
    EXPECT_EQ(q.bot().getbodycolor().r, 200);
    EXPECT_EQ(q.bot().linesensorinverted, 1);
    // A colour-only payload keeps the inversion; a short one changes nothing and fails.
    Bytes colour(payload.begin(), payload.begin() + 4);
    q.bot().linesensorinverted = 0;
    pos = 0;
    EXPECT_TRUE(q.bot().load(colour, pos));
    EXPECT_EQ(q.bot().linesensorinverted, 0);
    Bytes shortone{1, 2};
    pos = 0;
    EXPECT_FALSE(q.bot().load(shortone, pos));

    // The packet: 96 bytes when due, then nothing until something moves or the key-frame delay passes.
    Bytes packet = b.getnetworkpacket();
    ASSERT_EQ(packet.size(), 96u);
    EXPECT_EQ(b.getnetworkpacketlen(true), 0);
    EXPECT_EQ(b.getnetworkpacketlen(false), 96);
    // Another robot takes the pose; a packet of 95 bytes or with a non-finite pose changes nothing.
    const eng::vec3 before = q.root->transform().position();
    Bytes cut(packet.begin(), packet.end() - 1);
    q.bot().receivenetworkpacket(cut);
    EXPECT_EQ(q.root->transform().position(), before);
    Bytes bad = packet;
    const float nan = std::nanf("");
    std::memcpy(&bad[4], &nan, 4);
    q.bot().receivenetworkpacket(bad);
    EXPECT_EQ(q.root->transform().position(), before);
    Bytes zeroq = packet;
    std::memset(&zeroq[16], 0, 16);
    q.bot().receivenetworkpacket(zeroq);
    EXPECT_EQ(q.root->transform().position(), before);
    q.root->transform().setPosition(before + eng::vec3(3, 0, 0));
    q.bot().receivenetworkpacket(packet);
    EXPECT_NEAR(glm::length(q.root->transform().position() - p.root->transform().position()), 0.0f, 1e-5f);
}

}  // namespace

namespace {

// A shipped device goes through the object stream, which rebuilds a ready robot from its template: its body
// colour and line inversion travel behind the stream as its payload and come back through its load hook.
TEST(Mbot, BodyColourAndLineInversionTravelWithTheStream) {
    Placed p;
    p.bot().dosetbodycolor({200, 10, 20, 255});
    p.bot().linesensorinverted = 1;
    Bytes saved;
    ASSERT_TRUE(p.root->get<msystem>()->save(saved));
    Bytes stream = lands::withpayload(lands::objectstobytes({p.root}), Bytes(saved.begin() + 4, saved.end()));
    stream = lands::withblocks(std::move(stream), "");
    ASSERT_TRUE(lands::takeblocks(stream));
    auto payload = lands::takepayload(stream);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->size(), 8u);
    eng::World w;
    w.makeCurrent();
    w.setAutoSimulation(false);
    auto objs = lands::bytestoobjects(w, stream, true);
    ASSERT_FALSE(objs.empty());
    objs.front()->get<msystem>()->deferedload = *payload;
    w.runFrames(3, 0.02);
    auto* again = objs.front()->get<mbot>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getbodycolor().r, 200);
    EXPECT_EQ(again->getbodycolor().b, 20);
    EXPECT_EQ(again->linesensorinverted, 1);
    // A stream without the trailer has no payload and reads as before.
    Bytes plain = lands::objectstobytes({p.root});
    EXPECT_FALSE(lands::takepayload(plain));
    p.w.makeCurrent();
}

// The body-colour swatch of the docked monitor panel, clicked with the pointer: the picker opens on the body
// colour with the scene's interaction held; a press on its chart recolours the body live, Cancel puts the
// saved colour back, OK keeps the chosen one, marks the scene changed and the swatch shows it.
TEST(Mbot, BodyColourSwatchOpensThePickerThatRecoloursTheBody) {
    Placed p;
    auto& rs = p.w.service<eng::RenderSystem>();
    rs.setScreenSize(1024, 768);
    eng::Object& dock = eng::ui::makeScreenCanvas(p.w, "dock").object();
    eng::Object* panel = p.root->get<msystem>()->ios.get();
    ASSERT_NE(panel, nullptr);
    panel->setParent(&dock, false);  // as selecting the device docks its panel
    panel->setActive(true);
    p.root->get<msystem>()->monitoredios = true;
    p.run(3);
    auto& in = p.w.service<eng::Input>();
    auto click = [&](glm::vec2 at) {
        in.injectMouseMove(at);
        p.frames(1);
        in.injectMouseButton(0, true);
        p.frames(1);
        in.injectMouseButton(0, false);
        p.frames(1);
    };
    auto centre = [](eng::Object& o) {
        const glm::vec4 r = eng::ui::rectOf(o).screenRect();
        return glm::vec2(r.x + r.z / 2, r.y + r.w / 2);
    };
    eng::Component* sw = p.bot().bodycolor.get();
    ASSERT_NE(sw, nullptr);
    eng::Object* swatch = &sw->object();
    ASSERT_NE(swatch, nullptr);
    ASSERT_TRUE(swatch->activeInHierarchy());
    const eng::Color32 start = p.bot().getbodycolor();
    vantormain::pleasedisableinteract = vantormain::pleaseenableinteract = vantormain::scenechanged = false;

    click(centre(*swatch));
    ASSERT_TRUE(eng::widgets::ColorPicker::isShown(p.w));
    EXPECT_TRUE(vantormain::pleasedisableinteract);
    auto* picker = p.w.allOfType<eng::widgets::ColorPicker>().front();
    EXPECT_EQ(picker->color(), start);
    glm::vec4 r = eng::ui::rectOf(*picker->chart()).screenRect();
    click({r.x + 1, r.y + 1});  // the chart's black corner
    EXPECT_LT(int(p.bot().getbodycolor().r) + p.bot().getbodycolor().g + p.bot().getbodycolor().b, 30);
    click(centre(*picker->object().findPath("Cancel")));
    EXPECT_FALSE(eng::widgets::ColorPicker::isShown(p.w));
    EXPECT_EQ(p.bot().getbodycolor(), start);
    EXPECT_TRUE(vantormain::pleaseenableinteract);
    EXPECT_FALSE(vantormain::scenechanged);

    vantormain::pleaseenableinteract = false;
    click(centre(*swatch));
    ASSERT_TRUE(eng::widgets::ColorPicker::isShown(p.w));
    picker = p.w.allOfType<eng::widgets::ColorPicker>().front();
    r = eng::ui::rectOf(*picker->chart()).screenRect();
    click({r.x + 1, r.y + 1});
    const eng::Color32 chosen = p.bot().getbodycolor();
    EXPECT_NE(chosen, start);
    click(centre(*picker->object().findPath("OK")));
    EXPECT_FALSE(eng::widgets::ColorPicker::isShown(p.w));
    EXPECT_EQ(p.bot().getbodycolor(), chosen);
    EXPECT_TRUE(vantormain::scenechanged);
    EXPECT_TRUE(vantormain::pleaseenableinteract);
    auto* g = dynamic_cast<eng::ui::Graphic*>(sw);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(eng::toColor32(g->color), chosen);
    vantormain::pleasedisableinteract = vantormain::pleaseenableinteract = vantormain::scenechanged = false;
    p.stop();
}

}  // namespace
