// The two bricks built from their library items in the harness scenes: Python through the real runner,
// blocks through the catalogue and the stub's hooks, the six-port display, LEDs, packets and placement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravuratext.h"
#include "engine/core/text.h"
#include "engine/io/image.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "sensors/scenesensors.h"
#include "engine/io/files.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "engine/render/effects.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "python/ipython.h"
#include "sensors/legobrick.h"
#include "sensors/legotyre.h"
#include "storage/lands.h"
#include "tests/components/devicerig.h"

namespace {

std::string scene(const std::string& name) {
    eng::files::setShippedDataPath(std::string(VANTOR_SOURCE_DIR) + "/data");
    return devicetest::readscene("../sensors/scenes", name);
}

// The console and the last error of one program run of `frames` frames, then stop.
struct Outcome {
    std::string console, error;
};
Outcome runprog(devicetest::Rig& rig, const std::string& prog, int frames = 10) {
    Outcome r;
    // The console window keeps its last lines only: the test takes every piece written.
    iseditor::onCout = [&r](const std::string& t) { r.console += t; };
    auto* py = rig.root->get<ipython>();
    py->lasterror.clear();
    rig.run(frames, prog);
    r.error = py->lasterror;
    iseditor::onCout = nullptr;
    return r;
}

TEST(Ev3Brick, PythonValuesAndErrorsThroughTheRunner) {
    devicetest::Rig rig(scene("ev3car.json"), "car");
    auto* brick = rig.root->get<sublegoev3brick>();
    ASSERT_TRUE(brick);
    auto* a = rig.part<sublegoev3motor>("motorA");
    struct Case {
        const char* prog;
        const char* out;    // expected in the console ("" nothing)
        const char* error;  // expected in the last error ("" none)
    };
    const Case cases[] = {
        {"import time\nimport ev3\ntime.sleep(0.1)\n"
         "for v in [ev3.us1.value(), ev3.ir4.value(), ev3.cl3.value(), ev3.cl3.value(0), ev3.cl3.value(2), "
         "ev3.cl3.value(3), ev3.cl3.value('x'), ev3.ts2.value()]:\n  print(v)\n",
         "\n100\n350\n0\n0\n0\nFalse", ""},
        {"import ev3\nev3.leds.set_color('right','RED')\n", "", "first agrument must be 'RIGHT' or 'LEFT' for ev3_leds_set_color"},
        {"import ev3\nev3.leds.set_color('RIGHT')\n", "", "need 2 arguments for ev3_leds_set_color"},
        {"import ev3\nev3.leds.set_color('RIGHT','PINK')\n", "", "second agrument must be"},
        {"import ev3\nev3.ts1.value()\n", "", "no touch sensor connected to this port for ev3_ts1_value"},
        {"import ev3\nev3.ir1.value()\n", "", "no ir sensor connected to this port for ev3_ir1_value"},
        {"import ev3\nev3.us2.value()\n", "", "no us sensor connected to this port for ev3_us2_value"},
        {"import ev3\nev3.cl1.value()\n", "", "no color sensor connected to this port for ev3_cl1_value"},
        {"ev3.motorA.position()\n", "", "no module imported for ev3_motorA_position"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.prog);
        brick->_importloaded[0] = 0;
        Outcome r = runprog(rig, c.prog, 30);
        if (*c.out) {
            EXPECT_NE(r.console.find(c.out), std::string::npos) << "[" << r.console << "]" << r.error;
            // The wall is 3.7 ahead and readings are truncated: the car settling a hair forward reads 36.
            EXPECT_TRUE(r.console.rfind("37\n51.8\n", 0) == 0 || r.console.rfind("36\n50.4\n", 0) == 0) << r.console;
        }
        if (*c.error) {
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        } else {
            EXPECT_TRUE(r.error.empty()) << r.error;
        }
        rig.stop();
    }
    // Speeds: clamped to 1000; unreadable or absent 0; an invalid stop action leaves the motor running.
    Outcome r = runprog(rig, "import ev3\nev3.motorA.run_forever(speed_sp=5000)\nev3.motorB.run_forever(speed_sp='fast')\n"
                         "ev3.motorA.stop(stop_action='Brake')\n", 10);
    EXPECT_NE(r.error.find("invalid stop_action mode for ev3_motorA_stop"), std::string::npos) << r.error;
    EXPECT_EQ(a->mode, 1);
    EXPECT_FLOAT_EQ(a->curpower, 1000);
    auto* b = rig.part<sublegoev3motor>("motorB");
    EXPECT_EQ(b->mode, 1);
    EXPECT_EQ(b->curspeed, 0);
    rig.stop();
    // Goals add up across position moves; time_sp 0 ends at the next step; position truncates.
    r = runprog(rig, "import ev3\nev3.motorA.run_to_abs_pos(speed_sp=0,position_sp=360)\n"
                     "ev3.motorA.run_to_rel_pos(position_sp=90)\nev3.motorA.run_to_rel_pos(position_sp=90)\n", 10);
    EXPECT_FLOAT_EQ(a->goalangle, 540);
    rig.stop();
    // A second run without import still reaches the brick by its bound name.
    r = runprog(rig, "import time\ntime.sleep(0.1)\nprint(ev3_us1_value())\n");
    EXPECT_TRUE(r.console.rfind("37", 0) == 0 || r.console.rfind("36", 0) == 0) << r.console << r.error;
    rig.stop();
}

TEST(Ev3Brick, LedsAndBeam) {
    devicetest::Rig rig(scene("ev3car.json"), "car");
    auto* brick = rig.root->get<sublegoev3brick>();
    auto* beam = dynamic_cast<eng::LightBeam*>(brick->vlbr.get());
    ASSERT_TRUE(beam && brick->ledr && brick->ledl && brick->mledr);
    Outcome r = runprog(rig, "import ev3\nev3.leds.set_color('RIGHT','RED')\nev3.leds.set_color('LEFT','GREEN')\n", 10);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(brick->ledr->activeSelf());
    EXPECT_TRUE(brick->ledl->activeSelf());
    EXPECT_EQ(brick->mledr->color(), (eng::Color{1, 0, 0, 1}));
    EXPECT_EQ(beam->color, (eng::Color{0, 1, 0, 1}));
    // The renderer draws the brick's own copy, not the shared item material.
    EXPECT_EQ(brick->ledr->get<eng::Renderer>()->sharedMaterial(), brick->mledr);
    runprog(rig, "import ev3\nev3.leds.set_color('LEFT','BLACK')\n", 2);
    EXPECT_FALSE(brick->ledl->activeSelf());
    EXPECT_EQ(beam->color, (eng::Color{0, 1, 0, 1}));
    rig.stop();
    EXPECT_FALSE(brick->ledr->activeSelf());
}

TEST(Bricks, CatalogueStartProgramAndWords) {
    language::newlang = "fr";
    devicetest::Rig rig(scene("ev3car.json"), "car");
    const std::string b = rig.blocks();
    const std::string ev3lines[] = {
        "regular#2#e000000#Activer moteur {V[A;B;C;D]:A} à la vitesse {V:1000}#706025#e6bf4c",
        "regular#2#e000001#Activer moteur {V[A;B;C;D]:A} à la vitesse {V:1000} faire tourner de {V:360} degrés#706025#e6bf4c",
        "value#2#e000002#Rotation moteur {V[A;B;C;D]:A}#706025#e6bf4c",
        "regular#2#e000003#Définir couleur led {V[DROITE;GAUCHE]:DROITE} à {V[ROUGE;VERT;JAUNE;ORANGE;AMBRE;NOIR]:ROUGE}#706025#e6bf4c",
        "value#2#e000004#Valeur capteur infrarouge {V[1;2;3;4]:1}#706025#e6bf4c",
        "value#2#e000005#Valeur capteur ultrason {V[1;2;3;4]:1}#706025#e6bf4c",
        "value#2#e000006#Valeur {V[Lumière;Rouge;Vert;Bleu]:Lumière} capteur de couleur {V[1;2;3;4]:1}#706025#e6bf4c",
        "bvalue#2#e000007#Valeur capteur tactile {V[1;2;3;4]:1}#706025#e6bf4c"};
    for (auto& l : ev3lines) EXPECT_NE(b.find(l), std::string::npos) << l << "\n" << b;
    auto* st = rig.root->get<substub>();
    std::string prog;
    st->sgetstartprog.invoke(prog, "ev3");
    EXPECT_NE(prog.find("# ev3.motor<A|B|C|D>.run_forever(speed_sp=1000)\n"), std::string::npos) << prog;
    EXPECT_NE(prog.find("# ev3.leds.set_color('RIGHT'|'LEFT','RED'|'GREEN'|'YELLOW'|'ORANGE'|'AMBER'|'BLACK')\n"),
              std::string::npos);
    std::vector<ipython::keyword> kw;
    st->sgetrkeywords.invoke(kw, "ev3");
    std::vector<std::string> words;
    st->sgetpwords.invoke(words, "ev3");
    std::size_t mine = 0;
    for (auto& k : kw)
        if (k.o.rfind("ev3.", 0) == 0 && k.o.find("motor") != std::string::npos) ++mine;
    EXPECT_EQ(mine, 24u);
    EXPECT_NE(std::find(words.begin(), words.end(), "ev3.motorA.run_forever(speed_sp=1000)"), words.end());
    EXPECT_EQ(sublegoev3brick::functions().size(), 41u);
    EXPECT_EQ(sublegoev4brick::functions().size(), 49u);

    devicetest::Rig hub(scene("hub.json"), "hub");
    const std::string h = hub.blocks();
    const std::string ev4lines[] = {
        "regular#2#e000003#Définir led capteur de distance {V[A;B;C;D;E;F]:A} {V[TOUT;DROITE;GAUCHE;BAS DROITE;BAS GAUCHE;HAUT "
        "DROITE;HAUT GAUCHE]:TOUT} à {V[ETEINT;ALLUME]:ALLUME}#706025#e6bf4c",
        "value#2#e000005#Valeur {V[Lumière;Rouge;Vert;Bleu]:Lumière} capteur de couleur {V[A;B;C;D;E;F]:A}#706025#e6bf4c",
        "regular#2#e000006#Affiche {V:Abcd}#706025#e6bf4c"};
    for (auto& l : ev4lines) EXPECT_NE(h.find(l), std::string::npos) << l << "\n" << h;
    prog.clear();
    hub.root->get<substub>()->sgetstartprog.invoke(prog, "ev4");
    EXPECT_NE(prog.find("# ev4.show(<valeur>)\n"), std::string::npos) << prog;
    EXPECT_NE(prog.find("# ev4.di<A|B|C|D|E|F>.value()\n"), std::string::npos) << prog;
}

// The lit lights of the display in the Part-free sense used here: light k of row k / 5 lit, k as Q's
// mapping numbers them (column from the left as seen).
std::set<int> litset(const sublegoev4brick& b) {
    std::set<int> s;
    for (int k = 0; k < 25 && std::size_t(k) < b.lit.size(); ++k)
        if (b.lit[std::size_t(k)]) s.insert(k);
    return s;
}
// Light at row r, position p counted from the right: column 4 - p from the left.
std::set<int> mirrored(std::initializer_list<int> ks) {
    std::set<int> s;
    for (int k : ks) s.insert(5 * (k / 5) + 4 - k % 5);
    return s;
}

TEST(Ev4Brick, DisplayScrollsHiAndValuesThroughTheRunner) {
    devicetest::Rig rig(scene("hub.json"), "hub");
    auto* brick = rig.root->get<sublegoev4brick>();
    ASSERT_TRUE(brick);
    ASSERT_EQ(brick->leds.size(), 25u);
    Outcome r = runprog(rig, "import time\nimport ev4\ntime.sleep(0.1)\nfor v in [ev4.diC.value(), ev4.clD.value(), ev4.clD.value(0)]:\n  print(v)\n",
                         30);
    EXPECT_TRUE(r.error.empty()) << r.error;
    // 3.7 units ahead, truncated: 37 or, a hair short, 36.
    EXPECT_TRUE(r.console.find("37\n100\n350") != std::string::npos || r.console.find("36\n100\n350") != std::string::npos)
        << r.console;
    rig.stop();
    r = runprog(rig, "import ev4\nev4.show('Hi')\n", 1);
    for (int i = 0; i < 20 && brick->tobedisplayed.empty(); ++i) rig.frames(1);
    ASSERT_EQ(brick->tobedisplayed, "Hi");
    // Each change of the display, then the end of the text.
    std::vector<std::set<int>> seen{litset(*brick)};
    for (int i = 0; i < 150 && !brick->tobedisplayed.empty(); ++i) {
        rig.frames(1);
        if (litset(*brick) != seen.back()) seen.push_back(litset(*brick));
    }
    EXPECT_TRUE(brick->tobedisplayed.empty());
    const std::vector<std::set<int>> want{
        mirrored({1, 4, 6, 9, 11, 12, 13, 14, 16, 19, 21, 24}), mirrored({2, 7, 12, 13, 14, 17, 22}),
        mirrored({3, 8, 13, 14, 18, 23}), mirrored({0, 4, 9, 10, 14, 15, 19, 20, 24}), mirrored({1, 11, 16, 21}),
        mirrored({2, 12, 17, 22}), mirrored({3, 13, 18, 23}), mirrored({4, 14, 19, 24}), {}};
    // The first grid is already up when the program's frames end.
    ASSERT_GE(seen.size(), 1u);
    std::size_t from = 0;
    while (from < seen.size() && seen[from] != want[0]) ++from;
    ASSERT_LT(from, seen.size());
    EXPECT_EQ(std::vector<std::set<int>>(seen.begin() + std::ptrdiff_t(from), seen.end()), want);
    // Errors and the text forms.
    r = runprog(rig, "import ev4\nev4.show()\n", 2);
    EXPECT_NE(r.error.find("ev4_show expect 1 argument"), std::string::npos) << r.error;
    r = runprog(rig, "import ev4\nev4.show(3.5)\n", 2);
    EXPECT_EQ(brick->tobedisplayed, "3.5");
    r = runprog(rig, "import ev4\nev4.motorF.run_forever(speed_sp=100)\n", 2);
    EXPECT_NE(r.error.find("no motor connected to this port for ev4_motorF_run_forever"), std::string::npos) << r.error;
    r = runprog(rig, "import ev4\nev4.diA.value()\n", 2);
    EXPECT_NE(r.error.find("no distance sensor connected to this port for ev4_diA_value"), std::string::npos) << r.error;
    ASSERT_EQ(brick->tobedisplayed, "3.5");
    rig.stop();
    // Stop clears the display mid-scroll, and the scroll goes on to its end.
    EXPECT_TRUE(litset(*brick).empty());
    EXPECT_EQ(brick->tobedisplayed, "3.5");
    for (int i = 0; i < 30 && litset(*brick).empty(); ++i) rig.frames(1);
    EXPECT_FALSE(litset(*brick).empty());
    // A character outside the font shows "?".
    brick->show("\xc3\xa9");
    brick->stepdisplay(0);
    EXPECT_EQ(litset(*brick).size(), 8u);  // "?" is 0E 11 06 00 04
    // A new text restarts at once at its first character; the next shift waits its 200 ms.
    brick->show("Hi");
    brick->stepdisplay(1000);
    brick->stepdisplay(1200);
    EXPECT_EQ(litset(*brick), mirrored({2, 7, 12, 13, 14, 17, 22}));
    brick->show("iH");
    brick->stepdisplay(1300);
    EXPECT_EQ(litset(*brick), mirrored({3, 13, 18, 23}));
    brick->stepdisplay(1499);
    EXPECT_EQ(litset(*brick), mirrored({3, 13, 18, 23}));
    brick->show("");
    brick->stepdisplay(1600);
    EXPECT_EQ(litset(*brick), mirrored({3, 13, 18, 23}));  // an empty text draws nothing, the lights kept
}

TEST(Bricks, PosePiecesAndShortRemainders) {
    devicetest::Rig rig(scene("ev3car.json"), "car");
    auto* st = rig.root->get<substub>();
    // Brick, four motors, four tyres, four sensors: thirteen pieces after the length.
    EXPECT_EQ(st->getnetworkpacketlen(true), 4 + 13 * 28);
    eng::Bytes p = st->getnetworkpacket();
    ASSERT_EQ(p.size(), std::size_t(4 + 13 * 28));
    const eng::vec3 before = rig.root->transform().position();
    eng::Bytes cut(p.begin(), p.begin() + 4 + 27);
    st->receivenetworkpacket(cut);
    EXPECT_EQ(rig.root->transform().position(), before);
    // A whole packet: the brick's piece (world x, y, z, then the rotation) moves it; a piece with a NaN is
    // read and skipped, and the next piece is still read at its place.
    auto piece = [&](std::size_t i, std::initializer_list<float> f) {
        std::size_t at = 4 + 28 * i;
        for (float x : f) {
            std::memcpy(p.data() + at, &x, 4);
            at += 4;
        }
    };
    piece(0, {5, 1, 0, 0, 0, 0, 2});
    st->receivenetworkpacket(p);
    EXPECT_EQ(rig.root->transform().position(), (eng::vec3{5, 1, 0}));
    EXPECT_NEAR(rig.root->transform().rotation().w, 1, 1e-6);  // normalised
    eng::Object* m = rig.at("motorA");
    const eng::vec3 mb = m->transform().position();
    piece(0, {std::nanf(""), 1, 0, 0, 0, 0, 1});
    piece(1, {mb.x + 1, mb.y, mb.z, 0, 0, 0, 1});
    st->receivenetworkpacket(p);
    EXPECT_EQ(rig.root->transform().position(), (eng::vec3{5, 1, 0}));
    EXPECT_NEAR(m->transform().position().x, mb.x + 1, 1e-5);
}

// Placement of the nineteen library classes: bricks, motors, tyre, brick sensors and scene sensors.
TEST(Bricks, ItemsPlaceUnderTheirBrick) {
    eng::files::setShippedDataPath(std::string(VANTOR_SOURCE_DIR) + "/data");
    partlibrary::registertypes();
    eng::World w;
    w.makeCurrent();
    std::string err;
    eng::Object* ev3 = partlibrary::instantiate(w, "lego.ev3brick", nullptr, err);
    eng::Object* ev4 = partlibrary::instantiate(w, "lego.ev4brick", nullptr, err);
    ASSERT_TRUE(ev3 && ev4) << err;
    struct Item {
        const char* name;
        bool onev3;  // placed under the ev3 brick (else the six-port one)
        eng::vec3 pos;
    };
    const Item items[] = {{"lego.ev3motor", true, {0.56f, -0.121f, -0.478f}}, {"lego.ev4motor", false, {0.436f, -0.279f, -0.314f}},
                          {"lego.ev3ir", true, {0, 0.6f, 0}},  {"lego.ev3us", true, {0, 0.6f, 0}},
                          {"lego.ev3color", true, {0, 0.6f, 0}}, {"lego.ev3touch", true, {0, 0.6f, 0}},
                          {"lego.ev4color", false, {0, 0.6f, 0}}, {"lego.ev4distance", false, {0, 0.6f, 0}}};
    for (auto& it : items) {
        SCOPED_TRACE(it.name);
        eng::Object* o = partlibrary::instantiate(w, it.name, it.onev3 ? ev3 : ev4, err);
        ASSERT_TRUE(o) << err;
        w.frame(0.02);
        std::string e;
        EXPECT_EQ(o->get<msubsystem>()->_externspawned.invokeOr(0, e), 0) << e;
        const eng::vec3 p = o->transform().localPosition();
        EXPECT_NEAR(glm::length(p - it.pos), 0, 1e-4);
        // Under the other brick: refused with that brick's message.
        eng::Object* wrong = partlibrary::instantiate(w, it.name, it.onev3 ? ev4 : ev3, err);
        w.frame(0.02);
        EXPECT_EQ(wrong->get<msubsystem>()->_externspawned.invokeOr(0, e), -1);
        EXPECT_NE(e.find(it.onev3 ? "ev3" : "ev4"), std::string::npos) << e;
    }
    // Tyres on either motor.
    eng::Object* m3 = partlibrary::instantiate(w, "lego.ev3motor", ev3, err);
    eng::Object* t = partlibrary::instantiate(w, "lego.tyre", m3, err);
    w.frame(0.02);
    std::string e;
    EXPECT_EQ(t->get<msubsystem>()->_externspawned.invokeOr(0, e), 0);
    EXPECT_NEAR(glm::length(t->transform().localPosition() - eng::vec3(-0.197f, -0.163f, -0.429f)), 0, 1e-4);
    // A brick under another object is refused and still named; at the top both bricks are accepted.
    eng::Object* nested = partlibrary::instantiate(w, "lego.ev4brick", ev3, err);
    w.frame(0.02);
    EXPECT_EQ(nested->get<msubsystem>()->_externspawned.invokeOr(0, e), -1);
    EXPECT_EQ(nested->get<midevice>()->devicename, "ev4");
    for (eng::Object* brick : {ev3, ev4}) EXPECT_EQ(brick->get<msubsystem>()->_externspawned.invokeOr(0, e), 0) << e;
    // The scene sensors: any parent body will do, none is refused.
    for (const char* name : {"sensor.color", "sensor.distance", "sensor.line", "sensor.proximity", "sensor.light",
                             "sensor.temperature", "sensor.wet", "sensor.loudness"}) {
        SCOPED_TRACE(name);
        eng::Object* under = partlibrary::instantiate(w, name, ev3, err);
        eng::Object* alone = partlibrary::instantiate(w, name, nullptr, err);
        ASSERT_TRUE(under && alone) << err;
        w.frame(0.02);
        e.clear();
        EXPECT_EQ(under->get<msubsystem>()->_externspawned.invokeOr(0, e), 0) << e;
        EXPECT_EQ(alone->get<msubsystem>()->_externspawned.invokeOr(0, e), -1);
        EXPECT_EQ(e, "Un capteur doit avoir un objet parent");
    }
}

}  // namespace

