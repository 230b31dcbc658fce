/*
 * Answers an owner's stored position and up vector, and reaches that interface from an actor by
 * searching its container.
 */
#include "engine/actor/prop_game_info.h"

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/os/os_stand_in.h"

bool propGAME_INFO_IFACE::GetPosition(m3dV& position, m3dV* up) const
{
    if (!m_hasPosition)
        return false;
    position = m_position;
    if (up)
        *up = m_up;
    return true;
}

propGAME_INFO_IFACE* propGetGameInfo(const iaIACTOR* actor)
{
    if (!actor || !actor->GetContainer())
        return nullptr;
    // The interface does not derive from propBASE, so this is a checked cross-cast; null passes
    // through.
    return dynamic_cast<propGAME_INFO_IFACE*>(propFindGameInfo(actor->GetContainer()));
}

TVX_STAND_IN("gameInfoRegisterBases", "registers the game-info module's class bases \"base\"");
bool gameInfoRegisterBases() { return true; }
