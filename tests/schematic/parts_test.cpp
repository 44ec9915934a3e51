// The diagram part without a window: merging the scene's schematics, layout, stepping cadence, painting,
// the chosen file and the hub packet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "circuits/diagram/diagram.h"
#include "engine/core/log.h"
#include "circuits/schematic/asi_light.h"
#include "engine/core/world.h"
#include "engine/draw2d/paintsurface.h"
#include "helpers.h"

using namespace asics;
using namespace schematictest;

namespace {

// The lamp is record 0 and the battery record 1, and the tests index the engine's objects in that
// order. The positions matter less than the distance between them: the layout moves the pair as a
// whole, and the battery stays 17 cells to the right of the lamp.
const char* lampjson = R"({"records": [{"class": "light.aco", "fields": {"posx": 3, "posy": 3, "model": 0}},
  {"class": "battery.aco", "fields": {"posx": 20, "posy": 3}}]})";

// Smallest world with an engine: a board diagram with a 512-pixel paint surface, and a "bulb"
// device whose child object carries the schematic. Tests that need the device's root take
// deviceobject->parent(), because the diagram sits one level below it.
struct Scene {
    eng::World world;
    diagram* board;
    diagram* device;
    eng::Object* deviceobject;
    Scene() {
        // The world is made current before anything is created in it, so code that looks up the
        // current world while parts are added finds this one.
        world.makeCurrent();
        eng::Object* b = world.create("board");
        board = b->add<diagram>();
        // isengine separates the two diagrams: the board merges and simulates, while the device
        // merely contributes its schematic.
        board->isengine = true;
        b->add<eng::draw2d::PaintSurface>()->resize(512, 512);
        eng::Object* d = world.create("bulb");
        deviceobject = world.create("schematic", d);
        device = deviceobject->add<diagram>();
        // The bytes go straight into the buffer, so no file dialog or takefile check is involved
        // in the tests that start from this scene.
        device->asofilebuff = mkasobytes("partlamp", lampjson);
    }
};

}  // namespace

// Calls initializeasi directly and inspects the merged list. The lamp and battery both come from
// the device's buffer, and the board adds no record of its own, hence two objects.
TEST(DiagramPart, EngineMergesTheSceneSchematicsAndCentresThem) {
    Scene s;
    s.board->initializeasi();
    ASSERT_TRUE(s.board->myasi);
    asi& e = *s.board->myasi;
    ASSERT_EQ(e.asiobjs.size(), 2u);
    EXPECT_TRUE(e.runing);
    // A merged object keeps a link to the scene object whose schematic it came from, so parts on a
    // device can find their own symbols among those of the whole board.
    EXPECT_EQ(e.asiobjs[0]->linkedo.get(), s.deviceobject);
    // No camera: no anchoring; the device's objects are centred on the 512-pixel board's middle cell (25, 25).
    std::int32_t x, y, r;
    ASSERT_TRUE(e.GetObjectPos(0, x, y, r));
    // Spans: lamp (0, 0)-(7, 4), battery (17, 0)-(21, 8): centre (10, 4) -> moved by (15, 21).
    EXPECT_EQ(x, 15);
    // The two spans together run from (0, 0) to (21, 8). Half of that, cut to whole cells, is (10,
    // 4), and 25 - 10 = 15 and 25 - 4 = 21. The lamp started at the origin, so the shift is also
    // its final position.
    EXPECT_EQ(y, 21);
    // The device's diagram is in the same world but is not an engine, so the list has one entry.
    std::vector<asi*> engines = diagram::engines(s.world);
    ASSERT_EQ(engines.size(), 1u);
    EXPECT_EQ(engines[0], &e);
}

TEST(DiagramPart, ABrokenSchematicStopsTheEngineBeforeLayout) {
    Scene s;
    // Cutting the buffer to 30 bytes leaves the last record it reaches incomplete. The engine
    // object still exists afterwards, but it is not running and has no simulation, so callers must
    // test runing and sim as well as myasi.
    s.device->asofilebuff.resize(30);  // a record cut short
    s.board->initializeasi();
    ASSERT_TRUE(s.board->myasi);
    EXPECT_FALSE(s.board->myasi->runing);
    EXPECT_FALSE(s.board->myasi->sim);
}

// Drives the repaint timer with a fake clock. The interval counts from the time read while the
// engine is set up: 1000 + 499 is too early, 1000 + 500 is due.
TEST(DiagramPart, RepaintsEveryHalfSecondWhileRunning) {
    Scene s;
    std::uint32_t now = 1000;
    // tickclock is shared by all engines and this lambda holds a reference to a local, so it has
    // to be cleared before the test returns.
    asi::tickclock = [&] { return now; };
    s.board->initializeasi();
    auto* surface = s.board->object().get<eng::draw2d::PaintSurface>();
    // Paints away whatever invalidation the setup left, so that a later invalidated() can come
    // from physicsstep alone.
    surface->paintIfInvalid();
    now = 1499;
    s.board->physicsstep(true);
    EXPECT_FALSE(surface->invalidated());
    now = 1500;
    s.board->physicsstep(true);
    EXPECT_TRUE(surface->invalidated());
    surface->paintIfInvalid();
    // 1500 ms after the last repaint the interval has long passed, so the false argument is what
    // holds the repaint back.
    now = 3000;
    s.board->physicsstep(false);  // stopped: nothing
    EXPECT_FALSE(surface->invalidated());
    asi::tickclock = nullptr;
}

TEST(DiagramPart, PaintsTheBoard) {
    Scene s;
    // Here start runs as well, before the engine is built, and the repaint is forced by invalidate
    // rather than waited for through the timer.
    s.board->start();
    s.board->initializeasi();
    auto* surface = s.board->object().get<eng::draw2d::PaintSurface>();
    surface->invalidate();
    surface->paintIfInvalid();
    // The lamp at cell (15, 21): its left lead runs along y = 230 from x = 150 to 170.
    EXPECT_EQ(surface->bitmap().getPixel(160, 10).toArgb(), 0xFFFFFFFFu);
    // A cell is 10 pixels. The lamp's terminals lie two rows below its top, so y = (21 + 2) * 10 =
    // 230, and x = 160 falls inside the lead. The earlier probe at y = 10 uses the same column,
    // well above the symbol, to show the background is still white.
    std::uint32_t lead = surface->bitmap().getPixel(160, 230).toArgb();
    EXPECT_NE(lead, 0xFFFFFFFFu);
}

// takefile answers with an empty string on success and a message otherwise. A refused file must
// leave the buffer untouched, which is why the old bytes are saved first and compared after both
// refusals.
TEST(DiagramPart, ChosenFilesAreCheckedFirst) {
    Scene s;
    eng::Bytes before = s.device->asofilebuff;
    EXPECT_NE(s.device->takefile("/nonexistent/x.aso"), "");
    std::string bad = scratch("bad.aso");
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file is complete before takefile opens it.
    std::ofstream(bad) << "ASOTRELMOXA7FILE\x01\x02\x70\x00\x00\xff";
    EXPECT_NE(s.device->takefile(bad), "");
    EXPECT_EQ(s.device->asofilebuff, before);
    std::string good = mkaso("chosen", R"({"records": [{"class": "light.aco"}]})");
    EXPECT_EQ(s.device->takefile(good), "");
    EXPECT_EQ(s.device->asofilebuff, readall(good));
    EXPECT_EQ(s.device->asofilename, good);
}

