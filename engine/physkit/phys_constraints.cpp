/*
 * Builds Bullet constraints from a description and a pair of bodies and keeps them in a set until
 * they are destroyed, break or lose a body. The physSYSTEM_HK calls forward to that set, whose
 * Create finds the bodies, builds the joint, adds it to the world and returns a handle with a weak
 * reference to the entry. Removal goes through RemoveAt, which takes spring and constraint out of
 * the world before the set lets go of them. BeforeStep and RemoveBroken must enclose a substep,
 * since a break is recognised by the enabled state changing between them.
 */
#include "engine/physkit/phys_constraints.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"

// The limited hinge's spring back to its rest angle, on body A: each step,
// unless the hinge angle v is below 0.001 in size, the torque
// g = (A's angular velocity along the axis) x damping + strength x v about
// the hinge axis for the step's length, turned against v so that A goes
// back toward the rest angle (Bullet's angle grows as A turns about the
// axis).
class physHingeSpringAction : public btActionInterface {
public:
    physHingeSpringAction(btHingeConstraint* hinge, const btVector3& axisInA) : m_hinge(hinge), m_axisInA(axisInA) {}

    void updateAction(btCollisionWorld* world, btScalar dt) override
    {
        (void)world;
        // A hinge switched off or taken out of the world pulls nothing.
        if (!m_hinge->isEnabled())
            return;
        const btScalar v = m_hinge->getHingeAngle();
        if (std::fabs(v) < btScalar(0.001))
            return;
        btRigidBody& a = m_hinge->getRigidBodyA();
        // The axis is stored in A's frame and turned into world space each time, so it follows the
        // body.
        const btVector3 axis = a.getWorldTransform().getBasis() * m_axisInA;
        // At an angle of 0.1 with no damping g is 1500 x 0.1 = 150; over a step of 1/60 s the
        // impulse is -2.5 about the axis.
        const btScalar g = a.getAngularVelocity().dot(axis) * btScalar(DAMPING) + btScalar(STRENGTH) * v;
        // A sleeping body would not be moved by the impulse, so it is woken first.
        a.activate(true);
        a.applyTorqueImpulse(axis * (-g * dt));
    }
    void debugDraw(btIDebugDraw* drawer) override { (void)drawer; }

    static constexpr float STRENGTH = 1500.0f;
    static constexpr float DAMPING = 0.0f;

private:
    btHingeConstraint* m_hinge;
    btVector3 m_axisInA;
};

// What the set shares with its handles: the set holds the strong reference, a handle a weak one.
// The spring points at the hinge owned by constraint, and being declared after it is destroyed
// first.
struct physCONSTRAINT::ENTRY {
    std::unique_ptr<btTypedConstraint> constraint;
    std::unique_ptr<physHingeSpringAction> spring;
    bool breakable = false;
    // Enabled when the substep began: one Bullet disabled during it broke.
    bool enabledBefore = true;
};

namespace {

// The limited hinge's range about its rest angle.
constexpr btScalar kHingeLimit = btScalar(SIMD_HALF_PI);
// The generic kind's slack along the up axis and about the third axis.
constexpr btScalar kGenericSlack = btScalar(0.01);

btRigidBody* KitBody(physRIGID_OBJECT* object) { return object ? object->GetKitBody() : nullptr; }

btRigidBody* BoneBody(const physRAGDOLL* ragdoll, const char* bone)
{
    return ragdoll ? ragdoll->FindBoneBody(bone) : nullptr;
}

// A frame at the world-space pivot with world axes, in the body's frame.
btTransform WorldFrameIn(const btRigidBody& body, const btVector3& pivot)
{
    btTransform frame;
    frame.setIdentity();
    frame.setOrigin(pivot);
    return body.getWorldTransform().inverse() * frame;
}

}   // namespace

btTypedConstraint* physCONSTRAINT::GetInstance() const
{
    // The lock lasts only for this call, so the returned pointer does not keep the constraint
    // alive.
    const std::shared_ptr<ENTRY> entry = m_entry.lock();
    return entry ? entry->constraint.get() : nullptr;
}

void physFixedJointData::SetFromTransforms(const btTransform& a, const btTransform& b)
{
    // With A at x = 5 and B at x = 2, both unrotated, A lies at x = 3 in B's frame and pivotB is
    // (3, 0, 0).
    const btTransform inB = b.inverse() * a;
    pivotB = physFromKit(inB.getOrigin());
    for (int row = 0; row < 3; ++row)
        basisB[row] = physFromKit(inB.getBasis().getRow(row));
}

btTransform physFixedJointData::GetFrameInB() const
{
    // btMatrix3x3 takes its elements row by row, matching the rows stored by SetFromTransforms.
    const btMatrix3x3 basis(basisB[0].x, basisB[0].y, basisB[0].z, basisB[1].x, basisB[1].y, basisB[1].z, basisB[2].x,
                            basisB[2].y, basisB[2].z);
    return btTransform(basis, physToKit(pivotB));
}

