// The rain coverage grid's build over a level patch of 100 x 100 m (four
// waved meshes of 5,000 triangles each, the level's static collision built
// from them) under one rain domain: a ray down from every curtain cell of
// 1 m and every splash cell of 0.5 m inside the footprint, each through the
// engine's collision world; beside the same rays, recorded from one build,
// cast with Bullet's btCollisionWorld::rayTest over a btBvhTriangleMeshShape
// of each mesh.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bullet_object_world.h"
#include "engine/col/cdt_level_data.h"
#include "engine/col/cdt_result.h"
#include "engine/fx/wfx_rain.h"
#include "engine/fx/wfx_rain_grid.h"
#include "engine/level/lvl_static_world.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_query_world.h"
#include "engine/physkit/phys_shape_builder.h"
#include "engine/physkit/phys_static_collision.h"
#include "engine/ps/ps_loader.h"

namespace {

// Mesh count, quads and patch size must agree: 2 meshes x 50 quads x 1 m give the 100 m of
// kRainPatch, which sizes the domain and the scene bounds.
constexpr int32_t kRainPatchMeshes = 2;   // per side: 2 x 2 meshes
constexpr int32_t kRainMeshQuads = 50;    // per side of a mesh, 1 m each
constexpr float kRainPatch = 100.0f;

// Mesh (mx, mz) of the patch: 50 x 50 quads of 1 m, gently waved.
m3dOBJECT* RainPatchMesh(int32_t mx, int32_t mz, int16_t index)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->CreateGeometry();
    // 50 quads need 51 vertices a side, so a mesh holds 51 x 51 = 2,601 positions.
    const int32_t n = kRainMeshQuads + 1;
    o->ResizePositions(n * n);
    for (int32_t z = 0; z < n; ++z)
        for (int32_t x = 0; x < n; ++x) {
            // Coordinates count across the whole patch, not per mesh. The last column of mesh 0
            // and the first of mesh 1 both get gx = 50, hence the same heights, and no gap opens
            // at the seam for a ray to slip through.
            const int32_t gx = mx * kRainMeshQuads + x, gz = mz * kRainMeshQuads + z;
            // Heights run from 0 to 1.2 m in steps of 0.15: gx 3, gz 2 gives 47 % 9 = 2, so 0.3 m.
            o->SetVertex(z * n + x, m3dV{float(gx), float((gx * 7 + gz * 13) % 9) * 0.15f, float(gz)});
        }
    o->ResizeFaces(2 * kRainMeshQuads * kRainMeshQuads);
    int32_t f = 0;
    for (int32_t z = 0; z < kRainMeshQuads; ++z)
        for (int32_t x = 0; x < kRainMeshQuads; ++x) {
            const int32_t a = z * n + x, b = a + 1, c = a + n, d = c + 1;
            // Both triangles share the diagonal b-c and wind the same way, with edge cross
            // products towards +y, the side the rain comes from.
            const int32_t t[2][3] = {{a, c, b}, {b, c, d}};
            for (const auto& tri : t) {
                for (int32_t k = 0; k < 3; ++k)
                    o->SetFaceVertexIndex(f, k, tri[k]);
                ++f;
            }
        }
    o->nodeIndex = index;
    o->flags64[0] = 0x01;
    o->ComputeLocalBox(nullptr);
    return o;
}

// The rain domain over the whole patch, 20 above it.
m3dOBJECT* RainPatchDomain(psLOADER& loader)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->CreateGeometry();
    o->ResizePositions(4);
    const m3dV corners[4] = {{0, 20, 0}, {0, 20, kRainPatch}, {kRainPatch, 20, kRainPatch}, {kRainPatch, 20, 0}};
    // The corners go round the footprint in order, so the faces 0-1-2 and 0-2-3 split it along one
    // diagonal without overlap.
    for (int32_t v = 0; v < 4; ++v)
        o->SetVertex(v, corners[v]);
    o->ResizeFaces(2);
    const int32_t faces[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t c = 0; c < 3; ++c)
            o->SetFaceVertexIndex(f, c, faces[3 * f + c]);
    o->ComputeLocalBox(nullptr);
    o->properties = "domain\ntype\nrain\n\n";
    o->params = loader.ParseText(dsSTRING(""), "domain", "", "bench");
    return o;
}

struct RAIN_RAY {
    m3dV from, dir;
    float length;
};

// The static collision's queries, each ray also written down while
// recording.
class RAIN_RECORDING_WORLD final : public physQUERY_WORLD {
public:
    bool RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result) override
    {
        // Noted before the test runs, so rays that miss are kept as well as those that hit.
        if (recording)
            rays.push_back(RAIN_RAY{from, dir, length});
        return physQUERY_WORLD::RayTest(from, dir, length, filter, result);
    }
    bool recording = false;
    std::vector<RAIN_RAY> rays;
};

