// The block VM with a driven clock (one physics step of 20 ms per frame) and scripted keys.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "blocks/zeravuratext.h"
#include "blocktestutil.h"
#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/text.h"
#include "engine/core/transform.h"

using namespace blocktest;

namespace {

// Steps until the console shows `text`; the step number (1-based), or -1 within `limit` steps.
int stepsuntil(scene& sc, const std::string& text, int limit = 200) {
    for (int s = 1; s <= limit; ++s) {
        sc.step();
        if (sc.console.find(text) != std::string::npos) return s;
    }
    return -1;
}

TEST(BlockVm, StackRunsToItsFirstWaitInOneStep) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    std::int32_t st = p.add(blockid::start);
    std::int32_t a = p.add(blockid::print, {{1, "A"}});
    std::int32_t w = p.add(blockid::wait, {{1, "1"}});
    std::int32_t b = p.add(blockid::print, {{1, "B"}});
    p.stack({st, a, w, b});
    vm->run();
    sc.step();
    EXPECT_EQ(sc.console, "A\n");
    sc.step(25);  // 520 ms: the wait shows its elapsed time
    EXPECT_EQ(vm->is_getdebuginfo(vm->myiS._iSis, vm->myiS._iVis, w), "0.50 s");
    // The wait started at 20 ms; B comes at the first step more than one second later (1040 ms).
    EXPECT_EQ(stepsuntil(sc, "B"), 26);
    EXPECT_EQ(vm->is_getdebuginfo(vm->myiS._iSis, vm->myiS._iVis, w), "");
    EXPECT_EQ(sc.console, "A\nB\n");
}

TEST(BlockVm, ReverseIndexOrderRunsOneStepLaterPerBlock) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    // Numbered last to first: print C, print B, print A, start.
    std::int32_t c = p.add(blockid::print, {{1, "C"}});
    std::int32_t b = p.add(blockid::print, {{1, "B"}});
    std::int32_t a = p.add(blockid::print, {{1, "A"}});
    std::int32_t st = p.add(blockid::start);
    p.stack({st, a, b, c});
    vm->run();
    std::vector<std::string> seen;
    for (int s = 0; s < 5; ++s) {
        sc.step();
        seen.push_back(sc.console);
    }
    EXPECT_EQ(seen[0], "");
    EXPECT_EQ(seen[1], "A\n");
    EXPECT_EQ(seen[2], "A\nB\n");
    EXPECT_EQ(seen[3], "A\nB\nC\n");
}

TEST(BlockVm, RepeatCountsItsBodyAndShowsTheCounter) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    std::int32_t st = p.add(blockid::start);
    std::int32_t rp = p.add(blockid::repeatn, {{1, "3"}});
    std::int32_t pr = p.add(blockid::print, {{1, "x"}});
    std::int32_t end = p.add(blockid::print, {{1, "fin"}});
    p.stack({st, rp, end});
    p.inside(rp, pr);
    vm->run();
    std::vector<std::string> debug;
    for (int s = 0; s < 6; ++s) {
        sc.step();
        debug.push_back(vm->is_getdebuginfo(vm->myiS._iSis, vm->myiS._iVis, rp));
    }
    EXPECT_EQ(sc.console, "x\nx\nx\nfin\n");
    EXPECT_EQ(debug[0], "1");
    EXPECT_EQ(debug[1], "2");
    EXPECT_EQ(debug[2], "3");
    EXPECT_EQ(debug[3], "0");
}

TEST(BlockVm, WarmUpLinksLoopBodiesAndBranchEnds) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    std::int32_t st = p.add(blockid::start);
    std::int32_t fv = p.add(blockid::forever);
    std::int32_t ifb = p.add(blockid::ifthen);
    std::int32_t in = p.add(blockid::print);
    std::int32_t lp = p.add(blockid::repeatuntil);
    std::int32_t body = p.add(blockid::print);
    std::int32_t empty = p.add(blockid::repeatn);
    std::int32_t tail = p.add(blockid::ifthen);
    std::int32_t tailin = p.add(blockid::print);
    p.stack({st, fv});
    p.inside(fv, ifb);
    p.inside(ifb, in);
    p.below(ifb, lp);
    p.inside(lp, body);
    p.below(lp, empty);
    std::int32_t st2 = p.add(blockid::start);
    p.stack({st2, tail});
    p.inside(tail, tailin);
    vm->warmup();
    auto next = [&](std::int32_t i) { return vm->myiS._iSis[std::size_t(i)].next; };
    EXPECT_EQ(next(fv), ifb);      // a forever goes into its body
    EXPECT_EQ(next(empty), fv);    // the end of the forever's body goes back to it
    EXPECT_EQ(next(body), lp);     // a loop body's end goes back to the loop
    EXPECT_EQ(next(lp), empty);    // the loop goes on below when done
    EXPECT_EQ(next(in), lp);       // a branch end continues after its if
    EXPECT_EQ(next(tail), -1);     // an if at the very end of a stack has nothing after it
    EXPECT_EQ(next(tailin), -1);
    EXPECT_EQ(vm->myiS._iSis[std::size_t(st)].stat, 2);
    EXPECT_EQ(vm->myiS._iSis[std::size_t(fv)].stat, 0);
}

