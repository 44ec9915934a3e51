// ZERAVURA program text: writer, reader of every version, subsets, merges, damaged input; deep copies.
#include <gtest/gtest.h>

#include "blocks/display.h"
#include "blocks/zeravuratext.h"
#include "blocktestutil.h"

using namespace blocktest;

namespace {

// An independent little encoder for hand-built images of every version.
struct image {
    std::string hex;
    void byte(unsigned b) {
        static const char* d = "0123456789abcdef";
        hex.push_back(d[(b >> 4) & 15]);
        hex.push_back(d[b & 15]);
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) byte((v >> (8 * i)) & 0xFF);
    }
    void i32(std::int32_t v) { u32(std::uint32_t(v)); }
    void str(const std::u16string& s) {
        u32(std::uint32_t(s.size()));
        for (char16_t c : s) {
            byte(c & 0xFF);
            byte(c >> 8);
        }
    }
    void header(std::uint32_t version, std::int32_t nvars, std::int32_t nblocks) {
        for (char16_t c : std::u16string(u"ZERAVURA")) {
            byte(c & 0xFF);
            byte(c >> 8);
        }
        u32(version);
        i32(nvars);
        i32(nblocks);
    }
    // before, beforearea, after, after2, after3, valueof, posvalueof, x, y
    void links(std::initializer_list<std::int32_t> l) {
        for (std::int32_t v : l) i32(v);
    }
};

// A program with every shape: start, a forever holding an if-else, a repeat-n, a set-variable of
// (x + 1), a key starter with an option, a send with a target, and two variables.
_iS fixture() {
    if (zeravura::iSis.empty()) frenchpalette();
    _iS s;
    prog p{s};
    p.var("x");
    p.var("Texte");
    std::int32_t st = p.add(blockid::start);
    std::int32_t fv = p.add(blockid::forever);
    std::int32_t ie = p.add(blockid::ifelse);
    std::int32_t lt = p.add(blockid::lt, {{0, "3"}, {2, "4,5"}});
    std::int32_t pr = p.add(blockid::printconsole, {{1, "\"bonjour\""}});
    std::int32_t rp = p.add(blockid::repeatn, {{1, "3"}});
    std::int32_t sv = p.add(blockid::setvariable);
    s._iSis[std::size_t(sv)].type = zeravura::bt::regular;
    s._iSis[std::size_t(sv)].name = "Mettre {V[x;Texte]:x} à {V:0}";
    s._iSis[std::size_t(sv)].values = {"", "x", "", "0"};
    s._iSis[std::size_t(sv)].valuesblock = {-1, -1, -1, -1};
    std::int32_t plus = p.add(blockid::add, {{2, "1"}});
    _iSi vx = block(blockid::variable0);
    vx.name = "x";
    vx.type = zeravura::bt::value;
    vx.cat = 6;
    vx.fcolor = 0x1a8cff;
    s._iSis.push_back(vx);
    std::int32_t var = std::int32_t(s._iSis.size()) - 1;
    std::int32_t ks = p.add(blockid::keypressed, {{1, "b"}});
    std::int32_t snd = p.add(blockid::send, {{1, "salut"}, {3, "Robot"}});
    p.stack({st, fv});
    p.inside(fv, ie);
    p.plug(ie, 1, lt);
    p.inside(ie, pr, 2);
    p.inside(ie, rp, 3);
    p.inside(rp, sv);
    p.plug(sv, 3, plus);
    p.plug(plus, 0, var);
    p.below(ks, snd);
    s._iSis[std::size_t(st)].x = 100;
    s._iSis[std::size_t(st)].y = -20;
    s._iSis[std::size_t(ks)].x = 700;
    return s;
}

void expectsameprogram(const _iS& a, const _iS& b) {
    ASSERT_EQ(a._iSis.size(), b._iSis.size());
    ASSERT_EQ(a._iVis.size(), b._iVis.size());
    for (std::size_t i = 0; i < a._iVis.size(); ++i) EXPECT_EQ(a._iVis[i].name, b._iVis[i].name);
    for (std::size_t i = 0; i < a._iSis.size(); ++i) {
        SCOPED_TRACE(i);
        const _iSi &x = a._iSis[i], &y = b._iSis[i];
        EXPECT_EQ(x.id, y.id);
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.type, y.type);
        EXPECT_EQ(x.cat, y.cat);
        EXPECT_EQ(x.fcolor, y.fcolor);
        EXPECT_EQ(x.before, y.before);
        EXPECT_EQ(x.beforearea, y.beforearea);
        EXPECT_EQ(x.after, y.after);
        EXPECT_EQ(x.after2, y.after2);
        EXPECT_EQ(x.after3, y.after3);
        EXPECT_EQ(x.valueof, y.valueof);
        EXPECT_EQ(x.posvalueof, y.posvalueof);
        EXPECT_EQ(x.x, y.x);
        EXPECT_EQ(x.y, y.y);
        EXPECT_EQ(x.values, y.values);
        EXPECT_EQ(x.valuesblock, y.valuesblock);
    }
}

