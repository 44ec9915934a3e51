// libFuzzer target: any bytes that load as a program go through every exporter, mode and target without a
// crash or hang; every project text the mBot export writes parses as JSON.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "blocks/interpretor.h"
#include "blocks/zeravuratext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    interpretor vm;
    if (zeravuratext::iS_load(nullptr, vm.myiS, in, 0) != 0 && vm.myiS._iSis.empty()) {
        // Not a program: the text still goes through the dialects and the packer.
        for (const char* dev : {"ev3", "Pibex", "Maqueen", ""})
            interpretor::pythontopython(in, interpretor::target::microbit, dev);
        interpretor::scripttohex(in);
        std::string why;
        interpretor::pythontoc(in, nullptr, why);
        return 0;
    }
    using tg = interpretor::target;
    for (tg t : {tg::generic, tg::vized, tg::microbit, tg::ev3, tg::mbot, tg::arduino}) {
        vm.scratchtopython(0, t);
        vm.scratchtopython(1, t);
        vm.scratchtoc(0, t);
        vm.scratchtoc(1, t);
    }
    std::string why, project = vm.exportmblock5(why);
    if (!project.empty() && !nlohmann::json::accept(project)) __builtin_trap();
    return 0;
}
