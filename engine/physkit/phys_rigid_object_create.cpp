// The kit-based system's rigid bodies: primitive shapes, bodies made from a
// body description, and their world membership.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_kit_heap.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_static_collision.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"
#include "engine/physkit/phys_world_listener.h"

namespace {

// The rounding every convex primitive gets (the cylinder's margin).
constexpr float kConvexRadius = 0.025f;
// The least mass of a dynamic body.
constexpr float kMinDynamicMass = 15.0f;
constexpr float kDefaultAngularDamping = 0.5f;
constexpr float kDefaultLinearDamping = 0.0f;
// A centre of mass closer to the origin than this on every axis is the
// origin.
constexpr float kCentreTolerance = 1e-6f;

// A primitive size the kit takes: finite and at least its least size.
bool Positive(float x) { return x >= physMIN_SHAPE_SIZE && std::isfinite(x); }

// A y-axis shape moved so that its axis runs from a to b: the shape itself
// when it already does (centred on the origin along y), else under a local
// transform in a compound that keeps it alive.
std::shared_ptr<btCollisionShape> Placed(btConvexShape* shape, const btVector3& a, const btVector3& b)
{
    const btVector3 centre = (a + b) * 0.5f;
    const btVector3 axis = b - a;
    const btScalar length = axis.length();
    btQuaternion turn = btQuaternion::getIdentity();
    if (length > SIMD_EPSILON) {
        const btVector3 up(0, 1, 0), dir = axis / length;
        const btVector3 cross = up.cross(dir);
        const btScalar dot = up.dot(dir);
        if (cross.length() > SIMD_EPSILON)
            turn = btQuaternion(cross.normalized(), std::acos(std::clamp<btScalar>(dot, -1, 1)));
        else if (dot < 0)
            turn = btQuaternion(btVector3(1, 0, 0), SIMD_PI);
    }
    if (centre.fuzzyZero() && turn == btQuaternion::getIdentity())
        return std::shared_ptr<btCollisionShape>(shape);
    auto* compound = new btCompoundShape(false, 1);
    compound->addChildShape(btTransform(turn, centre), shape);
    return std::shared_ptr<btCollisionShape>(compound, [shape](btCollisionShape* s) {
        delete s;
        delete shape;
    });
}

// The shape moved by offset, keeping it alive.
std::shared_ptr<btCollisionShape> Shifted(std::shared_ptr<btCollisionShape> shape, const btVector3& offset)
{
    auto* compound = new btCompoundShape(false, 1);
    compound->addChildShape(btTransform(btQuaternion::getIdentity(), offset), shape.get());
    return std::shared_ptr<btCollisionShape>(compound, [shape](btCollisionShape* s) { delete s; });
}

// The shape's inertia diagonal about a point at centre of its frame (the
// shape's own about its origin, moved by the parallel-axis rule; Bullet
// keeps the diagonal only).
btVector3 InertiaAbout(const btCollisionShape& shape, btScalar mass, const btVector3& centre)
{
    btVector3 inertia(0, 0, 0);
    shape.calculateLocalInertia(mass, inertia);
    const btVector3 c2 = centre * centre;
    return inertia + mass * btVector3(c2.y() + c2.z(), c2.x() + c2.z(), c2.x() + c2.y());
}

physSHAPE* Wrap(std::shared_ptr<btCollisionShape> shape)
{
    return physSHAPE::CreatePrimitive(std::move(shape)).release();
}

}   // namespace

physSHAPE* physSYSTEM_HK::CreateSphereShape(float radius)
{
    if (!Positive(radius))
        return nullptr;
    physUseEngineHeap();
    return Wrap(std::shared_ptr<btCollisionShape>(new btSphereShape(radius)));
}

physSHAPE* physSYSTEM_HK::CreateBoxShape(const m3dV& halfExtents)
{
    if (!Positive(halfExtents.x) || !Positive(halfExtents.y) || !Positive(halfExtents.z))
        return nullptr;
    physUseEngineHeap();
    return Wrap(
        std::shared_ptr<btCollisionShape>(new btBoxShape(btVector3(halfExtents.x, halfExtents.y, halfExtents.z))));
}

physSHAPE* physSYSTEM_HK::CreateCylinderShape(float radius, float height)
{
    if (!Positive(radius) || !Positive(height))
        return nullptr;
    physUseEngineHeap();
    const float c = kConvexRadius;
    const float d = c < height * 0.5f ? height * 0.5f - c : 0.01f;
    const float e = radius > c ? radius - c : 0.01f;
    // Bullet's cylinder is centred on the body's origin; it takes its sizes
    // with the margin and keeps the core when the margin changes.
    auto* cylinder = new btCylinderShape(btVector3(e + c, d + c, e + c));
    cylinder->setMargin(c);
    return Wrap(std::shared_ptr<btCollisionShape>(cylinder));
}

physSHAPE* physSYSTEM_HK::CreateCapsuleShape(const m3dV& a, const m3dV& b, float radius)
{
    if (!Positive(radius) || !physIsFinite(a) || !physIsFinite(b))
        return nullptr;
    const btVector3 from = physToKit(a), to = physToKit(b);
    physUseEngineHeap();
    auto* capsule = new btCapsuleShape(radius, (to - from).length());
    return Wrap(Placed(capsule, from, to));
}

