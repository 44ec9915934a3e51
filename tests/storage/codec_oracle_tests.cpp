// The stored-format readers and writers against fixtures written by an independent Python author
// (tests/storage/fixtures/make_storage_fixtures.py, run into the build tree before these tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "storage/scenecodec.h"
#include "storage/scenejson.h"
#include "storage/stringcompressor.h"

using namespace scenecodec;

namespace {

// Names are appended to this directly, so the trailing slash has to stay.
const std::string dir = std::string(VANTOR_BINARY_DIR) + "/fixtures/storage/";

// Binary mode keeps the bytes free of newline translation. A file that cannot be opened gives
// empty Bytes instead of an error, so a missing fixture shows up as a wrong code or a byte
// mismatch in the test that asked for it.
eng::Bytes file(const std::string& name) {
    std::ifstream f(dir + name, std::ios::binary);
    return eng::Bytes(std::istreambuf_iterator<char>(f), {});
}

// Parsed once, on the first call, and kept for the whole run, so references into it stay valid.
// The result is const, where operator[] does not insert a missing key but has undefined behaviour,
// so each name looked up must exist in expected.json.
const nlohmann::json& expected() {
    static nlohmann::json j = [] {
        std::ifstream f(dir + "expected.json");
        return nlohmann::json::parse(f);
    }();
    return j;
}

// Numbers compare as float32 (the Python side keeps doubles of float32 values); keys of `want` only.
void same(const nlohmann::json& want, const nlohmann::json& got, const std::string& path) {
    // Casting both sides to float makes a decimal such as 0.1 held as a double equal to a widened
    // 0.1f. An integer and a float of equal value also match, as 1 and 1.0 do.
    if (want.is_number() && got.is_number()) {
        EXPECT_EQ(float(want.get<double>()), float(got.get<double>())) << path;
        return;
    }
    if (want.is_object()) {
        ASSERT_TRUE(got.is_object()) << path;
        for (auto& [k, v] : want.items()) {
            // Guards the const lookup below. A failed ASSERT leaves only this call: the remaining
            // keys of this object are skipped, while the caller goes on with its next element.
            ASSERT_TRUE(got.contains(k)) << path << "." << k;
            same(v, got[k], path + "." + k);
        }
        return;
    }
    if (want.is_array()) {
        ASSERT_TRUE(got.is_array()) << path;
        // Arrays must agree in length, unlike objects, where extra keys in got pass. This also
        // keeps got[i] in range.
        ASSERT_EQ(want.size(), got.size()) << path;
        for (std::size_t i = 0; i < want.size(); ++i) same(want[i], got[i], path + "[" + std::to_string(i) + "]");
        return;
    }
    // Strings, booleans and nulls end here, as does a number facing a non-number, which fails as
    // unequal.
    EXPECT_EQ(want, got) << path;
}

}  // namespace

TEST(SceneOracle, EveryVersionReadsItsValuesWithDefaults) {
    for (int v = 0; v <= 16; ++v) {
        std::string name = "scene_v" + std::to_string(v) + ".vnt";
        scenerecord s;
        std::int32_t code = decodescenefile(file(name), s);
        auto got = tojson(s);
        // The return code is added as one more field, so a single comparison covers both the code
        // and the values.
        got["code"] = code;
        same(expected()[name], got, name);
    }
}

TEST(SceneOracle, RefusedFilesGiveTheirCodes) {
    for (const char* name : {"scene_v17.vnt", "scene_vneg.vnt", "notdeflate.vnt", "othermagic.vnt",
                             "scene_longpayload.vnt", "scene_hugecount.vnt"}) {
        scenerecord s;
        EXPECT_EQ(decodescenefile(file(name), s), expected()[name]["code"].get<int>()) << name;
    }
    scenerecord s;
    // Empty input has no fixture, so its code is pinned here.
    EXPECT_EQ(decodescenefile({}, s), -1);
}

TEST(SceneOracle, WriterGivesThePythonBytes) {
    for (const char* name : {"scene_v16", "empty"}) {
        scenerecord s;
        ASSERT_EQ(decodescenefile(file(std::string(name) + ".vnt"), s), 0) << name;
        EXPECT_EQ(encodescene(s), file(std::string(name) + ".raw")) << name;
        // The compressed file is unpacked before comparing, because two deflate encoders may pack
        // the same payload into different bytes.
        auto back = StringCompressor::Decompress(encodescenefile(s));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, file(std::string(name) + ".raw"));
    }
    // Pins the fixture's own size, so a layout change made on both the Python and the C++ side
    // still fails here.
    EXPECT_EQ(file("empty.raw").size(), 53u);
}

