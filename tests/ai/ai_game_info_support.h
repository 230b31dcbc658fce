// Test support for the AI: a game-information property of a team given to
// an actor (registering the class when the test has not).
#pragma once

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_base.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_game_info.h"

namespace ai_test {

inline propGAME_INFO* GiveTeam(iaIACTOR& actor, const char* team)
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand->FindDesc("game_info"))
        propRegisterGameInfo();
    BRAND_ENTRY* entry = brand->FindDesc("game_info");
    brand->ParseDescTree(entry);
    auto* info = dynamic_cast<propGAME_INFO*>(propCreateObject(entry));
    info->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    info->Attach(&actor, propCREATE_CONTEXT{});
    info->SetTeam(dsSTRID(team));
    actor.GetContainer()->AppendPlain(info);
    return info;
}

}   // namespace ai_test