// Empty bodies go on below the block instead of ending the stack; an empty repeat-until waits on its
// condition instead of re-activating itself for ever.
TEST(BlockVm, EmptyBodiesContinueBelow) {
    struct emptycase {
        const char* what;
        std::uint32_t id;
        bool cond;
        int expectstep;  // step at which "after" prints
    };
    const emptycase cases[] = {
        {"if true, empty body", blockid::ifthen, true, 1},
        {"if false", blockid::ifthen, false, 1},
        {"if-else, chosen branch empty", blockid::ifelse, true, 1},
        {"repeat until true, empty body", blockid::repeatuntil, true, 1},
        {"repeat 3 times, empty body", blockid::repeatn, false, 4},
    };
    for (const emptycase& c : cases) {
        SCOPED_TRACE(c.what);
        scene sc;
        interpretor* vm = sc.device("Robot");
        prog p{vm->myiS};
        std::int32_t st = p.add(blockid::start);
        std::int32_t blk = p.add(c.id, {{1, "3"}});
        std::int32_t after = p.add(blockid::print, {{1, "after"}});
        if (c.id != blockid::repeatn) {
            std::int32_t cond = p.add(blockid::eq, {{0, "1"}, {2, c.cond ? "1" : "2"}});
            p.plug(blk, 1, cond);
        }
        p.stack({st, blk, after});
        vm->run();
        EXPECT_EQ(stepsuntil(sc, "after", 20), c.expectstep);
        sc.step(5);
        EXPECT_EQ(sc.console, "after\n");  // once: the block does not loop on itself
    }
    // Repeat-until with an empty body and a false condition waits until the condition turns true.
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    vm->myiS._iVis.push_back({"x", 0, "", 1});
    std::int32_t st = p.add(blockid::start);
    std::int32_t ru = p.add(blockid::repeatuntil);
    std::int32_t eq = p.add(blockid::eq, {{2, "1"}});
    _iSi var = block(blockid::variable0);
    var.type = zeravura::bt::value;
    vm->myiS._iSis.push_back(var);
    std::int32_t vx = std::int32_t(vm->myiS._iSis.size()) - 1;
    std::int32_t after = p.add(blockid::print, {{1, "after"}});
    p.plug(ru, 1, eq);
    p.plug(eq, 0, vx);
    p.stack({st, ru, after});
    vm->run();
    sc.step(10);
    EXPECT_EQ(sc.console, "");
    EXPECT_EQ(vm->myiS._iSis[std::size_t(ru)].stat, 2);
    vm->myiS._iVis[0].value = 1;
    sc.step();
    EXPECT_EQ(sc.console, "after\n");
}

TEST(BlockVm, KeyStartersFireOncePerPressAndRelease) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    std::int32_t kp = p.add(blockid::keypressed, {{1, "a"}});
    std::int32_t pp = p.add(blockid::print, {{1, "down"}});
    std::int32_t kr = p.add(blockid::keyreleased, {{1, "a"}});
    std::int32_t pr = p.add(blockid::print, {{1, "up"}});
    p.below(kp, pp);
    p.below(kr, pr);
    vm->run();
    // Script: a pressed at step 3, held to step 8, released, pressed again at step 12.
    std::string trace;
    for (int s = 1; s <= 15; ++s) {
        keystats::keystat[5] = (s >= 3 && s < 9) || s >= 12;
        std::size_t before = sc.console.size();
        sc.step();
        if (sc.console.size() != before) trace += std::to_string(s) + ":" + sc.console.substr(before);
    }
    // Firing makes the starter active; it runs (and prints) at the next cycle.
    EXPECT_EQ(trace, "4:down\n10:up\n13:down\n");
}

TEST(BlockVm, RemoteDevicesFollowTheirClientsKeys) {
    scene sc;
    interpretor* vm = sc.device("Robot (REMOTE:3)");
    sc.host(vm)->remote = 2;
    prog p{vm->myiS};
    std::int32_t kp = p.add(blockid::keypressed, {{1, "espace"}});
    std::int32_t pp = p.add(blockid::print, {{1, "remote"}});
    p.below(kp, pp);
    vm->run();
    keystats::keystat[0] = 1;  // the local keyboard is ignored
    sc.step(3);
    EXPECT_EQ(sc.console, "");
    vantormain::remotekeystats[2 * 41 + 0] = 1;
    sc.step(3);
    vantormain::remotekeystats[2 * 41 + 0] = 0;
    EXPECT_EQ(sc.console, "remote\n");
}

TEST(BlockVm, StopDuringAWaitAndRunAgainRestartsFromTheStart) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    std::int32_t st = p.add(blockid::start);
    std::int32_t a = p.add(blockid::print, {{1, "A"}});
    std::int32_t w = p.add(blockid::wait, {{1, "10"}});
    std::int32_t b = p.add(blockid::print, {{1, "B"}});
    p.stack({st, a, w, b});
    vm->run();
    EXPECT_EQ(sc.host(vm)->running, true);
    sc.step(5);
    vm->stop();
    EXPECT_EQ(sc.host(vm)->running, false);
    EXPECT_EQ(vm->myiS._iSis[std::size_t(w)].stat, 2);  // states kept while stopped
    sc.step(5);
    vm->run();
    sc.step();
    EXPECT_EQ(sc.console, "A\nA\n");
    EXPECT_EQ(vm->myiS._iSis[std::size_t(w)].stat, 2);
}

TEST(BlockVm, DeviceHooksReceiveTheBlocksTheVmDoesNotKnow) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    std::int32_t st = p.add(blockid::start);
    std::int32_t dev = p.add(0xE000001);
    vm->myiS._iSis[std::size_t(dev)].name = "Avancer {V:10}";
    vm->myiS._iSis[std::size_t(dev)].values = {"", "25"};
    vm->myiS._iSis[std::size_t(dev)].valuesblock = {-1, -1};
    std::int32_t after = p.add(blockid::print, {{1, "done"}});
    p.stack({st, dev, after});
    std::vector<std::uint32_t> activated;
    int calls = 0;
    double arg = 0;
    vm->externcycleeventonactivation.add([&](std::uint32_t id, _iS&, std::int32_t&, std::int32_t, std::int32_t) {
        activated.push_back(id);
    });
    vm->externcycleevent.add([&](std::uint32_t id, _iS& s, std::int32_t& tba, std::int32_t next, std::int32_t count) {
        if (id != 0xE000001) return;
        arg = vm->computevalue(s, std::uint32_t(count), 1);
        if (++calls < 3) return;  // busy for three cycles
        if (next != -1) tba = next;
        _iSi b = s._iSis[std::size_t(count)];
        interpretor::setstat(b.stat, 0);
        s._iSis[std::size_t(count)] = b;
    });
    vm->run();
    sc.step(2);
    EXPECT_EQ(sc.console, "");
    sc.step();
    EXPECT_EQ(sc.console, "done\n");
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(arg, 25);
    ASSERT_EQ(activated.size(), 2u);  // the device block and the print after it
    EXPECT_EQ(activated[0], 0xE000001u);

    // Without a handler an unknown block stays active and the stack waits there.
    scene sc2;
    interpretor* vm2 = sc2.device("Robot");
    prog p2{vm2->myiS};
    std::int32_t s2 = p2.add(blockid::start);
    std::int32_t u = p2.add(0xE000005);
    std::int32_t a2 = p2.add(blockid::print, {{1, "never"}});
    p2.stack({s2, u, a2});
    vm2->run();
    sc2.step(10);
    EXPECT_EQ(sc2.console, "");
    EXPECT_EQ(vm2->myiS._iSis[std::size_t(u)].stat, 2);
}