physCONSTRAINT_SET::physCONSTRAINT_SET(btDiscreteDynamicsWorld* world) : m_world(world) {}

physCONSTRAINT_SET::~physCONSTRAINT_SET()
{
    // The constraints are taken out of the world here, so the world must outlive the set.
    while (!m_entries.empty())
        RemoveAt(m_entries.size() - 1);
}

physCONSTRAINT* physCONSTRAINT_SET::Create(const physCONSTRAINT_DESC& desc, const physBODY_PAIR& pair,
                                           const m3dV* pivotOverride)
{
    if (desc.kind < physCONSTRAINT_BALL || desc.kind > physCONSTRAINT_GENERIC)
        return nullptr;
    if (!physIsFinite(desc.pivot) || !physIsFinite(desc.axis) || (pivotOverride && !physIsFinite(*pivotOverride)))
        return nullptr;
    btRigidBody* a = nullptr;
    btRigidBody* b = nullptr;
    switch (pair.kind) {
    case physPAIR_BONES:
        a = BoneBody(pair.firstRagdoll, pair.bone);
        b = BoneBody(pair.secondRagdoll, pair.bone);
        break;
    case physPAIR_BONE_BODY:
        a = BoneBody(pair.firstRagdoll, pair.bone);
        b = KitBody(pair.second);
        break;
    case physPAIR_BODIES:
        a = KitBody(pair.first);
        b = KitBody(pair.second);
        break;
    default: return nullptr;
    }
    // One real body is enough; a missing one is replaced below by Bullet's shared fixed body,
    // which stands for the world.
    if (!a && !b)
        return nullptr;
    // Remembered before the replacement, so that the limited hinge does not change the damping of
    // the shared fixed body.
    const bool realA = a != nullptr;
    if (!a)
        a = &btTypedConstraint::getFixedBody();
    if (!b)
        b = &btTypedConstraint::getFixedBody();
    const btTransform& ta = a->getWorldTransform();
    const btTransform& tb = b->getWorldTransform();
    const btVector3 pivot = physToKit(desc.pivot);
    btVector3 axis = physToKit(desc.axis);
    const bool hinge = desc.kind == physCONSTRAINT_HINGE || desc.kind == physCONSTRAINT_LIMITED_HINGE;
    if (hinge) {
        // Normalizing a zero axis would divide by zero. The limit is on the squared length, so
        // axes shorter than 1e-6 are refused; the other kinds do not use the axis.
        if (axis.length2() < btScalar(1e-12))
            return nullptr;
        axis.normalize();
    }

    auto entry = std::make_shared<physCONSTRAINT::ENTRY>();
    switch (desc.kind) {
    case physCONSTRAINT_BALL: {
        // The override moves the pivot on the first body only. When it differs from the
        // description's pivot, the two points start apart and the solver pulls them together.
        const btVector3 pivotA = pivotOverride ? physToKit(*pivotOverride) : pivot;
        entry->constraint =
            std::make_unique<btPoint2PointConstraint>(*a, *b, ta.inverse() * pivotA, tb.inverse() * pivot);
        break;
    }
    case physCONSTRAINT_HINGE:
    case physCONSTRAINT_LIMITED_HINGE: {
        // For a rotation the transpose is the inverse. Directions need only this, while the pivots
        // go through the whole inverse transform.
        const btVector3 axisInA = ta.getBasis().transpose() * axis;
        auto h = std::make_unique<btHingeConstraint>(*a, *b, ta.inverse() * pivot, tb.inverse() * pivot, axisInA,
                                                     tb.getBasis().transpose() * axis);
        if (desc.kind == physCONSTRAINT_LIMITED_HINGE) {
            h->setLimit(-kHingeLimit, kHingeLimit);
            entry->spring = std::make_unique<physHingeSpringAction>(h.get(), axisInA);
            // Full linear damping makes Bullet take away all of A's linear velocity when it
            // applies damping; the angular value is passed back unchanged.
            if (realA)
                a->setDamping(btScalar(1.0), a->getAngularDamping());
        }
        entry->constraint = std::move(h);
        break;
    }
    case physCONSTRAINT_WELD: {
        physFixedJointData data;
        data.SetFromTransforms(ta, tb);
        // Frame A is A's own origin and frame B is A's pose seen from B, so the two coincide at
        // creation and the weld starts without an error to correct.
        entry->constraint = std::make_unique<btFixedConstraint>(*a, *b, btTransform::getIdentity(), data.GetFrameInB());
        break;
    }
    // Only the generic kind gets here, because the range check at the top refused unknown kinds.
    default: {
        auto g =
            std::make_unique<btGeneric6DofConstraint>(*a, *b, WorldFrameIn(*a, pivot), WorldFrameIn(*b, pivot), true);
        // Equal lower and upper limits lock an axis: x and z cannot slide, y may move from 0 to
        // 0.01, and only the turn about z has play, 0.01 radians each way. The limits are measured
        // in frame A.
        g->setLinearLowerLimit(btVector3(0, 0, 0));
        g->setLinearUpperLimit(btVector3(0, kGenericSlack, 0));
        g->setAngularLowerLimit(btVector3(0, 0, -kGenericSlack));
        g->setAngularUpperLimit(btVector3(0, 0, kGenericSlack));
        entry->constraint = std::move(g);
        break;
    }
    }
    if ((desc.flags & physCONSTRAINT_BREAKABLE) != 0 && desc.kind != physCONSTRAINT_LIMITED_HINGE) {
        // Bullet only disables a constraint that exceeds its threshold and leaves it in the world;
        // RemoveBroken looks for that state.
        entry->constraint->setBreakingImpulseThreshold(btScalar(physCONSTRAINT_BREAK_IMPULSE));
        entry->breakable = true;
    }
    // The two bodies keep references to the constraint (which
    // physBODY::SetConstraintsActive walks and a body's deletion uses to
    // remove its constraints); joined bodies no longer collide.
    m_world->addConstraint(entry->constraint.get(), true);
    if (entry->spring)
        m_world->addAction(entry->spring.get());
    m_entries.push_back(entry);
    // The listener hears of the constraint once it is in both the world and the set.
    if (m_listener)
        m_listener->ConstraintAdded(*entry->constraint, desc.kind);
    return new physCONSTRAINT(entry);
}