TEST(ZeravuraText, StartsWithTheMagicVersionAndCounts) {
    frenchpalette();
    _iS s;
    _iSi b;
    b.id = blockid::start;
    s._iSis.push_back(b);
    std::string out;
    EXPECT_EQ(zeravuratext::iS_save(s, out), 0);
    EXPECT_EQ(out.substr(0, 56), "5a004500520041005600550052004100670000000000000001000000");
    EXPECT_EQ(out.find_first_of("ABCDEF"), std::string::npos);
}

TEST(ZeravuraText, WholeProgramRoundTrips) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    _iS s = fixture();
    std::string t1, t2;
    zeravuratext::iS_save(s, t1);
    _iS back;
    ASSERT_EQ(zeravuratext::iS_load(&vm->object(), back, t1, 0), 0);
    expectsameprogram(s, back);
    EXPECT_EQ(back._iSis[0].textcolor, zeravura::gettextcolorfromfillcolor(back._iSis[0].fcolor));
    zeravuratext::iS_save(back, t2);
    EXPECT_EQ(t1, t2);
    // Upper-case digits read the same; a final odd digit is ignored.
    std::string upper = eng::text::toUpper(t1) + "7";
    _iS back2;
    ASSERT_EQ(zeravuratext::iS_load(&vm->object(), back2, upper, 0), 0);
    expectsameprogram(s, back2);
}

TEST(ZeravuraText, SubsetKeepsItsOwnLinksAndLogsTheOthers) {
    frenchpalette();
    _iS s;
    prog p{s};
    for (int i = 0; i < 8; ++i) p.add(blockid::wait);
    p.below(2, 4);
    p.below(4, 7);
    eng::Log::clear();
    std::string t, whole;
    zeravuratext::iS_save(s, t, std::vector<std::int32_t>{4, 7});
    EXPECT_TRUE(eng::Log::contains("map error, can't find block 2"));
    _iS back;
    ASSERT_EQ(zeravuratext::iS_load(nullptr, back, t, 0), 0);
    ASSERT_EQ(back._iSis.size(), 2u);
    EXPECT_TRUE(back._iVis.empty());
    EXPECT_EQ(back._iSis[0].before, -1);
    EXPECT_EQ(back._iSis[0].after, 1);
    EXPECT_EQ(back._iSis[1].before, 0);
    // The subset text itself round-trips.
    std::string t2;
    zeravuratext::iS_save(back, t2);
    EXPECT_EQ(t, t2);
}

TEST(ZeravuraText, MergeAppendsASecondCopyWithItsOwnLinks) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    _iS s = fixture();
    std::string t;
    zeravuratext::iS_save(s, t);
    _iS two;
    ASSERT_EQ(zeravuratext::iS_load(&vm->object(), two, t, 0), 0);
    const std::int32_t n = std::int32_t(two._iSis.size());
    ASSERT_EQ(zeravuratext::iS_load(&vm->object(), two, t, n), 0);
    ASSERT_EQ(two._iSis.size(), std::size_t(2 * n));
    // The second copy's variables are the first copy's: bound by name, not added twice.
    EXPECT_EQ(two._iVis.size(), 2u);
    for (std::int32_t i = 0; i < n; ++i) {
        const _iSi &a = two._iSis[std::size_t(i)], &b = two._iSis[std::size_t(i + n)];
        auto shifted = [n](std::int32_t v) { return v == -1 ? -1 : v + n; };
        EXPECT_EQ(b.after, shifted(a.after));
        EXPECT_EQ(b.after2, shifted(a.after2));
        EXPECT_EQ(b.after3, shifted(a.after3));
        EXPECT_EQ(b.before, shifted(a.before));
        EXPECT_EQ(b.valueof, shifted(a.valueof));
        for (std::size_t k = 0; k < a.valuesblock.size(); ++k) EXPECT_EQ(b.valuesblock[k], shifted(a.valuesblock[k]));
    }
}

