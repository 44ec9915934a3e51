// Scene reader on arbitrary bytes (inflated, and as a compressed file): never crashes, and what it reads
// writes back to bytes that read the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "storage/scenecodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::Bytes b(data, data + size);
    scenecodec::scenerecord s, again;
    if (scenecodec::decodescene(b, s) == 0) {
        eng::Bytes out = scenecodec::encodescene(s);
        if (scenecodec::decodescene(out, again) != 0 || scenecodec::encodescene(again) != out) std::abort();
    }
    scenecodec::decodescenefile(b, s);
    return 0;
}