// Slot values: a table of small programs printed by the print block.
TEST(BlockValues, PrintedTextsAndNumbers) {
    struct valuecase {
        const char* what;
        std::uint32_t op;
        const char* a;
        const char* b;
        const char* printed;
    };
    const valuecase cases[] = {
        {"sum of two numbers prints the sum", blockid::add, "1", "2", "3"},
        {"text operand joins", blockid::add, "a", "1", "a1"},
        {"decimal comma reads as a number", blockid::add, "1,5", "1", "2.5"},
        {"difference", blockid::sub, "5", "7", "-2"},
        {"product", blockid::mul, "2.5", "4", "10"},
        {"quotient", blockid::div, "7", "2", "3.5"},
        {"division by zero gives 0", blockid::div, "7", "0", "0"},
        {"equal numbers", blockid::eq, "3", "3.0", "1"},
        {"number and text are unequal", blockid::eq, "3", "a", "0"},
        {"equal texts", blockid::eq, "abc", "abc", "1"},
        {"texts compare with case", blockid::eq, "abc", "ABC", "0"},
        {"less", blockid::lt, "2", "10", "1"},
        {"greater or equal", blockid::ge, "2", "2", "1"},
    };
    for (const valuecase& c : cases) {
        SCOPED_TRACE(c.what);
        scene sc;
        interpretor* vm = sc.device("Robot");
        prog p{vm->myiS};
        std::int32_t st = p.add(blockid::start);
        std::int32_t pr = p.add(blockid::print);
        std::int32_t op = p.add(c.op, {{0, c.a}, {2, c.b}});
        p.plug(pr, 1, op);
        p.stack({st, pr});
        vm->run();
        sc.step();
        EXPECT_EQ(sc.console, std::string(c.printed) + "\n");
    }
}

TEST(BlockValues, VariablesTakeNumbersAndTexts) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    p.var("X");
    auto setvar = [&](const std::string& value) {
        std::int32_t sv = p.add(blockid::setvariable);
        _iSi& b = vm->myiS._iSis[std::size_t(sv)];
        b.name = "Mettre {V[X]:X} à {V:0}";
        b.values = {"", "x", "", value};  // the name matches ignoring case
        b.valuesblock = {-1, -1, -1, -1};
        return sv;
    };
    auto varblock = [&] {
        _iSi v = block(blockid::variable0);
        v.type = zeravura::bt::value;
        vm->myiS._iSis.push_back(v);
        return std::int32_t(vm->myiS._iSis.size()) - 1;
    };
    std::int32_t st = p.add(blockid::start);
    std::int32_t s1 = setvar("5");
    std::int32_t pr1 = p.add(blockid::print);
    std::int32_t plus = p.add(blockid::add, {{2, "1"}});
    p.plug(plus, 0, varblock());
    p.plug(pr1, 1, plus);
    std::int32_t s2 = setvar("0");
    std::int32_t plus2 = p.add(blockid::add, {{2, "1"}});
    p.plug(plus2, 0, varblock());
    p.plug(s2, 3, plus2);
    std::int32_t pr2 = p.add(blockid::print);
    p.plug(pr2, 1, varblock());
    std::int32_t s3 = setvar("bonjour");
    std::int32_t pr3 = p.add(blockid::print);
    std::int32_t plus3 = p.add(blockid::add, {{2, "!"}});
    p.plug(plus3, 0, varblock());
    p.plug(pr3, 1, plus3);
    p.stack({st, s1, pr1, s2, pr2, s3, pr3});
    vm->run();
    sc.step();
    // x = 5: (x + 1) prints 6; setting x to (x + 1) stores the number 6; a text joins.
    EXPECT_EQ(sc.console, "6\n6\nbonjour!\n");
    EXPECT_EQ(vm->myiS._iVis[0].isnum, 0);
    EXPECT_EQ(vm->myiS._iVis[0].value, 6);
    EXPECT_EQ(vm->is_getdebuginfo(vm->myiS._iSis, vm->myiS._iVis, s3), "bonjour");
}

TEST(BlockValues, RandomDrawsWholeNumbersWithBothBoundsIncluded) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    std::int32_t h = p.add(blockid::print);
    std::int32_t r = p.add(blockid::random, {{1, "1"}, {3, "3"}});
    p.plug(h, 1, r);
    vm->warmup();
    std::set<double> seen;
    for (int i = 0; i < 300; ++i) {
        double v = vm->computevalue(vm->myiS, std::uint32_t(h), 1);
        EXPECT_EQ(v, std::trunc(v));
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<double>{1, 2, 3}));
    vm->myiS.setliteral(std::size_t(r), 1, "5");
    vm->myiS.setliteral(std::size_t(r), 3, "5");
    EXPECT_EQ(vm->computevalue(vm->myiS, std::uint32_t(h), 1), 5);
}

TEST(BlockValues, PropertyBlockReadsThePose) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    vm->object().transform().setPosition({12, -3, 40});
    vm->object().transform().setEulerAngles({0, -90, 0});
    EXPECT_NEAR(vm->getobjectsproperty(0), 1.2, 1e-5);
    EXPECT_NEAR(vm->getobjectsproperty(1), -0.3, 1e-5);
    EXPECT_NEAR(vm->getobjectsproperty(2), 4.0, 1e-5);
    EXPECT_NEAR(vm->getobjectsproperty(4), 270, 1e-3);
    EXPECT_NEAR(vm->getobjectsproperty(3), 0, 1e-3);
    EXPECT_EQ(vm->getobjectsproperty(9), 0);
}

