// A type-9 wall jump (the wall edge near the character, by the standard
// wall scorer) among 200 wall records, each a box of 12 quads standing on
// a 20 x 10 grid 3 units apart, beside the same pick made by a brute-force
// scan of every edge of every record held in a std::vector.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/ho_bench_quads.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/level/lvl_static_world.h"
#include "engine/obj/m3d_object.h"
#include "game/cover/dro_ho_geom_db.h"
#include "game/cover/dro_ho_wln_search.h"

namespace {

constexpr int32_t kColumns = 20;
constexpr int32_t kRows = 10;
constexpr float kSpacing = 3.0f;

// A box [lo, hi] of outward quads, each two triangles.
m3dOBJECT* Box(const m3dV& lo, const m3dV& hi, int16_t index)
{
    const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    const m3dV quads[6][4] = {
        {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
        {{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}},
        {{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}},
        {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}},
        {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}},
        {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
    };
    return hobench::QuadObject(quads, 6, "cdt_hideout_geometry\ngeomType\nzero_g\n\n", index);
}

// The 200 walls in a static world of their own, with their records.
struct LEVEL {
    LEVEL()
    {
        lvlSetStaticWorld(&world);
        for (int32_t row = 0; row < kRows; ++row)
            for (int32_t column = 0; column < kColumns; ++column) {
                const m3dV at{float(column) * kSpacing, 0.0f, float(row) * kSpacing};
                objects.push_back(Box(at, at + m3dV{1.5f, 1.0f, 0.5f}, int16_t(objects.size())));
                world.AddObject(objects.back());
                db.AddObject(objects.back());
            }
    }
    ~LEVEL()
    {
        db.Clear();
        lvlSetStaticWorld(nullptr);
        for (m3dOBJECT* object : objects)
            m3dOBJECT::Destroy(object);
    }

    lvlSTATIC_WORLD world;
    std::vector<m3dOBJECT*> objects;
    hoGEOM_DB_GAME db;
};

// In front of the wall in the middle of the grid, facing it.
hoEDGE_QUERY JumpQuery()
{
    hoEDGE_QUERY query;
    query.queryType = droMOVE_JUMP_NEAR;
    query.position = query.wantedPosition = m3dV{10.0f * kSpacing + 0.75f, 0.5f, 5.0f * kSpacing + 1.5f};
    query.forward = query.wantedForward = m3dV{0.0f, 0.0f, -1.0f};
    return query;
}

void BM_droSearchWallMove_Jump(benchmark::State& state)
{
    LEVEL level;
    const hoEDGE_QUERY query = JumpQuery();
    hoEDGE_REF found;
    for (auto _ : state) {
        droSearchWallMove(query, found);
        benchmark::DoNotOptimize(found.GetEdge());
    }
    if (found.IsEmpty())
        state.SkipWithError("no edge found");
}

void BM_vector_ScanEveryEdge(benchmark::State& state)
{
    LEVEL level;
    const hoEDGE_QUERY query = JumpQuery();
    std::vector<hoEDGE*> edges;
    droSTANDARD_WALL_SCORER scorer;
    for (hoGEOM_REC* record : level.db.WallTable()) {
        scorer.candidates.Push(record);
        for (hoEDGE* edge : record->edges)
            edges.push_back(edge);
    }
    scorer.CanSearch(query);
    const hoEDGE* best = nullptr;
    for (auto _ : state) {
        float bestScore = hoSCORE_START;
        best = nullptr;
        for (hoEDGE* edge : edges) {
            hoSCORE_RESULT result;
            scorer.Score(result, edge, query, query.position);
            if (result.valid && result.score < bestScore) {
                bestScore = result.score;
                best = edge;
            }
        }
        benchmark::DoNotOptimize(best);
    }
    if (!best)
        state.SkipWithError("no edge found");
}

BENCHMARK(BM_droSearchWallMove_Jump);
BENCHMARK(BM_vector_ScanEveryEdge);

}   // namespace

BENCHMARK_MAIN();
