// The constraints of a breakable's asset: their motors, enabling them by
// name, hinge friction, and the deactivation of the bodies; the engine's
// constraint listener.
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "engine/phys/phys_cmd.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"

namespace {

// The event the physics system hears for a body whose constraint changed.
constexpr int kConstraintChangedEvent = 1031;

// Deactivation mode of bodies that never sleep.
constexpr int32_t kNeverDeactivate = 3;

// Tells the physics system a body's constraints changed, while the body
// and the body set it was submitted to exist.
class physCMD_CONSTRAINT_EVENT : public physCMD {
public:
    explicit physCMD_CONSTRAINT_EVENT(physBODY* body) : m_body(body) {}
    void ApplyToSet(physBODY_SET* set) override
    {
        physBODY* body = m_body.Get();
        if (physSYSTEM* system = physGetSystem(); system && set && body)
            system->OnObjectEvent(body, kConstraintChangedEvent);
    }

private:
    dsWEAK_REF<physBODY> m_body;
};

// The breakable that lists the body, and the body's piece there (null
// when it is none).
physDESTRUCTIBLE* PieceOwnerOf(const btRigidBody& kit, physRIGID_OBJECT*& object, physBREAKABLE_BODY*& piece)
{
    object = physRigidObjectOf(&kit);
    piece = nullptr;
    auto* owner =
        object && object->GetOwner() ? dynamic_cast<physDESTRUCTIBLE*>(physGetBodySet(object->GetOwner())) : nullptr;
    if (owner)
        piece = owner->FindBreakable(object);
    return owner;
}

// One way round of a ball joint's two pieces, looked up once for all the
// broken records: the asset index of the first body in the first's
// breakable (system and body) and of the second in its own, and the shape
// each piece stands for.
struct physJOINT_PAIR {
    bool known = false;
    int32_t system = 0;
    int32_t indexA = 0;
    int32_t indexB = 0;
    const physBREAKABLE_BODY* pieceA = nullptr;
    const physBREAKABLE_BODY* pieceB = nullptr;
    int32_t shapeA = 0;
    int32_t shapeB = 0;
};

// The pair with a first: owner lists a, pieceB's breakable lists b.
physJOINT_PAIR LookUpPair(const physDESTRUCTIBLE& owner, const physRIGID_OBJECT& a, const physBREAKABLE_BODY& pieceA,
                          int32_t shapeA, const physRIGID_OBJECT& b, const physBREAKABLE_BODY& pieceB, int32_t shapeB)
{
    physJOINT_PAIR pair;
    int32_t systemB = 0;
    const physDESTRUCTIBLE* ownerB = pieceB.GetOwner();
    pair.known =
        owner.GetAssetIndex(&a, pair.system, pair.indexA) && ownerB && ownerB->GetAssetIndex(&b, systemB, pair.indexB);
    pair.pieceA = &pieceA;
    pair.pieceB = &pieceB;
    pair.shapeA = shapeA;
    pair.shapeB = shapeB;
    return pair;
}

// Whether the record names the two pieces (A first).
bool NamesPair(const physSNAPSHOT_BROKEN& record, const physJOINT_PAIR& pair)
{
    return pair.known && pair.system == record.system && pair.indexA == record.bodyA && pair.indexB == record.bodyB &&
           physValidateShapePath(*pair.pieceA->GetTree(), record.pathA, pair.shapeA) &&
           physValidateShapePath(*pair.pieceB->GetTree(), record.pathB, pair.shapeB);
}

// The engine's constraint listener: a breakable constraint that broke
// between two pieces is recorded in the breakable of the first (so that
// a restored game breaks it again), and both bodies' breakables hear their
// constraints changed; a ball joint (the joint of ragdolls and of
// flexibly joined pieces here) made between two pieces whose pair broke
// before is switched off at once.
class physENGINE_CONSTRAINT_LISTENER : public physCONSTRAINT_LISTENER {
public:
    void ConstraintAdded(btTypedConstraint& constraint, int32_t kind) override;
    void ConstraintBroken(btTypedConstraint& constraint) override;
};

}   // namespace

physCONSTRAINT_LISTENER* physEngineConstraintListener()
{
    static physENGINE_CONSTRAINT_LISTENER listener;
    return &listener;
}

