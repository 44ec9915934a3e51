// Object-stream values and records.
#include "storage/landscodec.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/text.h"

namespace landscodec {
namespace {

// Turns object-stream bytes into a streamrecord and back. decodestream runs a reader over the
// bytes: each value is a code byte followed by its body, values pair with row numbers to form
// entries, and entries form objects and component groups, laid out parent before children.
// encodestream walks the same order with a writer, so any change of layout has to be made on both
// sides. Read functions return false at the first failure, which the reader keeps, and callers
// stop there. Kind names go through one process-wide pool guarded by a mutex.
const char* const orbeck = "*Orbeck";

// Gives false so that a caller can mark the failure and leave in one statement. An empty reason
// sets the flag without a log line, which is how data that ends too early is handled.
bool fail(reader& r, std::vector<std::string>& log, std::string why) {
    if (!why.empty()) log.push_back(std::move(why));
    r.failed = true;
    return false;
}

// The names every value of a process shares. Bounded, so that hostile streams cannot grow it without end.
constexpr std::size_t maxsharednames = 1024;
// With 1024 names of at most 256 bytes each, the pool's text stays within 262144 bytes.
constexpr std::size_t maxsharedlength = 256;

// is_transparent, together with std::equal_to<>, lets the set be searched by string_view, so a
// lookup of a known name builds no std::string.
struct namehash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Names are added but never erased, so a pointer handed out under the lock stays valid after the
// lock is released.
struct sharednames {
    std::mutex m;
    std::unordered_set<std::string, namehash, std::equal_to<>> names;  // nodes: their strings never move
};

sharednames& names() {
    static auto* n = new sharednames;  // never destroyed: values in other statics may outlive it
    return *n;
}

}  // namespace

// Gives the pooled copy of a name, or nullptr when the name is too long or the pool is full; the
// caller must then hold its own copy. The search comes before the size check so that names already
// pooled are still found once the pool is full.
const std::string* kindname::shared(std::string_view s) {
    if (s.size() > maxsharedlength) return nullptr;
    auto& t = names();
    std::lock_guard lock(t.m);
    if (auto it = t.names.find(s); it != t.names.end()) return &*it;
    if (t.names.size() >= maxsharednames) return nullptr;
    return &*t.names.emplace(s).first;
}

// An empty name takes neither a pooled nor an owned string. Otherwise exactly one of the two is
// set, the owned one only when the pool declines.
kindname::kindname(std::string_view s) {
    if (s.empty()) return;
    shared_ = shared(s);
    if (!shared_) own_ = std::make_unique<std::string>(s);
}

// Clones the payload, so two values never share one. Fields are listed by hand: a new one must be
// added here and in operator==, or copies will silently lose it.
value::value(const value& o)
    : code(o.code), b(o.b), isarray(o.isarray), i(o.i), f(o.f), colour(o.colour), count(o.count), text(o.text),
      kind(o.kind), floats(o.floats), members(o.members),
      more_(o.more_ ? std::make_unique<payload>(*o.more_) : nullptr) {}

// The full copy is made before anything in the target changes. Assigning a value from one nested
// inside it therefore works, and a failed allocation leaves the target as it was. The inner
// assignment relies on the move assignment; without that it would call itself.
value& value::operator=(const value& o) {
    if (this != &o) *this = value(o);
    return *this;
}

// Allocates the payload on first use, so simple values such as ints and floats carry only a null
// pointer.
payload& value::more() {
    if (!more_) more_ = std::make_unique<payload>();
    return *more_;
}

// Readers get one shared empty payload instead of a null check. As a result a value without a
// payload compares equal to one whose payload was allocated but left empty.
const payload& value::more() const {
    static const payload none;
    return more_ ? *more_ : none;
}

// Compares every field whatever the code is, so leftovers in a field the code does not use make
// two values differ. Floats compare by ==, so a NaN value is not equal to its own copy.
bool operator==(const value& a, const value& b) {
    return a.code == b.code && a.b == b.b && a.isarray == b.isarray && a.i == b.i && a.f == b.f &&
           a.colour == b.colour && a.count == b.count && a.text == b.text && a.kind == b.kind &&
           a.floats == b.floats && a.members == b.members && a.more() == b.more();
}

// Linear search giving the first match when a name occurs twice. The pointer goes into members and
// is invalid once that vector grows.
const value* value::member(const std::string& n) const {
    for (auto& [k, v] : members)
        if (k == n) return &v;
    return nullptr;
}

// "eng.Mesh, core" gives "eng.Mesh"; a name without the separator comes back whole. The result is
// a view into q, which must outlive it.
std::string_view fullname(std::string_view q) {
    auto c = q.find(", ");
    return c == std::string_view::npos ? q : q.substr(0, c);
}

// Zero means the elements are not packed as floats and are stored as separate values instead.
// Reader and writer both choose the array layout by this result.
int floatsperelement(std::string_view e) {
    if (e == "eng.Vector3") return 3;
    if (e == "eng.Vector2") return 2;
    if (e == "eng.Vector4" || e == "eng.Color") return 4;
    return 0;
}

// --- Reading ---------------------------------------------------------------------------------------

bool reader::get32(std::int32_t& v) {
    // memcpy because values follow one another without padding, so rpos may be unaligned.
    if (left() < 4) return fail(*this, log, "");
    std::memcpy(&v, RBUFF.data() + rpos, 4);
    rpos += 4;
    return true;
}
bool reader::getfloat(float& v) {
    if (left() < 4) return fail(*this, log, "");
    std::memcpy(&v, RBUFF.data() + rpos, 4);
    rpos += 4;
    return true;
}
bool reader::getcolour(eng::Color32& c) {
    if (left() < 4) return fail(*this, log, "");
    const std::uint8_t* p = RBUFF.data() + rpos;
    c = {p[0], p[1], p[2], p[3]};  // red, green, blue, alpha in this stream
    rpos += 4;
    return true;
}
bool reader::getunits(std::int32_t n, std::string& out) {
    out.clear();
    if (n <= 0) return true;  // a negative count stands for an absent text
    // Halving what is left, rather than doubling n, keeps a huge count from overflowing the check.
    if (left() / 2 < std::size_t(n)) return fail(*this, log, "");
    const std::uint8_t* p = RBUFF.data() + rpos;
    rpos += 2 * n;
    // Kind and member names are ASCII: copy those straight, convert the rest through UTF-16.
    out.resize(std::size_t(n));
    char* d = out.data();
    // Several units at a time: ASCII units have a zero high byte and a low byte below 0x80.
    std::uint64_t high = 0;
    std::int32_t i = 0;
#if defined(__SSE2__)
    // The mask keeps the high byte and the top bit of the low byte of each unit; a unit is ASCII
    // exactly when the masked result is zero.
    const __m128i nonascii = _mm_set1_epi16(std::int16_t(0xFF80));
    for (; i + 8 <= n; i += 8) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        // Each zero unit compares to 0xFFFF and yields two mask bits, so all sixteen bits are set
        // only when all eight units are ASCII.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(w, nonascii), _mm_setzero_si128())) != 0xFFFF) {
            high = 1;
            break;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(w, w));
    }
