// Object material setup: vidMtlSetupTree over a tree of 10,000 objects,
// one part each, whose material inputs (base texture and material text)
// take 200 distinct values: 40 textures, each with a two-layer material of
// one pass entry per layer, times five material texts ("vid.mtl" naming a
// layer, with or without a "vid.sdr." override). The variant cache starts
// empty every iteration, so 200 of the 10,000 lookups miss; the counters
// "hit_rate" and "lookups" show it. Materials, templates and presets are
// resolved once before timing (the library keeps them for the level).
// BM_MtlSetupTreeUnchanged runs the same walk again and again over the
// unchanged tree, as the render driver's scene preparation does every
// frame: each object keeps its setup (no lookup).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/draw/vid_mtl_setup.h"
#include "engine/draw/vid_mtl_switch.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_layer.h"
#include "engine/video/vid_mtl_lib.h"
#include "engine/video/vid_mtl_variant.h"
#include "engine/video/vid_pass.h"
#include "tests/support/byte_pass.h"
#include "tests/support/memory_files.h"

namespace {

constexpr int kSetupObjects = 10000;
constexpr int kSetupTextures = 40;
constexpr int kSetupTexts = 5;
// A pass whose record is one byte read from the entry's "v".
class SetupBenchPass final : public tvxtest::BYTE_PASS {
public:
    SetupBenchPass() : BYTE_PASS("bench", vidRENDER_FLAG_MAIN) {}
    bool ReadParams(void* block, const psSECTION& entry, objPROP_TEXT*, const char*) const override
    {
        *static_cast<uint8_t*>(block) = uint8_t(entry.GetIntDef("v", 0));
        return true;
    }
};

// The tree walk of the benchmarks: with clearCache the variant cache starts
// empty every iteration.
void RunMtlSetupTree(benchmark::State& state, bool clearCache)
{
    tvxtest::MEMORY_FILES records;
    for (int t = 0; t < kSetupTextures; ++t) {
        char name[32];
        std::snprintf(name, sizeof name, "bench_tex%02d.td", t);
        records.files[name] = "materials {\n"
                              "  matte { shaders { bench { v = " +
                              std::to_string(t % 7) +
                              " } } }\n"
                              "  gloss { shaders { bench { v = " +
                              std::to_string(t % 5 + 10) + " } glt { tint = [128 64 32 255] } } }\n}\n";
    }
    const char* texts[kSetupTexts] = {
        "",
        "vid.mtl\nmaterial_name\nmatte\n\n",
        "vid.mtl\nmaterial_name\ngloss\n\n",
        "vid.mtl\nmaterial_name\ngloss\n\nvid.sdr.bench\nv\n3\n\n",
        "vid.mtl_strict\nmaterial_name\nmatte\n\n",
    };

    psLoaderCreate();
    INCLUDE_PREPROCESSOR* previous = psLOADER::Get()->SetIncludePreprocessor(&records);
    txmMANAGER manager;
    txmSetManager(&manager);
    SetupBenchPass pass;
    vidClearPasses();
    vidSetPass(0, &pass);
    vidMTL_LIB& lib = vidMTL_LIB::Get();
    lib.Reset();
    lib.Init();

    m3dOBJECT* root = m3dOBJECT::Create();
    std::vector<m3dOBJECT*> objects;
    for (int i = 0; i < kSetupObjects; ++i) {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->CreateGeometry();
        o->faceCount = 1;
        o->geom->desc->parts = new m3dGEOM_PARTS();
        o->geom->desc->parts->Resize(1);
        char name[32];
        std::snprintf(name, sizeof name, "bench_tex%02d", i % kSetupTextures);
        o->geom->desc->parts->items[0]->layers.AddNew(vidMTL_BASE, manager.GetTexture(name, 0), 0, nullptr, -1);
        o->properties = texts[(i / kSetupTextures) % kSetupTexts];
        root->AddChild(o);
        objects.push_back(o);
    }
    // Resolves every material once, as the level's first objects would.
    vidMtlSetupTree(root, nullptr, dsSTRING());

    uint32_t lookups = 0, misses = 0;
    for (auto _ : state) {
        if (clearCache)
            lib.GetVariantCache().Clear();
        const uint32_t lookupsBefore = lib.GetVariantCache().lookups;
        const uint32_t missesBefore = lib.GetVariantCache().misses;
        vidMtlSetupTree(root, nullptr, dsSTRING());
        lookups = lib.GetVariantCache().lookups - lookupsBefore;
        misses = lib.GetVariantCache().misses - missesBefore;
    }
    state.counters["lookups"] = double(lookups);
    state.counters["hit_rate"] = lookups ? 1.0 - double(misses) / double(lookups) : 0.0;
    state.counters["objects_per_s"] =
        benchmark::Counter(double(kSetupObjects), benchmark::Counter::kIsIterationInvariantRate);

    for (m3dOBJECT* o : objects) {
        vidMtlReleaseVariants(o);
        o->Unlink();
        m3dOBJECT::Destroy(o);
    }
    m3dOBJECT::Destroy(root);
    lib.GetVariantCache().Clear();
    lib.Reset();
    ClearDrawData();
    vidClearPasses();
    txmSetManager(nullptr);
    psLOADER::Get()->SetIncludePreprocessor(previous);
    psLoaderDestroy();
}
void BM_MtlSetupTree(benchmark::State& state) { RunMtlSetupTree(state, true); }
BENCHMARK(BM_MtlSetupTree)->Unit(benchmark::kMillisecond);

void BM_MtlSetupTreeUnchanged(benchmark::State& state) { RunMtlSetupTree(state, false); }
BENCHMARK(BM_MtlSetupTreeUnchanged)->Unit(benchmark::kMillisecond);

}   // namespace
