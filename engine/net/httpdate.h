#pragma once
// HTTP dates in the one form senders must use (IMF-fixdate): "Sun, 06 Nov 1994 08:49:37 GMT". The parser
// is strict: exactly that shape, names in their case, a real calendar day whose weekday matches, times
// within the day (second 60 for a leap second). Anything else is refused, never guessed at.
#include <optional>
#include <string_view>

namespace eng::net {

struct HttpDate {
    int year = 0, month = 0, day = 0;  // month 1..12
    int hour = 0, minute = 0, second = 0;
    friend bool operator==(const HttpDate&, const HttpDate&) = default;
};

std::optional<HttpDate> parseHttpDate(std::string_view text);

}  // namespace eng::net