#endif
    // Takes over where the eight-unit loop stopped: for n = 13 that loop handles 8 units, this one
    // 4 and the last loop 1. Without SSE2 it starts from zero. A set high skips both remaining
    // loops.
    for (; !high && i + 4 <= n; i += 4) {
        std::uint64_t w;
        std::memcpy(&w, p + 2 * i, 8);
        // The characters are stored before high is looked at; that does no harm, since the UTF-16
        // path replaces the whole output.
        high |= w & 0xFF80FF80FF80FF80ull;
        d[i] = char(w), d[i + 1] = char(w >> 16), d[i + 2] = char(w >> 32), d[i + 3] = char(w >> 48);
    }
    for (; !high && i < n; ++i) {
        d[i] = char(p[2 * i]);
        high |= p[2 * i + 1] | (p[2 * i] & 0x80u);
    }
    if (high == 0) return true;
    // Starts again from the first unit, because p was never moved and anything copied so far may
    // be only part of the text.
    std::u16string u(std::size_t(n), u'\0');
    // Low byte first: the bytes E9 00 make the unit 0x00E9.
    for (std::int32_t i = 0; i < n; ++i) u[std::size_t(i)] = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
    out = eng::text::toUtf8(u);
    return true;
}

// The short path needs the code byte and four more. When either is missing rpos has not moved, so
// the general path reads the same bytes and reports the error.
bool reader::readint(std::int32_t& out) {
    if (!failed && left() >= 5 && RBUFF[std::size_t(rpos)] == vint) {  // the common case, without a value
        ++rpos;
        return get32(out);
    }
    value v;
    if (!vardeserialize(v)) return false;
    if (v.code != vint) return fail(*this, log, "deserialize error: int32 expected");
    out = v.i;
    return true;
}

