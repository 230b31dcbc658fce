/*
 * Runs engine code inside each Bullet substep: a physSTEP_ACTION wraps a callback in a Bullet
 * action, and the body callback turns the force and timed goals on a body's link into impulses and
 * velocities. OnStep applies the force first, then one linear goal, then the angular goals, so the
 * linear goal acts on the velocity the force left. physApplyVelocityGoal is the plain arithmetic
 * of a goal and touches no body.
 */
#include "engine/physkit/phys_actions.h"

#include <btBulletDynamicsCommon.h>

#include <BulletDynamics/Dynamics/btActionInterface.h>

#include <cmath>

#include "engine/os/os_lock.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_cmd.h"
#include "engine/physkit/phys_system.h"

namespace {

// A linear goal's damping above this replaces its velocity change.
constexpr float kLeastGoalDamping = 0.0001f;
// Squared lengths below this have no direction.
constexpr float kLeastDirectionSq = 1e-12f;
// A product of lengths below this has no angle: its cosine counts as 1.
constexpr float kLeastLengthProduct = 1e-6f;

btVector3 GoalToBt(const m3dV& v) { return btVector3(v.x, v.y, v.z); }

m3dV GoalFromBt(const btVector3& v) { return m3dV{float(v.x()), float(v.y()), float(v.z())}; }

float GoalLength(const m3dV& v) { return std::sqrt(m3dV::Dot(v, v)); }

// Holds the physics critical section for its scope.
class CRITICAL {
public:
    CRITICAL() { physGetCriticalSection().Enter(); }
    ~CRITICAL() { physGetCriticalSection().Leave(); }
    CRITICAL(const CRITICAL&) = delete;
    CRITICAL& operator=(const CRITICAL&) = delete;
};

// The held body's goal ended: wake it, no longer held.
class physCMD_GOAL_END : public physCMD {
public:
    void ApplyToBody(physBODY* body) override
    {
        physClearBits(body->GetLink().flags, physLINK_HELD);
        body->Activate();
    }
};

}   // namespace

struct physSTEP_ACTION::KIT_ACTION : public btActionInterface {
    explicit KIT_ACTION(physSTEP_CALLBACK* callback) : callback(callback) {}
    void updateAction(btCollisionWorld*, btScalar dt) override
    {
        // A zero step would divide by zero in the inverse, so the callback is not run for it.
        if (dt > 0)
            callback->OnStep(float(dt), float(1.0 / dt));
    }
    void debugDraw(btIDebugDraw*) override {}
    physSTEP_CALLBACK* callback;
};

// The adapter takes the callback's raw pointer, so m_callback has to be declared before m_action:
// it is then set first and destroyed last.
physSTEP_ACTION::physSTEP_ACTION(btRigidBody* body, std::unique_ptr<physSTEP_CALLBACK> callback)
    : m_body(body), m_callback(std::move(callback)), m_action(std::make_unique<KIT_ACTION>(m_callback.get()))
{
}

physSTEP_ACTION::~physSTEP_ACTION() { AddToWorld(nullptr); }

void physSTEP_ACTION::AddToWorld(btDiscreteDynamicsWorld* world)
{
    // Adding the same world twice would make Bullet run the action twice per substep.
    if (world == m_world)
        return;
    if (m_world)
        m_world->removeAction(m_action.get());
    m_world = world;
    if (m_world)
        m_world->addAction(m_action.get());
}

std::unique_ptr<physSTEP_ACTION> physCreateBodyStepAction(btRigidBody* body)
{
    if (!body)
        return nullptr;
    return std::make_unique<physSTEP_ACTION>(body, std::make_unique<physBODY_STEP_CALLBACK>(body));
}