// Builds the static collision from the meshes and puts it behind the recording query world, then
// installs that world, the scene holding the domain and the static world as the engine's globals.
// A grid build takes no level argument, so these must be in place before one runs.
struct RAIN_LEVEL {
    RAIN_LEVEL()
    {
        physUseEngineHeap();
        psLoaderCreate();
        for (int32_t mz = 0; mz < kRainPatchMeshes; ++mz)
            for (int32_t mx = 0; mx < kRainPatchMeshes; ++mx)
                meshes.push_back(RainPatchMesh(mx, mz, int16_t(meshes.size())));
        for (m3dOBJECT* mesh : meshes)
            world.AddObject(mesh);
        levelData = std::make_unique<cdtLEVEL_DATA>(world);
        collision.SetCachePath(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                               "/bench_rain_grid.cdt");
        collision.Build(levelData.get(), builder);
        queries.SetStaticCollision(&collision);
        objSetPhysWorld(&queries);
        // A margin of 10 m around the patch; the top at 30 leaves the domain, at height 20, well
        // inside.
        const m3dBOX bounds = {{-10, -10, -10}, {kRainPatch + 10, 30, kRainPatch + 10}};
        scene.SetBounds(&bounds);
        root = m3dOBJECT::Create();
        // Dereferences the global loader, so psLoaderCreate must have run first.
        root->AddChild(RainPatchDomain(*psLOADER::Get()));
        scene.staticRoot = root;
        scene.BuildInstanceGrid();
        objSetScene(&scene);
        lvlSetStaticWorld(&world);
    }
    ~RAIN_LEVEL()
    {
        // The globals are unset before what they point to is torn down, so none is left dangling.
        lvlSetStaticWorld(nullptr);
        objSetScene(nullptr);
        objSetPhysWorld(nullptr);
        queries.SetStaticCollision(nullptr);
        collision.Clear();
        scene.staticRoot = nullptr;
        m3dOBJECT::DeleteTree(root);
        // The meshes are not children of root, so deleting its tree does not reach them.
        for (m3dOBJECT* mesh : meshes)
            m3dOBJECT::Destroy(mesh);
        psLoaderDestroy();
    }

    std::vector<m3dOBJECT*> meshes;
    m3dOBJECT* root = nullptr;
    // Declared before levelData, which is built over it, and so destroyed after it.
    lvlSTATIC_WORLD world;
    std::unique_ptr<cdtLEVEL_DATA> levelData;
    physSHAPE_BUILDER builder;
    physSTATIC_COLLISION collision;
    RAIN_RECORDING_WORLD queries;
    objSCENE scene;
};

RAIN_LEVEL& RainLevel()
{
    // Made on the first call and kept until the program ends, so both benchmarks work on the same
    // level.
    static RAIN_LEVEL* level = new RAIN_LEVEL();
    return *level;
}

// The rays of one build.
const std::vector<RAIN_RAY>& RainRays()
{
    RAIN_LEVEL& level = RainLevel();
    // Records once; later calls return the same list. The flag goes off again right after the
    // build, otherwise timed builds would append their rays too.
    if (level.queries.rays.empty()) {
        wfxRAIN_GRID grid;
        level.queries.recording = true;
        grid.Build(wfxRAIN_PARAMS());
        level.queries.recording = false;
    }
    return level.queries.rays;
}

void BM_wfxRAIN_GRID_Build(benchmark::State& state)
{
    RainLevel();
    const wfxRAIN_PARAMS params;
    wfxRAIN_GRID grid;
    for (auto _ : state) {
        grid.Build(params);
        benchmark::DoNotOptimize(grid.CoveredCells());
    }
    state.counters["covered"] = grid.CoveredCells();
    // Asked for after the loop, so a first recording build stays out of the measured time.
    state.counters["rays"] = double(RainRays().size());
}
BENCHMARK(BM_wfxRAIN_GRID_Build)->Unit(benchmark::kMillisecond);

void BM_bullet_RayTestRainRays(benchmark::State& state)
{
    RAIN_LEVEL& level = RainLevel();
    const std::vector<RAIN_RAY>& rays = RainRays();
    BULLET_OBJECT_WORLD bullet(level.meshes);
    int64_t hits = 0;
    for (auto _ : state) {
        // Reset each pass, so the counter reports the hits of one pass over the rays, not a sum
        // over iterations.
        hits = 0;
        for (const RAIN_RAY& r : rays) {
            const btVector3 from(r.from.x, r.from.y, r.from.z);
            // Bullet takes end points, not a direction and length: from y = 20, straight down for
            // 30, ends at y = -10. The conversion is part of the timed work.
            const m3dV end = r.from + r.dir * r.length;
            const btVector3 to(end.x, end.y, end.z);
            // A fresh callback for each ray, since it carries the closest fraction found so far; a
            // reused one would cut the next ray short.
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            bullet.world.rayTest(from, to, result);
            hits += result.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["rays"] = double(rays.size());
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_bullet_RayTestRainRays)->Unit(benchmark::kMillisecond);

}   // namespace
