// The ray batch: 100 rays queued and flushed per iteration against a
// 100,000-triangle level of two objects in static groups 0 and 1 (the
// batch's lock, its lists, the level filter and the closest-hit choice),
// beside 100 one-by-one Bullet collision world ray tests over Bullet's own
// trees of the same meshes. The batch holds 50 queries: an iteration
// flushes after each 50.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/col/cdt_level_data.h"
#include "engine/col/cdt_result.h"
#include "engine/level/lvl_static_world.h"
#include "engine/obj/m3d_object.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_query_batches.h"
#include "engine/physkit/phys_static_collision.h"

namespace {

constexpr int32_t kSide = 158;   // 2 x 2 x 158 x 158 = 99,856 triangles
constexpr int kRays = 100;

// A waved grid placed at x offset with the first flag word, its faces'
// fronts upward.
m3dOBJECT* BatchBenchGrid(float offset, uint32_t flags)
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
        const uint32_t flags[2] = {0x04, 0x08};
        for (int g = 0; g < 2; ++g) {
            objects[g] = BatchBenchGrid(float(g * kSide), flags[g]);
            world.AddObject(objects[g]);
        }
        level = std::make_unique<cdtLEVEL_DATA>(world);
        collision.Build(level.get(), builder);
        rays = std::make_unique<physBATCH_RAY>(&collision);
        for (int g = 0; g < 2; ++g) {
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
        for (int i = 0; i < kRays; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float x = 1.0f + float(seed >> 8) / float(1 << 24) * (2 * kSide - 2);
            seed = seed * 1664525u + 1013904223u;
            const float z = 1.0f + float(seed >> 8) / float(1 << 24) * (kSide - 2);
            points.push_back(m3dV{x, 0.0f, z});
        }
    }
    m3dOBJECT* objects[2] = {};
    lvlSTATIC_WORLD world;
    std::unique_ptr<cdtLEVEL_DATA> level;
    physSHAPE_BUILDER builder;
    physSTATIC_COLLISION collision;
    std::unique_ptr<physBATCH_RAY> rays;
    btTriangleIndexVertexArray arrays[2];
    std::unique_ptr<btBvhTriangleMeshShape> shapes[2];
    btCollisionObject bodies[2];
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

btVector3 BatchBenchKit(const m3dV& v) { return btVector3(v.x, v.y, v.z); }

void BM_physBATCH_RAY_QueueFlush(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    std::vector<cdtRESULT> hits(kRays);
    int64_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRays; ++i) {
            const m3dV& p = f.points[size_t(i)];
            f.rays->Queue(0, nullptr, p + m3dV{0, 5, 0}, p - m3dV{0, 5, 0}, nullptr, &hits[size_t(i)], false);
            if ((i + 1) % physBATCH_RAY::MAX_GROUPS == 0)
                f.rays->Flush();
        }
        f.rays->Flush();
        for (const cdtRESULT& hit : hits)
            found += hit.IsHit() ? 1 : 0;
    }
    if (found != int64_t(state.iterations()) * kRays)
        state.SkipWithError("a ray missed the level");
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_physBATCH_RAY_QueueFlush);

void BM_BulletWorldRayTests(benchmark::State& state)
{
    FIXTURE& f = Fixture();
    int64_t found = 0;
    for (auto _ : state)
        for (int i = 0; i < kRays; ++i) {
            const m3dV& p = f.points[size_t(i)];
            const btVector3 from = BatchBenchKit(p + m3dV{0, 5, 0}), to = BatchBenchKit(p - m3dV{0, 5, 0});
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            f.bullet.rayTest(from, to, callback);
            found += callback.hasHit() ? 1 : 0;
        }
    if (found != int64_t(state.iterations()) * kRays)
        state.SkipWithError("a ray missed the level");
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_BulletWorldRayTests);

}   // namespace
