// Picture conversion beside stb_image_resize (Debian's libstb-dev, header
// only) on the same 2048 x 2048 "ARGB8888" pixels:
//   - the mip chain: pctGenerateMips (box average of level 0 in sRGB space,
//     each level from the linear means of the one above) against stb's box
//     filter in sRGB space,
//     each level from level 0 and, as a caller of stb would usually do it,
//     each level from the one before;
//   - resizing to 1536 x 1536: pctResize (4 x 4 taps of the cubic filter)
//     against stb's Catmull-Rom filter in linear space;
//   - format conversion in MB/s of source pixels (no stb counterpart).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>

#include "engine/picture/pct_convert.h"

namespace {

constexpr int32_t kSide = 2048;
constexpr int32_t kResized = 1536;

// A picture of smooth gradients with some noise, the same for every run.
pctPICTURE* Source()
{
    pctPICTURE* p = pctPICTURE::CreateWithFormat(0, kSide, kSide);
    uint32_t seed = 12345;
    uint8_t* at = p->images[0];
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x, at += 4) {
            seed = seed * 1664525u + 1013904223u;
            at[0] = uint8_t(x / 8 + (seed >> 28));
            at[1] = uint8_t(y / 8 + (seed >> 29));
            at[2] = uint8_t((x + y) / 16);
            at[3] = uint8_t(255 - (seed >> 30));
        }
    return p;
}

int64_t MipBytes()
{
    int64_t bytes = 0;
    for (int32_t s = kSide; s >= 1; s /= 2)
        bytes += int64_t(s) * s * 4;
    return bytes;
}

void BM_PctGenerateMips(benchmark::State& state)
{
    pctPICTURE* p = Source();
    for (auto _ : state) {
        bool ok = pctGenerateMips(p, -1);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["levels"] = p->levels;
    pctPICTURE::Delete(p);
}
BENCHMARK(BM_PctGenerateMips)->Unit(benchmark::kMillisecond);

void StbMips(benchmark::State& state, bool fromPrevious)
{
    pctPICTURE* p = Source();
    std::vector<uint8_t> chain(static_cast<size_t>(MipBytes()));
    for (auto _ : state) {
        std::memcpy(chain.data(), p->images[0], size_t(kSide) * kSide * 4);
        uint8_t* previous = chain.data();
        uint8_t* next = previous + size_t(kSide) * kSide * 4;
        int32_t side = kSide;
        while (side > 1) {
            const int32_t smaller = side / 2;
            const uint8_t* from = fromPrevious ? previous : chain.data();
            const int32_t fromSide = fromPrevious ? side : kSide;
            stbir_resize_uint8_generic(from, fromSide, fromSide, 0, next, smaller, smaller, 0, 4, 3, 0,
                                       STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_SRGB, nullptr);
            previous = next;
            next += size_t(smaller) * smaller * 4;
            side = smaller;
        }
        benchmark::DoNotOptimize(chain.data());
    }
    pctPICTURE::Delete(p);
}

void BM_StbMipsFromLevelZero(benchmark::State& state) { StbMips(state, false); }
void BM_StbMipsFromPreviousLevel(benchmark::State& state) { StbMips(state, true); }
BENCHMARK(BM_StbMipsFromLevelZero)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbMipsFromPreviousLevel)->Unit(benchmark::kMillisecond);

void BM_PctResize(benchmark::State& state)
{
    pctPICTURE* p = Source();
    for (auto _ : state) {
        pctPICTURE* r = pctResize2D(p, kResized, kResized, -1);
        benchmark::DoNotOptimize(r);
        pctPICTURE::Delete(r);
    }
    pctPICTURE::Delete(p);
}
BENCHMARK(BM_PctResize)->Unit(benchmark::kMillisecond);

void BM_StbResize(benchmark::State& state)
{
    pctPICTURE* p = Source();
    std::vector<uint8_t> out(static_cast<size_t>(kResized) * kResized * 4);
    for (auto _ : state) {
        stbir_resize_uint8_generic(p->images[0], kSide, kSide, 0, out.data(), kResized, kResized, 0, 4, 3, 0,
                                   STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    pctPICTURE::Delete(p);
}
BENCHMARK(BM_StbResize)->Unit(benchmark::kMillisecond);

// Source bytes converted a second.
void BM_PctConvertFormat(benchmark::State& state)
{
    pctPICTURE* p = Source();
    const int32_t format = int32_t(state.range(0));
    for (auto _ : state) {
        pctPICTURE* c = pctConvertFormat(p, format);
        benchmark::DoNotOptimize(c);
        pctPICTURE::Delete(c);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
    state.SetLabel(pctGetFormat(format).name);
    pctPICTURE::Delete(p);
}
BENCHMARK(BM_PctConvertFormat)->Arg(2)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond);

}   // namespace
