// Any bytes as a downloaded content bundle, and as an HTTP date.
#include <cstddef>
#include <cstdint>
#include <string>

#include "components/subcustom.h"
#include "engine/io/bundle.h"
#include "engine/net/httpdate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const eng::Bytes b(data, data + size);
    std::string err;
    (void)subcustom::readbundle(b, err);
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)eng::net::parseHttpDate(text);
    (void)subcustom::cachename(text, "12", "Tue, 05 Mar 2024 07:08:09 GMT");
    // The manifest alone, wrapped as a bundle, reaches the JSON checks.
    (void)subcustom::readbundle(eng::bundle::write(text, {}), err);
    return 0;
}