// The pose is three position floats followed by the rotation as x, y, z, w, little-endian, 7 * 4 =
// 28 bytes. The identity quaternion is built with w first but is sent with w last, so the final
// float is the 1 (00 00 80 3F).
TEST(DiagramPart, PacketIsThePoseAsSevenFloats) {
    Scene s;
    eng::Transform& t = s.deviceobject->transform();
    t.setLocalPosition({1.5f, -2, 3});
    t.setLocalRotation(eng::quat(1, 0, 0, 0));
    eng::Bytes p;
    s.device->packet(p);
    ASSERT_EQ(p.size(), 28u);
    // The bytes of Python's struct.pack('<3f4f', 1.5, -2, 3, 0, 0, 0, 1).
    const std::uint8_t want[28] = {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(std::memcmp(p.data(), want, 28), 0);
    // Short: nothing read. Non-finite: read, not applied.
    std::int32_t pos = 0;
    // 27 is one byte short of a pose. The cursor stays at 0, so a short packet consumes nothing
    // and the pose is not half applied.
    s.device->receive(p, pos, 27);
    EXPECT_EQ(pos, 0);
    eng::Bytes q = p;
    float nan = std::nanf("");
    // Offset 4 is the second float, the y position. The x in the same packet is still 1.5, so x
    // staying 0 afterwards shows that one bad float rejects the whole pose, while the cursor still
    // moves on by 28 to keep the reader in step with the data that follows.
    std::memcpy(q.data() + 4, &nan, 4);
    t.setLocalPosition({0, 0, 0});
    s.device->receive(q, pos, 28);
    EXPECT_EQ(pos, 28);
    EXPECT_EQ(t.localPosition().x, 0);
    // The rejected packet advanced the cursor, so it is set back before the intact packet is read
    // from the start.
    pos = 0;
    s.device->receive(p, pos, 28);
    EXPECT_EQ(t.localPosition().x, 1.5f);
}

#include "circuits/diagram/diagparts.h"
#include "circuits/solver/elements.h"
#include "circuits/schematic/asi_virtuallink.h"
#include "core/vantormain.h"

namespace {

// One device: battery -> contact -> lamp -> ammeter -> battery, each terminal on a virtual link.
const char* chainjson = R"({"records": [
  {"class": "battery.aco", "fields": {"posx": 10, "posy": 10}},
  {"class": "contact.aco", "fields": {"posx": 30, "posy": 10, "model": 12}},
  {"class": "light.aco", "fields": {"posx": 50, "posy": 10, "model": 0}},
  {"class": "light.aco", "fields": {"posx": 70, "posy": 10, "model": 6}},
  {"class": "virtualco.aco", "fields": {"posx": 9, "posy": 11}}, {"class": "virtualco.aco", "fields": {"posx": 17, "posy": 11}},
  {"class": "virtualco.aco", "fields": {"posx": 29, "posy": 12}}, {"class": "virtualco.aco", "fields": {"posx": 36, "posy": 12}},
  {"class": "virtualco.aco", "fields": {"posx": 49, "posy": 11}}, {"class": "virtualco.aco", "fields": {"posx": 56, "posy": 11}},
  {"class": "virtualco.aco", "fields": {"posx": 69, "posy": 11}}, {"class": "virtualco.aco", "fields": {"posx": 76, "posy": 11}}]})";

// Turns the global run state on for one test and takes it back in the destructor, which also runs
// when an ASSERT leaves the test early. The two hooks are cleared because they are static and may
// refer to locals of the test. Declare it after the Scene: locals are destroyed in reverse, so the
// hooks go before the world does.
struct Running {
    Running() { vantormain::globalrun = true; }
    ~Running() {
        vantormain::globalrun = false;
        asi::cables = nullptr;
        asi::enginediagrams = nullptr;
    }
};

}  // namespace

// Runs a whole device by hand: parts on the device root write to and read from the symbols of its
// schematic, and the solver links them. Records 0 to 3 are battery, contact, lamp and ammeter, and
// records 4 to 11 are the virtual links, two for each symbol in the same order.
TEST(DiagramParts, SwitchBulbAndBatteryDriveTheirSymbols) {
    Scene s;
    Running run;
    s.device->asofilebuff = mkasobytes("chain", chainjson);
    eng::Object* device = s.deviceobject->parent();
    auto* battery = device->add<diag_battery>();
    auto* bulb = device->add<diag_bulb>();
    auto* sw = device->add<diag_switch>();
    eng::Object* lever = s.world.create("lever", device);
    // The lever is the object the switch turns, and the switch needs it bound before its first
    // update.
    sw->rotatepart = lever->ref();
    // Installed before initializeasi, so the providers are in place when the engine is built and
    // when parts look for their symbols.
    diagram::installproviders();
    s.board->initializeasi();
    asi& e = *s.board->myasi;
    // Bind the links and lay the cables of the chain.
    std::vector<asicable> cables;
    eng::Object* ends[8];
    for (int k = 0; k < 8; ++k) {
        ends[k] = s.world.create("end", device);
        // The cast is unchecked. It relies on the merged objects keeping the order of the records,
        // which puts link k at index 4 + k. A symbol inserted into the JSON would shift that
        // offset.
        static_cast<asi_virtuallink&>(*e.asiobjs[std::size_t(4 + k)]).linkedconnection = ends[k]->ref();
    }
    // Ends 2s and 2s + 1 belong to symbol s, so a cable joins the second end of one symbol to the
    // first end of the next: 1-2, 3-4 and 5-6. The pair 7-0 closes the loop from the ammeter back
    // to the battery.
    for (auto [a, b] : {std::pair{1, 2}, std::pair{3, 4}, std::pair{5, 6}, std::pair{7, 0}})
        cables.push_back({ends[a]->ref(), ends[b]->ref(), 0xFFFF0000});
    // Set after installproviders, so the list of this test is the one in force. The lambda reads
    // the local vector by reference, and tovoltaris must come after it to build a circuit that
    // includes the cables.
    asi::cables = [&] { return cables; };
    e.tovoltaris();
    // The battery contributes two elements, the contact, lamp and ammeter one each, and the four
    // cables one each, nine in all.
    ASSERT_EQ(e.sim->elements().size(), 2u + 3u + 4u);
    // One frame in working order: the switch writes its state first, the board then solves with
    // it, and the battery and bulb read the result. With the bulb ahead of the step it would show
    // the current of the frame before.
    auto frame = [&] {
        sw->update();
        s.board->physicsstep(true);
        battery->fixedUpdate();
        sw->fixedUpdate();
        bulb->update();
    };
    // Off: the switch is open, nothing flows.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(bulb->level, 0);
    EXPECT_EQ(sw->angle, 0);
    // On: the lever turns to -45 in steps of 5, the lamp glows, the meter shows the current.
    sw->toggle();
    // The lever needs 45 / 5 = 9 frames. The others let the smoothed glow rise, since a single
    // frame brings in just a fifth of the new power.
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_EQ(sw->angle, -45);
    asivalue v;
    // Object 1 is the contact, so this reads back from the engine what the switch wrote to its
    // symbol.
    ASSERT_TRUE(e.getprop(1, 0x10000006, v));
    EXPECT_EQ(v.i, 1);
    EXPECT_GT(bulb->level, 0);
    EXPECT_GT(bulb->glow, 0);
    EXPECT_FALSE(battery->overload);
    // One frame of the glow: a fifth of the lamp's quarter power joins four fifths of the old value.
    {
        // The frame is written out instead of calling the lambda, because the power has to be
        // sampled between the solver step and the bulb's update for both to see the same current
        // and voltage.
        float before = bulb->I;
        sw->update();
        s.board->physicsstep(true);
        auto lamps = asi::getvoltariselementfromassociatedasi(device, "asi_light", 0);
        ASSERT_FALSE(lamps.empty());
        float P = float(lamps.front()->getCurrent() * lamps.front()->getVoltageDelta() * 0.25);
        bulb->update();
        // Worked through: with an old value of 0.4 and a quarter power of 0.6, the new one is (0.6
        // + 1.6) / 5 = 0.44. The level is then 0.44 * 255 = 112.2, cut to 112. The level keeps the
        // sign of I, and the glow drops it.
        EXPECT_FLOAT_EQ(bulb->I, (P + 4 * before) / 5);
        EXPECT_EQ(bulb->level, std::int32_t(std::trunc(double(bulb->I) * 255)));
        EXPECT_FLOAT_EQ(bulb->glow, std::fabs(bulb->I));
    }
    // Off again: the lever returns.
    sw->toggle();
    // Ten frames are one more than the nine the lever needs for the way back, so the angle also
    // has to stop at 0 and not run past it.
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(sw->angle, 0);
}

