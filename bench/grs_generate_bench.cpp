// Grass generation: the demo's grass area (3 x 3 units above a floor of 20
// x 20, two attempts a square unit: 18 drops) generated and packed, beside
// the same number of rays cast down through Bullet's collision world onto
// the same floor.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/env/grass/grs_generate.h"
#include "engine/env/grass/grs_types.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/physkit/phys_scene_ray_world.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

// Two timed rows share one world, built on first use. The set-up fills a scene with a floor, a
// grass area and a one-entry type table, registers these as the engine's globals and copies the
// floor into Bullet. One row runs the whole generator on those globals; the other only casts rays,
// so it shows the ray work alone. The count below is typed by hand: a new area size or density
// needs a new value here to keep the rows matched.
constexpr int kDrops = 18;

// Builds a level rectangle from two triangles that share the diagonal from corner 0 to corner 2.
// The corner order makes both face up: the floor's first triangle has edges (0, 0, 20) and (20, 0,
// 20), whose cross product is (0, 400, 0).
m3dOBJECT* Square(const char* name, float x0, float x1, float y, float z0, float z1)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->SetName(name);
    o->CreateGeometry();
    o->ResizePositions(4);
    o->ResizeFaces(2);
    const m3dV corners[4] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
    for (int32_t v = 0; v < 4; ++v)
        o->SetVertex(v, corners[v]);
    const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t c = 0; c < 3; ++c)
            o->SetFaceVertexIndex(f, c, faces[f][c]);
    o->ComputeLocalBox(nullptr);
    return o;
}

struct SETUP {
    // The order matters: the loader and the texture manager exist before text is parsed and
    // textures are fetched, and the floor is in the scene before the ray world is made from it.
    SETUP()
    {
        psLoaderCreate();
        txmSetManager(&textures);
        objSCENE_ID id;
        id.words[0] = 7;
        scene.Prepare(id);
        objSetScene(&scene);
        root = m3dOBJECT::Create();
        floor = Square("floor", -10, 10, 0, -10, 10);
        floor->flags64[0] = 1;
        floor->geom->desc->parts = new m3dGEOM_PARTS();
        floor->geom->desc->parts->Resize(1);
        floor->geom->desc->parts->items[0]->layers.AddNew(vidMTL_BASE, textures.GetTexture("crate_planks", 0), 0,
                                                          nullptr, -1);
        root->AddChild(floor);
        scene.staticRoot = root;
        scene.staticObjects.Push(floor);
        // Unlike the floor, the area is only a child of the root and is not put in staticObjects.
        // Its extents are repeated in the distributions for Bullet's ray starts, so move both
        // together.
        m3dOBJECT* area = Square("grass_patch", -6, -3, 0.5f, -5, -2);
        area->properties = "domain\ntype\ngrass\n\n";
        area->params = psLOADER::Get()->ParseText(
            dsSTRING("Grass { demo { type = [\"demo_grass\"]\n density = 2\n distBoundaryMaxDensity = 0 } }\n"),
            "grass_patch", "", "bench");
        root->AddChild(area);
        m3dOBJECT::Renumber(root, 0);
        objTEMPLATE* tpl = scene.AllocTemplate();
        // The area's type list, this template and the table entry below share one name; rename
        // them together.
        tpl->name = "demo_grass";
        tpl->AdoptRoot(Square("demo_grass", 0, 0.1f, 0, 0, 0.1f));
        grsTYPE_TABLE& table = grsGetTypeTable();
        table.types[0].name = "demo_grass";
        table.types[0].aliases.Push("demo_grass");
        table.count = 1;
        table.textures[0] = "crate_planks";
        table.textureCount = 1;
        world = std::make_unique<physSCENE_RAY_WORLD>(scene);
        objSetPhysWorld(world.get());
        // Bullet's copy of the floor.
        for (int32_t v = 0; v < 4; ++v) {
            m3dV p;
            floor->GetVertex(v, p);
            vertices.insert(vertices.end(), {btScalar(p.x), btScalar(p.y), btScalar(p.z)});
        }
        indices = {0, 1, 2, 0, 2, 3};
        // Bullet keeps pointers into both vectors and copies nothing, so neither may grow after
        // this. Strides are in bytes: triangle 1 starts at index 3, vertex 2 at scalar 6.
        array = std::make_unique<btTriangleIndexVertexArray>(2, indices.data(), 3 * int(sizeof(int)), 4,
                                                             vertices.data(), 3 * int(sizeof(btScalar)));
        shape = std::make_unique<btBvhTriangleMeshShape>(array.get(), true, true);
        bullet = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &config);
        object.setCollisionShape(shape.get());
        bullet->addCollisionObject(&object);
        bullet->updateAabbs();
        // Starts are drawn ahead from a fixed seed, which keeps random number generation out of
        // the timed loop.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> x(-6.0f, -3.0f), z(-5.0f, -2.0f);
        for (int i = 0; i < 1024; ++i)
            starts.push_back(btVector3(x(rng), 0.5f, z(rng)));
    }

    txmMANAGER textures;
    objSCENE scene;
    m3dOBJECT* root = nullptr;
    m3dOBJECT* floor = nullptr;
    std::unique_ptr<physSCENE_RAY_WORLD> world;
    std::vector<btScalar> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    // Must stay above the dispatcher, whose initialiser takes its address: members are built in
    // declaration order.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btCollisionWorld> bullet;
    btCollisionObject object;
    std::vector<btVector3> starts;
};

SETUP& Setup()
{
    // Never deleted, so the addresses given to the engine's globals stay valid until the process
    // ends.
    static SETUP* setup = new SETUP;
    return *setup;
}

void BM_GrassGenerate(benchmark::State& state)
{
    Setup();
    int64_t instances = 0;
    for (auto _ : state) {
        // A fresh list each time, so its allocation and release are timed too.
        grsBATCH_LIST batches;
        grsGenerate(batches);
        for (const grsBATCH& b : batches)
            instances += b.packed.Count();
        benchmark::DoNotOptimize(batches);
    }
    // One item is a whole generation, as it is a whole set of kDrops rays in the other row, so the
    // item rates compare directly.
    state.SetItemsProcessed(state.iterations());
    state.counters["instances"] = double(instances) / double(state.iterations());
}
BENCHMARK(BM_GrassGenerate);

void BM_BulletDrops(benchmark::State& state)
{
    SETUP& s = Setup();
    // Runs on across iterations: 56 sets use 1008 of the 1024 starts, and the 57th wraps to the
    // first start at its 17th ray.
    size_t next = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kDrops; ++i) {
            const btVector3 from = s.starts[next++ % s.starts.size()];
            const btVector3 to = from - btVector3(0, 1000, 0);
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            s.bullet->rayTest(from, to, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["instances"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_BulletDrops);

}   // namespace

BENCHMARK_MAIN();
