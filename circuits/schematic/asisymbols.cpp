/*
 * Keeps one process-wide list of name and value pairs. Reads and writes by name upper-case the
 * name first, so spellings that differ only in case meet on one entry. Entries are only appended
 * or updated in place, so a position returned by the read by name stays good for the read by
 * position.
 */
#include "circuits/schematic/asisymbols.h"

#include <vector>

namespace asics {

namespace {
// Built on first use, so it is ready even for a call made during static initialisation.
std::vector<asisymbol_var>& table() {
    static std::vector<asisymbol_var> t;
    return t;
}
}  // namespace

std::string asisymbols::normalise(std::string_view name) {
    std::string s(name);
    for (char& c : s) {
        auto u = static_cast<unsigned char>(c);
        // Latin-1 small letters: a-z and 0xE0-0xFE except the division sign 0xF7.
        if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) c = static_cast<char>(u - 0x20);
    }
    return s;
}

std::int32_t asisymbols::ReadASISymbol(std::size_t pos) {
    auto& t = table();
    return pos < t.size() ? t[pos].val : 0;
}

std::int32_t asisymbols::ReadASISymbol(std::string_view name, bool& exists, std::size_t& pos) {
    std::string n = normalise(name);
    auto& t = table();
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i].symbol == n) {
            exists = true;
            pos = i;
            return t[i].val;
        }
    exists = false;
    pos = 0;
    return 0;
}

void asisymbols::WriteASISymbol(std::string_view name, std::int32_t v) {
    std::string n = normalise(name);
    for (auto& e : table())
        if (e.symbol == n) {
            e.val = v;
            return;
        }
    table().push_back({std::move(n), v});
}

std::size_t asisymbols::count() { return table().size(); }

}  // namespace asics