// A battery and a meter symbol in one loop. The records are battery, meter and then four links, so
// the links begin at index 2 here instead of 4.
TEST(DiagramParts, MeterShowsTheVoltageOfItsSymbol) {
    Scene s;
    Running run;
    s.device->asofilebuff = mkasobytes("meter", R"({"records": [
      {"class": "battery.aco", "fields": {"posx": 10, "posy": 10}},
      {"class": "light.aco", "fields": {"posx": 30, "posy": 10, "model": 3}},
      {"class": "virtualco.aco", "fields": {"posx": 9, "posy": 11}}, {"class": "virtualco.aco", "fields": {"posx": 17, "posy": 11}},
      {"class": "virtualco.aco", "fields": {"posx": 29, "posy": 11}}, {"class": "virtualco.aco", "fields": {"posx": 36, "posy": 11}}]})");
    eng::Object* device = s.deviceobject->parent();
    auto* meter = device->add<diag_multimeter>();
    diagram::installproviders();
    s.board->initializeasi();
    asi& e = *s.board->myasi;
    std::vector<asicable> cables;
    eng::Object* ends[4];
    for (int k = 0; k < 4; ++k) {
        ends[k] = s.world.create("end", device);
        static_cast<asi_virtuallink&>(*e.asiobjs[std::size_t(2 + k)]).linkedconnection = ends[k]->ref();
    }
    // End 1 is the battery's second terminal and end 2 the meter's first. The second cable leads
    // from the meter back to end 0, which closes the loop.
    cables.push_back({ends[1]->ref(), ends[2]->ref(), 0xFF000000});
    cables.push_back({ends[3]->ref(), ends[0]->ref(), 0xFF000000});
    asi::cables = [&] { return cables; };
    e.tovoltaris();
    s.board->physicsstep(true);
    meter->update();
    // The digits carry no decimal point. The text "4500" with DecimalPositions 3 together reads as
    // 4.500, so the two fields must be changed together.
    EXPECT_EQ(meter->DisplayDigits, "4500");  // 4.5 V on 1 Mohm, three decimals
    EXPECT_EQ(meter->DecimalPositions, 3);
    asivalue v;
    ASSERT_TRUE(e.getprop(1, 0x10000001, v));
    // Compared without its sign, as that depends on which way round the loop meets the meter. The
    // sign is covered by NegativeValue below.
    EXPECT_NEAR(std::fabs(v.f), 4.5f, 1e-4);
    EXPECT_EQ(meter->NegativeValue, meter->value < 0);
}

namespace {

// A device whose symbols form one loop: each symbol's point 1 cabled to the next one's point 0.
struct Loop {
    // A model of -1 means the record gets no model field at all. The two points are the cells of
    // the symbol's terminals, counted from its own position.
    struct sym { const char* cls; int model; int p0x, p0y, p1x, p1y; };  // point cells relative to the symbol
    // Member order matters: run is destroyed before s, so the static hooks are cleared while the
    // world still exists. The cable hook holds this object's address, so a Loop must stay where it
    // was built.
    Scene s;
    Running run;
    eng::Object* device;
    std::vector<asicable> cables;
    // Writes the schematic as JSON, builds the engine from it, then binds links and cables. All
    // symbol records come before all link records, so with n symbols link k is object n + k, and
    // the two links of symbol i are n + 2i and n + 2i + 1.
    explicit Loop(const std::vector<sym>& syms, const std::string& name) {
        std::string recs, links;
        for (std::size_t i = 0; i < syms.size(); ++i) {
            // Symbols stand 20 cells apart in one row, far enough that the terminals of neighbours
            // do not meet and cables alone connect them.
            int x = 10 + 20 * int(i), y = 10;
            recs += std::string(i ? "," : "") + R"({"class": ")" + syms[i].cls + R"(", "fields": {"posx": )" +
                    std::to_string(x) + R"(, "posy": 10)" + (syms[i].model >= 0 ? ", \"model\": " + std::to_string(syms[i].model) : "") + "}}";
            // A link is placed one cell up and left of the terminal it covers. For a battery at
            // (10, 10) with points (0, 2) and (8, 2) that gives links at (9, 11) and (17, 11).
            for (auto [px, py] : {std::pair{syms[i].p0x, syms[i].p0y}, std::pair{syms[i].p1x, syms[i].p1y}})
                links += R"(,{"class": "virtualco.aco", "fields": {"posx": )" + std::to_string(x + px - 1) + R"(, "posy": )" +
                         std::to_string(y + py - 1) + "}}";
        }
        s.device->asofilebuff = mkasobytes(name, "{\"records\": [" + recs + links + "]}");
        device = s.deviceobject->parent();
        diagram::installproviders();
        s.board->initializeasi();
        asi& e = *s.board->myasi;
        std::size_t n = syms.size();
        std::vector<eng::Object*> ends;
        for (std::size_t k = 0; k < 2 * n; ++k) {
            ends.push_back(s.world.create("end", device));
            static_cast<asi_virtuallink&>(*e.asiobjs[n + k]).linkedconnection = ends.back()->ref();
        }
        // The remainder closes the loop. With two symbols the cables are 1-2 and 3-0, since (2 * 1
        // + 2) % 4 = 0.
        for (std::size_t i = 0; i < n; ++i) cables.push_back({ends[2 * i + 1]->ref(), ends[(2 * i + 2) % (2 * n)]->ref(), 0xFF000000});
        asi::cables = [this] { return cables; };
        // The circuit is built once more, because the ends and cables did not exist when
        // initializeasi ran.
        e.tovoltaris();
    }
    asi& engine() { return *s.board->myasi; }
};

const Loop::sym battery{"battery.aco", -1, 0, 2, 8, 2};
const Loop::sym led{"diode.aco", 2, 0, 1, 3, 1};
// One class covers several two-terminal symbols and the model picks which. The tests here use 0
// for a lamp, 3 for a voltage meter, 6 for an ammeter and 7 for a resistor, all with the same
// terminal cells.
Loop::sym light(int model) { return {"light.aco", model, 0, 2, 7, 2}; }

}  // namespace

