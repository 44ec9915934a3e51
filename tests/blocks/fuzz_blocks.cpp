// libFuzzer target: the ZERAVURA reader, the definition-text parsers and the label markup parser must
// never crash, hang or allocate without bound, whatever the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "blocks/zeravura.h"
#include "blocks/zeravuratext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    // The first byte picks the parser, so one corpus covers all.
    const char which = size ? in[0] % 4 : 0;
    const std::string body = size ? in.substr(1) : in;
    switch (which) {
        case 0: {
            _iS s;
            zeravuratext::iS_load(nullptr, s, body, 0);
            std::string out;
            zeravuratext::iS_save(s, out);
            break;
        }
        case 1: {
            // Raw bytes as an image: hexadecimal text of the input.
            static const char* d = "0123456789abcdef";
            std::string hex;
            for (unsigned char c : body) {
                hex.push_back(d[c >> 4]);
                hex.push_back(d[c & 15]);
            }
            _iS s;
            zeravuratext::iS_load(nullptr, s, hex, 3);
            break;
        }
        case 2: {
            std::size_t cut = body.find('\n');
            zeravura::init(body.substr(0, cut), cut == std::string::npos ? std::string() : body.substr(cut + 1), 0);
            break;
        }
        default: zeravura::parseblockname(body); break;
    }
    return 0;
}
