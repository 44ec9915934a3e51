// The ".aso" reader against files written by tools/mkaso.py.
#include <gtest/gtest.h>

#include <optional>

#include "circuits/schematic/asi.h"
#include "circuits/schematic/asi_battery.h"
#include "circuits/schematic/asi_contact.h"
#include "circuits/schematic/asi_led.h"
#include "circuits/schematic/asi_light.h"
#include "circuits/schematic/asi_mot.h"
#include "circuits/schematic/asi_virtuallink.h"
#include "engine/core/log.h"
#include "helpers.h"

using namespace asics;
using namespace schematictest;

namespace {

// Builds small files from JSON descriptions with mkaso, loads them into an asi engine through load
// or AddObject, and compares the result with the description. One object number ties the engine's
// parts together: the object in asiobjs, its bytes in acodata, its "//ASIITEM___n:" lines in txt
// and its entry in grouplist. Several tests walk the raw file bytes beside the loaded engine, so
// they depend on the record layout. The last tests use no file and work on blocks, text lookup and
// text decoding directly. Engines are local to a test, but the log is shared, so tests that search
// it clear it first.
const char* five = R"({"records": [
  {"class": "battery.aco", "number": 0, "fields": {"posx": 3, "posy": 4, "tension": 9.0}},
  {"class": "light.aco", "number": 1, "fields": {"posx": 10, "posy": 4, "model": 0}},
  {"class": "virtualco.aco", "number": 2, "group": 7, "fields": {"posx": 2, "posy": 5, "symbol": "a"}},
  {"class": "contact.aco", "number": 3, "group": 7, "fields": {"posx": 20, "posy": 4, "model": 4}},
  {"class": "diode.aco", "number": 4, "extra": 12, "fields": {"posx": 30, "posy": 6, "model": 2}}]})";

// The cast gives null when object n is of another class, so comparing the result with nullptr also
// tests which class the reader created for a record.
template <class T>
T* as(asi& e, int n) {
    return dynamic_cast<T*>(e.object(n));
}

}  // namespace

// The numbers in a file are not kept: an item gets the engine's next number. The first file fills
// 0 to 4, so item 12 of the second becomes 5, in its text keys as well as in the object list.
TEST(AsoReader, MergedFilesRenumberTheirItems) {
    asi e;
    auto a = mkaso("five", five);
    auto b = mkaso("item12", R"({"records": [{"class": "light.aco", "number": 12, "fields": {"posx": 7, "model": 3}}]})");
    ASSERT_EQ(load(e, {a, b}), 1);
    ASSERT_EQ(e.asiobjs.size(), 6u);
    ASSERT_NE(as<asi_light>(e, 5), nullptr);
    EXPECT_EQ(as<asi_light>(e, 5)->model___, 3);
    EXPECT_EQ(e.txt.lines()[0], "//ASIHEADER:NOBJECTS=6");
    EXPECT_EQ(e.getvalue("//ASIITEM___5:ACO="), "light.aco");
    // The old key has to be gone as well, or a lookup by number would still find the item under
    // the number its file gave it.
    EXPECT_FALSE(e.getvalue("//ASIITEM___12:ACO="));
    // Records: the extra block of record 4 is skipped, groups of this call become lists.
    ASSERT_NE(as<asi_led>(e, 4), nullptr);
    EXPECT_EQ(as<asi_led>(e, 4)->model___, 2);
    ASSERT_EQ(e.grouplist.size(), 1u);
    // The list holds object numbers, not the group number: records 2 and 3 both carry group 7, and
    // the 7 itself does not appear.
    EXPECT_EQ(e.grouplist[0], (std::vector<int>{2, 3}));
    EXPECT_FLOAT_EQ(as<asi_battery>(e, 0)->tension___, 9.0f);
    EXPECT_EQ(as<asi_virtuallink>(e, 2)->getvconnexion___(1).size(), 0u);
    // Moved to the origin: smallest x and y of the added objects are 0.
    std::int32_t x, y, r, minx = 99, miny = 99;
    // Covers the first file's objects 0 to 4. Their x values 3, 10, 2, 20, 30 and y values 4, 4,
    // 5, 4, 6 have the minima 2 and 4, so the battery at (3, 4) ends at (1, 0).
    for (int o = 0; o < 5; ++o) {
        ASSERT_TRUE(e.GetObjectPos(o, x, y, r));
        minx = std::min(minx, x), miny = std::min(miny, y);
    }
    EXPECT_EQ(minx, 0);
    EXPECT_EQ(miny, 0);
    ASSERT_TRUE(e.GetObjectPos(0, x, y, r));
    EXPECT_EQ(x, 1);  // 3 - 2
    EXPECT_EQ(y, 0);
}