TEST(ZeravuraText, ImportedReportersReadTheirOwnVariables) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    // The device has variables a and B; the import has b and c, with a reporter of c (its variable 1).
    _iS dev;
    prog d{dev};
    d.var("a");
    d.var("B");
    d.add(blockid::start);
    _iS imp;
    prog p{imp};
    p.var("b");
    p.var("c");
    _iSi rc = block(blockid::variable0 + 1);
    rc.name = "c";
    imp._iSis.push_back(rc);
    std::string t;
    zeravuratext::iS_save(imp, t);
    ASSERT_EQ(zeravuratext::iS_load(&vm->object(), dev, t, std::int32_t(dev._iSis.size())), 0);
    ASSERT_EQ(dev._iVis.size(), 3u);  // a, B, c: "b" is the device's "B"
    EXPECT_EQ(dev._iVis[2].name, "c");
    EXPECT_EQ(dev._iSis.back().id, blockid::variable0 + 2);
    // A copied selection (no variables stored) keeps its reporters as they are.
    _iS sel;
    _iSi ra = block(blockid::variable0 + 1);
    ra.name = "B";
    sel._iSis.push_back(ra);
    zeravuratext::iS_save(sel, t, std::vector<std::int32_t>{0});
    ASSERT_EQ(zeravuratext::iS_load(&vm->object(), dev, t, std::int32_t(dev._iSis.size())), 0);
    EXPECT_EQ(dev._iSis.back().id, blockid::variable0 + 1);
}

TEST(ZeravuraText, OlderVersionsRead) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    zeravuratext::postloadprocessrequired = 0;
    // Version 100: every record starts with its name and always carries colours, type and category.
    image v100;
    v100.header(100, 1, 2);
    v100.str(u"n");
    v100.str(u"Attendre {V:1} secondes");
    v100.u32(blockid::wait);
    v100.u32(0x105080);
    v100.u32(0x19abff);
    v100.i32(zeravura::bt::regular);
    v100.i32(2);
    v100.links({-1, 0, 1, -1, -1, -1, -1, 5, 6});
    v100.i32(3);
    for (int k = 0; k < 3; ++k) {
        v100.str(k == 1 ? u"2,5" : u"");
        v100.i32(-1);
    }
    v100.str(u"old");
    v100.u32(0xFFF0001);
    v100.u32(1);
    v100.u32(2);
    v100.i32(zeravura::bt::regular);
    v100.i32(4);
    v100.links({0, 1, -1, -1, -1, -1, -1, 0, 0});
    v100.i32(0);
    _iS a;
    ASSERT_EQ(zeravuratext::iS_load(&vm->object(), a, v100.hex, 0), 0);
    ASSERT_EQ(a._iSis.size(), 2u);
    EXPECT_EQ(a._iVis[0].name, "n");
    EXPECT_EQ(a._iSis[0].values[1], "2,5");
    EXPECT_EQ(a._iSis[0].after, 1);
    EXPECT_EQ(a._iSis[1].name, "old");  // the stored name, not the palette's
    EXPECT_EQ(a._iSis[1].fcolor, 2u);
    EXPECT_EQ(zeravuratext::postloadprocessrequired, 0);

    // Version 101: ids only; names and looks come from the palette; an unknown id asks for the repair.
    image v101;
    v101.header(101, 0, 2);
    v101.u32(blockid::wait);
    v101.links({-1, 0, -1, -1, -1, -1, -1, 0, 0});
    v101.i32(3);
    for (int k = 0; k < 3; ++k) {
        v101.str(u"1");
        v101.i32(-1);
    }
    v101.u32(0xE000042);
    v101.links({-1, 0, -1, -1, -1, -1, -1, 0, 0});
    v101.i32(0);
    _iS b;
    ASSERT_EQ(zeravuratext::iS_load(&vm->object(), b, v101.hex, 0), 0);
    EXPECT_EQ(b._iSis[0].name, "Attendre {V:1} secondes");
    EXPECT_EQ(b._iSis[0].fcolor, 0x19abffu);
    EXPECT_EQ(b._iSis[1].name, "");
    EXPECT_EQ(b._iSis[1].cat, -1);
    EXPECT_EQ(zeravuratext::postloadprocessrequired, 10);

    // Version 102: variables and interface blocks carry their own name; no option positions.
    zeravuratext::postloadprocessrequired = 0;
    image v102;
    v102.header(102, 1, 2);
    v102.str(u"vitesse");
    v102.u32(blockid::variable0);
    v102.str(u"vitesse");
    v102.u32(0);
    v102.u32(0x1a8cff);
    v102.i32(zeravura::bt::value);
    v102.i32(6);
    v102.links({-1, 0, -1, -1, 1, 1, -1, 0, 0});
    v102.i32(1);
    v102.str(u"");
    v102.i32(-1);
    v102.u32(blockid::printconsole);
    v102.links({-1, 0, -1, -1, -1, -1, -1, 0, 0});
    v102.i32(2);
    v102.str(u"");
    v102.i32(-1);
    v102.str(u"");
    v102.i32(0);
    _iS c;
    ASSERT_EQ(zeravuratext::iS_load(&vm->object(), c, v102.hex, 0), 0);
    EXPECT_EQ(c._iSis[0].name, "vitesse");
    EXPECT_EQ(c._iSis[0].type, zeravura::bt::value);
    EXPECT_EQ(c._iSis[1].valuesblock[1], 0);
    EXPECT_EQ(c._iSis[1].name, "Afficher {V}");
    EXPECT_EQ(zeravuratext::postloadprocessrequired, 0);
}

