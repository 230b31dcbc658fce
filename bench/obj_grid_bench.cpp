// Grid queries over 10,000 element boxes beside the linear scan of the boxes
// a grid must beat.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/obj/obj_grid.h"

namespace {

constexpr int kElements = 10000;
constexpr float kWorld = 1000.0f;

class BenchGrid : public objGRID {
public:
    std::vector<m3dBOX> boxes;

    bool TestElement(int, const void*) const override { return true; }
    int GetElementCount() const override { return static_cast<int>(boxes.size()); }
    int GetFaceCount(int) const override { return 12; }
    void GetBounds(m3dBOX& out) const override
    {
        out.Reset();
        for (const m3dBOX& b : boxes)
            out.AddBox(b);
    }
    bool GetElementBox(int e, m3dBOX& out) const override
    {
        out = boxes[static_cast<size_t>(e)];
        return true;
    }
    bool TouchesBox(int e, const m3dBOX& b) const override { return boxes[static_cast<size_t>(e)].Intersects(b); }
};

// Boxes of 1 to 6 units scattered over a 1000 x 50 x 1000 world, on a grid
// of cells of 20.
BenchGrid& Grid()
{
    static BenchGrid* grid = [] {
        auto* g = new BenchGrid;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(0.0f, kWorld), height(0.0f, 50.0f), size(1.0f, 6.0f);
        for (int i = 0; i < kElements; ++i) {
            m3dV min = {pos(rng), height(rng), pos(rng)};
            g->boxes.push_back({min, min + m3dV{size(rng), size(rng), size(rng)}});
        }
        g->Build(20.0f, -1.0f, 20.0f, 0, 0, 0, nullptr);
        return g;
    }();
    return *grid;
}

std::vector<m3dBOX> QueryBoxes()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(0.0f, kWorld - 40.0f);
    std::vector<m3dBOX> out;
    for (int i = 0; i < 256; ++i) {
        m3dV min = {pos(rng), 0.0f, pos(rng)};
        out.push_back({min, min + m3dV{40.0f, 50.0f, 40.0f}});
    }
    return out;
}

void BM_GridQueryBox(benchmark::State& state)
{
    BenchGrid& g = Grid();
    std::vector<m3dBOX> queries = QueryBoxes();
    std::vector<uint16_t> items(kElements);
    objGRID_RESULT r;
    r.items = items.data();
    r.capacity = kElements;
    size_t q = 0;
    for (auto _ : state) {
        g.QueryBox(queries[q++ & 255], r);
        benchmark::DoNotOptimize(r.count);
    }
}
BENCHMARK(BM_GridQueryBox);

void BM_GridQueryWalker(benchmark::State& state)
{
    BenchGrid& g = Grid();
    std::vector<m3dBOX> queries = QueryBoxes();
    std::vector<uint16_t> items(kElements);
    objGRID_RESULT r;
    r.items = items.data();
    r.capacity = kElements;
    m3dGRID_SHELL_WALKER walk(g.GetGeometry());
    size_t q = 0;
    for (auto _ : state) {
        const m3dBOX& b = queries[q++ & 255];
        walk.SetBox(b.min, b.max);
        g.Query(walk, r, nullptr);
        benchmark::DoNotOptimize(r.count);
    }
}
BENCHMARK(BM_GridQueryWalker);

// Baseline: every element box tested against the query box.
void BM_LinearScan(benchmark::State& state)
{
    BenchGrid& g = Grid();
    std::vector<m3dBOX> queries = QueryBoxes();
    std::vector<uint16_t> items(kElements);
    size_t q = 0;
    for (auto _ : state) {
        const m3dBOX& b = queries[q++ & 255];
        int count = 0;
        for (int e = 0; e < kElements; ++e)
            if (g.boxes[static_cast<size_t>(e)].Intersects(b))
                items[static_cast<size_t>(count++)] = static_cast<uint16_t>(e);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_LinearScan);

}   // namespace