// Both files use the numbers 0 and 1. The second file's pair moves to 2 and 3, and the two headers
// become one whose count is the sum, 2 + 2 = 4.
TEST(AsoReader, TwoFilesNumberedFromZeroMerge) {
    const char* two = R"({"records": [{"class": "battery.aco", "number": 0}, {"class": "light.aco", "number": 1}]})";
    auto a = mkaso("twoa", two), b = mkaso("twob", two);
    asi e;
    ASSERT_EQ(load(e, {a, b}), 1);
    EXPECT_EQ(e.txt.lines()[0], "//ASIHEADER:NOBJECTS=4");
    ASSERT_EQ(e.asiobjs.size(), 4u);
    EXPECT_EQ(e.getvalue("//ASIITEM___2:ACO="), "battery.aco");
    EXPECT_EQ(e.getvalue("//ASIITEM___3:ACO="), "light.aco");
    int headers = 0;
    // With position 0, rfind can match at the start of the line alone, so this is a prefix test.
    // The bool adds 1 for a header line.
    for (auto& l : e.txt.lines()) headers += l.rfind("//ASIHEADER:", 0) == 0;
    EXPECT_EQ(headers, 1);
}

TEST(AsoReader, ShortImagesKeepDefaultsAndEmptyImagesHaveNoExtraBlock) {
    // 16 bytes of a battery image: position and modifier read, the rest of the defaults stay.
    auto a = mkaso("short", R"({"records": [{"class": "battery.aco", "imagebytes": 16,
        "fields": {"posx": 5, "posy": 6, "rotation": 1, "largeur": 44, "tension": 12.0}},
        {"class": "light.aco", "block": false, "lines": ["//ASIITEM___1:NOTE=x"]}]})");
    asi e;
    ASSERT_EQ(load(e, {a}), 1);
    auto* b = as<asi_battery>(e, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->rotation___, 1);
    EXPECT_EQ(b->largeur___, 44u);
    // posx, posy, rotation and largeur take four bytes apiece and fill the 16 bytes. hauteur comes
    // after the cut and keeps its default 80, and the 12.0 given for tension is cut off too,
    // leaving 4.5.
    EXPECT_EQ(b->hauteur___, 80u);
    EXPECT_FLOAT_EQ(b->tension___, 4.5f);
    auto* l = as<asi_light>(e, 1);
    ASSERT_NE(l, nullptr);
    // A record without a block still creates its object, with the class defaults, and its text
    // lines are still taken in.
    EXPECT_EQ(l->largeur___, 70u);
    EXPECT_EQ(e.getvalue("//ASIITEM___1:NOTE="), "x");
}

// Such files hold text alone: the ACO line in it names the class of the one object to create, and
// that object is numbered like one from a record.
TEST(AsoReader, OldVersionsAndUntaggedFilesAreOneObjectsText) {
    auto old = mkaso("old", R"({"version": 28673, "text": ["//ASIHEADER:NOBJECTS=1", "//ASIITEM___0:ACO=light.aco"]})");
    auto bare = mkaso("bare", R"({"tagged": false, "text": ["//ASIITEM___3:ACO=battery.aco", "no marker here"]})");
    asi e;
    ASSERT_EQ(load(e, {old}), 1);
    ASSERT_EQ(e.asiobjs.size(), 1u);
    EXPECT_NE(as<asi_light>(e, 0), nullptr);
    ASSERT_EQ(load(e, {bare}), 1);
    ASSERT_EQ(e.asiobjs.size(), 2u);
    EXPECT_NE(as<asi_battery>(e, 1), nullptr);
    // The header and one ACO line per object make three. The line without a marker is dropped, and
    // item 3 of the untagged file is stored as item 1.
    EXPECT_EQ(e.txt.size(), 3u);
    // The same untagged bytes as a buffer have no file to be read from.
    auto bytes = readall(bare);
    std::vector<int> num;
    int n = 0;
    // Without the tag the reader has to go back to the file by its name, and a null name gives it
    // nothing to open, so the call answers 0.
    EXPECT_EQ(e.AddObject(nullptr, &bytes, num, n), 0);
}

// Reading stops at the second record, so the third, a valid light, is not created. The light
// before the failure stays in the engine.
TEST(AsoReader, UnknownClassStopsWithEarlierObjectsKept) {
    eng::Log::clear();
    auto f = mkaso("unknown", R"({"records": [{"class": "light.aco"}, {"class": "Foo.aco"}, {"class": "light.aco"}]})");
    asi e;
    EXPECT_EQ(load(e, {f}), 0);
    EXPECT_TRUE(eng::Log::contains("unknown Foo.aco"));
    EXPECT_EQ(e.readerror, "unknown Foo.aco");
    EXPECT_EQ(e.asiobjs.size(), 1u);
    EXPECT_EQ(e.GetObjectNumber(), 2);  // the record's number was handed out
    // Every operation checks the number it is given.
    asivalue v;
    // Number 1 is below GetObjectNumber() but has no object behind it, since asiobjs holds one
    // entry. Code that runs up to the object number must therefore allow for a missing object.
    EXPECT_FALSE(e.getprop(1, 5, v));
    EXPECT_EQ(e.tovoltaris(), 0);
    asirecorder rec;
    // There is no value to compare here: the pass has to get over the number without an object and
    // return.
    e.loop(&rec, 0, 0, false, false);
}

// Covers which text lines are kept and how they change. A line needs an item marker to survive:
// the header without "=" and the plain line are both dropped, while a bare "//ASIITEM___" stays as
// it is.
TEST(AsoReader, RenumberingRules) {
    auto f = mkaso("renumber", R"({"records": [{"class": "light.aco", "number": 4, "lines": [
        "//ASIITEM___4:LINK=//ASIITEM___$", "//ASIITEM___", "//ASIHEADER:NOBJECTS", "plain line",
        "//ASIITEM___4:NAME=caf\u00e9"]}]})");
    asi e;
    // The count in the header decides the next number, although the engine has no objects yet.
    // With 2 here, the file's item 4 becomes item 2 and the header goes to 3.
    e.txt.append("//ASIHEADER:NOBJECTS=2");
    ASSERT_EQ(load(e, {f}), 1);
    // The line ending in "$" gives two lines: one with its own number changed and the "$" kept,
    // then a copy where the "$" is replaced by the new number 2.
    std::vector<std::string> want = {"//ASIHEADER:NOBJECTS=3", "//ASIITEM___2:ACO=light.aco",
                                     "//ASIITEM___2:LINK=//ASIITEM___$", "//ASIITEM___2:LINK=//ASIITEM___2",
                                     "//ASIITEM___", "//ASIITEM___2:NAME=caf\xC3\xA9"};
    EXPECT_EQ(e.txt.lines(), want);
    EXPECT_EQ(e.asiobjs.size(), 1u);
}

