/*
 * Holds the latest target pose and strength of a held body and passes them to
 * droSendManipulatorUpdate on a client's turn. The owner is looked up through the gravity property
 * on each call, so once ForgetGravity clears that pointer, lookups give null or "unknown" and
 * sending does nothing.
 */
#include "game/gravity/grav_sync_entry.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/mp/mp_entity_id.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/dro_prop_gravity_mp.h"

gravSYNC_ENTRY::gravSYNC_ENTRY(gravBODY* body, propSYNCABLE_ENTITY* syncable, propGRAVITY* gravity)
    : m_body(body), m_syncable(syncable), m_gravity(gravity)
{
    m_rotation.SetIdentity();
}

float gravSYNC_ENTRY::GetPriority(int32_t client)
{
    (void)client;
    return m_priority;
}

mpSYNC_INTERFACE* gravSYNC_ENTRY::GetInterface() { return &droPropGravityInterface(); }

mpSYNC_RECORD* gravSYNC_ENTRY::GetSyncRecord()
{
    // The cast gives null both for no owner and for an actor that is not an entity, so one test
    // covers both.
    const auto* owner = m_gravity ? dynamic_cast<const entENTITY*>(m_gravity->GetOwner()) : nullptr;
    return owner ? mpENTITY_MAP::Get().FindByEntity(owner) : nullptr;
}

void gravSYNC_ENTRY::SendUpdate(int32_t client)
{
    if (m_gravity)
        droSendManipulatorUpdate(*m_gravity, m_body, client, m_position, m_rotation, m_strength);
}

bool gravSYNC_ENTRY::IsLocallyControlled() const { return !m_gravity || droIsGravityAuthoritative(*m_gravity); }

dsSTRING gravSYNC_ENTRY::GetName() const
{
    const iaIACTOR* owner = m_gravity ? m_gravity->GetOwner() : nullptr;
    if (!owner)
        return dsSTRING("unknown");
    dsSTRING name = owner->GetName();
    name.Append("_droOBJ_RB");
    return name;
}

// Leaves the priority and active flag alone; storing a target starts neither scheduling nor
// steering.
void gravSYNC_ENTRY::SetHoldTarget(const m3dV& position, const m3dQUAT& rotation, float strength)
{
    m_position = position;
    m_rotation = rotation;
    m_strength = strength;
    m_hasTarget = true;
}

void gravSYNC_ENTRY::ClearTarget()
{
    m_position = {0.0f, 0.0f, 0.0f};
    m_rotation.SetIdentity();
    m_strength = 0.0f;
    // IsSteering turns false here even while the active flag stays set.
    m_hasTarget = false;
}
