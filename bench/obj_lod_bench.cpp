// The level of detail's frame update: objINSTANCE::UpdateLod over 10,000
// instances of a template with three levels (a body and a head system, so
// two objects a level), with a cross-fade band. No library a user would pick
// does this; beside it stands the least such an update can be, a search of
// each instance's switch distances for the level (std::upper_bound), so the
// figures show what the switches, the visibility bits and the drawable-list
// rebuilds cost on top (docs/benchmarks.md).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_lod.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr int32_t kLodInstances = 10000;

struct LOD_WORLD {
    objTEMPLATE tpl;
    m3dOBJECT* root = nullptr;
    std::vector<std::unique_ptr<objINSTANCE>> instances;
    std::vector<float> base;   // each instance's distance at the walk's start

    LOD_WORLD()
    {
        root = m3dOBJECT::Create();
        root->SetName("character");
        for (const char* system : {"body", "head"}) {
            m3dOBJECT* top = m3dOBJECT::Create();
            top->SetName(system);
            top->properties = "lod_system_root\n\n";
            top->CreateGeometry();
            m3dOBJECT::LinkToParent(top, root);
            for (const char* level : {"_lod1", "_lod2"}) {
                m3dOBJECT* o = m3dOBJECT::Create();
                o->SetName((std::string(system) + level).c_str());
                o->CreateGeometry();
                m3dOBJECT::LinkToParent(o, top);
            }
        }
        m3dOBJECT::Renumber(root, 0);
        tpl.root = root;
        tpl.script.Create();
        tpl.script.SetValue("LOD.distLODTrans", dsDATA::FromFloat(5.0f));
        tpl.BuildLodTable();

        std::mt19937 random(11);
        std::uniform_real_distribution<float> spread(1.0f, 150.0f);
        for (int32_t k = 0; k < kLodInstances; ++k) {
            auto instance = std::make_unique<objINSTANCE>();
            instance->tpl = &tpl;
            instance->AdoptTree(m3dOBJECT::CloneTree(root));
            instance->BindObjectTree();
            instance->BuildObjectTable(false);
            instance->InitLod();
            instances.push_back(std::move(instance));
            base.push_back(spread(random));
        }
    }
    ~LOD_WORLD()
    {
        instances.clear();
        tpl.root = nullptr;
        m3dOBJECT::DeleteTree(root);
    }
};

// Distance of instance k at step `step` of the walk: a camera moving
// 0.05 units a frame back and forth over 40 units, so instances cross
// switch distances and fade bands now and then; step 0 for a still camera.
float LodDistance(const LOD_WORLD& world, int32_t k, int64_t step)
{
    const int64_t phase = step % 1600;
    const float offset = 0.05f * float(phase < 800 ? phase : 1600 - phase);
    return world.base[size_t(k)] + offset;
}

void BM_UpdateLod(benchmark::State& state)
{
    LOD_WORLD world;
    const bool moving = state.range(0) != 0;
    int64_t step = 0;
    for (auto _ : state) {
        for (int32_t k = 0; k < kLodInstances; ++k)
            world.instances[size_t(k)]->UpdateLod(true, LodDistance(world, k, moving ? step : 0));
        ++step;
    }
    state.SetItemsProcessed(state.iterations() * kLodInstances);
    state.SetLabel(moving ? "moving camera" : "still camera");
}
BENCHMARK(BM_UpdateLod)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The least update: the level of each instance found in its distances.
void BM_LevelSearchOnly(benchmark::State& state)
{
    LOD_WORLD world;
    int64_t step = 0;
    int64_t levelSum = 0;
    for (auto _ : state) {
        for (int32_t k = 0; k < kLodInstances; ++k) {
            const objLOD& lod = *world.instances[size_t(k)]->GetLod();
            const float* first = lod.distances.Data();
            const float* last = first + lod.distances.Count();
            levelSum += std::upper_bound(first, last, LodDistance(world, k, step)) - first;
        }
        ++step;
    }
    benchmark::DoNotOptimize(levelSum);
    state.SetItemsProcessed(state.iterations() * kLodInstances);
}
BENCHMARK(BM_LevelSearchOnly)->Unit(benchmark::kMicrosecond);

// The fades written into the shown objects, as the submission does.
void BM_ApplyLodFade(benchmark::State& state)
{
    LOD_WORLD world;
    for (int32_t k = 0; k < kLodInstances; ++k)
        world.instances[size_t(k)]->UpdateLod(true, LodDistance(world, k, 0));
    for (auto _ : state)
        for (int32_t k = 0; k < kLodInstances; ++k)
            world.instances[size_t(k)]->ApplyLodFade();
    state.SetItemsProcessed(state.iterations() * kLodInstances);
}
BENCHMARK(BM_ApplyLodFade)->Unit(benchmark::kMicrosecond);

}   // namespace
