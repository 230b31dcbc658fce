// The floor cover build's probes: classifying the extracted edges of a
// level of 200 crates (every edge validated, its corners chosen and its
// sides probed, each probe one segment test through the engine's
// collision world over the level's static collision) beside the same
// segments, recorded from one classification, cast with Bullet's
// btCollisionWorld::rayTest over the same triangles.
// And the per-template cache's copy of a crate's record for a placed
// instance beside extracting and classifying it again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bullet_object_world.h"
#include "bench/ho_bench_quads.h"
#include "engine/col/cdt_level_data.h"
#include "engine/col/cdt_result.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/level/lvl_static_world.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_query_world.h"
#include "engine/physkit/phys_shape_builder.h"
#include "engine/physkit/phys_static_collision.h"

namespace {

constexpr int32_t kCrates = 200;
constexpr int32_t kPerRow = 20;
constexpr float kSpacing = 5.0f;
constexpr int32_t kCopies = 100;

// A crate of side 1.2 standing on the floor at (x, z): low (1 high) or
// high (2 high), its five visible faces as quads wound outward.
m3dOBJECT* Crate(float x, float z, float height, int16_t index)
{
    const float x0 = x - 0.6f, x1 = x + 0.6f, z0 = z - 0.6f, z1 = z + 0.6f, y1 = height;
    const m3dV quads[5][4] = {
        {{x0, 0, z1}, {x1, 0, z1}, {x1, y1, z1}, {x0, y1, z1}},     // +z
        {{x1, 0, z0}, {x0, 0, z0}, {x0, y1, z0}, {x1, y1, z0}},     // -z
        {{x1, 0, z1}, {x1, 0, z0}, {x1, y1, z0}, {x1, y1, z1}},     // +x
        {{x0, 0, z0}, {x0, 0, z1}, {x0, y1, z1}, {x0, y1, z0}},     // -x
        {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}},   // top
    };
    m3dOBJECT* object = hobench::QuadObject(quads, 5, "cdt_hideout_geometry\n\n", index);
    object->flags64[0] = 0x01;
    return object;
}

// The floor under the crates, facing up.
m3dOBJECT* Floor(int16_t index)
{
    const float lo = -kSpacing, hi = kSpacing * float(kPerRow + 1);
    m3dOBJECT* object = m3dOBJECT::Create();
    object->CreateGeometry();
    object->ResizePositions(4);
    object->ResizeFaces(2);
    const m3dV corners[4] = {{lo, 0, hi}, {hi, 0, hi}, {hi, 0, lo}, {lo, 0, lo}};
    for (int32_t k = 0; k < 4; ++k)
        object->SetVertex(k, corners[k]);
    const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t k = 0; k < 3; ++k)
            object->SetFaceVertexIndex(f, k, faces[f][k]);
    object->nodeIndex = index;
    object->flags64[0] = 0x01;
    return object;
}

struct SEGMENT {
    m3dV from, dir;
    float length;
};

// The static collision's queries, each segment also written down while
// recording.
class RECORDING_WORLD final : public physQUERY_WORLD {
public:
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result) override
    {
        if (recording)
            segments.push_back(SEGMENT{from, dir, length});
        return physQUERY_WORLD::RayTest(from, dir, length, filter, result);
    }
    bool recording = false;
    std::vector<SEGMENT> segments;
};

// The level: the floor and the crates in the static world, its static
// collision built and published with an empty scene.
struct LEVEL {
    LEVEL()
    {
        physUseEngineHeap();
        objects.push_back(Floor(0));
        for (int32_t i = 0; i < kCrates; ++i) {
            const float x = float(i % kPerRow) * kSpacing, z = float(i / kPerRow) * kSpacing;
            objects.push_back(Crate(x, z, i % 2 ? 2.0f : 1.0f, int16_t(i + 1)));
        }
        for (m3dOBJECT* object : objects) {
            object->ComputeLocalBox(nullptr);
            world.AddObject(object);
        }
        levelData = std::make_unique<cdtLEVEL_DATA>(world);
        collision.SetCachePath(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                               "/bench_ho_probe.cdt");
        collision.Build(levelData.get(), builder);
        queries.SetStaticCollision(&collision);
        objSetPhysWorld(&queries);
        const m3dBOX bounds = {{-20, -20, -20}, {kSpacing * kPerRow + 20, 20, kSpacing * kPerRow + 20}};
        scene.SetBounds(&bounds);
        scene.BuildInstanceGrid();
        objSetScene(&scene);
        lvlSetStaticWorld(&world);
    }
    ~LEVEL()
    {
        lvlSetStaticWorld(nullptr);
        objSetScene(nullptr);
        objSetPhysWorld(nullptr);
        queries.SetStaticCollision(nullptr);
        collision.Clear();
        for (m3dOBJECT* object : objects)
            m3dOBJECT::Destroy(object);
    }

