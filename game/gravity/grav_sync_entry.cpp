#include "game/gravity/grav_sync_entry.h"

#include "engine/actor/ia_actor.h"
#include "game/gravity/dro_prop_gravity_base.h"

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

void gravSYNC_ENTRY::SendUpdate(int32_t client) { (void)client; }

bool gravSYNC_ENTRY::IsLocallyControlled() const { return true; }

dsSTRING gravSYNC_ENTRY::GetName() const
{
    const iaIACTOR* owner = m_gravity ? m_gravity->GetOwner() : nullptr;
    if (!owner)
        return dsSTRING("unknown");
    dsSTRING name = owner->GetName();
    name.Append("_droOBJ_RB");
    return name;
}

void gravSYNC_ENTRY::SetHoldTarget(const m3dV& position, const m3dQUAT& rotation, float strength)
{
    m_position = position;
    m_rotation = rotation;
    m_strength = strength;
}

void gravSYNC_ENTRY::ClearTarget()
{
    m_position = {0.0f, 0.0f, 0.0f};
    m_rotation.SetIdentity();
    m_strength = 0.0f;
}
