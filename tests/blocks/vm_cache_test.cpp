// The VM runs a compiled form of its program; these tests change the program while it runs and check that
// the next cycle sees the change, as a pupil editing a field expects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "blocks/devicelink.h"
#include "blocks/display.h"
#include "blocks/zeravuratext.h"
#include "blocktestutil.h"

using namespace blocktest;

namespace {

// start; forever { set x to <slot> }, with x the program's only variable.
struct setloop {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    std::int32_t set = -1;

    explicit setloop(const std::string& literal) {
        p.var("x");
        std::int32_t st = p.add(blockid::start);
        std::int32_t fe = p.add(blockid::forever);
        set = p.add(blockid::setvariable);
        _iSi& b = vm->myiS._iSis[std::size_t(set)];
        b.name = "Mettre {V[x]:x} à {V:0}";
        b.values = {"", "x", "", literal};
        b.valuesblock = {-1, -1, -1, -1};
        p.below(st, fe);
        p.inside(fe, set);
    }
    // The set block's value becomes (x + 1); returns the "+" block.
    std::int32_t plusone() {
        std::int32_t plus = p.add(blockid::add, {{2, "1"}});
        p.plug(plus, 0, variable());
        p.plug(set, 3, plus);
        return plus;
    }
    std::int32_t variable() {
        _iSi v = block(blockid::variable0);
        v.type = zeravura::bt::value;
        vm->myiS._iSis.push_back(v);
        return std::int32_t(vm->myiS._iSis.size()) - 1;
    }
    // An edit as the editor makes it: through the program's edit operation.
    void literal(std::int32_t b, int part, const std::string& text) {
        vm->myiS.setliteral(std::size_t(b), std::size_t(part), text);
    }
    const _iVi& x() const { return vm->myiS._iVis[0]; }
};

}  // namespace

TEST(BlockLiteralCache, AnEditedLiteralIsReadAtTheNextCycle) {
    setloop t("5");
    t.vm->run();
    t.sc.step();
    EXPECT_EQ(t.x().value, 5);
    struct edit {
        const char* text;
        bool number;
        double value;
        const char* svalue;
    };
    const edit edits[] = {
        {"7", true, 7, ""},          {"2,5", true, 2.5, ""},     {"abc", false, 2.5, "abc"},
        {"-", false, 2.5, "-"},      {"", true, 0, "-"},         {"1e3", true, 1000, "-"},
        {"12345678", true, 12345678, "-"},
    };
    for (const edit& e : edits) {
        SCOPED_TRACE(e.text);
        t.literal(t.set, 3, e.text);
        t.sc.step();
        EXPECT_EQ(t.x().isnum, e.number ? 1 : 0);
        EXPECT_EQ(t.x().value, e.value);
        EXPECT_EQ(t.x().svalue, e.svalue);
        // The block's own lists follow the text, as the warm-up would have left them.
        const _iSi& b = t.vm->myiS._iSis[std::size_t(t.set)];
        EXPECT_EQ(b.isnum[3], e.number ? 1 : 0);
        if (e.number) {
            EXPECT_EQ(b.pcvalues[3], e.value);
        }
    }
}

TEST(BlockLiteralCache, EveryCharacterOfALiteralCounts) {
    // Literals of every length up to past the longest compared in words, each changed at every position:
    // a change anywhere is a new number.
    for (std::size_t len = 1; len <= 20; ++len) {
        std::string digits(len, '1');
        setloop t(digits);
        t.vm->run();
        t.sc.step();
        ASSERT_EQ(t.x().value, std::stod(digits));
        for (std::size_t at = 0; at < len; ++at) {
            SCOPED_TRACE("length " + std::to_string(len) + ", position " + std::to_string(at));
            std::string edited = digits;
            edited[at] = '2';
            t.literal(t.set, 3, edited);
            t.sc.step();
            EXPECT_EQ(t.x().value, std::stod(edited));
            t.literal(t.set, 3, digits);
            t.sc.step();
            EXPECT_EQ(t.x().value, std::stod(digits));
        }
    }
}

