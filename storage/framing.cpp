/*
 * Wraps a text answer as scrambled pieces between "!" and "?" and, the other way, checks those
 * marks before decoding what stands between them.
 */
#include "storage/framing.h"

#include "storage/scrambler.h"

namespace xyzframe {

bool isFramed(std::string_view body) { return body.size() > 2 && body.front() == '!' && body.back() == '?'; }

std::string frame(std::string_view text, std::size_t pieceBytes) {
    if (pieceBytes < 4) pieceBytes = 4;
    std::string out = "!";
    std::size_t pos = 0;
    bool first = true;
    do {
        std::size_t end = std::min(text.size(), pos + pieceBytes);
        // Step back to the start of a UTF-8 character so every piece is valid UTF-8 on its own.
        while (end < text.size() && end > pos && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        // Stepping back reaches pos only in invalid UTF-8, since a piece has room for the four
        // bytes of the longest character; the plain cut keeps pos moving, so the loop ends.
        if (end == pos) end = std::min(text.size(), pos + pieceBytes);
        if (!first) out += '$';
        out += xyzcrypt::CryptString(text.substr(pos, end - pos), 0);
        first = false;
        pos = end;
    } while (pos < text.size());
    out += '?';
    return out;
}

bool unframe(std::string_view body, std::string& answer) {
    answer = "err";
    if (!isFramed(body)) return false;
    return xyzcrypt::DecryptString2(body.substr(1, body.size() - 2), answer);
}

}  // namespace xyzframe
