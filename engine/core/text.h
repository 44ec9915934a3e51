#pragma once
// Texts and numbers as the system reads and writes them: "." as the decimal separator whatever the process
// locale, the custom numeric formats the screens use, UTF-8 <-> UTF-16, ordinal comparisons per UTF-16 unit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng::text {

// --- Numbers -------------------------------------------------------------------------------------------

// Formats with a custom numeric pattern: "0.0000", "0.00", "0.", "000", "###0.00", "#,##0.0"; also the
// standard forms "F<n>", "N<n>", "D<n>", "G", "R" and the empty pattern (general form).
// Rounding is half away from zero on the exact decimal expansion of the value (0.03125 with "0.0000" gives
// "0.0313"). A value that rounds to zero prints without a minus sign.
std::string format(double value, std::string_view pattern);

// General form of a double: 15 significant digits, exponent form ("1E+15", "1E-05") outside [1e-4, 1e15).
std::string general(double value);
// General form of a single: 7 significant digits, same exponent rule with 1e7 as the upper bound.
std::string general(float value);

// Composite formatting: "{0:0.0} ms ({1:0.} fps)". Each {i[,width][:pattern]} takes argument i; "{{" and
// "}}" are literal braces. A bad index or pattern leaves the placeholder as it stands.
std::string compose(std::string_view pattern, const std::vector<double>& args);

// Parses a floating-point text: blanks around, a sign, digits with an optional decimal point, an optional
// exponent. Rejects "nan", "inf", hexadecimal, thousands separators and trailing garbage.
std::optional<double> parseDouble(std::string_view s);
std::optional<float> parseFloat(std::string_view s);
// Parses a 32-bit integer: blanks around, an optional sign, decimal digits; fails on overflow.
std::optional<std::int32_t> parseInt32(std::string_view s);
// Parses a hexadecimal number (no prefix, no sign), as definition texts write ids and colours.
std::optional<std::uint32_t> parseHex(std::string_view s);

// --- Unicode -------------------------------------------------------------------------------------------

// Malformed UTF-8 becomes U+FFFD; lone surrogates in UTF-16 become U+FFFD in UTF-8.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
// Number of UTF-16 code units the UTF-8 text takes (what length counts in stored strings).
std::size_t utf16Length(std::string_view utf8);

// --- Comparison and splitting ----------------------------------------------------------------------------

// Ordinal comparison ignoring case: each UTF-16 unit is upper-cased (invariant) before comparing.
int compareIgnoreCase(std::string_view a, std::string_view b);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// Ordinal comparison per UTF-16 unit (the order of sorted name lists).
int compareOrdinal(std::string_view a, std::string_view b);
char16_t toUpperInvariant(char16_t c);
char16_t toLowerInvariant(char16_t c);
std::string toUpper(std::string_view utf8);
std::string toLower(std::string_view utf8);

// Splits at every occurrence of sep, keeping empty parts ("a;;b" gives "a", "", "b"; "" gives one "").
std::vector<std::string> split(std::string_view s, char sep);
std::vector<std::string> split(std::string_view s, std::string_view sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
std::string replaceAll(std::string s, std::string_view from, std::string_view to);
std::string_view trim(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);

}  // namespace eng::text
