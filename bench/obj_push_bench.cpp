// The scene-object push job over 100,000 objects on 1, 2 and 4 job
// threads, beside a plain single-thread loop that makes the same ViewMask
// call for every object (what a caller would write without the job).
//
// The objects are unit boxes spread evenly over a square of 4,000 x 4,000
// around the origin; eight views look from the origin in eight directions
// (one primary view, so main-camera distances are refreshed one frame in
// five), each reaching 1,500. Nothing is installed to take the pushes, so
// the job's own work is measured: the masks, distance refreshes, stamps
// and far-flag updates. The frame counter advances every iteration.
//
// Thread counts above the machine's processors are skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_push_inst.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_thread.h"

namespace {

constexpr int kObjects = 100000;

struct BENCH_SCENE {
    std::vector<std::unique_ptr<m3dOBJECT>> owned;
    std::vector<m3dOBJECT*> objects;
    std::vector<m3dBOX> boxes;
    std::unique_ptr<rendVIEW_LIST> views = std::make_unique<rendVIEW_LIST>();

    BENCH_SCENE()
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(-2000.0f, 2000.0f);
        for (int i = 0; i < kObjects; ++i) {
            auto o = std::make_unique<m3dOBJECT>();
            const m3dV c = {coordinate(random), 0.0f, coordinate(random)};
            o->nodeIndex = int16_t(i & 0x7FFF);
            o->byte = 0x6;
            boxes.push_back({{c.x - 0.5f, -0.5f, c.z - 0.5f}, {c.x + 0.5f, 0.5f, c.z + 0.5f}});
            objects.push_back(o.get());
            owned.push_back(std::move(o));
        }
        rendVIEW_VALUES values;
        values.range[0] = 1500.0f;
        for (int v = 0; v < 8; ++v) {
            m3dCAMERA camera;
            camera.TurnWorldY(45.0f * float(v));
            camera.SetFar(2000.0f);
            rendDRIVER::AddView(*views, camera, v == 0 ? 0x100u : 0x1u, 0, values);
        }
    }
};

BENCH_SCENE& Scene()
{
    static BENCH_SCENE scene;
    return scene;
}

void SetFrame(uint32_t counter)
{
    vidFRAME_RENDER frame;
    frame.views = Scene().views.get();
    frame.frameValue = counter;
    vidSetFrameRender(frame);
}

void BM_PushJob(benchmark::State& state)
{
    const int threads = int(state.range(0));
    if (threads > osGetProcessorCount()) {
        state.SkipWithError("fewer processors than threads");
        return;
    }
    BENCH_SCENE& scene = Scene();
    jbmMANAGER manager;
    manager.InitWithCount(threads, 0x20000);
    const uint32_t mask = (1u << threads) - 1;   // worker 0 is this thread: its share runs inline
    vidPUSH_JOB job("push");
    job.SetupPush(kObjects, scene.objects.data(), scene.boxes.data());
    uint32_t frame = 0;
    for (auto _ : state) {
        SetFrame(++frame);
        job.Submit(manager, mask, vidPUSH_NORMAL);
        manager.WaitJobs(mask);
    }
    manager.Shutdown();
    vidSetFrameRender({});
    state.counters["ns_per_object"] = benchmark::Counter(
        double(kObjects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PushJob)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The baseline: one thread, ViewMask for every object, no blocks and no job.
void BM_PlainViewMaskLoop(benchmark::State& state)
{
    BENCH_SCENE& scene = Scene();
    float distances[vidPUSH_MAX_VIEWS];
    uint64_t seen = 0;
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i)
            seen += uint64_t(__builtin_popcountll(
                vidPUSH_JOB::ViewMask(*scene.views, scene.objects[i], scene.boxes[i], distances, vidPUSH_NORMAL)));
        benchmark::DoNotOptimize(seen);
    }
    state.counters["ns_per_object"] = benchmark::Counter(
        double(kObjects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["views_per_object"] = double(seen) / double(state.iterations()) / kObjects;
}
BENCHMARK(BM_PlainViewMaskLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

}   // namespace
