#include "engine/physkit/phys_world_listener.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_rigid_object.h"

namespace {

// The user index that marks a body carrying the world listener.
constexpr int kListenerMark = 0x4C57;

// Contact modes of a link.
constexpr int32_t kModeNoScaling = 1;
constexpr int32_t kModePlayer = 3;

const physBODY_LINK* LinkOf(const btCollisionObject* body)
{
    return body ? static_cast<const physBODY_LINK*>(body->getUserPointer()) : nullptr;
}

// The body set of the link's owner lets the player push it.
bool SetUnaffectedByPlayer(const physBODY_LINK& link)
{
    const physBODY_SET* set = link.GetOwner() ? physGetBodySet(link.GetOwner()) : nullptr;
    return set && !set->GetParams().Has(physRB_AFFECTED_BY_PLAYER);
}

// A body of weight class 4 that a breakable object made: its contacts are
// never scaled.
bool IsHeavyBreakablePiece(const physBODY_LINK& link)
{
    // A body of a physics object (kind 0) is the link's holder.
    return link.weightClass == 4 && link.kind == 0 && link.back &&
           static_cast<const physBODY*>(link.back)->GetBreakable() != nullptr;
}

// A point's velocity on a body.
btVector3 PointVelocity(const btCollisionObject* body, const btVector3& point)
{
    const btRigidBody* rigid = btRigidBody::upcast(body);
    return rigid ? rigid->getVelocityInLocalPoint(point - rigid->getCenterOfMassPosition()) : btVector3(0, 0, 0);
}

m3dV LinearVelocity(const btCollisionObject* body)
{
    const btRigidBody* rigid = btRigidBody::upcast(body);
    return rigid ? physFromKit(rigid->getLinearVelocity()) : m3dV{0.0f, 0.0f, 0.0f};
}

}   // namespace

void physAttachWorldListener(btRigidBody* body)
{
    if (body)
        body->setUserIndex2(kListenerMark);
}

bool physHasWorldListener(const btCollisionObject* body) { return body && body->getUserIndex2() == kListenerMark; }

physCONTACT_SCALE physWORLD_LISTENER::ScaleContact(const physBODY_LINK& a, const physBODY_LINK& b)
{
    if (a.contactMode == kModeNoScaling || b.contactMode == kModeNoScaling)
        return physSCALE_NONE;
    if (a.contactMode == kModePlayer || b.contactMode == kModePlayer) {
        if (SetUnaffectedByPlayer(a))
            return physSCALE_B_IMMOVABLE;
        if (SetUnaffectedByPlayer(b))
            return physSCALE_A_IMMOVABLE;
    }
    if (IsHeavyBreakablePiece(a) || IsHeavyBreakablePiece(b))
        return physSCALE_NONE;
    // The heavier class is not pushed by the lighter one.
    if (b.weightClass > a.weightClass)
        return physSCALE_B_IMMOVABLE;
    if (b.weightClass < a.weightClass)
        return physSCALE_A_IMMOVABLE;
    return physSCALE_NONE;
}

physCONTACT_SCALE physWORLD_LISTENER::OnContacts(const btCollisionObject* a, const btCollisionObject* b,
                                                 const physCONTACT_POINT* points, int32_t count)
{
    if (!a || !b || (!physHasWorldListener(a) && !physHasWorldListener(b)))
        return physSCALE_NONE;
    for (int32_t i = 0; i < count; ++i) {
        // A point Bullet gives no finite position or normal is not recorded.
        if (points[i].distance <= 0.0f && physIsFinite(points[i].position) && physIsFinite(points[i].normalOnB)) {
            Record(a, b, points[i].position, points[i].normalOnB);
            break;
        }
    }
    const physBODY_LINK* linkA = LinkOf(a);
    const physBODY_LINK* linkB = LinkOf(b);
    if (!linkA || !linkB || !a->hasContactResponse() || !b->hasContactResponse() || a->isStaticOrKinematicObject() ||
        b->isStaticOrKinematicObject())
        return physSCALE_NONE;
    return ScaleContact(*linkA, *linkB);
}

namespace {

// Whether the link's body reports its collisions.
bool Reports(const physBODY_LINK& link)
{
    if (link.kind == 0)
        return (link.state & physLINK_REPORTS) != 0;
    return link.kind == 1 || link.kind == 2;
}

}   // namespace

