/*
 * Brings the engine up by walking one table of numbered steps in order; a step may rely on what
 * earlier ones made, so the order is part of the contract. Each entry says whether its failure
 * ends start-up or is passed over. The functions above the table are the longer step bodies, small
 * helpers, and callbacks handed to the renderer, user interface and level loader. Those callbacks
 * run later, so they look their manager up at each call. Variable indices pass between steps
 * through file-level variables. Nothing already started is undone here when a step stops the run.
 */
#include "engine/app/ap_startup.h"

#include <cstdint>
#include <new>
#include <string>

#include "engine/actor/ent_farm.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/anim/anm_startup.h"
#include "engine/anim/gm_ext_anim_manager.h"
#include "engine/anim/prop_anim_startup.h"
#include "engine/app/ap_application.h"
#include "engine/app/ap_class_db.h"
#include "engine/app/ap_keep_alive_service.h"
#include "engine/app/gs_command_line.h"
#include "engine/app/gs_frame.h"
#include "engine/app/gs_frame_jobs.h"
#include "engine/app/gs_setting_options.h"
#include "engine/app/gs_store_callbacks.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/gs_mp_paramsync_game.h"
#include "engine/col/cdt_context.h"
#include "engine/col/cdt_query_buffers.h"
#include "engine/colactor/cdt_delay_actor.h"
#include "engine/devtools/ap_options_window.h"
#include "engine/draw/d3d_rend_driver.h"
#include "engine/draw/obj_material_needs.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_startup.h"
#include "engine/env/env_light_manager.h"
#include "engine/env/env_startup.h"
#include "engine/fx/cam_fog_preset.h"
#include "engine/fx/fx_scorch_manager.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/part_draw_lists.h"
#include "engine/fx/part_light_vis.h"
#include "engine/fx/part_screen_bound.h"
#include "engine/fx/part_system.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/fx/sfx_least_kinds.h"
#include "engine/fx/sfx_prop.h"
#include "engine/fx/sfx_startup.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/fx/sfx_trail.h"
#include "engine/fx/sfx_triangle_trail.h"
#include "engine/fx/wfx_rain.h"
#include "engine/input/inp_startup.h"
#include "engine/level/gs_level_startup.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/levelsys/gs_engine_control.h"
#include "engine/levelsys/gs_level_loader.h"
#include "engine/levelsys/gs_level_sys_startup.h"
#include "engine/levelsys/gs_package_sys_actor.h"
#include "engine/levelsys/gs_streaming_api.h"
#include "engine/m3d/m3d_startup.h"
#include "engine/mp/net_routing.h"
#include "engine/mpactor/mp_farm_seed.h"
#include "engine/mpactor/mp_sync_script.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/mp_world_creation.h"
#include "engine/mpgame/dom_register.h"
#include "engine/mpgame/mpg_startup.h"
#include "engine/obj/obj_startup.h"
#include "engine/online/mp_game_lan.h"
#include "engine/online/mp_player_mng_startup.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_sysinfo.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/physactor/phys_chain.h"
#include "engine/physactor/phys_compound.h"
#include "engine/physactor/phys_eng_sys.h"
#include "engine/physactor/phys_point.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physactor/phys_rb.h"
#include "engine/physactor/phys_script_globals.h"
#include "engine/physactor/phys_shard.h"
#include "engine/physactor/prop_floor_info.h"
#include "engine/picture/pct_header.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_pipeline_steps.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_services.h"
#include "engine/render/gsr_startup.h"
#include "engine/scripts/ssl_global_funcs.h"
#include "engine/scripts/ssl_init.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/sndactor/gs_sound_mgr.h"
#include "engine/sndactor/snd_subtitles.h"
#include "engine/sound/snd_capture.h"
#include "engine/sound/snd_startup.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/ssl/ssl_system.h"
#include "engine/ui/ui_loading_thread.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_startup.h"
#include "engine/user/gs_user_startup.h"
#include "engine/user/sys_user_startup.h"
#include "engine/user/sys_user_trophies.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_shader_cache.h"
#include "platform/plt_store.h"
#include "platform/plt_window.h"

