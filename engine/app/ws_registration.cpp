#include "engine/app/ws_registration.h"

#include <cstdio>
#include <new>

#include "engine/app/gs_modules.h"
#include "engine/app/gs_shared_init.h"
#include "engine/app/ws_end_effects.h"
#include "engine/app/ws_player_body_link.h"
#include "engine/body/bsm_camera_link.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_eye_point.h"
#include "engine/fx/sfx_registration.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/levelsys/gs_engine_control.h"
#include "engine/player/inst_constr_mgr.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_onlooker.h"
#include "engine/player/plr_shared_registration.h"
#include "engine/player/plr_time_effect.h"
#include "engine/player/plr_ui_observer.h"
#include "engine/player/ws_shields.h"
#include "engine/smart/smt_desc.h"
#include "engine/smart/smt_mng.h"
#include "engine/smart/so_registration.h"
#include "engine/world/ws_difficulty.h"
#include "engine/world/ws_level_objects.h"
#include "engine/world/ws_material_db.h"
#include "engine/world/ws_navaid_mng.h"
#include "engine/world/ws_objectives_mng.h"
#include "engine/world/ws_save_load_mng.h"
#include "engine/world/ws_shared_registrations.h"

namespace {

wsEND_EFFECTS_BRAND* gEndEffects = nullptr;

bool AlwaysSucceeds() { return true; }

// The engine control's split-screen flag, for the player cameras.
bool IsSplitScreen()
{
    const gsENGINE_CONTROL* control = gsGetEngineControl();
    return control && control->IsSplitScreen();
}

// The camera registration with the split-screen flag it reads.
bool RegisterCamera()
{
    plrSetSplitScreenQuery(&IsSplitScreen);
    return plrRegisterCamera();
}

void ClearSmartDescs(void*, const gsLEVEL_HOOK_ARGS&) { smtClearDescCache(); }

// What the smart objects add to the usables (their classes are the shared
// gameplay registration's), and the spectator's use processor; the level
// load empties the smart-object descriptions.
bool Processors()
{
    gsAddLevelHook(gsLEVEL_HOOK_SMART_DESCS_CLEAR, &ClearSmartDescs, nullptr);
    return soRegisterUseProcessor() && plrRegisterSpectator();
}

bool RegisterSharedWorldStart(const char*, const char*) { return wsRegisterSharedWorld(); }

#define WS_REGISTRATION(function)                                                                                      \
    {                                                                                                                  \
#function, &function                                                                                           \
    }

const wsREGISTRATION kRegistrations[] = {
    {"AlwaysSucceeds", &AlwaysSucceeds},
    WS_REGISTRATION(sfxRegisterEntity),
    WS_REGISTRATION(wsStartMaterialDb),
    WS_REGISTRATION(wsRegisterPjlTracer),
    WS_REGISTRATION(wsRegisterSwarmRocket),
    WS_REGISTRATION(wsRegisterPjlPhys),
    WS_REGISTRATION(wsStartObjectivesMng),
    WS_REGISTRATION(plrRegisterFireableProps),
    WS_REGISTRATION(wsRegisterShotgun),
    WS_REGISTRATION(plrRegisterControls),
    {"plrRegisterCamera", &RegisterCamera},
    WS_REGISTRATION(plrRegisterFlyCamera),
    WS_REGISTRATION(plrRegisterCursor),
    {"AlwaysSucceeds", &AlwaysSucceeds},
    WS_REGISTRATION(wsRegisterLookTrigger),
    WS_REGISTRATION(wsRegisterVehicle),
    WS_REGISTRATION(wsRegisterSaveLoadMng),
    WS_REGISTRATION(wsRegisterObjectives),
    {"plrRegisterDbgLastCreatedEnt", &wsRegisterLevelObjects},
    {"soRegisterUseProcessor", &Processors},
    WS_REGISTRATION(plrRegisterTimeEffect),
    WS_REGISTRATION(wsCreateDifficultySystem),
    WS_REGISTRATION(plrRegisterUiObservers),
};

#undef WS_REGISTRATION

// The release of the shared gameplay module: the module pass releases it
// after the modules under it, in the reverse of their start order.
bool ReleaseSharedInit(const char*, const char*)
{
    gsSharedShutdown();
    return true;
}

// The shared gameplay module's start; the two strings of the module list
// are not needed.
bool StartSharedInit(const char*, const char*) { return gsSharedInit(); }

// The program's modules, entered before main.
const gsMODULE_REGISTRAR gSharedInitModule("SYS::gmSharedInit", "", "", "", &StartSharedInit, &ReleaseSharedInit);
const gsMODULE_REGISTRAR gSharedWorldModule("SYS::wsInitSubsys", "SYS::gmSharedInit", "", "", &RegisterSharedWorldStart,
                                            nullptr);
const gsMODULE_REGISTRAR gNavAidModule("SYS::wsNavAidInit", "SYS::gmSharedInit", "", "", &wsNavAidInit, nullptr);

}   // namespace

const wsREGISTRATION* wsGetSharedWorldRegistrations(int& count)
{
    count = int(sizeof(kRegistrations) / sizeof(kRegistrations[0]));
    return kRegistrations;
}

bool wsRunRegistrations(const wsREGISTRATION* list, int count)
{
    for (int i = 0; i < count; ++i)
        if (!list[i].function || !list[i].function()) {
            std::fprintf(stderr, "registration: %s failed\n", list[i].name ? list[i].name : "(unnamed)");
            return false;
        }
    return true;
}

bool wsRegisterSharedWorld()
{
    int count = 0;
    const wsREGISTRATION* list = wsGetSharedWorldRegistrations(count);
    if (!wsRunRegistrations(list, count))
        return false;

    if (!gEndEffects) {
        gEndEffects = new (std::nothrow) wsEND_EFFECTS_BRAND();
        if (!gEndEffects)
            return false;
    }
    sfxRegisterEndEffectBases();
    if (!plrRegisterInstConstructor() || !wsRegisterGibs())
        return false;
    bsmRegisterCommands();
    wsInstallPlayerBodyLink();
    bsmInstallCameraBodyLink();
    bsmInstallEyePointSource();
    return true;
}

void wsReleaseSharedWorld()
{
    // The time effect's actor, the level-object restorer, then the
    // objectives, in this order.
    plrReleaseTimeEffect();
    wsRemoveLevelObjects();
    wsReleaseNavAidMng();
    wsReleaseDifficultySystem();
    wsReleaseShieldsManager();
    plrReleaseUiObservers();
    usableRelease();
    smtReleaseManager();
    // The descriptions' script classes go before the script system.
    smtClearDescCache();
    wsReleaseMaterialDb();
    instCONSTR_MGR::Get().Shutdown();
    wsReleaseObjectivesMng();
    wsReleaseSaveLoadMng();
}

wsEND_EFFECTS_BRAND* wsGetEndEffectsBrand() { return gEndEffects; }

void wsDeleteEndEffectsBrand()
{
    delete gEndEffects;
    gEndEffects = nullptr;
}
