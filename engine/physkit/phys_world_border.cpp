/*
 * Compares the world bounds of the awake, movable bodies with the box and passes each one newly
 * outside to physOnBodyLeftWorld, which marks its link, flags its owner's body set and stops it.
 * The mark is the only memory between calls: a linked body woken outside is not stopped or counted
 * twice.
 */
#include "engine/physkit/phys_world_border.h"

#include <btBulletDynamicsCommon.h>

#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"

namespace {

// The user pointer is cast unchecked, so a rigid body must hold a physBODY_LINK there or null.
physBODY_LINK* RigidLinkOf(btCollisionObject* object)
{
    btRigidBody* body = btRigidBody::upcast(object);
    return body ? static_cast<physBODY_LINK*>(body->getUserPointer()) : nullptr;
}

}   // namespace

void physOnBodyLeftWorld(btCollisionObject* object)
{
    if (!object)
        return;
    if (physBODY_LINK* link = RigidLinkOf(object)) {
        physSetBits(link->state, physLINK_LEFT_WORLD);
        if (physBODY_SET* set = link->GetOwner() ? physGetBodySet(link->GetOwner()) : nullptr)
            set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_BOUNDS_DIRTY | physSET_BODY_CHECK |
                                 physSET_CHOOSE_MAIN_BODY);
    }
    // The default handling: the body stays where it crossed, asleep, so it
    // does not fall on for ever.
    if (btRigidBody* body = btRigidBody::upcast(object)) {
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    }
    object->setActivationState(ISLAND_SLEEPING);
}

int physCheckWorldBorder(btDiscreteDynamicsWorld* world, const m3dV& boxMin, const m3dV& boxMax)
{
    if (!world)
        return 0;
    int crossed = 0;
    btCollisionObjectArray& objects = world->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        btCollisionObject* object = objects[i];
        // Sleeping bodies are skipped, so a mark stays until its body is awake inside the box.
        if (object->isStaticOrKinematicObject() || !object->isActive())
            continue;
        btVector3 lo;
        btVector3 hi;
        object->getCollisionShape()->getAabb(object->getWorldTransform(), lo, hi);
        // Edges count as inside: with boxMax.x 100, hi.x 100 passes and 100.5 does not. A NaN
        // bound fails its comparison and counts as outside.
        const bool inside = lo.x() >= boxMin.x && lo.y() >= boxMin.y && lo.z() >= boxMin.z && hi.x() <= boxMax.x &&
                            hi.y() <= boxMax.y && hi.z() <= boxMax.z;
        physBODY_LINK* link = RigidLinkOf(object);
        if (inside) {
            if (link)
                physClearBits(link->state, physLINK_LEFT_WORLD);
            continue;
        }
        // Without a link there is no mark, so such a body is stopped and counted each time it is
        // found awake outside.
        if (link && physTestBits(link->state, physLINK_LEFT_WORLD))
            continue;
        physOnBodyLeftWorld(object);
        ++crossed;
    }
    return crossed;
}
