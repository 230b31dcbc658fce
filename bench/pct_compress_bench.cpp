// Picture block compression beside libsquish called directly: a 1024 x 1024
// "ARGB8888" picture with its 11 mip levels (a smooth gradient with a little
// noise) into "XT5" and "OXT1". BM_PctCompress runs pctCompressPicture (the
// kit reorders each level's bytes for the encoder, and forces alpha opaque
// for "OXT1"); BM_SquishCompress runs squish::CompressImage on the same
// levels, handed over already in the encoder's byte order, with the same
// flags. The gap is the picture layer's own cost.
#include <benchmark/benchmark.h>
#include <squish.h>

#include <vector>

#include "engine/picture/pct_compress.h"
#include "engine/picture/pct_convert.h"

namespace {

constexpr int32_t kSide = 1024;

pctPICTURE* Source()
{
    static pctPICTURE* picture = [] {
        pctPICTURE* p = pctPICTURE::CreateWithFormat(0, kSide, kSide);
        uint32_t seed = 7;
        uint8_t* bytes = p->images[0];
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x, bytes += 4) {
                seed = seed * 1664525u + 1013904223u;
                bytes[0] = uint8_t((x + y) / 8);
                bytes[1] = uint8_t(y / 4 + ((seed >> 28) & 3));
                bytes[2] = uint8_t(x / 4 + (seed >> 30));
                bytes[3] = uint8_t(255 - y / 4);
            }
        pctGenerateMips(p, -1);
        return p;
    }();
    return picture;
}

void BM_PctCompress(benchmark::State& state)
{
    const int32_t target = int32_t(state.range(0));
    for (auto _ : state) {
        pctPICTURE* result = pctCompressPicture(Source(), target);
        benchmark::DoNotOptimize(result);
        pctPICTURE::Delete(result);
    }
}

void BM_SquishCompress(benchmark::State& state)
{
    const int32_t target = int32_t(state.range(0));
    const int flags = target == 17 ? squish::kDxt5 : squish::kDxt1;
    const pctPICTURE* source = Source();
    std::vector<std::vector<uint8_t>> levels;
    for (int32_t level = 0; level < source->levels; ++level) {
        const int32_t w = pctPICTURE::LevelWidth(source, level), h = pctPICTURE::LevelHeight(source, level);
        const uint8_t* from = pctPICTURE::LevelData(source, level);
        std::vector<uint8_t> rgba(from, from + int64_t(w) * h * 4);
        for (size_t t = 0; t < rgba.size(); t += 4) {
            std::swap(rgba[t], rgba[t + 2]);
            if (target == 12)
                rgba[t + 3] = 255;
        }
        levels.push_back(std::move(rgba));
    }
    std::vector<uint8_t> blocks(size_t(squish::GetStorageRequirements(kSide, kSide, flags)));
    for (auto _ : state)
        for (int32_t level = 0; level < source->levels; ++level) {
            const int32_t w = pctPICTURE::LevelWidth(source, level), h = pctPICTURE::LevelHeight(source, level);
            squish::CompressImage(levels[size_t(level)].data(), w, h, blocks.data(), flags);
            benchmark::DoNotOptimize(blocks.data());
        }
}

BENCHMARK(BM_PctCompress)->Arg(17)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquishCompress)->Arg(17)->Arg(12)->Unit(benchmark::kMillisecond);

}   // namespace
