#include "engine/physkit/phys_world.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_pair_rules.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_world_border.h"
#include "engine/physkit/phys_world_listener.h"

namespace {

// Times within this of each other are the same instant: the marker is a sum
// of frame times, the computed time a sum of substeps.
constexpr double kTimeEpsilon = 1e-9;

}   // namespace

struct physKIT_WORLD::KIT {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadPhase;
    physWORLD_LISTENER* listener = nullptr;
    std::unique_ptr<btConstraintSolver> solver{physCreateListeningSolver(&listener)};
    btDiscreteDynamicsWorld world{&dispatcher, &broadPhase, solver.get(), &configuration};
    physPAIR_FILTER pairFilter{&world};
};

physKIT_WORLD::physKIT_WORLD(const m3dV& broadPhaseMin, const m3dV& broadPhaseMax)
    : m_kit(std::make_unique<KIT>()), m_broadMin(broadPhaseMin), m_broadMax(broadPhaseMax)
{
    m_kit->world.setGravity(btVector3(0.0f, -9.8f, 0.0f));
    m_kit->world.getSolverInfo().m_numIterations = 4;
    m_constraints = std::make_unique<physCONSTRAINT_SET>(&m_kit->world);
}

physKIT_WORLD::~physKIT_WORLD()
{
    // Bodies may outlive the world: they leave it first, so that they know
    // they are in none.
    btDiscreteDynamicsWorld& world = m_kit->world;
    // A rigid object's step actions leave with its body, so that none
    // keeps this world.
    for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i) {
        btCollisionObject* object = world.getCollisionObjectArray()[i];
        if (physRIGID_OBJECT* rigid = physRigidObjectOf(object))
            rigid->StepActionsLeaveWorld();
        world.removeCollisionObject(object);
    }
}

void physKIT_WORLD::SetWorldListener(physWORLD_LISTENER* listener) { m_kit->listener = listener; }

btDiscreteDynamicsWorld* physKIT_WORLD::GetBulletWorld() const { return &m_kit->world; }

physPAIR_FILTER& physKIT_WORLD::GetPairFilter() const { return m_kit->pairFilter; }

float physKIT_WORLD::GetGravityY() const { return float(m_kit->world.getGravity().y()); }

int physKIT_WORLD::GetSolverIterations() const { return m_kit->world.getSolverInfo().m_numIterations; }

void physKIT_WORLD::AdvanceTime()
{
    m_current = std::min(m_marker, m_computed);
    if (m_current < m_marker && m_marker - m_current <= kTimeEpsilon)
        m_current = m_marker;
}

bool physKIT_WORLD::IsAtMarker() const { return m_current >= m_marker; }

void physKIT_WORLD::StepDeltaTime(float length)
{
    // maxSubSteps 0: one step of exactly this length.
    m_constraints->BeforeStep();
    m_kit->world.stepSimulation(btScalar(length), 0, btScalar(length));
    m_constraints->RemoveBroken();
    physCheckWorldBorder(&m_kit->world, m_broadMin, m_broadMax);
    m_computed += double(length);
    AdvanceTime();
}
