// Golden bytes made by Python's struct, zlib, gzip and base64, and an independent Python scrambler:
// no vector here comes from the code under test.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include "core/vantormain.h"
#include "engine/core/text.h"
#include "storage/framing.h"
#include "storage/scrambler.h"
#include "storage/stringcompressor.h"

namespace {

// Runs a Python script and returns its standard output.
std::string python(const std::string& script) {
    static int calls = 0;  // ctest runs cases in parallel processes: one file per process and call
    std::string path = testing::TempDir() + "/vantor_oracle_" + std::to_string(::getpid()) + "_" + std::to_string(calls++) + ".py";
    {
        // The inner block closes the file, so the whole script is on disk before python3 opens it.
        std::ofstream f(path);
        f << script;
    }
    std::string out;
    FILE* p = popen(("python3 " + path).c_str(), "r");
    // Failure is an empty string, which the callers notice as an empty map, a wrong count or a
    // failed comparison. The pipe carries standard output; error messages of the script are not
    // captured.
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    std::remove(path.c_str());
    return out;
}

// "key=value" lines.
std::map<std::string, std::string> lines(const std::string& out) {
    std::map<std::string, std::string> m;
    for (const auto& l : eng::text::split(out, '\n')) {
        // The first '=' splits the line, so Base64 padding at the end of a value stays in it:
        // "k=QQ==" gives k the value "QQ==". Lines without '=' are skipped.
        auto eq = l.find('=');
        if (eq != std::string::npos) m[l.substr(0, eq)] = l.substr(eq + 1);
    }
    return m;
}

eng::Bytes unhex(const std::string& h) { return xyzcrypt::fromHex(h).value_or(eng::Bytes{}); }
// Lowered because Python's hex() writes small letters and the comparison is by text.
std::string hex(const eng::Bytes& b) { return eng::text::toLower(xyzcrypt::toHex(b)); }

}  // namespace

