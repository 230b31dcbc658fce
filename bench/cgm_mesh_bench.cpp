// Mesh processing of the geometry library beside meshoptimizer on the same
// data: a rolling surface over a square grid of quads.
//
// BM_SearchWeld/0 welds the 998,784 corner positions of a 408 x 408 grid's
// triangles (each position shared by up to six corners) with the vector
// search at tolerance 0 (Build, Weld, Clear); beside it
// BM_MeshoptVertexRemap, meshopt_generateVertexRemap on the same unindexed
// positions. BM_SearchWeld/1 does the same at tolerance 0.001.
//
// BM_OptimizeTriangleOrder orders the 100,352 triangles of a 224 x 224 grid
// given in a shuffled order; BM_MeshoptVertexCache is
// meshopt_optimizeVertexCache on the same list. Both report acmr32, the
// vertices transformed per triangle by a 32-entry first-in first-out cache
// over the order they produce.
//
// BM_TangentCompute builds welded smooth normals and tangent frames of the
// same 100,352 triangles, one vertex per corner (as a seam-split mesh
// arrives).
#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/colgeom/cgm_face_order.h"
#include "engine/colgeom/cgm_search.h"
#include "engine/colgeom/cgm_tang_space.h"

namespace {

struct MESH_BENCH_GRID {
    std::vector<float> positions;    // 3 per vertex
    std::vector<uint32_t> indices;   // 3 per triangle
    int32_t vertexCount = 0;
};

MESH_BENCH_GRID MeshBenchGrid(uint32_t cells)
{
    MESH_BENCH_GRID grid;
    const uint32_t row = cells + 1;
    for (uint32_t j = 0; j < row; ++j)
        for (uint32_t i = 0; i < row; ++i) {
            const float x = float(i) * 0.5f, z = float(j) * 0.5f;
            grid.positions.insert(grid.positions.end(), {x, 2.0f * std::sin(x * 0.21f) * std::cos(z * 0.17f), z});
        }
    for (uint32_t j = 0; j < cells; ++j)
        for (uint32_t i = 0; i < cells; ++i) {
            const uint32_t a = j * row + i;
            grid.indices.insert(grid.indices.end(), {a, a + row, a + 1, a + 1, a + row, a + row + 1});
        }
    grid.vertexCount = int32_t(row * row);
    return grid;
}

// The corner positions of a grid's triangles, one after another.
std::vector<float> MeshBenchCorners(const MESH_BENCH_GRID& grid)
{
    std::vector<float> out;
    out.reserve(grid.indices.size() * 3);
    for (const uint32_t v : grid.indices)
        out.insert(out.end(), grid.positions.begin() + ptrdiff_t(v) * 3, grid.positions.begin() + ptrdiff_t(v) * 3 + 3);
    return out;
}

const std::vector<float>& MeshBenchWeldCorners()
{
    static const std::vector<float> corners = MeshBenchCorners(MeshBenchGrid(408));
    return corners;
}

void BM_SearchWeld(benchmark::State& state)
{
    const std::vector<float>& corners = MeshBenchWeldCorners();
    const int32_t n = int32_t(corners.size() / 3);
    std::vector<int32_t> clusters(size_t(n), 0);
    int32_t count = 0;
    for (auto _ : state) {
        cgmSEARCH_VLIST search(0, 3);
        search.Build(n, 12, corners.data(), nullptr);
        search.SetTolerance(state.range(0) ? 0.001f : 0.0f);
        count = search.Weld(clusters.data());
        search.Clear();
        benchmark::DoNotOptimize(clusters.data());
    }
    state.counters["unique"] = double(count);
}
BENCHMARK(BM_SearchWeld)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MeshoptVertexRemap(benchmark::State& state)
{
    const std::vector<float>& corners = MeshBenchWeldCorners();
    const size_t n = corners.size() / 3;
    std::vector<uint32_t> remap(n);
    size_t count = 0;
    for (auto _ : state) {
        count = meshopt_generateVertexRemap(remap.data(), nullptr, n, corners.data(), n, 12);
        benchmark::DoNotOptimize(remap.data());
    }
    state.counters["unique"] = double(count);
}
BENCHMARK(BM_MeshoptVertexRemap)->Unit(benchmark::kMillisecond);

// The 224 x 224 grid with its triangles in a shuffled order.
const MESH_BENCH_GRID& MeshBenchShuffled()
{
    static const MESH_BENCH_GRID shuffled = [] {
        MESH_BENCH_GRID grid = MeshBenchGrid(224);
        std::vector<uint32_t> order(grid.indices.size() / 3);
        for (size_t t = 0; t < order.size(); ++t)
            order[t] = uint32_t(t);
        std::shuffle(order.begin(), order.end(), std::mt19937(5));
        std::vector<uint32_t> indices;
        indices.reserve(grid.indices.size());
        for (const uint32_t t : order)
            indices.insert(indices.end(), grid.indices.begin() + ptrdiff_t(t) * 3,
                           grid.indices.begin() + ptrdiff_t(t) * 3 + 3);
        grid.indices.swap(indices);
        return grid;
    }();
    return shuffled;
}

// Vertices transformed per triangle through a 32-entry FIFO cache.
double MeshBenchAcmr(const uint32_t* indices, size_t count, int32_t vertexCount)
{
    constexpr size_t kCache = 32;
    std::vector<int64_t> loadedAt(size_t(vertexCount), -1'000'000);
    int64_t misses = 0;
    for (size_t i = 0; i < count; ++i) {
        int64_t& at = loadedAt[indices[i]];
        if (misses - at <= int64_t(kCache) && at >= 0)
            continue;
        at = misses++;
    }
    return double(misses) / double(count / 3);
}

void BM_OptimizeTriangleOrder(benchmark::State& state)
{
    const MESH_BENCH_GRID& grid = MeshBenchShuffled();
    dsVECTOR<uint32_t> ordered;
    for (auto _ : state) {
        cgmOptimizeTriangleOrder(int32_t(grid.indices.size() / 3), grid.indices.data(), grid.vertexCount, ordered);
        benchmark::DoNotOptimize(ordered.Data());
    }
    state.counters["acmr32"] = MeshBenchAcmr(ordered.Data(), size_t(ordered.Count()), grid.vertexCount);
}
BENCHMARK(BM_OptimizeTriangleOrder)->Unit(benchmark::kMillisecond);

void BM_MeshoptVertexCache(benchmark::State& state)
{
    const MESH_BENCH_GRID& grid = MeshBenchShuffled();
    std::vector<uint32_t> ordered(grid.indices.size());
    for (auto _ : state) {
        meshopt_optimizeVertexCache(ordered.data(), grid.indices.data(), grid.indices.size(), size_t(grid.vertexCount));
        benchmark::DoNotOptimize(ordered.data());
    }
    state.counters["acmr32"] = MeshBenchAcmr(ordered.data(), ordered.size(), grid.vertexCount);
}
BENCHMARK(BM_MeshoptVertexCache)->Unit(benchmark::kMillisecond);

// One vertex per corner of the 224 x 224 grid, texture coordinates from x
// and z.
class MESH_BENCH_TANGENTS : public cgmTANG_SPACE {
public:
    MESH_BENCH_TANGENTS()
    {
        const MESH_BENCH_GRID grid = MeshBenchGrid(224);
        m_positions = MeshBenchCorners(grid);
        for (size_t v = 0; v < m_positions.size() / 3; ++v)
            m_uv.insert(m_uv.end(), {m_positions[v * 3] * 0.25f, m_positions[v * 3 + 2] * 0.25f});
    }
    int32_t VertexCount() const override { return int32_t(m_positions.size() / 3); }
    int32_t TriangleCount() const override { return VertexCount() / 3; }
    const float* Positions() const override { return m_positions.data(); }
    int32_t CornerVertex(int32_t triangle, int32_t corner) const override { return triangle * 3 + corner; }
    const float* CornerUV(int32_t triangle, int32_t corner) const override
    {
        return &m_uv[size_t(CornerVertex(triangle, corner)) * 2];
    }
    void Forget() { ResetMaps(); }

private:
    std::vector<float> m_positions, m_uv;
};

void BM_TangentCompute(benchmark::State& state)
{
    MESH_BENCH_TANGENTS mesh;
    for (auto _ : state) {
        mesh.Forget();
        mesh.Compute(cgmTS_WELD | cgmTS_NORMALS | cgmTS_TANGENTS, 45.0f, 45.0f);
        benchmark::DoNotOptimize(mesh.GetCornerFrames().data());
    }
}
BENCHMARK(BM_TangentCompute)->Unit(benchmark::kMillisecond);

}   // namespace
