#pragma once
// Codec of the custom-device object stream: its typed values and its object and component records,
// bytes to a plain tree and back, with no registry and no scene. `lands` builds objects from the tree.
//
// Structured values are read by their names alone: an array kind ends in "[]"; arrays of 3-, 2-, 4-vectors
// and float colours carry one float array; a mesh's "triangles" carry one index list per sub-mesh (its
// "subMeshCount" read before); a texture's members are (width, height, pixels). Every count is checked
// against the bytes left before anything is sized from it, and the nesting of values and objects is capped.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/values.h"

namespace landscodec {

// Value codes of the stream.
enum code : std::uint8_t {
    vtext = 0, vint = 1, vbool = 2, vfloat = 3, vcolour = 4,
    vtexts = 128, vints = 129, vbools = 130, vfloats = 131, vcolours = 132, vbytes = 133,
    vstruct = 254, vabsent = 255,
    // Never stored as codes: a mesh's "triangles" member (one index list per sub-mesh) and a texture's
    // member (int32 width, int32 height, colour array).
    vindexlists = 253, vpixels = 252,
};

// Caps of what a stream may hold (a device from another user can be hostile).
constexpr std::int32_t maxdepth = 64;                   // structured values inside one another
constexpr std::int32_t maxsubmeshes = 1024;
constexpr std::int64_t maxpixels = 4096LL * 4096LL;     // texture width x height
constexpr std::int32_t maxobjects = 100000;             // objects of one stream
constexpr std::int32_t maxobjectdepth = 256;            // objects below one another

struct payload;

// Float arrays are read from a stream in one block: their room is made without a zero-fill first
// (a device's meshes are megabytes of them).
template <class T>
struct uninitialised : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U>
    struct rebind {
        using other = uninitialised<U>;
    };
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
using floatlist = std::vector<float, uninitialised<float>>;

// The qualified kind name of a structured value or a component group. A stream names a dozen kinds
// thousands of times: the names a process meets are kept once and shared (no allocation per value); an
// unusual one (very long, or once the shared table is full, as a hostile stream can make it) is held by
// its own value.
class kindname {
public:
    kindname() = default;
    kindname(std::string_view s);
    kindname(const std::string& s) : kindname(std::string_view(s)) {}
    kindname(const char* s) : kindname(std::string_view(s)) {}
    kindname(const kindname& o) : shared_(o.shared_), own_(o.own_ ? std::make_unique<std::string>(*o.own_) : nullptr) {}
    kindname(kindname&&) noexcept = default;
    kindname& operator=(const kindname& o) {
        if (this != &o) *this = kindname(o);
        return *this;
    }
    kindname& operator=(kindname&&) noexcept = default;

    // The shared copy of s, nullptr when s is not shared (too long, table full).
    static const std::string* shared(std::string_view s);
    static kindname ofshared(const std::string* s) {
        kindname k;
        k.shared_ = s;
        return k;
    }

    std::string_view view() const { return shared_ ? std::string_view(*shared_) : own_ ? std::string_view(*own_) : std::string_view(); }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    bool empty() const { return view().empty(); }
    friend bool operator==(const kindname& a, const kindname& b) {
        return (a.shared_ && a.shared_ == b.shared_) || a.view() == b.view();
    }
    friend bool operator==(const kindname& a, std::string_view b) { return a.view() == b; }

private:
    const std::string* shared_ = nullptr;
    std::unique_ptr<std::string> own_;
};

// One value. The common payloads (numbers, texts, float arrays, members) are held in place; the rarer ones
// in `more()`, made on first write, so that the many small values of a stream stay small to make and free.
struct value {
    std::uint8_t code = vabsent;
    bool b = false;
    bool isarray = false;  // structured: an array kind
    std::int32_t i = 0;
    float f = 0;
    eng::Color32 colour;
    std::int32_t count = 0;  // structured: the stored count (elements or members)
    std::string text;
    // Structured: the qualified name, then an array (count and elements, or one float array for vector
    // kinds held in `floats`) or the members in order.
    kindname kind;
    floatlist floats;
    std::vector<std::pair<std::string, value>> members;

    value() = default;
    value(const value& o);
    value(value&&) noexcept = default;
    value& operator=(const value& o);
    value& operator=(value&&) noexcept = default;
    ~value();

    static value oftext(std::string s) { value v; v.code = vtext; v.text = std::move(s); return v; }
    static value ofint(std::int32_t x) { value v; v.code = vint; v.i = x; return v; }
    static value ofbool(bool x) { value v; v.code = vbool; v.b = x; return v; }
    static value offloat(float x) { value v; v.code = vfloat; v.f = x; return v; }
    static value ofcolour(eng::Color32 c) { value v; v.code = vcolour; v.colour = c; return v; }
    bool absent() const { return code == vabsent; }
    // The member named n of a structured value, nullptr when none.
    const value* member(const std::string& n) const;
    payload& more();
    const payload& more() const;  // an empty payload when none was written
    friend bool operator==(const value& a, const value& b);

private:
    std::unique_ptr<payload> more_;
};

struct payload {
    std::vector<std::string> texts;
    std::vector<std::int32_t> ints;
    std::vector<eng::Color32> colours;  // also a texture's pixels, bottom row first
    eng::Bytes bytes;
    std::vector<value> elements;                    // structured arrays of other kinds
    std::vector<std::vector<std::int32_t>> indexlists;  // vindexlists: one list per sub-mesh
    std::int32_t width = 0, height = 0;             // vpixels
    friend bool operator==(const payload&, const payload&) = default;
};

inline value::~value() = default;

// "eng.Vector3, vantor_engine" -> "eng.Vector3"; "eng.Material[], vantor_engine" -> "eng.Material[]".
std::string_view fullname(std::string_view qualified);
// Floats per element of an array kind carried as one float array (3, 2, 4, 4), else 0.
int floatsperelement(std::string_view elementfullname);

// One read in progress: its buffer and position belong to the call, so a stream read inside another
// cannot disturb it.
struct reader {
    reader(const eng::Bytes& b, std::vector<std::string>& l) : RBUFF(b), log(l) {}

