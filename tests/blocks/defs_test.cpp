// Block model, definition texts, label markup and the built-in catalogue.
#include <gtest/gtest.h>

#include "blocktestutil.h"

using namespace blocktest;

namespace {

struct catcase {
    const char* text;
    std::int32_t code;
    std::size_t kept;
};

TEST(BlockDefinitions, CategoryTextsParseOrStopAtTheFirstBadLine) {
    const catcase cases[] = {
        {"A#6#00bfff\r\nB#7#19abff", 0, 2},
        {"A#6#00bfff\r\nB#6#19abff", zeravura::ERR_CATEGORY, 1},  // duplicate id keeps only the first
        {"A#6#00bfff\r\n", zeravura::ERR_FIELDS, 1},               // trailing CR LF: empty last line
        {"A#6", zeravura::ERR_FIELDS, 0},
        {"A#6#00bfff#extra#fields", 0, 1},
        {"A#zz#00bfff", zeravura::ERR_FIELDS, 0},  // an id that is not hexadecimal
    };
    for (const catcase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zeravura::iS_parsecatsdef(c.text), c.code);
        EXPECT_EQ(zeravura::_iScs.size(), c.kept);
    }
    ASSERT_EQ(zeravura::iS_parsecatsdef("Contrôle#7#19abff"), 0);
    EXPECT_EQ(zeravura::_iScs[0].id, 7u);
    EXPECT_EQ(zeravura::_iScs[0].color, 0x19abffu);
    EXPECT_EQ(zeravura::_iScs[0].name, "Contrôle");
}

struct blockcase {
    const char* text;
    std::int32_t code;
    std::size_t kept;
};

TEST(BlockDefinitions, BlockTextsParseOrStopAtTheFirstBadLine) {
    ASSERT_EQ(zeravura::iS_parsecatsdef("E#6#00bfff\r\nC#7#19abff\r\nO#8#59c059"), 0);
    const blockcase cases[] = {
        {"regular#7#7000001#Attendre {V:1} secondes#105080#19abff", 0, 1},
        {"Regular#7#7000001#x#0#0", zeravura::ERR_KIND, 0},  // kinds are case-sensitive
        {"regular#7#7000001", zeravura::ERR_FIELDS, 0},
        {"regular#9#7000001#x#0#0\r\nregular#7#7000002#y#0#0", zeravura::ERR_CATEGORY, 0},
        {"regular#7#1#x#0#0\r\nregular#7#1#y#0#0", zeravura::ERR_DUPLICATE, 1},
        {"regular#7#1#x#0#0\r\n", zeravura::ERR_FIELDS, 1},
        {"value#8#8000002#{V} + {V}#306030", 0, 1},
    };
    for (const blockcase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zeravura::iS_parseblockdef(c.text), c.code);
        EXPECT_EQ(zeravura::iSis.size(), c.kept);
    }
    // The last case: no fill field gives fill 0 and white text.
    const _iSi& b = zeravura::iSis[0];
    EXPECT_EQ(b.id, 0x8000002u);
    EXPECT_EQ(b.type, zeravura::bt::value);
    EXPECT_EQ(b.cat, 3);  // 1-based position of category 8
    EXPECT_EQ(b.pcolor, 0x306030u);
    EXPECT_EQ(b.fcolor, 0u);
    EXPECT_EQ(b.textcolor, 0xFFFFFFu);
    EXPECT_EQ(b.before, -1);
    EXPECT_EQ(b.after, -1);
    // A fill that is no hexadecimal number is logged and taken as 0; the line still counts.
    EXPECT_EQ(zeravura::iS_parseblockdef("regular#7#1#x#0#nothex"), 0);
    EXPECT_EQ(zeravura::iSis[0].fcolor, 0u);
    // Every kind keyword in order.
    const char* kinds[] = {"starter", "regular", "value", "bvalue", "if", "ifelse", "forever", "loop"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(zeravura::kindfromkeyword(kinds[i]), i + 1);
}

