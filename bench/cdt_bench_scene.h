// The scene of the collision benchmarks: 1500 instances of 10 templates of
// 1,000 to 5,000 triangles each, the same meshes placed as collision
// objects in Bullet collision worlds with a dynamic-tree broadphase (one a
// query thread), and 4096 rays from above the scene downwards (Setup, made
// on first use).
#pragma once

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

namespace cdtbench {

constexpr int kTemplates = 10;
constexpr int kInstances = 1500;
constexpr float kArea = 600.0f;
constexpr int kQueries = 4096;

// side x side quads of 0.25, waved: 2 side^2 triangles, of the collision
// types `types`.
inline m3dOBJECT* WavedGrid(int side, uint64_t types = 1)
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
    o->flags64[0] = types;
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
        std::vector<btTransform> placements;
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
            placements.emplace_back();
            placements.back().setFromOpenGLMatrix(&m.m[0][0]);
        }
        scene.RefreshInstanceGrid();
        for (BULLET_WORLD& b : bullet) {
            b.world = std::make_unique<btCollisionWorld>(&b.dispatcher, &b.broadphase, &b.config);
            for (int i = 0; i < kInstances; ++i) {
                b.objects.push_back(std::make_unique<btCollisionObject>());
                b.objects.back()->setCollisionShape(shapes[i % kTemplates].get());
                b.objects.back()->setWorldTransform(placements[size_t(i)]);
                b.world->addCollisionObject(b.objects.back().get());
            }
            b.world->updateAabbs();
        }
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
    // Bullet's dynamic-tree broadphase answers ray and sweep queries from
    // one stack of its own (the distribution's library is built without
    // per-thread stacks), so two threads querying one world would share
    // it: each query thread has a world of its own over the same shapes
    // and placements (BulletWorld).
    struct BULLET_WORLD {
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher{&config};
        btDbvtBroadphase broadphase;
        std::unique_ptr<btCollisionWorld> world;
        std::vector<std::unique_ptr<btCollisionObject>> objects;
    };
    static constexpr int kQueryThreads = 2;
    BULLET_WORLD bullet[kQueryThreads];
    std::vector<QUERY> queries;

    // The Bullet world of a benchmark's query thread (one or two threads).
    BULLET_WORLD& BulletWorld(int thread) { return bullet[thread % kQueryThreads]; }
};

inline SETUP& Setup()
{
    static SETUP setup;
    return setup;
}

inline btVector3 Bt(const m3dV& v) { return btVector3(v.x, v.y, v.z); }

}   // namespace cdtbench