TEST(BlockLiteralCache, OperandsAndCountsEditedWhileRunning) {
    // set x to (x + 1): the operand's literal is edited after a few turns.
    setloop t("0");
    std::int32_t plus = t.plusone();
    t.vm->run();
    t.sc.step(3);
    EXPECT_EQ(t.x().value, 3);
    t.literal(plus, 2, "10");
    t.sc.step();
    EXPECT_EQ(t.x().value, 13);
    // Now a text: the sum joins the texts.
    t.literal(plus, 2, "a");
    t.sc.step();
    EXPECT_EQ(t.x().isnum, 0);
    EXPECT_EQ(t.x().svalue, "13a");

    // A repeat whose count is lowered while it turns ends at the new count.
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    std::int32_t st = p.add(blockid::start);
    std::int32_t rep = p.add(blockid::repeatn, {{1, "5"}});
    std::int32_t pr = p.add(blockid::print, {{1, "\"turn\""}});
    std::int32_t done = p.add(blockid::print, {{1, "\"done\""}});
    p.stack({st, rep, done});
    p.inside(rep, pr);
    vm->run();
    sc.step(2);
    EXPECT_EQ(sc.console, "turn\nturn\n");
    vm->myiS.setliteral(std::size_t(rep), 1, "2");
    sc.step(2);
    EXPECT_EQ(sc.console, "turn\nturn\ndone\n");
}

TEST(BlockLiteralCache, ArithmeticOfPlainSlotsKeepsItsRules) {
    // The one-walk evaluation of literals, variables and arithmetic against what each rule says.
    struct sum {
        std::uint32_t op;
        const char* left;
        const char* right;
        bool number;
        double value;
        const char* svalue;
    };
    const sum sums[] = {
        {blockid::add, "1", "2", true, 3, ""},     {blockid::sub, "1", "2,5", true, -1.5, ""},
        {blockid::mul, "4", "-", true, 0, ""},     {blockid::div, "1", "0", true, 0, ""},
        {blockid::div, "x", "4", true, 0, ""},     {blockid::add, "1", "b", false, 0, "1b"},
        {blockid::add, "", "", true, 0, ""},       {blockid::sub, "a", "b", true, 0, ""},
    };
    for (const sum& s : sums) {
        SCOPED_TRACE(std::string(s.left) + " " + std::to_string(s.op - blockid::add) + " " + s.right);
        setloop t("9");
        std::int32_t op = t.p.add(s.op, {{0, s.left}, {2, s.right}});
        t.p.plug(t.set, 3, op);
        t.vm->run();
        t.sc.step();
        EXPECT_EQ(t.x().isnum, s.number ? 1 : 0);
        EXPECT_EQ(t.x().value, s.value);
        EXPECT_EQ(t.x().svalue, s.svalue);
    }
    // A variable that holds a text, or no finite number, makes a sum text; other arithmetic reads its value.
    setloop t("0");
    t.plusone();
    t.vm->run();
    t.sc.step();
    EXPECT_EQ(t.x().value, 1);
    t.vm->myiS._iVis[0].value = INFINITY;
    t.sc.step();
    EXPECT_EQ(t.x().isnum, 0);
    EXPECT_EQ(t.x().svalue, eng::text::general(INFINITY) + "1");
    t.vm->myiS._iVis[0].value = 2;
    t.vm->myiS._iVis[0].isnum = 1;
    t.sc.step();
    EXPECT_EQ(t.x().isnum, 1);
    EXPECT_EQ(t.x().value, 3);
    t.vm->myiS._iVis[0].isnum = 0;
    t.vm->myiS._iVis[0].svalue = "z";
    t.sc.step();
    EXPECT_EQ(t.x().isnum, 0);
    EXPECT_EQ(t.x().svalue, "z1");

    // A plugged block with more parts than a byte counts (a damaged or foreign file) still has its operands,
    // read as steps or walked.
    for (const char* right : {"3", "c"}) {
        SCOPED_TRACE(right);
        setloop u("0");
        std::int32_t wide = u.p.add(blockid::add, {{0, "2"}, {2, right}, {257, ""}});
        u.p.plug(u.set, 3, wide);
        u.vm->run();
        u.sc.step();
        EXPECT_EQ(u.x().isnum, right[0] == '3' ? 1 : 0);
        EXPECT_EQ(u.x().value, right[0] == '3' ? 5 : 0);
        EXPECT_EQ(u.x().svalue, right[0] == '3' ? "" : "2c");
    }
}