TEST(AsoReader, DamagedFilesAnswerZeroAndKeepWhatWasRead) {
    auto good = readall(mkaso("three", R"({"records": [{"class": "battery.aco"}, {"class": "light.aco", "extra": 4},
        {"class": "contact.aco"}]})"));
    // Every truncation: no crash, never more objects than records, a message when it fails.
    for (std::size_t n = 0; n <= good.size(); ++n) {
        // The cut is passed as a buffer with no file name, so what is read can come from these n
        // bytes alone.
        eng::Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        asi e;
        std::vector<int> num;
        int added = 0;
        int r = e.AddObject(nullptr, &cut, num, added);
        EXPECT_LE(e.asiobjs.size(), 3u);
        // The file header takes 21 bytes. A failure from there on happens inside a record, and its
        // message must say which one; shorter cuts fail before any record starts.
        if (r == 0 && n >= 21) {
            EXPECT_NE(e.readerror.find("record "), std::string::npos) << n;
        }
        if (n == good.size()) {
            EXPECT_EQ(r, 1);
        }
    }
    // n past the end of the second record: the first object stays.
    eng::Bytes bad = good;
    // Offset of the first record's text length: 21 bytes of header, 4 before the image length, 4
    // for that length and 1576 for the battery image, 1605 in all. It holds while the battery
    // block keeps that size.
    std::size_t second = 21 + 4 + 4 + 1576;
    std::uint32_t t = std::uint32_t(bad[second]) | std::uint32_t(bad[second + 1]) << 8;
    // The text length takes 4 bytes and t bytes of text follow, so this is where the second record
    // starts. Its image length sits 4 bytes further on.
    std::size_t rec2 = second + 4 + t;
    // Little-endian 0x7FFFFFFF, the largest positive 32-bit signed value. It passes a test for
    // negative lengths, so the reader must compare it with the bytes that are left.
    bad[rec2 + 4] = 0xFF, bad[rec2 + 5] = 0xFF, bad[rec2 + 6] = 0xFF, bad[rec2 + 7] = 0x7F;
    asi e;
    std::vector<int> num;
    int added = 0;
    EXPECT_EQ(e.AddObject(nullptr, &bad, num, added), 0);
    EXPECT_EQ(e.asiobjs.size(), 1u);
    // Records are counted from 0 in the message, and the offset is that of the record's start, not
    // of the bad length inside it.
    EXPECT_EQ(e.readerror, "record 1 at offset " + std::to_string(rec2) + ": the block runs past the end");
}

