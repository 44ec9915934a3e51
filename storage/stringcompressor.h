#pragma once
// StringCompressor: raw Deflate for stored scenes, programs and devices; Base64 of (int32 UTF-8 length +
// one GZip member) for short texts that travel inside answers (device icons).
// Every size taken from input is bounded, so a hostile answer cannot make us allocate without limit.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/values.h"

namespace CompressString {

class StringCompressor {
public:
    // Largest output Decompress produces; a stream inflating beyond it gives no result.
    static constexpr std::size_t maxInflated = std::size_t(256) << 20;
    // Largest byte count DecompressString accepts from its input.
    static constexpr std::size_t maxTextBytes = std::size_t(16) << 20;

    static eng::Bytes Compress(const eng::Bytes& data);
    // No result for bytes that are not a complete raw Deflate stream, or inflate beyond `limit`.
    static std::optional<eng::Bytes> Decompress(const eng::Bytes& data, std::size_t limit = maxInflated);

    static std::string CompressString(std::string_view text);
    static std::optional<std::string> DecompressString(std::string_view compressedText);

    // RFC 4648 standard alphabet, padded, no line breaks. Decoding skips white space and fails on
    // anything else outside the alphabet or on a bad length.
    static std::string toBase64(const eng::Bytes& data);
    static std::optional<eng::Bytes> fromBase64(std::string_view text);
};

}  // namespace CompressString

using CompressString::StringCompressor;