TEST(BlockCompiledForm, EditsMadeWhileRunningAreSeenAtTheNextCycle) {
    setloop t("5");
    t.p.var("y");
    t.vm->run();
    t.sc.step();
    ASSERT_EQ(t.x().value, 5);
    const std::uint64_t compiled = t.vm->compilecount();
    _iS& s = t.vm->myiS;

    // A literal.
    s.setliteral(std::size_t(t.set), 3, "7");
    t.sc.step();
    EXPECT_EQ(t.x().value, 7);

    // The variable the block names: the other one takes the value from now on.
    s.setliteral(std::size_t(t.set), 1, "Y");
    s.setliteral(std::size_t(t.set), 3, "8");
    t.sc.step();
    EXPECT_EQ(t.x().value, 7);
    EXPECT_EQ(s._iVis[1].value, 8);

    // A link: a print hung below the loop's body runs in the loop from the next cycle on.
    std::int32_t pr = t.p.add(blockid::print, {{1, "\"tour\""}});
    t.p.below(t.set, pr);
    s.edited();
    t.sc.step();
    EXPECT_EQ(t.sc.console, "tour\n");
    t.sc.step();
    EXPECT_EQ(t.sc.console, "tour\ntour\n");

    // Another program assigned over the running one is an edit too.
    _iS copy = s;
    copy._iSis[std::size_t(t.set)].values[3] = "9";
    s = copy;
    t.sc.step();
    EXPECT_EQ(s._iVis[1].value, 9);
    // One compile per edited cycle, none for the cycles between.
    EXPECT_EQ(t.vm->compilecount(), compiled + 4);
}

TEST(BlockCompiledForm, ReadingTheProgramCompilesNothing) {
    setloop t("0");
    t.plusone();
    t.vm->run();
    t.sc.step(2);
    const std::uint64_t edits = t.vm->myiS.editcounter();
    const std::uint64_t compiled = t.vm->compilecount();
    std::string text;
    for (int k = 0; k < 3; ++k) {
        zeravuratext::iS_save(t.vm->myiS, text);
        _iS copy = display::duplicate(t.vm->myiS);
        _iS plain = t.vm->myiS;
        for (std::size_t b = 0; b < t.vm->myiS._iSis.size(); ++b)
            t.vm->is_getdebuginfo(t.vm->myiS._iSis, t.vm->myiS._iVis, std::int32_t(b));
        t.vm->computevalue(t.vm->myiS, std::uint32_t(t.set), 3);
        t.vm->isvaluestring(t.vm->myiS, std::uint32_t(t.set), 3);
        t.sc.step();
    }
    EXPECT_EQ(t.vm->myiS.editcounter(), edits);
    EXPECT_EQ(t.vm->compilecount(), compiled);
    EXPECT_EQ(t.x().value, 5);
}

// The walk keeps its own copy of the blocks' run state: what a device's hook writes to the records during
// its call (a block it starts, one it stops) is what the walk runs from the next block on.
TEST(BlockCompiledForm, RunStateWrittenByAHookIsRun) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    constexpr std::uint32_t device = 0xe0000f0;  // a block only the device's hook knows
    std::int32_t st = p.add(blockid::start);
    std::int32_t fe = p.add(blockid::forever);
    std::int32_t hooked = p.add(device);
    p.below(st, fe);
    p.inside(fe, hooked);
    // Linked to nothing: only the hook starts it.
    std::int32_t print = p.add(blockid::print, {{1, "go"}});
    int calls = 0;
    vm->externcycleevent.add([&](std::uint32_t id, _iS& s, std::int32_t& tba, std::int32_t next, std::int32_t i) {
        if (id != device) return;
        ++calls;
        if (calls == 1 || calls == 3) s._iSis[std::size_t(print)].stat = 2;
        // The fourth call leaves itself and the loop stopped.
        if (calls == 4) {
            s._iSis[std::size_t(i)].stat = 0;
            return;
        }
        tba = next;
        s._iSis[std::size_t(i)].stat = 0;
    });
    vm->run();
    sc.step(2);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(sc.console, "go\n");  // started once, in the cycle of the first call
    sc.step(4);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(sc.console, "go\ngo\n");
    for (const _iSi& r : vm->myiS._iSis) EXPECT_EQ(r.stat, 0);
}

