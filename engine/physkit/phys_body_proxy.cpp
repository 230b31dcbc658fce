#include "engine/physkit/phys_body_proxy.h"

#include <btBulletDynamicsCommon.h>

#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/m3d/m3d_rand.h"
#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_pair_rules.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_world.h"

namespace {

// A velocity write closer than this per component changes nothing.
constexpr float kSameVelocity = 1e-6f;
// The least speed limit of a clamp.
constexpr float kLeastLimit = 0.0001f;
// The drive to the owner's target transform.
constexpr float kTargetFactor = 5.0f;
constexpr float kTargetMaxAcceleration = 100000.0f;
// Soft keyframing.
constexpr float kSoftMaxAcceleration = 10000.0f;
constexpr float kMaxDistance = 100.0f;
// At the target: positions within this squared distance, first and
// second axes at least this aligned.
constexpr float kAtTargetDistanceSq = 1e-12f;
constexpr float kAtTargetAxisDot = 0.999999f;

btVector3 ToBt(const m3dV& v) { return btVector3(v.x, v.y, v.z); }

m3dV FromBt(const btVector3& v) { return m3dV{float(v.x()), float(v.y()), float(v.z())}; }

btTransform ToBt(const m3dMATR& m) { return physToKit(m); }

void FromBt(const btTransform& t, m3dMATR& out) { physFromKit(t, out); }

bool SameVelocity(const btVector3& a, const m3dV& b)
{
    return std::fabs(float(a.x()) - b.x) <= kSameVelocity && std::fabs(float(a.y()) - b.y) <= kSameVelocity &&
           std::fabs(float(a.z()) - b.z) <= kSameVelocity;
}

// v limited to length limit.
btVector3 Limited(const btVector3& v, float limit)
{
    const btScalar length = v.length();
    return length > limit ? v * (limit / length) : v;
}

// The velocity change that drives the current velocity towards the one
// that closes `error` (a distance or a rotation vector): the wanted
// velocity is error x positionFactor, the step closes velocityFactor x dt
// of the gap (at most all of it), and the acceleration stays within
// maxAcceleration.
btVector3 Drive(const btVector3& error, const btVector3& velocity, float positionFactor, float velocityFactor,
                float maxAcceleration, float dt)
{
    const btVector3 wanted = error * positionFactor;
    const btVector3 change = (wanted - velocity) * std::min(1.0f, velocityFactor * dt);
    return velocity + Limited(change, maxAcceleration * dt);
}

// The float of the upper 16 bits, and back.
uint16_t UpperBits(float x)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return uint16_t(bits >> 16);
}

float FromUpperBits(uint16_t upper)
{
    const uint32_t bits = uint32_t(upper) << 16;
    float x = 0.0f;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

}   // namespace

m3dV physVELOCITY_PROBE::Probe(const m3dV& p, const m3dV& d) const
{
    const btVector3 arm = ToBt(p) - m_body->getCenterOfMassPosition();
    const btVector3 reference = ToBt(m_referenceLinear) + ToBt(m_referenceAngular).cross(arm);
    const btVector3 own = m_body->getLinearVelocity() + m_body->getAngularVelocity().cross(arm);
    const btVector3 direction = ToBt(d);
    return FromBt(reference + direction * direction.dot(own - reference));
}

physFORCE_FIELD::~physFORCE_FIELD() { Destroy(); }

physBODY_PROXY::physBODY_PROXY(physBODY* owner, btRigidBody* body, physKIT_WORLD* world)
    : m_owner(owner), m_body(body), m_world(world)
{
    m_dynamicInverseMass = float(body->getInvMass());
    const btVector3 inertia = body->getInvInertiaDiagLocal();
    for (int i = 0; i < 3; ++i)
        m_movingInverseInertia[i] = float(inertia[i]);
    const int32_t kind = owner ? owner->GetQualityKind() : 1;
    SetQuality(kind >= 0 && kind <= 2 ? 2 + 2 * kind : 4);
}

bool physBODY_PROXY::IsInWorld() const { return m_world && m_body->getWorldArrayIndex() >= 0; }

void physBODY_PROXY::Activate()
{
    if (IsInWorld() && !IsFixed())
        m_body->activate(true);
}

void physBODY_PROXY::Deactivate()
{
    if (IsInWorld() && !IsFixed())
        m_body->setActivationState(WANTS_DEACTIVATION);
}

bool physBODY_PROXY::IsActive() const { return m_body->isActive(); }

