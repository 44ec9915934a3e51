// Any bytes as the service's answer to a sign-in (by password or by class code) and as a typed class code:
// never a crash; a success has its seven parts, a refusal always has a message, and a code that is sent is
// twelve characters of the class-code alphabet.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/login.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    for (bool withcode : {false, true}) {
        const auto a = login::readanswer(all, withcode);
        if (a.ok == !a.failure.empty()) __builtin_trap();
        if (a.ok && all.rfind("*OKI*", 0) != 0) __builtin_trap();
        if (!a.ok && login::messagefor(a.failure).empty()) __builtin_trap();
        if (a.ok && withcode && a.status.empty()) __builtin_trap();
        if (a.ok && !withcode && !a.mainstatus.empty()) __builtin_trap();
    }
    if (auto c = login::classcode(all)) {
        if (c->size() != 12) __builtin_trap();
        for (char ch : *c)
            if (std::string_view("ABCDEFGHJKLMNPQRSTUVWXYZ23456789").find(ch) == std::string_view::npos) __builtin_trap();
    }
    const std::string clean = login::cleanusername(all);
    if (clean.find_first_of("*{}'\";") != std::string::npos) __builtin_trap();
    return 0;
}