void physCONSTRAINT_SET::RemoveAt(size_t index)
{
    physCONSTRAINT::ENTRY& entry = *m_entries[index];
    // The spring goes first because it works on the hinge that is removed next.
    if (entry.spring)
        m_world->removeAction(entry.spring.get());
    m_world->removeConstraint(entry.constraint.get());
    // The last entry fills the gap: removing index 1 of 4 moves entry 3 there. Order is not kept,
    // so loops that remove must run backwards, where the moved entry has already been looked at.
    m_entries[index] = std::move(m_entries.back());
    m_entries.pop_back();
}

void physCONSTRAINT_SET::Destroy(physCONSTRAINT* handle)
{
    if (!handle)
        return;
    const std::shared_ptr<physCONSTRAINT::ENTRY> entry = handle->m_entry.lock();
    if (!entry)
        return;
    // The entry is matched by identity, so a handle made by another set finds nothing here and
    // changes nothing.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i] == entry) {
            RemoveAt(i);
            return;
        }
    }
}

void physCONSTRAINT_SET::RemoveBody(const btRigidBody* body)
{
    for (size_t i = m_entries.size(); i-- > 0;) {
        const btTypedConstraint& c = *m_entries[i]->constraint;
        if (&c.getRigidBodyA() == body || &c.getRigidBodyB() == body)
            RemoveAt(i);
    }
}

void physCONSTRAINT_SET::BeforeStep()
{
    for (const auto& entry : m_entries)
        entry->enabledBefore = entry->constraint->isEnabled();
}

int physCONSTRAINT_SET::RemoveBroken()
{
    int removed = 0;
    for (size_t i = m_entries.size(); i-- > 0;) {
        const physCONSTRAINT::ENTRY& entry = *m_entries[i];
        // All three conditions are needed: a constraint already off before the substep did not
        // break in it, and one not marked breakable stays even when disabled.
        if (entry.breakable && entry.enabledBefore && !entry.constraint->isEnabled()) {
            // Told before RemoveAt, while the constraint still exists.
            if (m_listener)
                m_listener->ConstraintBroken(*entry.constraint);
            RemoveAt(i);
            ++removed;
        }
    }
    return removed;
}

physCONSTRAINT* physSYSTEM_HK::CreateConstraint(const void* desc, physRIGID_OBJECT* const* bodies, const m3dV* pivot)
{
    if (!desc)
        return nullptr;
    // The pair kind stays at its default, two rigid bodies, so bodies must point at two entries,
    // either of which may be null. Without bodies both are null and Create returns null.
    physBODY_PAIR pair;
    if (bodies) {
        pair.first = bodies[0];
        pair.second = bodies[1];
    }
    return CreatePairConstraint(*static_cast<const physCONSTRAINT_DESC*>(desc), pair, pivot);
}

physCONSTRAINT* physSYSTEM_HK::CreatePairConstraint(const physCONSTRAINT_DESC& desc, const physBODY_PAIR& pair,
                                                    const m3dV* pivot)
{
    return m_world ? m_world->GetConstraints().Create(desc, pair, pivot) : nullptr;
}

void physSYSTEM_HK::DestroyConstraint(physCONSTRAINT* constraint)
{
    if (m_world)
        m_world->GetConstraints().Destroy(constraint);
}