TEST(AsoReader, ReadObjectsEndUnselectedAndStartedWhetherTheyMoveOrNot) {
    // Objects already at the origin skip the move, and the last pass skips objects it has nothing for:
    // the classes with an init___ of their own still start, and every object ends unselected.
    for (std::string x : {"0", "5"}) {
        std::string json = R"({"records": [
          {"class": "light.aco", "fields": {"posx": X, "model": 6, "resistance": 5, "selectionne": 1}},
          {"class": "light.aco", "fields": {"posx": X, "model": 3, "resistance": 5, "selectionne": 1}},
          {"class": "mot.aco", "fields": {"posx": X, "model": 1, "seuilmotor": 1, "selectionne": 1}},
          {"class": "virtualco.aco", "fields": {"posx": X, "selectionne": 1}}]})";
        // X stands for a number that changes per pass. The loop ends because the digits put in
        // contain no X, and the field names use a small x.
        for (std::size_t at; (at = json.find('X')) != std::string::npos;) json.replace(at, 1, x);
        asi e;
        ASSERT_EQ(load(e, {mkaso("started" + x, json)}), 1);
        // The file says 5 for both lights, so these values show that the start ran after the
        // fields were read: model 6 gets 0 and model 3 gets 1e11. The motor's threshold of 1 is
        // replaced in the same way.
        EXPECT_EQ(as<asi_light>(e, 0)->resistance___, 0.0f) << x;
        EXPECT_EQ(as<asi_light>(e, 1)->resistance___, 1e11f) << x;
        EXPECT_EQ(as<asi_mot>(e, 2)->seuilmotor___, 200.0) << x;
        EXPECT_EQ(as<asi_mot>(e, 2)->seuilminimotor___, 40.0) << x;
        for (int o = 0; o < 4; ++o) {
            std::int32_t px, py, r;
            ASSERT_TRUE(e.GetObjectPos(o, px, py, r));
            EXPECT_EQ(px, 0) << x << " " << o;
            EXPECT_FALSE(e.IsSelectedObject(o)) << x << " " << o;
        }
    }
}

// 9999 is the highest group accepted. A number outside the range costs the object its group but
// not its place: all four lights load, and the call still answers 1.
TEST(AsoReader, GroupsOutOfRangeAreNone) {
    eng::Log::clear();
    auto f = mkaso("groups", R"({"records": [{"class": "light.aco", "group": 10000}, {"class": "light.aco", "group": -2},
        {"class": "light.aco", "group": 9999}, {"class": "light.aco", "group": 9999}]})");
    asi e;
    ASSERT_EQ(load(e, {f}), 1);
    ASSERT_EQ(e.grouplist.size(), 1u);
    EXPECT_EQ(e.grouplist[0], (std::vector<int>{2, 3}));
    EXPECT_TRUE(eng::Log::contains("group 10000 is out of range"));
    EXPECT_TRUE(eng::Log::contains("group -2 is out of range"));
    // Equal group numbers in two calls are two groups.
    ASSERT_EQ(load(e, {f}), 1);
    // The second call adds objects 4 to 7, and its two lights of group 9999 get a list of their
    // own instead of joining the first call's.
    EXPECT_EQ(e.grouplist.size(), 2u);
}

TEST(AsoReader, ManyRecordsAndTheEngineLimit) {
    std::string recs;
    for (int i = 0; i < 300; ++i) recs += std::string(i ? "," : "") + R"({"class": "virtualco.aco", "fields": {"posx": )" + std::to_string(i) + "}}";
    auto f = mkaso("many", "{\"records\": [" + recs + "]}");
    asi e;
    std::vector<int> num;
    int added = 0;
    ASSERT_EQ(e.AddObject(&f, nullptr, num, added), 1);
    EXPECT_EQ(added, 300);
    EXPECT_EQ(num.size(), 300u);
    EXPECT_EQ(e.asiobjs.size(), 300u);
    // A full engine refuses at the start.
    e.SetObjectNumber(asi::MAXASIOBJECT);
    EXPECT_EQ(e.AddObject(&f, nullptr, num, added), 0);
    EXPECT_EQ(added, 0);
    // One record more than the engine holds: the first 10000 are read and kept, the last one refused.
    std::string big;
    // The "<=" makes the one record too many. Objects lie on a grid 500 wide that starts at (0,
    // 0), so moving to the origin would not change their positions.
    for (int i = 0; i <= asi::MAXASIOBJECT; ++i)
        big += std::string(i ? "," : "") + R"({"class": "virtualco.aco", "fields": {"posx": )" + std::to_string(i % 500) +
               R"(, "posy": )" + std::to_string(i / 500) + "}}";
    auto g = mkaso("toomany", "{\"records\": [" + big + "]}");
    asi full;
    num.clear();
    EXPECT_EQ(full.AddObject(&g, nullptr, num, added), 0);
    EXPECT_EQ(added, asi::MAXASIOBJECT);
    EXPECT_EQ(full.asiobjs.size(), std::size_t(asi::MAXASIOBJECT));
    EXPECT_EQ(full.objectnumber(), asi::MAXASIOBJECT);
    EXPECT_NE(full.readerror.find("full"), std::string::npos) << full.readerror;
    std::int32_t x, y, r;
    ASSERT_TRUE(full.GetObjectPos(asi::MAXASIOBJECT - 1, x, y, r));
    // The last object kept is 9999: 9999 % 500 = 499 and 9999 / 500 = 19.
    EXPECT_EQ(x, 499);
    EXPECT_EQ(y, 19);
}

