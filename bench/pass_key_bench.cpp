// The common key rules of a draw (vid_pass_common.h) for a skinned object
// with compressed positions and instanced streams, beside the floor of any
// key building: OR-ing six precomputed words into the key.
#include <benchmark/benchmark.h>

#include "engine/pass/vid_pass_common.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass_obj.h"

namespace {

constexpr int kDraws = 1024;

struct KEY_BENCH {
    vidPASS_DEFINES defines;
    vidPASS_OBJ object;
    vidSTREAM_MASK streams[kDraws];
    vidPASS_PLATFORM platform;
    vidRENDER_BLOCK block;
    uint32_t precomputed[kDraws][vidPASS_KEY_WORDS];

    KEY_BENCH()
    {
        vidPassRegisterCommonDefines(defines, vidPASS_INDEX_GLT);
        object.coordSpace = vidOBJ_COORD_LOCAL;
        object.skinType = vidOBJ_SKIN_DUAL_QUAT;
        object.geom = vidPASS_GEOM_COMPR_VERT | vidPASS_GEOM_TEX0 | vidPASS_GEOM_NORM;
        platform.vendor = vidPLATFORM_VENDOR_NV;
        platform.dxn = 1;
        for (int i = 0; i < kDraws; ++i) {
            // Positions by the object stream rules, normals, the first
            // texture set, instanced positions and a varying instanced
            // tangent set.
            vidSTREAM_MASK& s = streams[i];
            vidPassPositionStreams(s, object, platform);
            vidPassSkinStreams(s, object);
            s.Set(12);
            s.Set(36);
            s.Set(4);
            s.Set(26 + (i & 3));
            vidSHADER_KEY key;
            vidPassApplyCommonRules(defines, key, s, object, 0, block, platform, vidRENDER_FLAG_MAIN);
            for (int w = 0; w < vidPASS_KEY_WORDS; ++w)
                precomputed[i][w] = key.words[w];
        }
    }
};

KEY_BENCH& Bench()
{
    static KEY_BENCH bench;
    return bench;
}

void BM_CommonRules(benchmark::State& state)
{
    KEY_BENCH& b = Bench();
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i) {
            vidSHADER_KEY key;
            vidPassApplyCommonRules(b.defines, key, b.streams[i], b.object, 0, b.block, b.platform,
                                    vidRENDER_FLAG_MAIN);
            benchmark::DoNotOptimize(key);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_CommonRules);

void BM_OrPrecomputedWords(benchmark::State& state)
{
    KEY_BENCH& b = Bench();
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i) {
            vidSHADER_KEY key;
            benchmark::DoNotOptimize(b.precomputed[i]);
            for (int w = 0; w < vidPASS_KEY_WORDS; ++w)
                key.words[w] |= b.precomputed[i][w];
            benchmark::DoNotOptimize(key);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_OrPrecomputedWords);

}   // namespace
