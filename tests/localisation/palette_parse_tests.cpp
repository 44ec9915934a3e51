// Every language's block-palette definitions go through the block editor's own parsers: the counts per
// palette, the block ids and colours, and the label slots of each block against its French label.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "blocks/zeravura.h"
#include "engine/core/text.h"
#include "localisation/language.h"

namespace {

// Scans the language table from the top and returns a reference to the table's own row, so nothing
// is copied. An id that isn't there throws, and the test then fails naming the id instead of
// parsing an unrelated text.
const langitem& row(std::int32_t id) {
    for (const langitem& r : language::langitems) {
        if (r._i == id) return r;
    }
    throw std::runtime_error("no row " + std::to_string(id));
}

// What must stay the same when a block label is translated. The defaulted equality compares every
// member, so a member added here becomes part of the comparison between languages.
struct slot {
    std::int32_t type;
    std::size_t options;    // number of ";"-separated choices, 0 for a free slot
    std::string fixedinit;  // numeric default, which no language may change
    bool operator==(const slot&) const = default;
};

// Reduces a label to its slots in order. The String parts are dropped because they hold the
// wording, which differs from language to language.
std::vector<slot> slots(const std::string& label) {
    std::vector<_iSu> parts;
    zeravura::iS_parseblockname(label, parts);
    std::vector<slot> out;
    for (const _iSu& u : parts) {
        if (u.type == zeravura::su::String) continue;
        slot s{u.type, 0, ""};
        // Three choices "a;b;c" hold two separators, so 2 + 1 = 3. Empty options stay at 0, which
        // keeps a free slot apart from a slot with a single choice, counted as 1.
        if (!u.options.empty()) s.options = std::count(u.options.begin(), u.options.end(), ';') + 1;
        // A default is kept only if it consists of digits, "." and "-": "1.5" is compared, while a
        // word leaves fixedinit empty and may be translated.
        if (!u.initvalue.empty() && u.initvalue.find_first_not_of("0123456789.-") == std::string::npos)
            s.fixedinit = u.initvalue;
        out.push_back(s);
    }
    return out;
}

struct parsed {
    std::size_t categories = 0;
    std::map<std::uint32_t, _iSi> blocks;
};

// The parsers leave their results in zeravura's shared lists, so they are copied out here and a
// later parse can't change them. The checks are EXPECT because ASSERT can't be used in a function
// that returns a value.
parsed parse(std::string_view cats, std::string_view blocks) {
    parsed p;
    EXPECT_EQ(zeravura::iS_parsecatsdef(std::string(cats)), 0);
    EXPECT_EQ(zeravura::iS_parseblockdef(std::string(blocks)), 0);
    p.categories = zeravura::_iScs.size();
    // Keyed by id, so two blocks with one id collapse into one entry and show up as a count that
    // is too low.
    for (const _iSi& b : zeravura::iSis) p.blocks[b.id] = b;
    return p;
}

TEST(paletteparse, EveryLanguageKeepsTheFrenchPalette) {
    // Each catrow holds the categories and the row after it the blocks, as 10000 and 10001, which
    // is why the ids go up in twos.
    const struct {
        std::int32_t catrow;
        std::size_t categories, blocks;
    } palettes[] = {{10000, 5, 30}, {10002, 1, 6},  {10004, 1, 12}, {10006, 1, 4},
                    {10008, 1, 9},  {10010, 2, 25}, {10012, 1, 3},  {10014, 1, 4}};
    for (const auto& p : palettes) {
        const parsed fr = parse(row(p.catrow).fr, row(p.catrow + 1).fr);
        EXPECT_EQ(fr.categories, p.categories);
        EXPECT_EQ(fr.blocks.size(), p.blocks);
        for (int l = 1; l < 10; ++l) {
            SCOPED_TRACE("palette " + std::to_string(p.catrow) + " language " + std::to_string(l));
            const parsed tr = parse(row(p.catrow).cell(l), row(p.catrow + 1).cell(l));
            ASSERT_EQ(tr.categories, p.categories);
            ASSERT_EQ(tr.blocks.size(), p.blocks);
            // The sizes are already equal, so finding every French id in the translation proves
            // that both have the same set of ids.
            for (const auto& [id, f] : fr.blocks) {
                auto it = tr.blocks.find(id);
                ASSERT_NE(it, tr.blocks.end()) << std::hex << id;
                const _iSi& t = it->second;
                EXPECT_EQ(t.type, f.type) << f.name;
                EXPECT_EQ(t.cat, f.cat) << f.name;
                EXPECT_EQ(t.pcolor, f.pcolor) << f.name;
                EXPECT_EQ(t.fcolor, f.fcolor) << f.name;
                EXPECT_EQ(slots(t.name), slots(f.name)) << f.name << " / " << t.name;
            }
        }
    }
}

TEST(paletteparse, KeyBlocksOfferTheFortyOneKeysInVectorOrder) {
    for (int l = 0; l < 10; ++l) {
        // The returned copy isn't needed: the search below reads the list that the parse has just
        // filled.
        parse(row(10000).cell(l), row(10001).cell(l));
        for (std::uint32_t id : {0x06000002u, 0x06000003u}) {
            const auto b = std::find_if(zeravura::iSis.begin(), zeravura::iSis.end(),
                                        [id](const _iSi& x) { return x.id == id; });
            ASSERT_NE(b, zeravura::iSis.end());
            std::vector<_iSu> parts;
            zeravura::iS_parseblockname(b->name, parts);
            std::string options;
            for (const _iSu& u : parts)
                if (u.type == zeravura::su::Value) options = u.options;
            const std::vector<std::string> keys = eng::text::split(options, ';');
            // Five entries come before "a" at 5, the 26 letters run to "z" at 30, and the ten
            // digits fill 31 to 40, which makes 41.
            ASSERT_EQ(keys.size(), 41u) << l;
            EXPECT_EQ(keys[5], "a");
            EXPECT_EQ(keys[30], "z");
            EXPECT_EQ(keys[31], "0");
            EXPECT_EQ(keys[40], "9");
        }
    }
}

}  // namespace