// The walk writes the records' run state only where it changed, but whoever reads them sees it as it
// stands: a hook during its call (the block it runs active, the starter that finished before it idle) and
// anyone between two cycles (a running wait active, with its debug text).
TEST(BlockCompiledForm, RecordsSayTheRunStateToHooksAndBetweenCycles) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    constexpr std::uint32_t device = 0xe0000f0;
    std::int32_t st = p.add(blockid::start);
    std::int32_t fe = p.add(blockid::forever);
    std::int32_t hooked = p.add(device);
    std::int32_t wait = p.add(blockid::wait, {{1, "10"}});
    p.below(st, fe);
    p.inside(fe, hooked);
    p.below(hooked, wait);
    std::vector<std::int32_t> seen;  // per call: the hooked block's, the starter's and the wait's state
    vm->externcycleevent.add([&](std::uint32_t id, _iS& s, std::int32_t& tba, std::int32_t next, std::int32_t i) {
        if (id != device) return;
        for (std::int32_t b : {hooked, st, wait}) seen.push_back(s._iSis[std::size_t(b)].stat);
        tba = next;
        s._iSis[std::size_t(i)].stat = 0;
    });
    vm->run();
    sc.step(3);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{2, 0, 0}));
    const auto& r = vm->myiS._iSis;
    EXPECT_EQ(r[std::size_t(wait)].stat, 2);
    EXPECT_EQ(r[std::size_t(hooked)].stat, 0);
    EXPECT_EQ(r[std::size_t(fe)].stat, 0);
    EXPECT_EQ(r[std::size_t(st)].stat, 0);
    EXPECT_FALSE(vm->is_getdebuginfo(vm->myiS._iSis, vm->myiS._iVis, wait).empty());
}

// More blocks change their state in one cycle than the walk notes one by one (twelve scripts start at
// once): the records still say it all, to a hook during its call and between cycles.
TEST(BlockCompiledForm, RecordsSayTheRunStateOfManyScriptsStartedTogether) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    constexpr std::uint32_t device = 0xe0000f0;
    constexpr int scripts = 12;
    std::vector<std::int32_t> starts, hooked, waits;
    for (int k = 0; k < scripts; ++k) starts.push_back(p.add(blockid::start));
    for (int k = 0; k < scripts; ++k) hooked.push_back(p.add(device));
    for (int k = 0; k < scripts; ++k) {
        waits.push_back(p.add(blockid::wait, {{1, "10"}}));
        p.stack({starts[std::size_t(k)], hooked[std::size_t(k)], waits.back()});
    }
    auto states = [&](const _iS& s, std::initializer_list<const std::vector<std::int32_t>*> lists) {
        std::vector<std::int32_t> r;
        for (const auto* l : lists)
            for (std::int32_t b : *l) r.push_back(s._iSis[std::size_t(b)].stat);
        return r;
    };
    std::vector<std::int32_t> seen;  // at the first call: every starter's state, then every hooked block's
    vm->externcycleevent.add([&](std::uint32_t id, _iS& s, std::int32_t& tba, std::int32_t next, std::int32_t i) {
        if (id != device) return;
        if (seen.empty()) seen = states(s, {&starts, &hooked});
        tba = next;
        s._iSis[std::size_t(i)].stat = 0;
    });
    vm->run();
    sc.step();
    std::vector<std::int32_t> idle(scripts, 0), active(scripts, 2);
    std::vector<std::int32_t> expected = idle;
    expected.insert(expected.end(), active.begin(), active.end());
    EXPECT_EQ(seen, expected);
    expected = idle;
    expected.insert(expected.end(), idle.begin(), idle.end());
    expected.insert(expected.end(), active.begin(), active.end());
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(states(vm->myiS, {&starts, &hooked, &waits}), expected);
        sc.step();
    }
}

