/*
 * Checks three strict readers of outside input: the HTTP date, the cache file name derived from a
 * download's address, length and date, and the bundle format. The first two answer with an empty
 * optional when they refuse, the bundle reader with a falsy result and a reason in err. They build
 * on one another, as cachename yields no name when its date does not parse. The tables pair each
 * input with the exact result or with a fragment of the reason.
 */
#include <gtest/gtest.h>

#include "components/partlibrary.h"
#include "components/subcustom.h"
#include "engine/io/bundle.h"
#include "engine/net/httpdate.h"

namespace {

TEST(HttpDate, OnlyTheFixedFormWithARealDay) {
    using eng::net::HttpDate;
    struct Case {
        const char* text;
        // Fields run year, month, day, hour, minute, second. An empty optional means refusal; 5
        // March 2024 was a Tuesday, so the same date under "Wed" is refused.
        std::optional<HttpDate> want;
    } cases[] = {
        {"Tue, 05 Mar 2024 07:08:09 GMT", HttpDate{2024, 3, 5, 7, 8, 9}},
        {"Sun, 06 Nov 1994 08:49:37 GMT", HttpDate{1994, 11, 6, 8, 49, 37}},
        {"Thu, 29 Feb 2024 23:59:60 GMT", HttpDate{2024, 2, 29, 23, 59, 60}},  // leap day, leap second
        {"Wed, 05 Mar 2024 07:08:09 GMT", std::nullopt},   // the weekday disagrees
        {"Wed, 29 Feb 2023 00:00:00 GMT", std::nullopt},   // no such day
        {"tue, 05 Mar 2024 07:08:09 GMT", std::nullopt},   // names keep their case
        {"Tue, 05 mar 2024 07:08:09 GMT", std::nullopt},
        {"Tue, 5 Mar 2024 07:08:09 GMT", std::nullopt},    // two-digit day
        {"Tue, 05 Mar 2024 24:00:00 GMT", std::nullopt},
        {"Tue, 05 Mar 2024 07:60:09 GMT", std::nullopt},
        {"Tue, 05 Mar 2024 07:08:09 UTC", std::nullopt},
        {"Tue, 05 Mar 2024 07:08:09 GMT ", std::nullopt},
        {"Tuesday, 05-Mar-24 07:08:09 GMT", std::nullopt},  // the obsolete forms are refused
        {"Tue Mar  5 07:08:09 2024", std::nullopt},
        {"Tue, 05 Mar 2024 07:08:+9 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(eng::net::parseHttpDate(c.text), c.want) << c.text;
}

TEST(CacheName, KeepsTheShapeAndNeverLeavesTheFolder) {
    // This date ends each name as 202435789: year 2024, month 3, day 5, then 7, 8 and 9, joined
    // without leading zeros.
    const std::string date = "Tue, 05 Mar 2024 07:08:09 GMT";
    struct Case {
        const char* address;
        const char* length;
        // A name is "mdc_$$_", the text after the last "/", the length and the date digits.
        // Characters such as "%", "?", "=", "&", a backslash or a control byte become "_". A
        // segment that is just "." or ".." turns into a single "_", while dots inside a longer
        // segment stay, as in "a_.._b".
        std::optional<std::string> want;
    } cases[] = {
        {"http://h/a/b/robot", "1234", "mdc_$$_robot_1234_202435789"},
        {"http://h/a/b/", "1234", "mdc_$$__1234_202435789"},  // an address ending in "/"
        {"xrobot", "7", "mdc_$$_robot_7_202435789"},          // no "/": the address less its first character
        {"http://h/..", "7", "mdc_$$___7_202435789"},
        {"http://h/.", "7", "mdc_$$___7_202435789"},
        {"http://h/a\\..\\b", "7", "mdc_$$_a_.._b_7_202435789"},
        {"http://h/r%00ob\x01t?x=1&y", "7", "mdc_$$_r_00ob_t_x_1_y_7_202435789"},
        {"http://h/robot", "12a", std::nullopt},  // a length that is not all digits: no cache
        {"http://h/robot", "../x", std::nullopt},
        {"http://h/robot", "-1", std::nullopt},
        {"http://h/robot", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(subcustom::cachename(c.address, c.length, date), c.want) << c.address;
    // Without " GMT" the date does not parse, so a good address and length still give no name.
    EXPECT_EQ(subcustom::cachename("http://h/robot", "1", "Tue, 05 Mar 2024 07:08:09"), std::nullopt);
}

eng::Bytes bytesof(const std::string& s) { return eng::Bytes(s.begin(), s.end()); }

TEST(Bundle, ReadsWhatItWritesAndRefusesTheRest) {
    partlibrary::registertypes();
    const std::string manifest =
        R"({"objects": [{"name": "content", "components": [{"type": "eng.MeshFilter", "sharedMesh": "cube"}]},
                        {"name": "spare"}],
            "scenes": []})";
    // Just the eight-byte PNG signature and two filler bytes. The bundle accepts it, so a blob's
    // kind is judged without decoding the picture.
    const eng::Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
    // A bare glTF binary header: the magic, version 2 and a total length of 12, which is the size
    // of this array.
    const eng::Bytes glb = {'g', 'l', 'T', 'F', 2, 0, 0, 0, 12, 0, 0, 0};
    const eng::Bytes b = eng::bundle::write(manifest, {{"pic.png", png}, {"model.glb", glb}});
    std::string err;
    auto ok = subcustom::readbundle(b, err);
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(ok->objectCount, 2u);
    // Asserted, because blob returns a pointer that is null for an unknown name.
    ASSERT_NE(ok->blob("model.glb"), nullptr);
    EXPECT_EQ(ok->blob("pic.png")->data, png);
    // Every cut of the bundle is refused, as is anything added after it.
    for (std::size_t n = 0; n < b.size(); ++n)
        EXPECT_FALSE(subcustom::readbundle(eng::Bytes(b.begin(), b.begin() + std::ptrdiff_t(n)), err)) << n;
    eng::Bytes longer = b;
    // One spare zero byte is enough, so the reader must account for the whole length.
    longer.push_back(0);
    EXPECT_FALSE(subcustom::readbundle(longer, err));
    struct Bad {
        std::string manifest;
        std::vector<eng::bundle::Blob> blobs;
        // A fragment of the expected reason. The writer packs these manifests and blobs unchecked,
        // which leaves the refusal to readbundle; the std.system case hides its type in a child,
        // so the check has to walk down the tree.
        const char* why;
    } bad[] = {
        {R"({"objects": [{"components": [{"type": "eng.Process"}]}]})", {}, "kind not allowed"},
        {R"({"objects": [{"children": [{"components": [{"type": "std.system"}]}]}]})", {}, "kind not allowed"},
        {R"({"objects": [{"components": [{"sharedMesh": "cube"}]}]})", {}, "no type"},
        {R"({"objects": "x"})", {}, "not a list"},
        {R"([1, 2])", {}, "not a JSON object"},
        {R"({"objects": [{"name": "a"}]})", {{"../x.png", png}}, "blob name"},
        {R"({"objects": [{"name": "a"}]})", {{"a.png", png}, {"a.png", png}}, "blob name"},
        {R"({"objects": [{"name": "a"}]})", {{"run.sh", bytesof("#!/bin/sh\nrm -rf /\n")}}, "neither"},
        {R"({"scenes": [{"objects": []}]})", {}, "no path"},
        {R"({})", {}, "neither objects nor scenes"},
    };
    for (const Bad& c : bad) {
        EXPECT_FALSE(subcustom::readbundle(eng::bundle::write(c.manifest, c.blobs), err)) << c.manifest;
        EXPECT_NE(err.find(c.why), std::string::npos) << c.manifest << ": " << err;
    }
    // Deep nesting and size caps.
    std::string deep = R"({"name": "x"})";
    // Each turn wraps the object in one more children list, 40 levels in the end.
    for (int i = 0; i < 40; ++i) deep = R"({"children": [)" + deep + "]}";
    EXPECT_FALSE(subcustom::readbundle(eng::bundle::write(R"({"objects": [)" + deep + "]}", {}), err));
    eng::bundle::Limits small;
    small.maxBytes = 100;
    // The callback accepts any type and b was readable before, so the limit of 100 bytes is the
    // one ground for refusal.
    EXPECT_FALSE(eng::bundle::read(b, [](std::string_view) { return true; }, err, small));
    EXPECT_FALSE(subcustom::readbundle(bytesof("NOTABUNDLE"), err));
}

}  // namespace