namespace {

// The block fixture through the real VM: LEDs, motors, and the value blocks' debug texts.
TEST(Ev3Brick, BlockProgramThroughTheVm) {
    devicetest::Rig rig(scene("ev3car.json"), "car");
    auto* vm = rig.root->get<interpretor>();
    ASSERT_TRUE(vm);
    auto text = eng::files::readText(std::string(VANTOR_SOURCE_DIR) + "/tests/sensors/scenes/ev3car_blocks.ics");
    ASSERT_TRUE(text);
    ASSERT_EQ(zeravuratext::iS_load(rig.root, vm->myiS, std::string(eng::text::trim(*text)), 0), 0);
    Outcome r;
    iseditor::onCout = [&r](const std::string& t) { r.console += t; };
    rig.run(30);
    iseditor::onCout = nullptr;
    auto* brick = rig.root->get<sublegoev3brick>();
    EXPECT_TRUE(brick->ledr->activeSelf());
    EXPECT_TRUE(brick->ledl->activeSelf());
    EXPECT_EQ(brick->mledr->color(), (eng::Color{1, 0, 0, 1}));
    EXPECT_EQ(brick->mledl->color(), (eng::Color{0, 1, 0, 1}));
    auto* b = rig.part<sublegoev3motor>("motorB");
    EXPECT_NEAR(b->currentangle, 96, 1e-3);
    EXPECT_EQ(b->curpower, 0);  // the turn block keeps the power it found
    EXPECT_GT(rig.part<sublegoev3motor>("motorA")->currentangle, 0);
    EXPECT_NE(r.console.find("350\n"), std::string::npos) << r.console;
    // Debug texts of the value blocks: the infrared one without the factor.
    auto* st = rig.root->get<substub>();
    auto& blocks = vm->myiS._iSis;
    std::map<std::uint32_t, std::string> debug;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::string res = "unset";
        st->sexterndebuginfos.invoke(*vm, blocks[i].id, blocks, std::uint32_t(i), res);
        if (res != "unset") debug[blocks[i].id] = res;
    }
    auto* ir = rig.part<sublegoev3irsensor>("ir");
    EXPECT_EQ(debug[0xe000004], std::to_string(int(ir->value)));
    EXPECT_EQ(debug[0xe000006], "350");
    EXPECT_EQ(debug[0xe000007], "0");
    rig.stop();
}

}  // namespace