    std::vector<m3dOBJECT*> objects;
    lvlSTATIC_WORLD world;
    std::unique_ptr<cdtLEVEL_DATA> levelData;
    physSHAPE_BUILDER builder;
    physSTATIC_COLLISION collision;
    RECORDING_WORLD queries;
    objSCENE scene;
};

LEVEL& Level()
{
    static LEVEL* level = new LEVEL();
    return *level;
}

// The level's records with their edges extracted, not yet classified.
struct EXTRACTED {
    explicit EXTRACTED(const std::vector<m3dOBJECT*>& objects)
    {
        for (size_t i = 1; i < objects.size(); ++i) {
            auto record = std::make_unique<hoGEOM_REC>();
            record->Attach(nullptr, objects[i], false);
            record->ExtractEdges();
            records.push_back(std::move(record));
        }
    }
    void Classify()
    {
        for (auto& record : records)
            record->Build();
    }
    std::vector<std::unique_ptr<hoGEOM_REC>> records;
};

// The segments of one classification of the level.
const std::vector<SEGMENT>& Probes()
{
    LEVEL& level = Level();
    if (level.queries.segments.empty()) {
        EXTRACTED extracted(level.objects);
        level.queries.recording = true;
        extracted.Classify();
        level.queries.recording = false;
    }
    return level.queries.segments;
}

void BM_hoGEOM_REC_ClassifyLevel(benchmark::State& state)
{
    LEVEL& level = Level();
    int32_t edges = 0, valid = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto extracted = std::make_unique<EXTRACTED>(level.objects);
        edges = 0;
        for (const auto& record : extracted->records)
            edges += record->EdgeCount();
        state.ResumeTiming();
        extracted->Classify();
        state.PauseTiming();
        valid = 0;
        for (const auto& record : extracted->records)
            for (const hoEDGE* edge : record->edges)
                valid += (edge->flags & hoEDGE_VALID) ? 1 : 0;
        extracted.reset();
        state.ResumeTiming();
    }
    state.counters["edges"] = edges;
    state.counters["valid"] = valid;
    state.counters["probes"] = double(Probes().size());
}
BENCHMARK(BM_hoGEOM_REC_ClassifyLevel)->Unit(benchmark::kMillisecond);

void BM_bullet_RayTestProbes(benchmark::State& state)
{
    LEVEL& level = Level();
    const std::vector<SEGMENT>& probes = Probes();
    BULLET_OBJECT_WORLD bullet(level.objects);
    int64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const SEGMENT& s : probes) {
            const btVector3 from(s.from.x, s.from.y, s.from.z);
            const m3dV end = s.from + s.dir * s.length;
            const btVector3 to(end.x, end.y, end.z);
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            bullet.world.rayTest(from, to, result);
            hits += result.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["probes"] = double(probes.size());
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_bullet_RayTestProbes)->Unit(benchmark::kMillisecond);

// A placed instance of a crate template: the cached record copied (edge
// ids, frames, twins and neighbours kept, no probes) beside extracting and
// classifying the crate again, 100 each.
void BM_hoGEOM_REC_CopyForInstances(benchmark::State& state)
{
    LEVEL& level = Level();
    hoGEOM_REC source;
    source.Attach(nullptr, level.objects[1], true);
    for (auto _ : state) {
        for (int32_t i = 0; i < kCopies; ++i) {
            std::unique_ptr<hoGEOM_REC> copy(source.CloneForInstance(nullptr, level.objects[1]));
            benchmark::DoNotOptimize(copy->EdgeCount());
        }
    }
    state.counters["edges"] = source.EdgeCount();
}
BENCHMARK(BM_hoGEOM_REC_CopyForInstances)->Unit(benchmark::kMicrosecond);

void BM_hoGEOM_REC_ExtractForInstances(benchmark::State& state)
{
    LEVEL& level = Level();
    int32_t edges = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < kCopies; ++i) {
            hoGEOM_REC record;
            record.Attach(nullptr, level.objects[1], true);
            edges = record.EdgeCount();
            benchmark::DoNotOptimize(edges);
        }
    }
    state.counters["edges"] = edges;
}
BENCHMARK(BM_hoGEOM_REC_ExtractForInstances)->Unit(benchmark::kMicrosecond);

}   // namespace
