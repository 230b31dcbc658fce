#include "engine/app/gs_shared_init.h"

#include "engine/actor/brand.h"
#include "engine/actor/dom_capture.h"
#include "engine/actor/dom_kinds.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_base.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_registration.h"
#include "engine/aibhv/ai_bhv_families.h"
#include "engine/anim/gm_ext_anim_manager.h"
#include "engine/attack/ai_fireable.h"
#include "engine/attack/gs_highlight.h"
#include "engine/attack/gs_shared_natives.h"
#include "engine/attack/prop_burning.h"
#include "engine/attack/prop_chain_health.h"
#include "engine/attack/prop_damager.h"
#include "engine/attack/prop_destroyable.h"
#include "engine/attack/prop_expl.h"
#include "engine/attack/prop_fireable.h"
#include "engine/attack/prop_rb_hkx.h"
#include "engine/attack/sps_stat.h"
#include "engine/body/bsm_prop.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/cover/ho_owner_prop.h"
#include "engine/cover/ho_ref.h"
#include "engine/damage/dmg_type.h"
#include "engine/env/env_startup.h"
#include "engine/env/grass/grs_entity.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/fsm_conductor.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fx/cam_effect_actor.h"
#include "engine/fx/csm_manager.h"
#include "engine/fx/sfx_registration.h"
#include "engine/fx/wfx_rain.h"
#include "engine/input/inp_action.h"
#include "engine/levelsys/gs_level_sys_startup.h"
#include "engine/levelsys/gs_level_timer.h"
#include "engine/levelsys/gs_video_plane.h"
#include "engine/mpgame/mpg_level_init.h"
#include "engine/mpgame/mpg_options.h"
#include "engine/mpgame/mpg_startup.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/physactor/cdt_char_register.h"
#include "engine/physactor/phys_cont.h"
#include "engine/physactor/phys_prop.h"
#include "engine/props/prop_dist_sensor.h"
#include "engine/props/prop_game_info.h"
#include "engine/props/prop_phys_category.h"
#include "engine/props/prop_registration.h"
#include "engine/props/prop_turret_aim.h"
#include "engine/props/prop_volume_checker.h"
#include "engine/props/tur_turret.h"
#include "engine/render/gsr_startup.h"
#include "engine/smart/smt_mng.h"
#include "engine/smart/so_registration.h"
#include "engine/sndactor/gs_sound_mgr.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/sys_user_startup.h"
#include "engine/wpn/wpn_list.h"

