// Shared level-of-detail vertex buffers: objInitSharedLod on an object of
// four versions of one rolling surface (a 142 x 142 grid of 20,164 root
// vertices, then 71 x 71, 36 x 36 and 18 x 18 over the same ground, so the
// coarse vertices fall between the root's). Beside it stands the loop a
// user writes first for the matching's core: for every coarse vertex, a
// scan of all root vertices for the nearest one. The shared preparation
// does more than that loop (welding, the score choice, the rewrite of faces
// and buffers, the ranges) and still has to be well ahead of it
// (docs/benchmarks.md).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_shared_lod.h"
#include "engine/obj/obj_template.h"

namespace {

constexpr int32_t kShlBenchSides[] = {142, 71, 36, 18};
constexpr float kShlBenchExtent = 100.0f;

float ShlBenchHeight(float x, float z) { return 3.0f * std::sin(x * 0.1f) * std::cos(z * 0.13f); }

m3dV ShlBenchNormal(float x, float z)
{
    const float dx = 0.3f * std::cos(x * 0.1f) * std::cos(z * 0.13f);
    const float dz = -0.39f * std::sin(x * 0.1f) * std::sin(z * 0.13f);
    m3dV n{-dx, 1.0f, -dz};
    return n.NormalizeOrUp();
}

// A side x side grid over the ground: positions on the surface, its
// normals, texture set 0 tiling four times, two faces a cell, one part.
void ShlBenchGrid(m3dOBJECT& o, int32_t side)
{
    const int32_t n = side * side;
    o.CreateGeometry();
    o.ResizePositions(n);
    o.ResizeNormals(n);
    o.ResizeTexCoordSet(0, n);
    const float step = kShlBenchExtent / float(side - 1);
    for (int32_t i = 0; i < side; ++i)
        for (int32_t k = 0; k < side; ++k) {
            const int32_t v = i * side + k;
            const float x = float(k) * step, z = float(i) * step;
            o.SetVertex(v, m3dV{x, ShlBenchHeight(x, z), z});
            o.SetNormal(v, ShlBenchNormal(x, z));
            o.SetTexCoord(0, v, m3dV2{4.0f * x / kShlBenchExtent, 4.0f * z / kShlBenchExtent});
        }
    o.ResizeFaces(2 * (side - 1) * (side - 1));
    int32_t f = 0;
    for (int32_t i = 0; i + 1 < side; ++i)
        for (int32_t k = 0; k + 1 < side; ++k) {
            const int32_t a = i * side + k, b = a + 1, c = a + side, d = c + 1;
            o.SetFaceVertexIndex(f, 0, a);
            o.SetFaceVertexIndex(f, 1, c);
            o.SetFaceVertexIndex(f, 2, b);
            ++f;
            o.SetFaceVertexIndex(f, 0, b);
            o.SetFaceVertexIndex(f, 1, c);
            o.SetFaceVertexIndex(f, 2, d);
            ++f;
        }
    m3dGEOM_PARTS* parts = o.NewParts();
    parts->Resize(1);
    parts->items[0]->firstFace = 0;
    parts->items[0]->faceCount = uint16_t(o.faceCount);
    o.UpdatePartVertexRanges();
}

struct SHL_BENCH_OBJECT {
    objTEMPLATE tpl;
    m3dOBJECT* root = nullptr;

    SHL_BENCH_OBJECT()
    {
        root = m3dOBJECT::Create();
        root->SetName("hill");
        root->properties = "lod_system_root\nis_shared\n1\n\n";
        ShlBenchGrid(*root, kShlBenchSides[0]);
        for (int32_t level = 1; level < 4; ++level) {
            m3dOBJECT* o = m3dOBJECT::Create();
            o->SetName(("hill_lod" + std::to_string(level)).c_str());
            ShlBenchGrid(*o, kShlBenchSides[level]);
            m3dOBJECT::LinkToParent(o, root);
        }
        m3dOBJECT::Renumber(root, 0);
        tpl.root = root;
    }
    ~SHL_BENCH_OBJECT()
    {
        tpl.root = nullptr;
        m3dOBJECT::DeleteTree(root);
    }
};

// Each run prepares a fresh object. The previous one is deleted after the
// next is built, so its memory goes back to the heap below the new object
// (where the preparation's own buffers reuse it) instead of being trimmed
// off the top of the heap and faulted in again: a loading thread's heap is
// warm, and freeing a whole test object between runs is the benchmark's
// own doing.
void BM_InitSharedLod(benchmark::State& state)
{
    SHL_BENCH_OBJECT* previous = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        auto* object = new SHL_BENCH_OBJECT();
        delete previous;
        previous = object;
        state.ResumeTiming();
        const bool ok = objInitSharedLod(object->tpl, object->root);
        benchmark::DoNotOptimize(ok);
        if (!ok || object->root->firstChild->GetGeometrySource() != object->root)
            state.SkipWithError("the versions were not shared");
    }
    delete previous;
    state.SetItemsProcessed(state.iterations() * (71 * 71 + 36 * 36 + 18 * 18));
}
BENCHMARK(BM_InitSharedLod)->Unit(benchmark::kMillisecond);

// The first loop a user writes: every coarse vertex against every root
// vertex, the nearest kept (positions already in plain arrays).
void BM_AllPairsNearest(benchmark::State& state)
{
    SHL_BENCH_OBJECT object;
    std::vector<m3dV> rootPoints(size_t(object.root->vertexCount));
    for (int32_t v = 0; v < object.root->vertexCount; ++v)
        object.root->GetVertex(v, rootPoints[size_t(v)]);
    std::vector<m3dV> coarsePoints;
    for (m3dOBJECT* o = object.root->firstChild; o; o = object.root->NextChild(o))
        for (int32_t v = 0; v < o->vertexCount; ++v) {
            m3dV p;
            o->GetVertex(v, p);
            coarsePoints.push_back(p);
        }
    std::vector<int32_t> nearest(coarsePoints.size());
    for (auto _ : state) {
        for (size_t q = 0; q < coarsePoints.size(); ++q) {
            int32_t best = 0;
            float bestSq = (rootPoints[0] - coarsePoints[q]).LengthSq();
            for (size_t j = 1; j < rootPoints.size(); ++j) {
                const float d = (rootPoints[j] - coarsePoints[q]).LengthSq();
                if (d < bestSq)
                    best = int32_t(j), bestSq = d;
            }
            nearest[q] = best;
        }
        benchmark::DoNotOptimize(nearest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(coarsePoints.size()));
}
BENCHMARK(BM_AllPairsNearest)->Unit(benchmark::kMillisecond);

}   // namespace
