// "prop_damager": the damaging volume of an entity, which hurts whatever
// comes near it at a steady rate while it is enabled and not paused.
//
// Its two switches are independent: enabled (at construction) and paused
// (not at construction). The gravity-affected object switches damage
// dealing on while the gravity link holds it and off when it lets go.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/os/os_stand_in.h"

class propDAMAGER_DESC : public propDESC {
public:
    // The mask of "prop_damager", derived from the property base's.
    const dsCLASS_MASK& GetClassMask() const override;

    static dsCLASS_MASK s_classMask;
};

TVX_STAND_IN("propDAMAGER", "the damaging volume with only its enable and pause switches: no shape, no damage "
                            "pulses, no class keys and no script methods");
class propDAMAGER : public propBASE {
public:
    bool IsDamageEnabled() const { return m_enabled; }
    void EnableDamage(bool enable) { m_enabled = enable; }
    bool IsDamagePaused() const { return m_paused; }
    void PauseDamage(bool pause) { m_paused = pause; }

private:
    bool m_enabled = true;
    bool m_paused = false;
};

// Registers "prop_damager" under "prop_base" unless it is registered; true,
// nothing done, without the property registry.
bool atkRegisterDamagerProperty();

// The first damaging volume in the property tree (depth first); null for
// none.
propDAMAGER* atkFindDamager(propBASE* root);
