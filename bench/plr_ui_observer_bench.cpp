// The user-interface observer's frame: 200 HUD markers around the camera
// (in view, off screen and behind it), each projected and decided, the
// quantity-limited ones culled to the nearest 20. Beside it the same over a
// plain std::vector: project, std::partial_sort for the nearest 20, an edge
// arrow for each point off screen. The camera stands still, so the markers
// have nothing new to send (with it turning each frame every shown marker
// is sent too: about 50 us a frame on the machine of docs/benchmarks.md).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/player/plr_ui_observer.h"

namespace {

constexpr int kMarkers = 200;
constexpr int kKept = 20;

class QUANTITY_MARKER final : public plrOBSERVABLE {
public:
    const char* GetKindName() const override { return "bench_quantity"; }
    bool WantsShown() const override { return true; }
    bool ShownOffScreen() const override { return true; }
    bool Init(const dsPARAM_LIST_VIEW& params) override
    {
        quantityLimited = true;
        return plrOBSERVABLE::Init(params);
    }
    bool IsQuantityCulled() const override { return culled; }
    void SetQuantityCulled(bool on) override { culled = on; }
    bool culled = false;
};
plrOBSERVABLE* CreateMarker() { return new QUANTITY_MARKER; }

// Marker i: on a spiral around the origin, every direction taken.
m3dV MarkerPosition(int i)
{
    const float angle = float(i) * 0.7f;
    const float radius = 5.0f + float(i % 37);
    return {std::cos(angle) * radius, float(i % 7) - 3.0f, std::sin(angle) * radius};
}

void PlaceCamera(m3dCAMERA& camera)
{
    camera.SetPosition(0, 1, 0);
    camera.LookAt(m3dV{0, 1, 10});
}

m3dCAMERA& Camera()
{
    static m3dCAMERA camera;
    static const bool made = [] {
        camera.SetViewport(0, 0, 1280, 720);
        camera.SetAspect(1280.0f / 720.0f);
        camera.SetFovDeg(90.0f);
        PlaceCamera(camera);
        return true;
    }();
    (void)made;
    return camera;
}

struct WORLD {
    objSCENE scene;
    plrUI_OBSERVER observer;
    dsREF_PTR<plrUI_OBSERVER_DESC> desc;
};

WORLD& World()
{
    static WORLD* world = [] {
        auto* w = new WORLD;
        objSetScene(&w->scene);
        w->desc = new plrUI_OBSERVER_DESC;
        w->desc->numberToCullByQuantity = kKept;
        w->desc->nearMarkersSize = 1.0f;
        w->desc->farMarkersSize = 0.5f;
        w->desc->distNearMarkersSize = 5.0f;
        w->desc->distFarMarkersSize = 40.0f;
        w->desc->cullingDistance = 1000.0f;
        w->observer.SetClassDesc(w->desc.Get());
        plrRegisterObservableKind("bench_quantity", &CreateMarker);
        for (int i = 0; i < kMarkers; ++i) {
            const std::string name = "marker_" + std::to_string(i);
            objINSTANCE* instance = w->scene.AllocInstance(nullptr);
            instance->SetName(name.c_str());
            instance->SetPosition(MarkerPosition(i));
            dsVECTOR_PARAM_LIST params;
            params.Add(dsSTRID("nameInst"), dsDATA::FromString(dsSTRING(name.c_str())));
            params.Add(dsSTRID("type"), dsDATA::FromString(dsSTRING("bench_quantity")));
            w->observer.AddObservable(params);
        }
        w->observer.ShowObservables(true, 0);
        return w;
    }();
    return *world;
}

void BM_plrUI_OBSERVER_Frame(benchmark::State& state)
{
    WORLD& world = World();
    m3dCAMERA& camera = Camera();
    plrOBSERVER_VIEW view;
    view.camera = &camera;
    view.frameTime = 0.016f;
    PlaceCamera(camera);
    // The fades of the first frames run out.
    for (int i = 0; i < 64; ++i)
        world.observer.ComputeBatch(view);
    for (auto _ : state)
        benchmark::DoNotOptimize(world.observer.ComputeBatch(view));
    state.SetItemsProcessed(int64_t(state.iterations()) * kMarkers);
}
BENCHMARK(BM_plrUI_OBSERVER_Frame)->Unit(benchmark::kMicrosecond);

// The same per frame over a vector: project each point, keep the nearest
// kKept by std::partial_sort, an edge arrow for each point off screen.
void BM_VectorPartialSortCull(benchmark::State& state)
{
    struct POINT {
        m3dV pos;
        float distSq = 0.0f;
        float u = 0.0f, v = 0.0f, arrow = 0.0f;
        bool inView = false, culled = false;
    };
    std::vector<POINT> points(kMarkers);
    for (int i = 0; i < kMarkers; ++i)
        points[size_t(i)].pos = MarkerPosition(i);
    std::vector<POINT*> order(points.size());
    m3dCAMERA& camera = Camera();
    PlaceCamera(camera);
    for (auto _ : state) {
        const m3dV eye = camera.GetPosition();
        for (POINT& p : points) {
            p.distSq = (p.pos - eye).LengthSq();
            m3dV local;
            camera.TransformPoint(p.pos, local);
            float sx = 0.0f, sy = 0.0f;
            p.inView = local.z > camera.GetNear() && camera.ProjectToScreen(p.pos - eye, sx, sy);
            p.u = p.inView ? sx / 1280.0f : local.x + 0.5f;
            p.v = p.inView ? 1.0f - sy / 720.0f : 0.0f;
            if (!p.inView) {
                const float du = p.u - 0.5f, dv = p.v - 0.5f;
                const float length = std::sqrt(du * du + dv * dv);
                p.arrow = length > 1e-6f ? std::acos(std::clamp(dv / length, -1.0f, 1.0f)) * 57.29578f : 0.0f;
            }
        }
        for (size_t i = 0; i < points.size(); ++i)
            order[i] = &points[i];
        std::partial_sort(order.begin(), order.begin() + kKept, order.end(),
                          [](const POINT* a, const POINT* b) { return a->distSq < b->distSq; });
        for (size_t i = 0; i < order.size(); ++i)
            order[i]->culled = i >= size_t(kKept);
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMarkers);
}
BENCHMARK(BM_VectorPartialSortCull)->Unit(benchmark::kMicrosecond);

}   // namespace
