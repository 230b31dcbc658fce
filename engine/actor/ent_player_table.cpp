/*
 * Keeps players at stable indexes: removal empties a place without shifting the others, and adding
 * reuses the first empty place before the vector grows.
 */
#include "engine/actor/ent_player_table.h"

#include "engine/actor/ia_actor.h"

entPLAYER_TABLE& entPLAYER_TABLE::Get()
{
    static entPLAYER_TABLE table;
    return table;
}

int32_t entPLAYER_TABLE::Add(iaIACTOR* entity)
{
    if (!entity)
        return -1;
    // The search runs on past a free place, since the entity may stand behind it: with an empty
    // place 0 and A at 1, adding A answers 1.
    int32_t free = -1;
    for (size_t i = 0; i < m_players.size(); ++i) {
        const iaIACTOR* held = m_players[i].Get();
        if (held == entity)
            return int32_t(i);
        if (!held && free < 0)
            free = int32_t(i);
    }
    if (free < 0) {
        free = int32_t(m_players.size());
        m_players.emplace_back();
    }
    m_players[size_t(free)].Set(entity);
    return free;
}

void entPLAYER_TABLE::Remove(const iaIACTOR* entity)
{
    for (dsWEAK_REF<iaIACTOR>& player : m_players)
        if (entity && player.Get() == entity)
            player.Set(nullptr);
}

iaIACTOR* entPLAYER_TABLE::GetPlayer(int32_t index) const
{
    return index >= 0 && size_t(index) < m_players.size() ? m_players[size_t(index)].Get() : nullptr;
}