TEST(BlockDefinitions, InitAddsTheVariablesCategoryAndReportsWhichTextFailed) {
    EXPECT_EQ(zeravura::init("A#6#00bfff", "regular#6#1#x#0#0", 0), 0);
    ASSERT_EQ(zeravura::_iScs.size(), 2u);
    EXPECT_EQ(zeravura::_iScs[1].id, 0x1000u);
    EXPECT_EQ(zeravura::_iScs[1].color, 0x1a8cffu);
    EXPECT_EQ(zeravura::_iScs[1].name, "Variables");
    EXPECT_EQ(zeravura::init("A#6#00bfff", "regular#6#1#x#0#0", 1), 0);
    EXPECT_EQ(zeravura::_iScs.size(), 1u);
    eng::Log::clear();
    EXPECT_EQ(zeravura::init("V#1000#000000", "regular#6#1#x#0#0", 0), zeravura::ERR_CATS);
    EXPECT_TRUE(eng::Log::contains("zEravura: error -5 parsing categories definitions"));
    EXPECT_EQ(zeravura::init("A#6#00bfff", "regular#5#1#x#0#0", 0), zeravura::ERR_BLOCKS);
    EXPECT_TRUE(eng::Log::contains("zEravura: error -5 parsing blocks definitions"));
}

struct partx {
    std::int32_t type;
    const char* str;
    const char* options;
    const char* initvalue;
};

TEST(BlockLabels, MarkupGivesPartsBySlotPosition) {
    using su = zeravura::su;
    struct labelcase {
        const char* label;
        std::vector<partx> parts;
    };
    const labelcase cases[] = {
        {"Si {B} alors{2:autrement}",
         {{su::String, "Si ", "", ""}, {su::Bvalue, "", "", ""}, {su::String, " alors", "", ""},
          {su::String2, "autrement", "", ""}}},
        {"{V[x;y]}", {{su::Value, "", "x;y", ""}}},
        {"{V:1}", {{su::Value, "", "", "1"}}},
        {"{V[a;b]:b}", {{su::Value, "", "a;b", "b"}}},
        {"abc {X} d", {{su::String, "abc ", "", ""}, {su::String, " d", "", ""}}},
        {"abc {V", {{su::String, "abc {V", "", ""}}},
        {"{2}", {{su::String2, "", "", ""}}},
        {"{V[a;b}", {{su::Value, "", "a;b", ""}}},  // options end at the brace when "]" is missing
        {"Valeur aléatoire entre {V:0} et {V:100}",
         {{su::String, "Valeur aléatoire entre ", "", ""}, {su::Value, "", "", "0"},
          {su::String, " et ", "", ""}, {su::Value, "", "", "100"}}},
        {"", {}},
    };
    for (const labelcase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<_iSu> got = zeravura::parseblockname(c.label);
        ASSERT_EQ(got.size(), c.parts.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, c.parts[i].type) << i;
            EXPECT_EQ(got[i].str, c.parts[i].str) << i;
            EXPECT_EQ(got[i].options, c.parts[i].options) << i;
            EXPECT_EQ(got[i].initvalue, c.parts[i].initvalue) << i;
        }
    }
}

TEST(BlockModel, DeleteBlockRenumbersEveryLink) {
    _iS s;
    for (int i = 0; i < 5; ++i) {
        _iSi b;
        b.values = {"", ""};
        b.valuesblock = {-1, -1};
        s._iSis.push_back(b);
    }
    s._iSis[0].after = 3;
    s._iSis[0].valuesblock[1] = 4;
    s._iSis[4].valueof = 0;
    s._iSis[4].posvalueof = 1;
    s._iSis[3].before = 0;
    s._iSis[3].after = 4;  // nonsense link, renumbered all the same
    s._iSis[4].before = 3;
    s._iSis[1].after2 = 4;
    s._iSis[2].after3 = 3;
    EXPECT_EQ(zeravura::is_deleteblock(s, 3), 0);
    ASSERT_EQ(s._iSis.size(), 4u);
    EXPECT_EQ(s._iSis[0].after, -1);
    EXPECT_EQ(s._iSis[0].valuesblock[1], 3);
    EXPECT_EQ(s._iSis[3].valueof, 0);
    EXPECT_EQ(s._iSis[3].posvalueof, 1);  // positions are not indexes
    EXPECT_EQ(s._iSis[3].before, -1);      // its holder above was the deleted block
    EXPECT_EQ(s._iSis[1].after2, 3);
    EXPECT_EQ(s._iSis[2].after3, -1);
    EXPECT_EQ(zeravura::is_deleteblock(s, 9), 0);  // out of range: nothing happens
    EXPECT_EQ(s._iSis.size(), 4u);
}