// Pole counts and positions come from the file unchecked by mkaso, so the engine must bound them
// itself. The last two records lie at opposite ends of the 32-bit range, where a difference such
// as 2147483647 - (-2147483648) does not fit in 32 signed bits.
TEST(AsoReader, PoleCountsAndCellsFromOutsideStayInRange) {
    auto f = mkaso("poles", R"({"records": [{"class": "contact.aco", "fields": {"ncontact": 1000, "model": 12}},
        {"class": "contact.aco", "fields": {"ncontact": 4294967295}},
        {"class": "contact.aco", "fields": {"ncontact": 0}},
        {"class": "contact.aco", "fields": {"posx": -2147483648, "posy": 2147483647, "rotation": -1}},
        {"class": "contact.aco", "fields": {"posx": 2147483647, "posy": -2147483648, "rotation": 2147483647}}]})");
    asi e;
    ASSERT_EQ(load(e, {f}), 1);
    // These arrays hold 128 points, which is the most getmatrixconnexions may write. Model 12 has
    // three points per pole, so 128 poles would give 384.
    std::int32_t xs[128], ys[128], ks[128];
    int n = 0;
    e.getmatrixconnexions(0, n, xs, ys, ks);
    EXPECT_EQ(n, 128);  // 128 poles of three points: the first 128 points
    e.getmatrixconnexions(1, n, xs, ys, ks);
    EXPECT_EQ(n, 128);
    e.getmatrixconnexions(2, n, xs, ys, ks);
    EXPECT_EQ(n, 2);  // no pole given: one
    EXPECT_EQ(as<asi_contact>(e, 0)->poles(), 128);
    e.tovoltaris();
    asirecorder rec;
    e.loop(&rec, 0, 0, false, false);
    e.gotorunmode();
    e.loop(&rec, 100, 100, true, true);
}

TEST(AsoReader, EveryFieldReadsBackAndWritesTheSameBytes) {
    // Distinct values in every field of every class; the block written back equals the file's image.
    const char* all = R"({"records": [
      {"class": "alim0v.aco", "fields": {"posx": 1, "posy": 2, "rotation": 3, "largeur": 4, "hauteur": 5, "selectionne": 0,
        "desi": "d", "ref": "r", "fourni": "f", "scsymbol": "s", "delta": 1.5, "num": 7, "shortcircuit": 8}},
      {"class": "alim24v.aco", "fields": {"delta": -2.25, "num": 9}},
      {"class": "battery.aco", "fields": {"tension": 12.5, "delta": 0.125, "shortcircuit": true, "desi": "B"}},
      {"class": "contact.aco", "fields": {"symbol": "S1", "model": 13, "instance": 2, "value": 2, "num": 3, "dummy1": 4,
        "dummy2": 5, "quickread": 6, "ncontact": 2, "_etat1": [1, 0, 1], "_etat2": [0, 1], "_etat3": [1], "tempo": 0.5,
        "valtempo": 11, "tempolancee": 12, "tempofinie": 13, "lastvalue": 14, "valtempo2": 15, "tempolancee2": 16,
        "tempofinie2": 17, "lastvalue2": 18, "sens": 19, "desi": "x", "ref": "y", "fourni": "z", "initialstate": 20,
        "_etat4": [3, 4], "resistance": 1.25, "intensity": 2.5, "shortcircuit": 21, "pagenum": 22}},
      {"class": "diode.aco", "fields": {"model": 1, "truecolor": 1, "falsecolor": 2, "etat1": 3, "etat2": 4,
        "seuiltension": 5.5, "desi": "a", "ref": "b", "fourni": "c", "fetat1": 6.5, "color": 7, "unit": 8,
        "remplissage": 9, "destroyed": true}},
      {"class": "light.aco", "fields": {"etat": 1, "posx": 2, "posy": 3, "rotation": 4, "largeur": 5, "hauteur": 6,
        "etat1": 7, "etat2": 8, "color": 9, "desi": "q", "ref": "w", "fourni": "e", "model": 7, "fetat1": 1.5,
        "symbol": "L", "instance": 10, "num": 11, "lastlightstate": 12, "lightstate": 13, "resistance": 47.5,
        "intensity": 0.25, "intensitywritetime": 14, "lasttimeon": 15, "capacitor": 0.5, "inductor": 2.5, "ddp": 3.5}},
      {"class": "mot.aco", "fields": {"symbol": "M", "model": 3, "instance": 1, "num": 2, "etat": 3, "moteurpos": 4,
        "lastmoteurpos": 5, "moteursens": 6, "moteurangle": 7.5, "desi": "m", "ref": "n", "fourni": "o",
        "seuilmotor": 8.5, "seuilminimotor": 9.5, "speed": 10.5, "resistance": 11.5, "intensity": 12.5}},
      {"class": "virtualco.aco", "fields": {"symbol": "link", "instance": 1, "num": 2, "displaysymbol": 1,
        "color": 4278190335, "realfloat": 3, "obj": 4, "con": 5, "fvalue": 6.5, "linkedsymbol": "other",
        "linkedobject": 7, "shortcircuit": 8, "intensity": 9.5}}]})";
    auto path = mkaso("allfields", all);
    auto bytes = readall(path);
    asi e;
    std::vector<int> num;
    int added = 0;
    ASSERT_EQ(e.AddObject(&path, nullptr, num, added), 1);
    std::size_t pos = 21;
    for (std::size_t o = 0; o < e.asiobjs.size(); ++o) {
        pos += 4;
        // Reads three of the four length bytes, enough for an image below 16 MB; the text length
        // further down reads two. The walk has no step for an extra block, so no record in this
        // list may have one.
        std::uint32_t n = std::uint32_t(bytes[pos]) | std::uint32_t(bytes[pos + 1]) << 8 | std::uint32_t(bytes[pos + 2]) << 16;
        pos += 4;
        eng::Bytes image(bytes.begin() + std::ptrdiff_t(pos), bytes.begin() + std::ptrdiff_t(pos + n));
        pos += n;
        std::uint32_t t = std::uint32_t(bytes[pos]) | std::uint32_t(bytes[pos + 1]) << 8;
        pos += 4 + t;
        // Fresh object from the image, so the reader's moves and init do not enter the comparison.
        asi one;
        // The engine was empty before the load, so record o became item o, and its ACO line gives
        // the class name to create.
        int k = one.addobject(*e.getvalue("//ASIITEM___" + std::to_string(o) + ":ACO="));
        ASSERT_EQ(k, 0);
        asiobj& s = *one.asiobjs[0];
        ASSERT_EQ(s.block.size(), n) << s.classname();
        std::copy(image.begin(), image.end(), s.block.begin());
        // false takes the fields from the block, true writes them back into it.
        s.validatedata___(false);
        // Wipes the image from the block before it is written again. A byte that the write misses
        // would stay 0xEE and fail the comparison, instead of matching because it was still there.
        std::fill(s.block.begin(), s.block.end(), 0xEE);
        s.validatedata___(true);
        EXPECT_EQ(eng::Bytes(s.block.begin(), s.block.end()), image) << s.classname();
    }
    auto* c = as<asi_contact>(e, 3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(asiobj::tostr(c->symbol___), "S1");
    EXPECT_EQ(c->_etat4___[1], 4);
    EXPECT_EQ(c->pagenum___, 22);
    EXPECT_DOUBLE_EQ(c->tempo___, 0.5);
    auto* l = as<asi_light>(e, 5);
    ASSERT_NE(l, nullptr);
    EXPECT_FLOAT_EQ(l->ddp___, 3.5f);
    EXPECT_EQ(l->etat___, 1);
    asivalue v;
    // Reads the same symbol by object and property number: property 10 of the virtual link, object
    // 7.
    ASSERT_TRUE(e.getprop(7, 10, v));
    EXPECT_EQ(v.s, "link");
}

