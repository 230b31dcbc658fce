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
    players.push_back(std::make_unique<gsPLAYER>(gsPLAYER{scriptObject}));
    return GetCount() - 1;
}

int32_t gsPLAYER_LIST::AddAbsent()
{
    players.push_back(nullptr);
    return GetCount() - 1;
}

TVX_STAND_IN("gsPLAYER_LIST", "the online player manager: a list of present or absent players holding script objects; "
                              "nothing fills it in the game yet");
gsPLAYER_LIST& gsGetPlayerList()
{
    static gsPLAYER_LIST list;
    return list;
}