// Arithmetic laid out as steps reads its constants from one list per program, each value once: a constant
// that equals another but for its sign (0 and -0) keeps its own, and long sums read each of theirs.
TEST(BlockCompiledForm, ArithmeticStepsReadEachConstantAsTyped) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    for (const char* n : {"x", "y", "z"}) p.var(n);
    auto set = [&](const char* name, std::int32_t value) {
        std::int32_t b = p.add(blockid::setvariable);
        _iSi& r = vm->myiS._iSis[std::size_t(b)];
        r.name = std::string("Mettre {V[") + name + "]:" + name + "} à {V:0}";
        r.values = {"", name, "", "0"};
        r.valuesblock = {-1, -1, -1, -1};
        p.plug(b, 3, value);
        return b;
    };
    auto op = [&](std::uint32_t id, const char* l, const char* r) { return p.add(id, {{0, l}, {2, r}}); };
    std::int32_t st = p.add(blockid::start);
    // x = (((7 - 2,5) * 4) / (0,5 + 1,5)) + 1e3
    std::int32_t diff = op(blockid::sub, "7", "2,5"), prod = op(blockid::mul, "", "4");
    std::int32_t sum = op(blockid::add, "0,5", "1,5"), quot = op(blockid::div, "", ""), x = op(blockid::add, "", "1e3");
    p.plug(prod, 0, diff);
    p.plug(quot, 0, prod);
    p.plug(quot, 2, sum);
    p.plug(x, 0, quot);
    p.stack({st, set("x", x), set("y", op(blockid::add, "0", "7")), set("z", op(blockid::mul, "-0", "1"))});
    vm->run();
    sc.step();
    const auto& v = vm->myiS._iVis;
    EXPECT_EQ(v[0].value, 1009);
    EXPECT_EQ(v[1].value, 7);
    EXPECT_EQ(v[2].value, 0);
    EXPECT_TRUE(std::signbit(v[2].value));
    for (const _iVi& i : v) EXPECT_EQ(i.isnum, 1);
}

namespace {

std::vector<std::string> names(eng::World& w) {
    std::vector<std::string> out;
    for (blockdevice* d : devicelink::all(w)) out.push_back(d->displayname());
    return out;
}

// The device list one palette build keeps for the next follows the world: a device made (under an earlier
// root too), a device component put on an object already there, a device renamed, two of one name, a device
// destroyed. The lists each program shows follow with them.
TEST(DeviceList, FollowsDevicesMadeRenamedAndDestroyedBetweenBuilds) {
    scene sc;
    eng::World& w = sc.world;
    auto host = [&](eng::Object* o, const std::string& n) {
        o->add<blockhost>()->name = n;
        return o;
    };
    eng::Object* a = host(w.create("a"), "b#1");
    eng::Object* b = host(w.create("b"), "A#1");
    EXPECT_EQ(names(w), (std::vector<std::string>{"b#1", "A#1"}));
    EXPECT_EQ(blockcatalogue::replacesyslist(w, "{V[$syslist$]}"), "{V[(édition...);A$SHARP$1;b$SHARP$1]}");
    host(w.create("child", a), "c#1");  // walked before the later root's device
    EXPECT_EQ(names(w), (std::vector<std::string>{"b#1", "c#1", "A#1"}));
    eng::Object* plain = w.create("plain");
    EXPECT_EQ(names(w).size(), 3u);
    host(plain, "A#1");  // the tree stays as it was
    EXPECT_EQ(names(w), (std::vector<std::string>{"b#1", "c#1", "A#1", "A#1"}));
    EXPECT_EQ(blockcatalogue::replacesyslist(w, "{V[$syslist$]}"),
              "{V[(édition...);A$SHARP$1;A$SHARP$1;b$SHARP$1;c$SHARP$1]}");
    b->get<blockhost>()->name = "z#1";
    EXPECT_EQ(blockcatalogue::replacesyslist(w, "{V[$syslist$]}"),
              "{V[(édition...);A$SHARP$1;b$SHARP$1;c$SHARP$1;z$SHARP$1]}");
    w.destroy(a);
    EXPECT_EQ(names(w), (std::vector<std::string>{"z#1", "A#1"}));
    w.frame(0.0);
    EXPECT_EQ(names(w), (std::vector<std::string>{"z#1", "A#1"}));
    w.destroy(plain->get<blockhost>());
    EXPECT_EQ(names(w), (std::vector<std::string>{"z#1"}));
    w.frame(0.0);
    auto* m = w.create("sys")->add<msystem>();
    m->displayname = "m#1";
    EXPECT_EQ(names(w), (std::vector<std::string>{"z#1", "m#1"}));
    EXPECT_EQ(blockcatalogue::replacesyslist(w, "{V[$syslist$]}"), "{V[(édition...);m$SHARP$1;z$SHARP$1]}");
}

// The palette statics as a build leaves them: categories and blocks with their layout fields.
std::vector<std::string> palettestate() {
    std::vector<std::string> out;
    for (const _iSc& c : zeravura::_iScs)
        out.push_back("cat " + std::to_string(c.id) + " " + c.name + " " + std::to_string(c.color) + " " +
                      std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.cx));
    for (const _iSi& b : zeravura::iSis)
        out.push_back(std::to_string(b.id) + " " + b.name + " " + std::to_string(b.pcolor) + " " +
                      std::to_string(b.fcolor) + " " + std::to_string(b.textcolor) + " " + std::to_string(b.type) +
                      " " + std::to_string(b.cat) + " " + std::to_string(b.x) + "," + std::to_string(b.y) + " " +
                      std::to_string(b.cx) + " " + std::to_string(b.dontdraw) + " " + b.lastdebuginfos);
    return out;
}