namespace {

// Every part class lists its fields in its own order: the port first where a class has one; the scene
// sensors carry their frame's names.
TEST(Bricks, FieldOrder) {
    partlibrary::registertypes();
    auto& g = eng::reflect::Registry::global();
    for (const char* n : {"sublegoev3motor", "sublegoev4motor", "sublegoev3touchsensor", "sublegoev3irsensor",
                          "sublegoev3ussensor", "sublegoev3colorsensor", "sublegoev4distancesensor", "sublegoev4colorsensor"}) {
        SCOPED_TRACE(n);
        const auto* t = g.find(n);
        ASSERT_TRUE(t);
        ASSERT_FALSE(t->allMembers().empty());
        EXPECT_EQ(t->allMembers()[0]->name, "port");
    }
    EXPECT_EQ(g.find("sublegoev3colorsensor")->allMembers()[2]->name, "value");
    EXPECT_EQ(g.find("sublegoev4colorsensor")->allMembers()[2]->name, "COL");
    for (const char* n : {"subsensorcolor", "subsensordistance", "subsensorline", "subsensorproximity",
                          "subsensorlightintensity", "subsensortemperature", "subsensorwet", "subsensorsoundloudness"}) {
        SCOPED_TRACE(n);
        const auto* t = g.find(n);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->allMembers()[0]->name, "mbs");
        EXPECT_TRUE(t->member("fname2") && t->member("pleaselinktostub"));
    }
}

}  // namespace

