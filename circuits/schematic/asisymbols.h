#pragma once
// The named variables symbols share: process-wide, never cleared. Names are the Latin-1 bytes of a
// symbol text, upper-cased (ASCII and Latin-1 letters alike), compared exactly.
#include <cstdint>
#include <string>
#include <string_view>

namespace asics {

struct asisymbol_var {
    std::string symbol;
    std::int32_t val = 0;
};

class asisymbols {
public:
    static std::string normalise(std::string_view name);
    static std::int32_t ReadASISymbol(std::size_t pos);  // 0 past the end
    static std::int32_t ReadASISymbol(std::string_view name, bool& exists, std::size_t& pos);
    static void WriteASISymbol(std::string_view name, std::int32_t v);  // sets the first or appends
    static std::size_t count();
};

}  // namespace asics