bool reader::readtext(std::string& out) {
    if (!failed && left() >= 5 && RBUFF[std::size_t(rpos)] == vtext) {
        ++rpos;
        std::int32_t n = 0;
        return get32(n) && getunits(n, out);
    }
    value v;
    if (!vardeserialize(v)) return false;
    // An absent value is accepted as an empty text, which readint has no counterpart for.
    if (v.code == vabsent) {
        out.clear();
        return true;
    }
    if (v.code != vtext) return fail(*this, log, "deserialize error: text expected");
    out = std::move(v.text);
    return true;
}

// Kind names repeat through a stream, so this reader's own list of pooled names is tried first; a
// hit avoids taking the pool's lock. The reader's name member serves as a reused buffer.
bool reader::readkind(kindname& out) {
    if (!readtext(name)) return false;
    for (const std::string* k : seen)
        if (*k == name) {
            out = kindname::ofshared(k);
            return true;
        }
    const std::string* k = kindname::shared(name);
    if (!k) {
        out = kindname(name);  // held by the value itself
        return true;
    }
    // The cap keeps the linear scan short. Kinds beyond the first 64 still work, but go to the
    // pool each time.
    if (seen.size() < 64) seen.push_back(k);
    out = kindname::ofshared(k);
    return true;
}

// Reads the code byte and hands over the rest. Because failed is checked first, no further value
// is read after a failure, whichever caller asks.
bool reader::vardeserialize(value& out) {
    // out is a freshly made value at every call: only its code needs setting.
    out.code = vabsent;
    if (failed || left() < 1) return fail(*this, log, "");
    std::uint8_t c = RBUFF[std::size_t(rpos)];
    rpos += 1;
    if (c == vstruct) return structured(out);
    return deserializeplain(c, out);
}

// The code is set before the body is read, so after a false result the value may hold a code with
// missing contents. Callers must go by the result.
bool reader::deserializeplain(std::uint8_t c, value& out) {
    out.code = c;
    std::int32_t n = 0, l = 0;
    switch (c) {
        case vabsent: return true;
        case vtext: return get32(n) && getunits(n, out.text);
        case vint: return get32(out.i);
        case vbool:
            if (left() < 1) return fail(*this, log, "");
            out.b = RBUFF[std::size_t(rpos++)] != 0;
            return true;
        case vfloat: return getfloat(out.f);
        case vcolour: return getcolour(out.colour);
        case vtexts:
            if (!get32(l) || !get32(n)) return false;  // the length field is not used
            if (n < 0) n = 0;
            // Each text takes at least its four-byte count, so 12 bytes left can hold 3 texts at
            // most. A larger count is refused before the loop starts.
            if (std::size_t(n) > left() / 4) return fail(*this, log, "");
            for (std::int32_t i = 0; i < n; ++i) {
                std::int32_t u = 0;
                std::string s;
                if (!get32(u) || !getunits(u, s)) return false;
                out.more().texts.push_back(std::move(s));
            }
            return true;
        case vbools:
            if (!get32(l)) return false;
            log.push_back("undeseriualizable type found: 130");
            out.code = vabsent;
            return true;
        case vints:
        case vfloats:
        case vcolours:
            if (!get32(l)) return false;
            // The length is in bytes and these elements are four bytes wide, so 12 gives 3
            // elements. The sign is tested first because a negative length would turn into a huge
            // size_t.
            if (l < 0 || l % 4 || std::size_t(l) > left()) return fail(*this, log, "deserialize error: bad array length");
            n = l / 4;
            // An empty array leaves the payload unallocated and hands memcpy no null pointer.
            if (n == 0) return true;
            if (c == vints) {
                auto& ints = out.more().ints;
                ints.resize(std::size_t(n));
                std::memcpy(ints.data(), RBUFF.data() + rpos, std::size_t(l));
            } else if (c == vfloats) {
                out.floats.resize(std::size_t(n));
                std::memcpy(out.floats.data(), RBUFF.data() + rpos, std::size_t(l));
            } else {
                auto& colours = out.more().colours;
                colours.resize(std::size_t(n));
                // Copied channel by channel, so the stream's order does not depend on how Color32
                // lays out its fields.
                for (std::int32_t i = 0; i < n; ++i) {
                    const std::uint8_t* p = RBUFF.data() + rpos + 4 * i;
                    colours[std::size_t(i)] = {p[0], p[1], p[2], p[3]};
                }
            }
            rpos += l;
            return true;
        case vbytes:
            if (!get32(l)) return false;
            if (l < 0 || std::size_t(l) > left()) return fail(*this, log, "deserialize error: bad array length");
            out.more().bytes.assign(RBUFF.begin() + rpos, RBUFF.begin() + rpos + l);
            rpos += l;
            return true;
        // An unknown code has no known length, so there is no way to step over it and the whole
        // read has to stop.
        default: return fail(*this, log, "undeseriualizable type found: " + std::to_string(c));
    }
}

