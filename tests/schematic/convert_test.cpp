// Schematic -> circuit: elements, wires through virtual links and cables, dangling removal, netlists.
#include <gtest/gtest.h>

#include <cmath>

#include "circuits/netlist/netlist.h"
#include "circuits/netlist/netlist_write.h"
#include "circuits/schematic/asi.h"
#include "circuits/schematic/asi_virtuallink.h"
#include "circuits/solver/elements.h"
#include "engine/core/world.h"
#include "helpers.h"

using namespace asics;
using namespace schematictest;

namespace {

// A battery (object 0) and a light of the given model (object 1), each terminal touched by a virtual link
// (2, 3 on the battery; 4, 5 on the light).
std::string batterylamp(int lampmodel, int lampx = 30) {
    return R"({"records": [
      {"class": "battery.aco", "fields": {"posx": 10, "posy": 10}},
      {"class": "light.aco", "fields": {"posx": )" + std::to_string(lampx) + R"(, "posy": 10, "model": )" + std::to_string(lampmodel) + R"(}},
      {"class": "virtualco.aco", "fields": {"posx": 9, "posy": 11, "symbol": "a"}},
      {"class": "virtualco.aco", "fields": {"posx": 17, "posy": 11, "symbol": "b"}},
      {"class": "virtualco.aco", "fields": {"posx": 29, "posy": 11, "symbol": "c"}},
      {"class": "virtualco.aco", "fields": {"posx": 36, "posy": 11, "symbol": "d"}}]})";
}

struct Scene {
    eng::World world;
    std::vector<asicable> cables;
    asi engine;
    explicit Scene(const std::string& json, const std::string& name) {
        auto f = mkaso(name, json);
        EXPECT_EQ(load(engine, {f}), 1);
        for (std::size_t o = 0; o < engine.asiobjs.size(); ++o)
            if (auto* l = dynamic_cast<asi_virtuallink*>(engine.asiobjs[o].get()))
                l->linkedconnection = world.create("c" + std::to_string(o))->ref();
        asi::cables = [this] { return cables; };
    }
    ~Scene() { asi::cables = nullptr; }
    void cable(int a, int b, std::uint32_t color = 0xFFFF0000) {
        auto* la = dynamic_cast<asi_virtuallink*>(engine.object(a));
        auto* lb = dynamic_cast<asi_virtuallink*>(engine.object(b));
        cables.push_back({la->linkedconnection, lb->linkedconnection, color});
    }
    std::vector<std::string> kinds() {
        std::vector<std::string> k;
        for (auto& e : engine.sim->elements()) {
            auto* p = e.get();
            k.push_back(dynamic_cast<Voltaris::Lamp*>(p) ? "lamp" : dynamic_cast<Voltaris::DCVoltageSource*>(p) ? "source"
                        : dynamic_cast<Voltaris::Wire*>(p) ? "wire" : dynamic_cast<Voltaris::Resistor*>(p) ? "resistor" : "?");
        }
        return k;
    }
};

const std::vector<std::string> lampcircuit = {"source", "resistor", "lamp", "wire", "wire"};

}  // namespace

TEST(SchematicConversion, BatteryAndLampThroughTwoCables) {
    Scene s(batterylamp(0), "bl");
    s.cable(2, 4, 0xFFFF0000);
    s.cable(3, 5, 0xFF0000FF);
    EXPECT_EQ(s.engine.tovoltaris(), 0);
    EXPECT_EQ(s.kinds(), lampcircuit);
    auto* r = dynamic_cast<Voltaris::Resistor*>(s.engine.sim->elements()[1].get());
    EXPECT_EQ(r->resistance, 1e-4);
    EXPECT_EQ(s.engine.asiobjs[0]->voltaris.size(), 2u);
    EXPECT_EQ(s.engine.simes.size(), 2u);
    // Mutual links give one wire per pair, and one line per pair in the cable's colour.
    ASSERT_EQ(s.engine._pleasedrawvlinkcolor.size(), 2u);
    EXPECT_EQ(s.engine._pleasedrawvlinkcolor[0], 0xFFFF0000u);
    EXPECT_EQ(s.engine._pleasedrawvlinkcolor[1], 0xFF0000FFu);
    EXPECT_EQ(s.engine.elementnames(), (std::vector<std::string>{"o0.battery", "o0.series", "o1.light", "w0", "w1"}));
    // Tick 1 of a 4.5 V battery on a cold 100 W / 120 V lamp (ngspice: R = 7.2000270 ohm).
    ASSERT_TRUE(s.engine.runsc());
    auto& lamp = *s.engine.sim->elements()[2];
    EXPECT_NEAR(std::fabs(lamp.getCurrent()), 0.6249889736671355, 0.6249889736671355 * 1e-9);
    EXPECT_NEAR(std::fabs(lamp.getVoltageDelta()), 4.499937501102633, 4.5e-9);
    // The same order after a rebuild, with new elements.
    auto* before = s.engine.sim->elements()[0].get();
    s.engine.tovoltaris();
    EXPECT_EQ(s.kinds(), lampcircuit);
    (void)before;
    EXPECT_EQ(s.engine._pleasedrawvlinkcolor.size(), 2u);
    // The board draws each link line once, after the symbols.
    asirecorder rec;
    s.engine.loop(&rec, 0, 0, false, false);
    EXPECT_EQ(rec.calls.back().substr(rec.calls.back().size() - 9), "#FF0000FF");
}

