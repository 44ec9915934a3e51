/*
 * Parses the fixed 29-character date form used in HTTP headers and accepts it only when it names a
 * real day. Layout and names are checked first, then the digits, then the ranges, and last the
 * weekday against the date.
 */
#include "engine/net/httpdate.h"

namespace eng::net {

namespace {

// Does no bounds check: at + n must lie within s, which the length test in parseHttpDate()
// ensures.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysin(int y, int m) {
    static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : d[m - 1];
}

// 0 = Sunday (Sakamoto's method).
int weekday(int y, int m, int d) {
    static const int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so a leap day affects only the months after
    // it.
    if (m < 3) y -= 1;
    // For 6 November 1994: 1994 + 498 - 19 + 4 + 2 + 6 = 2485, which 7 divides evenly, so 0, a
    // Sunday.
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

}  // namespace

std::optional<HttpDate> parseHttpDate(std::string_view s) {
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    //  0123456789012345678901234567 8
    if (s.size() != 29) return std::nullopt;
    static const std::string_view days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const std::string_view months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int wd = -1;
    for (int i = 0; i < 7; ++i)
        if (s.substr(0, 3) == days[i]) wd = i;
    if (wd < 0 || s.substr(3, 2) != ", " || s[7] != ' ' || s[11] != ' ' || s[16] != ' ' || s[19] != ':' ||
        s[22] != ':' || s.substr(25) != " GMT")
        return std::nullopt;
    HttpDate d;
    for (int i = 0; i < 12; ++i)
        if (s.substr(8, 3) == months[i]) d.month = i + 1;
    if (d.month == 0) return std::nullopt;
    if (!digits(s, 5, 2, d.day) || !digits(s, 12, 4, d.year) || !digits(s, 17, 2, d.hour) ||
        !digits(s, 20, 2, d.minute) || !digits(s, 23, 2, d.second))
        return std::nullopt;
    // The month is already known to be 1 to 12, as daysin() needs. Second 60 admits a leap second.
    if (d.day < 1 || d.day > daysin(d.year, d.month) || d.hour > 23 || d.minute > 59 || d.second > 60)
        return std::nullopt;
    if (weekday(d.year, d.month, d.day) != wd) return std::nullopt;
    return d;
}

}  // namespace eng::net