// structured, body and vardeserialize call one another, and depth bounds that recursion. After the
// increment the result is carried in ok instead of returned early, so the decrement is reached on
// every path.
bool reader::structured(value& out) {
    if (depth >= maxdepth) return fail(*this, log, "deserialize error: values nested too deep");
    ++depth;
    out.code = vstruct;
    bool ok;
    if (left() >= 1 && RBUFF[std::size_t(rpos)] == vtext) {
        ok = readkind(out.kind);
    } else {
        value n;
        ok = vardeserialize(n) && (n.code == vtext || fail(*this, log, "deserialize error: kind name expected"));
        if (ok) out.kind = kindname(n.text);
    }
    // The kind keeps its whole stored name; only the choice of layout uses the cut form. That view
    // points into the kind's text, so body must not reassign out.kind.
    if (ok) ok = body(out, fullname(out.kind));
    --depth;
    return ok;
}

// Reads what follows the kind name: a count, then array elements or named members. A float-packed
// array is one float value, another array is a run of values, and the members of meshes and
// textures have layouts of their own.
bool reader::body(value& out, std::string_view full) {
    const bool mesh = full == "eng.Mesh", texture = full == "eng.Texture2D";
    std::int32_t n = 0;
    if (!readint(n)) return false;
    if (n < 0) n = 0;
    out.count = n;
    if (full.ends_with("[]")) {
        out.isarray = true;
        if (n == 0) return true;
        int k = floatsperelement(full.substr(0, full.size() - 2));
        if (k) {
            value f;
            if (!vardeserialize(f)) return false;
            // Two eng.Vector3 elements need exactly 6 floats; any other number fails.
            if (f.code != vfloats || f.floats.size() != std::size_t(n) * std::size_t(k))
                return fail(*this, log, "deserialize error: float array does not match its count");
            out.floats = std::move(f.floats);
            return true;
        }
        if (std::size_t(n) > left()) return fail(*this, log, "");  // each element takes at least one byte
        auto& elements = out.more().elements;
        elements.reserve(std::size_t(n));
        for (std::int32_t i = 0; i < n; ++i)
            if (!vardeserialize(elements.emplace_back())) return false;
        return true;
    }
    // Set by the subMeshCount member and used by triangles, so subMeshCount must come earlier in
    // the stream: with zero here no index lists would be read and their bytes would be taken for
    // the next member.
    std::int32_t submeshes = 0;
    out.members.reserve(std::min(std::size_t(n), left() / 2));  // a member takes at least two bytes
    for (std::int32_t i = 0; i < n; ++i) {
        // These references stay valid during the nested reads because members grows only at the
        // next turn of the loop.
        auto& [mname, v] = out.members.emplace_back();
        if (!readtext(mname)) return false;
        if (texture) {
            // vpixels exists only in memory. The stream holds a width, a height and a colour array
            // in place of a single value.
            v.code = vpixels;
            value px;
            auto& t = v.more();
            if (!readint(t.width) || !readint(t.height) || !vardeserialize(px)) return false;
            auto& pixels = px.more().colours;
            // Negative sizes are ruled out first, then the product is taken in 64 bits so that two
            // large sides cannot wrap round and pass the limit.
            if (t.width < 0 || t.height < 0 || std::int64_t(t.width) * t.height > maxpixels || px.code != vcolours ||
                pixels.size() != std::size_t(t.width) * std::size_t(t.height))
                return fail(*this, log, "deserialize error: texture size does not match its pixels");
            t.colours = std::move(pixels);
        } else if (mesh && mname == "triangles") {
            v.code = vindexlists;
            for (std::int32_t s = 0; s < submeshes; ++s) {
                std::int32_t c = 0;
                if (!readint(c)) return false;
                std::vector<std::int32_t> list;
                // A zero count stands alone with no array after it, and gives an empty list that
                // still holds its sub-mesh's place.
                if (c != 0) {
                    value a;
                    if (!vardeserialize(a)) return false;
                    auto& ints = a.more().ints;
                    if (c < 0 || a.code != vints || ints.size() != std::size_t(c))
                        return fail(*this, log, "deserialize error: index list does not match its count");
                    list = std::move(ints);
                }
                v.more().indexlists.push_back(std::move(list));
            }
        } else {
            if (!vardeserialize(v)) return false;
            if (mesh && mname == "subMeshCount" && v.code == vint) {
                // Checked here because this number then drives the loop over index lists.
                if (v.i < 0 || v.i > maxsubmeshes) return fail(*this, log, "deserialize error: too many sub-meshes");
                submeshes = v.i;
            }
        }
    }
    return true;
}