m3dV physApplyVelocityGoal(const physVELOCITY_GOAL& goal, const m3dV& v, float dt)
{
    if (!(goal.flags & physGOAL_ENABLED))
        return v;
    if (goal.flags & physGOAL_CLAMP) {
        const float speed = GoalLength(v);
        // The direction is kept: with limit 5, (6, 8, 0) has speed 10 and becomes (3, 4, 0).
        return speed > goal.limit && speed > 0.0f ? v * (goal.limit / speed) : v;
    }
    if (goal.flags & physGOAL_PUSH) {
        const m3dV w = v + goal.vector * dt;
        const float lengths = GoalLength(w) * GoalLength(goal.vector);
        // |w| cos(angle): w . vector / |vector|, or |w| without an angle.
        const float along =
            lengths < kLeastLengthProduct ? GoalLength(w) : m3dV::Dot(w, goal.vector) * GoalLength(w) / lengths;
        // Refused whole, not cut to the limit: with limit 5 and a gain of 1 per step, 4.5 stays
        // 4.5. Motion against the vector gives a negative speed along it, which a limit of zero or
        // more never refuses.
        return along > goal.limit ? v : w;
    }
    m3dV direction{1.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    if (m3dV::Dot(v, v) >= kLeastDirectionSq) {
        speed = GoalLength(v);
        direction = v * (1.0f / speed);
    } else if (m3dV::Dot(goal.vector, goal.vector) >= kLeastDirectionSq) {
        direction = goal.vector * (1.0f / GoalLength(goal.vector));
    }
    const float step = GoalLength(goal.vector) * dt;
    const float gap = goal.limit - speed;
    // Landing on the limit once it is within one step stops the speed from swinging about it. With
    // step 2 and limit 5, a speed of 2 goes to 4, then to 5.
    const float next = std::fabs(gap) <= step ? goal.limit : speed + (gap > 0.0f ? step : -step);
    return direction * next;
}

void physSubmitGoalEnd(physBODY* body)
{
    if (body)
        physCMD::SubmitToBody(body->GetMirror(), new physCMD_GOAL_END());
}

void physBODY_STEP_CALLBACK::OnStep(float dt, float)
{
    physBODY_LINK* link = m_body ? static_cast<physBODY_LINK*>(m_body->getUserPointer()) : nullptr;
    if (!link)
        return;
    // Kind 0: a body of a physics object, the body its back pointer.
    physBODY* body = link->kind == 0 ? static_cast<physBODY*>(link->back) : nullptr;
    if (body && body->IsAnimDriven())
        return;
    CRITICAL hold;
    // Bullet gives a body this handle when it enters a world, so without one there is nothing to
    // step.
    if (m_body->getBroadphaseHandle() == nullptr)
        return;
    if (link->CountForces() > 0) {
        m_body->activate(true);
        // Bullet sums forces for the next step; over dt this is the impulse.
        m_body->applyCentralImpulse(GoalToBt(link->GetForce(0)) * btScalar(dt));
    }
    dsVECTOR<physVELOCITY_GOAL>& linear = link->LinearGoals();
    for (int32_t i = 0; i < linear.Count(); ++i) {
        physVELOCITY_GOAL& goal = linear[i];
        // Tested before the tick, so a goal with 0.01 left still acts for one whole step of 0.02
        // and counts as expired in the next.
        if (goal.remaining < 0.0f) {
            if (physTestBits(link->flags, physLINK_HELD)) {
                m_body->activate(true);
                m_body->setLinearVelocity(btVector3(0, 0, 0));
                physSubmitGoalEnd(body);
            }
            continue;
        }
        link->TickLinearGoal(i, dt);
        if (goal.damping > kLeastGoalDamping) {
            m_body->setDamping(goal.damping, m_body->getAngularDamping());
        } else {
            m_body->activate(true);
            m_body->setLinearVelocity(
                GoalToBt(physApplyVelocityGoal(goal, GoalFromBt(m_body->getLinearVelocity()), dt)));
        }
        // Only the first live goal acts; those after it are neither ticked nor tested for expiry
        // in this step.
        break;
    }
    for (int32_t i = 0; i < link->CountAngularGoals(); ++i) {
        if (!link->TickAngularGoal(i, dt))
            continue;
        // A disabled goal (the camera test turns main actions off) keeps its
        // time but neither wakes the body nor sets its spin.
        if (!(link->GetAngularGoal(i)->flags & physGOAL_ENABLED))
            continue;
        m_body->activate(true);
        // Each goal starts from the spin the one before it left, so their order matters.
        m_body->setAngularVelocity(
            GoalToBt(physApplyVelocityGoal(*link->GetAngularGoal(i), GoalFromBt(m_body->getAngularVelocity()), dt)));
    }
}
