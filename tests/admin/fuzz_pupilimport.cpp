// Any file bytes as an import of pupils or groups: lines parsed, names cleaned as they would be sent.
#include <cstdint>
#include <string>

#include "classroom/admin/adminrequest.h"
#include "classroom/admin/adminui.h"
#include "classroom/admin/mainscript.h"

namespace pupilimport {
int run(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool groups : {false, true})
        for (const auto& [name, second] : mainscript::parseimport(text, groups)) {
            adminui::refused(mainscript::RemoveDiacritics(name), false);
            adminui::refused(second, groups);
            adminrequest::addsubuser("7", name, second);
        }
    return 0;
}
}  // namespace pupilimport

#ifdef VANTOR_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return pupilimport::run(data, size); }
#endif