// --- Writing ---------------------------------------------------------------------------------------

// The buffer holds exactly what was written (its size is wpos): room is reserved ahead, doubling, so a
// megabyte stream is neither zero-filled first nor copied more than a few times.
writer::writer(std::size_t expected) { BUFF.reserve(std::max<std::size_t>(expected, 81920)); }

// Raises capacity only, leaving the size alone. With a capacity of 81920, a need of 81921 reserves
// 163840; a need beyond the double is reserved exactly.
void writer::resizebuff(std::size_t n) {
    std::size_t need = std::size_t(wpos) + n;
    if (need <= BUFF.capacity()) return;
    BUFF.reserve(std::max(BUFF.capacity() * 2, need));
}

// Moves wpos along with the buffer's size. Code that writes to BUFF directly has to do the same,
// since the two must stay equal.
void writer::put(const void* p, std::size_t n) {
    if (n == 0) return;  // empty arrays hand no pointer
    resizebuff(n);
    const auto* b = static_cast<const std::uint8_t*>(p);
    BUFF.insert(BUFF.end(), b, b + n);
    wpos += std::int32_t(n);
}

// An array value straight from its elements (structured arrays and index lists need no value of their own).
void writer::putarray(std::uint8_t c, const void* p, std::size_t bytes) {
    // Five bytes cover the code and the length; reserving everything at once spares a reallocation
    // between the parts.
    resizebuff(5 + bytes);
    put8(c);
    put32(std::int32_t(bytes));
    put(p, bytes);
}

// Writes red, green, blue, alpha, the order the reader's colour arrays use.
void writer::putcolours(const std::vector<eng::Color32>& colours) {
    resizebuff(5 + 4 * colours.size());
    put8(vcolours);
    put32(std::int32_t(4 * colours.size()));
    for (auto c : colours) {
        std::uint8_t b[4] = {c.r, c.g, c.b, c.a};
        put(b, 4);
    }
}

// The stored count is in UTF-16 units, which equals the byte count only for ASCII. For "é", the
// bytes C3 A9 first give a count of 2; the top bit in high then causes a rewind, and the text is
// written as count 1 and the bytes E9 00.
void writer::putunits(std::string_view s) {
    // Names are ASCII: written unit by unit as they are checked; any other text is written again from
    // its UTF-16 form.
    const std::size_t start = BUFF.size();
    resizebuff(4 + 2 * s.size());
    put32(std::int32_t(s.size()));
    BUFF.resize(start + 4 + 2 * s.size());
    std::uint8_t* p = BUFF.data() + start + 4;
    std::uint8_t high = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = std::uint8_t(s[i]);
        high |= c;
        p[2 * i] = c;
        p[2 * i + 1] = 0;
    }
    wpos += std::int32_t(2 * s.size());
    if (!(high & 0x80)) return;
    // Size and position go back together to before the count, because the count itself has to be
    // written again.
    BUFF.resize(start);
    wpos = std::int32_t(start);
    const std::u16string u = eng::text::toUtf16(s);
    resizebuff(4 + 2 * u.size());
    put32(std::int32_t(u.size()));
    for (char16_t c : u) {
        BUFF.push_back(std::uint8_t(c & 0xFF));
        BUFF.push_back(std::uint8_t(c >> 8));
    }
    wpos += std::int32_t(2 * u.size());
}