// The palette a build of vm's device makes from nothing, with the device list written out.
std::vector<std::string> freshpalette(interpretor* vm, const std::string& list) {
    blockhost* h = vm->object().get<blockhost>();
    std::string cats = blocklang::tr(blockcatalogue::builtincats), blocks = blocklang::tr(blockcatalogue::builtinblocks);
    if (!h->paldef.empty()) cats += "\r\n" + h->paldef;
    if (!h->blockdef.empty()) blocks += "\r\n" + h->blockdef;
    zeravura::init(cats, eng::text::replaceAll(blocks, "$syslist$", blocklang::tr("(édition...)") + list), 0);
    return palettestate();
}

// A palette kept from one build to the next is the one a new build makes: after a rename, a device made or
// destroyed, another palette parsed or the lists emptied in between, in either language, inside and after
// a scope that holds the device list, and with its layout (positions, hidden blocks, notes) drawn over.
TEST(PaletteBuilds, AKeptPaletteIsTheOneANewBuildMakes) {
    scene sc;
    eng::World& w = sc.world;
    interpretor* a = sc.device("Ann");
    interpretor* b = sc.device("bob");
    sc.host(b)->blockdef = "regular#201#e000001#Bob {V[$syslist$]}#404080#8080a0";
    sc.host(b)->paldef = "Bob#2000#ff0000";
    blocklang::settranslator([](const std::string& s) {
        if (blocklang::newlang() != "en") return s;
        std::string t = eng::text::replaceAll(s, "Envoyer", "Send");
        return eng::text::replaceAll(t, "(édition...)", "(edit...)");
    });
    auto check = [&](interpretor* vm, const std::string& list) {
        blockcatalogue::initblockandcats(&vm->object());
        std::vector<std::string> kept = palettestate();
        EXPECT_EQ(kept, freshpalette(vm, list)) << list;
        // Leave the palette as a drawing leaves it, and the kept palette must come back as new.
        blockcatalogue::initblockandcats(&vm->object());
        zeravura::iSis[0].x = 40;
        zeravura::iSis[1].dontdraw = 2;
        zeravura::iSis[2].lastdebuginfos = "note";
        zeravura::_iScs[0].cx = 9;
    };
    check(a, ";Ann;bob");
    check(a, ";Ann;bob");
    check(b, ";Ann;bob");
    check(a, ";Ann;bob");
    sc.host(a)->name = "Cy";
    check(a, ";bob;Cy");
    check(b, ";bob;Cy");
    interpretor* d = sc.device("Dee");
    check(a, ";bob;Cy;Dee");
    w.destroy(&d->object());
    check(b, ";bob;Cy");
    w.frame(0.0);
    check(a, ";bob;Cy");
    zeravura::init("X#6#ff", "regular#6#6000009#x#0#0", 1);
    check(a, ";bob;Cy");
    blockcatalogue::initblockandcats(&a->object());
    zeravura::iSis.clear();  // as the device editor empties them
    zeravura::_iScs.clear();
    check(a, ";bob;Cy");
    blockcatalogue::initblockandcats(&a->object());
    zeravura::iSis[3].id = 0x3000001;
    check(a, ";bob;Cy");
    blockcatalogue::initblockandcats(&a->object());
    const std::vector<_iSi> saved = zeravura::iSis;  // put back later, as the tutorial puts its copy back
    for (const char* lang : {"en", "fr", "en", "en", "fr"}) {
        blocklang::newlang() = lang;
        check(a, ";bob;Cy");
        check(b, ";bob;Cy");
    }
    {
        blockcatalogue::samedevices same;
        check(a, ";bob;Cy");
        blocklang::newlang() = "en";
        check(b, ";bob;Cy");
        blocklang::newlang() = "fr";
        check(b, ";bob;Cy");
    }
    sc.host(b)->name = "Al";
    check(a, ";Al;Cy");
    blockcatalogue::initblockandcats(&a->object());
    zeravura::iSis = saved;
    check(a, ";Al;Cy");
    // The send block of the English palette after all that.
    blocklang::newlang() = "en";
    blockcatalogue::initblockandcats(&a->object());
    std::int32_t j = zeravura::findpaletteblock(blockid::send);
    ASSERT_GE(j, 0);
    EXPECT_EQ(zeravura::iSis[std::size_t(j)].name, "Send {V} vers {V[(edit...);Al;Cy]}");
    blocklang::settranslator({});
    blocklang::newlang() = "fr";
}

}  // namespace