TEST(BytesOracle, PushMatchesStructLayouts) {
    auto py = lines(python(R"PY(
import struct
def s(t):
    u = t.encode('utf-16-le')
    return struct.pack('<i', len(u)//2) + u
print('int=' + struct.pack('<i', -123456789).hex())
print('colour=' + bytes([255, 1, 2, 3]).hex())
print('float=' + struct.pack('<f', 1.5).hex())
print('double=' + struct.pack('<d', -2.25e-7).hex())
print('vec=' + struct.pack('<3f', 1.0, -2.0, 0.5).hex())
print('quat=' + struct.pack('<4f', 0.0, 0.25, 0.5, 1.0).hex())
print('he=' + s('H\u00e9').hex())
print('empty=' + s('').hex())
print('cjk=' + s('\u4e2d\u6587\U0001F600').hex())
print('seq=' + (struct.pack('<i', 7) + b'\x01' + s('ab') + struct.pack('<f', 3.0)).hex())
)PY"));
    ASSERT_FALSE(py.empty()) << "python3 did not run";
    // The argument's type picks the push overload, hence the casts and std::string wrappers at the
    // calls.
    auto one = [](auto v) {
        eng::Bytes b;
        vantormain::push(b, v);
        return hex(b);
    };
    EXPECT_EQ(one(std::int32_t(-123456789)), py["int"]);
    // Alpha goes first on the wire: r, g, b, a of 1, 2, 3, 255 become FF 01 02 03.
    EXPECT_EQ(one(eng::Color32{1, 2, 3, 255}), py["colour"]);
    EXPECT_EQ(one(1.5f), py["float"]);
    EXPECT_EQ(one(-2.25e-7), py["double"]);
    EXPECT_EQ(one(eng::vec3(1, -2, 0.5f)), py["vec"]);
    EXPECT_EQ(one(eng::quat(1.0f, 0.0f, 0.25f, 0.5f)), py["quat"]);  // glm: (w, x, y, z)
    EXPECT_EQ(one(std::string("H\xC3\xA9")), py["he"]);
    EXPECT_EQ(one(std::string()), py["empty"]);
    EXPECT_EQ(one(std::string("\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80")), py["cjk"]);  // surrogate pair: 4 units

    // Mixed kinds are packed without padding: 4 bytes, 1, 4 + 4 for "ab", and 4 make 17, with the
    // string starting at the odd offset 5.
    eng::Bytes seq;
    vantormain::push(seq, std::int32_t(7));
    vantormain::push(seq, true);
    vantormain::push(seq, std::string("ab"));
    vantormain::push(seq, 3.0f);
    EXPECT_EQ(hex(seq), py["seq"]);

    // And back: every value reads as written, the position ends at the end.
    eng::Bytes cjk = unhex(py["cjk"]);
    std::int32_t pos = 0;
    std::string s;
    ASSERT_TRUE(vantormain::pop(cjk, pos, s));
    EXPECT_EQ(s, "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80");
    EXPECT_EQ(pos, std::int32_t(cjk.size()));
}

TEST(BytesOracle, ShortReadsFailWithoutMoving) {
    auto py = lines(python(R"PY(
import struct
print('short3=' + struct.pack('<i', 3).hex() + 'aa00bb00')
print('huge=' + struct.pack('<I', 0x80000000).hex() + '4100')
print('bool2=02')
)PY"));
    ASSERT_FALSE(py.empty());
    // Count 3, two units present: fails, value empty, position after the count and two units.
    eng::Bytes b = unhex(py["short3"]);
    std::int32_t pos = 0;
    // Starts non-empty so that clearing shows: a failed string read does empty the value and move
    // the position, here 4 + 2 * 2 = 8, unlike the fixed-size kinds tested below.
    std::string s = "keep";
    EXPECT_FALSE(vantormain::pop(b, pos, s));
    EXPECT_EQ(s, "");
    EXPECT_EQ(pos, 8);
    // A count with the sign bit set is unsigned: it runs out of bytes, nothing huge is allocated.
    b = unhex(py["huge"]);
    pos = 0;
    EXPECT_FALSE(vantormain::pop(b, pos, s));
    // The count's 4 bytes and the one unit present, 2 bytes, give 6.
    EXPECT_EQ(pos, 6);
    b = unhex(py["bool2"]);
    pos = 0;
    bool v = false;
    EXPECT_TRUE(vantormain::pop(b, pos, v));
    EXPECT_TRUE(v);

    // Each fixed-size kind at each too-short length: false, value and position unchanged.
    eng::Bytes full(16, 0x11);
    // size stands for kinds by their byte width: 1 bool, 4 int, float and colour, 8 double, 12
    // vector, 16 quaternion. have runs from 0 to size - 1, so each read lacks at least one byte.
    for (std::size_t size : {1u, 4u, 8u, 12u, 16u}) {
        for (std::size_t have = 0; have < size; ++have) {
            eng::Bytes part(full.begin(), full.begin() + std::ptrdiff_t(have));
            std::int32_t p = 0;
            std::int32_t i = 42;
            float f = 4.f;
            double d = 8.0;
            eng::vec3 v3(9.f);
            eng::quat q(1, 2, 3, 4);
            eng::Color32 c{5, 6, 7, 8};
            // For width 4 the three reads share p. A failed read must not move it, or the next
            // would start elsewhere; a success in one of them makes ok true and fails the check.
            bool ok = size == 1 ? vantormain::pop(part, p, v)
                      : size == 8 ? vantormain::pop(part, p, d)
                      : size == 12 ? vantormain::pop(part, p, v3)
                      : size == 16 ? vantormain::pop(part, p, q)
                                   : (vantormain::pop(part, p, i) || vantormain::pop(part, p, f) ||
                                      vantormain::pop(part, p, c));
            EXPECT_FALSE(ok) << size << "/" << have;
            EXPECT_EQ(p, 0);
            EXPECT_EQ(i, 42);
            EXPECT_EQ(d, 8.0);
            EXPECT_EQ(v3, eng::vec3(9.f));
            EXPECT_EQ(c, (eng::Color32{5, 6, 7, 8}));
        }
    }
    // Reading an int three bytes before the end.
    eng::Bytes seven(7, 0);
    std::int32_t p = 4, i = 0;
    EXPECT_FALSE(vantormain::pop(seven, p, i));
    EXPECT_EQ(p, 4);
    p = -1;
    EXPECT_FALSE(vantormain::pop(seven, p, i));
}

TEST(CompressOracle, RawDeflateBothWays) {
    // Python inflates what we deflate, and we inflate what Python deflates.
    eng::Bytes data;
    for (int i = 0; i < 5000; ++i) data.push_back(std::uint8_t((i * 7) % 251));
    eng::Bytes ours = StringCompressor::Compress(data);
    ASSERT_FALSE(ours.empty());
    // Raw Deflate carries no wrapper: 0x78 would be the usual first byte of a zlib stream, 1F 8B
    // the start of gzip.
    EXPECT_NE(ours[0], 0x78);
    EXPECT_FALSE(ours.size() > 1 && ours[0] == 0x1F && ours[1] == 0x8B);
    // A window setting of -15 tells Python's zlib to read or write raw Deflate, without header or
    // checksum.
    auto py = lines(python("import zlib\n"
                           "d = bytes.fromhex('" + hex(ours) + "')\n"
                           "print('back=' + zlib.decompress(d, -15).hex())\n"
                           "c = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
                           "x = c.compress(b'Vantor ' * 300) + c.flush()\n"
                           "print('theirs=' + x.hex())\n"
                           "c = zlib.compressobj(6, zlib.DEFLATED, -15)\n"
                           "print('empty=' + (c.compress(b'') + c.flush()).hex())\n"));
    ASSERT_FALSE(py.empty());
    EXPECT_EQ(py["back"], hex(data));
    auto theirs = StringCompressor::Decompress(unhex(py["theirs"]));
    ASSERT_TRUE(theirs);
    std::string t(theirs->begin(), theirs->end());
    EXPECT_EQ(t.size(), 7u * 300);
    EXPECT_EQ(t.substr(0, 7), "Vantor ");
    EXPECT_EQ(hex(StringCompressor::Compress({})), py["empty"]);  // 03 00
    auto e = StringCompressor::Decompress(unhex(py["empty"]));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->empty());

    // Truncated, garbage, a zlib-wrapped stream: no result.
    eng::Bytes cut(ours.begin(), ours.begin() + std::ptrdiff_t(ours.size() / 2));
    EXPECT_FALSE(StringCompressor::Decompress(cut));
    EXPECT_FALSE(StringCompressor::Decompress(eng::Bytes{0xFF, 0xFF, 0xFF}));
    // Zero bytes are not an empty text: the stream for that is the two bytes 03 00, which reads
    // back above as a present but empty result.
    EXPECT_FALSE(StringCompressor::Decompress(eng::Bytes{}));
    // A bomb beyond the limit gives no result instead of filling memory.
    eng::Bytes zeros(1 << 20, 0);
    // 2^20 zeros shrink to a small stream but inflate to 16 times the limit of 2^16.
    EXPECT_FALSE(StringCompressor::Decompress(StringCompressor::Compress(zeros), 1 << 16));
}

TEST(CompressOracle, CompressedTexts) {
    // cs builds the text form: a little-endian 4-byte length, then a gzip member, both in Base64.
    // n replaces the true length, which lets the cases state 6 for 3 bytes, 3 for 6, or -1.
    auto py = lines(python(R"PY(
import gzip, base64, struct, io
def cs(t, n=None):
    u = t.encode('utf-8')
    buf = io.BytesIO()
    with gzip.GzipFile(fileobj=buf, mode='wb', mtime=0) as g:
        g.write(u)
    return base64.b64encode(struct.pack('<i', len(u) if n is None else n) + buf.getvalue()).decode()
print('empty=' + cs(''))
print('accents=' + cs('d\u00e9j\u00e0 \u4e2d'))
print('short=' + cs('abc', 6))
print('long=' + cs('abcdef', 3))
print('neg=' + cs('abc', -1))
print('badgz=' + base64.b64encode(struct.pack('<i', 3) + b'\x1f\x8b\x08\x00garbage').decode())
print('three=' + base64.b64encode(b'\x01\x00\x00').decode())
print('huge=' + cs('x', 0x7fffffff))
)PY"));
    ASSERT_FALSE(py.empty());
    auto d = [](const std::string& s) { return StringCompressor::DecompressString(s); };
    EXPECT_EQ(d(py["empty"]), std::optional<std::string>(""));
    EXPECT_EQ(d(py["accents"]), std::optional<std::string>("d\xC3\xA9j\xC3\xA0 \xE4\xB8\xAD"));
    EXPECT_EQ(d(py["short"]), std::optional<std::string>(std::string("abc\0\0\0", 6)));  // zero-filled
    EXPECT_EQ(d(py["long"]), std::optional<std::string>("abc"));                          // extra not read
    EXPECT_FALSE(d(py["neg"]));
    EXPECT_FALSE(d(py["badgz"]));
    EXPECT_FALSE(d(py["three"]));
    EXPECT_FALSE(d(py["huge"]));  // count beyond the bound
    EXPECT_FALSE(d("not base64!"));
    // The documented empty vector, and ours read by Python.
    EXPECT_EQ(d("AAAAAB+LCAAAAAAAAgMDAAAAAAAAAAAA"), std::optional<std::string>(""));
    // Seven characters, ten UTF-8 bytes (2 for the accented letter, 3 for the CJK one): the stored
    // count is in bytes.
    std::string ours = StringCompressor::CompressString("ic\xC3\xB4ne \xE4\xB8\xAD");
    auto back = lines(python("import gzip, base64, struct\n"
                             "b = base64.b64decode('" + ours + "')\n"
                             "print('n=%d' % struct.unpack('<i', b[:4])[0])\n"
                             "print('t=' + gzip.decompress(b[4:]).hex())\n"));
    EXPECT_EQ(back["n"], "10");
    EXPECT_EQ(back["t"], hex(eng::Bytes{'i', 'c', 0xC3, 0xB4, 'n', 'e', ' ', 0xE4, 0xB8, 0xAD}));
}

namespace {
// A scrambler written from the wire description, in Python, by itself.
const char* kPyScrambler = R"PY(
SYM = '0123456789ABCDEFGHIJKLMNOPQRSTUV'
def crc(bs):
    c = 0xFFFF
    for b in bs:
        c ^= b
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return c
def scramble(text, key):
    u = text.encode('utf-8')
    k = key.encode()
    b = bytes(x ^ (k[i % 2] & 0x3F) for i, x in enumerate(u)) + k
    b += ('%04x' % crc(b)).encode()
    bits = ''.join(format(x, '08b')[::-1] for x in b)
    bits += '0' * (-len(bits) % 5)
    return ''.join(SYM[int(bits[i:i+5][::-1], 2)] for i in range(0, len(bits), 5))
def unscramble(s):
    bits = ''
    for ch in s:
        o = ord(ch)
        v = ((o - 55) if o > ord('9') else (o - 48)) & 31
        bits += format(v, '05b')[::-1]
    n = len(bits) // 8
    b = bytes(int(bits[i*8:i*8+8][::-1], 2) for i in range(n))
    if n < 6 or int(b[-4:].decode(), 16) != crc(b[:-4]):
        return None
    k = b[-6:-4]
    return bytes(x ^ (k[i % 2] & 0x3F) for i, x in enumerate(b[:-6])).decode('utf-8')
)PY";
}  // namespace

TEST(ScramblerOracle, VectorsAndEdgeCases) {
    // 0x4B37 is the well-known check value of CRC-16/MODBUS (start 0xFFFF, reflected polynomial
    // 0xA001). Empty input returns the start value.
    EXPECT_EQ(xyzcrypt::crc16(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0x4B37);
    EXPECT_EQ(xyzcrypt::crc16(nullptr, 0), 0xFFFF);
    // "abc" with key AB uses the masks 'A' & 3F = 1 and 'B' & 3F = 2, giving the bytes 60 60 62.
    // Key and four hex CRC digits follow. Bits are taken lowest first, five per symbol: 60 60
    // begins with 0, 3, 24, written 0, 3, O.
    struct Case {
        const char* text;
        const char* key;
        const char* want;
    } cases[] = {{"", "AB", "1IG8MO8CH1"},
                 {"abc", "AB", "03O4M0982RD26H1"},
                 {"R*17", "KM", "PQ9K3TC9DQOAJI96"},
                 {"*OKI*", "AB", "B9JKK5D51IGIJHDCH1"},
                 {"hello", "CD", "BBOU6KHD32H66OOCG1"}};
    for (const Case& c : cases) {
        std::string s = xyzcrypt::cryptWithKey(c.text, c.key[0], c.key[1]);
        EXPECT_EQ(s, c.want) << c.text;
        std::string back;
        // The key travels inside the scrambled text, so DecryptString needs no key argument.
        EXPECT_TRUE(xyzcrypt::DecryptString(s, back));
        EXPECT_EQ(back, c.text);
        EXPECT_TRUE(xyzcrypt::DecryptString(eng::text::toLower(s), back));  // lower case reads like capitals
        EXPECT_EQ(back, c.text);
    }
    // The empty text still carries key and CRC, 6 bytes or 48 bits, padded to 50 for 10 symbols;
    // "abc" makes 9 bytes, 72 bits padded to 75 for 15 symbols.
    EXPECT_EQ(std::string(cases[0].want).size(), 10u);
    EXPECT_EQ(std::string(cases[1].want).size(), 15u);

    std::string out;
    // Pieces are parted by '$' and their texts joined. An empty piece at the end is allowed, one
    // between two others is not, and "$" alone gives nothing. The failures leave out as the last
    // success set it.
    EXPECT_TRUE(xyzcrypt::DecryptString2("B9JKK5D51IGIJHDCH1$BBOU6KHD32H66OOCG1", out));
    EXPECT_EQ(out, "*OKI*hello");
    EXPECT_TRUE(xyzcrypt::DecryptString2("B9JKK5D51IGIJHDCH1$", out));
    EXPECT_EQ(out, "*OKI*");
    EXPECT_FALSE(xyzcrypt::DecryptString2("$", out));
    EXPECT_FALSE(xyzcrypt::DecryptString2("", out));
    EXPECT_FALSE(xyzcrypt::DecryptString2("B9JKK5D51IGIJHDCH1$$BBOU6KHD32H66OOCG1", out));
    EXPECT_EQ(out, "*OKI*");
    out = "untouched";
    EXPECT_FALSE(xyzcrypt::DecryptString("", out));
    // Three symbols are 15 bits, one whole byte, short of the 6 that key and CRC need.
    EXPECT_FALSE(xyzcrypt::DecryptString("123", out));
    // A changed symbol fails the CRC.
    EXPECT_FALSE(xyzcrypt::DecryptString("B9JKK5D52IGIJHDCH1", out));
    EXPECT_EQ(out, "untouched");
    // A Latin-1 text scrambled unit for unit by an older encoder still reads (E9 is not UTF-8).
    std::string latin = xyzcrypt::cryptWithKey("\xE9t\xE9", 'A', 'B');
    // The units E9 74 E9 are taken as Latin-1 and handed back as UTF-8, so E9 becomes C3 A9 and
    // three bytes become five.
    EXPECT_TRUE(xyzcrypt::DecryptString(latin, out));
    EXPECT_EQ(out, "\xC3\xA9t\xC3\xA9");
    // Seeded mode is stable; random keys are letters A..Y.
    EXPECT_EQ(xyzcrypt::CryptString("abc", 7), xyzcrypt::CryptString("abc", 7));
    // The digit set fixes the base: ten digits write decimal, sixteen hexadecimal. Zero gives one
    // digit, not an empty string.
    EXPECT_EQ(xyzcrypt::IntToString(0, "0123456789"), "0");
    EXPECT_EQ(xyzcrypt::IntToString(255, "0123456789ABCDEF"), "FF");
}

TEST(ScramblerOracle, AgreesWithPythonOverRandomTexts) {
    // Texts of ASCII, accents, Cyrillic, CJK and emoji, scrambled here and there, read both ways.
    std::string script = std::string(kPyScrambler) + R"PY(
import random
random.seed(12345)
pool = 'abcXYZ019*$%;^ \t\u00e9\u00e0\u00ff\u0416\u044f\u4e2d\u6587\u65e5\u672c\U0001F600'
for i in range(300):
    t = ''.join(random.choice(pool) for _ in range(random.randint(0, 80)))
    key = random.choice('ABCDEFGHIJKLMNOPQRSTUVWXY') + random.choice('ABCDEFGHIJKLMNOPQRSTUVWXY')
    print('%s %s %s' % (t.encode('utf-8').hex(), key, scramble(t, key)))
)PY";
    std::string out = python(script);
    int n = 0;
    for (const auto& line : eng::text::split(out, '\n')) {
        // Hex text, key and scrambled text, parted by spaces; the text is sent as hex since it may
        // itself hold spaces or tabs.
        auto parts = eng::text::split(line, ' ');
        if (parts.size() != 3) continue;
        auto raw = xyzcrypt::fromHex(parts[0]);
        ASSERT_TRUE(raw);
        std::string text(raw->begin(), raw->end());
        EXPECT_EQ(xyzcrypt::cryptWithKey(text, parts[1][0], parts[1][1]), parts[2]);
        std::string back;
        EXPECT_TRUE(xyzcrypt::DecryptString(parts[2], back));
        EXPECT_EQ(back, text);
        ++n;
    }
    // Also the guard against silence: had python3 not run, the loop would check nothing and n
    // would be 0.
    EXPECT_EQ(n, 300);

    // Ours read by Python, including a long framed answer split into pieces.
    std::string text = "*OKI*";
    for (int i = 0; i < 3000; ++i) text += "\xD0\x96\xE4\xB8\xAD" + std::to_string(i);
    // Python decodes the pieces as UTF-8 one at a time, so frame must cut between characters: half
    // of a 3-byte one would raise an error there. The script's f[1:-1] drops the first and last
    // character of the frame before splitting at '$'.
    std::string framed = xyzframe::frame(text, 1000);
    std::string check = std::string(kPyScrambler) + "f = '" + framed + "'\n" +
                        "print('t=' + ''.join(unscramble(p) for p in f[1:-1].split('$')).encode('utf-8').hex())\n";
    auto py = lines(python(check));
    EXPECT_EQ(py["t"], hex(eng::Bytes(text.begin(), text.end())));
}
