#include "game/ai/dro_kv_ai.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_unit.h"
#include "engine/attack/pjl_base.h"
#include "game/ai/dro_wln_waypoints.h"

void droNoticeFlyingGrenade(aiDANGER_LIST& list, iaIACTOR* grenade)
{
    m3dV launch;
    if (!grenade || !aiDangerCentre(grenade, launch))
        return;
    const auto* projectile = dynamic_cast<const pjlBASE*>(grenade);
    entENTITY* thrower = projectile ? projectile->GetShooter() : nullptr;
    m3dV from = launch;
    if (thrower)
        aiDangerCentre(thrower, from);
    list.AddGrenade(thrower, grenade, launch, from);
    const auto* unit = dynamic_cast<const aiUNIT*>(thrower);
    const aiSYSTEM* system = aiGetSystem();
    if (unit && unit->GetEnemy() && system)
        if (const aiTARGET* victim = system->GetTargets().GetRecord(unit->GetEnemy()))
            list.RemoveVictim(victim);
}

std::unique_ptr<aiNAV_WP_FILTER> KV_AI::MakeNavWaypointFilter(aiUNIT& unit)
{
    return std::make_unique<droFORCED_WLN_FILTER>(unit, unit.navAgent ? unit.navAgent->System() : nullptr);
}

bool droStartGameAi()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc(aiSYSTEM_CLASS))
        return true;
    aiSetFlyingGrenadeHandler(&droNoticeFlyingGrenade);
    if (aiGetSystem())
        return true;
    if (!aiRegisterManagerClass(droKV_AI_CLASS, &iaCreateActorObject<KV_AI>))
        return false;
    auto* manager = dynamic_cast<KV_AI*>(iaCreateActorByClass(droKV_AI_CLASS));
    if (!manager)
        return false;
    if (!aiStartup(manager)) {
        if (aiGetSystem() != manager)
            delete manager;
        return false;
    }
    return true;
}