// Runs the same LED twice, once with a resistor in series, where it survives, and once straight
// across the battery, where it burns out. A new Loop is built for each run, so no state carries
// over.
TEST(DiagramParts, LedBurnsOutStrictlyAboveItsLimit) {
    for (bool withresistor : {true, false}) {
        Loop l(withresistor ? std::vector<Loop::sym>{battery, light(7), led} : std::vector<Loop::sym>{battery, led},
               withresistor ? "ledr" : "led");
        eng::Object* smoke = l.s.world.create("smoke", l.device);
        // The part is given the inner object, but it shows and hides that object's parent. Hence
        // the checks look at smoke and not at puff.
        eng::Object* puff = l.s.world.create("puff", smoke);
        auto* part = l.device->add<diag_led>();
        part->ps = puff->ref();
        part->start();
        EXPECT_FALSE(smoke->activeSelf());
        // Battery two, resistor one, LED one and three cables make 7. Without the resistor and its
        // cable it is 5.
        ASSERT_EQ(l.engine().sim->elements().size(), withresistor ? 7u : 5u);
        for (int i = 0; i < 10; ++i) {
            l.s.board->physicsstep(true);
            // The old glow and the solver's values are both taken before update, which overwrites
            // I. With an old glow of 0.1 and a power of 0.2 the result is (0.4 + 0.05) / 5 = 0.09,
            // an intensity of 9.
            float before = part->I;
            auto leds = asi::getvoltariselementfromassociatedasi(l.device, "asi_led", 0);
            ASSERT_FALSE(leds.empty());
            float P = float(leds.front()->getCurrent() * leds.front()->getVoltageDelta());
            part->update();
            // The glow follows four fifths of its old value and a fifth of a quarter of the power.
            EXPECT_NEAR(part->I, (4 * before + 0.25f * P) / 5, 1e-6f * std::fabs(P) + 1e-12f) << i;
            EXPECT_FLOAT_EQ(part->intensity, std::fabs(part->I) * 100);
        }
        EXPECT_EQ(part->destroyed, !withresistor) << withresistor;
        EXPECT_EQ(smoke->activeSelf(), !withresistor);
        EXPECT_GT(part->intensity, 0);
        // reset hides the smoke again, and in the surviving run, where it was never shown, it must
        // leave it hidden.
        part->reset();
        EXPECT_FALSE(smoke->activeSelf());
    }
}

#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/ui/inputfield.h"
#include "engine/widgets/messagebox.h"

// The resistor's value drives its symbol and its bands; a right click on it through the main camera opens
// the value panel, whose OK reads the typed value (a typo keeps R and the panel) and whose Cancel drops it.
TEST(DiagramParts, ResistorValueBandsAndPanel) {
    // The resistor is object 1 of the engine, after the battery. Unlike the tests above, the parts
    // are driven through whole world frames, since the click has to travel through input, camera
    // and collider.
    Loop l({battery, light(7)}, "res");
    eng::World& w = l.s.world;
    eng::Object* cam = w.create("camera");
    // The tag is what makes this the main camera, through which the right click is resolved.
    cam->setTag("MainCamera");
    cam->add<eng::Camera>();
    cam->transform().setPosition({0, 0, -3});
    eng::Object* body = w.create("body", l.device);
    body->transform().setPosition({0.5f, 0, 0});
    body->add<eng::BoxCollider>();
    auto* part = body->add<diag_resistor>();
    part->clickpart = body->ref();
    for (int k = 0; k < 3; ++k) {
        eng::Object* band = w.create("band", body);
        // Each band gets a material of its own. With a shared one, colouring the third band would
        // recolour the other two.
        band->add<eng::MeshRenderer>()->setSharedMaterial(std::make_shared<eng::Material>());
        part->renderers.push_back(band->ref());
    }
    // Reads the colour off the renderer, not from cols, to show that it reached the material. The
    // lambda hides the type of the same name, so the type is spelled with its namespace inside.
    auto bandcolour = [&](int k) {
        eng::Color c = part->renderers[std::size_t(k)]->get<eng::MeshRenderer>()->material()->color();
        return asics::bandcolour{c.r, c.g, c.b, c.a};
    };
    auto& in = w.service<eng::Input>();
    // Turns a world point into the screen position the camera sees it at, then gives the press and
    // the release a frame each. Without the release frame a second call would not be a new press.
    auto rightclick = [&](glm::vec3 at) {
        in.injectMouseMove(glm::vec2(cam->get<eng::Camera>()->worldToScreenPoint(at)));
        in.injectMouseButton(1, true);
        w.frame(1.0 / 60);
        in.injectMouseButton(1, false);
        w.frame(1.0 / 60);
    };
    w.frame(1.0 / 60);
    // Two digits and a power of ten: 200 is 20 * 10^1, so the bands are 2, 0 and 1.
    EXPECT_EQ(part->cols[0], asics::bandof(2));  // 200: red black brown, on the band materials
    EXPECT_EQ(bandcolour(1), asics::bandof(0));
    EXPECT_EQ(bandcolour(2), asics::bandof(1));
    part->R = 47;
    w.frame(1.0 / 60);
    auto* r = dynamic_cast<Voltaris::Resistor*>(l.engine().asiobjs[1]->voltaris.front().get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->resistance, 47.0);

    // A right click beside the resistor opens nothing; on it, the panel shows R.
    rightclick({2.5f, 0, 0});
    EXPECT_FALSE(part->panelshown);
    EXPECT_EQ(eng::widgets::MessageBox::openCount(w), 0);
    rightclick({0.5f, 0, 0});
    ASSERT_TRUE(part->panelshown);
    ASSERT_TRUE(part->ui);
    // Looked up again on each call instead of being kept, because the panel is closed and reopened
    // during the test and an old reference could dangle.
    auto field = [&]() -> eng::ui::InputField& {
        return *part->ui->get<eng::widgets::MessageBox>()->fieldObjects().at(0)->get<eng::ui::InputField>();
    };
    // Button 0 is OK and button 1 is Cancel. The frame after the press lets the part act on the
    // answer before anything is checked.
    auto press = [&](int button) {
        part->ui->get<eng::widgets::MessageBox>()->press(button);
        w.frame(1.0 / 60);
    };
    EXPECT_EQ(field().text(), "47");
    // A comma counts as the decimal sign and k multiplies by a thousand: 4.7 * 1000 = 4700, which
    // is 47 * 10^2, so the third band becomes 2.
    field().setText("4,7k");
    press(0);
    EXPECT_FALSE(part->panelshown);
    EXPECT_EQ(eng::widgets::MessageBox::openCount(w), 0);
    EXPECT_EQ(part->R, 4700.0f);
    EXPECT_EQ(bandcolour(2), asics::bandof(2));
    // A typo keeps R and the panel, with what was typed.
    rightclick({0.5f, 0, 0});
    // The x after an otherwise readable value makes the whole text invalid. The panel then stays
    // open with the text in place, so it can be corrected instead of typed again.
    field().setText("4k7x");
    press(0);
    EXPECT_TRUE(part->panelshown);
    ASSERT_TRUE(part->ui);
    EXPECT_EQ(field().text(), "4k7x");
    EXPECT_EQ(part->R, 4700.0f);
    // Cancel drops the typed value.
    field().setText("10");
    press(1);
    EXPECT_FALSE(part->panelshown);
    EXPECT_EQ(eng::widgets::MessageBox::openCount(w), 0);
    EXPECT_EQ(part->R, 4700.0f);
    // A stored value that is not a number is ignored and the present R kept, whereas a negative
    // one is raised to 0.
    part->restore(std::nanf(""));
    EXPECT_EQ(part->R, 4700.0f);
    part->restore(-3);
    EXPECT_EQ(part->R, 0.0f);
}