TEST(AsoReader, LoadedBlocksHoldTheFileImages) {
    // Each loaded block is its record's image byte for byte (block sizes that are no multiple of 16, an
    // extra block after one); a short image keeps the defaults after it.
    auto path = mkaso("blocks", R"({"records": [
      {"class": "virtualco.aco", "fields": {"posx": 1, "symbol": "a", "linkedsymbol": "b", "intensity": 9.5}},
      {"class": "battery.aco", "extra": 4, "fields": {"tension": 12.5, "shortcircuit": true, "fourni": "f"}},
      {"class": "contact.aco", "fields": {"symbol": "S1", "ncontact": 2, "_etat4": [3, 4], "pagenum": 22}},
      {"class": "diode.aco", "fields": {"model": 1, "destroyed": true}},
      {"class": "light.aco", "fields": {"model": 7, "ddp": 3.5}},
      {"class": "battery.aco", "imagebytes": 16, "fields": {"posx": 5, "posy": 6}}]})");
    auto bytes = readall(path);
    asi e;
    std::vector<int> num;
    int added = 0;
    ASSERT_EQ(e.AddObject(&path, nullptr, num, added), 1);
    ASSERT_EQ(e.asiobjs.size(), 6u);
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more shifted by 24 would reach the sign bit.
    auto le = [&](std::size_t p) {
        return std::uint32_t(bytes[p]) | std::uint32_t(bytes[p + 1]) << 8 | std::uint32_t(bytes[p + 2]) << 16 | std::uint32_t(bytes[p + 3]) << 24;
    };
    std::size_t pos = 21;
    for (std::size_t o = 0; o < e.asiobjs.size(); ++o) {
        std::uint32_t n = le(pos + 4);
        pos += 8;
        const std::span<std::uint8_t> block = e.acodata[o];
        // acodata and the object must refer to the same memory, not to equal copies, so that a
        // change through one is seen through the other.
        ASSERT_EQ(block.data(), e.asiobjs[o]->block.data());
        ASSERT_EQ(block.size(), e.asiobjs[o]->block.size());
        // For a short image, n is below the block size and the expected bytes stop at n; the last
        // battery gives 16. The rest is filled in from a fresh object below.
        eng::Bytes want(bytes.begin() + std::ptrdiff_t(pos), bytes.begin() + std::ptrdiff_t(pos + std::min<std::size_t>(n, block.size())));
        if (want.size() < block.size()) {
            // The defaults after a short image: what a fresh object's block holds there.
            asi fresh;
            // The battery is the one class here with a short image. Another class would ask for
            // "?", and the size check after it would then stop the test.
            fresh.addobject(e.asiobjs[o]->classname() == std::string("asi_battery") ? "battery.aco" : "?");
            ASSERT_EQ(fresh.asiobjs.size(), 1u);
            want.insert(want.end(), fresh.acodata[0].begin() + std::ptrdiff_t(want.size()), fresh.acodata[0].end());
        }
        EXPECT_EQ(eng::Bytes(block.begin(), block.end()), want) << "object " << o;
        pos += n;
        // This word is either the marker of an extra block or already the text length. With the
        // marker, 4 bytes of marker, 4 of length and the data are passed over: 12 bytes for the
        // first battery.
        if (le(pos) == 0x12345678u) pos += 8 + le(pos + 4);
        pos += 4 + le(pos);
    }
    // The walk must end exactly at the end of the file; a wrong step over any part of a record
    // would show here.
    EXPECT_EQ(pos, bytes.size());
}