TEST(SceneOracle, EveryPrefixGivesItsFieldsCode) {
    eng::Bytes whole = file("scene_v16.raw");
    const auto& codes = expected()["scene_v16.raw.prefixes"];
    // One code for each length from 0 to the full size, both included: 53 bytes would need 54
    // codes. It also keeps codes[p] in range below.
    ASSERT_EQ(codes.size(), whole.size() + 1);
    for (std::size_t p = 0; p <= whole.size(); ++p) {
        scenerecord s;
        // The prefix is copied into its own buffer, so the decoder is given the shortened length
        // and not the bytes that follow the cut.
        eng::Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(p));
        ASSERT_EQ(decodescene(cut, s), codes[p].get<int>()) << "prefix " << p;
    }
}

TEST(SceneOracle, OlderVersionsUpgradeOnWrite) {
    for (int v = 0; v <= 16; ++v) {
        scenerecord a, b;
        ASSERT_EQ(decodescenefile(file("scene_v" + std::to_string(v) + ".vnt"), a), 0);
        ASSERT_EQ(decodescene(encodescene(a), b), 0);
        // The writer stores version 16 whichever version was read.
        EXPECT_EQ(b.version, 16);
        // What the old version carried survives; what it lacked takes the defaults, now stored.
        for (auto& d : a.systems) d.hasfrictions = true;
        EXPECT_EQ(b.systems, a.systems) << v;
        EXPECT_EQ(b.cables, a.cables) << v;
        // Writing the reread record gives the same bytes as writing a, so a further round trip
        // changes nothing.
        EXPECT_EQ(encodescene(b), encodescene(a)) << v;
    }
}

TEST(ProgramOracle, ReadsWritesAndRefuses) {
    for (const char* name : {"program_blocks.vnp", "program_python.vnp"}) {
        programrecord p;
        std::int32_t code = decodeprogramfile(file(name), p);
        auto got = tojson(p);
        got["code"] = code;
        same(expected()[name], got, name);
        EXPECT_EQ(encodeprogram(p), file(std::string(name) + ".raw"));
        eng::Bytes whole = file(std::string(name) + ".raw");
        const auto& codes = expected()[std::string(name) + ".raw.prefixes"];
        // The bound is inclusive, so the last round decodes the uncut program. Each round takes a
        // fresh record, so nothing carries over from a shorter prefix.
        for (std::size_t q = 0; q <= whole.size(); ++q) {
            programrecord r;
            ASSERT_EQ(decodeprogram(eng::Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(q)), r), codes[q].get<int>())
                << name << " prefix " << q;
        }
    }
    for (const char* name : {"program_v2.vnp", "program_kind2.vnp", "program_short.vnp"}) {
        programrecord p;
        EXPECT_EQ(decodeprogramfile(file(name), p), expected()[name]["code"].get<int>()) << name;
    }
}

TEST(SolutionOracle, FullSolutionsReadWriteAndCut) {
    for (const char* name : {"solution_full.vso", "solution_nomarker.vso", "solution_nocables.vso", "solution_empty.vso"}) {
        eng::Bytes whole = file(name);
        solutionrecord s;
        std::int32_t code = decodesolution(whole, s);
        auto got = tojson(s);
        got["code"] = code;
        same(expected()[name], got, name);
        // Solutions are compared with the file itself, with no .raw twin as scenes and programs
        // have.
        EXPECT_EQ(encodesolution(s), whole) << name;
        const auto& codes = expected()[std::string(name) + ".prefixes"];
        for (std::size_t q = 0; q <= whole.size(); ++q) {
            solutionrecord r;
            ASSERT_EQ(decodesolution(eng::Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(q)), r), codes[q].get<int>())
                << name << " prefix " << q;
        }
    }
    solutionrecord s;
    // The file is one the loop above reads, but with 3 as the third argument it is refused with -8
    // and leaves no entries in the record.
    EXPECT_EQ(decodesolution(file("solution_full.vso"), s, 3), -8);
    EXPECT_TRUE(s.entries.empty());
    EXPECT_EQ(decodesolution(file("solution_badmagic3.vso"), s), -4);
    EXPECT_EQ(decodesolution(file("solution_entrypastend.vso"), s), -9);
}

