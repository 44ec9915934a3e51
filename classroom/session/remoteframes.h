#pragma once
// remoteframes: the frames of a multi-user session on the wire, built and read; no I/O here.
// Every frame is little-endian: int32 payload length (frame length - 8), int32 frame number (the sender's
// count of frames sent), then the payload, which starts with a uint32 kind. Receivers never trust the
// length field: they read what arrived.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace remoteframes {

using Bytes = std::vector<std::uint8_t>;

enum Kind : std::uint32_t {
    Open = 0x11223344,   // master -> relay: int32 slots; reply: uint32 relay id (0xFFFFFFFF refused)
    Close = 0x11223366,  // master -> relay: 4 zero bytes; reply: same kind
    Join = 0x99223344,   // client -> relay: int32 relay id, int32 slot; reply: uint32 0 accepted
    Leave = 0x99223345,  // client -> relay or master peer: int32 relay id, int32 slot
    Data = 0x11224455,   // master -> clients: int32 stamp, records (int32 k, int32 L, L bytes)
    Keys = 0x22224455,   // client -> master: int32 relay id, int32 slot, int32 41, 41 key bytes
    Probe = 0x55554444,  // either side: int32 tick, 120 zero bytes; the relay echoes it
};

constexpr int kKeyCount = 41;       // Space, Up, Down, Right, Left, a..z, keypad 0..9, in this order
constexpr int kMaxClients = 8;      // slots of a session
constexpr std::size_t kMinFrame = 12;   // header and kind; anything shorter is ignored
constexpr std::size_t kKeysFrame = 65;  // payload 57
constexpr std::size_t kProbeZeros = 120;
constexpr std::uint32_t kRefused = 0xFFFFFFFF;

using KeyRow = std::array<std::uint8_t, kKeyCount>;

void putU32(Bytes& b, std::uint32_t v);
inline void putI32(Bytes& b, std::int32_t v) { putU32(b, std::uint32_t(v)); }
// Reads at an offset; nothing when the bytes are not there.
std::optional<std::uint32_t> u32At(const Bytes& b, std::size_t off);
std::optional<std::int32_t> i32At(const Bytes& b, std::size_t off);

// A whole frame from a payload: length and number in front.
Bytes frame(std::int32_t number, const Bytes& payload);

Bytes openPayload(std::int32_t slots);
Bytes closePayload();
Bytes joinPayload(std::int32_t relayId, std::int32_t slot);
Bytes leavePayload(std::int32_t relayId, std::int32_t slot);
Bytes keysPayload(std::int32_t relayId, std::int32_t slot, const KeyRow& keys);
Bytes probePayload(std::int32_t tick);
// A relay's answer: the kind and one uint32 (relay id, result, or 0).
Bytes replyPayload(std::uint32_t kind, std::uint32_t value);

// A data payload built by appending records, so a record that cannot be made is simply left out.
class DataPayload {
public:
    explicit DataPayload(std::int32_t stamp);
    void add(std::int32_t k, const Bytes& packet);
    std::size_t records() const { return records_; }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t records_ = 0;
};

// The kind of a frame long enough to carry one.
std::optional<std::uint32_t> kindOf(const Bytes& frame);
std::optional<std::int32_t> numberOf(const Bytes& frame);

// A key frame's slot and keys when it is well formed for a session of `slots` slots: at least 65 bytes,
// count 41, 1 <= slot <= slots.
struct KeyFrame {
    std::int32_t relayId = 0, slot = 0;
    KeyRow keys{};
};
std::optional<KeyFrame> readKeys(const Bytes& frame, int slots);

// The records of a data frame from byte 16, in order, until the end or a header that does not fit. A
// record whose length runs past the end is cut to the bytes present, which the caller may refuse; the
// callback gets the record's index k, its declared length and the bytes present.
struct Record {
    std::int32_t k = 0, length = 0;
    const std::uint8_t* data = nullptr;
    std::size_t present = 0;
};
void forEachRecord(const Bytes& frame, const std::function<void(const Record&)>& fn);

// Lower-case hex and back (pairs, first pair first); nothing for odd length or a non-hex digit.
std::string toHex(const Bytes& b);
std::optional<Bytes> fromHex(const std::string& s);

// The name of a kind ("open", "keys", ...) and back, for tools and logs.
std::string kindName(std::uint32_t kind);
std::optional<std::uint32_t> kindByName(const std::string& name);

}  // namespace remoteframes
