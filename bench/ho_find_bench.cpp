// A type-1 floor cover search (hoFindFloorEdge: the near-records search of
// the geometry database through its grid index, then the floor score of
// every candidate's edges) among 500 crate records, 20 edges each (10,000
// edges), beside nanoflann's k-d tree (Debian's libnanoflann-dev) over the
// edges' mid-points with the same floor score over the nearest 32 edges.
// The query stands in front of a crate in the middle of the field, facing
// it; both answer the same edge.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/cover/ho_edge_search.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"

#if TVX_BENCH_NANOFLANN
#include <nanoflann.hpp>
#endif

namespace {

constexpr int32_t kColumns = 25;
constexpr int32_t kRows = 20;
constexpr float kSpacing = 6.0f;
constexpr float kSide = 2.5f;   // a crate's side, five edges of 0.5
constexpr int32_t kEdgesPerSide = 5;

// A crate's outline at floor level, its cover facing out: front (+z) along
// +x, right along -z, back along -x, left along +z.
hoGEOM_REC* Crate(float x0, float z0, int16_t index)
{
    auto* record = new hoGEOM_REC;
    record->objectIndex = index;
    const float x1 = x0 + kSide, z1 = z0 + kSide;
    const m3dV starts[4] = {{x0, 0.0f, z1}, {x1, 0.0f, z1}, {x1, 0.0f, z0}, {x0, 0.0f, z0}};
    const m3dV dirs[4] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const float step = kSide / float(kEdgesPerSide);
    int32_t id = 0;
    for (int32_t side = 0; side < 4; ++side)
        for (int32_t k = 0; k < kEdgesPerSide; ++k) {
            auto* edge = new hoEDGE(id++, 1, 0);
            edge->PlaceStraight(starts[side] + dirs[side] * (step * float(k)), dirs[side], step);
            edge->owner = record;
            record->edges.Push(edge);
        }
    return record;
}

struct FIELD {
    FIELD()
    {
        int16_t index = 0;
        for (int32_t row = 0; row < kRows; ++row)
            for (int32_t column = 0; column < kColumns; ++column)
                db.RecordTable(hoKIND_NORMAL).Insert(Crate(float(column) * kSpacing, float(row) * kSpacing, index++));
    }
    ~FIELD() { db.Clear(); }

    hoGEOM_DB db;
};

// In front of the middle crate's front, a little left of its middle.
hoEDGE_QUERY FrontQuery()
{
    hoEDGE_QUERY query;
    query.queryType = 1;
    const float x = 12.0f * kSpacing + 1.1f;
    const float z = 10.0f * kSpacing + kSide + 0.8f;
    query.position = query.wantedPosition = m3dV{x, 0.5f, z};
    query.direction = query.forward = query.wantedForward = m3dV{0.0f, 0.0f, -1.0f};
    return query;
}

void BM_hoFindFloorEdge_500Crates(benchmark::State& state)
{
    FIELD field;
    const hoEDGE_QUERY query = FrontQuery();
    hoEDGE_REF found;
    for (auto _ : state) {
        found = hoFindFloorEdge(query);
        benchmark::DoNotOptimize(found.GetEdge());
    }
    if (found.IsEmpty())
        state.SkipWithError("no edge found");
}

#if TVX_BENCH_NANOFLANN
struct MIDPOINTS {
    std::vector<m3dV> points;
    size_t kdtree_get_point_count() const { return points.size(); }
    float kdtree_get_pt(size_t i, size_t axis) const
    {
        return axis == 0 ? points[i].x : axis == 1 ? points[i].y : points[i].z;
    }
    template <class BOX>
    bool kdtree_get_bbox(BOX&) const
    {
        return false;
    }
};

void BM_nanoflann_Nearest32Scored(benchmark::State& state)
{
    FIELD field;
    const hoEDGE_QUERY query = FrontQuery();
    MIDPOINTS mids;
    std::vector<hoEDGE*> edges;
    for (hoGEOM_REC* record : field.db.NormalTable())
        for (hoEDGE* edge : record->edges) {
            m3dV mid;
            edge->PointAt(mid, edge->length * 0.5f);
            mids.points.push_back(mid);
            edges.push_back(edge);
        }
    using TREE = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, MIDPOINTS>, MIDPOINTS, 3>;
    TREE tree(3, mids, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    tree.buildIndex();
    hoEDGE_SCORER_FLOOR scorer;
    constexpr size_t kNearest = 32;
    const float at[3] = {query.position.x, query.position.y, query.position.z};
    const hoEDGE* best = nullptr;
    for (auto _ : state) {
        uint32_t indices[kNearest];
        float distances[kNearest];
        const size_t n = tree.knnSearch(at, kNearest, indices, distances);
        float bestScore = hoSCORE_START;
        best = nullptr;
        for (size_t i = 0; i < n; ++i) {
            hoSCORE_RESULT result;
            scorer.Score(result, edges[indices[i]], query, query.position);
            if (result.valid && result.score < bestScore) {
                bestScore = result.score;
                best = edges[indices[i]];
            }
        }
        benchmark::DoNotOptimize(best);
    }
    if (!best)
        state.SkipWithError("no edge found");
    else if (best != hoFindFloorEdge(query).GetEdge())
        state.SkipWithError("the two searches answer different edges");
}
BENCHMARK(BM_nanoflann_Nearest32Scored);
#endif

BENCHMARK(BM_hoFindFloorEdge_500Crates);

}   // namespace

BENCHMARK_MAIN();