TEST(BlockValues, DamagedPlugCyclesEndWithoutRecursingForEver) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    std::int32_t a = p.add(blockid::add);
    std::int32_t b = p.add(blockid::add);
    std::int32_t h = p.add(blockid::print);
    p.plug(h, 1, a);
    p.plug(a, 0, b);
    p.plug(b, 0, a);
    vm->warmup();
    EXPECT_EQ(vm->computevalue(vm->myiS, std::uint32_t(h), 1), 0);
    EXPECT_EQ(vm->computestrvalue(vm->myiS, std::uint32_t(h), 1, 0), "");
    EXPECT_FALSE(vm->computebvalue(vm->myiS, std::uint32_t(h), 1));

    // Two sums plugged into each other through both operands: each level doubles the walk, which ends
    // all the same, and a program printing one runs on.
    std::int32_t c = p.add(blockid::add, {{0, "1"}, {2, "1"}});
    std::int32_t d = p.add(blockid::add, {{0, "1"}, {2, "1"}});
    p.plug(c, 0, d);
    p.plug(c, 2, d);
    p.plug(d, 0, c);
    p.plug(d, 2, c);
    std::int32_t st = p.add(blockid::start);
    std::int32_t pr = p.add(blockid::print);
    std::int32_t after = p.add(blockid::print, {{1, "\"after\""}});
    p.plug(pr, 1, c);
    p.stack({st, pr, after});
    vm->run();
    sc.step();
    EXPECT_NE(sc.console.find("after\n"), std::string::npos);
    EXPECT_FALSE(vm->isvaluestring(vm->myiS, std::uint32_t(pr), 1));
}

TEST(BlockValues, DivisionByAZeroThatIsNoLiteralGivesZero) {
    // set x to (7 / divisor), with the divisor found only while the program runs; the blocks before it in
    // the stack prepare it. A device block answers through the value hook.
    struct divisorcase {
        const char* what;
        std::function<std::int32_t(prog&, std::vector<std::int32_t>&)> divisor;
    };
    const divisorcase cases[] = {
        {"a literal 0", [](prog& p, auto&) { return p.add(blockid::print, {{1, "0"}}); }},
        {"a variable fed by a message",
         [](prog& p, std::vector<std::int32_t>& before) {
             std::int32_t v = p.var("v");
             before.push_back(p.add(blockid::send, {{1, "0"}, {3, "Robot"}}));
             std::int32_t set = p.add(blockid::setvariable);
             p.s._iSis[std::size_t(set)].name = "Mettre {V[v]:v} à {V:0}";
             p.s._iSis[std::size_t(set)].values = {"", "v", "", ""};
             p.s._iSis[std::size_t(set)].valuesblock = {-1, -1, -1, -1};
             p.plug(set, 3, p.add(blockid::msgdata, {{1, ""}}));
             before.push_back(set);
             return p.add(blockid::variable0 + std::uint32_t(v));
         }},
        {"a received message",
         [](prog& p, std::vector<std::int32_t>& before) {
             before.push_back(p.add(blockid::send, {{1, "0"}, {3, "Robot"}}));
             return p.add(blockid::msgdata, {{1, ""}});
         }},
        {"a property", [](prog& p, auto&) { return p.add(blockid::property, {{1, "Position X"}}); }},
        {"a random draw", [](prog& p, auto&) { return p.add(blockid::random, {{1, "0"}, {3, "0"}}); }},
        {"a difference", [](prog& p, auto&) { return p.add(blockid::sub, {{0, "2,5"}, {2, "2.5"}}); }},
        {"a device block", [](prog& p, auto&) { return p.add(blockid::device0 + 7); }},
    };
    for (const divisorcase& c : cases) {
        SCOPED_TRACE(c.what);
        scene sc;
        interpretor* vm = sc.device("Robot");
        vm->externvalueevent.add([](std::uint32_t, _iS&, double& v, std::uint32_t, std::uint32_t) { v = 0; });
        prog p{vm->myiS};
        std::int32_t x = p.var("x");
        std::vector<std::int32_t> stack{p.add(blockid::start)};
        std::int32_t set = p.add(blockid::setvariable);
        p.s._iSis[std::size_t(set)].name = "Mettre {V[x]:x} à {V:0}";
        p.s._iSis[std::size_t(set)].values = {"", "x", "", "5"};
        p.s._iSis[std::size_t(set)].valuesblock = {-1, -1, -1, -1};
        std::int32_t div = p.add(blockid::div, {{0, "7"}});
        std::int32_t d = c.divisor(p, stack);
        if (p.s._iSis[std::size_t(d)].id == blockid::print) {
            p.s._iSis[std::size_t(div)].values[2] = "0";  // the literal itself, no block
        } else {
            p.plug(div, 2, d);
        }
        p.plug(set, 3, div);
        stack.push_back(set);
        p.stack(stack);
        vm->run();
        sc.step();
        EXPECT_EQ(vm->myiS._iVis[std::size_t(x)].isnum, 1);
        EXPECT_EQ(vm->myiS._iVis[std::size_t(x)].value, 0);
        // The same slot through the other evaluators.
        EXPECT_EQ(vm->computestrvalue(vm->myiS, std::uint32_t(set), 3, 0), "");
        EXPECT_FALSE(vm->isvaluestring(vm->myiS, std::uint32_t(set), 3));
    }

    // With a zero divisor the dividend is not evaluated: the message it would read stays queued.
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    std::int32_t st = p.add(blockid::start);
    std::int32_t snd = p.add(blockid::send, {{1, "5"}, {3, "Robot"}});
    std::int32_t pr = p.add(blockid::print);
    std::int32_t div = p.add(blockid::div, {{2, "0"}});
    p.plug(div, 0, p.add(blockid::msgdata, {{1, ""}}));
    p.plug(pr, 1, div);
    p.stack({st, snd, pr});
    vm->run();
    sc.step();
    EXPECT_EQ(sc.console, "0\n");
    EXPECT_EQ(vm->getnbmsgin(""), 1);
}

