#pragma once
// Answer framing: a text answer travels as "!" + scrambled pieces joined by "$" + "?"; the client joins
// the unscrambled pieces without separators. Byte answers travel raw and must not look framed.
#include <string>
#include <string_view>

namespace xyzframe {

// Longer than two characters, "!" first and "?" last.
bool isFramed(std::string_view body);
// Cuts the text into pieces of at most pieceBytes (never inside a UTF-8 character), scrambles each with a
// fresh key and frames them.
std::string frame(std::string_view text, std::size_t pieceBytes = 4096);
// The client's reading of a text answer: "err" unless framed; a framed body yields the pieces decoded
// before the first one that fails (possibly ""). Returns true when every piece decoded.
bool unframe(std::string_view body, std::string& answer);

}  // namespace xyzframe
