// 400 spheres, 100 capsules and 100 cylinders falling onto a fixed ground
// and settling for 300 frames of 1/30 s: the frame's Step through the
// kit-based physics system (our substeps, the operation passes) beside the
// same bodies in Bullet used directly with its own fixed step. The bodies
// are made before the timed frames; one iteration is the 300 frames.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"

namespace {

constexpr int kFrames = 300;
constexpr float kFrame = 1.0f / 30.0f;
constexpr int kSpheres = 400, kCapsules = 100, kCylinders = 100;
constexpr int kBodies = kSpheres + kCapsules + kCylinders;

// Body i: its kind (0 sphere, 1 capsule, 2 cylinder) and its place on a
// 25 x 24 grid 2 apart, 1 to 3 above the ground.
int KindOf(int i) { return i < kSpheres ? 0 : i < kSpheres + kCapsules ? 1 : 2; }

// The remainder picks the column and the quotient the row, so 600 bodies fill 24 rows. Body 437, a
// capsule, is in column 12 and row 17: x = 0, z = 10, and 437 % 3 = 2 gives y = 3.
btVector3 PlaceOf(int i)
{
    return btVector3(btScalar((i % 25) * 2 - 24), btScalar(1 + (i % 3)), btScalar((i / 25) * 2 - 24));
}

void BM_physSYSTEM_HK_Step(benchmark::State& state)
{
    physUseEngineHeap();
    for (auto _ : state) {
        // World and bodies are made anew for each iteration, since a second run over settled
        // bodies would time a different load.
        state.PauseTiming();
        auto system = std::make_unique<physSYSTEM_HK>();
        system->InitKit();
        system->CreateWorld(nullptr);
        std::unique_ptr<physSHAPE> ground(system->CreateCylinderShape(100.0f, 1.0f));
        std::unique_ptr<physSHAPE> shapes[3] = {
            std::unique_ptr<physSHAPE>(system->CreateSphereShape(0.5f)),
            std::unique_ptr<physSHAPE>(system->CreateCapsuleShape(m3dV{0, -0.5f, 0}, m3dV{0, 0.5f, 0}, 0.3f)),
            std::unique_ptr<physSHAPE>(system->CreateCylinderShape(0.4f, 1.0f))};
        physBODY_DESC fixed;
        fixed.motionKind = physDESC_MOTION_FIXED;
        // The ground is 1 thick, so a centre at -0.5 puts its top at y = 0, the height the bodies'
        // places are measured from.
        fixed.transform.m[3][1] = -0.5f;
        std::vector<std::unique_ptr<physRIGID_OBJECT>> bodies;
        bodies.emplace_back(system->CreateRigidBody(&fixed, ground.get(), nullptr));
        for (int i = 0; i < kBodies; ++i) {
            physBODY_DESC desc;
            const btVector3 at = PlaceOf(i);
            desc.transform.m[3][0] = float(at.x());
            desc.transform.m[3][1] = float(at.y());
            desc.transform.m[3][2] = float(at.z());
            bodies.emplace_back(system->CreateRigidBody(&desc, shapes[KindOf(i)].get(), nullptr));
        }
        for (auto& body : bodies)
            system->AddToWorld(body.get());
        state.ResumeTiming();
        for (int f = 0; f < kFrames; ++f)
            system->Step(kFrame);
        state.PauseTiming();
        // Bodies go before the world, and the world before the system. The shapes outlast all
        // three, as they are freed at the end of the loop body.
        bodies.clear();
        system->DestroyWorld();
        system.reset();
        state.ResumeTiming();
    }
    // Items are frames, so the reported rate is frames a second, not bodies or iterations.
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_physSYSTEM_HK_Step)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BulletStepSimulation(benchmark::State& state)
{
    physUseEngineHeap();
    for (auto _ : state) {
        state.PauseTiming();
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        // The world keeps plain pointers to these four objects, so they must outlive it; the reset
        // below runs before they leave scope.
        auto world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &configuration);
        world->setGravity(btVector3(0, -9.8f, 0));
        // Bullet's default is 10 solver iterations. Fewer make each step cheaper and less exact,
        // so this number bears directly on the comparison.
        world->getSolverInfo().m_numIterations = 4;
        // Bullet takes half extents for cylinders, so 0.5 means 1 tall. The capsule's 1.0 is the
        // distance between its cap centres, matching the ends at -0.5 and 0.5 in the other
        // benchmark.
        btCylinderShape ground(btVector3(100, 0.5f, 100));
        btSphereShape sphere(0.5f);
        btCapsuleShape capsule(0.3f, 1.0f);
        btCylinderShape cylinder(btVector3(0.4f, 0.5f, 0.4f));
        cylinder.setMargin(0.025f);
        btCollisionShape* shapes[3] = {&sphere, &capsule, &cylinder};
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, &ground);
        bodies.push_back(std::make_unique<btRigidBody>(groundInfo));
        // Moved before the body joins the world, because adding it computes its bounds from this
        // transform.
        bodies.back()->getWorldTransform().setOrigin(btVector3(0, -0.5f, 0));
        for (int i = 0; i < kBodies; ++i) {
            btCollisionShape* shape = shapes[KindOf(i)];
            btVector3 inertia;
            // Left at zero, the inertia would give the body no angular response, and it would fall
            // without ever turning.
            shape->calculateLocalInertia(15.0f, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(15.0f, nullptr, shape, inertia);
            info.m_angularDamping = 0.5f;
            info.m_startWorldTransform.setOrigin(PlaceOf(i));
            bodies.push_back(std::make_unique<btRigidBody>(info));
        }
        for (auto& body : bodies)
            world->addRigidBody(body.get());
        state.ResumeTiming();
        // At most one substep, of exactly the frame's length: each call advances one full step and
        // leaves no remainder, so an iteration makes 300 steps.
        for (int f = 0; f < kFrames; ++f)
            world->stepSimulation(kFrame, 1, kFrame);
        state.PauseTiming();
        // The world holds raw pointers and a body does not remove itself when destroyed, so each
        // is taken out before the vector frees it.
        for (auto& body : bodies)
            world->removeRigidBody(body.get());
        bodies.clear();
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_BulletStepSimulation)->Unit(benchmark::kMillisecond)->UseRealTime();

}   // namespace