namespace {

bool (*gCinematicActor)() = nullptr;

// A property class the start-up list registered already keeps that
// registration; else its owner registers it now.
bool PropertyRegistered(const char* name, bool (*registration)())
{
    const BRAND_KIND* brand = propGetBrand();
    return (brand && brand->FindDesc(name)) || registration();
}
// The same for an actor class.
bool ActorRegistered(const char* name, bool (*registration)())
{
    const BRAND_KIND* brand = iaGetActorBrand();
    return (brand && brand->FindDesc(name)) || registration();
}

// The steps, named for the modules they bring up.
bool Physics() { return PropertyRegistered("phys", &propRegisterPhys); }
bool FsmSync()
{
    fsmRegisterFsmTypes();
    return true;
}
bool FsmConductor()
{
    GetConductorRegistry();
    return true;
}
bool Damager()
{
    atkRegisterDamagerProperty();
    return true;
}
// The physical containers name their categories: the category registry
// comes first.
bool PhysicalContainers()
{
    return propCreatePhysCategoryBrand() && PropertyRegistered("phys_cont", &physRegisterPhysCont);
}
// The domain kinds join the start-up list's domain system ("domain",
// gsDomainRegisterAll); without it there is nothing to join.
bool DomainSystem()
{
    const BRAND_KIND* brand = iaGetActorBrand();
    return brand && brand->FindDesc("domain");
}
bool Domains() { return !DomainSystem() || ActorRegistered("dom_tpt", &gsDomainKindsRegister); }
bool CaptureDomain() { return !DomainSystem() || ActorRegistered("dom_capture", &domCaptureRegister); }
bool LightDomain() { return !DomainSystem() || domLightRegister(); }
bool CinematicActor()
{
    // Unable to fail.
    if (gCinematicActor)
        gCinematicActor();
    return true;
}
bool Turrets() { return turretRegister() && propRegisterTurretAim(); }
bool KeepAliveTwice()
{
    apKeepAliveDuringLoad(-1.0f);
    apKeepAliveDuringLoad(-1.0f);
    return true;
}
bool LevelTimer()
{
    if (!gsStartLevelTimer())
        return false;
    apKeepAliveDuringLoad(-1.0f);
    return true;
}
bool Ai() { return aiRegisterClasses() && bhvRegisterFamilies() && atkRegisterAiFireable(); }
// The script functions are bound on the script system's global object
// (none: nothing to bind).
bool CoverSystem()
{
    const sslSystem* scripts = sslGetSystem();
    const bool global = scripts && !scripts->GetGlobalObject().IsNull();
    return hoRegisterHideoutSysClass() && hoRegisterOwnerProp() && (!global || hoRegisterCoverScriptFunctions());
}
bool CharCollision()
{
    cdtRegisterCharCollision();
    return true;
}

#define GS_STEP(function)                                                                                              \
    {                                                                                                                  \
#function, &function                                                                                           \
    }

const gmSTEP kSharedInitSteps[] = {
    GS_STEP(dmgRegister),                   // 1: "dmg_types", dmg_base ... "dmgDAMAGE", "strid_flags"
    GS_STEP(fsmLibraryCreate),              // 2: the state-machine descriptions and factories
    GS_STEP(smtRegisterManager),            // 3: the smart-object manager, priority 110
    GS_STEP(gmRegisterExtAnimManager),      // 4: "AddAnimPreloadingMark", "RemoveAnimPreloadingMark"
    GS_STEP(waterRegister),                 // 5: "water"
    GS_STEP(Physics),                       // 6: "phys"
    GS_STEP(springsRegister),               // 7: "springs"
    GS_STEP(atkRegisterFireable),           // 8: "main", "CreatePhysChain", "CreatePhysChainDmg", the types
    GS_STEP(burningRegister),               // 9: "prop_burning"
    GS_STEP(FsmSync),                       // 10: "fsm", "fsm_sync_mng", "common", the parameter records
    GS_STEP(bsmRegisterPropertyClasses),    // 11: "body_fsm" and its records
    GS_STEP(FsmConductor),                  // 12: "fsm_conductor"
    GS_STEP(atkRegisterRbProperty),         // 13: "main_rb"
    GS_STEP(atkRegisterRbHkxProperty),      // 14: "main_rb_hkx"
    GS_STEP(chainRegister),                 // 15: "main_chain"
    GS_STEP(explosiveRegister),             // 16: "explosive", "expl_anim", "expl_phys"
    GS_STEP(propRegisterGameInfo),          // 17: "game_info"
    GS_STEP(destroyableRegister),           // 18: "prop_destroyable"
    GS_STEP(distSensorRegister),            // 19: "prop_dist_sensor"
    GS_STEP(ctrlRegisterDescriptions),      // 20: "base", "container", "list", "operator", "ctrl_base", ...
    GS_STEP(ctrlRegisterOperators),         // 21: the controller operators and controllers
    GS_STEP(usableRegister),                // 22: "usable" ... "timing", the usable list
    GS_STEP(Damager),                       // 23: "prop_damager"
    GS_STEP(gameInfoRegisterBases),         // 24: "base" under "null"
    GS_STEP(PhysicalContainers),            // 25: "phys_cat" with "base", "phys_cont"
    GS_STEP(sparserRegister),               // 26: "sparser_sys", "CreateSparserSys ()"
    GS_STEP(wpnRegisterListClasses),        // 27: "wpn_list_base", "wpn_list_mp", "wpn_list", ...
    GS_STEP(Domains),                       // 28: "dom_tpt", "dom_reload", "dom_ffield", ...
    GS_STEP(CaptureDomain),                 // 29: "dom_capture"
    GS_STEP(mpLevelInitRegister),           // 30: "mp_level_init"
    GS_STEP(mpOptionsRegister),             // 31: "mp_options"
    GS_STEP(itemTrackerRegister),           // 32: "ref_ItemTracker"
    GS_STEP(LightDomain),                   // 33: "dom_light"
    GS_STEP(CinematicActor),                // 34: "vavozu_actor"
    GS_STEP(scorchRegister),                // 35: "scr_base", "scorch_manager"
    GS_STEP(wpnRegisterWeaponModule),       // 36: dispatchers, projectiles, attacks, "weapon", "item_list"
    GS_STEP(Turrets),                       // 37: "turret", "turret_aim"
    GS_STEP(gsRegisterVideoPlane),          // 38: "vidplane"
    GS_STEP(grassRegister),                 // 39: "grass", "grass_anim"
    GS_STEP(sndObjRandomRegister),          // 40: "snd_obj_random"
    GS_STEP(KeepAliveTwice),                // 41
    GS_STEP(effectRegister),                // 42: "effect" and its actor
    GS_STEP(inpRegisterInputActions),       // 43: "inp_action_base" ... "inp_action_power"
    GS_STEP(volumeCheckerRegister),         // 44: "volume_checker"
    GS_STEP(videoParamsRegister),           // 45: "video"
    GS_STEP(gsRegisterLevelTimer),          // 46: "lvl_timer"
    GS_STEP(LevelTimer),                    // 47: the level timer actor
    GS_STEP(Ai),                            // 48: "CACHE8", "ai_brain", "ai_squad", "ai_fireable"
    GS_STEP(CoverSystem),                   // 49: "hideout_sys", "HOSetOnlyPos" ...
    GS_STEP(CharCollision),                 // 50: "SetupTeamConstraints", ... the refine filters
    GS_STEP(spsRegister),                   // 51: "shooting_precision_stat"
    GS_STEP(csmRegister),                   // 52: "compound_sfx_mgr"
    GS_STEP(rainRegister),                  // 53: "wfx_rain"
    GS_STEP(gsBindSharedScriptFunctions),   // 54: "IsHost () : bool", "GetLocalClientId () : int"
    GS_STEP(gsStartHighlightRegistry),      // 55
};

const gmSHUTDOWN_STEP kShutdown[] = {
    GS_STEP(csmUnregister),     GS_STEP(gsStopHighlightRegistry),  GS_STEP(spsRelease),
    GS_STEP(aiShutdownClasses), GS_STEP(effectUnregister),         GS_STEP(wpnUnregisterWeaponModule),
    GS_STEP(dmgUnregister),     GS_STEP(gmShutdownExtAnimManager), GS_STEP(fsmLibraryDestroy),
    GS_STEP(scorchRelease),
};

#undef GS_STEP

}   // namespace

const gmSTEP* gsGetSharedInitSteps(int& count)
{
    count = int(sizeof(kSharedInitSteps) / sizeof(kSharedInitSteps[0]));
    return kSharedInitSteps;
}

bool gsSharedInit()
{
    int count = 0;
    const gmSTEP* steps = gsGetSharedInitSteps(count);
    // Step 56: all of them succeeded.
    return gmRunSteps(steps, count);
}

void gsSetCinematicActorRegistration(bool (*registration)()) { gCinematicActor = registration; }

const gmSHUTDOWN_STEP* gsGetSharedShutdownSteps(int& count)
{
    count = int(sizeof(kShutdown) / sizeof(kShutdown[0]));
    return kShutdown;
}

void gsSharedShutdown()
{
    int count = 0;
    const gmSHUTDOWN_STEP* steps = gsGetSharedShutdownSteps(count);
    gmRunShutdownSteps(steps, count);
}
