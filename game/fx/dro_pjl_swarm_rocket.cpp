/*
 * Gives the swarm rocket a launch that also ignores its shooter's shield, and registers that class
 * in the actor brand.
 */
#include "game/fx/dro_pjl_swarm_rocket.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "game/fx/dro_pjl_shield.h"

droPJL_SWARM_ROCKET::~droPJL_SWARM_ROCKET() = default;

bool droPJL_SWARM_ROCKET::Init(intptr_t data)
{
    if (!wsPJL_SWARM_ROCKET::Init(data))
        return false;
    // The answer is dropped on purpose: a shooter without a shield adds nothing to the list, and
    // the launch still counts as good, so Init goes on to true.
    droIgnoreLauncherShield(*this, reinterpret_cast<const pjlLAUNCH*>(data));
    return true;
}

bool droRegisterPjlSwarmRocket()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("pjl_base"))
        return true;
    if (!wsRegisterSwarmRocket())
        return false;
    if (!brand->FindDesc(droPJL_SWARM_ROCKET_CLASS))
        BrandRegisterKindClass(brand, droPJL_SWARM_ROCKET_CLASS, "ws_pjl_swarm_rocket",
                               &BrandCreateDesc<wsPJL_SWARM_ROCKET_DESC>, &BrandCopyDesc<wsPJL_SWARM_ROCKET_DESC>,
                               &iaCreateActorObject<droPJL_SWARM_ROCKET>, wsPJL_SWARM_ROCKET_DESC::s_classMask,
                               &pjlBASE_DESC::s_classMask);
    // Looked up again, because the registering call above answers nothing that is read here.
    return brand->FindDesc(droPJL_SWARM_ROCKET_CLASS) != nullptr;
}