#include "core/msystem.h"
#include "engine/physics/joints.h"

// Follows the start pose through three positions of the wheel: 1 at start, 2 when the device saves
// its initial state, and 5 before the run. Ending at 2 shows that the saved pose wins over both
// others.
TEST(DiagramParts, RobotDrivesItsHingesAndKeepsTheEditedPose) {
    Loop l({battery, {"mot.aco", 3, 0, 0, 4, 0}}, "robot");
    auto* m = l.device->add<msystem>();
    eng::Object* wheel = l.s.world.create("wheel", l.device);
    auto* hinge = wheel->add<eng::HingeJoint>();
    auto* robot = l.device->add<diag_robot>();
    robot->hl = eng::Ref<eng::Component>(hinge);
    wheel->transform().setLocalPosition({1, 0, 0});
    robot->start();
    // Moved in the editor: the device records its initial state again, and the run starts from there.
    wheel->transform().setLocalPosition({2, 0, 0});
    // The robot listens to this event of the device, so a pose edited after start replaces the one
    // start recorded.
    m->externsaveinitial.invoke();
    wheel->transform().setLocalPosition({5, 0, 0});
    // The Loop has already turned the run on. It is switched off for one fixedUpdate, in which the
    // motor must get no speed, and on again so that the robot sees a run begin.
    vantormain::globalrun = false;
    robot->fixedUpdate();
    EXPECT_EQ(hinge->motor().targetVelocity, 0);
    vantormain::globalrun = true;
    // The board is stepped before the robot, which takes the motor's voltage and current from the
    // solved circuit.
    l.s.board->physicsstep(true);
    robot->fixedUpdate();
    EXPECT_EQ(wheel->transform().localPosition().x, 2);
    auto& mot = *l.engine().asiobjs[1]->voltaris.front();
    // The speed is 50 times the voltage and follows its sign, so reversing the cables reverses the
    // wheel. The force is twice the size of the current and is not negative: 4 V and -0.1 A would
    // give 200 and 0.2.
    EXPECT_FLOAT_EQ(hinge->motor().targetVelocity, float(50 * mot.getVoltageDelta()));
    EXPECT_FLOAT_EQ(hinge->motor().force, float(2 * std::fabs(mot.getCurrent())));
    EXPECT_GT(hinge->motor().force, 0);
    EXPECT_EQ(robot->torquer, 0);  // one motor: the right side gets 0
}

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

// Calls the trigger handler directly, without waiting for physics. The joint is put on the object
// that enters and connected to the rigid body above the sticky part, so the part itself needs no
// body.
TEST(DiagramParts, AttachGluesWhatEntersAndLetsGoAtTheEnd) {
    eng::World w;
    w.makeCurrent();
    eng::Object* body = w.create("body");
    body->add<eng::RigidBody>();
    eng::Object* sticky = w.create("sticky", body);
    auto* part = sticky->add<diag_attach>();
    eng::Object* thing = w.create("thing");
    thing->add<eng::RigidBody>();
    auto* collider = thing->add<eng::BoxCollider>();
    // The name alone is what keeps this object free. It has a body and a collider just like the
    // other one.
    eng::Object* refused = w.create("dontattach");
    refused->add<eng::RigidBody>();
    auto* refusedcollider = refused->add<eng::BoxCollider>();
    Running run;
    part->fixedUpdate();
    part->onTriggerEnter(*collider);
    part->onTriggerEnter(*collider);  // already glued: one joint
    part->onTriggerEnter(*refusedcollider);
    ASSERT_EQ(part->FJs.size(), 1u);
    auto* fj = thing->get<eng::FixedJoint>();
    ASSERT_NE(fj, nullptr);
    EXPECT_EQ(fj->connectedBody(), body->get<eng::RigidBody>());
    EXPECT_FLOAT_EQ(fj->connectedMassScale(), 0.01f);
    EXPECT_EQ(refused->get<eng::FixedJoint>(), nullptr);
    // Glue lasts as long as the run: the first fixedUpdate after the stop empties the list.
    vantormain::globalrun = false;
    part->fixedUpdate();
    EXPECT_TRUE(part->FJs.empty());
    // The list is empty at once, but the joint component is gone from the object after the next
    // frame, so looking for it earlier could still find it.
    w.frame(0.02);
    EXPECT_EQ(thing->get<eng::FixedJoint>(), nullptr);
}

// Exercises the pose packet through the hub's hooks instead of direct calls, and then the import
// and reset events.
TEST(DiagramPart, HubHooksCarryThePoseAndAskForALayout) {
    Scene s;
    eng::Object* root = s.deviceobject->parent();
    auto* stub = root->add<substub>();
    s.device->linkstub(*stub);
    // Linking twice must not hook twice. The length hook adds 28 to what it is given, so 5 becomes
    // 33, while a second hook would make it 61.
    s.device->linkstub(*stub);  // once only
    std::int32_t len = 5;
    stub->_externgetnetworkpacketlen.invoke(true, len);
    EXPECT_EQ(len, 33);
    s.deviceobject->transform().setLocalPosition({0.5f, 0, 0});
    eng::Bytes b;
    stub->_externgetnetworkpacket.invoke(b);
    EXPECT_EQ(b.size(), 28u);
    // The position is zeroed between sending and receiving, so the 0.5 read back can have come
    // from the packet alone.
    s.deviceobject->transform().setLocalPosition({0, 0, 0});
    std::int32_t pos = 0;
    stub->_externreceivenetworkpacket.invoke(b, pos, 28);
    EXPECT_EQ(s.deviceobject->transform().localPosition().x, 0.5f);
    stub->simportloaded.invoke(3);
    EXPECT_EQ(s.device->_importloaded, (std::vector<std::int32_t>{0}));
    // The list still has one entry after the second event: its value is replaced, not appended to.
    stub->simportloaded.invoke(0);
    EXPECT_EQ(s.device->_importloaded, (std::vector<std::int32_t>{1}));
    // The reset leaves a request in a flag rather than laying the board out inside the event.
    stub->sexternreset.invoke();
    EXPECT_TRUE(s.device->pleasereorganize);
}

#include "engine/widgets/filedialog.h"
#include "engine/widgets/messagebox.h"