TEST(BlockMessages, QueuesBetweenDevices) {
    scene sc;
    interpretor* a = sc.device("A");
    interpretor* b = sc.device("Robot1");
    interpretor* c = sc.device("Robot10");
    auto& qb = sc.host(b)->datas;
    // Prefix match reaches Robot1 and Robot10, not A.
    a->sendmsg("m1", "Rob");
    EXPECT_EQ(qb.size(), 1u);
    EXPECT_EQ(sc.host(c)->datas.size(), 1u);
    EXPECT_TRUE(sc.host(a)->datas.empty());
    // An empty target reaches every other device but not the sender.
    b->sendmsg("all", "");
    EXPECT_EQ(sc.host(a)->datas.size(), 1u);
    EXPECT_EQ(sc.host(c)->datas.size(), 2u);
    EXPECT_EQ(qb.size(), 1u);
    // Reads are first in, first out, one message at a time: nothing is lost unread.
    a->sendmsg("m2", "Robot1");
    EXPECT_EQ(b->getnbmsgin("A"), 2);
    EXPECT_EQ(b->getmsgin("A"), "m1");
    EXPECT_EQ(b->getnbmsgin("A"), 1);
    EXPECT_EQ(b->getmsgin("A"), "m2");
    EXPECT_EQ(b->getnbmsgin("A"), 0);
    EXPECT_EQ(b->getmsgin("A"), "$no msg$");
    EXPECT_EQ(c->getmsgin(""), "m1");  // any sender
    // The test for text does not consume.
    a->sendmsg("texte", "Robot1");
    b->donterasemsg = true;
    EXPECT_EQ(b->getmsgin(""), "texte");
    b->donterasemsg = false;
    EXPECT_EQ(b->getnbmsgin(""), 1);
    qb.clear();
    sc.host(b)->froms.clear();
    // Seventeen sends leave sixteen; the cap counts the whole queue, whoever sent.
    for (int i = 0; i < 17; ++i) a->sendmsg(std::to_string(i), "Robot1");
    EXPECT_EQ(qb.size(), 16u);
    c->sendmsg("late", "Robot1");
    EXPECT_EQ(qb.size(), 16u);
    EXPECT_EQ(b->getnbmsgin("Robot10"), 0);
}

TEST(BlockMessages, ReceiversFollowTheDevicesOfTheWorld) {
    scene sc;
    interpretor* a = sc.device("A");
    interpretor* b = sc.device("Robot1");
    a->sendmsg("m1", "Robot");
    EXPECT_EQ(sc.host(b)->datas.size(), 1u);
    // A device made after a send is reached by the next one, in the same frame.
    interpretor* c = sc.device("Robot2");
    a->sendmsg("m2", "Robot");
    EXPECT_EQ(sc.host(b)->datas.size(), 2u);
    EXPECT_EQ(sc.host(c)->datas.size(), 1u);
    // A renamed device receives under its new name from the next frame on.
    sc.host(c)->name = "Other";
    sc.step();
    a->sendmsg("m3", "Robot");
    a->sendmsg("m4", "Oth");
    EXPECT_EQ(sc.host(c)->datas, (std::vector<std::string>{"m2", "m4"}));
    // A destroyed device is no receiver any more.
    sc.world.destroy(&b->object());
    sc.step();
    a->sendmsg("m5", "");
    EXPECT_EQ(sc.host(c)->datas.size(), 3u);
    EXPECT_EQ(sc.host(a)->datas.size(), 0u);
    // So does a device that is an msystem, whose name is compared where it lives.
    auto* m = sc.world.create("m")->add<msystem>();
    m->displayname = "Mob#1";
    sc.step();
    a->sendmsg("m6", "Mob");
    m->displayname = "Nob#1";
    a->sendmsg("m7", "Nob");  // the same frame: still under its old name
    sc.step();
    a->sendmsg("m8", "Nob");
    a->sendmsg("m9", "Mob");
    EXPECT_EQ(m->msgdatas, (std::vector<std::string>{"m6", "m8"}));
}

// A message carries its sender's name as it stands at the send, renamed in that frame or not, and keeps it.
TEST(BlockMessages, ASenderIsNamedAsItStandsAtTheSend) {
    scene sc;
    interpretor* a = sc.device("A");
    interpretor* b = sc.device("B");
    auto* m = sc.world.create("m")->add<msystem>();
    m->displayname = "Mob#1";
    interpretor* c = m->object().add<interpretor>();
    sc.step();
    a->sendmsg("1", "B");
    sc.host(a)->name = "A2";
    a->sendmsg("2", "B");
    c->sendmsg("3", "B");
    m->displayname = "Nob#1";
    c->sendmsg("4", "B");
    sc.step();
    a->sendmsg("5", "B");
    EXPECT_EQ(sc.host(b)->froms, (std::vector<std::string>{"A", "A2", "Mob#1", "Nob#1", "A2"}));
    EXPECT_EQ(b->getnbmsgin("A"), 3);
    EXPECT_EQ(b->getnbmsgin("A2"), 2);
    EXPECT_EQ(b->getmsgin("Nob"), "4");
    EXPECT_EQ(b->getmsgin("A"), "1");
}

