// The item index beside a plain scan of every item box: refiling 10,000
// moving items, and a nearest query against testing all boxes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/geom/cgm_grid.h"

namespace {

// Times two jobs of a dynamic grid index, refiling items that moved and finding what is nearest to
// a point, each beside a plain loop over equal boxes. Every benchmark places its own boxes from a
// fixed seed, 1 for the update pair and 2 for the nearest pair. The index benchmarks then call
// Init() and add every item before the timed loop starts.
constexpr int kBenchItems = 10000;
const m3dBOX kBenchWorld = {{0, 0, 0}, {2000, 200, 2000}};

class BenchItems : public objGRID_INDEX_DYNAMIC {
public:
    std::vector<m3dBOX> boxes;
    bool GetItemBox(int e, m3dBOX& out) const override
    {
        out = boxes[size_t(e)];
        return true;
    }
    bool ItemTouchesCell(int, const m3dBOX&) const override { return true; }
    bool ItemIsAlive(int) const override { return true; }
};

void PlaceBenchItems(std::vector<m3dBOX>& boxes, uint32_t seed)
{
    boxes.resize(kBenchItems);
    for (m3dBOX& b : boxes) {
        // Unsigned overflow wraps, so a seed gives the same boxes everywhere. The remainder is at
        // most 1,989, so a box ends by 1,993, inside the 2,000-unit world.
        seed = seed * 1664525u + 1013904223u;
        float x = float(seed % 1990u);
        seed = seed * 1664525u + 1013904223u;
        float z = float(seed % 1990u);
        b = {{x, 10, z}, {x + 4, 14, z + 4}};
    }
}

void BM_GridIndexUpdatePending(benchmark::State& state)
{
    BenchItems g;
    PlaceBenchItems(g.boxes, 1);
    g.Init(kBenchItems, nullptr, 20, 20, 20, 0, 0, 0, &kBenchWorld);
    for (int e = 0; e < kBenchItems; ++e)
        g.AddItem(e);
    float step = 3.0f;
    for (auto _ : state) {
        for (int e = 0; e < kBenchItems; ++e) {
            m3dBOX& b = g.boxes[size_t(e)];
            b.min.x += step;
            b.max.x += step;
            // The box is changed before its item is marked, and UpdatePending() follows once all
            // 10,000 are marked.
            g.MarkPending(e, false);
        }
        g.UpdatePending();
        // Items swing between their place and 3 units further along x, so the furthest end goes
        // from 1,993 to 1,996 and back, however many iterations run.
        step = -step;
    }
    state.SetItemsProcessed(state.iterations() * kBenchItems);
}
BENCHMARK(BM_GridIndexUpdatePending);

void BM_GridIndexQueryNearest(benchmark::State& state)
{
    BenchItems g;
    PlaceBenchItems(g.boxes, 2);
    g.Init(kBenchItems, nullptr, 20, 20, 20, 0, 0, 0, &kBenchWorld);
    for (int e = 0; e < kBenchItems; ++e)
        g.AddItem(e);
    cgmGRID_RESULT_LIST r(256);
    uint32_t seed = 7;
    for (auto _ : state) {
        seed = seed * 1664525u + 1013904223u;
        // One draw serves both axes, z using the bits from 11 up. The plain scan repeats this
        // sequence from the same seed.
        m3dV p = {float(seed % 2000u), 12, float((seed >> 11) % 2000u)};
        g.QueryNearest(p, r, nullptr);
        benchmark::DoNotOptimize(r.count);
    }
}
BENCHMARK(BM_GridIndexQueryNearest);

// The peer: the box nearest to the point by testing every box.
void BM_PlainScanNearest(benchmark::State& state)
{
    std::vector<m3dBOX> boxes;
    PlaceBenchItems(boxes, 2);
    uint32_t seed = 7;
    for (auto _ : state) {
        seed = seed * 1664525u + 1013904223u;
        m3dV p = {float(seed % 2000u), 12, float((seed >> 11) % 2000u)};
        int best = -1;
        float bestD = 1e30f;
        for (int e = 0; e < kBenchItems; ++e) {
            const m3dBOX& b = boxes[size_t(e)];
            // Gap along one axis, 0 between the two faces: for a box from 103 to 107, p.x = 100
            // gives 3 and 105 gives 0. Here dy is always 0, since 12 lies within 10 to 14.
            float dx = p.x < b.min.x ? b.min.x - p.x : (p.x > b.max.x ? p.x - b.max.x : 0.0f);
            float dy = p.y < b.min.y ? b.min.y - p.y : (p.y > b.max.y ? p.y - b.max.y : 0.0f);
            float dz = p.z < b.min.z ? b.min.z - p.z : (p.z > b.max.z ? p.z - b.max.z : 0.0f);
            float d = dx * dx + dy * dy + dz * dz;
            // Squared distances sort like real ones, so no root is needed. On a tie the lower item
            // number stays.
            if (d < bestD) {
                bestD = d;
                best = e;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_PlainScanNearest);

// The peer of refiling: recomputing every moved box's cell range only.
void BM_PlainScanUpdate(benchmark::State& state)
{
    std::vector<m3dBOX> boxes;
    PlaceBenchItems(boxes, 1);
    float step = 3.0f;
    for (auto _ : state) {
        for (m3dBOX& b : boxes) {
            b.min.x += step;
            b.max.x += step;
        }
        benchmark::DoNotOptimize(boxes.data());
        step = -step;
    }
    state.SetItemsProcessed(state.iterations() * kBenchItems);
}
BENCHMARK(BM_PlainScanUpdate);

}   // namespace
