#include "game/player/dro_player_registration.h"

#include "engine/actor/brand.h"
#include "engine/actor/prop_base.h"
#include "engine/os/os_stand_in.h"
#include "engine/props/prop_game_info.h"

// The shared gameplay registration makes both classes; a program without it
// registers them here.
bool droRegisterPlayerGameInfo()
{
    const BRAND_KIND* brand = propGetBrand();
    return (brand && brand->FindDesc("plr_game_info")) || propRegisterGameInfo();
}

TVX_STAND_IN("droRegisterNavAidManager", "registers the navigation-aid manager \"dro_navaid_mng\"");
bool droRegisterNavAidManager() { return true; }
