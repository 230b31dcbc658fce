// Test support for the AI: a property of a registered class given to an
// actor, as its class would make it; a game-information property of a team
// (registering the class and the team when the test has not).
#pragma once

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_base.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_game_info.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/props/prop_game_info.h"

namespace ai_test {

// Null when the class is not registered.
inline propBASE* GiveProperty(iaIACTOR& actor, const char* cls)
{
    BRAND_KIND* brand = propGetBrand();
    BRAND_ENTRY* entry = brand ? brand->FindDesc(cls) : nullptr;
    if (!entry)
        return nullptr;
    brand->ParseDescTree(entry);
    propBASE* property = propCreateObject(entry);
    if (!property)
        return nullptr;
    property->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    property->Attach(&actor, propCREATE_CONTEXT{});
    actor.GetContainer()->AppendPlain(property);
    return property;
}

inline propGAME_INFO* GiveTeam(iaIACTOR& actor, const char* team)
{
    if (!propGetBrand()->FindDesc("game_info")) {
        propRegisterSyncable();
        propRegisterGameInfo();
    }
    auto* info = dynamic_cast<propGAME_INFO*>(GiveProperty(actor, "game_info"));
    gsTEAMS::Get().AddTeam(dsSTRID(team));
    info->SetTeam(dsSTRID(team));
    return info;
}

}   // namespace ai_test
