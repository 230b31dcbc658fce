#include "engine/app/ap_shutdown.h"

#include "engine/actor/ent_farm.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/anim/anm_blend_tree.h"
#include "engine/anim/gm_ext_anim_manager.h"
#include "engine/app/ap_application.h"
#include "engine/app/gs_store_callbacks.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/col/cdt_query_buffers.h"
#include "engine/colactor/cdt_delay_actor.h"
#include "engine/ds/ds_event.h"
#include "engine/env/env_light_manager.h"
#include "engine/env/fog_system.h"
#include "engine/env/prop_obj_modifier.h"
#include "engine/env/vis_system.h"
#include "engine/fio/gts_task.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/input/gsi_input_system.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/input/inp_action.h"
#include "engine/level/gs_level.h"
#include "engine/levelsys/gs_engine_control.h"
#include "engine/levelsys/gs_level_sys_startup.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_release.h"
#include "engine/m3d/m3d_startup.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mpgame/dom_register.h"
#include "engine/obj/obj_instance_side.h"
#include "engine/obj/obj_startup.h"
#include "engine/online/mp_player_mng_startup.h"
#include "engine/os/os_clock.h"
#include "engine/os/os_stand_in.h"
#include "engine/os/os_thread.h"
#include "engine/physactor/phys_compound.h"
#include "engine/picture/pct_header.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_startup.h"
#include "engine/scripts/ssl_init.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/sndactor/gs_sound_mgr.h"
#include "engine/sound/snd_startup.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/ssl/ssl_system.h"
#include "engine/ui/ui_manager.h"
#include "engine/user/gs_user_mng.h"
#include "engine/user/gs_user_saves_mng.h"
#include "engine/user/gs_user_startup.h"
#include "engine/user/sys_user_startup.h"
#include "platform/plt_store.h"
#include "platform/plt_window.h"

namespace {

apSHUTDOWN_STEP_HOOK g_hook = nullptr;

// A step whose system is not built yet: nothing exists to release.
void NothingMade() {}

TVX_STAND_IN("apSHUTDOWN_STEPS", "the subsystems the shut-down steps 1, 3 (fog domains), 4 (subtitles "
                                 "manager), 6 to 10, 18, 19, 21, 22 (property containers) and 23 release: they release "
                                 "nothing, since their systems are stand-ins that make nothing");
const apSHUTDOWN_STEP kShutdownSteps[apSHUTDOWN_STEP_COUNT] = {
    {1, "release the world synchronisation state", NothingMade},
    {2, "stop the current level",
     [] {
         if (gsGetLevel())
             apClearState(APP_LEVEL_RUNNING);
     }},
    {3, "light manager, fog domains, level control",
     [] {
         gsShutdownLightManager();
         gsShutdownLevelControl();
     }},
    {4, "subtitles manager, engine control", gsDestroyEngineControl},
    // The shared animation projects and the cinematic store go with the
    // game's managers.
    {5, "ReleaseGameManagers",
     [] {
         if (apAPPLICATION* application = apGetApplication())
             application->ReleaseGameManagers();
         gmShutdownExtAnimManager();
     }},
    {6, "cube-map builder, team relations", NothingMade},
    {7, "flare manager", NothingMade},
    {8, "level compounds, visibility domains, fog system",
     [] {
         cmpdReleaseLevelCompounds();
         visRemoveSystem();
         fogRemoveSystem();
     }},
    {9, "sound system", gsSoundShutdown},
    {10, "player manager's sessions", mpStopPlayerManager},
    {11, "notification system", gsShutdownNotifications},
    {12, "user-interface manager", ui_new::UI_Shutdown},
    {13, "sslPS_LOADER", sslDestroyPSLoader},
    // The collision world's delay actor goes with the level services, so
    // that the world's pointer to it does not outlive it.
    {14, "level services, post-processing, high dynamic range",
     [] {
         cdtDELAY_ACTOR::Destroy();
         gsShutdownLevelServices();
     }},
    // The input system shuts down (its contexts let go of the devices), then
    // goes: the actor manager deletes a started one. The user input manager
    // goes first, the saves manager, the options system and the user
    // configuration manager next, and the script user manager, with the
    // users' contexts and configurations, after; then the system interface, the system user manager (whose
    // users' deactivations no relay hears any more), the broadcaster and the
    // per-user trophy storage.
    {15, "input system",
     [] {
         sslUserInputMng::Destroy();
         gsiDestroyInputSystem();
         sslUserSavesMng::Destroy();
         gsShutdownUserConfig();
         gsShutdownScoreboards();
         gsShutdownPresence();
         sslUserMng::Destroy();
         sysDestroyUI();
         sysDestroyUserManager();
         sysDestroyEvents();
         sysDestroyUserTrophies();
     }},
    {16, "GUI render targets, scope screens", gsShutdownWorldScreens},
    // The effect descriptions let go of their textures and material
    // records before the textures go.
    {17, "gsVideoStop",
     [] {
         sfxReleaseAllResources();
         gsVideoStop();
     }},
    {18, "farm replication parameters, time map", entFarmRelease},
    // The session's packers are deactivated; they stay registered.
    {19, "mpShutdown", [] { mp::PACKER_REGISTRY::Instance().DeactivateAll(); }},
    // The domains go, then the particle emitters with the effects registry:
    // every slot of the emitter table empties, and emitters nobody else
    // holds are destroyed.
    {20, "domains, effects registry, description holders",
     [] {
         gsDomainShutdown();
         sfxReleaseAllEmitters();
     }},
    {21, "effect descriptions, mirrors and portals", gsShutdownMirrors},
    {22, "property containers' class objects, object-modifier classes", propReleaseObjModifiers},
    // The frame system's actor leaves with the others at step 24.
    {23, "frame system actor", NothingMade},
    // The pipes and their script object go. The actor manager then
    // destroys every object it still holds (the frame system's actor, the
    // script-system actor, whose end ends every running script without
    // "OnTerm", and the rest) rather than leaving them to the process's
    // end, and the controller, actor-class and property registries go after
    // the last actor, all while the script run time still runs: their
    // script objects and the script classes their descriptions made go
    // with them, and so do the events the last frame fired (whose
    // parameters may hold an actor's script object until they are
    // recycled). The run time ends last, so that a script class or object
    // it still finds alive is a leak.
    {24, "sslSYS_ACTOR::TerminateAll",
     [] {
         dsPipeMgrDestroy();
         iaMANAGER::Get().RemoveAll();
         ctrlUnregisterDescriptions();
         inpUnregisterInputActions();
         iaReleaseActorClasses();
         sfxShutdown();
         dsEVENT_MGR::DropQueued();
         sslShutdownScriptSystem();
         sslSetLogCallback(nullptr);
     }},
    {25, "store-platform callback object, store platform",
     [] {
         delete gsGetStoreCallbacks();
         gsSetStoreCallbacks(nullptr);
         pltStoreShutdown();
     }},
};

}   // namespace

