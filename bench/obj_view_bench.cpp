// The instances' per-frame view pass (objINSTANCE::UpdateViewSet) for
// 1,500 instances and 4 views a frame, on one and two job threads, beside
// the textbook six-plane box test written on glm::vec4 planes over the
// same instances' boxes and views (the form of bench_m3d_cull), which only
// culls: no distances, size test, level of detail or refresh.
//
// The instances are boxes of edge 1 to 4 (16 templates) spread over 400 x 400 around the
// origin; the views: camera 0 looking along +x, camera 1 along -x, a sized
// view of camera 0 (range 300) and a mirror view of camera 0. Each thread
// claims instances through their pass flag, as the render feed does; the
// flags are reset before each frame. Items are frames.
//
// Thread counts above the machine's processors are skipped.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "engine/draw/rend_driver.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_frustum.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"

namespace {

constexpr int kInstances = 1500;
constexpr int kViews = 4;
constexpr int kBlock = 32;   // instances a thread claims at a time
constexpr int kTemplates = 16;

struct BENCH_SCENE {
    objSCENE scene;
    std::vector<objINSTANCE*> instances;
    std::unique_ptr<rendVIEW_LIST> views = std::make_unique<rendVIEW_LIST>();
    glm::vec4 planes[kViews][6];

    BENCH_SCENE()
    {
        m3dRAND r{132};
        objTEMPLATE* templates[kTemplates];
        for (int t = 0; t < kTemplates; ++t) {
            objTEMPLATE* tpl = scene.AllocTemplate();
            const float h = 0.5f + 1.5f * float(t) / float(kTemplates - 1);
            tpl->bounds = {{-h, -h, -h}, {h, h, h}};
            m3dOBJECT* root = m3dOBJECT::Create();
            root->CreateGeometry();
            root->faceCount = 1;
            tpl->AdoptRoot(root);
            templates[t] = tpl;
        }
        for (int i = 0; i < kInstances; ++i) {
            objINSTANCE* instance = scene.CreateInstance(templates[i % kTemplates], nullptr);
            if (!instance)
                break;
            instance->SetPosition({r.NextFloatSym(200.0f), r.NextFloatSym(20.0f), r.NextFloatSym(200.0f)});
            instance->Show();
            instances.push_back(instance);
        }
        struct VIEW {
            m3dV direction;
            uint32_t flags;
            int32_t camera;
            float range;
        };
        const VIEW kinds[kViews] = {{{1.0f, 0.0f, 0.0f}, 0x100, 0, 2000000.0f},
                                    {{-1.0f, 0.0f, 0.0f}, 0x200, 1, 2000000.0f},
                                    {{1.0f, -0.2f, 0.3f}, 0x4, 0, 300.0f},
                                    {{0.5f, 0.0f, 1.0f}, 0x10, 0, 2000000.0f}};
        for (int v = 0; v < kViews; ++v) {
            m3dCAMERA camera;
            camera.SetPosition(0.0f, 5.0f, 0.0f);
            camera.SetDirection(kinds[v].direction);
            camera.SetFar(300.0f);
            camera.BuildFrustum();
            rendVIEW_VALUES values;
            values.range[0] = values.range[1] = kinds[v].range;
            values.weight = 2.0f;
            rendDRIVER::AddView(*views, camera, kinds[v].flags, kinds[v].camera, values);
            GlmPlanes(camera, planes[v]);
        }
    }

