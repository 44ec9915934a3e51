// Costs of the wire forms on a scene-sized payload: hex + scrambling of a 1 MB scene on the way out,
// unscrambling a framed answer on the way back, raw Deflate both ways, and the byte primitives.
#include <benchmark/benchmark.h>

#include <random>

#include "core/vantormain.h"
#include "storage/framing.h"
#include "storage/scrambler.h"
#include "storage/stringcompressor.h"

namespace {

eng::Bytes scene(std::size_t n) {
    std::mt19937 g(1);
    eng::Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i % 64 < 48 ? g() % 8 : g());  // partly compressible
    return b;
}

void BM_ScrambleSceneRequest(benchmark::State& st) {
    eng::Bytes b = scene(std::size_t(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(xyzcrypt::CryptString("X*name*" + xyzcrypt::toHex(b) + "*1"));
    st.SetBytesProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_ScrambleSceneRequest)->Arg(1 << 20);

void BM_UnframeAnswer(benchmark::State& st) {
    std::string framed = xyzframe::frame("*OKI*" + xyzcrypt::toHex(scene(std::size_t(st.range(0)))));
    std::string out;
    for (auto _ : st) benchmark::DoNotOptimize(xyzframe::unframe(framed, out));
    st.SetBytesProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_UnframeAnswer)->Arg(1 << 20);

void BM_DeflateRoundTrip(benchmark::State& st) {
    eng::Bytes b = scene(std::size_t(st.range(0)));
    for (auto _ : st) benchmark::DoNotOptimize(StringCompressor::Decompress(StringCompressor::Compress(b)));
    st.SetBytesProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_DeflateRoundTrip)->Arg(1 << 20);

void BM_PushPopRecords(benchmark::State& st) {
    for (auto _ : st) {
        eng::Bytes b;
        for (int i = 0; i < 1000; ++i) {
            vantormain::push(b, std::string("device name"));
            vantormain::push(b, eng::vec3(1, 2, 3));
            vantormain::push(b, eng::quat(1, 0, 0, 0));
            vantormain::push(b, 1.5f);
        }
        std::int32_t pos = 0;
        std::string s;
        eng::vec3 v;
        eng::quat q;
        float f;
        while (vantormain::pop(b, pos, s) && vantormain::pop(b, pos, v) && vantormain::pop(b, pos, q) &&
               vantormain::pop(b, pos, f)) {
        }
        benchmark::DoNotOptimize(pos);
    }
}
BENCHMARK(BM_PushPopRecords);

}  // namespace

BENCHMARK_MAIN();
