// Object-stream reader on arbitrary bytes: never crashes or runs away; what it reads writes back to
// bytes that read the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "storage/landscodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::Bytes b(data, data + size);
    landscodec::streamrecord s, again;
    std::vector<std::string> log;
    if (landscodec::decodestream(b, s, log) && s.haslist) {
        eng::Bytes out = landscodec::encodestream(s);
        if (!landscodec::decodestream(out, again, log) || landscodec::encodestream(again) != out) std::abort();
    }
    return 0;
}
