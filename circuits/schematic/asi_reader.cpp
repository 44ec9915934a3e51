// The ".aso" reader: records of (group, data block image, ASI text), renumbered into the engine so that
// several files merge. The text is decoded in memory; nothing of it is written anywhere.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "circuits/schematic/asi.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/io/files.h"

namespace asics {

namespace {

void appendutf8(std::string& out, std::uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
    else if (cp < 0x10000)
        out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    else
        out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F)), out += char(0x80 | ((cp >> 6) & 0x3F)),
            out += char(0x80 | (cp & 0x3F));
}

// The text as UTF-8: plain ASCII is its own UTF-8 and is not copied; anything else is decoded into store.
std::string_view textutf8(const std::uint8_t* p, std::size_t n, std::string& store) {
    std::string& u = store;
    u.clear();
    auto le32 = [&](std::size_t i) { return std::uint32_t(p[i]) | std::uint32_t(p[i + 1]) << 8 | std::uint32_t(p[i + 2]) << 16 | std::uint32_t(p[i + 3]) << 24; };
    auto be32 = [&](std::size_t i) { return std::uint32_t(p[i + 3]) | std::uint32_t(p[i + 2]) << 8 | std::uint32_t(p[i + 1]) << 16 | std::uint32_t(p[i]) << 24; };
    if (n >= 4 && p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0) {
        for (std::size_t i = 4; i + 4 <= n; i += 4) appendutf8(u, le32(i));
        if ((n - 4) % 4) appendutf8(u, 0xFFFD);
    } else if (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF) {
        for (std::size_t i = 4; i + 4 <= n; i += 4) appendutf8(u, be32(i));
        if ((n - 4) % 4) appendutf8(u, 0xFFFD);
    } else if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
        bool le = p[0] == 0xFF;
        std::u16string w;
        for (std::size_t i = 2; i + 2 <= n; i += 2)
            w += char16_t(le ? (p[i] | p[i + 1] << 8) : (p[i] << 8 | p[i + 1]));
        u = eng::text::toUtf8(w);
        if ((n - 2) % 2) appendutf8(u, 0xFFFD);
    } else {
        std::size_t start = (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) ? 3 : 0;
        std::string_view raw(reinterpret_cast<const char*>(p) + start, n - start);
        // The decoder replaces bad bytes.
        if (std::all_of(raw.begin(), raw.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0x80) == 0; })) return raw;
        u = eng::text::toUtf8(eng::text::toUtf16(std::string(raw)));
    }
    return u;
}

// Lines split at CR LF, LF or CR; an empty last line is none.
void splitlines(std::string_view t, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c != '\r' && c != '\n') continue;
        out.push_back(t.substr(start, i - start));
        if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < t.size()) out.push_back(t.substr(start));
}

}  // namespace

// A text file image as lines: UTF-8 unless a byte-order mark selects UTF-16 or UTF-32; malformed input
// becomes U+FFFD; lines split at CR LF, LF or CR.
std::vector<std::string> asidecodetext(const std::uint8_t* p, std::size_t n) {
    std::string store;
    std::vector<std::string_view> lines;
    splitlines(textutf8(p, n, store), lines);
    return {lines.begin(), lines.end()};
}

int asi::addobject(std::string_view classname, const std::uint8_t* image, std::size_t n) {
    std::string lower(classname);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (const auto& e : libasiobjs) {
        if (lower != e.txtname) continue;
        asiobjs.push_back(e.make());
        lastmade = &e;
        nobjects = int(asiobjs.size());
        asiobj& o = *asiobjs.back();
        const std::size_t size = o.blocksize();
        if (image && size != 0 && n >= size) {
            o.block = o.dllinitfrom(this, image);
        } else {
            o.block = o.dllinit___(this);
            if (image && n != 0 && !o.block.empty()) {
                std::memcpy(o.block.data(), image, std::min(n, o.block.size()));
                o.validatedata___(false);
            }
        }
        acodata.push_back(o.block);
        acodatasize.push_back(std::uint32_t(o.block.size()));
        return nobjects - 1;
    }
    eng::Log::warning("unknown " + std::string(classname));
    return -1;
}

