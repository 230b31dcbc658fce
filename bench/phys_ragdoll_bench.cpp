// 16 ragdolls of 15 sphere bones, joined by cone-twist joints and limited
// hinges, falling 1 onto a fixed ground and settling for 150 frames of
// 1/30 s: the frame's Step through the kit-based physics system (ragdolls
// made from a template of our asset format, our substeps, the operation
// passes and the ragdolls' post-step pass) beside the same bodies and
// joints in Bullet used directly with its own fixed step. The ragdolls
// are made before the timed frames; one iteration is the 150 frames.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"

namespace {

// Both benchmarks simulate the same span, 150 frames of 1/30 s or 5 s, so change these for the two
// together.
constexpr int kFrames = 150;
constexpr float kFrame = 1.0f / 30.0f;
constexpr int kRagdolls = 16;

// One row of the figure: a sphere bone, the row of its parent (-1 for the root) and the joint to
// that parent. Positions and axes are in the figure's own space, not relative to the parent, and
// joint means nothing in the root's row.
struct BONE {
    const char* name;
    int parent;
    float x, y, z;
    float radius;
    float mass;
    uint8_t joint;
    float axis[3];
};

// The demo ragdoll's figure (data/demo/phys/ragdoll.ps).
const BONE kBones[] = {
    {"PELVIS", -1, 0.0f, 1.0f, 0.0f, 0.15f, 10.0f, 0, {0, 1, 0}},
    {"SPINE", 0, 0.0f, 1.25f, 0.0f, 0.14f, 8.0f, physASSET_RAGDOLL_JOINT, {0, 1, 0}},
    {"CHEST", 1, 0.0f, 1.5f, 0.0f, 0.15f, 10.0f, physASSET_RAGDOLL_JOINT, {0, 1, 0}},
    {"NECK", 2, 0.0f, 1.72f, 0.0f, 0.07f, 1.0f, physASSET_RAGDOLL_JOINT, {0, 1, 0}},
    {"HEAD", 3, 0.0f, 1.88f, 0.0f, 0.11f, 5.0f, physASSET_RAGDOLL_JOINT, {0, 1, 0}},
    {"ARM1L", 2, -0.32f, 1.5f, 0.0f, 0.08f, 2.5f, physASSET_RAGDOLL_JOINT, {-1, 0, 0}},
    {"ARM2L", 5, -0.58f, 1.5f, 0.0f, 0.07f, 1.5f, physASSET_LIMITED_HINGE, {0, 1, 0}},
    {"ARM1R", 2, 0.32f, 1.5f, 0.0f, 0.08f, 2.5f, physASSET_RAGDOLL_JOINT, {1, 0, 0}},
    {"ARM2R", 7, 0.58f, 1.5f, 0.0f, 0.07f, 1.5f, physASSET_LIMITED_HINGE, {0, 1, 0}},
    {"LEG1L", 0, -0.12f, 0.72f, 0.0f, 0.1f, 7.0f, physASSET_RAGDOLL_JOINT, {0, -1, 0}},
    {"LEG2L", 9, -0.12f, 0.4f, 0.0f, 0.09f, 4.0f, physASSET_LIMITED_HINGE, {1, 0, 0}},
    {"FOOTL", 10, -0.12f, 0.1f, 0.06f, 0.07f, 1.0f, physASSET_RAGDOLL_JOINT, {0, -1, 0}},
    {"LEG1R", 0, 0.12f, 0.72f, 0.0f, 0.1f, 7.0f, physASSET_RAGDOLL_JOINT, {0, -1, 0}},
    {"LEG2R", 12, 0.12f, 0.4f, 0.0f, 0.09f, 4.0f, physASSET_LIMITED_HINGE, {1, 0, 0}},
    {"FOOTR", 13, 0.12f, 0.1f, 0.06f, 0.07f, 1.0f, physASSET_RAGDOLL_JOINT, {0, -1, 0}},
};
// Row numbers serve as body and bone indices in both benchmarks, so the root must stay in row 0
// and a moved row needs the parent numbers that point at it changed as well.
constexpr int kBoneCount = int(sizeof kBones / sizeof kBones[0]);

// Ragdoll r stands on a 4 x 4 grid 2 apart, 1 above the ground.
btVector3 OffsetOf(int r) { return btVector3(btScalar((r % 4) * 2 - 3), 1, btScalar((r / 4) * 2 - 3)); }

// Describes the joint between bone i and its parent, for the asset and the Bullet twin alike. Bone
// i must have a parent: the root's -1 would index before the table.
physASSET_CONSTRAINT JointOf(int i)
{
    const BONE& b = kBones[i];
    const BONE& p = kBones[b.parent];
    physASSET_CONSTRAINT c;
    c.kind = b.joint;
    c.bodyA = i;
    c.bodyB = b.parent;
    // The joint sits halfway between the two centres. For HEAD (y 1.88) and NECK (y 1.72) that is
    // y 1.80, so pivotA is -0.08 and pivotB +0.08. The bones start unrotated, so plain differences
    // are already local pivots and one axis serves both bodies.
    const float mid[3] = {0.5f * (b.x + p.x), 0.5f * (b.y + p.y), 0.5f * (b.z + p.z)};
    const float own[3] = {b.x, b.y, b.z};
    const float parent[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
        c.pivotA[k] = mid[k] - own[k];
        c.pivotB[k] = mid[k] - parent[k];
        c.axisA[k] = c.axisB[k] = b.axis[k];
    }
    // A hinge bends one way only, from -1.8 to 0 radians; other joints twist 0.4 either way. The
    // third limit is the swing of the cone, which the Bullet hinge below doesn't read.
    c.limits[0] = b.joint == physASSET_LIMITED_HINGE ? -1.8f : -0.4f;
    c.limits[1] = b.joint == physASSET_LIMITED_HINGE ? 0.0f : 0.4f;
    c.limits[2] = 0.7f;
    return c;
}

// Builds the figure as an asset with one system and one ragdoll, then serialises it, so the engine
// side goes through its template loader.
std::vector<uint8_t> TemplateBytes()
{
    physASSET asset;
    physASSET_SYSTEM& system = asset.systems.emplace_back();
    physASSET_RAGDOLL& ragdoll = asset.ragdolls.emplace_back();
    ragdoll.name = "bench";
    for (int i = 0; i < kBoneCount; ++i) {
        const BONE& b = kBones[i];
        physASSET_BODY& body = system.bodies.emplace_back();
        body.name = std::string("ragdoll_") + b.name;
        body.mass = b.mass;
        body.friction = 0.8f;
        body.linearDamping = 0.05f;
        body.angularDamping = 0.3f;
        body.shape.kind = physASSET_SHAPE_SPHERE;
        body.shape.radius = b.radius;
        body.transform.position[0] = b.x;
        body.transform.position[1] = b.y;
        body.transform.position[2] = b.z;
        physASSET_BONE& bone = ragdoll.bones.emplace_back();
        bone.parent = b.parent;
        bone.body = i;
        if (b.parent >= 0) {
            // The index is taken before the push, so it names the constraint about to be added:
            // SPINE gets 0, and bone i gets i - 1. The root keeps the field's default.
            bone.constraint = int32_t(system.constraints.size());
            system.constraints.push_back(JointOf(i));
        }
    }
    std::vector<uint8_t> bytes;
    physWriteAsset(asset, bytes);
    return bytes;
}

// Times only the Step calls and what follows the last ResumeTiming; building the world and the
// explicit teardown run with the timer paused.
void BM_physSYSTEM_HK_RagdollStep(benchmark::State& state)
{
    physUseEngineHeap();
    const std::vector<uint8_t> bytes = TemplateBytes();
    for (auto _ : state) {
        state.PauseTiming();
        // A new system for each iteration, so that all of them start from the standing pose and
        // not from a settled heap.
        auto system = std::make_unique<physSYSTEM_HK>();
        system->InitKit();
        system->CreateWorld(nullptr);
        physRAGDOLL_LIBRARY* library = system->GetRagdollLibrary();
        library->Add(library->LoadTemplate("bench", bytes.data(), int32_t(bytes.size())));
        std::unique_ptr<physSHAPE> groundShape(system->CreateBoxShape(m3dV{100.0f, 0.5f, 100.0f}));
        physBODY_DESC fixed;
        fixed.motionKind = physDESC_MOTION_FIXED;
        // Row 3 of the matrix holds the translation, as in the bone offsets below.
        fixed.transform.m[3][1] = -0.5f;
        std::unique_ptr<physRIGID_OBJECT> ground(system->CreateRigidBody(&fixed, groundShape.get(), nullptr));
        system->AddToWorld(ground.get());
        std::vector<std::unique_ptr<physRAGDOLL>> ragdolls;
        for (int r = 0; r < kRagdolls; ++r) {
            ragdolls.emplace_back(system->CreateRagdoll("bench", nullptr));
            physRAGDOLL& ragdoll = *ragdolls.back();
            const btVector3 offset = OffsetOf(r);
            // Each bone is shifted by the same offset, which keeps the pose and leaves the joints
            // unstrained at the start.
            for (int32_t i = 0; i < ragdoll.GetBoneCount(); ++i) {
                m3dMATR t;
                ragdoll.GetBoneTransform(i, t);
                t.m[3][0] += float(offset.x());
                t.m[3][1] += float(offset.y());
                t.m[3][2] += float(offset.z());
                ragdoll.SetBoneTransform(i, t);
            }
            ragdoll.AddToWorld();
            ragdoll.SetAllBonesKeyframed(false);
        }
        state.ResumeTiming();
        for (int f = 0; f < kFrames; ++f)
            system->Step(kFrame);
        state.PauseTiming();
        // Ragdolls and ground go while the world and system they were made from still exist.
        ragdolls.clear();
        system->RemoveFromWorld(ground.get());
        ground.reset();
        system->DestroyWorld();
        system.reset();
        state.ResumeTiming();
    }
    // Items are frames, so the reported rate is frames per second with all 16 ragdolls in the
    // world.
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_physSYSTEM_HK_RagdollStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// Joint frame in a body's space: origin at the pivot, x axis turned onto the given axis. Bullet's
// cone-twist joint twists about its frame's x.
btTransform FrameOf(const float pivot[3], const float axis[3])
{
    btTransform frame = btTransform::getIdentity();
    frame.setOrigin(btVector3(pivot[0], pivot[1], pivot[2]));
    // shortestArcQuat expects unit vectors, hence normalized(). Axis {0, 1, 0} gives a quarter
    // turn about z, {1, 0, 0} no turn, and {-1, 0, 0} a half turn.
    frame.setRotation(shortestArcQuat(btVector3(1, 0, 0), btVector3(axis[0], axis[1], axis[2]).normalized()));
    return frame;
}

void BM_BulletRagdollStepSimulation(benchmark::State& state)
{
    physUseEngineHeap();
    for (auto _ : state) {
        state.PauseTiming();
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        // The world keeps pointers to the four objects above, so they're declared first and
        // outlive it.
        auto world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &configuration);
        world->setGravity(btVector3(0, -9.8f, 0));
        // Fewer than Bullet's default of ten; the solver's share of the measured time grows with
        // this number.
        world->getSolverInfo().m_numIterations = 4;
        btBoxShape groundShape(btVector3(100, 0.5f, 100));
        btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &groundShape));
        // Placed before it is added, since adding computes the broad-phase bounds. The box's half
        // height is 0.5, so its top lies at y 0; the feet, at 0.1 with radius 0.07, start 1.03
        // above it.
        ground.getWorldTransform().setOrigin(btVector3(0, -0.5f, 0));
        world->addRigidBody(&ground);
        std::vector<std::unique_ptr<btSphereShape>> shapes;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        std::vector<std::unique_ptr<btTypedConstraint>> joints;
        for (int r = 0; r < kRagdolls; ++r) {
            // Index of this ragdoll's root among all bodies. For r = 2 it is 30, so HEAD (row 4)
            // is body 34 and its parent NECK is body 33.
            const size_t first = bodies.size();
            for (int i = 0; i < kBoneCount; ++i) {
                const BONE& b = kBones[i];
                shapes.push_back(std::make_unique<btSphereShape>(b.radius));
                btVector3 inertia;
                // Bullet doesn't derive inertia from the mass by itself, and a zero inertia would
                // stop the bone from turning. For HEAD it is 0.4 * 5 * 0.11 * 0.11 = 0.0242 about
                // each axis.
                shapes.back()->calculateLocalInertia(b.mass, inertia);
                btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, shapes.back().get(), inertia);
                info.m_friction = 0.8f;
                info.m_restitution = 0.0f;
                info.m_linearDamping = 0.05f;
                info.m_angularDamping = 0.3f;
                info.m_startWorldTransform.setOrigin(btVector3(b.x, b.y, b.z) + OffsetOf(r));
                bodies.push_back(std::make_unique<btRigidBody>(info));
                world->addRigidBody(bodies.back().get());
            }
            // Starts at 1 because the root has no joint; by now all of this ragdoll's bodies
            // exist.
            for (int i = 1; i < kBoneCount; ++i) {
                const physASSET_CONSTRAINT c = JointOf(i);
                btRigidBody& a = *bodies[first + size_t(i)];
                btRigidBody& p = *bodies[first + size_t(kBones[i].parent)];
                if (c.kind == physASSET_LIMITED_HINGE) {
                    auto hinge = std::make_unique<btHingeConstraint>(a, p, FrameOf(c.pivotA, c.axisA),
                                                                     FrameOf(c.pivotB, c.axisB));
                    hinge->setLimit(c.limits[0], c.limits[1]);
                    // A motor with target speed 0 acts as joint friction. Its limit is an impulse
                    // per step: a torque of 2 over 1/30 s, about 0.067, so it depends on the step
                    // length.
                    hinge->enableAngularMotor(true, 0.0f, 2.0f / 30.0f);
                    joints.push_back(std::move(hinge));
                } else {
                    auto cone = std::make_unique<btConeTwistConstraint>(a, p, FrameOf(c.pivotA, c.axisA),
                                                                        FrameOf(c.pivotB, c.axisB));
                    // Bullet takes one twist limit, symmetric about zero, so the range is halved:
                    // 0.5 * (0.4 + 0.4) = 0.4. Both swing directions get 0.7.
                    cone->setLimit(c.limits[2], c.limits[2], 0.5f * (c.limits[1] - c.limits[0]));
                    cone->setDamping(2.0f);
                    joints.push_back(std::move(cone));
                }
                // True turns off collisions between the two joined bodies. Some neighbours overlap
                // at rest: CHEST and SPINE are 0.25 apart with radii summing to 0.29, and contacts
                // would fight the joint.
                world->addConstraint(joints.back().get(), true);
            }
        }
        state.ResumeTiming();
        // The fixed step equals the frame and one substep is allowed, so each call advances
        // exactly one step, with no time left over or interpolated.
        for (int f = 0; f < kFrames; ++f)
            world->stepSimulation(kFrame, 1, kFrame);
        state.PauseTiming();
        // Joints leave before the bodies they refer to, and everything leaves the world before it
        // is freed; the ground lives on the stack and must be taken out too.
        for (auto& joint : joints)
            world->removeConstraint(joint.get());
        for (auto& body : bodies)
            world->removeRigidBody(body.get());
        world->removeRigidBody(&ground);
        joints.clear();
        bodies.clear();
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
// Wall time, as for the engine's benchmark, so that the two figures compare; it would also include
// work done on other threads.
BENCHMARK(BM_BulletRagdollStepSimulation)->Unit(benchmark::kMillisecond)->UseRealTime();

}   // namespace
