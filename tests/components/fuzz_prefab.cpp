/*
 * Feeds arbitrary bytes as prefab text to the builder, with the part library's options, and steps
 * the fresh world once so that whatever got built also runs.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "components/partlibrary.h"
#include "engine/core/prefab.h"
#include "engine/core/world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    partlibrary::registertypes();
    eng::World w;
    auto r = eng::prefab::build(w, std::string_view(reinterpret_cast<const char*>(data), size), nullptr,
                                partlibrary::options());
    (void)r;
    w.frame(0.02);
    return 0;
}