void physENGINE_CONSTRAINT_LISTENER::ConstraintBroken(btTypedConstraint& constraint)
{
    physRIGID_OBJECT* objects[2] = {nullptr, nullptr};
    physBREAKABLE_BODY* pieces[2] = {nullptr, nullptr};
    physDESTRUCTIBLE* owners[2] = {nullptr, nullptr};
    const btRigidBody* bodies[2] = {&constraint.getRigidBodyA(), &constraint.getRigidBodyB()};
    for (int i = 0; i < 2; ++i) {
        owners[i] = PieceOwnerOf(*bodies[i], objects[i], pieces[i]);
        if (owners[i])
            owners[i]->NotifyConstraintChange(bodies[i]);
    }
    if (!pieces[0] || !pieces[1])
        return;
    physSNAPSHOT_BROKEN record;
    int32_t system = 0;
    owners[0]->GetAssetIndex(objects[0], record.system, record.bodyA);
    owners[1]->GetAssetIndex(objects[1], system, record.bodyB);
    record.pathA = physBuildShapePath(*pieces[0]->GetTree(), physPieceShapeOf(*pieces[0]));
    record.pathB = physBuildShapePath(*pieces[1]->GetTree(), physPieceShapeOf(*pieces[1]));
    owners[0]->AddBrokenConstraint(record);
}

void physENGINE_CONSTRAINT_LISTENER::ConstraintAdded(btTypedConstraint& constraint, int32_t kind)
{
    if (kind != physCONSTRAINT_BALL)
        return;
    physRIGID_OBJECT* a = nullptr;
    physRIGID_OBJECT* b = nullptr;
    physBREAKABLE_BODY* pieceA = nullptr;
    physBREAKABLE_BODY* pieceB = nullptr;
    physDESTRUCTIBLE* owner = PieceOwnerOf(constraint.getRigidBodyA(), a, pieceA);
    PieceOwnerOf(constraint.getRigidBodyB(), b, pieceB);
    if (!owner || !pieceA || !pieceB)
        return;
    const std::vector<physSNAPSHOT_BROKEN>& broken = owner->GetBrokenConstraints();
    if (!broken.empty()) {
        // Either way round: the pieces of a restore are made in another
        // order than those of the break.
        const int32_t shapeA = physPieceShapeOf(*pieceA);
        const int32_t shapeB = physPieceShapeOf(*pieceB);
        const physJOINT_PAIR forward = LookUpPair(*owner, *a, *pieceA, shapeA, *b, *pieceB, shapeB);
        const physJOINT_PAIR backward = LookUpPair(*owner, *b, *pieceB, shapeB, *a, *pieceA, shapeA);
        for (const physSNAPSHOT_BROKEN& record : broken)
            if (NamesPair(record, forward) || NamesPair(record, backward)) {
                constraint.setEnabled(false);
                return;
            }
    }
    a->UpdateCollisionFilter();
    b->UpdateCollisionFilter();
}

// The spring-damper drive of a motorised constraint: each substep the
// relative rotation of body B in A's frame is pulled back toward the one
// it had when the motor was made, by the spring constant times the angle
// and the damping times the relative angular velocity. The step is taken
// implicitly along the direction of that pull (the relative spin it
// leaves solves the spring-damper over the step), so a stiff spring on
// light bodies stays stable; the two bodies take opposite torque impulses
// (a fixed body or the world none).
class physSPRING_MOTOR : public btActionInterface {
public:
    // handle: the constraint's, which the breakable keeps longer than the
    // drive; a constraint gone or out of the world is not driven.
    physSPRING_MOTOR(const physCONSTRAINT* handle, const btTypedConstraint& constraint, float spring, float damping)
        : m_handle(handle), m_spring(spring), m_damping(damping), m_rest(Relative(constraint))
    {
    }
    void updateAction(btCollisionWorld* world, btScalar dt) override
    {
        (void)world;
        btTypedConstraint* constraint = m_handle->GetInstance();
        if (!constraint || !constraint->isEnabled())
            return;
        btRigidBody& a = constraint->getRigidBodyA();
        btRigidBody& b = constraint->getRigidBodyB();
        // The rotation left to undo as a rotation vector in world space.
        const btQuaternion error = Relative(*constraint) * m_rest.inverse();
        btScalar angle = error.getAngle();
        if (angle > SIMD_PI)
            angle -= SIMD_2_PI;
        const btVector3 offset = std::fabs(angle) > btScalar(1e-6)
                                     ? a.getWorldTransform().getBasis() * error.getAxis() * angle
                                     : btVector3(0, 0, 0);
        const btVector3 spin = b.getAngularVelocity() - a.getAngularVelocity();
        btVector3 direction = offset * m_spring + spin * m_damping;
        if (direction.length2() < btScalar(1e-12))
            return;
        direction.normalize();
        const btScalar inverseInertia = direction.dot(a.getInvInertiaTensorWorld() * direction) +
                                        direction.dot(b.getInvInertiaTensorWorld() * direction);
        if (inverseInertia <= btScalar(0))
            return;
        const btScalar inertia = 1 / inverseInertia;
        const btScalar x = offset.dot(direction);
        const btScalar v = spin.dot(direction);
        const btScalar k = m_spring / inertia;
        const btScalar c = m_damping / inertia;
        const btScalar after = (v - dt * k * x) / (1 + dt * c + dt * dt * k);
        const btVector3 impulse = direction * (inertia * (after - v));
        a.activate(true);
        b.activate(true);
        b.applyTorqueImpulse(impulse);
        a.applyTorqueImpulse(-impulse);
    }
    void debugDraw(btIDebugDraw* drawer) override { (void)drawer; }

private:
    // B's rotation in A's frame.
    static btQuaternion Relative(const btTypedConstraint& c)
    {
        return c.getRigidBodyA().getOrientation().inverse() * c.getRigidBodyB().getOrientation();
    }

