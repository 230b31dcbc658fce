// "phys_rb": the entity class of rigid-body entities, a plain entity with
// a class and class-mask bit of its own, so that the rigid-body physics
// property and scripts can create and recognise such entities. Its bodies
// are made, driven and removed by the physics properties attached to it;
// it has no work of its own.
//
// Main thread only.
#pragma once

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"

class physRB_DESC : public entity {
public:
    physRB_DESC() = default;
    physRB_DESC(const physRB_DESC&) = default;
    physRB_DESC& operator=(const physRB_DESC&) = default;
    ~physRB_DESC() override;

    // The mask of "phys_rb".
    void GetClassMask(dsCLASS_MASK& out) const override;
    // All zero until the class is registered.
    static dsCLASS_MASK s_classMask;
};

class physRB : public entENTITY {
public:
    physRB() = default;
    ~physRB() override;
};

// Registers "phys_rb" under "entity" in the actor brand: once, and its
// class bit once however often it is called. False without the brand or
// its "entity".
bool physRegisterRigidBody();