void physBODY_PROXY::ApplyForce(const m3dV& force, float dt)
{
    Activate();
    // Bullet sums forces for the next step; over dt this is the impulse.
    m_body->applyCentralImpulse(ToBt(force) * dt);
}

void physBODY_PROXY::ApplyFieldForce(dsWEAK_REF<physFORCE_FIELD>& field, float dt)
{
    physFORCE_FIELD* source = field.Get();
    field.Set(nullptr);
    if (!source)
        return;
    const physBODY_MIRROR* mirror = m_owner ? m_owner->GetMirror() : nullptr;
    m3dV mirroredLinear{0.0f, 0.0f, 0.0f};
    m3dV mirroredAngular{0.0f, 0.0f, 0.0f};
    if (mirror) {
        mirror->GetLinearVelocity(mirroredLinear);
        mirror->GetAngularVelocity(mirroredAngular);
    }
    const physVELOCITY_PROBE probe(mirroredLinear, mirroredAngular, m_body);
    m3dV force, point;
    if (!source->ComputeForce(probe, dt, force, point))
        return;
    Activate();
    // Bullet sums forces for the next step; over dt this is the impulse.
    m_body->applyImpulse(ToBt(force) * dt, ToBt(point) - m_body->getCenterOfMassPosition());
    m3dV linear, angular;
    GetLinearVelocity(linear);
    GetAngularVelocity(angular);
    if (source->AdjustVelocities(linear, angular)) {
        SetLinearVelocity(linear);
        SetAngularVelocity(angular);
    }
}

void physBODY_PROXY::ApplyPointImpulse(const m3dV& impulse, const m3dV& point)
{
    Activate();
    m_body->applyImpulse(ToBt(impulse), ToBt(point) - m_body->getCenterOfMassPosition());
}

void physBODY_PROXY::ApplyLinearImpulse(const m3dV& impulse)
{
    Activate();
    m_body->applyCentralImpulse(ToBt(impulse));
}

void physBODY_PROXY::GetLinearVelocity(m3dV& out) const { out = FromBt(m_body->getLinearVelocity()); }

void physBODY_PROXY::GetAngularVelocity(m3dV& out) const { out = FromBt(m_body->getAngularVelocity()); }

void physBODY_PROXY::SetLinearVelocity(const m3dV& v)
{
    if (SameVelocity(m_body->getLinearVelocity(), v))
        return;
    Activate();
    m_body->setLinearVelocity(ToBt(v));
}

void physBODY_PROXY::SetAngularVelocity(const m3dV& v)
{
    if (SameVelocity(m_body->getAngularVelocity(), v))
        return;
    Activate();
    m_body->setAngularVelocity(ToBt(v));
}

void physBODY_PROXY::SetLinearDamping(float x) { m_body->setDamping(x, m_body->getAngularDamping()); }

void physBODY_PROXY::SetAngularDamping(float x) { m_body->setDamping(m_body->getLinearDamping(), x); }

float physBODY_PROXY::GetLinearDamping() const { return float(m_body->getLinearDamping()); }

float physBODY_PROXY::GetAngularDamping() const { return float(m_body->getAngularDamping()); }

btTransform physBODY_PROXY::ToKitFrame(const m3dMATR& transform) const
{
    return ToBt(transform) * btTransform(btQuaternion::getIdentity(), ToBt(m_centre));
}

void physBODY_PROXY::FromKitFrame(const btTransform& kit, m3dMATR& out) const
{
    FromBt(kit * btTransform(btQuaternion::getIdentity(), -ToBt(m_centre)), out);
}

void physBODY_PROXY::KeyframeTo(const m3dMATR& target, const physKEYFRAME_SETTINGS& settings, float dt)
{
    if (!(dt > 0.0f))
        return;
    const btTransform to = ToKitFrame(target);
    const btTransform& from = m_body->getWorldTransform();
    // A body farther away than a soft drive may pull it is moved as a
    // hard keyframe would move it.
    if ((settings.flags & 0x01) || (to.getOrigin() - from.getOrigin()).length() > kMaxDistance) {
        Activate();
        if (m_body->isKinematicObject()) {
            // Bullet takes a kinematic body's velocities from its move
            // over the next step.
            m_body->setWorldTransform(to);
            return;
        }
        btVector3 linear, angular;
        btTransformUtil::calculateVelocity(from, to, dt, linear, angular);
        m_body->setLinearVelocity(linear);
        m_body->setAngularVelocity(angular);
        return;
    }
    btVector3 distance, angle;
    btTransformUtil::calculateVelocity(from, to, 1.0f, distance, angle);
    Activate();
    m_body->setLinearVelocity(Drive(distance, m_body->getLinearVelocity(), settings.linearPosition,
                                    settings.linearVelocity, kSoftMaxAcceleration, dt));
    m_body->setAngularVelocity(Drive(angle, m_body->getAngularVelocity(), settings.angularPosition,
                                     settings.angularVelocity, kSoftMaxAcceleration, dt));
}