physRIGID_OBJECT* physSYSTEM_HK::CreateRigidBody(const physBODY_DESC* desc, physSHAPE* shape, objINSTANCE* instance)
{
    if (!m_world || !desc || !shape || !shape->GetKitShape() || !physIsFinite(desc->centreOfMass))
        return nullptr;
    physUseEngineHeap();
    const m3dV& centre = desc->centreOfMass;
    // Bullet bodies turn about their frame's origin: a body whose centre of
    // mass lies off its origin gets a frame at the centre, its shape moved
    // back by it.
    const bool offCentre = std::fabs(centre.x) > kCentreTolerance || std::fabs(centre.y) > kCentreTolerance ||
                           std::fabs(centre.z) > kCentreTolerance;
    std::shared_ptr<btCollisionShape> kitShape = shape->GetKitShape();
    std::shared_ptr<btCollisionShape> bodyShape = offCentre ? Shifted(kitShape, -physToKit(centre)) : kitShape;
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, bodyShape.get());
    info.m_linearDamping = physBODY_DESC::IsSet(desc->linearDamping) ? desc->linearDamping : kDefaultLinearDamping;
    info.m_angularDamping = physBODY_DESC::IsSet(desc->angularDamping) ? desc->angularDamping : kDefaultAngularDamping;
    const int32_t kind = desc->motionKind;
    const bool dynamic = kind != physDESC_MOTION_FIXED && kind != physDESC_MOTION_KEYFRAMED;
    if (dynamic) {
        if (physBODY_DESC::IsSet(desc->restitution))
            info.m_restitution = desc->restitution;
        if (physBODY_DESC::IsSet(desc->friction))
            info.m_friction = desc->friction;
        info.m_mass = desc->mass > kMinDynamicMass ? desc->mass : kMinDynamicMass;
        const m3dV& i = desc->inertia;
        if (i.x > 1e-6f && i.y > 1e-6f && i.z > 1e-6f)
            info.m_localInertia = physToKit(i);
        else
            info.m_localInertia = InertiaAbout(*kitShape, info.m_mass, physToKit(centre));
    }
    // Bullet makes a body of mass 0 static; a keyframed one is kinematic
    // instead.
    auto* body = new btRigidBody(info);
    if (kind == physDESC_MOTION_KEYFRAMED) {
        body->setCollisionFlags((body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
    }
    physAttachWorldListener(body);
    auto* object = new physRIGID_OBJECT(body, std::move(bodyShape), m_world.get(), instance);
    if (offCentre)
        object->GetProxy()->SetCentreOfMass(centre);
    object->GetProxy()->SetTransform(desc->transform);
    if (dynamic)
        object->GetProxy()->SetQualityClass(kind >= 0 && kind <= 2 ? kind : 1);
    return object;
}

void physSYSTEM_HK::AddToWorld(physRIGID_OBJECT* object)
{
    if (!object || !m_world || object->GetProxy()->IsInWorld())
        return;
    m_world->GetBulletWorld()->addRigidBody(object->GetKitBody());
    object->StepActionsJoinWorld(m_world->GetBulletWorld());
}

void physSYSTEM_HK::RemoveFromWorld(physRIGID_OBJECT* object)
{
    if (!object || !object->GetProxy()->IsInWorld())
        return;
    btRigidBody* body = object->GetKitBody();
    // A body taken out while the world runs wakes (its neighbours may rest
    // on it), unless the game keeps it asleep; a fixed one never does.
    if (GetStepCounter() > 1 && !SkipWakeOnRemove(object) && !object->GetProxy()->IsFixed())
        body->activate(true);
    // The body's step actions leave with it and join again with it.
    object->StepActionsLeaveWorld();
    m_world->GetBulletWorld()->removeRigidBody(body);
    if (physHasWorldListener(body))
        physWORLD_LISTENER::OnBodyRemoved(body);
}

void physSYSTEM_HK::RemoveObject(physRIGID_OBJECT* object) { RemoveFromWorld(object); }

void physSYSTEM_HK::AddLevelBodies()
{
    for (int32_t g = 0; g < physSTATIC_COLLISION::GROUP_COUNT; ++g) {
        const physSTATIC_GROUP* group = m_staticCollision->GetGroup(g);
        btCollisionShape* shape = group && group->tree ? group->tree->GetTreeKitShape() : nullptr;
        if (!shape)
            continue;
        physUseEngineHeap();
        // The group owns the shape and outlives the body.
        std::shared_ptr<btCollisionShape> borrowed(shape, [](btCollisionShape*) {});
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape);
        auto object =
            std::make_unique<physRIGID_OBJECT>(new btRigidBody(info), std::move(borrowed), m_world.get(), nullptr);
        object->SetCollisionLayer(physLEVEL_BODY_LAYER);
        AddToWorld(object.get());
        m_levelBodies.push_back(std::move(object));
    }
}