// The dialog is shared by the whole world and its result goes through static fields, so a diagram
// must remember that it was the one to ask. Control runs from loadaso to the dialog's callback,
// and the file is taken in the asker's next update.
TEST(DiagramPart, TheChosenFileGoesToThePartThatAsked) {
    Scene s;
    eng::Object* other = s.world.create("other");
    auto* second = other->add<diagram>();
    s.device->loadaso();
    auto& fd = eng::widgets::FileDialog::get(s.world);
    EXPECT_TRUE(fd.opened());
    EXPECT_EQ(fd.filters, (std::vector<std::string>{".aso"}));
    EXPECT_TRUE(vantormain::pleasedisableinteract);
    std::string chosen = mkaso("dialogpick", R"({"records": [{"class": "battery.aco"}]})");
    eng::widgets::FileDialog::Result r;
    r.path = chosen;
    // The callback is called as the dialog would call it. It stores the path and asks for
    // interaction to be allowed again, and the schematic stays unchanged until update.
    fd.onSuccess(r);
    EXPECT_TRUE(vantormain::pleaseenableinteract);
    // The other diagram updates first, while the path is still waiting, which is when it could
    // wrongly take it.
    second->update();  // not the one that asked
    EXPECT_TRUE(second->asofilebuff.empty());
    s.device->update();
    EXPECT_EQ(s.device->asofilebuff, readall(chosen));
    // The path is cleared once taken, so later updates do not load the file again. Its folder is
    // kept as the starting place of the next dialog.
    EXPECT_TRUE(diagram::pleasesetasofilename.empty());
    EXPECT_EQ(diagram::initialpathloadcustomaso, chosen.substr(0, chosen.find_last_of('/')));
    // A refused file: a message box, the schematic kept.
    std::string bad = scratch("refused.aso");
    std::ofstream(bad) << "not a schematic";
    s.device->loadaso();
    r.path = bad;
    fd.onSuccess(r);
    eng::Bytes kept = s.device->asofilebuff;
    s.device->update();
    EXPECT_EQ(s.device->asofilebuff, kept);
    EXPECT_EQ(eng::widgets::MessageBox::openCount(s.world), 1);
    // The message box is closed here so that it does not stay open during the cancelled dialog
    // below.
    eng::widgets::MessageBox::closeAll(s.world);
    // A cancelled dialog leaves everything as it was.
    s.device->loadaso();
    fd.onCancel();
    eng::Bytes before = s.device->asofilebuff;
    s.device->update();
    EXPECT_EQ(s.device->asofilebuff, before);
    // Both flags are static and would otherwise carry over into the next test.
    vantormain::pleasedisableinteract = vantormain::pleaseenableinteract = false;
}

#include "components/partlibrary.h"
#include "engine/io/files.h"
#include "circuits/diagram/diagramscene.h"
#include "components/rope.h"
#include "components/wire.h"
#include "engine/draw2d/paintsurface.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"

// Goes from the shipped library items to a glowing bulb: build the items, let them start, lay
// cables from a scene's list, then solve. It ends by removing a cable to see the circuit react.
TEST(DiagramLibrary, ItemsBuildAndABatteryLightsABulbThroughTwoCables) {
    // The shipped fragments are what the writer makes of their JSON.
    for (const char* f : {"battery", "bulb", "led", "switch", "resistor", "multimeter", "robot"}) {
        std::string src = std::string(VANTOR_SOURCE_DIR) + "/data/schematics/" + f;
        std::string out = scratch(std::string("shipped-") + f + ".aso");
        // Runs the Python writer through the shell, so python3 has to be on the path. A failed run
        // stops the test here, before the bytes are compared.
        ASSERT_EQ(std::system(("python3 " + std::string(VANTOR_SOURCE_DIR) + "/tools/mkaso.py " + src + ".json " + out).c_str()), 0);
        EXPECT_EQ(readall(out), readall(src + ".aso")) << f;
    }
    eng::files::setShippedDataPath(std::string(VANTOR_SOURCE_DIR) + "/data");
    registerdiagramtypes();
    eng::World w;
    w.makeCurrent();
    std::string err;
    // These items are built and destroyed again before the board exists, as a check that they can
    // be instantiated; they take no part in the circuit below.
    for (const char* item : {"diagram.led", "diagram.switch", "diagram.resistor", "diagram.multimeter", "diagram.robot",
                             "diagram.attach"}) {
        eng::Object* dev = w.create(std::string("device-") + item);
        EXPECT_NE(partlibrary::instantiate(w, item, dev, err), nullptr) << item << ": " << err;
        dev->destroy();
    }
    eng::Object* boardroot = w.create("boarddevice");
    eng::Object* board = partlibrary::instantiate(w, "diagram.board", boardroot, err);
    ASSERT_NE(board, nullptr) << err;
    eng::Object* batdev = w.create("batterydevice");
    eng::Object* bat = partlibrary::instantiate(w, "diagram.battery", batdev, err);
    ASSERT_NE(bat, nullptr) << err;
    eng::Object* bulbdev = w.create("bulbdevice");
    eng::Object* bulb = partlibrary::instantiate(w, "diagram.bulb", bulbdev, err);
    ASSERT_NE(bulb, nullptr) << err;
    // The schematic buffers are filled when the parts start, so this frame must come before
    // initializeasi, or the engine would find nothing to merge.
    w.frame(0.02);  // parts start: fragments read from the shipped data
    auto* engine = board->get<diagram>();
    ASSERT_NE(engine, nullptr);
    ASSERT_FALSE(bat->get<diagram>()->asofilebuff.empty());
    // Cables end on the terminal objects (a connection's parent), laid from a scene's list as ropes: a world
    // without a cable layer gets one with its rope template.
    wire::thewires.clear();
    std::vector<eng::Object*> tops{batdev, bulbdev};
    std::string why;
    // A bad list is refused with a message that names the cable by its index and the path that was
    // not found.
    EXPECT_FALSE(diagramscene::laycables(w, tops, R"({"cables": [{"from": "batterydevice/nothing", "to": "x"}]})", why));
    EXPECT_EQ(why, "cable 0: no object batterydevice/nothing");
    // The paths go through the names the instantiated objects really have, so the test does not
    // depend on how the library names them.
    const std::string b = "batterydevice/" + bat->name(), l = "bulbdevice/" + bulb->name();
    ASSERT_TRUE(diagramscene::laycables(w, tops, R"({"cables": [{"from": ")" + b + R"(/plus", "to": ")" + l +
        R"(/plus", "color": "#FFFF0000"}, {"from": ")" + l + R"(/minus", "to": ")" + b + R"(/minus"}]})", why)) << why;
    ASSERT_EQ(wire::thewires.size(), 2u);
    EXPECT_EQ(w.allOfType<wire>().size(), 1u);
    ASSERT_TRUE(wire::thewires[0].rope);
    EXPECT_NE(wire::thewires[0].rope->get<::Rope>(), nullptr);
    // The cable holds the terminal object itself. The colour is written alpha first, so #FFFF0000
    // is opaque red and its green part is 0.
    EXPECT_EQ(wire::thewires[0].start.get(), bat->findChild("plus"));
    EXPECT_FLOAT_EQ(wire::thewires[0].col.g, 0);
    vantormain::globalrun = true;
    engine->initializeasi();
    ASSERT_TRUE(engine->myasi && engine->myasi->sim);
    // Two elements for the battery, one for the bulb and one for each of the two cables.
    EXPECT_EQ(engine->myasi->sim->elements().size(), 5u);
    engine->physicsstep(true);
    auto* lamp = bulb->get<diag_bulb>();
    // The solver is stepped once and its values stand still while the lamp updates. Each update
    // closes a fifth of the gap, so after 20 about 1 - 0.8^20, or 99 percent, of it is closed.
    for (int i = 0; i < 20; ++i) lamp->update();
    EXPECT_GT(lamp->level, 0);
    auto* glass = bulb->get<eng::MeshRenderer>();
    ASSERT_NE(glass, nullptr);
    EXPECT_FLOAT_EQ(glass->materials()[0]->getColor("_EmissionColor").r, lamp->glow);
    EXPECT_GT(lamp->glow, 0);
    // A cable removed: the circuit follows.
    wire::thewires.pop_back();
    wire::rebuildcircuits();
    // One cable less leaves no closed loop, and the whole simulation is emptied, the remaining
    // cable and the symbols included.
    EXPECT_TRUE(engine->myasi->sim->elements().empty());
    // No Running guards this test, so the cable list, the run state and both hooks are put back by
    // hand while the world still exists.
    wire::thewires.clear();
    vantormain::globalrun = false;
    asi::enginediagrams = nullptr;
    asi::cables = nullptr;
}