void physBODY_PROXY::KeyframeToTarget(float dt)
{
    const m3dMATR* target = m_owner ? m_owner->GetTargetTransform() : nullptr;
    const btTransform& now = m_body->getWorldTransform();
    bool atTarget = target == nullptr;
    if (target) {
        const btTransform to = ToKitFrame(*target);
        atTarget = (to.getOrigin() - now.getOrigin()).length2() <= kAtTargetDistanceSq &&
                   to.getBasis().getColumn(0).dot(now.getBasis().getColumn(0)) >= kAtTargetAxisDot &&
                   to.getBasis().getColumn(1).dot(now.getBasis().getColumn(1)) >= kAtTargetAxisDot;
    }
    if (atTarget || !(dt > 0.0f)) {
        SetLinearVelocity(m3dV{0.0f, 0.0f, 0.0f});
        SetAngularVelocity(m3dV{0.0f, 0.0f, 0.0f});
        return;
    }
    btVector3 distance, angle;
    btTransformUtil::calculateVelocity(now, ToKitFrame(*target), 1.0f, distance, angle);
    Activate();
    m_body->setLinearVelocity(
        Drive(distance, m_body->getLinearVelocity(), kTargetFactor, kTargetFactor, kTargetMaxAcceleration, dt));
    m_body->setAngularVelocity(
        Drive(angle, m_body->getAngularVelocity(), kTargetFactor, kTargetFactor, kTargetMaxAcceleration, dt));
}

void physBODY_PROXY::ClampVelocities()
{
    const float linearLimit = std::max(m_owner ? m_owner->GetMaxLinearSpeed() : 0.0f, kLeastLimit);
    const float angularLimit = std::max(m_owner ? m_owner->GetMaxAngularSpeed() : 0.0f, kLeastLimit);
    const btVector3 linear = m_body->getLinearVelocity();
    if (linear.length() > linearLimit) {
        Activate();
        m_body->setLinearVelocity(Limited(linear, linearLimit));
    }
    const btVector3 angular = m_body->getAngularVelocity();
    if (angular.length() > angularLimit) {
        Activate();
        m_body->setAngularVelocity(Limited(angular, angularLimit));
    }
}

float physBODY_PROXY::GetInverseMass() const { return float(m_body->getInvMass()); }

void physBODY_PROXY::SetTransform(const m3dMATR& transform)
{
    const btTransform t = ToKitFrame(transform);
    m_body->setWorldTransform(t);
    m_body->setInterpolationWorldTransform(t);
}

void physBODY_PROXY::GetTransform(m3dMATR& out) const { FromKitFrame(m_body->getWorldTransform(), out); }

void physBODY_PROXY::GetStepTransform(m3dMATR& out) const
{
    if (!IsInWorld()) {
        GetTransform(out);
        return;
    }
    // The world's current time lies up to one substep before the last
    // computed one: the body moved back along its velocities by the gap.
    const btScalar back = btScalar(m_world->GetCurrentTime() - m_world->GetComputedTime());
    btTransform step;
    btTransformUtil::integrateTransform(m_body->getWorldTransform(), m_body->getLinearVelocity(),
                                        m_body->getAngularVelocity(), back, step);
    FromKitFrame(step, out);
}

void physBODY_PROXY::GetCenterOfMassWorld(m3dV& out) const
{
    // The Bullet body's frame sits at the centre of mass.
    m3dMATR step;
    GetStepTransform(step);
    out = physFromKit(ToBt(step) * ToBt(m_centre));
}

void physBODY_PROXY::UpdateCollisionFilter()
{
    if (!IsInWorld())
        return;
    btDiscreteDynamicsWorld* world = m_world->GetBulletWorld();
    // The body leaves and enters the world again with its groups: Bullet
    // sorts static bodies from moving ones when they are added, and the
    // broad phase forgets the body's pairs. The groups are those it joined
    // with (its proxy's fields hold the pair filter's place).
    int group = int(btBroadphaseProxy::DefaultFilter);
    int mask = int(btBroadphaseProxy::AllFilter);
    m_world->GetPairFilter().GivenGroups(m_body, group, mask);
    world->removeRigidBody(m_body);
    world->addRigidBody(m_body, group, mask);
}

