/*
 * Keeps the players in numbered slots, where a null pointer marks an absent one, and answers the
 * queries about local players from one process-wide list. AddEntity puts local players in front,
 * and GetLocalCount relies on that order; the other adding methods simply append. Indices are
 * positions and shift on insertion or removal, whereas a record stays at its address while it is
 * listed. The sys functions see no more than the first two local players.
 */
#include "engine/online/gs_player_list.h"

#include "engine/os/os_stand_in.h"

const gsPLAYER* gsPLAYER_LIST::GetPlayer(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return players[static_cast<size_t>(index)].get();
}

int32_t gsPLAYER_LIST::AddPlayer(const sslOBJ_REF& scriptObject)
{
    gsPLAYER player;
    player.scriptObject = scriptObject;
    // The record keeps the default local = true, so it counts as local if only present local
    // players stand before it.
    return AddPlayerRecord(player);
}

int32_t gsPLAYER_LIST::AddPlayerRecord(const gsPLAYER& player)
{
    players.push_back(std::make_unique<gsPLAYER>(player));
    return GetCount() - 1;
}

int32_t gsPLAYER_LIST::GetLocalCount() const
{
    int32_t count = 0;
    // Stops at the first absent or remote slot: local, local, absent, local counts 2.
    while (count < GetCount() && players[static_cast<size_t>(count)] && players[static_cast<size_t>(count)]->local)
        ++count;
    return count;
}

int32_t gsPLAYER_LIST::IndexOfEntity(const iaIACTOR* entity) const
{
    if (!entity)
        return -1;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (players[static_cast<size_t>(i)] && players[static_cast<size_t>(i)]->entity == entity)
            return i;
    return -1;
}

int32_t gsPLAYER_LIST::AddEntity(iaIACTOR* entity, const sslOBJ_REF& scriptObject, bool local)
{
    if (!entity)
        return -1;
    const int32_t listed = IndexOfEntity(entity);
    // The script object and local flag passed in are not applied to an entity that is already
    // listed.
    if (listed >= 0)
        return listed;
    auto player = std::make_unique<gsPLAYER>();
    player->scriptObject = scriptObject;
    player->entity = entity;
    player->local = local;
    // With one local and two remote players, a new local one goes to slot 1 and the remote ones
    // move to 2 and 3.
    const int32_t at = local ? GetLocalCount() : GetCount();
    players.insert(players.begin() + at, std::move(player));
    return at;
}

bool gsPLAYER_LIST::RemoveEntity(const iaIACTOR* entity)
{
    const int32_t at = IndexOfEntity(entity);
    if (at < 0)
        return false;
    players.erase(players.begin() + at);
    return true;
}

int32_t gsPLAYER_LIST::AddAbsent()
{
    players.push_back(nullptr);
    return GetCount() - 1;
}

TVX_STAND_IN("gsPLAYER_LIST", "the online player manager: a list of present or absent players holding script objects; "
                              "nothing fills it in the game yet");
int32_t gsPLAYER_LIST::FindPlayer(const iaIACTOR* entity) const
{
    if (!entity)
        return -1;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (players[static_cast<size_t>(i)] && players[static_cast<size_t>(i)]->entity == entity)
            return i;
    return -1;
}

gsPLAYER_LIST& gsGetPlayerList()
{
    static gsPLAYER_LIST list;
    return list;
}

int32_t sysGetLocalPlayerIndex(const iaIACTOR* entity)
{
    const gsPLAYER_LIST& list = gsGetPlayerList();
    const int32_t at = list.IndexOfEntity(entity);
    // A third local player gets -1, and so does an entity in slot 1 when slot 0 is remote, since
    // the local count is then 0.
    return at >= 0 && at < 2 && at < list.GetLocalCount() ? at : -1;
}

int32_t sysGetLocalPlayerCount()
{
    const int32_t count = gsGetPlayerList().GetLocalCount();
    return count < 2 ? count : 2;
}

const gsPLAYER* sysGetLocalPlayerRecord(int32_t index)
{
    return index >= 0 && index < sysGetLocalPlayerCount() ? gsGetPlayerList().GetPlayer(index) : nullptr;
}