namespace {

// Null means no hook. The step loop reads it afresh before each step, so a hook may replace or
// remove itself while start-up runs.
apSTARTUP_STEP_HOOK g_hook = nullptr;
// Step numbers begin at 1, so 0 is free to mean that no step has stopped start-up.
int32_t g_stopStep = 0;

// The script log's lines (the run time's diagnostics, the scripts' "Log"
// and "LogErr") go to the debug output: shown on stderr when
// TVX_DEBUG_OUTPUT is set, dropped otherwise.
void ScriptLogLine(int, const char* text, int) { osDebugPrint((std::string(text ? text : "") + "\n").c_str()); }

// The renderer's effect draw: the static streamers of the view, with the
// frame's time for their scroll, then the trails and the triangle trails
// of the pass (into the distortion map also the distortion particles),
// then the level's rain curtains.
void DrawStreamers(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view, bool distortion)
{
    // One pass record serves the streamers, trails, triangle trails; it holds plain pointers to
    // the caller's driver and camera, which need to live only until these draws return. The
    // streamers and triangle trails also take the frame time, the trails do not.
    const sfxSTREAMER_PASS pass{&driver, &camera, view, distortion};
    sfxDrawStreamers(pass, gsFRAME_STATE::GetFrameTime());
    sfxTrailRender(pass);
    sfxTriangleTrailRender(pass, gsFRAME_STATE::GetFrameTime());
    // Only distortion particles are drawn from here. The common and alpha-tested ones come through
    // the particle hook below, so dropping the distortion test would add particle work to the
    // ordinary effect pass. Without a particle system the other effects are still drawn.
    if (partSYSTEM* system = partGetSystem(); system && distortion)
        system->DrawView(driver, &camera, view, partRENDER_DISTORTION, nullptr);
    wfxRainRenderView(wfxRAIN_VIEW{&driver, &camera, distortion}, gsFRAME_STATE::GetFrameTime());
}

// The renderer's particle draw: the particle buffer's first overdraw group
// draws the common particles, the second the alpha-tested ones.
const gsrPARTICLES_HOOK kParticlesHook = {
    [](int32_t view) { return partGetSystem() && partHasListed(view); },
    [](vidREND_DRIVER& driver, const m3dCAMERA* camera, int32_t view, int32_t group) {
        // Group 0 maps to the common particles and group 1 to the alpha-tested ones; another group
        // number draws nothing rather than falling into the second kind.
        partSYSTEM* system = partGetSystem();
        if (system && (group == 0 || group == 1))
            system->DrawView(driver, camera, view, group == 0 ? partRENDER_COMMON : partRENDER_ALPHA_KILL, nullptr);
    },
    [] {
        if (partSYSTEM* system = partGetSystem())
            system->ResetViews();
    },
    [](int32_t view) {
        // The lists are kept per thread, so the view has distortion particles as soon as one
        // thread's list is not empty. The system is tested in the loop condition: without one the
        // body never runs and the answer is false.
        for (int32_t thread = 0; partGetSystem() && thread < partGetDrawListThreads(); ++thread)
            if (!partGetDrawList(view, partRENDER_DISTORTION, thread).empty())
                return true;
        return false;
    },
    [](int32_t view, float rect[4]) {
        // Writes the rectangle in the order left, top, right, bottom, and only when it answers
        // true. A bound marked whole answers false and leaves the caller's four values untouched,
        // so they must not be read in that case.
        const partSCREEN_BOUND& bound = partGetScreenBound(view);
        if (bound.whole)
            return false;
        rect[0] = bound.left, rect[1] = bound.top, rect[2] = bound.right, rect[3] = bound.bottom;
        return true;
    },
};

// The cached indices of the shell's named variables and event.
int32_t g_isDebugModeVar = -1;
// Here and in its neighbours -1 stands for not registered yet; a registration that fails stores a
// negative index too, so users test for an index of at least 0.
int32_t g_vavozuRenderModeVar = -1;
int32_t g_gameRegionVar = -1;
int32_t g_hddCacheCompleteEvent = -1;

// "ExitGame" ends the game like closing its window.
void OnExitGame(const dsEVENT*) { apSetState(APP_QUIT); }

using APP = apAPPLICATION;

// A step with nothing to report: progress values and state bits.
bool Progress(float value)
{
    // The answer is constantly true, so a progress step cannot fail and several reports can be
    // chained with &&. Step 123 does this: 0.5 is reported, its true lets the second call run, and
    // 0.55 follows.
    apKeepAliveDuringLoad(value);
    return true;
}

gsPRELOAD_MNG* Preload() { return gsGetPreloadMng(); }

bool LoadPreloadList(const char* name)
{
    // Without a preload manager this answers false instead of using a null pointer. The steps that
    // load lists through here (21, 54 and 106) do not stop start-up, so a list that fails to load
    // is passed over.
    gsPRELOAD_MNG* manager = Preload();
    return manager && manager->LoadList(name);
}

// A pending quit (the window closed, "ExitGame" fired) ends start-up here.
bool NoQuitPending(APP&) { return !apTestState(APP_QUIT); }

// The index test matters because registration and setting may lie in different steps: step 7 does
// not stop start-up, so when it fails step 58 still runs and gets a negative index, which must not
// reach SetVar.
bool SetVarFalse(int32_t index) { return index >= 0 && dsEVENT_MGR::SetVar(index, dsDATA(false)); }

// The main window needs the window layer; the store platform's stand-in
// starts with it (without a store platform the game runs on). The
// keep-alive service pumps the window's messages from here on.
bool CreateWindow(APP& app)
{
    // The window layer comes first, since both the store platform and the window are set up after
    // it. Its failure and the window's end the step; the store platform's result is deliberately
    // left out of the answer.
    if (!pltInit())
        return false;
    pltStoreInit();
    if (!app.CreateMainWindow())
        return false;
    // Installed only once the window exists. This is step 26, well before the first progress
    // report at step 69.
    apInstallKeepAlive();
    return true;
}

// The object library's resource registry, then the render side's parts of
// it, which the object library cannot install (engine/draw links above it):
// the Direct3D driver makes its render driver through the draw library, and
// skin palettes ask the material system what a part's material needs. The
// video driver's start builds its render passes through the pass library,
// installed here, before any driver starts, with the object record's text
// writer the shader cache's level list uses.
bool InitResourceRegistry(APP&)
{
    if (!objInitResourceRegistry())
        return false;
    // These installations only hand over functions and cannot fail, so the registry's own result
    // decides the step. They must stay ahead of step 49, where the video layer starts and the pass
    // registrar is needed.
    d3dInstallRenderDriverFactory();
    objInstallMaterialNeeds();
    vidSetPassRegistrar(RegisterAllPasses);
    // The record's Write is a member function, so a small function without captures wraps it into
    // the plain callback form; it holds no state and stays valid for the whole run.
    vidSetPassObjWriter([](const vidPASS_OBJ& record, psSECTION& section) { return record.Write(section); });
    return true;
}

// The level loading services, and with them the collision world's delay
// actor (its deferred work, app/gs_frame_jobs.h).
bool InitLevelServices(APP&)
{
    if (!gsInitLevelServices())
        return false;
    // The hooks are filled in a local record and handed over as a whole once the level services
    // exist. The class database hook passes no application and false as its last argument, where
    // step 122 passes the application and true for the initial database.
    gsLEVEL_LOADER_HOOKS hooks;
    // A level's database has no fallback under the application's name.
    hooks.loadClassDatabase = [](const char* path) { LoadClassDatabase(nullptr, path, false); };
    hooks.initLevelJob = &gsGetInitLevelJob();
    hooks.termLevelJob = &gsGetTermLevelJob();
    hooks.applyPendingMode = &gsFRAME::ApplyPendingMode;
    gsSetLevelLoaderHooks(hooks);
    // A delay actor that already exists is accepted, so a second one is not made for the same
    // world; otherwise the result of Create decides the step. Shut-down destroys this actor just
    // before it shuts the level services down.
    return cdtDELAY_ACTOR::Get() || cdtDELAY_ACTOR::Create(cdtGetContext());
}

// The user interface, and its draw step with the scene renderer: the root
// frame over each view the frame draws the UI on.
bool InitUserInterface(APP&)
{
    if (!ui_new::UI_Init())
        return false;
    // Takes the current services, changes one entry and sets them back. Starting from an empty
    // record instead would drop the entries that other code has already installed.
    gsrSERVICES services = gsrGetServices();
    services.drawUserInterface = [](int32_t) {
        if (ui_new::UI_MANAGER* ui = ui_new::UI_GetManager())
            ui->RenderUI();
    };
    gsrSetServices(services);
    // Hiding the boot screen holds the renderer's output for its frames.
    ui_new::UI_RENDER_HOOKS hooks;
    // The frame count goes through an atomic, so the store itself is free of a data race with a
    // reader on another thread. Relaxed order is enough while the count is the only thing passed
    // on; publishing other data with it would need a stronger order.
    hooks.holdFrames = [](int32_t frames) {
        if (gsrRENDERER* renderer = gsrGetRenderer())
            renderer->warmupFrames.store(frames, std::memory_order_relaxed);
    };
    ui_new::UI_SetRenderHooks(hooks);
    return true;
}

// Each entry holds its number, the name used in messages, whether failure stops start-up, and the
// function to run. The numbers are written by hand, so inserting a step means renumbering those
// after it and raising the count. Too many entries do not compile, but too few do: the rest would
// be zeroed, with a null function that the loop would call.
const apSTARTUP_STEP kSteps[apSTARTUP_STEP_COUNT] = {
    {1, "dsIndexBuiltinTypes", false, [](APP&) { dsDataRuntimeInit(); return true; }},
    {2, "osInitPlatform", true, [](APP&) { return osPlatformInit(); }},
    {3, "psInitPreprocessor", true, [](APP&) { psLoaderCreate(); return psLOADER::Get() != nullptr; }},
    {4, "apInitConfig", true,
     [](APP& app) {
         // A global configuration made earlier is kept, and only a missing one is created. The
         // command line's settings are applied in both cases, and before later steps read the
         // configuration.
         if (!apConfigGetGlobal() && !apConfigCreateGlobal(app.GetGameConfigName()))
             return false;
         // The run's "-set SECTION.KEY=VALUE" settings go over it.
         gsApplySettingOptions(app.GetCommandLine());
         return true;
     }},
    {5, "sysInitUserTrophies", true, [](APP&) { return sysInitUserTrophies(); }},
    {6, "dsInitEventManagers", true, [](APP&) { return dsEVENT_MGR::IsCreated() || dsEVENT_MGR::Create(); }},
    {7, "dsEVENT_MGR::RegisterVar", false,
     [](APP&) {
         // True asks for the change event as well, unlike steps 59 and 60, which register their
         // variables with false. The value is set only at step 58, through the index kept here.
         g_isDebugModeVar = dsEVENT_MGR::RegisterVarByText("IsDebugMode", true);
         return g_isDebugModeVar >= 0;
     }},
    {8, "dsEVENT_MGR::SubscribeCallback", false,
     [](APP&) {
         // Needs the event managers of step 6. The handler only sets APP_QUIT, so during start-up
         // the event does not break off a running step: start-up ends at the next quit check,
         // which is step 55, 83 or 107.
         const int32_t exitGame = dsEVENT_MGR::RegisterEventByText("ExitGame");
         return exitGame >= 0 && dsEVENT_MGR::SubscribeFunction(exitGame, OnExitGame, 0);
     }},
    {9, "dsInitPipeManager", true,
     [](APP&) {
         dsPipeMgrCreate();
         return dsGetPipeMgr() != nullptr;
     }},
    {10, "apCONFIG::CommitState, apCONFIG::LoadStateList", false,
     [](APP&) { apConfigReloadState(); return true; }},
    {11, "objInitResourceRegistry", false, InitResourceRegistry},
    {12, "psInitSearchPaths", true, [](APP&) { psLoaderSetSearchDirectoriesFromConfig(); return true; }},
    {13, "sysInitEvents", true, [](APP&) { return sysInitEvents(); }},
    {14, "sysInitGameInfo", true, [](APP&) { return sysInitGameInfo(); }},
    {15, "sysInitUserManager", true, [](APP&) { return sysInitUserManager(); }},
    {16, "sysInitUI", true, [](APP&) { return sysInitUI(); }},
    {17, "sysAddStatisticsCallback", true, [](APP&) { return sysAddStatisticsCallback(); }},
    {18, "gsResetPackageSystem", true, [](APP&) { return gsResetPackageSystem(); }},
    {19, "gsPRELOAD_MNG::ReadConfig", true, [](APP&) { return Preload() && Preload()->ReadConfig(); }},
    {20, "gsPRELOAD_MNG::ReadGenerator", true, [](APP&) { return Preload() && Preload()->ReadGenerator(); }},
    {21, "gsPRELOAD_MNG::LoadList", false, [](APP&) { return LoadPreloadList("initial_ps"); }},
    {22, "gsPRELOAD_MNG::LoadUiTextureList", true, [](APP&) { return Preload() && Preload()->LoadUiTextureList(); }},
    {23, "psDefineConfigSymbols", true, [](APP&) { psLoaderAddConfigSymbols(); return true; }},
    {24, "set APP_STARTING", false, [](APP&) { apSetState(APP_STARTING); return true; }},
    {25, "apCONFIG::GetInt", false,
     [](APP&) {
         // Starting from 0 makes a run without a configuration count as not low violence; a
         // non-zero value turns the state on. The other branch clears the bit explicitly, so a
         // start-up repeated in the same process does not inherit it.
         int lowViolence = 0;
         if (const apCONFIG* config = apConfigGetGlobal())
             config->GetInt("CONFIG", "isLowViolence", lowViolence);
         if (lowViolence)
             apSetState2(APP_LOW_VIOLENCE);
         else
             apClearState2(APP_LOW_VIOLENCE);
         return true;
     }},
    {26, "CreateMainWindow", true, CreateWindow},
    {27, "netInitRouting", false, [](APP&) { return netInitRouting(); }},
    {28, "m3dInitMath", true, [](APP&) { return m3dInitMath(); }},
    {29, "pctInitFormats", true, [](APP&) { return pctInitFormats(); }},
    {30, "sslInitScriptSystem", true,
     [](APP&) {
         // The log callback is set before the run time starts so that lines written during its
         // start are not lost. Shut-down mirrors this and removes the callback only after the run
         // time has ended.
         sslSetLogCallback(&ScriptLogLine);
         return sslInitScriptSystem();
     }},
    {31, "dsPIPE_MGR::RegisterScriptObject", true, [](APP&) { return dsPipeMgrRegisterScript(); }},
    {32, "sslCreatePSLoader", true, [](APP&) { return sslCreatePSLoader(); }},
    {33, "gsInitUserScriptManager", true, [](APP&) { return gsInitUserScriptManager(); }},
    {34, "locLoadLanguages", false, [](APP&) { return locLoadLanguages(); }},
    // A quality change resets the sound options of the sound manager, once
    // there is one.
    {35, "gsInitUserConfig", true,
     [](APP& app) {
         return gsInitUserConfig(app.GetUserConfigName(), [] {
             if (gsSOUND_MGR* sound = gsGetSoundMgr())
                 sound->ResetOptions();
         });
     }},
    {36, "gsInitOptions", true, [](APP&) { return gsInitOptions(); }},
    {37, "inpInitDevices", true, [](APP&) { return inpInitDevices(gsGetMainWindow()); }},
    {38, "gsInitUserInput", true, [](APP&) { return gsInitUserInput(); }},
    {39, "gsInitPresence", true, [](APP&) { return gsInitPresence(); }},
    {40, "sslRegisterGlobalFunctions", true, [](APP&) { return sslRegisterGlobalFunctions(); }},
    {41, "cdtInitQueryBuffers", true, [](APP&) { return cdtEnsureThreadCandidates(); }},
    {42, "iaMANAGER::Init", true, [](APP&) { return iaMANAGER::Get().Init(); }},
    {43, "gsFRAME::Init", true, [](APP&) { return gsFRAME::Init(); }},
    {44, "iaRegisterActorClasses", true,
     [](APP&) {
         // The effect code hands "prop_sfx" its description first, makes
         // the effect-description registry and builds entities' effects;
         // its property kind waits for the property registry.
         sfxInstallPropClass();
         // The draw hooks may be installed this early because they test for a missing particle
         // system when they are called, or, like the streamers, are called only once frames are
         // drawn.
         gsrSetEffectsDraw(&DrawStreamers);
         gsrSetParticlesHook(kParticlesHook);
         partInstallLightQueries();
         gsrSetDecalsHook({&fxDecalsUpdateViews, &fxDecalsDraw});
         // The && fixes the order as well as the result: effects, then actor classes, then the
         // emitter property. The first failure skips what follows and stops start-up.
         return sfxRegister() && iaRegisterActorClasses() && sfxRegisterEmitterProp();
     }},
    {45, "mpInitPlayerManager", true,
     [](APP& app) {
         // The application name is given before the player manager is made, and the parameter-sync
         // handlers are registered only after it was made successfully.
         mpSetLanApplicationName(app.GetAppName());
         if (!mpInitPlayerManager(uint32_t(app.GetBuildNumber())))
             return false;
         gsRegisterParamSyncGameHandlers();
         return true;
     }},
    {46, "gsInitScoreboards", true, [](APP&) { return gsInitScoreboards(); }},
    {47, "gsInitSavesManager", true, [](APP&) { return gsInitSavesManager(); }},
    {48, "physRegisterScriptGlobals", true, [](APP&) { return physRegisterScriptGlobals(); }},
    {49, "gsVideoStart", true,
     [](APP&) {
         // Having no options window is no failure: the step succeeds and installs no runner. Only
         // a window object whose Create answers 0 fails the step, although the video layer itself
         // has started by then.
         if (!gsVideoStart())
             return false;
         // The developer options window's hidden dialog, its hooks and
         // "debug.ini"; a window that cannot be made fails the video start.
         apOPTIONS_WINDOW* options = apGetOptionsWindow();
         if (!options)
             return true;
         // The runner looks the window up again on each call instead of keeping the pointer, and
         // answers 1 when there is none by then. It is installed before Create, so it is in place
         // even if Create fails.
         gsVideoSetOptionsRunner([] { return apGetOptionsWindow() ? apGetOptionsWindow()->RunModal() : 1; });
         return options->Create() != 0;
     }},
    {50, "gsRegisterStreamingApi", false, [](APP&) { return gsRegisterStreamingApi(); }},
    {51, "gsInitNotifications", true, [](APP&) { return gsInitNotifications(); }},
    {52, "FocusMainWindow", false, [](APP& app) { app.FocusMainWindow(); return true; }},
    {53, "gsVideoSetMode", true, [](APP&) { return vidGetDriver() && gsVideoSetMode(gsVIDEO_APPLY_KEEP); }},
    {54, "gsPRELOAD_MNG::LoadList", false, [](APP&) { return LoadPreloadList("initial_textures"); }},
    {55, "check APP_QUIT", true, NoQuitPending},
    {56, "vidLoadShaderCaches", false, [](APP&) { return vidLoadShaderCaches(); }},
    {57, "gsPRELOAD_MNG::OnInitialListsLoaded", false,
     [](APP&) {
         if (gsPRELOAD_MNG* manager = Preload())
             manager->OnInitialListsLoaded();
         return true;
     }},
    {58, "dsEVENT_MGR::SetVar", false, [](APP&) { return SetVarFalse(g_isDebugModeVar); }},
    {59, "dsEVENT_MGR::RegisterVar, dsEVENT_MGR::SetVar", false,
     [](APP&) {
         // Registered and set within one step, so the variable has its value before the next step
         // runs. If registration fails, the negative index makes the helper answer false and
         // start-up goes on.
         g_vavozuRenderModeVar = dsEVENT_MGR::RegisterVarByText("VavozuRenderMode", false);
         return SetVarFalse(g_vavozuRenderModeVar);
     }},
    {60, "dsEVENT_MGR::RegisterVar, dsEVENT_MGR::SetVar", false,
     [](APP&) {
         g_gameRegionVar = dsEVENT_MGR::RegisterVarByText("GameRegion", false);
         return g_gameRegionVar >= 0 && dsEVENT_MGR::SetVar(g_gameRegionVar, dsDATA(dsSTRING("other")));
     }},
    {61, "objInitRenderSubmission", true, [](APP&) { return objInitRenderSubmission(); }},
    {62, "ui_new::UI_Init", true, InitUserInterface},
    {63, "ui_new::ApplyScreenSize", false, [](APP&) { return ui_new::ApplyScreenSize(); }},
    {64, "uiStartLoadingThread", false, [](APP&) { return uiStartLoadingThread(); }},
    {65, "uiShowLoadingScreen", false, [](APP&) { return uiShowLoadingScreen(); }},
    {66, "gsInitSoundFrontEnd", true, [](APP&) { return gsInitSoundFrontEnd(); }},
    {67, "sysUSER_TROPHIES::Init", false,
     [](APP&) {
         // Missing trophies count as success; only an existing object whose Init fails gives
         // false, and even that does not stop start-up.
         sysUSER_TROPHIES* trophies = sysGetUserTrophies();
         return !trophies || trophies->Init();
     }},
    {68, "dsEVENT_MGR::FireEvent", false,
     [](APP&) {
         g_hddCacheCompleteEvent = dsEVENT_MGR::RegisterEventByText("HDD_CACHE_COMPLETE");
         return g_hddCacheCompleteEvent >= 0 && dsEVENT_MGR::FireEvent(g_hddCacheCompleteEvent);
     }},
    {69, "progress -1", false, [](APP&) { return Progress(-1.0f); }},
    {70, "entInitEntities", true, [](APP&) { return entInitEntities(); }},
    {71, "gsInitMirrors", true, [](APP&) { return gsInitMirrors(); }},
    {72, "gsInitGuiRender", true, [](APP&) { return gsInitGuiRender(); }},
    {73, "gsInitScopeScreens", true, [](APP&) { return gsInitScopeScreens(); }},
    {74, "gsDomainRegisterAll", true, [](APP&) { return gsDomainRegisterAll(); }},
    {75, "entFarmRegister", true, [](APP&) { return entFarmRegister() && mpFarmSeedRegister(); }},
    {76, "progress -1", false, [](APP&) { return Progress(-1.0f); }},
    {77, "gsInitTimeMap", true, [](APP&) { return gsInitTimeMap(); }},
    {78, "progress -1", false, [](APP&) { return Progress(-1.0f); }},
    {79, "gsInitSceneRender", true, [](APP&) { return gsInitSceneRender(); }},
    {80, "gsInitLightManager", true, [](APP&) { return gsInitLightManager(); }},
    {81, "progress 0.15", false, [](APP&) { return Progress(0.15f); }},
    {82, "gsInitSound", true, [](APP& app) {
         // The capture option has to be passed on before the sound system starts on the next line,
         // and it is set on each start from the command line.
         sndSetSoundCapture(gsCommandLineOptionWord(app.GetCommandLine(), "-sound-capture"));
         return gsSoundStart();
     }},
    {83, "check APP_QUIT", true, NoQuitPending},
    {84, "progress -1, twice", false, [](APP&) { return Progress(-1.0f) && Progress(-1.0f); }},
    {85, "gsInitPackages", true, [](APP&) { return gsInitPackages(); }},
    {86, "gsInitLevelServices", true, InitLevelServices},
    {87, "physInitEngineSystem", true, [](APP&) { return physInitEngineSystem(); }},
    // The physics property "phys" first: the rigid body's class derives from it.
    {88, "physRegisterRigidBody", true, [](APP&) { return propRegisterPhys() && physRegisterRigidBody(); }},
    {89, "physRegisterChain", true, [](APP&) { return physRegisterChain(); }},
    {90, "physRegisterPoint", true, [](APP&) { return physRegisterPoint(); }},
    {91, "physRegisterShard", true, [](APP&) { return physRegisterShard(); }},
    {92, "progress -1", false, [](APP&) { return Progress(-1.0f); }},
    {93, "gsInitVisibilityDomains", true, [](APP&) { return gsInitVisibilityDomains(); }},
    {94, "physRegisterCompound", true, [](APP&) { return physRegisterCompound(); }},
    {95, "gsInitLevelCompounds", true, [](APP&) { return gsInitLevelCompounds(); }},
    {96, "gsInitFog", true, [](APP&) { return gsInitFog() && camBindFogFunctions(); }},
    {97, "gsInitAmbient", true, [](APP&) { return gsInitAmbient(); }},
    {98, "progress -1", false, [](APP&) { return Progress(-1.0f); }},
    {99, "gsInitEndEffectTypes", true, [](APP&) { return gsInitEndEffectTypes(); }},
    {100, "gsInitLevelControl", true, [](APP&) { return gsInitLevelControl(); }},
    {101, "gsCreateEngineControl", true, [](APP&) { return gsCreateEngineControl(); }},
    {102, "gsInitSubtitles", true, [](APP&) { return sndSubtitlesStart(); }},
    {103, "progress -1", false, [](APP&) { return Progress(-1.0f); }},
    {104, "mpRegisterScriptFunctions", true,
     [](APP&) {
         // The session's script classes first: the script sync object.
         return mpSYNC_SCRIPT::RegisterClass() && mpRegisterScriptFunctions();
     }},
    {105, "progress 0.25", false, [](APP&) { return Progress(0.25f); }},
    {106, "gsPRELOAD_MNG::LoadList", false, [](APP&) { return LoadPreloadList("initial_tpls"); }},
    {107, "check APP_QUIT", true, NoQuitPending},
    {108, "progress 0.35", false, [](APP&) { return Progress(0.35f); }},
    {109, "gsInitFlares", true, [](APP&) { return gsInitFlares(); }},
    {110, "propRegisterSyncable", true, [](APP&) { return propRegisterSyncable() && gsDomainInstallSync() && (mpInstallWorldCreation(), true); }},
    {111, "propRegisterObjModifier", true, [](APP&) { return propRegisterObjModifier(); }},
    {112, "gsRegisterWorldScreens", true, [](APP&) { return gsRegisterWorldScreens(); }},
    {113, "propRegisterFloorInfo", true, [](APP&) { return propRegisterFloorInfo(); }},
    {114, "propRegisterAnimManager", true,
     [](APP&) {
         // The runtime layers' message maps before any layer is made.
         animInit();
         // The external animation manager is registered only when the property registration
         // succeeded, because && stops at the first false; either failure ends start-up.
         return propRegisterAnimManager() && gmRegisterExtAnimManager();
     }},
    {115, "gsInitTeams", true, [](APP&) { return gsInitTeams(); }},
    {116, "gsInitLightZones", true, [](APP&) { return gsInitLightZones(); }},
    {117, "gsInitPresets", false, [](APP&) { return gsInitPresets(); }},
    {118, "gsInitCommonDomain", true, [](APP&) { return gsInitCommonDomain(); }},
    {119, "gsInitCubemapDomain", true, [](APP&) { return gsInitCubemapDomain(); }},
    {120, "GameInit", true, [](APP& app) { return app.GameInit(); }},
    {121, "progress 0.4", false, [](APP&) { return Progress(0.4f); }},
    // A database that is there but faulty ends start-up (its faults are on
    // the error output); one that is missing altogether is reported and
    // start-up goes on without classes.
    {122, "LoadClassDatabase", true,
     [](APP& app) { return LoadClassDatabase(&app, "initial.clsdb", true) != apCLASS_DB_LOAD::FAULTY; }},
    {123, "progress 0.5, then 0.55", false, [](APP&) { return Progress(0.5f) && Progress(0.55f); }},
    {124, "set APP_FOREGROUND", false, [](APP&) { apSetState(APP_FOREGROUND); return true; }},
    {125, "FocusMainWindow", false, [](APP& app) { app.FocusMainWindow(); return true; }},
    {126, "progress 0.6", false, [](APP&) { return Progress(0.6f); }},
    {127, "vidDRIVER::EndStartup", false,
     [](APP&) {
         // Step 53 already stops start-up when there is no driver, so the null test is a second
         // guard; its false would not stop the sequence.
         vidDRIVER* driver = vidGetDriver();
         if (driver)
             driver->EndStartup();
         return driver != nullptr;
     }},
    {128, "gsStartFlareManager", true, [](APP&) { return gsStartFlareManager(); }},
    {129, "create the store-platform callback object", false,
     [](APP&) {
         // An object set earlier is kept. The nothrow form gives null instead of throwing when
         // memory runs out, so the failure shows in the answer and start-up goes on. The object
         // belongs to the shell: shut-down step 25 deletes it and clears the pointer.
         if (!gsGetStoreCallbacks())
             gsSetStoreCallbacks(new (std::nothrow) gsSTORE_CALLBACKS);
         return gsGetStoreCallbacks() != nullptr;
     }},
};

}   // namespace

