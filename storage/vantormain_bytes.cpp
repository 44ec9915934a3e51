// vantormain push/pop: the little-endian byte primitives every stored record is made of.
#include <cstring>

#include "core/vantormain.h"
#include "engine/core/text.h"

namespace {

template <class T>
void putRaw(eng::Bytes& b, const T& v) {
    // A raw byte copy is defined only for trivially copyable types, so passing something like a
    // std::string fails to compile instead of storing its internal pointers.
    static_assert(std::is_trivially_copyable_v<T>);
    std::uint8_t tmp[sizeof(T)];
    std::memcpy(tmp, &v, sizeof(T));
    // The host is little-endian (x86-64, ARM64); a big-endian port would swap here.
    b.insert(b.end(), tmp, tmp + sizeof(T));
}

// True when n bytes can be read at pos.
bool room(const eng::Bytes& b, std::int32_t pos, std::size_t n) {
    // The order of the tests matters: a negative pos is refused before the cast to unsigned, and
    // pos is held to size() before the subtraction, which therefore cannot wrap. With 10 bytes and
    // pos 8, n = 2 passes and n = 4 fails.
    return pos >= 0 && std::size_t(pos) <= b.size() && b.size() - std::size_t(pos) >= n;
}

template <class T>
bool getRaw(const eng::Bytes& b, std::int32_t& pos, T& v) {
    // On failure both pos and v keep their old values; pos moves only after a complete read.
    if (!room(b, pos, sizeof(T))) return false;
    std::memcpy(&v, b.data() + pos, sizeof(T));
    pos += std::int32_t(sizeof(T));
    return true;
}

}  // namespace

// Alpha is stored first, then r, g, b. The matching pop takes p[0] as alpha, so the two must
// change together.
void vantormain::push(eng::Bytes& buff, eng::Color32 v) {
    buff.push_back(v.a);
    buff.push_back(v.r);
    buff.push_back(v.g);
    buff.push_back(v.b);
}
void vantormain::push(eng::Bytes& buff, std::int32_t v) { putRaw(buff, v); }
void vantormain::push(eng::Bytes& buff, bool v) { buff.push_back(v ? 1 : 0); }
void vantormain::push(eng::Bytes& buff, float v) { putRaw(buff, v); }
void vantormain::push(eng::Bytes& buff, double v) { putRaw(buff, v); }
// Layout is a 4-byte count of UTF-16 units, not of characters or UTF-8 bytes, then two bytes per
// unit, low byte first. "é" is one unit and takes 6 bytes: 01 00 00 00 E9 00.
void vantormain::push(eng::Bytes& buff, const std::string& v) {
    std::u16string u = eng::text::toUtf16(v);
    buff.reserve(buff.size() + 4 + 2 * u.size());
    putRaw(buff, std::int32_t(u.size()));
    for (char16_t c : u) {
        buff.push_back(std::uint8_t(c & 0xFF));
        buff.push_back(std::uint8_t(c >> 8));
    }
}
void vantormain::push(eng::Bytes& buff, const eng::vec3& v) {
    putRaw(buff, v.x);
    putRaw(buff, v.y);
    putRaw(buff, v.z);
}
void vantormain::push(eng::Bytes& buff, const eng::quat& v) {
    putRaw(buff, v.x);
    putRaw(buff, v.y);
    putRaw(buff, v.z);
    putRaw(buff, v.w);
}

bool vantormain::pop(const eng::Bytes& buff, std::int32_t& pos, eng::Color32& v) {
    if (!room(buff, pos, 4)) return false;
    const std::uint8_t* p = buff.data() + pos;
    v = eng::Color32{p[1], p[2], p[3], p[0]};
    pos += 4;
    return true;
}
bool vantormain::pop(const eng::Bytes& buff, std::int32_t& pos, std::int32_t& v) { return getRaw(buff, pos, v); }
bool vantormain::pop(const eng::Bytes& buff, std::int32_t& pos, bool& v) {
    if (!room(buff, pos, 1)) return false;
    // Push writes 0 or 1, but any nonzero byte reads back as true.
    v = buff[std::size_t(pos)] != 0;
    pos += 1;
    return true;
}
bool vantormain::pop(const eng::Bytes& buff, std::int32_t& pos, float& v) { return getRaw(buff, pos, v); }
bool vantormain::pop(const eng::Bytes& buff, std::int32_t& pos, double& v) { return getRaw(buff, pos, v); }
bool vantormain::pop(const eng::Bytes& buff, std::int32_t& pos, std::string& v) {
    std::uint32_t count = 0;
    if (!getRaw(buff, pos, count)) return false;
    v.clear();
    // The count is unsigned: a huge one simply runs out of bytes below. Nothing is reserved from it.
    std::u16string units;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A string cut short fails here with v already cleared and pos past the units read so far,
        // unlike the fixed-size overloads, which leave both untouched.
        if (!room(buff, pos, 2)) return false;
        const std::uint8_t* p = buff.data() + pos;
        units.push_back(char16_t(p[0] | (p[1] << 8)));
        pos += 2;
    }
    v = eng::text::toUtf8(units);
    return true;
}
bool vantormain::pop(const eng::Bytes& buff, std::int32_t& pos, eng::vec3& v) {
    // Checking all three floats at once means a short buffer changes neither v nor pos, and the
    // getRaw results below need no test.
    if (!room(buff, pos, 12)) return false;
    getRaw(buff, pos, v.x);
    getRaw(buff, pos, v.y);
    getRaw(buff, pos, v.z);
    return true;
}
bool vantormain::pop(const eng::Bytes& buff, std::int32_t& pos, eng::quat& v) {
    if (!room(buff, pos, 16)) return false;
    getRaw(buff, pos, v.x);
    getRaw(buff, pos, v.y);
    getRaw(buff, pos, v.z);
    getRaw(buff, pos, v.w);
    return true;
}
