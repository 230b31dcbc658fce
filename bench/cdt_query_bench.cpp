// Collision queries over a scene of 1500 instances of 10 templates of 1,000
// to 5,000 triangles each: rays through the collision world's front (the
// instances only) beside Bullet's collision world ray test over the same
// meshes placed as collision objects in a dynamic-tree broadphase, on the
// same rays; sphere sweeps beside Bullet's convex sweep; box collection
// beside Bullet's broadphase box query; the nearest point within a sphere.
// One and two threads.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_loader.h"

namespace {

constexpr int kTemplates = 10;
constexpr int kInstances = 1500;
constexpr float kArea = 600.0f;
constexpr int kQueries = 4096;

// side x side quads of 0.25, waved: 2 side^2 triangles.
m3dOBJECT* WavedGrid(int side)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->CreateGeometry();
    const int n = side + 1;
    o->ResizePositions(n * n);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            o->SetVertex(z * n + x, m3dV{x * 0.25f, float((x * 7 + z * 13) % 9) * 0.2f, z * 0.25f});
    o->ResizeFaces(2 * side * side);
    int f = 0;
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x) {
            const int a = z * n + x, b = a + 1, c = a + n, d = c + 1;
            const int t[2][3] = {{a, c, b}, {b, c, d}};
            for (const auto& tri : t) {
                for (int k = 0; k < 3; ++k)
                    o->SetFaceVertexIndex(f, k, tri[k]);
                ++f;
            }
        }
    o->ComputeLocalBox(nullptr);
    o->flags64[0] = 1;
    return o;
}

struct QUERY {
    m3dV from, dir;
    float length;
};

// The scene and the same placement in a Bullet collision world.
struct SETUP {
    SETUP()
    {
        const m3dBOX bounds = {{-10, -10, -10}, {kArea + 10, 30, kArea + 10}};
        scene.SetBounds(&bounds);
        std::mt19937 rng(131);
        std::uniform_real_distribution<float> pos(0.0f, kArea - 20.0f), yaw(0.0f, 360.0f);
        objTEMPLATE* tpls[kTemplates];
        for (int t = 0; t < kTemplates; ++t) {
            // 1,058 to 5,000 triangles.
            const int side = 23 + (50 - 23) * t / (kTemplates - 1);
            tpls[t] = scene.AllocTemplate();
            m3dOBJECT* mesh = WavedGrid(side);
            tpls[t]->AdoptRoot(mesh);
            m3dBOX box;
            mesh->GetLocalBox(box);
            tpls[t]->bounds = box;
            psLOADER loader;
            tpls[t]->script = loader.ParseText(dsSTRING("ANIM_PROP = { isExactCDT = 1 }\n"), "params", "", "mem");
            tpls[t]->BuildCollisionShapes(true);
            // Bullet's copy of the mesh.
            auto& v = verts[t];
            auto& ix = faces[t];
            for (int i = 0; i < mesh->vertexCount; ++i) {
                m3dV p;
                mesh->GetVertex(i, p);
                v.push_back(btScalar(p.x));
                v.push_back(btScalar(p.y));
                v.push_back(btScalar(p.z));
            }
            for (int f = 0; f < mesh->faceCount; ++f)
                for (int k = 0; k < 3; ++k)
                    ix.push_back(mesh->GetFaceVertexIndex(f, k));
            arrays[t] =
                std::make_unique<btTriangleIndexVertexArray>(mesh->faceCount, ix.data(), 3 * int(sizeof(int)),
                                                             mesh->vertexCount, v.data(), 3 * int(sizeof(btScalar)));
            shapes[t] = std::make_unique<btBvhTriangleMeshShape>(arrays[t].get(), true, true);
        }
        scene.BuildInstanceGrid();
        world = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &config);
        for (int i = 0; i < kInstances; ++i) {
            const int t = i % kTemplates;
            objINSTANCE* inst = scene.CreateInstance(tpls[t], nullptr);
            m3dMATR m;
            m.SetRotationYDeg(yaw(rng));
            const m3dV p{pos(rng), 0.0f, pos(rng)};
            m.m[3][0] = p.x;
            m.m[3][1] = p.y;
            m.m[3][2] = p.z;
            inst->SetMatrix(m);
            inst->Show();
            inst->SetGroups(1);
            btTransform tr;
            tr.setFromOpenGLMatrix(&m.m[0][0]);
            objects.push_back(std::make_unique<btCollisionObject>());
            objects.back()->setCollisionShape(shapes[t].get());
            objects.back()->setWorldTransform(tr);
            world->addCollisionObject(objects.back().get());
        }
        scene.RefreshInstanceGrid();
        world->updateAabbs();
        objSetScene(&scene);
        std::uniform_real_distribution<float> offset(-8.0f, 8.0f);
        for (int q = 0; q < kQueries; ++q) {
            QUERY r;
            r.from = {pos(rng), 12.0f, pos(rng)};
            m3dV to = {r.from.x + offset(rng), -2.0f, r.from.z + offset(rng)};
            r.dir = to - r.from;
            r.length = r.dir.Length();
            r.dir.Normalize();
            queries.push_back(r);
        }
    }
    ~SETUP() { objSetScene(nullptr); }

    physSYSTEM system;
    objSCENE scene;
    std::vector<btScalar> verts[kTemplates];
    std::vector<int> faces[kTemplates];
    std::unique_ptr<btTriangleIndexVertexArray> arrays[kTemplates];
    std::unique_ptr<btBvhTriangleMeshShape> shapes[kTemplates];
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btCollisionWorld> world;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<QUERY> queries;
};

