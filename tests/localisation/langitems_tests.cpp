// The table as built into the program: ids, keys, English cells, the given cells, definition texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/text.h"
#include "localisation/language.h"

namespace {

// Searches from the start and throws for an unknown id, which fails the calling test instead of
// handing it a wrong row. The reference points into the table itself.
const langitem& row(std::int32_t id) {
    for (const langitem& r : language::langitems) {
        if (r._i == id) return r;
    }
    throw std::runtime_error("no row " + std::to_string(id));
}

TEST(langitems, IdsAndKeys) {
    ASSERT_EQ(language::langitems.size(), 357u);
    std::set<std::int32_t> expected;
    // Ids in the range 1 to 358 that have no row. The 17 gaps leave 341 rows, and the 16 ids from
    // 10000 to 10015 bring the total to 357.
    const std::set<std::int32_t> gaps = {12, 18, 34, 35, 36, 40, 117, 132, 133, 134, 135, 136, 137, 182, 185, 186, 187};
    for (int i = 1; i <= 358; ++i) {
        if (!gaps.count(i)) expected.insert(i);
    }
    for (int i = 10000; i <= 10015; ++i) expected.insert(i);
    std::set<std::int32_t> ids;
    // Starting at 0 forces the first id to be at least 1. Since each id must exceed the one
    // before, duplicates fail as well.
    std::int32_t previous = 0;
    for (const langitem& r : language::langitems) {
        EXPECT_GT(r._i, previous) << "ids increase";
        previous = r._i;
        ids.insert(r._i);
        EXPECT_FALSE(r.fr.empty()) << r._i;
        EXPECT_FALSE(r.en.empty()) << r._i;
        // Every key finds its own row: no earlier row shares it.
        EXPECT_EQ(language::findrow(r.fr), &r) << r._i;
    }
    EXPECT_EQ(ids, expected);
    // Different rows may share an English text. Only the French text has to be unique, as it is
    // the lookup key.
    EXPECT_EQ(row(72).en, row(96).en);
    EXPECT_EQ(row(232).en, row(233).en);
}

TEST(langitems, KeysWithSpecialCharactersSurviveTheBuild) {
    // The space at the end belongs to the key; a lookup without it fails.
    EXPECT_EQ(row(247).fr, "Code SKU de publication ");
    EXPECT_EQ(row(257).fr, "Le nom de votre fichier doit obligatoirement commencer par le nom de votre groupe: ");
    EXPECT_EQ(row(87).fr, "Bascule en mode \"édition\"");
    EXPECT_EQ(row(88).fr, "Bascule en mode \"player\"");
    EXPECT_EQ(row(253).fr,
              "Ajouter une scène non modifiable\n(les utilisateurs pourront utiliser la scène en mode Player)");
    EXPECT_EQ(row(229).fr, "Ignoré;Dynamique (forme convexe uniquement);Statique;Pour suivi de ligne");
    EXPECT_EQ(row(10010).fr, "Manager#2#ffffff\r\nTutoriel#3#f0f0f0");
}

TEST(langitems, GivenCells) {
    const langitem& r9 = row(9);
    const std::vector<std::string_view> cells9 = {"Annuler", "Cancel", "取消", "Cancelar", "Cancel·la",
                                                  "Otkaži", "Cancelar", "Annulla", "Отменить", "キャンセル"};
    // The cell index follows the order fr, en, cn, sp, cl, cr, pt, it, ru, jp.
    for (int l = 0; l < 10; ++l) EXPECT_EQ(r9.cell(l), cells9[static_cast<std::size_t>(l)]);
    EXPECT_EQ(row(1).ru, "Кликнуть или коснуться экрана");
    EXPECT_EQ(row(2).pt, "Log in");
    EXPECT_EQ(row(229).en, "Not used;Dynamic (convex shape only);Static;For line following");
    EXPECT_EQ(row(256).en,
              "CHALLENGE;USER;PASSWORD;LAST TEST;NUMBER OF TESTS (DURATION OF TESTS);LEVEL ACHIEVED;LINK");
    EXPECT_EQ(row(149).en, "Red {V:100}%, Green {V:100}%, Blue {V:100}%");
    EXPECT_EQ(row(287).en, "{V[ALL;RIGHT;LEFT;BOTTOM RIGHT;BOTTOM LEFT;TOP RIGHT;TOP LEFT]:ALL} to {V[OFF;ON]:ON}");
    EXPECT_EQ(row(181).en, "Online multi users session initialization failed");
    EXPECT_EQ(row(150).en, "Red component");
    EXPECT_EQ(row(121).en, "Yes");
    // Rows kept without a translation so that the English text shows.
    EXPECT_EQ(row(291).en, "Load a simulation");
    // Starts at 2 because cells 0 and 1, French and English, are filled in every row.
    for (int l = 2; l < 10; ++l) EXPECT_TRUE(row(291).cell(l).empty()) << l;
    EXPECT_TRUE(row(8).cl.empty());
    EXPECT_TRUE(row(181).cn.empty());
    EXPECT_TRUE(row(150).sp.empty());
    // 10 and -1 lie just outside the valid range 0 to 9; both give an empty text.
    EXPECT_TRUE(row(9).cell(10).empty());
    EXPECT_TRUE(row(9).cell(-1).empty());
}

// Definition texts read the way the palette builder reads them: CR LF lines of '#' fields with
// hexadecimal ids and colours.
struct palettecounts {
    // Id of the row with the category lines; the row with the next id holds the block lines.
    std::int32_t catrow;
    std::size_t categories;
    std::size_t blocks;
};

// Splits a definition text into lines and fields and checks the hexadecimal ones. A line with the
// wrong number of fields is reported and left out, so the caller's count is off as well.
std::vector<std::vector<std::string>> definitionlines(std::string_view text, std::size_t fields) {
    std::vector<std::vector<std::string>> out;
    for (const std::string& line : eng::text::split(text, "\r\n")) {
        std::vector<std::string> f = eng::text::split(line, '#');
        // The ASSERT macros need a function that returns void, so this one uses EXPECT and skips
        // the bad line by hand.
        EXPECT_EQ(f.size(), fields) << line;
        if (f.size() != fields) continue;
        // Category lines have three fields: "Manager#2#ffffff" gives "Manager", "2" and "ffffff",
        // of which the last two must be hexadecimal.
        if (fields == 3) {
            EXPECT_TRUE(eng::text::parseHex(f[1]).has_value()) << line;
            EXPECT_TRUE(eng::text::parseHex(f[2]).has_value()) << line;
        } else {
            // In a block line, fields 0 and 3 may hold any text and the other four must be
            // hexadecimal.
            for (std::size_t i : {1u, 2u, 4u, 5u}) EXPECT_TRUE(eng::text::parseHex(f[i]).has_value()) << line;
        }
        out.push_back(std::move(f));
    }
    return out;
}

TEST(langitems, DefinitionTextsParseInEveryLanguage) {
    // Each entry gives the category row, its number of lines and the number of block lines. Row
    // 10010, for example, has the two lines for Manager and Tutoriel, and row 10011 has 25 blocks.
    const palettecounts palettes[] = {{10000, 5, 30}, {10002, 1, 6},  {10004, 1, 12}, {10006, 1, 4},
                                      {10008, 1, 9},  {10010, 2, 25}, {10012, 1, 3},  {10014, 1, 4}};
    for (const palettecounts& p : palettes) {
        for (int l = 0; l < 10; ++l) {
            SCOPED_TRACE("palette " + std::to_string(p.catrow) + " language " + std::to_string(l));
            const std::string_view cats = row(p.catrow).cell(l);
            const std::string_view blocks = row(p.catrow + 1).cell(l);
            // French and English must be present. Another language may leave out a palette, but
            // only as a whole: with one of the two cells filled, the empty one is still counted
            // and fails.
            if (l > 1 && cats.empty() && blocks.empty()) continue;
            EXPECT_EQ(definitionlines(cats, 3).size(), p.categories);
            EXPECT_EQ(definitionlines(blocks, 6).size(), p.blocks);
        }
    }
}

TEST(langitems, EnglishBasePaletteHasThePlusBlockAfterTheLogicalBlocks) {
    std::vector<std::string> ids;
    for (const auto& f : definitionlines(row(10001).en, 6)) ids.push_back(f[2]);
    const std::vector<std::string> expected = {"8000009", "800000a", "800000b", "8000002"};
    // Finds the four ids only as an unbroken run, so a block placed between them fails the test.
    auto at = std::search(ids.begin(), ids.end(), expected.begin(), expected.end());
    EXPECT_NE(at, ids.end());
}

}  // namespace