// Points at the first of apSTARTUP_STEP_COUNT entries. The table is constant and lives as long as
// the process, so the pointer may be kept and must not be freed.
const apSTARTUP_STEP* apGetStartupSteps() { return kSteps; }

// Answering the previous hook lets a caller put it back afterwards; passing null removes the hook.
// The variable has no lock, so set it on the thread that runs start-up.
apSTARTUP_STEP_HOOK apSetStartupStepHook(apSTARTUP_STEP_HOOK hook)
{
    const apSTARTUP_STEP_HOOK previous = g_hook;
    g_hook = hook;
    return previous;
}

// Tells which step ended the latest run. 0 means that it went through, is still running, or was
// never started, so read it together with the result of apStartupSequence.
int32_t apGetStartupStopStep() { return g_stopStep; }

bool apStartupSequence(apAPPLICATION& application)
{
    // Cleared first, so that a repeated start-up in the same process does not report the stop of
    // an earlier run.
    g_stopStep = 0;
    for (const apSTARTUP_STEP& step : kSteps) {
        // Called before the step, not after it, so the last step a hook has seen is the one that
        // failed or is still running.
        if (g_hook)
            g_hook(step);
        // Both the result and the step's flag count. A false from a step that does not stop is
        // neither recorded nor printed by this loop, so such a step has to report its own trouble.
        const bool succeeded = step.run(application);
        if (!succeeded && step.stops) {
            g_stopStep = step.number;
            // A failing step 26 gives "start-up stopped at step 26 (CreateMainWindow)". The quit
            // checks are recognised by comparing the function pointer, not the name, so wrapping
            // NoQuitPending in a lambda in the table would turn a user's quit into an error
            // message.
            const dsSTRING line =
                dsStrFormat("start-up stopped at step %d (%s)\n", static_cast<int>(step.number), step.operation);
            // A quit request while loading is no error; every other stop
            // is one, and says so on the error output.
            if (step.run == NoQuitPending)
                osDebugPrint(line.CStr());
            else
                osErrorOutput("%s", line.CStr());
            // The steps that already succeeded stay in force, so the caller still has to shut
            // down. The shut-down sequence is made for this: its steps tolerate systems that were
            // never made.
            return false;
        }
    }
    // True means that no stopping step failed; steps whose failure is tolerated may still have
    // answered false along the way.
    return true;
}
