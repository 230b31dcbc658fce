// Box hull distance queries beside what a caller would do without hulls:
// the same oriented boxes kept unquantised (60 bytes each instead of 24),
// and the exact distance to every triangle of the object. Also the build of
// one object's hull.
//
// The object is a sphere of radius 5 cut into 32 x 16 bands (1,024
// triangles), stretched to 20 x 5 x 8; the query points lie around it
// within 40 units.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/m3d/m3d_ray.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_box_hull.h"

namespace {

constexpr int kBands = 32, kRings = 16;

struct BENCH_HULL {
    m3dOBJECT node;
    std::vector<m3dV> corners;   // three per face
    objBOX_HULL_SET set;
    std::vector<m3dOBOX> decoded;
    std::vector<m3dV> points;

    BENCH_HULL()
    {
        std::vector<m3dV> grid;
        for (int r = 0; r <= kRings; ++r)
            for (int b = 0; b <= kBands; ++b) {
                const float phi = 3.14159265f * float(r) / kRings, theta = 6.2831853f * float(b) / kBands;
                grid.push_back({20.0f * std::sin(phi) * std::cos(theta), 5.0f * std::cos(phi),
                                8.0f * std::sin(phi) * std::sin(theta)});
            }
        auto at = [](int r, int b) { return r * (kBands + 1) + b; };
        std::vector<int> faces;
        for (int r = 0; r < kRings; ++r)
            for (int b = 0; b < kBands; ++b) {
                faces.insert(faces.end(), {at(r, b), at(r + 1, b), at(r + 1, b + 1)});
                faces.insert(faces.end(), {at(r, b), at(r + 1, b + 1), at(r, b + 1)});
            }
        node.CreateGeometry();
        node.ResizePositions(int32_t(grid.size()));
        for (size_t i = 0; i < grid.size(); ++i)
            node.SetVertex(int32_t(i), grid[i]);
        node.ResizeFaces(int32_t(faces.size() / 3));
        for (size_t i = 0; i < faces.size(); ++i) {
            node.SetFaceVertexIndex(int32_t(i / 3), int32_t(i % 3), faces[i]);
            corners.push_back(grid[size_t(faces[i])]);
        }

        m3dOBJECT* objects[] = {&node};
        set.Build({{-100, -100, -100}, {100, 100, 100}}, 1, objects);
        for (const m3dQOBOX& q : set.GetBoxes())
            decoded.push_back(q.Decode(set.GetBounds()));

        std::mt19937 rng(5);
        std::uniform_real_distribution<float> d(-40.0f, 40.0f);
        for (int i = 0; i < 1024; ++i)
            points.push_back({d(rng), d(rng), d(rng)});
    }
};

BENCH_HULL& Hull()
{
    static BENCH_HULL* hull = new BENCH_HULL;
    return *hull;
}

void BM_HullMinDistance(benchmark::State& state)
{
    BENCH_HULL& h = Hull();
    objBOX_HULL_QUERY query;
    h.set.Lookup(0, query);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(query.MinDistance(h.points[i++ & 1023]));
    state.SetItemsProcessed(state.iterations());
    state.counters["boxes"] = float(query.count);
}

// The same boxes decoded once and kept as m3dOBOX.
void BM_OBoxListMinDistance(benchmark::State& state)
{
    BENCH_HULL& h = Hull();
    size_t i = 0;
    for (auto _ : state) {
        const m3dV& p = h.points[i++ & 1023];
        float best = 4e12f;
        for (const m3dOBOX& box : h.decoded) {
            float distSq = best;
            if (box.SphereTestSq(p, best, nullptr, &distSq, nullptr) != 0 && distSq <= best)
                best = distSq;
        }
        benchmark::DoNotOptimize(std::sqrt(best));
    }
    state.SetItemsProcessed(state.iterations());
}

// The exact distance: every triangle of the object.
void BM_TriangleMinDistance(benchmark::State& state)
{
    BENCH_HULL& h = Hull();
    size_t i = 0;
    for (auto _ : state) {
        const m3dV& p = h.points[i++ & 1023];
        float best = 1e7f;
        for (size_t f = 0; f < h.corners.size(); f += 3) {
            float distSq;
            if (m3dPointTriangleDistSq(p, h.corners[f], h.corners[f + 1], h.corners[f + 2], false, best, &distSq,
                                       nullptr) &&
                distSq < best)
                best = distSq;
        }
        benchmark::DoNotOptimize(std::sqrt(best));
    }
    state.SetItemsProcessed(state.iterations());
}

// Decoding alone: every box of the hull.
void BM_HullDecode(benchmark::State& state)
{
    BENCH_HULL& h = Hull();
    for (auto _ : state)
        for (const m3dQOBOX& q : h.set.GetBoxes())
            benchmark::DoNotOptimize(q.Decode(h.set.GetBounds()));
    state.SetItemsProcessed(state.iterations() * h.set.GetBoxCount());
}

void BM_HullBuildObject(benchmark::State& state)
{
    BENCH_HULL& h = Hull();
    dsVECTOR<m3dOBOX> boxes;
    for (auto _ : state) {
        boxes.Clear();
        objBuildObjectHull(&h.node, boxes);
        benchmark::DoNotOptimize(boxes.Data());
    }
    state.SetItemsProcessed(state.iterations());
}

}   // namespace

BENCHMARK(BM_HullMinDistance);
BENCHMARK(BM_OBoxListMinDistance);
BENCHMARK(BM_TriangleMinDistance);
BENCHMARK(BM_HullDecode);
BENCHMARK(BM_HullBuildObject);