    const physCONSTRAINT* m_handle;
    btScalar m_spring;
    btScalar m_damping;
    btQuaternion m_rest;
};

int32_t physConstraintTypeOf(uint8_t assetKind)
{
    switch (assetKind) {
    case physASSET_BALL_AND_SOCKET: return physCONSTRAINT_TYPE_BALLANDSOCKET;
    case physASSET_HINGE: return physCONSTRAINT_TYPE_HINGE;
    case physASSET_LIMITED_HINGE: return physCONSTRAINT_TYPE_LIMITEDHINGE;
    case physASSET_RAGDOLL_JOINT: return physCONSTRAINT_TYPE_RAGDOLL;
    case physASSET_FIXED: return physCONSTRAINT_TYPE_FIXED;
    default: return physCONSTRAINT_TYPE_GENERIC;
    }
}

physASSET_MOTOR physCloneSpringMotor(const physASSET_MOTOR& motor, float spring, float damping)
{
    if (motor.kind != physASSET_MOTOR_SPRING_DAMPER)
        return physASSET_MOTOR();
    physASSET_MOTOR clone = motor;
    clone.spring = spring;
    clone.damping = damping;
    return clone;
}

physDESTRUCTIBLE::CONSTRAINT::CONSTRAINT() = default;
physDESTRUCTIBLE::CONSTRAINT::CONSTRAINT(CONSTRAINT&&) noexcept = default;
physDESTRUCTIBLE::CONSTRAINT& physDESTRUCTIBLE::CONSTRAINT::operator=(CONSTRAINT&&) noexcept = default;
physDESTRUCTIBLE::CONSTRAINT::~CONSTRAINT() = default;

void physDESTRUCTIBLE::MotorizeConstraint(CONSTRAINT& c)
{
    if (!c.source)
        return;
    bool on = false;
    switch (c.source->kind) {
    case physASSET_LIMITED_HINGE:
        c.motors[0] = physCloneSpringMotor(c.source->motors[0], physMOTOR_SPRING, physMOTOR_DAMPING);
        on = c.motors[0].kind != physASSET_MOTOR_NONE;
        break;
    case physASSET_RAGDOLL_JOINT:
        for (int32_t m = 0; m < physASSET_MOTORS; ++m) {
            if (c.source->motors[m].kind == physASSET_MOTOR_NONE)
                continue;
            c.motors[m] = physCloneSpringMotor(c.source->motors[m], physMOTOR_SPRING, physMOTOR_DAMPING);
            on = true;
        }
        break;
    default: break;
    }
    btTypedConstraint* kit = c.handle ? c.handle->GetInstance() : nullptr;
    if (!on || !kit || !m_system || !m_system->GetKitWorld())
        return;
    c.drive = std::make_unique<physSPRING_MOTOR>(c.handle.get(), *kit, physMOTOR_SPRING, physMOTOR_DAMPING);
    m_system->GetKitWorld()->GetBulletWorld()->addAction(c.drive.get());
}

void physDESTRUCTIBLE::StopDrives()
{
    for (CONSTRAINT& c : m_constraints)
        if (c.drive && m_system && m_system->GetKitWorld())
            m_system->GetKitWorld()->GetBulletWorld()->removeAction(c.drive.get());
}