// A device part added to an object that was already there, while programs run, receives the next send: the
// world's object count stays the same.
TEST(BlockMessages, ADeviceAddedToAnObjectReceivesTheNextSend) {
    scene sc;
    interpretor* a = sc.device("A");
    eng::Object* box = sc.world.create("box");
    prog p{a->myiS};
    std::int32_t st = p.add(blockid::start);
    std::int32_t fv = p.add(blockid::forever);
    std::int32_t snd = p.add(blockid::send, {{1, "hi"}, {3, "Late"}});
    std::int32_t w = p.add(blockid::wait, {{1, "0"}});
    p.below(st, fv);
    p.inside(fv, snd);
    p.below(snd, w);
    a->run();
    sc.step(3);
    auto* late = box->add<blockhost>();
    late->name = "Late";
    sc.step(3);
    EXPECT_FALSE(late->datas.empty());
    EXPECT_EQ(late->froms, std::vector<std::string>(late->datas.size(), "A"));
    // And a part that goes from an object that stays is no receiver any more.
    sc.world.destroy(late);
    sc.step(3);
    auto* again = box->add<blockhost>();
    again->name = "Late";
    sc.step(3);
    EXPECT_FALSE(again->datas.empty());
    // The target's one receiver renamed, another device under its name, then two under it.
    again->name = "Other";
    again->datas.clear();
    auto* third = sc.world.create("c")->add<blockhost>();
    third->name = "Late";
    sc.step(3);
    EXPECT_TRUE(again->datas.empty());
    EXPECT_FALSE(third->datas.empty());
    auto* fourth = sc.world.create("d")->add<blockhost>();
    fourth->name = "Later";
    third->datas.clear();
    sc.step(3);
    EXPECT_EQ(third->datas.size(), fourth->datas.size());
    EXPECT_FALSE(fourth->datas.empty());
    EXPECT_TRUE(again->datas.empty());
}

// A world of many programmed devices (its fixed pass fetches each device's state ahead) while devices go
// and come: each send reaches the device named as it stands, and none reaches a device that went.
TEST(BlockMessages, ACrowdKeepsItsMessagesWhileDevicesComeAndGo) {
    scene sc;
    constexpr int n = 300;
    auto name = [](int k) {
        char b[8];
        std::snprintf(b, sizeof b, "D%03d", k % n);
        return std::string(b);
    };
    std::vector<interpretor*> vms;
    for (int k = 0; k < n; ++k) {
        interpretor* vm = sc.device(name(k));
        prog p{vm->myiS};
        std::int32_t st = p.add(blockid::start);
        std::int32_t fv = p.add(blockid::forever);
        std::int32_t snd = p.add(blockid::send, {{1, "hi"}, {3, name(k + 1)}});
        std::int32_t w = p.add(blockid::wait, {{1, "0"}});
        p.below(st, fv);
        p.inside(fv, snd);
        p.below(snd, w);
        vm->run();
        vms.push_back(vm);
    }
    sc.step(4);
    for (int k = 0; k < n; ++k) ASSERT_FALSE(sc.host(vms[std::size_t(k)])->datas.empty()) << k;
    // Every seventh device goes; a newcomer takes the name of one of them.
    for (int k = 0; k < n; k += 7) sc.world.destroy(&vms[std::size_t(k)]->object());
    sc.step(2);
    for (int k = 0; k < n; ++k)
        if (k % 7 != 0) sc.host(vms[std::size_t(k)])->datas.clear();
    blockhost* newcomer = sc.world.create("new")->add<blockhost>();
    newcomer->name = name(14);
    sc.step(4);
    for (int k = 1; k < n; ++k) {
        if (k % 7 == 0) continue;
        const bool sender = (k - 1) % 7 != 0;  // the device before it still runs
        EXPECT_EQ(!sc.host(vms[std::size_t(k)])->datas.empty(), sender) << k;
    }
    EXPECT_EQ(newcomer->froms, std::vector<std::string>(newcomer->datas.size(), name(13)));
    EXPECT_FALSE(newcomer->datas.empty());
}

// A target reaches every device whose name starts with it (case counts), wherever the names sort.
TEST(BlockMessages, TargetsReachEveryNameTheyStart) {
    scene sc;
    const std::vector<std::string> names = {"Rz", "Robot10", "Rob", "Ra", "Robot1", "robot1", "Ro", "R"};
    std::vector<interpretor*> vms;
    for (const std::string& n : names) vms.push_back(sc.device(n));
    interpretor* sender = sc.device("S");
    const std::pair<const char*, const char*> cases[] = {
        {"Rob", "Robot10 Rob Robot1"}, {"Robot1", "Robot10 Robot1"}, {"R", "Rz Robot10 Rob Ra Robot1 Ro R"},
        {"Ro", "Robot10 Rob Robot1 Ro"}, {"r", "robot1"}, {"Robot2", ""}, {"Rz", "Rz"}, {"Rzz", ""},
    };
    for (const auto& [target, expected] : cases) {
        SCOPED_TRACE(target);
        for (interpretor* vm : vms) sc.host(vm)->datas.clear();
        sender->sendmsg("m", target);
        std::string got;
        for (std::size_t k = 0; k < vms.size(); ++k)
            if (!sc.host(vms[k])->datas.empty()) got += (got.empty() ? "" : " ") + names[k];
        EXPECT_EQ(got, expected);
    }
}

TEST(BlockMessages, TwoProgramsTalk) {
    scene sc;
    interpretor* a = sc.device("Emetteur");
    interpretor* b = sc.device("Recepteur");
    {
        prog p{a->myiS};
        std::int32_t st = p.add(blockid::start);
        std::int32_t w = p.add(blockid::wait, {{1, "0.1"}});
        std::int32_t s1 = p.add(blockid::send, {{1, "bonjour"}, {3, "Rec"}});
        std::int32_t s2 = p.add(blockid::send, {{3, "Rec"}});
        std::int32_t sum = p.add(blockid::add, {{0, "40"}, {2, "2"}});
        p.plug(s2, 1, sum);
        p.stack({st, w, s1, s2});
    }
    {
        prog p{b->myiS};
        std::int32_t st = p.add(blockid::start);
        std::int32_t wu = p.add(blockid::waituntil);
        std::int32_t gt = p.add(blockid::gt, {{2, "1"}});
        std::int32_t n = p.add(blockid::msgcount, {{1, "Emetteur"}});
        std::int32_t pr1 = p.add(blockid::print);
        std::int32_t d1 = p.add(blockid::msgdata, {{1, "Emetteur"}});
        std::int32_t pr2 = p.add(blockid::print);
        std::int32_t d2 = p.add(blockid::msgdata, {{1, "Emetteur"}});
        p.plug(wu, 1, gt);
        p.plug(gt, 0, n);
        p.plug(pr1, 1, d1);
        p.plug(pr2, 1, d2);
        p.stack({st, wu, pr1, pr2});
    }
    a->run();
    b->run();
    EXPECT_GT(stepsuntil(sc, "42"), 5);
    EXPECT_EQ(sc.console, "bonjour\n42\n");
}