TEST(DiagramParts, MeterScreenShowsItsDigitsFromTheGlyphTexture) {
    eng::World w;
    w.makeCurrent();
    eng::Object* meter = w.create("meter");
    auto* screen = meter->add<CircuitboardMultimeterScreen>();
    // The log is cleared first, so the warning found below must come from this start.
    eng::Log::clear();
    screen->start();  // nothing assigned: the warning, nothing more
    EXPECT_FALSE(screen->ready);
    EXPECT_TRUE(eng::Log::contains("doesn't have one or more of it's public screen display digits assigned"));
    // Pointers to the references themselves, so the loop can fill the screen's own fields with new
    // quads. start is then run again, as ready is decided there.
    eng::Ref<eng::Object>* slots[8] = {&screen->Digit0, &screen->Digit1, &screen->Digit2, &screen->Digit3,
                                       &screen->Decimal0, &screen->Decimal1, &screen->Decimal2, &screen->SignNegative};
    for (auto* slot : slots) {
        eng::Object* q = w.create("quad", meter);
        q->add<eng::MeshRenderer>()->setSharedMaterial(std::make_shared<eng::Material>());
        *slot = q->ref();
    }
    screen->start();
    ASSERT_TRUE(screen->ready);
    // Text is laid out from the right: Digit0 gets the last character and Digit3 the first. Here
    // that is a space, 0, B and 4, and a space hides its quad instead of showing an empty glyph.
    screen->DisplayDigits = "4B0 ";
    screen->DecimalPositions = 7;  // clamped to 3
    screen->NegativeValue = false;
    screen->update();
    EXPECT_EQ(screen->DecimalPositions, 3);
    EXPECT_TRUE(screen->Decimal2->activeSelf());
    EXPECT_FALSE(screen->Decimal0->activeSelf());
    EXPECT_FALSE(screen->SignNegative->activeSelf());
    EXPECT_FALSE(screen->Digit0->activeSelf());  // the space
    auto offset = [](eng::Object* o) { return o->get<eng::MeshRenderer>()->material()->mainTextureOffset(); };
    EXPECT_EQ(offset(screen->Digit1.get()), (eng::vec2{0, 0}));          // '0'
    // The glyphs form a grid of four columns, each a quarter wide, with rows going down. 11 is
    // column 3 in row 2, giving (3 * 0.25, -2 * 0.25) = (0.75, -0.5), and 4 is column 0 in row 1.
    EXPECT_EQ(offset(screen->Digit2.get()), (eng::vec2{0.75f, -0.5f}));  // 'B' = 11
    EXPECT_EQ(offset(screen->Digit3.get()), (eng::vec2{0, -0.25f}));     // '4'
    // Three characters or fewer: four spaces follow, so the text sits to the left.
    screen->DisplayDigits = "12";
    screen->update();
    EXPECT_TRUE(screen->Digit3->activeSelf());
    EXPECT_FALSE(screen->Digit0->activeSelf());
    EXPECT_FALSE(screen->Digit1->activeSelf());
}

TEST(DiagramLibrary, MeterItemReadsItsDigitsOffTheShippedGlyphs) {
    // Each digit of the meter item is a quad with a material of its own textured with the glyph texture; the
    // offsets the screen sets must land on the glyph of the character. Segments probed at their centres in a
    // 64-pixel glyph cell (y from the top): a b c d e f g.
    const int seg[7][2] = {{32, 9}, {49, 20}, {49, 44}, {32, 55}, {15, 44}, {15, 20}, {32, 32}};
    // Indexed by the value of the hexadecimal digit. The letters are in alphabetical order because
    // the probe loop collects them from a to g and the strings are compared whole.
    const char* lit[16] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg",
                           "abcefg", "cdefg", "adef", "bcdeg", "adefg", "aefg"};
    eng::files::setShippedDataPath(std::string(VANTOR_SOURCE_DIR) + "/data");
    registerdiagramtypes();
    eng::World w;
    w.makeCurrent();
    std::string err;
    eng::Object* dev = w.create("meterdevice");
    eng::Object* meter = partlibrary::instantiate(w, "diagram.multimeter", dev, err);
    ASSERT_NE(meter, nullptr) << err;
    // Cleared before the frame in which the screen starts, so a digit left unassigned in the item
    // would show up as the warning looked for next.
    eng::Log::clear();
    w.frame(0.02);
    EXPECT_FALSE(eng::Log::contains("CircuitboardMultimeterScreen script attached"));
    auto* screen = dynamic_cast<CircuitboardMultimeterScreen*>(meter->get<diag_multimeter>()->cms.get());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->ready);
    eng::Object* digits[4] = {screen->Digit0.get(), screen->Digit1.get(), screen->Digit2.get(), screen->Digit3.get()};
    // Covers all sixteen characters, with C to F in both cases, since capital and small letters
    // must land on the same glyph.
    for (const char* text : {"0123", "4567", "89AB", "CDEF", "cdef"}) {
        screen->DisplayDigits = text;
        screen->update();
        for (int k = 0; k < 4; ++k) {
            auto* m = digits[k]->get<eng::MeshRenderer>()->material().get();
            auto tex = m->mainTexture();
            ASSERT_TRUE(tex) << k;
            EXPECT_EQ(tex->name(), "meterdigits");
            char c = text[3 - k];
            // Setting bit 0x20 turns a capital letter into its small form, so 'B' and 'b' both
            // give 1 + 10 = 11.
            int n = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            std::string on;
            for (int s = 0; s < 7; ++s) {
                // Quad uv of the probe, then the material's scale and offset, wrapped, as the renderer samples.
                float u = seg[s][0] / 64.0f, v = 1 - seg[s][1] / 64.0f;
                float tu = u * m->mainTextureScale().x + m->mainTextureOffset().x;
                float tv = v * m->mainTextureScale().y + m->mainTextureOffset().y;
                // The row offset is negative, so v usually leaves the 0 to 1 range. For B and
                // segment a with a scale of a quarter: v is 0.859, tv is 0.215 - 0.5 = -0.285, and
                // taking off the floor of -1 gives 0.715.
                tu -= std::floor(tu), tv -= std::floor(tv);
                // A segment counts as lit by the alpha of the texel at its centre, so the colour
                // of the glyphs does not matter.
                if (tex->getPixel32(int(tu * tex->width()), int(tv * tex->height())).a > 128) on += char('a' + s);
            }
            EXPECT_EQ(on, lit[n]) << "character " << c << " on digit " << k;
            // Every digit has its own material: the others keep their own offsets.
            for (int j = 0; j < k; ++j) EXPECT_NE(digits[j]->get<eng::MeshRenderer>()->material().get(), m);
        }
    }
    dev->destroy();
}

