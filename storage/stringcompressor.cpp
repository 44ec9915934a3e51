/*
 * Packs bytes and short texts with zlib and carries the texts as Base64. Compress and Decompress
 * handle raw Deflate, growing the output chunk by chunk up to a limit. CompressString puts a
 * four-byte length before a GZip member and encodes both with toBase64; DecompressString takes the
 * same steps backwards and trusts the length only after checking its range. There is no shared
 * state: each call sets up its own zlib stream and must end it on every way out, and failures come
 * back as an empty result.
 */
#include "storage/stringcompressor.h"

#include <cstring>

#include <zlib.h>

namespace CompressString {

namespace {

// windowBits: -15 raw Deflate, 31 GZip.
eng::Bytes deflateAll(const std::uint8_t* data, std::size_t size, int windowBits) {
    // An empty result means failure and cannot be mistaken for success, because even empty input
    // makes a stream of a few bytes.
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound depends on the chosen parameters, so it is asked after deflateInit2. With that
    // much room a single Z_FINISH call can complete the stream, and any code but Z_STREAM_END
    // counts as failure.
    eng::Bytes out(deflateBound(&zs, uLong(size)) + 32);
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = uInt(size);
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    int rc = deflate(&zs, Z_FINISH);
    out.resize(rc == Z_STREAM_END ? zs.total_out : 0);
    deflateEnd(&zs);
    return out;
}

}  // namespace

eng::Bytes StringCompressor::Compress(const eng::Bytes& data) { return deflateAll(data.data(), data.size(), -15); }

// Succeeds only if the stream reaches its own end mark. Bytes after that mark are not looked at.
std::optional<eng::Bytes> StringCompressor::Decompress(const eng::Bytes& data, std::size_t limit) {
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) return std::nullopt;
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = uInt(data.size());
    eng::Bytes out;
    std::uint8_t chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        std::size_t got = sizeof chunk - zs.avail_out;
        // Tested before the chunk is appended, so out never grows past limit; an output of exactly
        // limit bytes is still accepted.
        if (out.size() + got > limit) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), chunk, chunk + got);
        // No progress with input left means the stream is truncated.
        if (rc == Z_OK && got == 0 && zs.avail_in == 0) {
            rc = Z_BUF_ERROR;
            break;
        }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

std::string StringCompressor::CompressString(std::string_view text) {
    eng::Bytes payload(4);
    std::int32_t n = std::int32_t(text.size());
    // The count is stored in the machine's own byte order and read back the same way.
    std::memcpy(payload.data(), &n, 4);
    eng::Bytes gz = deflateAll(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 31);
    payload.insert(payload.end(), gz.begin(), gz.end());
    return toBase64(payload);
}

std::optional<std::string> StringCompressor::DecompressString(std::string_view compressedText) {
    auto raw = fromBase64(compressedText);
    if (!raw || raw->size() < 4) return std::nullopt;
    std::int32_t n = 0;
    std::memcpy(&n, raw->data(), 4);
    // The count comes from the input, so it is checked before it sizes the allocation below.
    if (n < 0 || std::size_t(n) > maxTextBytes) return std::nullopt;
    std::string out(std::size_t(n), '\0');
    z_stream zs{};
    if (inflateInit2(&zs, 31) != Z_OK) return std::nullopt;
    zs.next_in = raw->data() + 4;
    zs.avail_in = uInt(raw->size() - 4);
    int rc = Z_OK;
    if (n > 0) {
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = uInt(n);
        rc = inflate(&zs, Z_NO_FLUSH);
        // Stop once n bytes are out; what follows is not read. A short member leaves zeros behind.
        while (rc == Z_OK && zs.avail_out > 0 && zs.avail_in > 0) rc = inflate(&zs, Z_NO_FLUSH);
        // A full buffer is enough even if the member's end was not reached, as zlib may still hold
        // its trailer unread. An ended member is enough even if the buffer is not full.
        bool filled = zs.avail_out == 0;
        if (!(rc == Z_STREAM_END || (rc == Z_OK && filled) || (rc == Z_BUF_ERROR && filled))) {
            inflateEnd(&zs);
            return std::nullopt;
        }
    } else {
        // Nothing to fill, but the member must still be a GZip member.
        std::uint8_t sink[256];
        // The output is thrown away and the loop stops at 256 bytes, so a member that holds text
        // despite a count of 0 costs little and still gives an empty string.
        do {
            zs.next_out = sink;
            zs.avail_out = sizeof sink;
            rc = inflate(&zs, Z_NO_FLUSH);
        } while (rc == Z_OK && zs.avail_in > 0 && zs.total_out < sizeof sink);
        if (rc != Z_STREAM_END && !(rc == Z_OK && zs.total_out > 0)) {
            inflateEnd(&zs);
            return std::nullopt;
        }
    }
    inflateEnd(&zs);
    return out;
}

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string StringCompressor::toBase64(const eng::Bytes& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // Three bytes make 24 bits, cut into four 6-bit indexes: 4D 61 6E becomes "TWFu".
        std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    // One byte left over, 4D, gives "TQ=="; two, 4D 61, give "TWE=". The missing low bits are
    // zero.
    if (data.size() - i == 1) {
        std::uint32_t v = data[i] << 16;
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += "==";
    } else if (data.size() - i == 2) {
        std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<eng::Bytes> StringCompressor::fromBase64(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') s += c;
    // Counted after white space is dropped. Empty text passes and decodes to no bytes.
    if (s.size() % 4 != 0) return std::nullopt;
    eng::Bytes out;
    out.reserve(s.size() / 4 * 3);
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); i += 4) {
        bool last = i + 4 == s.size();
        int pad = 0;
        // Padding is recognised in the last group alone. Anywhere else "=" reaches val, gets -1
        // and fails the decoding.
        if (last && s[i + 3] == '=') pad = s[i + 2] == '=' ? 2 : 1;
        int v[4];
        for (int k = 0; k < 4 - pad; ++k)
            if ((v[k] = val(s[i + k])) < 0) return std::nullopt;
        for (int k = 4 - pad; k < 4; ++k) v[k] = 0;
        // "TQ==" gives the values 19, 16, 0, 0, so w is 0x4D0000; with pad 2 only its top byte,
        // 4D, is kept.
        std::uint32_t w = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(std::uint8_t(w >> 16));
        if (pad < 2) out.push_back(std::uint8_t(w >> 8));
        if (pad < 1) out.push_back(std::uint8_t(w));
    }
    return out;
}

}  // namespace CompressString
