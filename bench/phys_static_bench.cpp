// The level's static collision: rays and sphere casts against a
// 200,000-triangle level of three objects in three groups through
// physSTATIC_COLLISION (group choice, filters, object ids) beside Bullet's
// collision world ray and convex-sweep tests over its own trees of the
// same meshes; and a build that reads the cache file beside a fresh build
// of the trees. Each query iteration runs 1,024 queries spread over the
// level.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_level_data.h"
#include "engine/col/cdt_result.h"
#include "engine/level/lvl_static_world.h"
#include "engine/obj/m3d_object.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_static_collision.h"

namespace {

constexpr int32_t kSide = 183;   // 3 x 2 x 183 x 183 = 200,934 triangles
constexpr int kQueries = 1024;

// A waved grid placed at x offset, its faces' fronts upward.
m3dOBJECT* Grid(float offset, uint32_t flags)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->CreateGeometry();
    const int32_t side = kSide + 1;
    o->ResizePositions(side * side);
    for (int32_t z = 0; z < side; ++z)
        for (int32_t x = 0; x < side; ++x)
            o->SetVertex(z * side + x, m3dV{offset + float(x), float((x * 7 + z * 13) % 5) * 0.1f, float(z)});
    o->ResizeFaces(2 * kSide * kSide);
    int32_t f = 0;
    for (int32_t z = 0; z < kSide; ++z)
        for (int32_t x = 0; x < kSide; ++x) {
            const int32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            const int32_t t[2][3] = {{a, c, b}, {b, c, d}};
            for (const auto& tri : t) {
                for (int32_t k = 0; k < 3; ++k)
                    o->SetFaceVertexIndex(f, k, tri[k]);
                ++f;
            }
        }
    o->flags64[0] = flags;
    return o;
}

struct FIXTURE {
    FIXTURE()
    {
        physUseEngineHeap();
        const uint32_t flags[3] = {0x04, 0x08, 0x01};
        for (int g = 0; g < 3; ++g) {
            objects[g] = Grid(float(g * kSide), flags[g]);
            world.AddObject(objects[g]);
        }
        level = std::make_unique<cdtLEVEL_DATA>(world);
        cachePath = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_phys_static.cdt";
        std::remove(cachePath.c_str());
        collision.SetCachePath(cachePath);
        collision.Build(level.get(), builder);
        // Bullet's world over the same meshes.
        for (int g = 0; g < 3; ++g) {
            btIndexedMesh mesh;
            mesh.m_numTriangles = objects[g]->faceCount;
            mesh.m_numVertices = objects[g]->vertexCount;
            mesh.m_triangleIndexBase = static_cast<const unsigned char*>(objects[g]->GetStream(m3dSTREAM_FACES));
            mesh.m_triangleIndexStride = 6;
            mesh.m_indexType = PHY_SHORT;
            mesh.m_vertexBase = static_cast<const unsigned char*>(objects[g]->GetStream(m3dSTREAM_POSITIONS));
            mesh.m_vertexStride = 12;
            mesh.m_vertexType = PHY_FLOAT;
            arrays[g].addIndexedMesh(mesh, PHY_SHORT);
            shapes[g] = std::make_unique<btBvhTriangleMeshShape>(&arrays[g], true, true);
            bodies[g].setCollisionShape(shapes[g].get());
            bullet.addCollisionObject(&bodies[g]);
        }
        bullet.updateAabbs();
        uint32_t seed = 12345;
        for (int i = 0; i < kQueries; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float x = 1.0f + float(seed >> 8) / float(1 << 24) * (3 * kSide - 2);
            seed = seed * 1664525u + 1013904223u;
            const float z = 1.0f + float(seed >> 8) / float(1 << 24) * (kSide - 2);
            points.push_back(m3dV{x, 0.0f, z});
        }
    }
    m3dOBJECT* objects[3] = {};
    lvlSTATIC_WORLD world;
    std::unique_ptr<cdtLEVEL_DATA> level;
    std::string cachePath;
    physSHAPE_BUILDER builder;
    physSTATIC_COLLISION collision;
    btTriangleIndexVertexArray arrays[3];
    std::unique_ptr<btBvhTriangleMeshShape> shapes[3];
    btCollisionObject bodies[3];
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadPhase;
    btCollisionWorld bullet{&dispatcher, &broadPhase, &configuration};
    std::vector<m3dV> points;
};

FIXTURE& Fixture()
{
    static FIXTURE* fixture = new FIXTURE();
    return *fixture;
}

btVector3 Kit(const m3dV& v) { return btVector3(v.x, v.y, v.z); }

// Groups 0 and 1: every object's type bit.
cdtFILTER& Filter()
{
    static cdtFILTER filter(0, 0, 0x0D);
    return filter;
}

void BM_StaticRayCast(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    int hits = 0;
    for (auto _ : state)
        for (const m3dV& p : f.points) {
            cdtRESULT hit;
            hits += f.collision.RayCast(p + m3dV{0, 5, 0}, m3dV{0, -1, 0}, 10.0f, &Filter(), &hit);
        }
    if (hits != int(state.iterations()) * kQueries)
        state.SkipWithError("a ray missed the level");
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_StaticRayCast);

void BM_BulletWorldRayTest(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    int hits = 0;
    for (auto _ : state)
        for (const m3dV& p : f.points) {
            const btVector3 from = Kit(p + m3dV{0, 5, 0}), to = Kit(p - m3dV{0, 5, 0});
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            f.bullet.rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
    if (hits != int(state.iterations()) * kQueries)
        state.SkipWithError("a ray missed the level");
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_BulletWorldRayTest);

void BM_StaticSphereCast(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    for (auto _ : state)
        for (const m3dV& p : f.points) {
            cdtSWEEP_RESULT hit;
            benchmark::DoNotOptimize(
                f.collision.SphereCast(p + m3dV{0, 3, 0}, 0.5f, p + m3dV{1, -1, 0}, &Filter(), &hit));
        }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_StaticSphereCast);

void BM_BulletWorldConvexSweep(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    btSphereShape sphere(0.5f);
    for (auto _ : state)
        for (const m3dV& p : f.points) {
            btTransform from = btTransform::getIdentity(), to = btTransform::getIdentity();
            from.setOrigin(Kit(p + m3dV{0, 3, 0}));
            to.setOrigin(Kit(p + m3dV{1, -1, 0}));
            btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
            f.bullet.convexSweepTest(&sphere, from, to, callback);
            benchmark::DoNotOptimize(callback.m_closestHitFraction);
        }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_BulletWorldConvexSweep);

// A build that reads every tree from the cache file.
void BM_StaticBuildFromCache(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    for (auto _ : state) {
        physSTATIC_COLLISION collision;
        collision.SetCachePath(f.cachePath);
        collision.Build(f.level.get(), f.builder);
        if (!collision.UsedCache())
            state.SkipWithError("the cache was not used");
        f.builder.ReleasePageBuffers();
    }
}
BENCHMARK(BM_StaticBuildFromCache)->Unit(benchmark::kMillisecond);

// A build of every tree (no cache file).
void BM_StaticBuildFresh(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    for (auto _ : state) {
        physSTATIC_COLLISION collision;
        collision.Build(f.level.get(), f.builder);
        benchmark::DoNotOptimize(collision.GetGroup(0));
    }
}
BENCHMARK(BM_StaticBuildFresh)->Unit(benchmark::kMillisecond);

}   // namespace