bool physDESTRUCTIBLE::IsMotorized(int32_t k) const
{
    return k >= 0 && k < CountConstraints() && m_constraints[size_t(k)].drive != nullptr;
}

const physASSET_MOTOR* physDESTRUCTIBLE::GetMotor(int32_t k, int32_t m) const
{
    if (k < 0 || k >= CountConstraints() || m < 0 || m >= physASSET_MOTORS)
        return nullptr;
    return &m_constraints[size_t(k)].motors[m];
}

bool physDESTRUCTIBLE::IsConstraintEnabled(int32_t k) const
{
    return k >= 0 && k < CountConstraints() && m_constraints[size_t(k)].enabled &&
           !m_constraints[size_t(k)].handle->IsEmpty();
}

void physDESTRUCTIBLE::EnableConstraintByName(const std::string& name, bool enable)
{
    for (CONSTRAINT& c : m_constraints) {
        if (!c.source || !c.handle->GetInstance() || c.source->name != name || c.enabled == enable)
            continue;
        SetConstraintEnabled(c, enable);
        return;
    }
}

void physDESTRUCTIBLE::SetConstraintEnabled(CONSTRAINT& c, bool enable)
{
    btTypedConstraint* kit = c.handle->GetInstance();
    if (!kit) {
        // Gone with one of its bodies: never in the world again.
        c.enabled = false;
        c.inWorld = false;
        return;
    }
    if (c.enabled == enable || !m_system || !m_system->GetKitWorld())
        return;
    btDiscreteDynamicsWorld* world = m_system->GetKitWorld()->GetBulletWorld();
    // Out of the world it is switched off too, so that nothing acting
    // for it (a limited hinge's spring, a drive) pulls on its bodies.
    kit->setEnabled(enable);
    // The world keeps a constraint added twice twice: it goes in only
    // when it is not there.
    if (enable != c.inWorld) {
        if (enable)
            world->addConstraint(kit, true);
        else
            world->removeConstraint(kit);
        c.inWorld = enable;
    }
    c.enabled = enable;
    for (btRigidBody* body : {&kit->getRigidBodyA(), &kit->getRigidBodyB()}) {
        NotifyConstraintChange(body);
        if (body != &btTypedConstraint::getFixedBody() && body->getBroadphaseHandle())
            world->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(body->getBroadphaseHandle(),
                                                                                   world->getDispatcher());
    }
}

void physDESTRUCTIBLE::NotifyConstraintChange(const btRigidBody* body) const
{
    if (!body || body == &btTypedConstraint::getFixedBody() || !m_system)
        return;
    auto* link = static_cast<physBODY_LINK*>(body->getUserPointer());
    physBODY_SET* set = link && link->GetOwner() ? physGetBodySet(link->GetOwner()) : nullptr;
    if (!link || link->kind != 0 || !link->back || !set)
        return;
    auto* object = static_cast<physRIGID_OBJECT*>(link->back);
    object->UpdateCollisionFilter();
    // The body's own breakable hears it, applied with its other operations.
    physCMD::SubmitToSet(set, new physCMD_CONSTRAINT_EVENT(object));
}

int32_t physDESTRUCTIBLE::SetHingeFriction(const std::string& name, float value)
{
    for (CONSTRAINT& c : m_constraints) {
        if (!c.source || c.source->name != name)
            continue;
        btTypedConstraint* kit = c.handle->GetInstance();
        if (!kit)
            return 0;
        const int32_t type = physConstraintTypeOf(c.source->kind);
        if (type == physCONSTRAINT_TYPE_LIMITEDHINGE) {
            // Friction is a motor holding the hinge still with at most
            // that torque over a nominal substep.
            auto* hinge = static_cast<btHingeConstraint*>(kit);
            c.friction = value;
            hinge->enableAngularMotor(value > 0.0f, 0.0f, value * physNOMINAL_SUBSTEP);
        }
        return type;
    }
    return -1;
}

void physDESTRUCTIBLE::SetDeactivation(int32_t mode)
{
    for (const RECORD& r : m_records) {
        btRigidBody* kit = r.object ? r.object->GetKitBody() : nullptr;
        if (!kit)
            continue;
        if (mode == kNeverDeactivate)
            kit->forceActivationState(DISABLE_DEACTIVATION);
        else if (kit->getActivationState() == DISABLE_DEACTIVATION)
            kit->forceActivationState(ACTIVE_TAG);
    }
}