// A device's hook may leave any number in a record's run state. The walk keeps the state in a byte: a
// number that does not fit must still read as neither idle nor active (258 is 2 in a byte, 256 is 0), and
// the record keeps it.
TEST(BlockCompiledForm, RunStatesOutsideIdleAndActiveStayAsTheHookLeftThem) {
    for (const std::int32_t odd : {258, 256, -254, 3}) {
        SCOPED_TRACE(odd);
        scene sc;
        interpretor* vm = sc.device("Robot");
        prog p{vm->myiS};
        constexpr std::uint32_t device = 0xe0000f0;
        std::int32_t st = p.add(blockid::start);
        std::int32_t fe = p.add(blockid::forever);
        std::int32_t hooked = p.add(device);
        p.below(st, fe);
        p.inside(fe, hooked);
        std::int32_t print = p.add(blockid::print, {{1, "go"}});  // linked to nothing
        std::int32_t kp = p.add(blockid::keypressed, {{1, "a"}});
        std::int32_t pk = p.add(blockid::print, {{1, "key"}});
        p.below(kp, pk);
        vm->externcycleevent.add([&](std::uint32_t id, _iS& s, std::int32_t& tba, std::int32_t next, std::int32_t i) {
            if (id != device) return;
            s._iSis[std::size_t(print)].stat = odd;
            s._iSis[std::size_t(kp)].stat = odd;
            tba = next;
            s._iSis[std::size_t(i)].stat = 0;
        });
        vm->run();
        sc.step(2);
        keystats::keystat[5] = 1;  // a key starter that is not idle does not fire
        sc.step(3);
        keystats::keystat[5] = 0;
        EXPECT_EQ(sc.console, "");
        EXPECT_EQ(vm->myiS._iSis[std::size_t(print)].stat, odd);
        EXPECT_EQ(vm->myiS._iSis[std::size_t(kp)].stat, odd);
    }
}

// The key states of the previous cycle are what a key starter compares with: a starter added while the
// program runs and its key is held has not seen the key go down, and fires at the next press.
TEST(BlockCompiledForm, AKeyStarterAddedWhileItsKeyIsHeldWaitsForThePress) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    std::int32_t st = p.add(blockid::start);
    std::int32_t fe = p.add(blockid::forever);
    p.below(st, fe);
    vm->run();
    keystats::keystat[5] = 1;
    sc.step(3);
    std::int32_t kp = p.add(blockid::keypressed, {{1, "a"}});
    std::int32_t pk = p.add(blockid::print, {{1, "down"}});
    p.below(kp, pk);
    vm->myiS.edited();
    sc.step(3);
    EXPECT_EQ(sc.console, "");
    keystats::keystat[5] = 0;
    sc.step(2);
    keystats::keystat[5] = 1;
    sc.step(2);
    keystats::keystat[5] = 0;
    EXPECT_EQ(sc.console, "down\n");
}