TEST(BlockConsole, FloatingConsoleBlocks) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    std::int32_t st = p.add(blockid::start);
    std::int32_t op = p.add(blockid::openconsole);
    std::int32_t p1 = p.add(blockid::printconsole, {{1, "\"salut\""}});
    std::int32_t p2 = p.add(blockid::printconsole, {{1, ""}});
    std::int32_t p3 = p.add(blockid::printconsole);
    std::int32_t div = p.add(blockid::div, {{0, "1"}, {2, "3"}});
    p.plug(p3, 1, div);
    std::int32_t cl = p.add(blockid::closeconsole);
    p.stack({st, op, p1, p2, p3});
    p.below(p3, cl);
    vm->run();
    sc.step();
    blockhost* h = sc.host(vm);
    EXPECT_FALSE(h->consoleopen);
    EXPECT_EQ(h->consolelines, (std::vector<std::string>{"salut", "0.0000", "0.3333"}));
}

TEST(BlockConsole, TypedInputHasOneOwnerWhateverTheNumberOfDevices) {
    scene sc;
    interpretor* a = sc.device("A");
    sc.device("B");
    sc.device("C");
    std::string lastline;
    iseditor::onChangeLastLine = [&](const std::string& s) { lastline = s; };
    std::string typed;
    interpretor::typedcharacters = [&] {
        std::string t = typed;
        typed.clear();
        return t;
    };
    interpretor::inputstring = std::string();
    interpretor::ebi = false;
    typed = "ab";
    sc.step();
    EXPECT_EQ(*interpretor::inputstring, "ab");
    EXPECT_EQ(lastline, "ab_");
    typed = "c\bé";
    sc.step();
    EXPECT_EQ(*interpretor::inputstring, "abé");
    typed = "\b\nzz";
    sc.step();
    EXPECT_TRUE(interpretor::ebi);
    EXPECT_EQ(*interpretor::inputstring, "ab");  // the characters after Enter are ignored
    EXPECT_EQ(sc.console, "\n");
    EXPECT_EQ(sc.host(a)->consolelines.back(), "");
    interpretor::inputstring.reset();
    interpretor::typedcharacters = {};
    iseditor::onChangeLastLine = {};
}

// A block-interface program stand-in: runs a function on the shared texts as its one statement.
struct fakerunner : blockrunner {
    std::function<void(std::map<std::string, std::string>&)> program;
    std::vector<std::string> owners, progs;
    bool interp = false, pending = false;
    std::string prog;
    bool hasinterpreter() const override { return interp; }
    void dropinterpreter() override { interp = false; }
    void setprog(const std::string& p) override {
        prog = p;
        if (!p.empty()) progs.push_back(p);
    }
    int pythonprepare2(const std::string& owner) override {
        owners.push_back(owner);
        interp = true;
        pending = true;
        return 0;
    }
    bool pythonstep() override {
        if (!pending) return false;
        pending = false;
        program(blockgvarp());
        return true;
    }
};

TEST(BlockInterface, CallsCarryArgumentsAndResults) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    fakerunner run;
    sc.host(vm)->pyrunner = &run;
    sc.host(vm)->programs = {"", "interface program"};
    std::vector<std::map<std::string, std::string>> calls;
    int busy = 2;
    run.program = [&](std::map<std::string, std::string>& g) {
        calls.push_back(g);
        if (g["mode"] == "1") g["gotonext"] = busy-- > 0 ? "0" : "1";
        if (g["mode"] == "2") g["result"] = "7";
    };
    prog p{vm->myiS};
    std::int32_t st = p.add(blockid::start);
    std::int32_t blk = p.add(0x20000001);
    _iSi& b = vm->myiS._iSis[std::size_t(blk)];
    b.name = "Tourner {V[gauche;droite]:gauche} de {V:90} et {V}";
    b.values = {"", "droite", "", "", "", ""};
    b.valuesblock = {-1, -1, -1, -1, -1, -1};
    std::int32_t val = p.add(0x20000002);
    vm->myiS._iSis[std::size_t(val)].name = "capteur";
    vm->myiS._iSis[std::size_t(val)].type = zeravura::bt::value;
    std::int32_t msg = p.add(blockid::msgdata, {{1, ""}});
    p.plug(blk, 3, val);
    p.plug(blk, 5, msg);
    std::int32_t after = p.add(blockid::print, {{1, "after"}});
    p.stack({st, blk, after});
    vm->run();
    sc.host(vm)->datas = {"premier", "second"};
    sc.host(vm)->froms = {"X", "X"};
    sc.step();
    ASSERT_EQ(calls.size(), 2u);  // the plugged value block once, then the block itself
    EXPECT_EQ(calls[0].at("mode"), "2");
    EXPECT_EQ(calls[0].at("result"), "0");
    const auto& g = calls[1];
    EXPECT_EQ(g.at("mode"), "1");
    EXPECT_EQ(g.at("gotonext"), "1");
    EXPECT_EQ(g.at("curtime"), "0.02");
    EXPECT_EQ(g.at("arg2"), "1");  // the option's position
    EXPECT_EQ(g.at("arg4"), "7");  // the plugged block's result
    EXPECT_EQ(g.at("arg6"), "premier");
    EXPECT_EQ(run.owners[0], "valblock of capteur");
    EXPECT_EQ(run.owners[1], "regularblock of " + vm->myiS._iSis[std::size_t(blk)].name);
    EXPECT_EQ(run.progs[0], "interface program");
    EXPECT_EQ(run.prog, "");  // the regular form empties the program text after the call
    // "gotonext" 0 keeps the block active; the message was read once.
    EXPECT_EQ(sc.console, "");
    EXPECT_EQ(sc.host(vm)->datas, (std::vector<std::string>{"second"}));
    sc.step(2);
    EXPECT_EQ(sc.console, "after\n");
    // A new run drops the interpreter first.
    run.interp = true;
    vm->run();
    sc.step();
    EXPECT_TRUE(run.interp);  // made again by the first call
    EXPECT_EQ(run.owners.size(), 8u);
}

