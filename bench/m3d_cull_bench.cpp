// Speed of view culling beside the textbook six-plane test written on
// glm::vec4 planes, the form a user would otherwise write: m3dFRUSTUM::TestBox
// (the corner picked by each plane's selector, then the corner box) beside
// the corner-farthest-along-the-normal test over six glm planes taken from
// the same view-projection; m3dCAMERA::TestSphere and TestOBox beside the
// glm plane test of a sphere. 100,000 boxes and spheres scattered around
// the view; items are shapes tested.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <vector>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_frustum.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_rand.h"

namespace {

// Times culling tests over one shared scene, counting the shapes each test rejects. The Scene
// constructor scatters the shapes, aims the camera, derives a frustum from that camera's matrices
// and copies the frustum's planes into glm form. TheScene hands the result out read-only, and the
// benchmarks fetch it before their timed loops, so neither building nor converting shapes is
// measured. The glm helpers stop at the first plane that rejects a shape, so their cost depends on
// where the shapes lie.
constexpr int kShapes = 100000;

// Entry i of the three shape arrays describes the same place: a cube, its oriented form, and the
// sphere that just fits inside the cube.
struct Scene {
    std::vector<m3dBOX> boxes;
    std::vector<m3dOBOX> oboxes;
    std::vector<glm::vec4> spheres;   // centre, radius
    m3dCAMERA camera;
    m3dFRUSTUM frustum;
    glm::vec4 planes[6];

    Scene()
    {
        m3dRAND r{54};
        boxes.resize(kShapes);
        oboxes.resize(kShapes);
        spheres.resize(kShapes);
        for (int i = 0; i < kShapes; ++i) {
            // Braced initialisers run left to right, so the draws come in the order x, y, z and
            // then the half size; reordering them changes the whole scene. With centre (10, 0, 0)
            // and h = 2 the box runs from (8, -2, -2) to (12, 2, 2).
            const m3dV c = {r.NextFloatSym(200.0f), r.NextFloatSym(50.0f), r.NextFloatSym(200.0f)};
            const float h = r.NextFloatRange(0.5f, 5.0f);
            boxes[i] = {{c.x - h, c.y - h, c.z - h}, {c.x + h, c.y + h, c.z + h}};
            boxes[i].ToOBox(oboxes[i]);
            spheres[i] = {c.x, c.y, c.z, h};
        }
        camera.SetPosition(0.0f, 5.0f, 0.0f);
        camera.SetDirection({1.0f, -0.1f, 0.5f});
        camera.SetFar(300.0f);
        camera.BuildFrustum();

        m3dMATR proj, viewProj;
        // The field of view goes from degrees to radians, and the aspect ratio is passed as the
        // reciprocal of what GetAspect returns.
        proj.SetPerspectiveFov(camera.GetFovYDeg() * m3dDEG_TO_RAD, 1.0f / camera.GetAspect(), camera.GetNear(),
                               camera.GetFar());
        // View comes first because these matrices transform row vectors: a point meets the left
        // factor first.
        m3dMATR::Mul(camera.GetView(), proj, viewProj);
        frustum.Reset();
        frustum.SetFromMatrix(viewProj);
        // The corners go through a local copy, so SetCorners never reads from the array of the
        // frustum it is changing.
        m3dV corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = frustum.corners[i];
        frustum.SetCorners(corners);
        for (int i = 0; i < 6; ++i) {
            const m3dFRUSTUM_PLANE& p = frustum.planes[i];
            // The frustum's plane is dot(normal, p) = distance, while the glm tests add w, hence
            // the minus sign. This runs after SetCorners so that the copy matches the frustum's
            // final state.
            planes[i] = {p.normal.x, p.normal.y, p.normal.z, -p.distance};
        }
    }
};

const Scene& TheScene()
{
    // Built on the first call and then shared, so whichever benchmark runs first pays for it
    // outside its timed loop.
    static const Scene scene;
    return scene;
}

// The textbook test: for each plane the box corner farthest along its
// normal; outside when it lies behind any plane.
bool GlmBoxOutside(const glm::vec4* planes, const glm::vec3& lo, const glm::vec3& hi)
{
    for (int i = 0; i < 6; ++i) {
        const glm::vec4& p = planes[i];
        const glm::vec3 v = {p.x >= 0.0f ? hi.x : lo.x, p.y >= 0.0f ? hi.y : lo.y, p.z >= 0.0f ? hi.z : lo.z};
        // If even this corner is behind, the whole box is. For normal (1, 0, 0), w = -3 and hi.x =
        // 2 the sum is -1, so the box is outside. A box near a frustum edge can be outside without
        // being wholly behind any one plane, and is then kept.
        if (glm::dot(glm::vec3(p), v) + p.w < 0.0f)
            return true;
    }
    return false;
}

// The sum is a true distance only for unit normals, which comparing it with the radius relies on.
// At -3 a sphere of radius 2 is outside, while one of radius 4 still reaches in.
bool GlmSphereOutside(const glm::vec4* planes, const glm::vec4& s)
{
    for (int i = 0; i < 6; ++i)
        if (glm::dot(glm::vec3(planes[i]), glm::vec3(s)) + planes[i].w < -s.w)
            return true;
    return false;
}

void BM_FrustumTestBox(benchmark::State& state)
{
    const Scene& s = TheScene();
    for (auto _ : state) {
        int outside = 0;
        for (const m3dBOX& b : s.boxes)
            outside += s.frustum.TestBox(b) ? 1 : 0;
        benchmark::DoNotOptimize(outside);
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_FrustumTestBox);

void BM_GlmPlanesBox(benchmark::State& state)
{
    const Scene& s = TheScene();
    // The corners are converted up front so that the loop times only the plane test.
    std::vector<glm::vec3> lo(kShapes), hi(kShapes);
    for (int i = 0; i < kShapes; ++i) {
        lo[i] = {s.boxes[i].min.x, s.boxes[i].min.y, s.boxes[i].min.z};
        hi[i] = {s.boxes[i].max.x, s.boxes[i].max.y, s.boxes[i].max.z};
    }
    for (auto _ : state) {
        int outside = 0;
        for (int i = 0; i < kShapes; ++i)
            outside += GlmBoxOutside(s.planes, lo[i], hi[i]) ? 1 : 0;
        benchmark::DoNotOptimize(outside);
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_GlmPlanesBox);

void BM_CameraTestSphere(benchmark::State& state)
{
    const Scene& s = TheScene();
    for (auto _ : state) {
        int outside = 0;
        // A result above zero is what counts as outside here; zero and negative results count as
        // kept.
        for (const glm::vec4& sp : s.spheres)
            outside += s.camera.TestSphere(sp.x, sp.y, sp.z, sp.w) > 0 ? 1 : 0;
        benchmark::DoNotOptimize(outside);
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_CameraTestSphere);

void BM_GlmPlanesSphere(benchmark::State& state)
{
    const Scene& s = TheScene();
    for (auto _ : state) {
        int outside = 0;
        for (const glm::vec4& sp : s.spheres)
            outside += GlmSphereOutside(s.planes, sp) ? 1 : 0;
        benchmark::DoNotOptimize(outside);
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_GlmPlanesSphere);

void BM_CameraTestOBox(benchmark::State& state)
{
    const Scene& s = TheScene();
    for (auto _ : state) {
        int outside = 0;
        for (const m3dOBOX& b : s.oboxes)
            outside += s.camera.TestOBox(b) > 0 ? 1 : 0;
        benchmark::DoNotOptimize(outside);
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_CameraTestOBox);

}   // namespace