void physBODY_PROXY::SetGravityFactor(float x)
{
    m_gravityFactor = UpperBits(x);
    const btScalar factor = btScalar(FromUpperBits(m_gravityFactor));
    const btVector3 gravity = m_world ? m_world->GetBulletWorld()->getGravity() : btVector3(0, btScalar(-9.8), 0);
    // The world gives every body it takes in its own gravity unless told
    // not to: a body with a factor of its own keeps it.
    int flags = m_body->getFlags();
    if (factor == btScalar(1))
        flags &= ~BT_DISABLE_WORLD_GRAVITY;
    else
        flags |= BT_DISABLE_WORLD_GRAVITY;
    m_body->setFlags(flags);
    m_body->setGravity(gravity * factor);
}

float physBODY_PROXY::GetGravityFactor() const { return FromUpperBits(m_gravityFactor); }

void physBODY_PROXY::SetInertiaLocal(const m3dMATR3& inertia)
{
    SetInertiaDiagonal(inertia.m[0][0], inertia.m[1][1], inertia.m[2][2]);
}

void physBODY_PROXY::SetInertiaDiagonal(float a, float b, float c)
{
    const auto inverse = [](float x) { return x > 0.0f ? btScalar(1.0f / x) : btScalar(0); };
    m_body->setInvInertiaDiagLocal(btVector3(inverse(a), inverse(b), inverse(c)));
    m_body->updateInertiaTensor();
}

void physBODY_PROXY::GetInertiaLocal(m3dMATR3& out) const
{
    const btVector3 inverse = m_body->getInvInertiaDiagLocal();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = i == j && inverse[i] > 0 ? float(1.0 / inverse[i]) : 0.0f;
}

int32_t physBODY_PROXY::CountConstraints() const
{
    // Bullet lists a constraint on its bodies only when it keeps them from
    // colliding: the world's list is the one that knows them all.
    if (!m_world)
        return 0;
    const btDiscreteDynamicsWorld* world = m_world->GetBulletWorld();
    int32_t count = 0;
    for (int i = 0; i < world->getNumConstraints(); ++i) {
        const btTypedConstraint* constraint = world->getConstraint(i);
        if (&constraint->getRigidBodyA() == m_body || &constraint->getRigidBodyB() == m_body)
            ++count;
    }
    return count;
}

void physBODY_PROXY::ForConstrainedBodies(bool onlyActive, const std::function<void(physBODY*)>& visit) const
{
    if (!m_world)
        return;
    const btDiscreteDynamicsWorld* world = m_world->GetBulletWorld();
    for (int i = 0; i < world->getNumConstraints(); ++i) {
        const btTypedConstraint* constraint = world->getConstraint(i);
        if (onlyActive && !constraint->isEnabled())
            continue;
        const btRigidBody* other = nullptr;
        if (&constraint->getRigidBodyA() == m_body)
            other = &constraint->getRigidBodyB();
        else if (&constraint->getRigidBodyB() == m_body)
            other = &constraint->getRigidBodyA();
        const auto* link = other ? static_cast<const physBODY_LINK*>(other->getUserPointer()) : nullptr;
        if (link && link->kind == 0 && link->back)
            visit(static_cast<physBODY*>(link->back));
    }
}

void physBODY_PROXY::SetSpin(const m3dV& v, bool random)
{
    if (!random) {
        SetAngularVelocity(v);
        return;
    }
    m3dRAND& rand = m3dGlobalRand();
    btVector3 direction;
    for (int i = 0; i < 3; ++i)
        direction[i] = btScalar(rand.NextFloat() - 0.5f);
    // Three draws that all land on 0 give no direction: the spin adds
    // nothing then.
    if (direction.length2() > btScalar(0))
        direction.normalize();
    m3dV angular;
    GetAngularVelocity(angular);
    SetAngularVelocity(FromBt(ToBt(angular) + direction * btScalar(v.z)));
}

int32_t physBODY_PROXY::GetMotionType() const
{
    if (m_body->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT)
        return MOTION_FIXED;
    if (m_body->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT)
        return MOTION_KEYFRAMED;
    return MOTION_DYNAMIC;
}

void physBODY_PROXY::MakeMotion(int32_t type, int32_t quality)
{
    if (!(m_flags & kMotionSaved)) {
        m_savedMotion = GetMotionType();
        m_savedQuality = m_quality;
        m_flags |= kMotionSaved;
    }
    if (GetMotionType() == type && m_quality == quality)
        return;
    SetMotion(type);
    SetQuality(quality);
    UpdateCollisionFilter();
}

