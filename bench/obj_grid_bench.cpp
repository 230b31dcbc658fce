// Grid queries over 10,000 element boxes, and the scene's instance grids'
// box and segment queries over 1,500 instances, each beside the linear scan
// of the boxes a grid must beat.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/obj/obj_grid.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_grid.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace {

// Times box and segment queries that go through a grid against loops that test every box, on the
// same boxes and the same queries. Grid() and Instances() each build their data on first use and
// hand the same object to every later caller, so setup stays outside the timed loops. QueryBoxes()
// and Segments() reseed their generators on each call, so a grid and its baseline get identical
// input. The last benchmark moves instances in the shared scene; the others only query it.
constexpr int kElements = 10000;
constexpr float kWorld = 1000.0f;

// The grid learns about its elements through these overrides, so boxes must be filled before
// Build() is called. TestElement() accepts everything, so a result depends on the boxes alone.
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
    // The lambda runs once, on the first call. The grid is held by pointer and never destroyed, so
    // the reference stays valid until the process ends.
    static BenchGrid* grid = [] {
        auto* g = new BenchGrid;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(0.0f, kWorld), height(0.0f, 50.0f), size(1.0f, 6.0f);
        for (int i = 0; i < kElements; ++i) {
            // Braces evaluate left to right, so the draws come in a fixed order: x, height, z.
            // Only this least corner is bounded by the world: a box starting at x = 998 with a
            // size of 5 ends at 1003.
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
    // The least corner stops 40 short of the world's edge, so a query starting at 960 ends at
    // 1000.
    std::uniform_real_distribution<float> pos(0.0f, kWorld - 40.0f);
    std::vector<m3dBOX> out;
    for (int i = 0; i < 256; ++i) {
        m3dV min = {pos(rng), 0.0f, pos(rng)};
        // The height of 0 to 50 covers the whole range in which element boxes start, so x and z
        // alone decide what a query hits.
        out.push_back({min, min + m3dV{40.0f, 50.0f, 40.0f}});
    }
    return out;
}

void BM_GridQueryBox(benchmark::State& state)
{
    BenchGrid& g = Grid();
    std::vector<m3dBOX> queries = QueryBoxes();
    // Element numbers 0 to 9,999 fit in 16 bits, and there is a place for each, so a query hitting
    // them all still has room. The result only points into this vector, which must outlive it.
    std::vector<uint16_t> items(kElements);
    objGRID_RESULT r;
    r.items = items.data();
    r.capacity = kElements;
    size_t q = 0;
    for (auto _ : state) {
        // The mask cycles through the 256 queries, q = 256 giving query 0 again; it relies on
        // their number being a power of two.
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
    // One walker serves the whole run and gets a new box for each query, so its construction is
    // not timed but SetBox() is.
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
        // The matches are written out as well as counted, so the scan produces a list as the grid
        // query does.
        int count = 0;
        for (int e = 0; e < kElements; ++e)
            if (g.boxes[static_cast<size_t>(e)].Intersects(b))
                items[static_cast<size_t>(count++)] = static_cast<uint16_t>(e);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_LinearScan);

// --- the scene's instance grids -------------------------------------------------

constexpr int kInstances = 1500;

// 1,500 instances over a 1000 x 50 x 1000 level: nine in ten of 1 to 6
// units (the fine grid), one in ten of 10 to 30 (the coarse grid); the
// grids as the scene builds them (cells of 15 and 45, at most 60 a side).
struct INSTANCE_SCENE {
    objSCENE scene;
    std::vector<m3dBOX> boxes;   // by slot

    // The order matters: the level's bounds, the grids, the instances placed and shown, then one
    // refresh so the grids take in those changes before any query. The boxes are copied last, when
    // every instance stands in its final place.
    INSTANCE_SCENE()
    {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> pos(0.0f, kWorld), height(0.0f, 50.0f), small(1.0f, 6.0f),
            large(10.0f, 30.0f);
        const m3dBOX level = {{0, 0, 0}, {kWorld, 50.0f, kWorld}};
        scene.SetBounds(&level);
        scene.BuildInstanceGrid();
        // Sixty box templates: six large, the others small.
        std::vector<objTEMPLATE*> templates;
        for (int t = 0; t < 60; ++t) {
            objTEMPLATE* tpl = scene.AllocTemplate();
            // True for t = 0, 10, 20, 30, 40 and 50. A large template is also flattened: a size of
            // 20 gives a box of 20 x 6 x 20.
            bool big = t % 10 == 0;
            float size = big ? large(rng) : small(rng);
            tpl->bounds = {{0, 0, 0}, {size, big ? size * 0.3f : size, size}};
            templates.push_back(tpl);
        }
        boxes.resize(kInstances);
        for (int i = 0; i < kInstances; ++i) {
            // The 60 templates are dealt out in turn, 25 instances to each, so 6 x 25 = 150
            // instances are large.
            objINSTANCE* inst = scene.CreateInstance(templates[size_t(i) % templates.size()], nullptr);
            inst->SetPosition({pos(rng), height(rng), pos(rng)});
            inst->Show();
        }
        scene.RefreshInstanceGrid();
        // This copy is what the linear scans read. It does not follow instances that move later.
        for (int slot = 0; slot < kInstances; ++slot)
            if (objINSTANCE* inst = scene.GetInstance(slot))
                boxes[size_t(slot)] = inst->GetBox();
    }
};

INSTANCE_SCENE& Instances()
{
    static INSTANCE_SCENE* s = new INSTANCE_SCENE;
    return *s;
}

struct SEGMENT {
    m3dV a, b;
};

// Segments of 20 to 80 units in random directions (a shot, a look ray).
std::vector<SEGMENT> Segments()
{
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> pos(0.0f, kWorld), height(0.0f, 50.0f), dir(-1.0f, 1.0f), len(20.0f, 80.0f);
    std::vector<SEGMENT> out;
    for (int i = 0; i < 256; ++i) {
        m3dV a = {pos(rng), height(rng), pos(rng)};
        // Flattening y to a fifth keeps the directions nearer the horizontal. It is done before
        // normalising, so the drawn length still holds.
        m3dV d = {dir(rng), dir(rng) * 0.2f, dir(rng)};
        // A vector with no usable length cannot be normalised; the x axis replaces it, so the
        // segment still gets its 20 to 80 units.
        if (!d.Normalize())
            d = {1, 0, 0};
        out.push_back({a, a + d * len(rng)});
    }
    return out;
}

void BM_InstanceGridsQueryBox(benchmark::State& state)
{
    INSTANCE_SCENE& s = Instances();
    std::vector<m3dBOX> queries = QueryBoxes();
    cgmGRID_RESULT_LIST r(kInstances);
    size_t q = 0;
    for (auto _ : state) {
        s.scene.GetInstanceGrids()->QueryBox(queries[q++ & 255], r, nullptr);
        benchmark::DoNotOptimize(r.count);
    }
}
BENCHMARK(BM_InstanceGridsQueryBox);

void BM_InstanceLinearScanBox(benchmark::State& state)
{
    INSTANCE_SCENE& s = Instances();
    std::vector<m3dBOX> queries = QueryBoxes();
    std::vector<uint16_t> items(kInstances);
    size_t q = 0;
    for (auto _ : state) {
        const m3dBOX& b = queries[q++ & 255];
        int count = 0;
        for (int e = 0; e < kInstances; ++e)
            if (s.boxes[size_t(e)].Intersects(b))
                items[size_t(count++)] = uint16_t(e);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_InstanceLinearScanBox);

void BM_InstanceGridsQuerySegment(benchmark::State& state)
{
    INSTANCE_SCENE& s = Instances();
    std::vector<SEGMENT> segments = Segments();
    cgmGRID_RESULT_LIST r(kInstances);
    size_t q = 0;
    for (auto _ : state) {
        const SEGMENT& seg = segments[q++ & 255];
        s.scene.GetInstanceGrids()->QuerySegment(seg.a, seg.b, r, nullptr);
        benchmark::DoNotOptimize(r.count);
    }
}
BENCHMARK(BM_InstanceGridsQuerySegment);

// Baseline: every instance box clipped against the segment.
void BM_InstanceLinearScanSegment(benchmark::State& state)
{
    INSTANCE_SCENE& s = Instances();
    std::vector<SEGMENT> segments = Segments();
    std::vector<uint16_t> items(kInstances);
    size_t q = 0;
    for (auto _ : state) {
        const SEGMENT& seg = segments[q++ & 255];
        int count = 0;
        // These receive the clipped ends, which nothing reads; only the return value counts here.
        m3dV a, b;
        for (int e = 0; e < kInstances; ++e)
            if (s.boxes[size_t(e)].ClipSegment(seg.a, seg.b, a, b))
                items[size_t(count++)] = uint16_t(e);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_InstanceLinearScanSegment);

// One instance moved and the grids refreshed, as the frame does for every
// instance that moves.
void BM_InstanceGridsMoveAndRefresh(benchmark::State& state)
{
    INSTANCE_SCENE& s = Instances();
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> step(-2.0f, 2.0f);
    int slot = 0;
    for (auto _ : state) {
        objINSTANCE* inst = s.scene.GetInstance(slot);
        // Slots are taken in turn, 1,499 being followed by 0, so large and small instances both
        // get moved, one large in every ten.
        slot = (slot + 1) % kInstances;
        inst->Translate(step(rng), 0.0f, step(rng), 0);
        s.scene.RefreshInstanceGrid();
    }
}
// Registered last because it shifts instances in the shared scene while the copied boxes stay as
// they were: a grid query run after it would no longer search the same layout as its linear scan.
BENCHMARK(BM_InstanceGridsMoveAndRefresh);

}   // namespace
