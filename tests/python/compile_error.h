#pragma once
// The message a program's compile fails with; empty when it compiles.
#include <string>

#include "engine/core/text.h"
#include "python/parser.h"

inline std::string compileError(const std::string& src) {
    try {
        Quenlet::Parser(eng::text::toUtf16(src)).CompileCommandList();
    } catch (const Quenlet::PyError& e) {
        return e.message;
    }
    return {};
}