namespace {

// The panel shows the motor the brick drives (the first on the port), in the brick's formats; the port
// row offers the brick's ports.
TEST(Ev3Brick, PanelShowsTheDrivenMotorAndRows) {
    devicetest::Rig rig(scene("ev3car.json"), "car");
    auto* brick = rig.root->get<sublegoev3brick>();
    // A second motor on port A, later in the walk.
    eng::Object* extra = rig.w.create("extra", rig.root);
    auto* m2 = extra->add<sublegoev3motor>();
    m2->port = 1;
    auto make = [&](auto* dummy) {
        using W = std::remove_pointer_t<decltype(dummy)>;
        std::vector<eng::Ref<eng::Component>> v;
        for (int i = 0; i < 4; ++i) v.emplace_back(rig.w.create("w", nullptr)->add<W>());
        return v;
    };
    brick->motvals = make(static_cast<eng::ui::Text*>(nullptr));
    brick->motposvals = make(static_cast<eng::ui::Text*>(nullptr));
    brick->motpanels = make(static_cast<eng::ui::Image*>(nullptr));
    brick->motpospanels = make(static_cast<eng::ui::Image*>(nullptr));
    brick->irvals = make(static_cast<eng::ui::Text*>(nullptr));
    brick->irpanels = make(static_cast<eng::ui::Image*>(nullptr));
    brick->covals = make(static_cast<eng::ui::Text*>(nullptr));
    runprog(rig, "import ev3\nev3.motorA.run_forever(speed_sp=-500)\n", 10);
    m2->curpower = 999;
    m2->currentangle = 5;
    brick->touis();
    auto text = [](const eng::Ref<eng::Component>& c) { return dynamic_cast<eng::ui::Text*>(c.get())->text(); };
    auto colour = [](const eng::Ref<eng::Component>& c) { return dynamic_cast<eng::ui::Graphic*>(c.get())->color; };
    auto* a = rig.part<sublegoev3motor>("motorA");
    EXPECT_EQ(text(brick->motvals[0]), "-500");
    EXPECT_EQ(text(brick->motposvals[0]), eng::text::format(a->currentangle, "00000") + "°");
    EXPECT_EQ(colour(brick->motpanels[0]), (eng::Color{0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(colour(brick->motpanels[2]), (eng::Color{0, 0, 0, 0.5f}));       // port C: power 0
    EXPECT_EQ(colour(brick->irpanels[0]), (eng::Color{0.5f, 0.5f, 0.5f, 0.5f}));  // no infrared sensor on 1
    auto* ir = rig.part<sublegoev3irsensor>("ir");
    EXPECT_EQ(text(brick->irvals[3]), eng::text::general(ir->value * 1.4f));
    EXPECT_NE(text(brick->covals[2]).find("R=350 G=0\nB=0 L=100"), std::string::npos) << text(brick->covals[2]);
    rig.stop();
    auto rows = a->props;
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[6].propertyname, "port");
    EXPECT_EQ(rows[6].options, "Aucun;A;B;C;D");
    EXPECT_EQ(rig.part<sublegoev3irsensor>("ir")->props[6].options, "Aucun;1;2;3;4");
    EXPECT_EQ(brick->props[0].propertyname, "catname");
}

}  // namespace

namespace {

// Four tyres driven at 500 roll the car straight: the distance is nearly the tyres' radius times the angle
// turned, the drift sideways small; the visual copies turn under the motors' outputs during the run and
// every pose is back at stop.
TEST(Ev3Brick, CarRollsStraightAndComesBackAtStop) {
    devicetest::Rig rig(scene("ev3car.json"), "car");
    auto* tyre = rig.part<sublegotyre>("motorA/tyreA");
    auto* motor = rig.part<sublegoev3motor>("motorA");
    const eng::vec3 tyrepos = tyre->object().transform().localPosition();
    const eng::vec3 start = rig.root->transform().position();
    runprog(rig, "import ev3\nfor m in [ev3.motorA, ev3.motorB, ev3.motorC, ev3.motorD]:\n  m.run_forever(speed_sp=500)\n", 100);
    ASSERT_TRUE(tyre->visualonly);
    EXPECT_TRUE(tyre->visualonly->activeSelf());
    EXPECT_EQ(tyre->visualonly->parent(), motor->turningpartvisual.get());
    EXPECT_FALSE(tyre->object().get<eng::Renderer>()->enabled());
    const eng::vec3 spin = tyre->visualonly->transform().rotation() * eng::vec3(0, 1, 0);
    const eng::vec3 hinge = tyre->object().transform().rotation() * tyre->object().get<eng::HingeJoint>()->axis();
    EXPECT_GT(std::fabs(glm::dot(glm::normalize(spin), glm::normalize(hinge))), 0.999f);
    const eng::vec3 moved = rig.root->transform().position() - start;
    const float rolled = 0.3f * glm::radians(motor->currentangle);
    EXPECT_GT(std::fabs(moved.z), 0.8f * rolled) << moved.z << " of " << rolled;
    EXPECT_LT(std::fabs(moved.x), 0.05f * std::fabs(moved.z));
    rig.stop();
    EXPECT_FALSE(tyre->visualonly->activeSelf());
    EXPECT_EQ(tyre->visualonly->parent(), &tyre->object());
    EXPECT_TRUE(tyre->object().get<eng::Renderer>()->enabled());
    EXPECT_NEAR(glm::length(tyre->object().transform().localPosition() - tyrepos), 0, 1e-4);
    EXPECT_EQ(motor->currentangle, 0);
}

// The hub on its two tyres and a frictionless skid (a material authored on the scene's collider) rolls
// straight too, its tyres' visual copies under the motors' outputs.
TEST(Ev4Brick, HubRollsStraightOnItsSkid) {
    devicetest::Rig rig(scene("hub.json"), "hub");
    auto* skid = rig.w.find("skid")->get<eng::Collider>();
    ASSERT_TRUE(skid && skid->sharedMaterial());
    EXPECT_EQ(skid->sharedMaterial()->dynamicFriction, 0);
    EXPECT_EQ(skid->sharedMaterial()->frictionCombine, eng::PhysicMaterialCombine::Minimum);
    auto* tyre = rig.part<sublegotyre>("motorA/tyreA");
    auto* motor = rig.part<sublegoev4motor>("motorA");
    const eng::vec3 start = rig.root->transform().position();
    runprog(rig, "import ev4\nev4.motorA.run_forever(speed_sp=500)\nev4.motorB.run_forever(speed_sp=500)\n", 100);
    EXPECT_EQ(tyre->visualonly->parent(), motor->turningpartvisual.get());
    // The copy, a cylinder about its local y, spins about the tyre's hinge axis (y under a six-port motor).
    const eng::vec3 spin = tyre->visualonly->transform().rotation() * eng::vec3(0, 1, 0);
    const eng::vec3 hinge = tyre->object().transform().rotation() * tyre->object().get<eng::HingeJoint>()->axis();
    EXPECT_GT(std::fabs(glm::dot(glm::normalize(spin), glm::normalize(hinge))), 0.999f) << spin.x << " " << spin.y << " " << spin.z;
    const eng::vec3 moved = rig.root->transform().position() - start;
    const float rolled = 0.3f * glm::radians(std::fabs(motor->currentangle));
    const float along = std::max(std::fabs(moved.x), std::fabs(moved.z));
    const float across = std::min(std::fabs(moved.x), std::fabs(moved.z));
    EXPECT_GT(along, 0.8f * rolled) << moved.x << " " << moved.z << " of " << rolled;
    // Motor B starts a frame after A (one statement a frame): its tyre stays 9.6 degrees behind, which turns
    // the hub about 3 degrees at the start; a circling hub would be far off.
    EXPECT_LT(across, 0.07f * along) << moved.x << " " << moved.z;
    rig.stop();
    EXPECT_EQ(motor->currentangle, 0);
}

}  // namespace

namespace {

// The car as the main scene builds a device from the browser: streamed before it ever started, rebuilt,
// a stub added and nothing else recorded. Its first Run must put the parts back where they were placed,
// not at the origin, and motor A alone at 500 for a second turns the car on its tyres, upright.
// The shipped car built from its file in a world that steps only when told.
eng::Object* buildcar(eng::World& w) {
    eng::files::setShippedDataPath(std::string(VANTOR_SOURCE_DIR) + "/data");
    partlibrary::registertypes();
    w.makeCurrent();
    w.setAutoSimulation(false);
    auto built = eng::prefab::build(w, scene("ev3car.json"), nullptr, partlibrary::options());
    EXPECT_TRUE(built) << built.error;
    return built ? w.find("car") : nullptr;
}

TEST(Ev3Brick, RebuiltCarRunsUpright) {
    language::newlang = "fr";
    eng::World w;
    eng::Object* car = buildcar(w);
    ASSERT_TRUE(car);
    eng::Bytes stream = lands::objectstobytes({car});
    w.destroy(car);
    auto objs = lands::bytestoobjects(w, stream, true);
    ASSERT_FALSE(objs.empty());
    eng::Object* root = objs.front();
    root->add<substub>()->gs = {root->ref()};
    w.runFrames(5, 0.02);
    eng::Object* motor = eng::prefab::resolvePath(*root, root, "motorA");
    ASSERT_TRUE(motor);
    const eng::vec3 placed = motor->transform().position() - root->transform().position();
    root->get<ipython>()->prog = "import ev3\nev3.motorA.run_forever(speed_sp=500)\n";
    simroad::runsim(w);
    const eng::vec3 atrun = motor->transform().position() - root->transform().position();
    EXPECT_LT(glm::length(atrun - placed), 1e-3f) << atrun.x << " " << atrun.y << " " << atrun.z;
    for (int i = 0; i < 50; ++i) simroad::frame(w, 0.02);
    EXPECT_GT(motor->get<sublegoev3motor>()->currentangle, 400);
    const eng::vec3 up = root->transform().rotation() * eng::vec3(0, 1, 0);
    EXPECT_GT(up.y, std::cos(glm::radians(10.0f))) << up.x << " " << up.y << " " << up.z;
    EXPECT_NEAR(root->transform().position().y, 0.5f, 0.1f);
    simroad::stopsim(w);
}

// Each object's name and component kinds, its children indented under it.
std::string tree(const eng::Object& o, int depth = 0) {
    std::string out = std::string(2 * std::size_t(depth), ' ') + o.name() + " (";
    for (auto* c : o.components())
        if (const auto* t = c->reflectType()) out += t->fullName + " ";
    out += ")\n";
    for (auto* ch : o.children()) out += tree(*ch, depth + 1);
    return out;
}

// The started car, edited, sent through the stored device format and rebuilt as the browser builds it: its
// parts' template children come back once each, with their components, and the stream's values on them
// (a moved shape, a recoloured tyre, the ports); rebuilt, started and sent again, nothing grows.
TEST(Ev3Brick, RebuiltCarHoldsEachTemplateChildOnceWithItsSavedValues) {
    eng::World w;
    eng::Object* car = buildcar(w);
    ASSERT_TRUE(car);
    const std::string authored = tree(*car);
    w.runFrames(2, 0.02);  // the parts start and name what the stream keeps of them
    eng::prefab::resolvePath(*car, car, "motorB/shape")->transform().setLocalPosition({0.01f, 0.02f, 0.03f});
    auto paint = std::make_shared<eng::Material>();
    paint->setColor({0.9f, 0.1f, 0.6f, 1});
    eng::prefab::resolvePath(*car, car, "motorC/tyreC/visual")->get<eng::MeshRenderer>()->setSharedMaterials({paint});
    eng::Bytes stream = lands::objectstobytes({car});
    w.destroy(car);
    std::vector<std::size_t> sizes{stream.size()};
    for (int trip = 1; trip <= 2; ++trip) {
        SCOPED_TRACE("round trip " + std::to_string(trip));
        auto objs = lands::bytestoobjects(w, stream, true);
        ASSERT_FALSE(objs.empty());
        eng::Object* root = objs.front();
        EXPECT_EQ(tree(*root), authored);
        auto at = [&](const char* path) { return eng::prefab::resolvePath(*root, root, path); };
        EXPECT_EQ(at("motorB/shape")->transform().localPosition(), eng::vec3(0.01f, 0.02f, 0.03f));
        EXPECT_EQ(at("motorC/tyreC/visual")->get<eng::MeshRenderer>()->sharedMaterial()->color(),
                  (eng::Color{0.9f, 0.1f, 0.6f, 1}));
        std::vector<std::int32_t> ports;
        for (const char* m : {"motorA", "motorB", "motorC", "motorD"}) ports.push_back(at(m)->get<sublegoev3motor>()->port);
        for (const char* s : {"us", "ir", "col", "touch"}) ports.push_back(at(s)->get<bricksensor>()->port);
        EXPECT_EQ(ports, (std::vector<std::int32_t>{1, 2, 3, 4, 1, 4, 3, 2}));
        root->add<substub>()->gs = {root->ref()};
        w.runFrames(2, 0.02);
        stream = lands::objectstobytes({root});
        sizes.push_back(stream.size());
        w.destroy(root);
        w.runFrames(1, 0.02);
    }
    // Saving what was loaded stores what was loaded: nothing (an instanced material's name among them) grows.
    EXPECT_EQ(sizes, (std::vector<std::size_t>(3, sizes[0])));
}

// The thumbnail loader: a 100 x 100 PNG becomes the vignette and the row's image; another size or a
// broken file gives the message and keeps the vignette.
TEST(Ev3Brick, Vignette) {
    auto png = [](int w, int h) {
        eng::image::Image img;
        img.width = w;
        img.height = h;
        img.rgba.assign(std::size_t(w * h * 4), 200);
        return eng::image::encodePng(img);
    };
    eng::World w;
    w.makeCurrent();
    auto* row = w.create("row")->add<eng::ui::RawImage>();
    std::string msg;
    ASSERT_TRUE(doloadvignette(png(100, 100), row, msg)) << msg;
    ASSERT_TRUE(sublegoev3brick::vignette);
    EXPECT_EQ(row->texture, sublegoev3brick::vignette);
    const auto kept = sublegoev3brick::vignette;
    EXPECT_FALSE(doloadvignette(png(50, 100), nullptr, msg));
    EXPECT_EQ(msg, "Impossible de charger la vignette");
    EXPECT_FALSE(doloadvignette(eng::Bytes{1, 2, 3}, nullptr, msg));
    EXPECT_EQ(msg.rfind("Impossible de charger la vignette : ", 0), 0u) << msg;
    EXPECT_EQ(sublegoev3brick::vignette, kept);
}

}  // namespace

namespace {

eng::Object* under(const eng::Ref<eng::Component>& c) { return c ? &c.get()->object() : nullptr; }
std::string textof(const eng::Ref<eng::Component>& c) {
    auto* t = dynamic_cast<eng::ui::Text*>(c.get());
    return t ? t->text() : "(no text)";
}
eng::Color colourof(const eng::Ref<eng::Component>& c) {
    auto* g = dynamic_cast<eng::ui::Graphic*>(c.get());
    return g ? g->color : eng::Color{-1, -1, -1, -1};
}
bool inside(eng::Object* o, eng::Object* panel) {
    for (; o; o = o->parent())
        if (o == panel) return true;
    return false;
}

// The bricks' items carry the device panel, one row per port, and the brick's lists point into it: while
// the panel is monitored a run shows the motors' power and angle and the sensors' values on their rows.
TEST(BrickPanels, Ev3ItemRowsShowTheRun) {
    devicetest::Rig rig(scene("ev3car.json"), "car");
    auto* brick = rig.root->get<sublegoev3brick>();
    auto* s = rig.root->get<substub>();
    eng::Object* panel = rig.root->get<msystem>()->ios.get();
    ASSERT_TRUE(panel && s->whenrun);
    EXPECT_EQ(panel, rig.root->findChild("panel"));
    for (auto* list : {&brick->motvals, &brick->motposvals, &brick->motpanels, &brick->motpospanels, &brick->usvals,
                       &brick->uspanels, &brick->covals, &brick->copanels, &brick->irvals, &brick->irpanels,
                       &brick->tovals, &brick->topanels}) {
        ASSERT_EQ(list->size(), 4u);
        for (auto& c : *list) EXPECT_TRUE(inside(under(c), s->whenrun.get()));
    }
    rig.root->get<msystem>()->monitoredios = true;
    runprog(rig, "import ev3\nev3.motorA.run_forever(speed_sp=-500)\nev3.motorB.run_forever(speed_sp=250)\n", 10);
    EXPECT_TRUE(s->whenrun->activeSelf());
    EXPECT_EQ(textof(brick->motvals[0]), "-500");
    EXPECT_EQ(colourof(brick->motpanels[0]), (eng::Color{0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(colourof(brick->motpanels[1]), (eng::Color{0, 0, 0.25f, 0.5f}));
    auto* a = rig.part<sublegoev3motor>("motorA");
    EXPECT_EQ(textof(brick->motposvals[0]), eng::text::format(a->currentangle, "00000") + "°");
    EXPECT_TRUE(textof(brick->usvals[0]) == "37" || textof(brick->usvals[0]) == "36") << textof(brick->usvals[0]);
    EXPECT_EQ(colourof(brick->uspanels[1]), (eng::Color{0.5f, 0.5f, 0.5f, 0.5f}));  // nothing on port 2
    EXPECT_EQ(textof(brick->covals[2]), "R=350 G=0\nB=0 L=100");
    EXPECT_EQ(textof(brick->tovals[1]), "0");
    EXPECT_EQ(colourof(brick->topanels[1]), (eng::Color{0, 0, 0, 0.5f}));
    rig.stop();
    EXPECT_FALSE(s->whenrun->activeSelf());
}

TEST(BrickPanels, Ev4ItemRowsShowTheRun) {
    devicetest::Rig rig(scene("hub.json"), "hub");
    auto* brick = rig.root->get<sublegoev4brick>();
    auto* s = rig.root->get<substub>();
    ASSERT_TRUE(s->whenrun);
    for (auto* list : {&brick->motvals, &brick->motposvals, &brick->motpanels, &brick->motpospanels, &brick->divals,
                       &brick->dipanels, &brick->covals, &brick->copanels}) {
        ASSERT_EQ(list->size(), 6u);
        for (auto& c : *list) EXPECT_TRUE(inside(under(c), s->whenrun.get()));
    }
    rig.root->get<msystem>()->monitoredios = true;
    runprog(rig, "import ev4\nev4.motorB.run_forever(speed_sp=1000)\n", 5);
    EXPECT_EQ(textof(brick->motvals[1]), "1000");
    EXPECT_EQ(colourof(brick->motpanels[1]), (eng::Color{0, 0, 1, 0.5f}));
    EXPECT_TRUE(textof(brick->divals[2]) == "37" || textof(brick->divals[2]) == "36") << textof(brick->divals[2]);
    EXPECT_EQ(textof(brick->covals[3]), "R=350 G=0\nB=0 L=100");
    EXPECT_EQ(colourof(brick->dipanels[0]), (eng::Color{0.5f, 0.5f, 0.5f, 0.5f}));
    rig.stop();
}

// The scene sensors' items carry their row templates: collected under the rig's panel with the sensor's
// name, their texts, sliders and toggles follow the readings while monitored.
TEST(SensorPanels, ItemTemplatesShowTheReadings) {
    devicetest::Rig rig(scene("sensors.json"), "rig");
    auto* s = rig.root->get<substub>();
    ASSERT_TRUE(s->whenrun);
    auto* d = rig.part<subsensordistance>("distance");
    auto* p = rig.part<subsensorproximity>("proximity");
    auto* c = rig.part<subsensorcolor>("color");
    auto* t = rig.part<subsensortemperature>("temperature");
    auto* l = rig.part<subsensorlightintensity>("light");
    for (auto* ref : {&d->TXT, &d->SL, &p->TG, &c->TXTR, &c->SLB, &t->TXT, &l->TXT, &l->SL})
        EXPECT_TRUE(inside(under(*ref), s->whenrun.get()));
    // The light sensor's initialise keeps its first two children: the probe and the template.
    EXPECT_TRUE(l->CLI);
    rig.root->get<msystem>()->monitoredios = true;
    rig.run(3);
    EXPECT_EQ(textof(d->TXT), "0.37");
    EXPECT_NEAR(dynamic_cast<eng::ui::Slider*>(d->SL.get())->value(), 0.37f, 0.01f);
    EXPECT_TRUE(dynamic_cast<eng::ui::Toggle*>(p->TG.get())->isOn());
    EXPECT_EQ(textof(c->TXTR), "R=1.00");
    EXPECT_EQ(textof(c->TXTG), "G=0.00");
    EXPECT_FLOAT_EQ(dynamic_cast<eng::ui::Slider*>(c->SLR.get())->value(), 0);
    EXPECT_FLOAT_EQ(dynamic_cast<eng::ui::Slider*>(c->SLG.get())->value(), 1);
    EXPECT_EQ(textof(t->TXT), "20.00");
    EXPECT_FLOAT_EQ(dynamic_cast<eng::ui::Slider*>(t->SL.get())->value(), 20);
    auto names = 0;
    for (eng::Object* row : s->whenrun->children())
        if (row->name() == "(itemname)") ++names;
    EXPECT_EQ(names, 8);
    rig.stop();
}

}  // namespace