TEST(BlockModel, TextColourAndFaintColour) {
    EXPECT_EQ(zeravura::gettextcolorfromfillcolor(0x808080), 0xFFFFFFu);
    EXPECT_EQ(zeravura::gettextcolorfromfillcolor(0x818080), 0u);
    EXPECT_EQ(zeravura::gettextcolorfromfillcolor(0x000081), 0u);
    EXPECT_EQ(zeravura::gettextcolorfromfillcolor(0), 0xFFFFFFu);
    EXPECT_EQ(zeravura::getlowcol(0x00123456), 0x30123456u);
}

TEST(BlockCatalogue, BareDeviceGetsSixCategoriesAndThirtyBlocks) {
    scene sc;
    sc.device("Robot");
    ASSERT_EQ(zeravura::_iScs.size(), 6u);
    const std::uint32_t catids[] = {6, 7, 8, 0x200, 0x201, 0x1000};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(zeravura::_iScs[std::size_t(i)].id, catids[i]);
    // The lines of the catalogue hold: thirty blocks (the print block 0x3000001 has no palette line).
    EXPECT_EQ(zeravura::iSis.size(), 30u);
    EXPECT_EQ(zeravura::findpaletteblock(blockid::print), -1);
    for (std::uint32_t id : {blockid::start, blockid::keypressed, blockid::repeatn, blockid::send, blockid::msgdata})
        EXPECT_GE(zeravura::findpaletteblock(id), 0) << std::hex << id;
    // The key options follow the keystats order.
    auto parts = zeravura::parseblockname(zeravura::iSis[std::size_t(zeravura::findpaletteblock(blockid::keypressed))].name);
    ASSERT_EQ(parts.size(), 3u);
    auto keys = eng::text::split(parts[1].options, ';');
    ASSERT_EQ(keys.size(), 41u);
    EXPECT_EQ(keys[0], "espace");
    EXPECT_EQ(keys[5], "a");
    EXPECT_EQ(keys[31], "0");
}

// Each device's catalogue lists every device; the list stays sorted as devices come, go and are renamed
// (names equal but for case keep the order the devices were made in).
TEST(BlockCatalogue, SystemListIsSortedIgnoringCaseAndEscapesSharps) {
    scene sc;
    sc.device("b");
    sc.device("A");
    sc.device("c#1");
    interpretor* vm = sc.device("Robot");
    auto sendlist = [&] {
        blockcatalogue::initblockandcats(&vm->object());
        auto j = zeravura::findpaletteblock(blockid::send);
        if (j < 0) return std::string("no send block");
        auto parts = zeravura::parseblockname(zeravura::iSis[std::size_t(j)].name);
        return parts.size() == 4 ? parts[3].options : std::string("no target slot");
    };
    EXPECT_EQ(sendlist(), "(édition...);A;b;c$SHARP$1;Robot");
    sc.device("a");
    sc.device("B");
    sc.device("0");
    EXPECT_EQ(sendlist(), "(édition...);0;A;a;b;B;c$SHARP$1;Robot");
    sc.host(sc.devices[0].second)->name = "z";
    EXPECT_EQ(sendlist(), "(édition...);0;A;a;B;c$SHARP$1;Robot;z");
    sc.world.destroy(sc.devices[1].first);
    sc.step();
    EXPECT_EQ(sendlist(), "(édition...);0;a;B;c$SHARP$1;Robot;z");
    blocklang::settranslator([](const std::string& t) { return t == "(édition...)" ? std::string("(edit...)") : t; });
    EXPECT_EQ(sendlist(), "(edit...);0;a;B;c$SHARP$1;Robot;z");
    blocklang::settranslator({});
}

TEST(BlockCatalogue, DeviceDefinitionsJoinThePaletteAndBadOnesCutIt) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    blockhost* h = sc.host(vm);
    h->paldef = "Moteurs#2#ff0000";
    h->blockdef = "regular#2#e000000#Avancer {V:10}#000000#ff0000";
    blockcatalogue::initblockandcats(&vm->object());
    EXPECT_EQ(zeravura::_iScs.size(), 7u);
    EXPECT_EQ(zeravura::iSis.size(), 31u);
    EXPECT_EQ(zeravura::iSis.back().id, 0xe000000u);
    EXPECT_EQ(zeravura::iSis.back().cat, 6);
    // A device block reusing a built-in id cuts the palette at that line.
    h->blockdef = "regular#2#7000001#x#0#0\r\nregular#2#e000001#y#0#0";
    blockcatalogue::initblockandcats(&vm->object());
    EXPECT_EQ(zeravura::iSis.size(), 30u);
    // An object without a device leaves the palette as it was.
    eng::Object* bare = sc.world.create("bare");
    blockcatalogue::initblockandcats(bare);
    EXPECT_EQ(zeravura::iSis.size(), 30u);
}

