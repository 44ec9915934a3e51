/*
 * Turns session messages into byte vectors and back. Each payload builder writes its kind and then
 * its fields through putU32; frame() puts the eight header bytes in front afterwards, so payload
 * offset n is frame offset n + 8. The readers take whole frames and use the shifted offsets:
 * number at 4, kind at 8, first field at 12. They check the size first, because the optional
 * values are then dereferenced without a test.
 */
#include "classroom/session/remoteframes.h"

#include <algorithm>

namespace remoteframes {

// Shifting instead of copying memory keeps the order independent of the host: 0x11223344 is
// appended as 44 33 22 11.
void putU32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t((v >> (8 * i)) & 0xFF));
}

std::optional<std::uint32_t> u32At(const Bytes& b, std::size_t off) {
    // Both sides are unsigned, so an offset past the end has to be caught first; the subtraction
    // would wrap to a huge remainder.
    if (off > b.size() || b.size() - off < 4) return std::nullopt;
    return std::uint32_t(b[off]) | std::uint32_t(b[off + 1]) << 8 | std::uint32_t(b[off + 2]) << 16 |
           std::uint32_t(b[off + 3]) << 24;
}

std::optional<std::int32_t> i32At(const Bytes& b, std::size_t off) {
    auto v = u32At(b, off);
    if (!v) return std::nullopt;
    return std::int32_t(*v);
}

// The number comes from the caller and is not advanced here. An 8-byte payload gives a 16-byte
// frame whose length field says 8.
Bytes frame(std::int32_t number, const Bytes& payload) {
    Bytes out;
    out.reserve(payload.size() + 8);
    putI32(out, std::int32_t(payload.size()));
    putI32(out, number);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

namespace {
Bytes two(std::uint32_t kind, std::int32_t a, std::int32_t b) {
    Bytes p;
    putU32(p, kind);
    putI32(p, a);
    putI32(p, b);
    return p;
}
}  // namespace

Bytes openPayload(std::int32_t slots) { return replyPayload(Open, std::uint32_t(slots)); }
Bytes closePayload() { return replyPayload(Close, 0); }
Bytes joinPayload(std::int32_t relayId, std::int32_t slot) { return two(Join, relayId, slot); }
Bytes leavePayload(std::int32_t relayId, std::int32_t slot) { return two(Leave, relayId, slot); }

// The payload is 12 + 4 + 41 = 57 bytes, 65 with the header, which is the least readKeys accepts.
Bytes keysPayload(std::int32_t relayId, std::int32_t slot, const KeyRow& keys) {
    Bytes p = two(Keys, relayId, slot);
    putI32(p, kKeyCount);
    p.insert(p.end(), keys.begin(), keys.end());
    return p;
}

Bytes probePayload(std::int32_t tick) {
    Bytes p;
    putU32(p, Probe);
    putI32(p, tick);
    p.resize(p.size() + kProbeZeros, 0);
    return p;
}

Bytes replyPayload(std::uint32_t kind, std::uint32_t value) {
    Bytes p;
    putU32(p, kind);
    putU32(p, value);
    return p;
}

// Kind and stamp are written at once, so a payload without records is already complete and the
// first record starts at frame byte 16.
DataPayload::DataPayload(std::int32_t stamp) {
    putU32(bytes_, Data);
    putI32(bytes_, stamp);
}

void DataPayload::add(std::int32_t k, const Bytes& packet) {
    // Leaving a record out does not shift the others, since each carries its own k.
    if (packet.empty()) return;
    putI32(bytes_, k);
    putI32(bytes_, std::int32_t(packet.size()));
    bytes_.insert(bytes_.end(), packet.begin(), packet.end());
    ++records_;
}

std::optional<std::uint32_t> kindOf(const Bytes& f) {
    if (f.size() < kMinFrame) return std::nullopt;
    return u32At(f, 8);
}

std::optional<std::int32_t> numberOf(const Bytes& f) {
    if (f.size() < kMinFrame) return std::nullopt;
    return i32At(f, 4);
}

std::optional<KeyFrame> readKeys(const Bytes& f, int slots) {
    // The 65 bytes cover offsets 0 to 64, so the reads at 12, 16 and 20 and the 41 keys from 24
    // all find their bytes.
    if (f.size() < kKeysFrame || kindOf(f) != std::optional<std::uint32_t>(Keys)) return std::nullopt;
    KeyFrame k;
    k.relayId = *i32At(f, 12);
    k.slot = *i32At(f, 16);
    if (*i32At(f, 20) != kKeyCount || k.slot < 1 || k.slot > slots) return std::nullopt;
    for (int i = 0; i < kKeyCount; ++i) k.keys[std::size_t(i)] = f[24 + std::size_t(i)];
    return k;
}

void forEachRecord(const Bytes& f, const std::function<void(const Record&)>& fn) {
    std::size_t at = 16;
    // at never passes the end here, because the walk stops at a cut record; the subtraction below
    // therefore cannot wrap.
    while (at + 8 <= f.size()) {
        Record r;
        r.k = *i32At(f, at);
        r.length = *i32At(f, at + 4);
        at += 8;
        if (r.length > 0) {
            const std::size_t want = std::size_t(r.length);
            r.present = std::min(want, f.size() - at);
            r.data = f.data() + at;
            fn(r);
            // A declared length of 10 with 4 bytes left reports present 4 and ends the walk, as no
            // further header can follow.
            if (r.present < want) return;
            at += want;
        } else {
            // A zero or negative length is reported with null data and takes up only its header,
            // so the callback must check length before using data.
            fn(r);
        }
    }
}

std::string toHex(const Bytes& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    s.reserve(b.size() * 2);
    for (std::uint8_t c : b) s += d[c >> 4], s += d[c & 15];
    return s;
}

// An empty string is valid and gives an empty vector, which differs from the nothing returned for
// bad input.
std::optional<Bytes> fromHex(const std::string& s) {
    if (s.size() % 2) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Bytes out;
    out.reserve(s.size() / 2);
    for (std::size_t i = 0; i < s.size(); i += 2) {
        int hi = digit(s[i]), lo = digit(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(std::uint8_t(hi * 16 + lo));
    }
    return out;
}

namespace {
// Both lookups search this table, so a new kind needs a row here or it is named "other" and cannot
// be found by name.
const std::pair<const char*, std::uint32_t> kNames[] = {
    {"open", Open}, {"close", Close}, {"join", Join}, {"leave", Leave},
    {"data", Data}, {"keys", Keys},   {"probe", Probe},
};
}

std::string kindName(std::uint32_t kind) {
    for (auto& [n, k] : kNames)
        if (k == kind) return n;
    return "other";
}

std::optional<std::uint32_t> kindByName(const std::string& name) {
    for (auto& [n, k] : kNames)
        if (name == n) return k;
    return std::nullopt;
}

}  // namespace remoteframes