TEST(SolutionOracle, PerSlotReadsOnlyItsEntries) {
    solutionrecord s;
    ASSERT_EQ(decodesolutionmultiuser(file("solution_slot2.vso"), s, 1), 0);
    // The count covers both entries in the file, while entries holds just the one read for slot 1.
    EXPECT_EQ(s.count, 2);
    ASSERT_EQ(s.entries.size(), 1u);
    programrecord p;
    // An entry is kept as the bytes of a whole program file, so it goes through the same decoder
    // as a standalone one.
    EXPECT_EQ(decodeprogramfile(s.entries[0], p), 0);
    EXPECT_EQ(p.internalname, "sphere");
    EXPECT_EQ(decodesolutionmultiuser(file("solution_slot2.vso"), s, 2), -9);
}

TEST(StreamOracle, DeviceStreamReadsAndWritesThePythonBytes) {
    eng::Bytes b = file("device.lands");
    landscodec::streamrecord s;
    std::vector<std::string> log;
    ASSERT_TRUE(landscodec::decodestream(b, s, log));
    auto got = tojson(s);
    // decodestream returns a bool, so the code that the expected data carries is filled in by hand
    // after success.
    got["code"] = 0;
    same(expected()["device.lands"], got, "device.lands");
    EXPECT_EQ(landscodec::encodestream(s), b);
    EXPECT_EQ(*StringCompressor::Decompress(file("device.lands.z")), b);

    // The mesh: two sub-meshes with their own index lists, flat vertex floats.
    const auto& mesh = s.objects[1].groups[1].records[0][0].v;
    EXPECT_EQ(landscodec::fullname(mesh.kind), "eng.Mesh");
    ASSERT_TRUE(mesh.member("triangles"));
    EXPECT_EQ(mesh.member("triangles")->more().indexlists, (std::vector<std::vector<std::int32_t>>{{0, 1, 2}, {0, 2, 3}}));
    // Twelve floats at three per vertex make four vertices, which fits the highest index, 3, in
    // the lists above.
    EXPECT_EQ(mesh.member("vertices")->floats.size(), 12u);
    EXPECT_EQ(mesh.member("name")->text, "quad");
    // The material: alpha 0.5 and a 2 x 1 texture.
    const auto& mats = s.objects[1].groups[2].records[0][0].v;
    ASSERT_EQ(mats.more().elements.size(), 1u);
    const auto& mat = mats.more().elements[0];
    // 0.5 is exact in binary, so plain equality works without a tolerance.
    EXPECT_EQ(mat.member("color")->member("a")->f, 0.5f);
    const auto* tex = mat.member("mainTexture");
    ASSERT_TRUE(tex && tex->members.size() == 1);
    EXPECT_EQ(tex->members[0].second.more().width, 2);
    // Index 1 is the last of the 2 x 1 = 2 pixels.
    EXPECT_EQ(tex->members[0].second.more().colours[1], (eng::Color32{0, 0, 255, 128}));
    // Hinge motor and spring.
    const auto& hinge = s.objects[2].groups[2].records[0];
    EXPECT_EQ(hinge[1].v.member("targetVelocity")->f, 90.0f);
    EXPECT_EQ(hinge[3].v.member("targetPosition")->f, 30.0f);
}

TEST(StreamOracle, EmptyListOddValuesAndRefusals) {
    landscodec::streamrecord s;
    std::vector<std::string> log;
    ASSERT_TRUE(landscodec::decodestream(file("empty.lands"), s, log));
    // The flag tells a list that is present but empty from no list at all.
    EXPECT_TRUE(s.haslist);
    EXPECT_TRUE(s.objects.empty());
    EXPECT_EQ(landscodec::encodestream(s), file("empty.lands"));

    ASSERT_TRUE(landscodec::decodestream(file("odd.lands"), s, log));
    auto got = tojson(s);
    got["code"] = 0;
    same(expected()["odd.lands"], got, "odd.lands");
    EXPECT_TRUE(s.objects[1].entries[0].v.absent());  // code 130
    // The entry after the unknown code still reads correctly, so code 130 costs only its own value
    // and not the rest of the stream.
    EXPECT_EQ(s.objects[1].entries[1].v.text, "after");
    // Searched for anywhere in the log, since the message need not be the last one.
    EXPECT_NE(std::find(log.begin(), log.end(), "undeseriualizable type found: 130"), log.end());

    for (const char* name : {"badcode.lands", "short.lands", "hugetexture.lands", "hugecount.lands", "nested.lands"}) {
        log.clear();
        EXPECT_FALSE(landscodec::decodestream(file(name), s, log)) << name;
    }
    // Cleared again so that back() comes from this run. Code 7 is logged with the same wording as
    // 130, yet it makes the whole decode fail.
    log.clear();
    landscodec::decodestream(file("badcode.lands"), s, log);
    EXPECT_EQ(log.back(), "undeseriualizable type found: 7");
}
