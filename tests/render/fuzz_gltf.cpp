// Imported .glb files and PNG/JPEG images come from users: reading them may fail but never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/io/gltf.h"
#include "engine/io/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::Bytes bytes(data, data + size);
    eng::gltf::Document doc;
    std::string error;
    (void)eng::gltf::parseGlb(bytes, doc, error);
    eng::image::Image img;
    (void)eng::image::decode(bytes, img, &error);
    return 0;
}