TEST(AsoReader, BlocksOfAnEngineGoneStartCleanInTheNext) {
    // Engines hand their block memory to the next one: a new object's block holds its defaults and
    // zeros, whatever the engine before left there.
    for (const auto& entry : asi::libasiobjs) {
        {
            // The inner scope matters: this engine has to be destroyed before the next one is
            // created, or its memory could not be handed on.
            asi before;
            for (int i = 0; i < 64; ++i) {
                ASSERT_GE(before.addobject(entry.txtname), 0);
                std::fill(before.acodata.back().begin(), before.acodata.back().end(), 0xEE);
            }
        }
        asi e;
        ASSERT_EQ(e.addobject(entry.txtname), 0);
        asiobj& o = *e.asiobjs[0];
        const eng::Bytes got(o.block.begin(), o.block.end());
        // Rebuilds the expected block from zeros and the object's own fields. Bytes that belong to
        // no field must then be 0 in the new block as well, so a leftover 0xEE between fields is
        // found.
        std::fill(o.block.begin(), o.block.end(), 0);
        o.validatedata___(true);
        EXPECT_EQ(eng::Bytes(o.block.begin(), o.block.end()), got) << entry.txtname;
    }
}

TEST(AsoReader, LargeEnginesShareNoBlockMemory) {
    // Past a megabyte an engine's blocks come from large chunks, handed on like the small ones: two
    // engines alive at once never share a block, and each new block starts clean.
    constexpr int count = 2500;  // 2.7 MB of virtual link blocks
    {
        asi gone;
        for (int i = 0; i < count; ++i) {
            ASSERT_GE(gone.addobject("virtualco.aco"), 0);
            std::fill(gone.acodata.back().begin(), gone.acodata.back().end(), 0xEE);
        }
    }
    asi a, b;
    for (int i = 0; i < count; ++i) {
        ASSERT_GE(a.addobject("virtualco.aco"), 0);
        // Marks the new block of a before b adds its own. Were the two to overlap, either the 0x11
        // would turn up in b or the defaults of b in a, and the last loop checks both.
        std::fill(a.acodata.back().begin(), a.acodata.back().end(), 0x11);
        ASSERT_GE(b.addobject("virtualco.aco"), 0);
    }
    // An object outside any engine writes its defaults into a zeroed buffer, which gives the
    // expected bytes without using the block memory under test.
    asi_virtuallink fresh;
    fresh.defaults();
    eng::Bytes want(fresh.blocksize(), 0);
    blockio io(want, true);
    fresh.fields(io);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(eng::Bytes(b.acodata[std::size_t(i)].begin(), b.acodata[std::size_t(i)].end()), want) << i;
        ASSERT_TRUE(std::all_of(a.acodata[std::size_t(i)].begin(), a.acodata[std::size_t(i)].end(), [](std::uint8_t v) { return v == 0x11; })) << i;
    }
}

TEST(AsoReader, BytesAfterATextsEndAndLateArrayEntriesWriteBack) {
    // Records hold texts and arrays without their zero tails: what follows a NUL, and a last entry alone,
    // still reach the block again.
    asi e;
    auto& c = place<asi_contact>(e, 0, 0, 0);
    std::vector<std::uint8_t> image(c.block.begin(), c.block.end());
    // Five bytes without a closing NUL of their own. The text ends after "S1", but 'x' and 'y'
    // behind the zero belong to the field's bytes and must come back too.
    const char name[] = {'S', '1', 0, 'x', 'y'};
    std::memcpy(image.data() + 24, name, sizeof name);
    image[3172 + 511] = 'z';                  // the last byte of fourni
    image[568 + 4 * 127] = 7;                 // _etat1[127]
    // The top byte of a little-endian 32-bit entry, so 0x80 sets the sign bit. An entry whose low
    // bytes are all zero must still count as used.
    image[3688 + 4 * 64 + 3] = 0x80;          // _etat4[64] negative
    std::copy(image.begin(), image.end(), c.block.begin());
    c.validatedata___(false);
    EXPECT_EQ(asiobj::tostr(c.symbol___), "S1");
    EXPECT_EQ(c._etat1___[127], 7);
    EXPECT_EQ(c._etat1___[126], 0);
    EXPECT_LT(c._etat4___[64], 0);
    std::fill(c.block.begin(), c.block.end(), 0xEE);
    c.validatedata___(true);
    EXPECT_EQ(std::vector<std::uint8_t>(c.block.begin(), c.block.end()), image);
}