TEST(SchematicConversion, NothingDanglesAndNothingJoinsWithoutALink) {
    {
        Scene s(batterylamp(0), "bl1");
        s.cable(2, 4);  // one cable missing: both elements have a free end
        s.engine.tovoltaris();
        EXPECT_TRUE(s.engine.sim->elements().empty());
        EXPECT_EQ(s.engine._pleasedrawvlinkcolor.size(), 1u);
    }
    {
        Scene s(batterylamp(1), "bl2");  // model 1 makes no element: the battery is left dangling
        s.cable(2, 4), s.cable(3, 5);
        s.engine.tovoltaris();
        EXPECT_TRUE(s.engine.sim->elements().empty());
    }
    {
        // The lamp's point 0 on the battery's point 1, no cables: touching is no join.
        Scene s(batterylamp(0, 18), "bl3");
        s.engine.tovoltaris();
        EXPECT_TRUE(s.engine.sim->elements().empty());
    }
    {
        asi empty;
        empty.tovoltaris();
        EXPECT_TRUE(empty.sim->elements().empty());
        EXPECT_TRUE(empty.runsc());
        asi none;
        EXPECT_FALSE(none.runsc());
    }
}

TEST(SchematicConversion, MetersAndResistorsByModel) {
    struct M { int model; double r; } cases[] = {{3, 1e6}, {6, 1e-7}, {7, 100}};
    for (auto c : cases) {
        Scene s(batterylamp(c.model), "m" + std::to_string(c.model));
        s.cable(2, 4), s.cable(3, 5);
        s.engine.tovoltaris();
        ASSERT_EQ(s.kinds(), (std::vector<std::string>{"source", "resistor", "resistor", "wire", "wire"})) << c.model;
        EXPECT_EQ(dynamic_cast<Voltaris::Resistor*>(s.engine.sim->elements()[2].get())->resistance, c.r);
    }
}

TEST(SchematicConversion, NetlistReadsBackToTheSameNumbers) {
    Scene s(batterylamp(0), "nl");
    s.cable(2, 4), s.cable(3, 5);
    s.engine.tovoltaris();
    std::string text;
    ASSERT_TRUE(Voltaris::writeNetlist(*s.engine.sim, s.engine.elementnames(), text));
    Voltaris::Netlist net;
    std::string error;
    ASSERT_TRUE(Voltaris::readNetlist(text, net, error)) << error << "\n" << text;
    for (int t = 0; t < 5; ++t) {
        s.engine.runsc();
        net.circuit->doTick();
    }
    ASSERT_EQ(net.circuit->elements().size(), s.engine.sim->elements().size());
    for (std::size_t i = 0; i < net.circuit->elements().size(); ++i) {
        EXPECT_EQ(net.circuit->elements()[i]->getCurrent(), s.engine.sim->elements()[i]->getCurrent()) << i;
        EXPECT_EQ(net.circuit->elements()[i]->getVoltageDelta(), s.engine.sim->elements()[i]->getVoltageDelta()) << i;
    }
}

TEST(SchematicConversion, PartsFindTheirSymbolsThroughTheirDevice) {
    Scene s(batterylamp(0), "assoc");
    s.cable(2, 4), s.cable(3, 5);
    eng::Object* device = s.world.create("device");
    eng::Object* part = s.world.create("diagram", s.world.create("body", device));
    for (auto& o : s.engine.asiobjs) o->linkedo = part->ref();
    asi* self = &s.engine;
    asi::enginediagrams = [self] { return std::vector<asi*>{self}; };
    s.engine.tovoltaris();
    EXPECT_EQ(asi::getasi(), self);
    auto lamp = asi::getvoltariselementfromassociatedasi(device, "asi_light", 0);
    ASSERT_EQ(lamp.size(), 1u);
    EXPECT_EQ(lamp[0].get(), s.engine.sim->elements()[2].get());
    EXPECT_EQ(asi::getvoltariselementfromassociatedasi(device, "asi_battery", 1).size(), 2u);
    EXPECT_EQ(asi::getvoltariselementfromassociatedasi(device, "asi_contact", 0).size(), 0u);
    // The part whose schematic brought the symbols finds them too: the parts of one device (a battery and a
    // bulb on one board) each find their own.
    EXPECT_EQ(asi::getvoltariselementfromassociatedasi(part, "asi_light", 0).size(), 1u);
    EXPECT_EQ(asi::getvoltariselementfromassociatedasi(part->parent(), "asi_light", 0).size(), 0u);
    // Each virtual link answers one empty slot: it has no element.
    EXPECT_EQ(asi::getvoltariselementfromassociatedasi(device, "asi_virtuallink", 0),
              (std::vector<Voltaris::ElementPtr>(4, nullptr)));
    EXPECT_TRUE(asi::setpropfromassociatedasi(device, 0x10000002, asivalue::ofint(200)));
    asivalue v;
    EXPECT_TRUE(asi::getpropfromassociatedasi(device, 0x10000009, v));
    EXPECT_FLOAT_EQ(v.f, 100);
    EXPECT_FALSE(asi::setpropfromassociatedasi(device, 0x7777, asivalue::ofint(1)));
    // A part moved to another device is no longer associated, even before the next conversion.
    part->setParent(nullptr);
    EXPECT_EQ(asi::getvoltariselementfromassociatedasi(device, "asi_light", 0).size(), 0u);
    asi::enginediagrams = nullptr;
}
