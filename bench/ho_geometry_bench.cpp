// The wall-hideout geometry of a 20,000-triangle wall mesh (100 x 100 quads
// of 0.5 units, four corners each, as collision exports give them):
// extracting its edges (end points paired through a grid of 0.2 cells) and
// the whole wall build, beside nanoflann (Debian's libnanoflann-dev)
// pairing the same end points by a 0.1 radius search over a k-d tree.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/cover/ho_geom_rec.h"
#include "engine/obj/m3d_object.h"
#include "game/cover/dro_ho_geom_db.h"

#if TVX_BENCH_NANOFLANN
#include <nanoflann.hpp>
#endif

namespace {

// Times edge extraction, and extraction plus build, on one flat generated wall, then times a k-d
// tree radius search over the same triangle sides as a yardstick. The benchmarks each make their
// own mesh before the timed loop and destroy it afterwards, so mesh creation is not measured. All
// of them report triangles as items, which makes their rates comparable. The tree benchmark exists
// only when TVX_BENCH_NANOFLANN is non-zero.
constexpr int32_t kQuads = 100;   // per side: 2 x 100 x 100 triangles
constexpr float kSize = 0.5f;

m3dOBJECT* WallMesh()
{
    m3dOBJECT* object = m3dOBJECT::Create();
    object->CreateGeometry();
    object->ResizePositions(kQuads * kQuads * 4);
    object->ResizeFaces(kQuads * kQuads * 2);
    int32_t quad = 0;
    for (int32_t row = 0; row < kQuads; ++row) {
        for (int32_t column = 0; column < kQuads; ++column, ++quad) {
            // The quad number fixes position and indices alike: quad 101 is row 1, column 1, so it
            // starts at (0.5, 0.5) and owns vertices 404 to 407 and faces 202 and 203.
            // Neighbouring quads share no vertex index, so their common sides can be matched only
            // by position.
            const float x = float(column) * kSize, y = float(row) * kSize;
            const m3dV corners[4] = {{x, y, 0}, {x + kSize, y, 0}, {x + kSize, y + kSize, 0}, {x, y + kSize, 0}};
            for (int32_t k = 0; k < 4; ++k)
                object->SetVertex(quad * 4 + k, corners[k]);
            // Both triangles run counter-clockwise seen from +z, so they face the same way and
            // cross their shared diagonal in opposite directions.
            const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (int32_t f = 0; f < 2; ++f)
                for (int32_t k = 0; k < 3; ++k)
                    object->SetFaceVertexIndex(quad * 2 + f, k, quad * 4 + faces[f][k]);
        }
    }
    object->properties = dsSTRING("cdt_hideout_geometry\ngeomType\nzero_g\n\n");
    object->nodeIndex = 0;
    return object;
}

void BM_hoGEOM_REC_ExtractEdges(benchmark::State& state)
{
    m3dOBJECT* object = WallMesh();
    hoGEOM_REC_WLN record;
    record.Attach(nullptr, object, false);
    for (auto _ : state) {
        record.ExtractEdges();
        benchmark::DoNotOptimize(record.EdgeCount());
    }
    state.SetItemsProcessed(state.iterations() * object->faceCount);
    // The edges go while the mesh still exists; the record itself is a local and outlives the mesh
    // until the function returns.
    record.DeleteEdges();
    m3dOBJECT::Destroy(object);
}
BENCHMARK(BM_hoGEOM_REC_ExtractEdges)->Unit(benchmark::kMillisecond);

void BM_hoGEOM_REC_Build(benchmark::State& state)
{
    m3dOBJECT* object = WallMesh();
    hoGEOM_REC_WLN record;
    record.Attach(nullptr, object, false);
    for (auto _ : state) {
        // Extraction is repeated inside the timed loop, so this figure includes its cost as well
        // as that of Build.
        record.ExtractEdges();
        record.Build();
        benchmark::DoNotOptimize(record.EdgeCount());
    }
    state.SetItemsProcessed(state.iterations() * object->faceCount);
    record.DeleteEdges();
    m3dOBJECT::Destroy(object);
}
BENCHMARK(BM_hoGEOM_REC_Build)->Unit(benchmark::kMillisecond);

#if TVX_BENCH_NANOFLANN
// The end points of every triangle side, as the extraction sees them.
struct POINTS {
    std::vector<m3dV> points;
    size_t kdtree_get_point_count() const { return points.size(); }
    float kdtree_get_pt(size_t i, size_t axis) const
    {
        return axis == 0 ? points[i].x : axis == 1 ? points[i].y : points[i].z;
    }
    template <class BOX>
    bool kdtree_get_bbox(BOX&) const
    {
        // False tells nanoflann to compute the bounding box from the points itself.
        return false;
    }
};

void BM_nanoflann_PairEndPoints(benchmark::State& state)
{
    m3dOBJECT* object = WallMesh();
    POINTS sides;
    for (int32_t face = 0; face < object->faceCount; ++face) {
        m3dV corner[3];
        for (int32_t k = 0; k < 3; ++k)
            object->GetVertex(object->GetFaceVertexIndex(face, k), corner[k]);
        for (int32_t k = 0; k < 3; ++k) {
            sides.points.push_back(corner[k]);
            // The modulo closes the triangle: for k = 2 the side runs from corner 2 back to corner
            // 0. Six points per face give 120,000 in all.
            sides.points.push_back(corner[(k + 1) % 3]);
        }
    }
    using TREE = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, POINTS>, POINTS, 3>;
    // A tolerance of 0.1 becomes 0.01; passed unsquared, it would reach about 0.32 units.
    const float radius = hoEND_POINT_TOLERANCE * hoEND_POINT_TOLERANCE;   // squared, as the L2 adaptor measures
    for (auto _ : state) {
        TREE tree(3, sides, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        tree.buildIndex();
        std::vector<std::pair<uint32_t, float>> found;
        size_t pairs = 0;
        for (const m3dV& p : sides.points) {
            const float query[3] = {p.x, p.y, p.z};
            // Each point also finds itself at distance zero, so the total counts matches, not
            // distinct pairs.
            pairs += tree.radiusSearch(query, radius, found, nanoflann::SearchParams());
        }
        benchmark::DoNotOptimize(pairs);
    }
    state.SetItemsProcessed(state.iterations() * object->faceCount);
    m3dOBJECT::Destroy(object);
}
BENCHMARK(BM_nanoflann_PairEndPoints)->Unit(benchmark::kMillisecond);
#endif

}   // namespace