    // The six planes of the camera's volume: its own near and four sides
    // (outward normals point in), and the far plane.
    static void GlmPlanes(const m3dCAMERA& camera, glm::vec4* out)
    {
        const m3dFRUSTUM& f = camera.GetFrustum();
        for (int i = 0; i < 5; ++i) {
            const m3dFRUSTUM_PLANE& p = f.planes[i];
            out[i] = {p.normal.x, p.normal.y, p.normal.z, -p.distance};
        }
        const m3dV forward = camera.GetDirection();
        const m3dV eye = camera.GetPosition();
        out[5] = {-forward.x, -forward.y, -forward.z, m3dV::Dot(forward, eye) + camera.GetFar()};
    }
};

BENCH_SCENE& Scene()
{
    static BENCH_SCENE scene;
    return scene;
}

// One frame's passes on every worker it is queued on: blocks from one
// shared counter, each instance claimed through its pass flag.
class VIEW_JOB : public jbmSYNC_JOB {
public:
    VIEW_JOB() : jbmSYNC_JOB("view_set", 0) {}
    void Run(int) override
    {
        BENCH_SCENE& s = Scene();
        const rendVIEW_LIST& views = *s.views;
        for (;;) {
            const int first = next.fetch_add(kBlock, std::memory_order_relaxed);
            if (first >= int(s.instances.size()))
                break;
            const int end = std::min(first + kBlock, int(s.instances.size()));
            int found = 0;
            for (int i = first; i < end; ++i) {
                objINSTANCE* instance = s.instances[size_t(i)];
                int32_t expected = objPREP_FREE;
                if (!instance->PreparedState().compare_exchange_strong(expected, objPREP_CLAIMED,
                                                                       std::memory_order_acq_rel))
                    continue;
                found += instance->UpdateViewSet(views.views, views.count, views.primaryCount, frame, 0.016f);
                instance->PreparedState().store(objPREP_DONE, std::memory_order_release);
            }
            seen.fetch_add(found, std::memory_order_relaxed);
        }
    }
    std::atomic<int> next{0};
    std::atomic<int> seen{0};
    uint32_t frame = 0;
};

void BM_UpdateViewSet(benchmark::State& state)
{
    const int threads = int(state.range(0));
    if (threads > osGetProcessorCount()) {
        state.SkipWithError("fewer processors than threads");
        return;
    }
    BENCH_SCENE& s = Scene();
    jbmMANAGER manager;
    manager.InitWithCount(threads, 0x20000);
    const uint32_t mask = (1u << threads) - 1;   // worker 0 is this thread: its share runs inline
    VIEW_JOB job;
    int64_t seen = 0;
    for (auto _ : state) {
        for (objINSTANCE* instance : s.instances)
            instance->PreparedState().store(objPREP_FREE, std::memory_order_relaxed);
        job.next.store(0, std::memory_order_relaxed);
        job.seen.store(0, std::memory_order_relaxed);
        ++job.frame;
        manager.AddJob(mask, &job);
        manager.WaitJobs(mask);
        seen += job.seen.load();
    }
    manager.Shutdown();
    state.SetItemsProcessed(state.iterations());
    state.counters["ms_per_frame"] =
        benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["seen_per_frame"] = double(seen) / double(state.iterations());
}
BENCHMARK(BM_UpdateViewSet)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The textbook test: for each plane the box corner farthest along its
// normal; outside when it lies behind any plane.
bool GlmBoxOutside(const glm::vec4* planes, const glm::vec3& lo, const glm::vec3& hi)
{
    for (int i = 0; i < 6; ++i) {
        const glm::vec4& p = planes[i];
        const glm::vec3 v = {p.x >= 0.0f ? hi.x : lo.x, p.y >= 0.0f ? hi.y : lo.y, p.z >= 0.0f ? hi.z : lo.z};
        if (glm::dot(glm::vec3(p), v) + p.w < 0.0f)
            return true;
    }
    return false;
}

void BM_GlmPlanesBoxes(benchmark::State& state)
{
    BENCH_SCENE& s = Scene();
    const int n = int(s.instances.size());
    std::vector<glm::vec3> lo(static_cast<size_t>(n)), hi(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const m3dBOX b = s.instances[size_t(i)]->GetBox();
        lo[size_t(i)] = {b.min.x, b.min.y, b.min.z};
        hi[size_t(i)] = {b.max.x, b.max.y, b.max.z};
    }
    int64_t seen = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            uint32_t m = 0;
            for (int v = 0; v < kViews; ++v)
                m |= GlmBoxOutside(s.planes[v], lo[size_t(i)], hi[size_t(i)]) ? 0u : 1u << v;
            seen += m != 0;
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["ms_per_frame"] =
        benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["seen_per_frame"] = double(seen) / double(state.iterations());
}
BENCHMARK(BM_GlmPlanesBoxes)->Unit(benchmark::kMicrosecond)->UseRealTime();

}   // namespace