TEST(BlockInterface, WithoutAProgramTheBlockWaits) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    std::int32_t st = p.add(blockid::start);
    std::int32_t blk = p.add(0x20000001);
    std::int32_t after = p.add(blockid::print, {{1, "after"}});
    p.stack({st, blk, after});
    vm->run();
    sc.step(3);
    EXPECT_EQ(sc.console, "");
    EXPECT_EQ(vm->myiS._iSis[std::size_t(blk)].stat, 2);
}

TEST(BlockOptions, ValuesMapToTheCurrentLanguage) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    // English table: the key block's options in English.
    const std::string fr = "espace;haut;bas;droite;gauche;a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q;r;s;t;u;v;w;x;y;z;0;1;2;3;4;5;6;7;8;9";
    const std::string en = "space;up;down;right;left;a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q;r;s;t;u;v;w;x;y;z;0;1;2;3;4;5;6;7;8;9";
    blocklang::settranslator([&](const std::string& s) {
        if (blocklang::newlang() != "en") return s;
        std::string t = eng::text::replaceAll(s, fr, en);
        t = eng::text::replaceAll(t, "est pressée", "is pressed");
        return t;
    });
    blocklang::newlang() = "en";
    blockcatalogue::initblockandcats(&vm->object());
    prog p{vm->myiS};
    std::int32_t k1 = p.add(blockid::keypressed, {{1, "espace"}});   // French: mapped to English
    std::int32_t k2 = p.add(blockid::keypressed, {{1, "up"}});       // already English: untouched
    std::int32_t k3 = p.add(blockid::keypressed, {{1, "nulle part"}});  // in neither list
    std::int32_t k4 = p.add(blockid::keypressed, {{1, ""}});
    const int builds = blockcatalogue::buildcount;
    blockcatalogue::iS_fixoptions(vm->myiS, &vm->object());
    EXPECT_EQ(vm->myiS._iSis[std::size_t(k1)].values[1], "space");
    EXPECT_EQ(vm->myiS._iSis[std::size_t(k2)].values[1], "up");
    EXPECT_EQ(vm->myiS._iSis[std::size_t(k3)].values[1], "nulle part");
    EXPECT_EQ(vm->myiS._iSis[std::size_t(k4)].values[1], "");
    EXPECT_EQ(blockcatalogue::buildcount - builds, 4);  // two builds per value tried
    EXPECT_EQ(blocklang::newlang(), "en");
    // The palette is the current language's again.
    EXPECT_NE(zeravura::iSis[std::size_t(zeravura::findpaletteblock(blockid::keypressed))].name.find("is pressed"),
              std::string::npos);
    // The first run maps once and the key starter then follows "space".
    vm->myiS._iSis[std::size_t(k1)].values[1] = "espace";
    vm->myiS.optionlangfixed = 0;
    vm->run();
    EXPECT_EQ(vm->myiS._iSis[std::size_t(k1)].values[1], "space");
    EXPECT_EQ(vm->myiS.optionlangfixed, 1);
    blocklang::settranslator({});
    blocklang::newlang() = "fr";
}

}  // namespace

namespace {

// The shipped translation rows: a French program opened in English, and an English one in Spanish
// (looked up in the French lists).
TEST(BlockOptions, ShippedTablesMapKeysAndProperties) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    if (blocklang::tr("Variables") == "Variables" && blocklang::tr("Mettre") == "Mettre") {
        blocklang::newlang() = "en";
        bool translated = blocklang::tr("Mettre") != "Mettre";
        blocklang::newlang() = "fr";
        if (!translated) GTEST_SKIP() << "no translation table in this build";
    }
    // Blocks read in an English session carry the English labels; their values are still French.
    blocklang::newlang() = "en";
    blockcatalogue::initblockandcats(&vm->object());
    prog p{vm->myiS};
    std::int32_t k = p.add(blockid::keypressed, {{1, "gauche"}});
    std::int32_t pr = p.add(blockid::property, {{1, "Rotation Y"}});
    blockcatalogue::iS_fixoptions(vm->myiS, &vm->object());
    EXPECT_EQ(vm->myiS._iSis[std::size_t(k)].values[1], "left");
    EXPECT_EQ(vm->myiS._iSis[std::size_t(pr)].values[1], "Rotation Y");  // the same word in both
    vm->warmup();
    EXPECT_EQ(vm->myiS._iSis[std::size_t(k)].pccvalues[1], 4);
    EXPECT_EQ(vm->myiS._iSis[std::size_t(pr)].pccvalues[1], 4);
    blocklang::newlang() = "fr";
}

// A device of the device model: its messages, display name and console.
TEST(BlockMessages, DevicesOfTheDeviceModel) {
    scene sc;
    eng::Object* a = sc.world.create("A");
    auto* ma = a->add<msystem>();
    ma->displayname = "Mbot#1";
    auto* va = a->add<interpretor>();
    eng::Object* b = sc.world.create("B");
    auto* mb = b->add<msystem>();
    mb->displayname = "Mbot#2";
    b->add<interpretor>();
    va->sendmsg("hello", "Mbot#2");
    ASSERT_EQ(mb->msgdatas.size(), 1u);
    EXPECT_EQ(mb->msgfrom[0], "Mbot#1");
    EXPECT_TRUE(ma->msgdatas.empty());
    bool told = false;
    ma->externprogmodechanged.add([&](bool on) { told = on; });
    va->run();
    EXPECT_TRUE(told);
    blockcatalogue::initblockandcats(a);
    auto j = zeravura::findpaletteblock(blockid::send);
    ASSERT_GE(j, 0);
    EXPECT_NE(zeravura::iSis[std::size_t(j)].name.find(";Mbot$SHARP$1;Mbot$SHARP$2"), std::string::npos);
}

}  // namespace