// Checks what the shipped board offers its device: the property rows, the spawn, play and stop
// hooks, and the conversion of a pointer position into board pixels.
TEST(DiagramLibrary, BoardRowsHooksAndPointerPixels) {
    eng::files::setShippedDataPath(std::string(VANTOR_SOURCE_DIR) + "/data");
    registerdiagramtypes();
    eng::World w;
    w.makeCurrent();
    std::string err;
    eng::Object* boardroot = w.create("boarddevice");
    eng::Object* board = partlibrary::instantiate(w, "diagram.board", boardroot, err);
    ASSERT_NE(board, nullptr) << err;
    eng::Object* cam = w.create("camera");
    cam->setTag("MainCamera");
    cam->add<eng::Camera>();
    cam->transform().setPosition({0, 0, -3});
    w.frame(1.0 / 60);
    auto* d = board->get<diagram>();
    auto* m = board->get<msubsystem>();
    ASSERT_TRUE(d && m);
    EXPECT_EQ(d->mbs.get(), m);

    // The seven rows: template, flags and linked row of each, on the part's own object.
    auto rows = m->getprops();
    ASSERT_TRUE(rows);
    // The count is asserted before the loop, which indexes both the rows and the wanted table up
    // to 7.
    ASSERT_EQ(rows->size(), 7u);
    struct R { const char* member; const char* fr; const char* en; int templ, special, linked; } want[7] = {
        {"subdevicename", "Nom", "Name", 3, 0, -1},
        {"visibility", "Visible", "Visible", 2, 0, 0},
        {"localPosition", "Position (m)", "Position (m)", 0, 0, -1},
        {"localRotation", "Rotation (degrés)", "Rotation (degrees)", 0, 0, -1},
        {"localScale", "Echelle", "Scale", 0, 1, 3},
        {"localScale", "Dimension (m)", "Size (m)", 0, 3, 2},
        {"isengine", "Simulateur", "Simulator", 2, 0, 0}};
    for (std::size_t i = 0; i < 7; ++i) {
        const auto& r = (*rows)[i];
        EXPECT_EQ(r.propertyname, want[i].member) << i;
        EXPECT_EQ(r.name_fr, want[i].fr) << i;
        EXPECT_EQ(r.name_en, want[i].en) << i;
        EXPECT_EQ(r.prefabindex, want[i].templ) << i;
        EXPECT_EQ(r.special, std::uint32_t(want[i].special)) << i;
        EXPECT_EQ(r.linkedpropindex, want[i].linked) << i;
        EXPECT_EQ(r.go.get(), board) << i;
        EXPECT_TRUE(r.options.empty()) << i;
    }
    // The text starts out as something else, to show that spawned clears it and does not merely
    // leave it alone.
    std::string why = "x";
    EXPECT_EQ(m->spawned(why), 0);
    EXPECT_EQ(why, "");
    // Play starts the engine, stop lets it go.
    m->play();
    EXPECT_TRUE(d->myasi && d->myasi->runing);
    // After a stop the engine object is gone, not just idle, so myasi has to be tested again after
    // each stop.
    m->stop();
    EXPECT_FALSE(d->myasi);

    // A held button over the board gives the pixel of the texture point hit: u x 512, 512 - v x 512, cut.
    auto& in = w.service<eng::Input>();
    // The board's quad is centred on its origin, so a texture point becomes a local one by taking
    // off 0.5. The expected pixel is 0.25 * 512 = 128 across and 512 - 409.6 = 102.4, cut to 102,
    // down. The tolerance of 1 takes up rounding on the way through the screen.
    eng::vec3 at = board->transform().transformPoint({0.25f - 0.5f, 0.8f - 0.5f, 0});  // uv (0.25, 0.8)
    in.injectMouseMove(glm::vec2(cam->get<eng::Camera>()->worldToScreenPoint(at)));
    in.injectMouseButton(0, true);
    w.frame(1.0 / 60);
    EXPECT_TRUE(d->lb);
    EXPECT_FALSE(d->rb);
    EXPECT_NEAR(d->xm, 128, 1);
    EXPECT_NEAR(d->ym, 102, 1);
    in.injectMouseButton(0, false);
    w.frame(1.0 / 60);
    EXPECT_FALSE(d->lb);
    boardroot->destroy();
}

// The same gluing as in the direct test, but with the world raising the trigger events itself.
// Both balls fall from the same height, 3 units apart, so they do not touch each other's sphere.
TEST(DiagramParts, AttachGluesWhatFallsIntoItsTrigger) {
    // The physics world's own trigger events: a ball falls into the sticky sphere of a fixed device and is
    // glued to the device's body; one named "dontattach" falls through the other sphere untouched.
    eng::World w;
    w.makeCurrent();
    Running run;
    struct Case { const char* name; float x; } cases[] = {{"ball", 0}, {"dontattach", 3}};
    eng::Object* body = w.create("body");
    // Kinematic, so the device hangs still while the balls fall, and a glued ball is held up by
    // it.
    body->add<eng::RigidBody>()->setIsKinematic(true);
    std::vector<diag_attach*> parts;
    std::vector<eng::Object*> balls;
    for (auto& c : cases) {
        eng::Object* sticky = w.create("sticky", body);
        sticky->transform().setPosition({c.x, 0, 0});
        sticky->add<eng::SphereCollider>()->setIsTrigger(true);
        parts.push_back(sticky->add<diag_attach>());
        eng::Object* ball = w.create(c.name);
        ball->transform().setPosition({c.x, 2, 0});
        ball->transform().setLocalScale(eng::vec3(0.2f));
        ball->add<eng::RigidBody>();
        ball->add<eng::SphereCollider>();
        balls.push_back(ball);
    }
    // Stops as soon as the first ball is glued, or after 100 frames of 0.02 s, so a trigger that
    // does not fire ends in a failed check and not in an endless loop.
    for (int i = 0; i < 100 && parts[0]->FJs.empty(); ++i) w.frame(0.02);
    ASSERT_EQ(parts[0]->FJs.size(), 1u);
    auto* fj = balls[0]->get<eng::FixedJoint>();
    ASSERT_NE(fj, nullptr);
    EXPECT_EQ(fj->connectedBody(), body->get<eng::RigidBody>());
    // Another second of frames gives the refused ball time to drop below -1, and shows that the
    // glued one does not come loose meanwhile.
    for (int i = 0; i < 50; ++i) w.frame(0.02);
    EXPECT_TRUE(parts[1]->FJs.empty());
    EXPECT_EQ(balls[1]->get<eng::FixedJoint>(), nullptr);
    EXPECT_LT(balls[1]->transform().position().y, -1.0f);  // it fell on through
    EXPECT_GT(balls[0]->transform().position().y, -1.0f);  // held
}
