// What the actors need of health: whether an entity is dying or dead, and
// handing it an amount of damage of a named type. The damage records live
// above the actors (engine/damage), so the damage library installs its
// link at start-up (dmgRegister); until then no entity counts as down and
// nothing is dealt.
//
// Main thread only.
#pragma once

#include "engine/m3d/m3d_vector.h"

class entENTITY;

class iaHEALTH_LINK {
public:
    virtual ~iaHEALTH_LINK() = default;
    // The entity's health is dying or dead (not to be hurt further).
    virtual bool IsDown(entENTITY* entity) const = 0;
    // Hands the entity's health property (or the entity itself when it takes
    // damage) one hit of the named type (the default type when unknown) and
    // amount, travelling in `direction`. Nothing for an entity without health.
    virtual void Deal(entENTITY* entity, const char* typeName, float amount, const m3dV& direction) = 0;
};

// The installed link (null: none). The caller keeps the link alive while it
// is installed.
void iaSetHealthLink(iaHEALTH_LINK* link);
iaHEALTH_LINK* iaGetHealthLink();

// IsDown through the installed link; false without one.
bool iaIsHealthDown(entENTITY* entity);
// Deal through the installed link; nothing without one.
void iaDealDamage(entENTITY* entity, const char* typeName, float amount, const m3dV& direction);