const apSHUTDOWN_STEP* apGetShutdownSteps() { return kShutdownSteps; }

apSHUTDOWN_STEP_HOOK apSetShutdownStepHook(apSHUTDOWN_STEP_HOOK hook)
{
    const apSHUTDOWN_STEP_HOOK previous = g_hook;
    g_hook = hook;
    return previous;
}

bool apShutdownFinishFileTasks(uint32_t maxMilliseconds)
{
    gtsTASK_LIST& tasks = gtsGetTaskList();
    const uint64_t start = osGetTicks();
    const int64_t frequency = osGetTickFrequency();
    const uint64_t limit = static_cast<uint64_t>(frequency) * maxMilliseconds / 1000u;
    while (tasks.GetCount() > 0) {
        if (osGetTicks() - start >= limit)
            return false;
        const int before = tasks.GetCount();
        tasks.Update();
        // A task that is waiting for a worker thread gives it the processor.
        if (tasks.GetCount() == before)
            osSleep(1);
    }
    return true;
}

void apShutdownRelease()
{
    for (const apSHUTDOWN_STEP& step : kShutdownSteps) {
        if (g_hook)
            g_hook(step);
        step.run();
    }
    // A save in progress is written to its end before the process goes.
    apShutdownFinishFileTasks(apSHUTDOWN_TASK_WAIT_MS);
    apConfigDestroyGlobal();
    psLoaderDestroy();
    // After every subsystem has stopped: the game cameras, the math module,
    // then the lazily made singletons.
    gsClearCameras();
    m3dTerm();
    cdtFreeThreadCandidates();
    ReleaseRegisteredGlobals();
    objShutdownArchives();
    pctShutdownFormats();
    // What the run's blend trees and bodies did.
    animReportFadeNodes();
    bfsmReportStateTypesRun();
    // Every instance has gone: a body set still held is a leak.
    objReportInstanceSides();
}

namespace {
int gExitCode = 0;
}   // namespace

void apSetExitCode(int code) { gExitCode = code; }
int apGetExitCode() { return gExitCode; }

void apShutdownSequence()
{
    apShutdownRelease();
    pltExit(gExitCode);
}
