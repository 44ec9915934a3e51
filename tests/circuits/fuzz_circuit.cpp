// libFuzzer target: the harness's netlist reader and the analysis of whatever circuit it accepts.
#include "fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return fuzzCircuitOne(data, size); }