TEST(ZeravuraText, OptionPositionsReadInTheCurrentLanguage) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    zeravuratext::postloadprocessrequired = 0;
    // An English program: key "space" stored at position 0 and "b" at 7.
    image img;
    img.header(103, 0, 2);
    img.u32(blockid::keypressed);
    img.links({-1, 0, -1, -1, -1, -1, -1, 0, 0});
    img.i32(3);
    img.str(u"");
    img.i32(-1);
    img.i32(-1);
    img.str(u"space");
    img.i32(0);
    img.i32(-1);
    img.str(u"");
    img.i32(-1);
    img.i32(-1);
    // A device block the palette does not know yet: its option waits for the repair.
    img.u32(0xE000007);
    img.links({-1, 0, -1, -1, -1, -1, -1, 0, 0});
    img.i32(2);
    img.str(u"");
    img.i32(-1);
    img.i32(-1);
    img.str(u"gauche");
    img.i32(2);
    img.i32(-1);
    _iS s;
    ASSERT_EQ(zeravuratext::iS_load(&vm->object(), s, img.hex, 0), 0);
    EXPECT_EQ(s._iSis[0].values[1], "espace");
    EXPECT_EQ(s._iSis[1].values[1], "#$#posoption=2");
    EXPECT_EQ(zeravuratext::postloadprocessrequired, 10);
    // The writer stores the position of the first equal option.
    _iS w;
    prog p{w};
    p.add(blockid::keypressed, {{1, "b"}});
    std::string t;
    zeravuratext::iS_save(w, t);
    image expect;
    expect.str(u"b");
    expect.i32(6);  // espace haut bas droite gauche a b: position 6
    EXPECT_NE(t.find(expect.hex), std::string::npos);
}

// An option's position is the first whole equal item of the list: empty items count, a text holding the
// separator or only the start of an item is none.
TEST(ZeravuraText, OptionPositionIsTheFirstWholeEqualItem) {
    const struct {
        const char* options;
        const char* text;
        std::int32_t at;
    } cases[] = {
        {"a;;b;a", "a", 0}, {"a;;b;a", "b", 2}, {"abc;ab", "ab", 1}, {"abc;ab", "abc", 0},
        {"a;b", "a;b", -1},  {"a;b;", "c", -1}, {"a;b", "", -1},     {"", "a", -1},
        {"x", "x", 0},       {";x", "x", 1},    {"ab", "abc", -1},   {"(édition...);mbot#2;mbot#10", "mbot#10", 2},
    };
    // Long lists (a scene's device list) are looked up by an index of their items: the same answers.
    std::string filler = "f0";
    for (int i = 1; i < 100; ++i) filler += ";f" + std::to_string(i);
    for (const auto& c : cases) {
        EXPECT_EQ(zeravuratext::optionposition(c.options, c.text), c.at) << c.options << " / " << c.text;
        const std::string longer = filler + ";" + c.options;
        EXPECT_EQ(zeravuratext::optionposition(longer, c.text), c.at < 0 ? -1 : c.at + 100) << c.options;
        EXPECT_EQ(zeravuratext::optionposition(longer, "f7"), 7);
    }
}

