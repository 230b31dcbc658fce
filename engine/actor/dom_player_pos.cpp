/*
 * Finds a player's position by asking the game information first and falling back to the instance
 * of the player's entity.
 */
#include "engine/actor/dom_player_pos.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_game_info.h"
#include "engine/online/gs_player_list.h"

bool gsGetPlayerPosition(const gsPLAYER* player, m3dV& position, m3dV* up)
{
    if (!player)
        return false;
    const propGAME_INFO_IFACE* info = player->gameInfo ? player->gameInfo : propGetGameInfo(player->entity);
    if (info && info->GetPosition(position, up))
        return true;
    auto* entity = dynamic_cast<entENTITY*>(player->entity);
    if (!entity || !entity->GetInstance())
        return false;
    // GetPosDir fills two outputs; the direction exists only for the call.
    m3dV direction;
    entity->GetPosDir(position, direction);
    return true;
}
