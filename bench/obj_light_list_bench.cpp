// Light lists refreshed by the light visibility system, 1,000 lists of 8
// lights of which one moves each frame (the others keep their results), at
// its budget of 10 ray tests a call, beside testing every entry of every
// list each frame (the same rays, without the cache or the budget). The
// rays meet one wall, the plane x = 5, so both sides pay the same small
// cost per ray: a scene's real rays cost far more, which only widens the
// gap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_light_set.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"

namespace {

constexpr int kLists = 1000;
constexpr int kLights = 8;
constexpr int kMovesPerFrame = 1;

class WALL_WORLD final : public physWORLD {
public:
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER*, cdtRESULT& result) override
    {
        const m3dV to = from + dir * length;
        if ((from.x - 5.0f) * (to.x - 5.0f) >= 0.0f)
            return false;
        const float t = (5.0f - from.x) / (to.x - from.x);
        result.Set(nullptr, 0, t * length, from + (to - from) * t, 0, cdtHIT | cdtKIND_FACE);
        return true;
    }
    bool SweepSphere(const m3dV&, float, const m3dV&, cdtFILTER*, cdtSWEEP_RESULT&) override { return false; }
    bool ClosestPoint(const m3dV&, float, cdtFILTER*, cdtRESULT&) override { return false; }
    bool SphereOverlap(const m3dV&, float, cdtFILTER*) override { return false; }
};

// The manager with kLights table lights, a scene and the wall.
struct WORLD {
    objSCENE scene;
    WALL_WORLD wall;
    std::vector<objLIGHT*> lights;
    WORLD()
    {
        objLIGHT_MNG::Create();
        objSetScene(&scene);
        objSetPhysWorld(&wall);
        for (int i = 0; i < kLights; ++i) {
            objLIGHT* light = objLIGHT_MNG::Get()->CreateLight();
            light->desc->matrix.SetTranslation(float(i * 3 - 10), 10.0f, float(i));
            lights.push_back(light);
        }
    }
    ~WORLD()
    {
        for (objLIGHT* light : lights)
            light->Release();
        objLIGHT_REGISTRY::Get().Clear();
        objSetPhysWorld(nullptr);
        objSetScene(nullptr);
        objLIGHT_MNG::Destroy();
    }
};

m3dV ListPosition(int k, int frame) { return m3dV{float(k % 40) - 20.0f, 0.0f, float(k / 40) + float(frame % 7)}; }

void BM_LightListsAtTheBudget(benchmark::State& state)
{
    WORLD world;
    std::vector<objLIGHT_SET> lists(kLists);
    for (int k = 0; k < kLists; ++k) {
        lists[size_t(k)].SetPosition(ListPosition(k, 0));
        for (uint16_t id = 0; id < kLights; ++id)
            lists[size_t(k)].FindOrAdd(id, objLIGHTD_DYNAMIC);
        lists[size_t(k)].TestAll(nullptr);
    }
    int frame = 0;
    int next = 0;
    std::vector<int> waiting;
    for (auto _ : state) {
        ++frame;
        for (int m = 0; m < kMovesPerFrame; ++m) {
            const int k = next;
            next = (next + 1) % kLists;
            lists[size_t(k)].SetPosition(ListPosition(k, frame));
            waiting.push_back(k);
        }
        // The lists still untested ask again, as their owners do.
        std::vector<int> still;
        for (const int k : waiting) {
            objLIGHT_SET& list = lists[size_t(k)];
            if (list.AllTested())
                continue;
            auto* request = new objLIGHT_REQUEST(&list, nullptr, nullptr);
            objLIGHT_REGISTRY::Get().Queue(request);
            request->Release();
            still.push_back(k);
        }
        waiting.swap(still);
        benchmark::DoNotOptimize(objLIGHT_REGISTRY::Get().Process());
    }
    state.SetLabel("microseconds per frame");
}
BENCHMARK(BM_LightListsAtTheBudget)->Unit(benchmark::kMicrosecond);

void BM_TestEveryEntryEachFrame(benchmark::State& state)
{
    WORLD world;
    int frame = 0;
    int32_t hits = 0;
    for (auto _ : state) {
        ++frame;
        for (int k = 0; k < kLists; ++k) {
            const m3dV at = ListPosition(k, frame);
            for (objLIGHT* light : world.lights)
                hits += objLightRayHits(*light, at, nullptr) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel("microseconds per frame");
}
BENCHMARK(BM_TestEveryEntryEachFrame)->Unit(benchmark::kMicrosecond);

}   // namespace