void physBODY_PROXY::RestoreMotion()
{
    if (!(m_flags & kMotionSaved))
        return;
    m_flags &= ~kMotionSaved;
    if (GetMotionType() == m_savedMotion && m_quality == m_savedQuality)
        return;
    SetMotion(m_savedMotion);
    SetQuality(m_savedQuality);
    UpdateCollisionFilter();
}

void physBODY_PROXY::SetMotion(int32_t type)
{
    const int current = GetMotionType();
    if (current == type)
        return;
    int flags =
        m_body->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (type == MOTION_FIXED) {
        m_dynamicInverseMass = float(m_body->getInvMass());
        SetInverseMassKeepingShape(0.0f);
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        m_body->setLinearVelocity(btVector3(0, 0, 0));
        m_body->setAngularVelocity(btVector3(0, 0, 0));
    } else {
        if (current == MOTION_FIXED)
            SetInverseMassKeepingShape(m_dynamicInverseMass);
        if (type == MOTION_KEYFRAMED)
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    }
    m_body->setCollisionFlags(flags);
}

void physBODY_PROXY::FreezeMass()
{
    if (!(m_flags & kMassSaved)) {
        m_savedInverseMass = float(m_body->getInvMass());
        m_flags |= kMassSaved;
    }
    SetInverseMassKeepingShape(0.0f);
}

void physBODY_PROXY::RestoreMass()
{
    if (m_flags & kMassSaved)
        SetInverseMassKeepingShape(m_savedInverseMass);
}

void physBODY_PROXY::SetFloating(bool floating)
{
    if (floating)
        m_body->forceActivationState(DISABLE_DEACTIVATION);
    else if (!IsFixedOrKeyframed() && m_body->getActivationState() == DISABLE_DEACTIVATION)
        m_body->forceActivationState(ACTIVE_TAG);
}

void physBODY_PROXY::SetInverseMassKeepingShape(float inverseMass)
{
    // Bullet sets its static flag with a mass of 0: the motion type stays
    // what it was.
    const int flags = m_body->getCollisionFlags();
    // A moving body's inertia (its shape's or one set on it) is kept while
    // its mass is 0 and comes back with the mass.
    if (m_body->getInvMass() > 0) {
        const btVector3 inertia = m_body->getInvInertiaDiagLocal();
        for (int i = 0; i < 3; ++i)
            m_movingInverseInertia[i] = float(inertia[i]);
    }
    const btScalar mass = inverseMass > 0.0f ? btScalar(1.0f / inverseMass) : btScalar(0);
    m_body->setMassProps(mass, btVector3(0, 0, 0));
    if (mass > 0)
        m_body->setInvInertiaDiagLocal(
            btVector3(m_movingInverseInertia[0], m_movingInverseInertia[1], m_movingInverseInertia[2]));
    m_body->updateInertiaTensor();
    m_body->setCollisionFlags(flags);
}

void physBODY_PROXY::SetQualityClass(int32_t kind)
{
    if (kind >= 0 && kind <= 2)
        SetQuality(2 + 2 * kind);
}

void physBODY_PROXY::SetQuality(int32_t quality)
{
    m_quality = quality;
    // Types 4 and 6 sweep the body between steps: 6 always, 4 once it
    // moves more than half its radius in a step, or always when it is
    // smaller than the kit's collision margin (it would pass through a
    // surface within one step); the sweep's sphere is then the body's own.
    btScalar radius = 0;
    if (m_body->getCollisionShape()) {
        btVector3 centre;
        m_body->getCollisionShape()->getBoundingSphere(centre, radius);
    }
    if (quality >= 4 && radius < btScalar(physKIT_COLLISION_MARGIN)) {
        m_body->setCcdMotionThreshold(btScalar(1e-7));
        m_body->setCcdSweptSphereRadius(radius);
    } else if (quality >= 6) {
        m_body->setCcdMotionThreshold(btScalar(1e-7));
        m_body->setCcdSweptSphereRadius(radius * btScalar(0.2));
    } else if (quality >= 4) {
        m_body->setCcdMotionThreshold(radius * btScalar(0.5));
        m_body->setCcdSweptSphereRadius(radius * btScalar(0.2));
    } else {
        m_body->setCcdMotionThreshold(0);
        m_body->setCcdSweptSphereRadius(0);
    }
}
