// physRIGID_OBJECT: a body of the physics kit (a Bullet rigid body) as the
// engine's body (physBODY). It gives the body its proxy (physBODY_PROXY,
// GetProxy), through which every motion change reaches the kit body, so
// the body's operations and mirror refresh reach it too.
//
// The physics system makes it (physSYSTEM_HK::CreateRigidBody) from a body
// description and a primitive shape and adds it to the world and removes it
// (AddToWorld, RemoveFromWorld). A description's centre of mass off the
// origin moves the Bullet body's frame there (the proxy turns the body's
// transforms into it). The Bullet body's user pointer is the body's link
// record (kind 0, its back pointer this object). The object shares its
// shape with the shape wrapper it was made from, so either may go first.
//
// Step actions (phys_actions.h) made of callbacks on the kit body belong
// to the object, kept sorted by handle (the action's address). A new one
// joins the world when the body does (AddToWorld), not at once; all leave
// it with the body (RemoveFromWorld, or the world's destruction).
//
// Destruction deletes the step actions, removes the body from its world
// and frees it, unless the link's state has physLINK_KIT_OWNED (the kit's
// own destruction handles that body). Main thread, or inside the physics
// passes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_body_proxy.h"

class btCollisionShape;
class btDiscreteDynamicsWorld;
class btRigidBody;
class objINSTANCE;
class btCollisionObject;
class physKIT_WORLD;
class physSTEP_ACTION;
class physSTEP_CALLBACK;

// Link state bits (physBODY_LINK::state) beside physLINK_KIT_BODY_ABSENT.
enum : uint8_t {
    physLINK_KIT_OWNED = 0x04,   // the engine never removes or frees the kit body itself
    physLINK_REPORTS = 0x08,     // the body reports collision events
};

class physRIGID_OBJECT : public physBODY {
public:
    // Takes over body (made on shape, which it shares); world: the kit
    // world it may join.
    physRIGID_OBJECT(btRigidBody* body, std::shared_ptr<btCollisionShape> shape, physKIT_WORLD* world,
                     objINSTANCE* instance);
    ~physRIGID_OBJECT() override;

    // Stores the layer; a new one becomes the body's collision filter info
    // and the world looks at its pairs afresh.
    void SetCollisionLayer(int32_t layer) override;
    // The shape's box at the identity as a box with identity axes; false
    // (an empty box at the origin) without a shape.
    bool GetLocalBox(m3dOBOX* out) const override;
    // Switches the body's constraints on or off, waking both bodies of each
    // one changed; switching off keeps a constraint to the body whose main
    // node is the parent of this body's main node. The count changed.
    int32_t SetConstraintsActive(bool active) override;
    // The body's record (phys_snapshot_restore.cpp): a piece's is its
    // breakable's (a whole or a compound piece), any other body's a rigid
    // record. Restoring a piece may replace it by the pieces its records
    // name (1: it has none and must go).
    void CaptureState(physSNAPSHOT_LIST& list) override;
    int32_t RestoreState(physSNAPSHOT_LIST& list) override;
    // A negative maximum leaves that speed alone; minUp is the least upward
    // speed (y up) the body keeps, never more than its speed.
    void LimitVelocities(float maxLinear, float maxAngular, float minUp) override;
    // The proxy's clamp to the body's maximum speeds.
    void ClampVelocities() override;

    // A step action with the callback on the kit body, its handle; null
    // for no callback.
    physSTEP_ACTION* AddStepCallback(std::unique_ptr<physSTEP_CALLBACK> callback);
    // Deletes the action, out of its world first; nothing for a handle the
    // object does not hold. Never from inside a step (a callback removing
    // itself would be deleted while it runs).
    void RemoveStepCallback(physSTEP_ACTION* handle);
    int32_t CountStepActions() const { return int32_t(m_stepActions.size()); }
    // Every step action not in a world joins `world`, the one the body
    // joined; every one leaves its world.
    void StepActionsJoinWorld(btDiscreteDynamicsWorld* world);
    void StepActionsLeaveWorld();

    btRigidBody* GetKitBody() const { return m_body; }
    int32_t GetCollisionLayer() const { return m_layer; }
    uint32_t GetFilterInfo() const { return m_filterInfo; }

private:
    btRigidBody* m_body;
    std::shared_ptr<btCollisionShape> m_shape;
    physKIT_WORLD* m_world;
    uint8_t m_layer = 0;
    uint32_t m_filterInfo = 0;
    // Sorted by address, each once.
    std::vector<std::unique_ptr<physSTEP_ACTION>> m_stepActions;
};

// The rigid object whose kit body this is (its link's kind 0); null for
// any other collision object.
physRIGID_OBJECT* physRigidObjectOf(const btCollisionObject* object);