TEST(BlockCatalogue, TranslatedTextsAreLookedUpWhole) {
    scene sc;
    std::vector<std::string> asked;
    blocklang::settranslator([&](const std::string& s) {
        asked.push_back(s);
        return s;
    });
    sc.device("Robot");
    blocklang::settranslator({});
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[0], blockcatalogue::builtincats);
    EXPECT_EQ(asked[1], blockcatalogue::builtinblocks);
    EXPECT_NE(std::find(asked.begin(), asked.end(), "(édition...)"), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), "Variables"), asked.end());
}

}  // namespace

namespace {

// Every translation of the built-in texts keeps, line for line, the ids, kinds, categories and the kind
// of every slot position: programs address slots by position whatever the language.
void expectsamepositions(std::initializer_list<const char*> codes) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    blocklang::newlang() = "fr";
    blockcatalogue::initblockandcats(&vm->object());
    const std::vector<_iSi> fr = zeravura::iSis;
    for (const char* code : codes) {
        SCOPED_TRACE(code);
        blocklang::newlang() = code;
        eng::Log::clear();
        blockcatalogue::initblockandcats(&vm->object());
        EXPECT_FALSE(eng::Log::contains("zEravura: error"));
        ASSERT_EQ(zeravura::_iScs.size(), 6u);
        ASSERT_EQ(zeravura::iSis.size(), fr.size());
        for (const _iSi& f : fr) {
            std::int32_t j = zeravura::findpaletteblock(f.id);
            ASSERT_GE(j, 0) << std::hex << f.id;
            const _iSi& t = zeravura::iSis[std::size_t(j)];
            EXPECT_EQ(t.type, f.type) << std::hex << f.id;
            EXPECT_EQ(t.cat, f.cat) << std::hex << f.id;  // categories keep their order
            auto pf = zeravura::parseblockname(f.name), pt = zeravura::parseblockname(t.name);
            // A text part may be added or dropped after the last slot; slots keep their positions.
            auto slot = [](const std::vector<_iSu>& p, std::size_t k) {
                return k < p.size() && (p[k].type == zeravura::su::Value || p[k].type == zeravura::su::Bvalue)
                           ? p[k].type
                           : 0;
            };
            for (std::size_t k = 0; k < std::max(pf.size(), pt.size()); ++k) {
                EXPECT_EQ(slot(pf, k), slot(pt, k)) << f.name << " / " << t.name << " part " << k;
                if (k >= pf.size() || k >= pt.size()) continue;
                if (pf[k].type == zeravura::su::Value) {
                    EXPECT_EQ(eng::text::split(pf[k].options, ';').size(), eng::text::split(pt[k].options, ';').size())
                        << t.name;
                }
            }
        }
    }
    blocklang::newlang() = "fr";
}

TEST(BlockCatalogue, TranslationsKeepIdsKindsAndSlotPositions) {
    expectsamepositions({"en", "sp", "cl", "cr", "pt", "it", "ru"});
}

// Chinese and Japanese word order tends to put a slot first; their labels open with a text part instead
// so that key starters, waits and prints read the same part as in French.
TEST(BlockCatalogue, TranslationsKeepSlotPositionsInChineseAndJapanese) {
    expectsamepositions({"cn", "jp"});
}

}  // namespace

#include "blocks/scratchhidepanel.h"
#include "core/vantormain.h"

namespace {

TEST(BlockCatalogue, EditorPanelShowsOneSecondAfterTheLastOpening) {
    eng::World w;
    w.makeCurrent();
    eng::Object* panel = w.create("panel");
    auto* h = w.create("editor")->add<scratchhidepanel>();
    h->panel = panel->ref();
    vantormain::openscratchtime = 0;
    std::vector<bool> shown;
    for (int f = 1; f <= 80; ++f) {
        if (f == 30) vantormain::openscratchtime = w.clock().tickMs();  // reopened at 580 ms
        w.frame(0.02);
        shown.push_back(panel->activeSelf());
    }
    EXPECT_FALSE(shown[49]);  // 1000 ms: not more than a second after the first opening
    EXPECT_FALSE(shown[50]);  // 1020 ms, but the reopening at 580 ms counts
    EXPECT_FALSE(shown[78]);  // 1580 ms: exactly one second
    EXPECT_TRUE(shown[79]);   // 1600 ms
    vantormain::openscratchtime = 0;
}

}  // namespace