// The counterpart of vardeserialize. Structured values fall out of the switch to the code below
// it, which calls back here for nested ones.
void writer::varserialize(const value& v) {
    switch (v.code) {
        case vabsent: put8(vabsent); return;
        case vtext: put8(vtext); putunits(v.text); return;
        case vint: put8(vint); put32(v.i); return;
        case vbool: put8(vbool); put8(v.b ? 1 : 0); return;
        case vfloat: put8(vfloat); put(&v.f, 4); return;
        case vcolour: {
            std::uint8_t b[5] = {vcolour, v.colour.r, v.colour.g, v.colour.b, v.colour.a};
            put(b, 5);
            return;
        }
        case vtexts:
            put8(vtexts);
            // Fills the length field, which the reader steps over.
            put32(0);
            put32(std::int32_t(v.more().texts.size()));
            for (auto& s : v.more().texts) putunits(s);
            return;
        case vbools:
            if (log) log->push_back("unsupported array of type");
            put8(vbools);
            put32(0);
            return;
        case vints: putarray(vints, v.more().ints.data(), 4 * v.more().ints.size()); return;
        case vfloats: putarray(vfloats, v.floats.data(), 4 * v.floats.size()); return;
        case vcolours: putcolours(v.more().colours); return;
        case vbytes:
            put8(vbytes);
            put32(std::int32_t(v.more().bytes.size()));
            put(v.more().bytes.data(), v.more().bytes.size());
            return;
        case vstruct: break;
        default: put8(vabsent); return;  // an in-memory code has no stored form of its own
    }
    put8(vstruct);
    writetext(v.kind);
    if (v.isarray) {
        std::string_view full = fullname(v.kind);
        int k = floatsperelement(full.ends_with("[]") ? full.substr(0, full.size() - 2) : full);
        // The count comes from the data, not from v.count. Seven floats of eng.Vector3 give n = 2,
        // and just 6 floats are written, so the count and the array agree as the reader demands.
        std::int32_t n = k ? std::int32_t(v.floats.size() / std::size_t(k)) : std::int32_t(v.more().elements.size());
        writeint(n);
        if (n == 0) return;
        if (k) {
            putarray(vfloats, v.floats.data(), std::size_t(n) * std::size_t(k) * 4);
        } else {
            for (auto& e : v.more().elements) varserialize(e);
        }
        return;
    }
    // Members go out in their stored order; a mesh must therefore hold subMeshCount before
    // triangles to be readable again.
    writeint(std::int32_t(v.members.size()));
    for (auto& [name, m] : v.members) {
        writetext(name);
        // The number of lists is not written here. The reader takes it from subMeshCount, so that
        // member has to match the size of indexlists.
        if (m.code == vindexlists) {
            for (auto& l : m.more().indexlists) {
                writeint(std::int32_t(l.size()));
                if (!l.empty()) putarray(vints, l.data(), 4 * l.size());
            }
        } else if (m.code == vpixels) {
            writeint(m.more().width);
            writeint(m.more().height);
            putcolours(m.more().colours);
        } else {
            varserialize(m);
        }
    }
}

// Overwrites an int once its final value is known, such as a count written ahead of its items. at
// is the offset of the code byte, with the four value bytes after it, lowest first; any other
// position is ignored.
void writer::setintat(std::size_t at, std::int32_t x) {
    if (at + 5 > size() || BUFF[at] != vint) return;  // only an int written before
    const auto u = std::uint32_t(x);
    for (int i = 0; i < 4; ++i) BUFF[at + 1 + std::size_t(i)] = std::uint8_t(u >> (8 * i));
}

// Moves the buffer out, so the writer is spent afterwards.
eng::Bytes writer::finish() {
    BUFF.resize(std::size_t(wpos));
    return std::move(BUFF);
}

// --- Records ---------------------------------------------------------------------------------------

