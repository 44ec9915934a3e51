// Any bytes as program text: the lexer, the parser and the step-code compiler must fail cleanly, and a
// short run in step mode must end within its work budget and a small memory budget.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/text.h"
#include "python/parser.h"
#include "python/vm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Quenlet::Parser p(eng::text::toUtf16(text));
        Quenlet::StmtP s = p.CompileCommandList();
        if (!s) return 0;
        auto code = Quenlet::compileProgram(s.get());
        Quenlet::Machine m;
        m.stepBudget = 2000;
        m.maxDepth = 200;
        m.setMemoryLimit(std::int64_t(64) << 20);
        Quenlet::Task t(m, code, m.global(), true);
        t.run();
    } catch (const Quenlet::PyError&) {
    }
    return 0;
}