TEST(AsoReader, TextModelAnswersTheFirstLineAfterEdits) {
    // Edits that keep a line's key, move it to another key, or take it off one: lookups follow each.
    asi e;
    for (const char* l : {"//A=1", "//B", "//A=2", "//C=3"}) e.txt.append(l);
    EXPECT_TRUE(e.setvalue("//A=", "9"));
    EXPECT_EQ(e.getvalue("//A="), "9");
    // setvalue finds the first line that starts with the given text and replaces the whole line by
    // that text plus the value. "//B" and "=x" thus make "//B=x", which has a key it lacked
    // before.
    EXPECT_TRUE(e.setvalue("//B", "=x"));
    EXPECT_EQ(e.getvalue("//B="), "x");
    // The first line starting with "//A" is "//A=9" and becomes "//AC=5". Its old key then falls
    // to the next line that has it, "//A=2".
    EXPECT_TRUE(e.setvalue("//A", "C=5"));
    EXPECT_EQ(e.getvalue("//A="), "2");
    EXPECT_EQ(e.getvalue("//AC="), "5");
    EXPECT_EQ(e.getvalue("//C="), "3");
    // A key without a line answers false and adds nothing; the list below still has four lines.
    EXPECT_FALSE(e.setvalue("//D=", "1"));
    EXPECT_EQ(e.txt.lines(), (std::vector<std::string>{"//AC=5", "//B=x", "//A=2", "//C=3"}));
}

// Number and field name must both match in full: 05 is not 5, 50 does not find 5, and X does not
// find XX. Numbers as high as 1234567 and an item with no number at all are looked up the same
// way.
TEST(AsoReader, TextModelItemKeysAreExactAndFollowEdits) {
    // Item keys are listed per object number: each spelling of the number is its own key, the first line
    // of a key answers, and a key moved away or onto another object follows the edit.
    asi e;
    for (const char* l : {"//ASIITEM___5:X=a", "//ASIITEM___05:X=b", "//ASIITEM___5:X=c", "//ASIITEM___5:Y=d",
                          "//ASIITEM___5:XX=e", "//ASIITEM___7:X=f", "//ASIITEM___1234567:X=g", "//ASIITEM___70000:X=h",
                          "//ASIITEM___:X=i", "//ASIITEM___5X=j"})
        e.txt.append(l);
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"//ASIITEM___5:X=", "a"},       {"//ASIITEM___05:X=", "b"},      {"//ASIITEM___5:Y=", "d"},
        {"//ASIITEM___5:XX=", "e"},      {"//ASIITEM___7:X=", "f"},       {"//ASIITEM___1234567:X=", "g"},
        {"//ASIITEM___70000:X=", "h"},   {"//ASIITEM___:X=", "i"},        {"//ASIITEM___5X=", "j"},
        {"//ASIITEM___6:X=", std::nullopt}, {"//ASIITEM___5:Z=", std::nullopt}, {"//ASIITEM___50:X=", std::nullopt}};
    for (const auto& [key, want] : cases) EXPECT_EQ(e.getvalue(key), want) << key;
    // The first line moves to object 6: the next line of the key answers for 5.
    EXPECT_TRUE(e.setvalue("//ASIITEM___", "6:X=z"));
    EXPECT_EQ(e.getvalue("//ASIITEM___5:X="), "c");
    EXPECT_EQ(e.getvalue("//ASIITEM___6:X="), "z");
    EXPECT_TRUE(e.setvalue("//ASIITEM___5:Y=", "w"));
    EXPECT_EQ(e.getvalue("//ASIITEM___5:Y="), "w");
}

TEST(AsoReader, TextsDecodeInMemory) {
    // A UTF-16 text with a BOM and malformed UTF-8 both read; nothing lands in the temporary folder.
    std::vector<std::string> lines = asidecodetext(reinterpret_cast<const std::uint8_t*>("a\r\nb\rc\n\xFF"), 8);
    // CR LF counts as one line end, and CR or LF alone as one too. The lone 0xFF is not valid
    // UTF-8 and turns into the replacement character U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "\xEF\xBF\xBD"}));
    // FF FE marks little-endian order, so the low byte of each character comes first. The mark
    // itself does not appear in the first line.
    const std::uint8_t u16[] = {0xFF, 0xFE, 'x', 0, '\n', 0, 'y', 0};
    EXPECT_EQ(asidecodetext(u16, sizeof u16), (std::vector<std::string>{"x", "y"}));
}