// A label's parts and their options, read in place, are those zeravura's parser cuts, odd labels included.
TEST(ZeravuraText, PartOptionsAreTheParsersParts) {
    for (const char* name :
         {"Envoyer {V} vers {V[a;b;c]}", "{V[x;y]:x} fin", "texte", "", "{B} et {B}", "Pour toujours{2:^}",
          "{V[a;b}", "{V[a]b]}", "{V[a}b]}", "{X} {V[q]}", "a {V[p] b", "{}", "{V}{V[]}{V[;]:}", "}{V[z]}{",
          "{V:3}{2}{B", "{V[(édition...);mbot$SHARP$1;sphere$SHARP$1]}"}) {
        const std::vector<_iSu> parts = zeravura::parseblockname(name);
        const std::vector<std::string_view> options = zeravuratext::partoptions(name);
        ASSERT_EQ(options.size(), parts.size()) << name;
        for (std::size_t k = 0; k < parts.size(); ++k) EXPECT_EQ(options[k], parts[k].options) << name << " " << k;
    }
}

// The lists of a label, kept by the text the label shares with its copies, are those of that text: for
// labels made one after another where dropped ones lived, for copies of one label, and for the same text
// in a label of its own.
TEST(ZeravuraText, ListsKeptByTheirLabelAreThoseOfItsText) {
    for (int round = 0; round < 8; ++round) {
        const char c = char('a' + round);
        std::string list = "(édition...)";
        for (int i = 0; i < 300; ++i) list += ";" + std::string(1, c) + std::to_string(i);  // long: indexed
        const blocklabel label("Envoyer {V} vers {V[" + list + "]}");
        const blocklabel copy = label;  // as a loaded block shares its palette block's label
        const blocklabel own(label.str());
        for (const blocklabel* l : {&copy, &own, &label}) {
            const auto parts = zeravuratext::partsof(*l);
            ASSERT_EQ(parts->options, zeravuratext::partoptions(label.str())) << round;
            ASSERT_EQ(parts->options.size(), 4u);
            for (const std::string& v : {std::string(1, c) + "0", std::string(1, c) + "299", std::string(1, c) + "300",
                                         std::string(1, char(c + 1)) + "5", std::string("(édition...)")}) {
                const std::int32_t kept = zeravuratext::optionposition(parts->options[3], v, parts->owner);
                EXPECT_EQ(kept, zeravuratext::optionposition(std::string(parts->options[3]), v)) << round << " " << v;
            }
        }
    }
}

TEST(ZeravuraText, RepairResolvesLateDeviceBlocksAndKeepsUnknownOnes) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    _iS s;
    _iSi late;
    late.id = 0xE000003;
    late.values = {"", "#$#posoption=1", "x"};
    late.valuesblock = {-1, -1, -1};
    s._iSis.push_back(late);
    _iSi unknown;
    unknown.id = 0xE000009;
    s._iSis.push_back(unknown);
    _iSi wait = block(blockid::wait);
    s._iSis.push_back(wait);
    EXPECT_EQ(zeravuratext::repairprogram(s, &vm->object()), 2);
    EXPECT_EQ(s._iSis.size(), 3u);
    // The device's parts arrive: its palette now declares the block.
    sc.host(vm)->paldef = "Moteur#2#ff0000";
    sc.host(vm)->blockdef = "regular#2#e000003#Tourner {V[gauche;droite]} {V}#000000#ff0000";
    EXPECT_EQ(zeravuratext::repairprogram(s, &vm->object()), 1);
    EXPECT_EQ(s._iSis[0].name, "Tourner {V[gauche;droite]} {V}");
    EXPECT_EQ(s._iSis[0].fcolor, 0xff0000u);
    EXPECT_EQ(s._iSis[0].values[1], "droite");
    EXPECT_EQ(s._iSis[0].values[2], "x");
    EXPECT_EQ(s._iSis[1].name, "");  // still unknown, still there
}