    const eng::Bytes& RBUFF;
    std::int32_t rpos = 0;
    std::vector<std::string>& log;
    bool failed = false;
    std::int32_t depth = 0;
    // Kind names met in this read, most streams name only a few: found again without the shared table.
    std::string name;
    std::vector<const std::string*> seen;

    // One value (plain, absent or structured); false ends the load.
    bool vardeserialize(value& out);
    bool readint(std::int32_t& out);   // an int32 value (code included)
    bool readtext(std::string& out);   // a text value; an absent value gives ""
    bool readkind(kindname& out);      // a text value naming a kind
    std::size_t left() const {
        return rpos >= 0 && std::size_t(rpos) <= RBUFF.size() ? RBUFF.size() - std::size_t(rpos) : 0;
    }

private:
    bool deserializeplain(std::uint8_t c, value& out);
    bool structured(value& out);
    bool body(value& out, std::string_view full);
    bool get32(std::int32_t& v);
    bool getfloat(float& v);
    bool getcolour(eng::Color32& c);
    bool getunits(std::int32_t n, std::string& out);
};

// One write in progress: a growing buffer (starts at 81,920 bytes or the size expected, doubles) cut to
// size by finish().
struct writer {
    eng::Bytes BUFF;
    std::int32_t wpos = 0;
    std::vector<std::string>* log = nullptr;

    explicit writer(std::size_t expected = 0);
    void varserialize(const value& v);
    void writeint(std::int32_t x) {
        put8(vint);
        put32(x);
    }
    void writetext(std::string_view s) {
        put8(vtext);
        putunits(s);
    }
    eng::Bytes finish();

    // What varserialize writes for a value, without the value: for writers that go straight from the
    // objects (a structured value's head is followed by its count and its members or elements).
    void writeabsent() { put8(vabsent); }
    void writebool(bool b) {
        put8(vbool);
        put8(b ? 1 : 0);
    }
    void writefloat(float f) {
        put8(vfloat);
        put(&f, 4);
    }
    void writecolour(eng::Color32 c) {
        const std::uint8_t b[5] = {vcolour, c.r, c.g, c.b, c.a};
        put(b, 5);
    }
    void writestructhead(std::string_view kind) {
        put8(vstruct);
        writetext(kind);
    }
    void writefloats(const float* f, std::size_t n) { putarray(vfloats, f, 4 * n); }
    void writeints(const std::int32_t* p, std::size_t n) { putarray(vints, p, 4 * n); }
    // The length written so far; a write can be taken back to it, and an int written at it set later.
    std::size_t size() const { return std::size_t(wpos); }
    void truncate(std::size_t n) {
        if (n >= size()) return;
        BUFF.resize(n);
        wpos = std::int32_t(n);
    }
    void setintat(std::size_t at, std::int32_t x);

private:
    void resizebuff(std::size_t n);
    void put(const void* p, std::size_t n);
    // Small puts byte by byte: a stream is mostly codes and counts, a call to copy each costs more.
    void put8(std::uint8_t b) {
        BUFF.push_back(b);
        ++wpos;
    }
    void put32(std::int32_t x) {
        if (BUFF.capacity() - BUFF.size() < 4) resizebuff(4);
        const auto u = std::uint32_t(x);  // little-endian
        BUFF.push_back(std::uint8_t(u));
        BUFF.push_back(std::uint8_t(u >> 8));
        BUFF.push_back(std::uint8_t(u >> 16));
        BUFF.push_back(std::uint8_t(u >> 24));
        wpos += 4;
    }
    void putunits(std::string_view s);
    void putarray(std::uint8_t code, const void* p, std::size_t bytes);
    void putcolours(const std::vector<eng::Color32>& colours);
};

// --- Records ---
struct entry {
    std::int32_t row = 0;
    value v;
    friend bool operator==(const entry&, const entry&) = default;
};
struct componentgroup {
    kindname kind;
    std::vector<std::vector<entry>> records;
    friend bool operator==(const componentgroup&, const componentgroup&) = default;
};
// One object record; the stream lists them in pre-order.
struct objectrecord {
    std::int32_t parent = -1;
    std::string internalname;
    std::vector<entry> entries;
    std::vector<componentgroup> groups;
    std::int32_t children = 0;
    friend bool operator==(const objectrecord&, const objectrecord&) = default;
};
struct streamrecord {
    bool haslist = false;  // the stream begins with "*Orbeck"
    std::int32_t version = 100;
    std::vector<objectrecord> objects;  // pre-order, root(s) first
    friend bool operator==(const streamrecord&, const streamrecord&) = default;
};

// Reads the whole stream; false when it ended early or held what cannot be read (the objects read so far
// stay in `out`, the reason in `log`). A stream that does not begin with "*Orbeck" is no list: true, empty.
bool decodestream(const eng::Bytes& b, streamrecord& out, std::vector<std::string>& log);
eng::Bytes encodestream(const streamrecord& s, std::vector<std::string>* log = nullptr);

}  // namespace landscodec