namespace {

// A count of zero or less gives no entries. The reservation is capped by the bytes left, so a
// false count cannot claim memory out of proportion to the stream.
bool readentries(reader& r, std::vector<entry>& out) {
    std::int32_t m = 0;
    if (!r.readint(m)) return false;
    if (m > 0) out.reserve(std::min(std::size_t(m), r.left() / 6));  // an entry takes at least six bytes
    for (std::int32_t i = 0; i < m; ++i) {  // a huge m ends with the data
        entry& e = out.emplace_back();
        if (!r.readint(e.row) || !r.vardeserialize(e.v)) return false;
    }
    return true;
}

bool readobject(reader& r, objectrecord& o) {
    if (!r.readint(o.parent) || !r.readtext(o.internalname) || !readentries(r, o.entries)) return false;
    // Counts components over all groups, not groups: 5 may be a group of 2 followed by a group of
    // 3.
    std::int32_t c = 0;
    if (!r.readint(c)) return false;
    std::int32_t seen = 0;
    while (seen < c) {
        componentgroup g;
        std::int32_t k = 0;
        if (!r.readkind(g.kind) || !r.readint(k)) return false;
        // A group of zero records would not move seen forward, so the loop could not rely on
        // reaching its end.
        if (k <= 0) return fail(r, r.log, "deserialize error: empty component group");
        g.records.reserve(std::min(std::size_t(k), r.left() / 5));  // a record takes at least five bytes
        for (std::int32_t i = 0; i < k; ++i) {
            std::vector<entry> rec;
            if (!readentries(r, rec)) return false;
            g.records.push_back(std::move(rec));
        }
        seen += k;
        o.groups.push_back(std::move(g));
    }
    if (!r.readint(o.children)) return false;
    if (o.children < 0) o.children = 0;
    return true;
}

void writeentries(writer& w, const std::vector<entry>& es) {
    w.writeint(std::int32_t(es.size()));
    for (auto& e : es) {
        w.writeint(e.row);
        w.varserialize(e.v);
    }
}

}  // namespace

// Data without the opening mark gives true with haslist unset and a log line; false means the
// stream began properly but broke off. In that case out still holds the objects read before the
// failure, so callers must check the result.
bool decodestream(const eng::Bytes& b, streamrecord& out, std::vector<std::string>& log) {
    out = streamrecord{};
    reader r(b, log);
    value first;
    if (!r.vardeserialize(first) || first.code != vtext || first.text != orbeck) {
        log.push_back("deserialize: not an object stream");
        return true;  // no list
    }
    out.haslist = true;
    std::int32_t top = 0;
    if (!r.readint(out.version) || !r.readint(top)) return false;
    if (top < 0) top = 0;
    // Pre-order with an explicit stack of children still to read: deep trees cannot exhaust the C++ stack.
    std::vector<std::int32_t> pending;
    for (;;) {
        if (pending.empty()) {
            if (top == 0) break;
            --top;
        } else if (pending.back() == 0) {
            pending.pop_back();
            continue;
        } else {
            --pending.back();
        }
        objectrecord o;
        if (!readobject(r, o)) return false;
        if (out.objects.size() >= std::size_t(maxobjects)) return fail(r, log, "deserialize error: too many objects");
        std::int32_t kids = o.children;
        out.objects.push_back(std::move(o));
        if (kids > 0) {
            // Only objects with children open a level, so this limits nesting and not the number
            // of objects.
            if (pending.size() >= std::size_t(maxobjectdepth)) return fail(r, log, "deserialize error: objects nested too deep");
            pending.push_back(kids);
        }
    }
    return true;
}

// The record holds no count of top objects, so it is worked out before anything that follows it is
// written. The children counts must fit the pre-order of the list, since they alone carry the
// tree's shape.
eng::Bytes encodestream(const streamrecord& s, std::vector<std::string>* log) {
    writer w;
    w.log = log;
    w.writetext(orbeck);
    w.writeint(s.version);
    // Top-level objects: walk the pre-order with the children counts.
    std::int32_t top = 0;
    {
        // Children counts of 2, 0, 0, 0 give two top objects: the first takes the next two as its
        // children, its level is used up, and the fourth finds nothing open.
        std::vector<std::int32_t> pending;
        for (auto& o : s.objects) {
            while (!pending.empty() && pending.back() == 0) pending.pop_back();
            if (pending.empty()) ++top;
            else --pending.back();
            if (o.children > 0) pending.push_back(o.children);
        }
    }
    w.writeint(top);
    for (auto& o : s.objects) {
        w.writeint(o.parent);
        w.writetext(o.internalname);
        writeentries(w, o.entries);
        // The total over the groups is written ahead of them, because the reader stops taking
        // groups once it has seen that many components.
        std::int32_t c = 0;
        for (auto& g : o.groups) c += std::int32_t(g.records.size());
        w.writeint(c);
        for (auto& g : o.groups) {
            w.writetext(g.kind);
            w.writeint(std::int32_t(g.records.size()));
            for (auto& rec : g.records) writeentries(w, rec);
        }
        w.writeint(o.children);
    }
    return w.finish();
}

}  // namespace landscodec
