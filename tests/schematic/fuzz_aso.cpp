// libFuzzer target: ".aso" bytes through the reader, the conversion, the drawing and the pointer.
#include "fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return fuzzAsoOne(data, size); }