void physWORLD_LISTENER::Record(const btCollisionObject* a, const btCollisionObject* b, const m3dV& point,
                                const m3dV& normalOnB)
{
    auto* linkA = static_cast<physBODY_LINK*>(a->getUserPointer());
    auto* linkB = static_cast<physBODY_LINK*>(b->getUserPointer());
    if (!linkA || !linkB || linkA->GetOwner() == linkB->GetOwner())
        return;
    // The first body of the record is a moving one; the normal points from
    // the other body towards it. Of two moving bodies a reporting one goes
    // first, so whether a pair is recorded does not hang on Bullet's order.
    float s = 1.0f;
    const bool fixedA = a->isStaticOrKinematicObject();
    const bool fixedB = b->isStaticOrKinematicObject();
    if ((fixedA && !fixedB) || (!fixedA && !fixedB && !Reports(*linkA) && Reports(*linkB))) {
        std::swap(a, b);
        std::swap(linkA, linkB);
        s = -1.0f;
    }
    if (a->isStaticOrKinematicObject() || !Reports(*linkA) || linkA->contactMode == kModePlayer ||
        linkB->contactMode == kModePlayer)
        return;
    const btVector3 normal = physToKit(normalOnB) * s;
    const btVector3 p = physToKit(point);
    const btVector3 va = PointVelocity(a, p);
    const btVector3 vb = PointVelocity(b, p);
    const btScalar na = va.dot(normal);
    const btScalar nb = vb.dot(normal);
    const float normalSpeed = float(std::min(na, nb));
    const float tangentSpeed = float(std::max(std::sqrt(std::max<btScalar>(0, va.length2() - na * na)),
                                              std::sqrt(std::max<btScalar>(0, vb.length2() - nb * nb))));
    const m3dV n = physFromKit(normal);
    const physBODY_LINK* links[2] = {linkA, linkB};
    const btCollisionObject* bodies[2] = {a, b};
    for (int side = 0; side < 2; ++side) {
        if (!links[side]->GetOwner())
            continue;
        physCOLLISION_EVENT* event = m_events.Take();
        event->link = const_cast<physBODY_LINK*>(links[side]);
        event->other = const_cast<physBODY_LINK*>(links[1 - side]);
        event->normalSpeed = normalSpeed;
        event->tangentSpeed = tangentSpeed;
        event->point = point;
        event->normal = n;
        event->velocity = LinearVelocity(bodies[side]);
        event->otherVelocity = LinearVelocity(bodies[1 - side]);
        m_events.Add(event);
    }
}

void physWORLD_LISTENER::OnBodyRemoved(const btRigidBody* body)
{
    const physBODY_LINK* link = LinkOf(body);
    if (link && link->kind == 0 && link->back)
        static_cast<physRIGID_OBJECT*>(link->back)->Release();
}

namespace {

class LISTENING_SOLVER : public btSequentialImpulseConstraintSolver {
public:
    explicit LISTENING_SOLVER(physWORLD_LISTENER* const* listener) : m_listener(listener) {}

protected:
    void convertContacts(btPersistentManifold** manifolds, int count, const btContactSolverInfo& info) override
    {
        physWORLD_LISTENER* listener = *m_listener;
        size_t standIns = 0;
        for (int i = 0; i < count; ++i) {
            btPersistentManifold* manifold = manifolds[i];
            physCONTACT_SCALE scale = physSCALE_NONE;
            if (listener)
                scale = listener->OnContacts(manifold->getBody0(), manifold->getBody1(), Points(*manifold),
                                             manifold->getNumContacts());
            const btCollisionObject* body0 = manifold->getBody0();
            const btCollisionObject* body1 = manifold->getBody1();
            const btRigidBody* immovable = btRigidBody::upcast(scale == physSCALE_A_IMMOVABLE ? body0 : body1);
            if (scale == physSCALE_NONE || !immovable) {
                convertContact(manifold, info);
                continue;
            }
            // The immovable side is solved as a kinematic copy of itself:
            // the other body meets its motion, and it keeps its own.
            btRigidBody* standIn = StandIn(standIns++, *immovable);
            manifold->setBodies(scale == physSCALE_A_IMMOVABLE ? standIn : body0,
                                scale == physSCALE_B_IMMOVABLE ? standIn : body1);
            convertContact(manifold, info);
            manifold->setBodies(body0, body1);
        }
    }

private:
    const physCONTACT_POINT* Points(const btPersistentManifold& manifold)
    {
        const int n = manifold.getNumContacts();
        for (int j = 0; j < n && j < MANIFOLD_CACHE_SIZE; ++j) {
            const btManifoldPoint& point = manifold.getContactPoint(j);
            m_points[j].position = physFromKit((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
            m_points[j].normalOnB = physFromKit(point.m_normalWorldOnB);
            m_points[j].distance = float(point.getDistance());
        }
        return m_points;
    }

    // Stand-in i, made the first time it is needed and kept for later
    // steps, now showing body's transform and velocities.
    btRigidBody* StandIn(size_t i, const btRigidBody& body)
    {
        if (i == m_standIns.size()) {
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, nullptr);
            auto standIn = std::make_unique<btRigidBody>(info);
            standIn->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
            m_standIns.push_back(std::move(standIn));
        }
        btRigidBody* standIn = m_standIns[i].get();
        // A Bullet built thread-safe finds a kinematic body's solver body by
        // this index: the body's own, which no kinematic body of the world
        // has.
        standIn->setWorldArrayIndex(body.getWorldArrayIndex());
        standIn->setWorldTransform(body.getWorldTransform());
        standIn->setLinearVelocity(body.getLinearVelocity());
        standIn->setAngularVelocity(body.getAngularVelocity());
        return standIn;
    }

    physWORLD_LISTENER* const* m_listener;
    physCONTACT_POINT m_points[MANIFOLD_CACHE_SIZE] = {};
    std::vector<std::unique_ptr<btRigidBody>> m_standIns;
};

}   // namespace

btConstraintSolver* physCreateListeningSolver(physWORLD_LISTENER* const* listener)
{
    return new LISTENING_SOLVER(listener);
}
