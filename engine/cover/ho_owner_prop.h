// hoOWNER_PROP: the property "ho_owner" that marks an entity as the owner
// of the hideouts on its objects (a movable crate, a vehicle). A movement
// target carrying a character along one of those hideouts switches it on
// when the character takes the cover and off when it leaves
// (hoMOVER::EnableOwner); the property counts the characters so carried.
// Derived classes of the game react to the switch.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/prop_base.h"

class entENTITY;

inline constexpr const char* hoOWNER_PROP_CLASS = "ho_owner";

class hoOWNER_PROP_DESC : public propENT_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return s_classMask; }

    static dsCLASS_MASK s_classMask;
};

class hoOWNER_PROP : public propENT {
public:
    // One more character in cover on the owner's hideouts.
    virtual void Enable();
    // One fewer; never below none.
    virtual void Disable();
    // Whether a character is in cover there.
    bool IsEnabled() const { return m_users > 0; }
    int32_t Users() const { return m_users; }

private:
    int32_t m_users = 0;
};

// The entity's "ho_owner" property (the first in its property tree); null
// when it has none or for a null entity.
hoOWNER_PROP* hoFindOwnerProp(const entENTITY* entity);

// Registers "ho_owner" under "prop_ent" in the property registry (once);
// true when it is there afterwards, and without a registry at all.
bool hoRegisterOwnerProp();