// A send block finds its receivers once for a literal target: the receivers follow an edit of the literal
// from the next cycle on, and a target read from a variable follows the variable's text every cycle.
TEST(BlockCompiledForm, SendsFollowTheirTargetAsItIsEditedOrComputed) {
    scene sc;
    // start; forever { send text to target }, the target a literal or the variable t.
    auto sender = [&](const char* name, const char* text, const char* target) {
        interpretor* vm = sc.device(name);
        prog p{vm->myiS};
        p.var("t");
        std::int32_t st = p.add(blockid::start);
        std::int32_t fe = p.add(blockid::forever);
        std::int32_t snd = p.add(blockid::send, {{1, text}, {3, target ? target : ""}});
        if (!target) {
            _iSi v = block(blockid::variable0);
            v.type = zeravura::bt::value;
            vm->myiS._iSis.push_back(v);
            p.plug(snd, 3, std::int32_t(vm->myiS._iSis.size()) - 1);
        }
        p.below(st, fe);
        p.inside(fe, snd);
        return std::pair{vm, snd};
    };
    auto [a, lit] = sender("A", "hi", "B1");
    auto [c, com] = sender("C", "ho", nullptr);
    auto& q1 = sc.host(sc.device("B1"))->datas;
    auto& q2 = sc.host(sc.device("B2"))->datas;
    auto target = [&](const char* t) {
        c->myiS._iVis[0].svalue = t;
        c->myiS._iVis[0].isnum = 0;
    };
    a->run();
    c->run();
    sc.step();  // the warm-up empties the variables: t is given its text after it
    q1.clear();
    q2.clear();
    target("B2");
    sc.step(3);
    EXPECT_EQ(q1, (std::vector<std::string>{"hi", "hi", "hi"}));
    EXPECT_EQ(q2, (std::vector<std::string>{"ho", "ho", "ho"}));
    q1.clear();
    q2.clear();
    a->myiS.setliteral(std::size_t(lit), 3, "B2");
    target("B1");
    sc.step(2);
    EXPECT_EQ(q1, (std::vector<std::string>{"ho", "ho"}));
    EXPECT_EQ(q2, (std::vector<std::string>{"hi", "hi"}));
}

// The compiled slots are laid out in the order a cycle reads them, not in block order: a value made before
// the block that holds it keeps its text test (x = y + 1 joins when y holds a text, adds when a number).
TEST(BlockCompiledForm, ValuesMadeBeforeTheirHolderKeepTheirTextTest) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    prog p{vm->myiS};
    p.var("x");
    p.var("y");
    std::int32_t st = p.add(blockid::start);
    std::int32_t plus = p.add(blockid::add, {{2, "1"}});
    _iSi y = block(blockid::variable0 + 1);
    y.type = zeravura::bt::value;
    vm->myiS._iSis.push_back(y);
    p.plug(plus, 0, std::int32_t(vm->myiS._iSis.size()) - 1);
    std::int32_t fe = p.add(blockid::forever);
    std::int32_t set = p.add(blockid::setvariable);
    _iSi& b = vm->myiS._iSis[std::size_t(set)];
    b.name = "Mettre {V[x]:x} à {V:0}";
    b.values = {"", "x", "", "0"};
    b.valuesblock = {-1, -1, -1, -1};
    p.plug(set, 3, plus);
    p.below(st, fe);
    p.inside(fe, set);
    vm->run();
    sc.step();
    _iVi& vy = vm->myiS._iVis[1];
    const _iVi& vx = vm->myiS._iVis[0];
    vy.svalue = "a";
    vy.isnum = 0;
    sc.step();
    EXPECT_EQ(vx.isnum, 0);
    EXPECT_EQ(vx.svalue, "a1");
    vy.value = 2;
    vy.isnum = 1;
    sc.step();
    EXPECT_EQ(vx.isnum, 1);
    EXPECT_EQ(vx.value, 3);
}
