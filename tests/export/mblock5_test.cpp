// The mBot program as a project of its block editor: the worked program, the edge cases, and the text
// read back by Python's JSON reader.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "exporttestutil.h"

using namespace exporttest;

namespace {

// The entry of the block whose id is `id` in the text (from its key to the next entry).
std::string entry(const std::string& text, const std::string& id) {
    // Looks for the key together with its opening "opcode", since the same id also turns up as a
    // value in the "parent", "next" and "SUBSTACK" of other blocks. Gives an empty string when the
    // id has no entry.
    std::size_t a = text.find("\"" + id + "\":{\"opcode\"");
    if (a == std::string::npos) return {};
    std::size_t e = text.find("\n", a);
    return text.substr(a, e == std::string::npos ? std::string::npos : e - a);
}

// Block ids in the order they stand in the text. The line break before the key and the brace after
// it keep out ids quoted inside an entry, and variable ids, whose value opens with a bracket.
std::vector<std::string> ids(const std::string& text) {
    std::vector<std::string> v;
    std::regex r("\n\"([0-9a-z]{16})\":\\{");
    for (std::sregex_iterator i(text.begin(), text.end(), r), e; i != e; ++i) v.push_back((*i)[1]);
    return v;
}

TEST(Mblock5, WorkedProgram) {
    prog p;
    p.var("x");
    int s = p.start();
    // The position must come back in the entry of the stack's first block, next to
    // "topLevel":true.
    p.s._iSis[std::size_t(s)].x = 10;
    p.s._iSis[std::size_t(s)].y = 20;
    int rep = p.add(blockid::repeatn, {"", "3"});
    int set = p.add(blockid::setvariable, {"", "X", "", ""});
    int w = p.add(blockid::wait, {"", "0.5"});
    int add = p.add(blockid::add, {"", "", "1"});
    int vr = p.add(blockid::variable0, {});
    p.chain({s, rep, w});
    p.inside(rep, set);
    p.plug(set, 3, add);
    p.plug(add, 0, vr);
    interpretor vm;
    vm.myiS = p.s;
    std::string why, t = vm.exportmblock5(why);
    ASSERT_FALSE(t.empty()) << why;
    EXPECT_EQ(t.substr(0, interpretor::mblock5header1.size()), interpretor::mblock5header1);
    std::vector<std::string> k = ids(t);
    // Six blocks went in. The reporter of x is written inside the input that holds it, so five get
    // an entry: k[0] start, k[1] repeat, k[2] set, k[3] wait, k[4] add.
    ASSERT_EQ(k.size(), 5u) << "no entry for the variable reporter";
    std::set<std::string> unique(k.begin(), k.end());
    EXPECT_EQ(unique.size(), 5u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(t, m, std::regex("\"([0-9a-z]{16})\":\\[\"x\",0\\]")));
    std::string v0 = m[1];
    // The repeat's "next" is the wait, k[3], which follows it in the chain; the set block inside
    // it, k[2], is reached through SUBSTACK alone.
    EXPECT_EQ(entry(t, k[1]), "\"" + k[1] + "\":{\"opcode\":\"control_repeat\",\"parent\":\"" + k[0] + "\",\"next\":\"" +
                                  k[3] + "\",\"inputs\":{\"TIMES\":[1,[4,\"3\"]],\"SUBSTACK\":[3,\"" + k[2] +
                                  "\"]},\"fields\":{},\"shadow\":false,\"topLevel\":false},");
    EXPECT_NE(entry(t, k[0]).find("\"topLevel\":true,\"x\":10,\"y\":20}"), std::string::npos);
    // The set-variable finds "x" ignoring case; the plugged add names its holder as parent.
    EXPECT_NE(entry(t, k[2]).find("\"VARIABLE\":[\"x\",\"" + v0 + "\"]"), std::string::npos);
    EXPECT_NE(entry(t, k[2]).find("\"VALUE\":[3,\"" + k[4] + "\"]"), std::string::npos);
    EXPECT_NE(entry(t, k[4]).find("\"parent\":\"" + k[2] + "\""), std::string::npos);
    // NUM1 had the reporter plugged in, so it carries the variable's name and id in place of a
    // block id; NUM2 keeps its typed 1 as a plain literal.
    EXPECT_NE(entry(t, k[4]).find("\"NUM1\":[3,[12,\"x\",\"" + v0 + "\"],[5,\"1\"]],\"NUM2\":[1,[4,\"1\"]]"),
              std::string::npos);
    // Another export: other identifiers, the same text otherwise.
    std::string t2 = vm.exportmblock5(why);
    EXPECT_NE(t, t2);
    // With each run of 16 id characters replaced by the same letter, both texts must match, order
    // of entries included.
    EXPECT_EQ(std::regex_replace(t, std::regex("[0-9a-z]{16}"), "I"), std::regex_replace(t2, std::regex("[0-9a-z]{16}"), "I"));
}

TEST(Mblock5, EdgeCasesAndEscapes) {
    prog p;
    p.var("a\"b");
    p.var("c\\");
    p.var("d\n");
    int ie = p.add(blockid::ifelse, {"", ""});  // hangs from nothing: its own stack
    // Unescaped, the quote would end the JSON string early and the brace would close an object.
    int then = p.add(blockid::wait, {"", "1\"}"});
    p.inside(ie, then);
    // Colours are percentages, clamped to 0..100, scaled to 255 and cut to a whole number: 100, 0,
    // 50 gives FF 00 7F (127.5 becomes 127), and 150, -20, 30 gives FF 00 4C (76.5 becomes 76).
    int led = p.add(0xE000009, {"", "100", "", "0", "", "50"});
    int led2 = p.add(0xE00000A, {"", "150", "", "-20", "", "30"});
    int odd = p.add(0x3000001, {"", "hi"});  // no opcode: left out, its neighbours joined
    p.chain({ie, led, odd, led2});
    interpretor vm;
    vm.myiS = p.s;
    std::string why, t = vm.exportmblock5(why);
    ASSERT_FALSE(t.empty()) << why;
    std::vector<std::string> k = ids(t);
    ASSERT_EQ(k.size(), 4u);
    EXPECT_NE(t.find("\"SUBSTACK2\":[3,\"\"]"), std::string::npos);
    EXPECT_EQ(t.find("\"CONDITION\""), std::string::npos) << "an empty boolean input is left out";
    EXPECT_NE(t.find("#FF007F"), std::string::npos);
    EXPECT_NE(t.find("#FF004C"), std::string::npos);
    EXPECT_NE(entry(t, k[0]).find("\"topLevel\":true"), std::string::npos);
    // k[2] and k[3] are the two LED blocks: the link has to pass over the left-out block in both
    // directions.
    EXPECT_NE(entry(t, k[2]).find("\"next\":\"" + k[3] + "\""), std::string::npos);
    EXPECT_NE(entry(t, k[3]).find("\"parent\":\"" + k[2] + "\""), std::string::npos);
    ASSERT_EQ(vm.exportskipped.size(), 1u);
    // Placed after the text checks, so those still run where Python is absent.
    if (!have("python3")) GTEST_SKIP() << "python3 is not installed";
    std::string f = tmpdir() + "/mblock.json", out;
    write(f, t);
    write(tmpdir() + "/check.py",
          "import json, sys\n"
          "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
          "names = [v[0] for v in d['targets'][0]['variables'].values()]\n"
          "assert names == ['a\"b', 'c\\\\', 'd\\n'], names\n"
          "waits = [b['inputs']['DURATION'][1][1] for b in d['targets'][2]['blocks'].values()\n"
          "         if b['opcode'] == 'control_wait']\n"
          "assert waits == ['1\"}'], waits\n");
    EXPECT_EQ(run("python3 '" + tmpdir() + "/check.py' '" + f + "'", out), 0) << out;
}

TEST(Mblock5, MissingSlotOrVariableIsAnError) {
    prog p;
    // No values at all, so the wait's duration in slot 1 does not exist, which differs from a slot
    // left empty.
    p.add(blockid::wait, {});
    interpretor vm;
    vm.myiS = p.s;
    std::string why;
    EXPECT_TRUE(vm.exportmblock5(why).empty());
    EXPECT_NE(why.find("slot 1"), std::string::npos);
    prog q;
    int set = q.add(blockid::setvariable, {"", "x", "", ""});
    // The program declares no variables, so index 4 points at nothing.
    int vr = q.add(blockid::variable0 + 4, {});
    q.plug(set, 3, vr);
    vm.myiS = q.s;
    EXPECT_TRUE(vm.exportmblock5(why).empty());
    EXPECT_NE(why.find("variable 4"), std::string::npos);
    // No variables: an empty stage object.
    prog e;
    vm.myiS = e.s;
    EXPECT_EQ(vm.exportmblock5(why), interpretor::mblock5header1 + interpretor::mblock5header2 + interpretor::mblock5footer);
}

}  // namespace