TEST(ZeravuraText, DamagedTextsAreRejectedAndAddNothing) {
    scene sc;
    interpretor* vm = sc.device("Robot");
    _iS s = fixture();
    std::string good;
    zeravuratext::iS_save(s, good);
    _iS target = fixture();
    const std::size_t before = target._iSis.size();
    // Every truncation gives an error, never a crash, and leaves the program as it was.
    for (std::size_t len = 0; len < good.size(); len += 2) {
        std::int32_t r = zeravuratext::iS_load(&vm->object(), target, good.substr(0, len), 0);
        ASSERT_LT(r, 0) << len;
        ASSERT_EQ(target._iSis.size(), before);
    }
    EXPECT_EQ(zeravuratext::iS_load(nullptr, target, "5b00" + good.substr(4), 0), zeravuratext::ERR_MAGIC);
    EXPECT_EQ(zeravuratext::iS_load(nullptr, target, good.substr(0, 40) + "zz", 0), zeravuratext::ERR_HEX);

    struct damaged {
        const char* what;
        std::function<void(image&)> build;
        std::int32_t code;
    };
    const damaged cases[] = {
        {"link past the image",
         [](image& i) {
             i.header(103, 0, 1);
             i.u32(blockid::wait);
             i.links({-1, 0, 5, -1, -1, -1, -1, 0, 0});
             i.i32(0);
         },
         zeravuratext::ERR_INDEX},
        {"link below -1",
         [](image& i) {
             i.header(103, 0, 1);
             i.u32(blockid::wait);
             i.links({-7, 0, -1, -1, -1, -1, -1, 0, 0});
             i.i32(0);
         },
         zeravuratext::ERR_INDEX},
        {"plugged block past the image",
         [](image& i) {
             i.header(103, 0, 1);
             i.u32(blockid::printconsole);
             i.links({-1, 0, -1, -1, -1, -1, -1, 0, 0});
             i.i32(1);
             i.str(u"");
             i.i32(-1);
             i.i32(1);
         },
         zeravuratext::ERR_INDEX},
        {"huge block count",
         [](image& i) { i.header(103, 0, 0x7FFFFFFF); },
         zeravuratext::ERR_COUNT},
        {"negative variable count",
         [](image& i) { i.header(103, -1, 0); },
         zeravuratext::ERR_COUNT},
        {"huge string",
         [](image& i) {
             i.header(103, 1, 0);
             i.u32(0x40000000);
         },
         zeravuratext::ERR_TRUNCATED},
        {"huge value count",
         [](image& i) {
             i.header(103, 0, 1);
             i.u32(blockid::wait);
             i.links({-1, 0, -1, -1, -1, -1, -1, 0, 0});
             i.i32(0x10000000);
         },
         zeravuratext::ERR_COUNT},
        {"future version", [](image& i) { i.header(104, 0, 0); }, zeravuratext::ERR_VERSION},
    };
    for (const damaged& d : cases) {
        SCOPED_TRACE(d.what);
        image i;
        d.build(i);
        EXPECT_EQ(zeravuratext::iS_load(nullptr, target, i.hex, 0), d.code);
        EXPECT_EQ(target._iSis.size(), before);
    }
}

TEST(ProgramCopy, DuplicateSharesNothing) {
    _iS empty;
    _iS e2 = display::duplicate(empty);
    EXPECT_TRUE(e2._iSis.empty());
    EXPECT_TRUE(e2._iVis.empty());
    _iS s = fixture();
    s.runing = 1;
    s.optionlangfixed = 1;
    s._iSis[3].pcvalues = {3, 0, 4.5};
    _iS c = display::duplicate(s);
    EXPECT_EQ(c.runing, 1);
    EXPECT_EQ(c.optionlangfixed, 1);
    c._iSis[3].values[0] = "99";
    c._iSis[3].valuesblock[0] = 5;
    c._iSis[3].pcvalues[0] = 99;
    c._iVis[0].name = "changed";
    c._iVis.push_back({});
    EXPECT_EQ(s._iSis[3].values[0], "3");
    EXPECT_EQ(s._iSis[3].valuesblock[0], -1);
    EXPECT_EQ(s._iSis[3].pcvalues[0], 3);
    EXPECT_EQ(s._iVis[0].name, "x");
    EXPECT_EQ(s._iVis.size(), 2u);
}

TEST(ProgramCopy, PreviewMarksTheBlockAndEverythingUnderIt) {
    _iS s = fixture();
    // Mark from the forever (block 1): the if-else, its branches, the plugged blocks; not the start.
    display::propagetepreview(s, 1);
    std::vector<int> marked;
    for (std::size_t i = 0; i < s._iSis.size(); ++i)
        if (s._iSis[i].preview) marked.push_back(int(i));
    EXPECT_EQ(marked, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // A damaged cycle of links ends.
    _iS loop;
    prog p{loop};
    p.add(blockid::wait);
    p.add(blockid::wait);
    p.below(0, 1);
    loop._iSis[1].after = 0;
    display::propagetepreview(loop, 1);
    EXPECT_EQ(loop._iSis[0].preview, 1);
}

}  // namespace