namespace {

// A reader of the file image that never reads past its end.
struct cursor {
    const std::uint8_t* p;
    std::size_t n, pos;
    bool u32(std::uint32_t& v) {
        if (n - pos < 4) return false;
        v = std::uint32_t(p[pos]) | std::uint32_t(p[pos + 1]) << 8 | std::uint32_t(p[pos + 2]) << 16 | std::uint32_t(p[pos + 3]) << 24;
        pos += 4;
        return true;
    }
    bool skip(std::uint32_t len) {
        if (n - pos < len) return false;
        pos += len;
        return true;
    }
};

}  // namespace

int asi::AddObject(const std::string* objectfile, const eng::Bytes* objectbuff, std::vector<int>& num, int& nadded, bool, bool) {
    nadded = 0;
    readerror.clear();
    addedobjects.clear();
#if defined(__SSE2__)
    // The blocks' streaming stores are ordered before this call returns, whichever way it returns.
    struct fence {
        ~fence() { _mm_sfence(); }
    } blockstores;
#endif
    auto fail = [&](std::string why) {
        readerror = std::move(why);
        eng::Log::warning(readerror);
        return 0;
    };
    int k = GetObjectNumber();
    if (k >= MAXASIOBJECT) return fail("the schematic engine is full");
    eng::Bytes filedata;
    const eng::Bytes* data = objectbuff;
    if (objectfile && !objectfile->empty()) {
        auto b = eng::files::readBytes(*objectfile);
        if (!b) return fail("cannot read " + *objectfile);
        filedata = std::move(*b);
        data = &filedata;
    }
    if (!data) return fail("no data");
    const std::size_t size = data->size();
    const std::uint8_t* bytes = data->data();
    bool tagged = size >= 16 && std::memcmp(bytes, PARVELOXFILESIGN, 16) == 0;
    std::uint32_t version = 0;
    if (tagged) {
        if (size < 21) return fail("record 0 at offset 17: the version runs past the end");
        version = std::uint32_t(bytes[17]) | std::uint32_t(bytes[18]) << 8 | std::uint32_t(bytes[19]) << 16 | std::uint32_t(bytes[20]) << 24;
    }
    std::vector<int> groups(MAXASIOBJECT, -1);  // this call's group number -> index in grouplist

    // Renumbers one object's text to k and creates its object; block is the record's image (may be empty).
    std::string store;                   // a decoded text
    std::vector<std::string_view> lines;  // its lines
    std::string classkey;
    // The added objects' smallest position, taken as each is read.
    bool any = false;
    // The objects the last pass has work for when nothing moves: those not unselected as they were
    // read, and those whose class starts them in init___.
    std::vector<int> pending;
    long long minx = 0, miny = 0;
    auto take = [&](const std::uint8_t* text, std::size_t t, const std::uint8_t* image, std::uint32_t n, std::int32_t group) -> bool {
        constexpr std::string_view head = "//ASIHEADER:NOBJECTS=";
        const std::string kt = std::to_string(k);
        splitlines(textutf8(text, t, store), lines);
        for (std::string_view line : lines) {
            if (line.substr(0, head.size()) == head) continue;
            auto u = line.find("___");
            if (u == std::string_view::npos) continue;
            std::size_t d = u + 3, e = d;
            while (e < line.size() && line[e] >= '0' && line[e] <= '9') ++e;
            if (e == d && d >= line.size()) {
                txt.append(std::string(line));  // "___" ending the line: kept as it is
                continue;
            }
            // The digits after the first "___" (or the one character there) become k.
            std::string_view rest = line.substr(e > d ? e : d + 1);
            std::string out;
            out.reserve(d + kt.size() + rest.size());
            out.append(line.substr(0, d)).append(kt).append(rest);
            auto again = out.find("___$");
            if (again != std::string::npos) {
                txt.append(out);
                out.replace(again + 3, 1, kt);
            }
            txt.append(std::move(out));
        }
        SetObjectNumber(k + 1);
        num.push_back(k);
        ++nadded;
        addedobjects.push_back(k);
        classkey.assign("//ASIITEM___").append(kt).append(":ACO=");
        auto cls = getvalue(classkey);
        int number = int(asiobjs.size());
        if (cls && !cls->empty()) {
            if (addobject(*cls, image, n) < 0) {
                readerror = "unknown " + *cls;
                return false;
            }
            asiobj& o = *asiobjs.back();
            const bool unselected = !o.block.empty() && n != 0;
            if (unselected) SelectThisObject(number, false, false);
            o.afterloadinit___();
            if (!unselected || lastmade->init) pending.push_back(number);
        } else {
            // A record without a class keeps its number: object numbers stay indexes of asiobjs.
            asiobjs.push_back(std::make_unique<asi_static>());
            nobjects = int(asiobjs.size());
            asiobjs.back()->dllinit___(this);
            acodata.emplace_back();
            acodatasize.push_back(0);
            pending.push_back(number);
        }
        if (std::int32_t x, y, r; GetObjectPos(number, x, y, r)) {
            if (!any || x < minx) minx = x;
            if (!any || y < miny) miny = y;
            any = true;
        }
        if (group >= 0) {
            int& slot = groups[std::size_t(group)];
            if (slot < 0) {
                slot = int(grouplist.size());
                grouplist.emplace_back();
            }
            grouplist[std::size_t(slot)].push_back(number);
        }
        return true;
    };

    if (!tagged || version < PARVELOXFILEVERSION) {
        // The whole named file is one object's text; a bare buffer has no file to read it from.
        if (!objectfile || objectfile->empty()) return fail("a buffer without the file tag holds no records");
        if (!take(bytes, size, nullptr, 0, -1)) return fail(readerror);
    } else {
        cursor c{bytes, size, 21};
        int record = 0;
        while (true) {
            std::size_t at = c.pos;
            // The next record is read right after this one: ask for it now (a large file comes from memory).
            for (std::size_t ahead = 1024; ahead < 3072 && at + ahead < size; ahead += 64) __builtin_prefetch(bytes + at + ahead);
            auto bad = [&](const char* why) {
                return fail("record " + std::to_string(record) + " at offset " + std::to_string(at) + ": " + why);
            };
            std::uint32_t g = 0, n = 0, t = 0;
            if (!c.u32(g)) return bad("the group runs past the end");
            if (!c.u32(n)) return bad("the block size runs past the end");
            std::size_t image = c.pos;
            if (!c.skip(n)) return bad("the block runs past the end");
            if (n != 0 && size - c.pos >= 4) {
                std::uint32_t marker = 0;
                std::size_t back = c.pos;
                c.u32(marker);
                if (marker == 0x12345678u) {
                    std::uint32_t m = 0;
                    if (!c.u32(m) || !c.skip(m)) return bad("the extra block runs past the end");
                } else {
                    c.pos = back;
                }
            }
            if (!c.u32(t)) return bad("the text size runs past the end");
            std::size_t text = c.pos;
            if (!c.skip(t)) return bad("the text runs past the end");
            std::int32_t group = std::int32_t(g);
            if (group < -1 || group >= MAXASIOBJECT) {
                eng::Log::warning("record " + std::to_string(record) + " at offset " + std::to_string(at) +
                                  ": group " + std::to_string(group) + " is out of range, read as none");
                group = -1;
            }
            if (!take(bytes + text, t, bytes + image, n, group)) return fail(readerror);
            ++record;
            if (c.pos >= size) break;
            k = GetObjectNumber();
            if (k >= MAXASIOBJECT) return fail("the schematic engine is full");
        }
    }

    // Move the added objects to the origin, unselect them and start them, in one pass: a symbol's init___
    // reads only its own record, so doing each step for one object in turn is the same as doing each
    // step for all of them. Unless something moves, an object unselected as it was read (nothing since
    // selects it) and without an init___ of its own has nothing left to do. A large file's first objects
    // have left the cache by now: each is asked for a few objects ahead.
    const bool move = minx != 0 || miny != 0;
    const std::vector<int>& last = move ? addedobjects : pending;
    for (std::size_t i = 0; i < last.size(); ++i) {
        if (i + 4 < last.size()) prefetchobject(last[i + 4]);
        int o = last[i];
        std::int32_t x, y, r;
        if (move && GetObjectPos(o, x, y, r)) {
            auto sat = [](long long v) { return std::int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
            SetObjectPos(o, sat(x - minx), sat(y - miny), r);
        }
        SelectThisObject(o, false, false);
        asiinit(o);
    }
    return 1;
}

void asi::startup(const std::string* asofilename, const eng::Bytes* asobuff) {
    std::vector<int> num;
    int count = 0;
    AddObject(asofilename, asobuff, num, count, false, false);
}

}  // namespace asics