SETUP& Setup()
{
    static SETUP setup;
    return setup;
}

btVector3 Bt(const m3dV& v) { return btVector3(v.x, v.y, v.z); }

void BM_CastRay(benchmark::State& state)
{
    SETUP& s = Setup();
    cdtFILTER filter(CDTQ_NO_PHYSICS_WORLD, ~0u, ~uint64_t(0));
    size_t q = size_t(state.thread_index()) * 977;
    int64_t hits = 0;
    for (auto _ : state) {
        const QUERY& r = s.queries[q++ % kQueries];
        cdtRESULT result;
        hits += cdtWORLD::CastRay(r.from, r.dir, r.length, &filter, &result) ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_CastRay)->Threads(1)->Threads(2)->UseRealTime();

void BM_BulletRayTest(benchmark::State& state)
{
    SETUP& s = Setup();
    size_t q = size_t(state.thread_index()) * 977;
    int64_t hits = 0;
    for (auto _ : state) {
        const QUERY& r = s.queries[q++ % kQueries];
        const btVector3 from = Bt(r.from), to = Bt(r.from + r.dir * r.length);
        btCollisionWorld::ClosestRayResultCallback callback(from, to);
        s.world->rayTest(from, to, callback);
        hits += callback.hasHit() ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_BulletRayTest)->Threads(1)->Threads(2)->UseRealTime();

constexpr float kSweepRadius = 0.3f;

void BM_CastSphere(benchmark::State& state)
{
    SETUP& s = Setup();
    cdtFILTER filter(CDTQ_NO_PHYSICS_WORLD, ~0u, ~uint64_t(0));
    size_t q = size_t(state.thread_index()) * 977;
    int64_t hits = 0;
    for (auto _ : state) {
        const QUERY& r = s.queries[q++ % kQueries];
        cdtSWEEP_RESULT result;
        hits += cdtWORLD::CastSphere(r.from, r.from + r.dir * r.length, kSweepRadius, &filter, &result) ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_CastSphere)->Threads(1)->Threads(2)->UseRealTime();

void BM_BulletConvexSweep(benchmark::State& state)
{
    SETUP& s = Setup();
    btSphereShape sphere(kSweepRadius);
    size_t q = size_t(state.thread_index()) * 977;
    int64_t hits = 0;
    for (auto _ : state) {
        const QUERY& r = s.queries[q++ % kQueries];
        btTransform from, to;
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(Bt(r.from));
        to.setOrigin(Bt(r.from + r.dir * r.length));
        btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
        s.world->convexSweepTest(&sphere, from, to, callback);
        hits += callback.hasHit() ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_BulletConvexSweep)->Threads(1)->Threads(2)->UseRealTime();

void BM_CollectInBox(benchmark::State& state)
{
    SETUP& s = Setup();
    cdtFILTER filter(0, ~0u, ~uint64_t(0));
    objINSTANCE* found[150];
    size_t q = size_t(state.thread_index()) * 977;
    int64_t total = 0;
    for (auto _ : state) {
        const m3dV c = s.queries[q++ % kQueries].from;
        const m3dBOX box = {{c.x - 15, -5, c.z - 15}, {c.x + 15, 15, c.z + 15}};
        total += cdtWORLD::CollectInBox(box, &filter, found, 150);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["found"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_CollectInBox)->Threads(1)->Threads(2)->UseRealTime();

// Bullet's broadphase box query over the same placements: the collision
// objects whose broadphase boxes overlap the box, collected into an array
// as the collection above does.
void BM_BulletAabbTest(benchmark::State& state)
{
    SETUP& s = Setup();
    struct COLLECT final : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* proxy) override
        {
            if (count < 150)
                found[count++] = static_cast<btCollisionObject*>(proxy->m_clientObject);
            return true;
        }
        btCollisionObject* found[150];
        int count = 0;
    };
    size_t q = size_t(state.thread_index()) * 977;
    int64_t total = 0;
    for (auto _ : state) {
        const m3dV c = s.queries[q++ % kQueries].from;
        COLLECT collect;
        s.broadphase.aabbTest(btVector3(c.x - 15, -5, c.z - 15), btVector3(c.x + 15, 15, c.z + 15), collect);
        benchmark::DoNotOptimize(collect.found[0]);
        total += collect.count;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["found"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_BulletAabbTest)->Threads(1)->Threads(2)->UseRealTime();

void BM_ClosestPointInSphere(benchmark::State& state)
{
    SETUP& s = Setup();
    cdtFILTER filter(CDTQ_NO_PHYSICS_WORLD, ~0u, ~uint64_t(0));
    size_t q = size_t(state.thread_index()) * 977;
    int64_t hits = 0;
    for (auto _ : state) {
        const m3dV c = {s.queries[q % kQueries].from.x, 1.0f, s.queries[q % kQueries].from.z};
        ++q;
        cdtRESULT result;
        hits += s.scene.ClosestPointInSphereClear(c, 1.5f, &filter, &result) ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_ClosestPointInSphere)->Threads(1)->Threads(2)->UseRealTime();

}   // namespace

BENCHMARK_MAIN();
