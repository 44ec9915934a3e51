// Number and text helpers take user-typed and file-borne text: none of it may crash or hang them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    namespace t = eng::text;
    if (auto d = t::parseDouble(s)) {
        (void)t::format(*d, "0.0000");
        (void)t::general(*d);
    }
    (void)t::parseInt32(s);
    (void)t::parseHex(s);
    auto u = t::toUtf16(s);
    (void)t::toUtf8(u);
    (void)t::compareIgnoreCase(s, "abc");
    (void)t::split(s, ';');
    // The pattern itself comes from data files.
    (void)t::format(1234.5678, s.substr(0, 32));
    (void)t::compose(s.substr(0, 64), {1.5, -2.25});
    return 0;
}
