#include "engine/render/gs_video.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/appstate/ap_app_state.h"
#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/env/sky/gsr_fog_volumes.h"
#include "engine/env/sky/gsr_sky.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ap_config.h"
#include "engine/render/gs_video_settings.h"
#include "engine/render/gsr_hdr.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_shadow_maps.h"
#include "engine/sound/snd_system.h"
#include "engine/ui/ui_loading_screen.h"
#include "engine/user/gs_user_mng.h"
#include "engine/video/d3d9/d3d_adapter.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_adapters.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_platform.h"
#include "engine/video/vid_render_targets.h"
#include "engine/video/vid_settings.h"
#include "engine/video/vid_shader_cache.h"
#include "engine/video/vid_vbuf_mng.h"
#include "platform/d3d9/d3d9_device.h"

namespace {
int gResetBusy = 0;
// The options' events turned into renderer work, from the video start to
// its stop.
gsVideoSettingsHandler* gSettingsHandler = nullptr;
uint32_t gLastChanges = 0;
gsVIDEO_OPTIONS_RUNNER gOptionsRunner = nullptr;

// The full-screen setting "Video.VIDEO_FullScr" (0 without a
// configuration) changed as the mode asks and written back; KEEP and
// unknown modes write it back unchanged.
void StoreFullScreen(int mode)
{
    apCONFIG* config = apConfigGetGlobal();
    if (!config)
        return;
    int fullScreen = 0;
    config->GetInt("Video", "VIDEO_FullScr", fullScreen);
    if (mode == gsVIDEO_APPLY_TOGGLE)
        fullScreen = fullScreen ? 0 : 1;
    else if (mode == gsVIDEO_APPLY_WINDOWED || mode == gsVIDEO_APPLY_FULLSCREEN)
        fullScreen = mode == gsVIDEO_APPLY_FULLSCREEN ? 1 : 0;
    apConfigSetInt("Video", "VIDEO_FullScr", fullScreen);
}

// A text of the global configuration with its default, stored when
// missing.
dsSTRING ConfigText(const char* section, const char* key, const char* fallback)
{
    dsSTRING value;
    apCONFIG* config = apConfigGetGlobal();
    if (config && config->GetString(section, key, value))
        return value;
    apConfigSetString(section, key, fallback);
    return dsSTRING(fallback);
}

// Every game camera takes the mode's picture: the viewport of the area the
// frame renders (the whole mode, or its 16:9 band between black bars on a
// display of another shape) and its aspect (height over width). The
// drivers here have no stereo output and square pixels, so no camera is
// cut to half height. A layout hook (split screen) lays the cameras its
// own way after.
gsVIDEO_CAMERA_LAYOUT gCameraLayout = nullptr;

void LayGameCameras(const vidDRIVER& driver)
{
    const vidMODE_INFO* mode = driver.GetCurrentModeInfo();
    if (!mode || mode->GetRenderWidth() <= 0 || mode->GetRenderHeight() <= 0)
        return;
    const float width = float(mode->GetRenderWidth());
    const float height = float(mode->GetRenderHeight());
    for (int i = 0; i < gsGetCameraCount(); ++i) {
        if (m3dCAMERA* camera = gsGetCamera(i)) {
            camera->SetAspect(height / width);
            camera->SetViewport(0.0f, 0.0f, width, height);
        }
    }
    if (gCameraLayout)
        gCameraLayout();
}

// The texture manager the video start made (null when another was there).
txmMANAGER* gOwnManager = nullptr;

// Closing the video before a mode change or at exit: the texture manager
// releases its device objects first (the render targets of the default
// pool; managed textures keep theirs). The render driver's follow once it
// has any.
void CloseVideo(vidDRIVER& driver)
{
    gsrReleaseOverdrawQueries(driver);
    gsrGetHdr().ReleaseTargets(driver);
    if (gsSHADOW_MAP_SYSTEM* shadows = gsGetShadowMapSystem())
        shadows->ReleaseTargets();
    if (txmMANAGER* manager = txmGetManager())
        manager->ReleaseDeviceObjects();
    driver.Close();
}

// The texture manager's part of an opening: its render targets are created
// again, every texture's device object is restored and the archives'
// textures are read again.
void RestoreTextures(txmMANAGER* manager)
{
    vidRebuildRenderTargets();
    manager->RestoreDeviceObjects();
    // Textures that came from archives are read from them again.
    if (gsPRELOAD_MNG* preload = gsGetPreloadMng())
        preload->ReloadArchiveTextures();
    const txmRENDER_TARGET_TABLE& table = manager->GetRenderTargets();
    int32_t count = 0;
    for (int32_t i = 0; i < txmRENDER_TARGET_TABLE::kEntryCount; ++i)
        count += table.GetEntry(i).target ? 1 : 0;
    char line[64];
    snprintf(line, sizeof line, "video: %d render targets\n", int(count));
    osDebugPrint(line);
}

// After the device opened (created or reset): the textures are restored,
// then the renderer's own targets (shadow maps, exposure), which the
// closing gave back, are made again.
void AfterOpen()
{
    if (txmMANAGER* manager = txmGetManager())
        RestoreTextures(manager);
    if (gsrRENDERER* renderer = gsrGetRenderer())
        renderer->CreateTargets();
}

// The texture manager of the video: the driver's own, else one of
// textures without device objects. Kept when one is already installed.
void CreateTextureManager(vidDRIVER& driver)
{
    if (txmGetManager())
        return;
    txmMANAGER* manager = driver.CreateTextureManager();
    if (!manager)
        manager = new (std::nothrow) txmMANAGER;
    txmSetManager(manager);
    gOwnManager = manager;
    // The light manager's ambient cubes are textures of the manager.
    if (objLIGHT_MNG* lights = objLIGHT_MNG::Get())
        lights->CreateAmbientCubes();
}

void DestroyTextureManager()
{
    // Nothing may keep a texture of the manager past it.
    if (objLIGHT_MNG* lights = objLIGHT_MNG::Get())
        lights->ReleaseAmbientCubes();
    delete gOwnManager;
    gOwnManager = nullptr;
}

// The built-in textures once the device exists, filled again after every
// open (a mode change or changed video settings).
void FillBuiltInTextures()
{
    if (txmMANAGER* manager = txmGetManager(); manager && !manager->CreateBuiltInTextures())
        osDebugPrint("video: the built-in textures are incomplete\n");
}

// The shader platform of the device as opened: the shader caches are
// named after it and compile with its profiles. A device the table does not
// know compiles for the fallback platform.
void FindShaderPlatform(const vidDRIVER& driver)
{
    dsSTRING name;
    dsSTRING vsProfile;
    dsSTRING psProfile;
    const bool known = GetShaderPlatform(name, vsProfile, psProfile, driver.GetPlatformCaps());
    char line[256];
    snprintf(line, sizeof line, "video: shader platform %.64s (%.32s, %.32s)%s\n", name.CStr(), vsProfile.CStr(),
             psProfile.CStr(), known ? "" : ", not in the platform table");
    osDebugPrint(line);
}

// The one line on stdout that says what draws: "video: OpenGL 4.5
// (RENDERER)" or "video: null device".
void PrintBackend()
{
    const d3dDRIVER* driver = d3dGetDeviceDriver();
    d3d9SYSTEM* system = driver ? driver->GetDirect3D() : nullptr;
    std::printf("video: %s\n", system ? system->GetBackendName() : "null device");
    std::fflush(stdout);
}

}   // namespace

bool gsVideoDrawsPixels()
{
    const d3dDRIVER* driver = d3dGetDeviceDriver();
    d3d9SYSTEM* system = driver ? driver->GetDirect3D() : nullptr;
    return system && std::strcmp(system->GetBackendName(), "null device") != 0;
}

namespace {

// The request bits a mode is set with: stencil and the settings' bit, and
// the half-height second depth surface for split-screen hardware.
// The split-screen hardware flag, from "EnableSplitScreenHW" of "Video"
// at the video start (0 when missing).
bool gSplitScreenHw = false;

uint32_t ModeRequestFlags() { return gSplitScreenHw ? 0x508u : 0x108u; }

// The responses to the changes between the driver's settings and the
// user's: shaders and textures are rebuilt by the device work that
// follows, a new mode releases the device's resources first, and a new
// gamma, brightness or contrast is given to the driver at once.
void RespondToChanges(vidDRIVER& driver, const vidSETTINGS& settings, uint32_t changes)
{
    if (changes & vidCHANGE_STEREO) {
        if (gsrRENDERER* renderer = gsrGetRenderer())
            renderer->viewCut.store(1, std::memory_order_relaxed);
    }
    if (changes & vidCHANGE_MODE)
        gsVideoReleaseResources();
    if (changes & vidCHANGE_GAMMA) {
        driver.ApplyVideoSettings(settings);
        driver.SetColourCorrection({settings.gamma, settings.brightness, settings.contrast, settings.saturation});
    }
}

// The level's texture step: the templates' textures that no package
// supplied (flagged for the manager's bulk preload, still unloaded) load
// from the loose files of the texture folder, so that the first frame of
// the level draws them; one that cannot be loaded is named once (it binds
// nothing, as an unloaded texture does).
void LoadLevelTextures(void*, const gsLEVEL_HOOK_ARGS&)
{
    if (txmMANAGER* manager = txmGetManager())
        manager->PreloadFlagged(
            [](txmTEXTURE* texture, void*) {
                osDebugPrint(
                    dsStrFormat("video: texture \"%s\" could not be loaded\n", texture->GetName().CStr()).CStr());
            },
            nullptr);
}

// Opens the device with the settings' mode. False when it cannot be
// opened; what was made is released again.
bool OpenDevice(vidDRIVER& driver, const vidSETTINGS& settings)
{
    if (gsrRENDERER* renderer = gsrGetRenderer())
        if (vidREND_DRIVER* render = renderer->GetRenderDriver())
            render->ClearFlags(rendFLAG_NO_RENDER);
    // No mode of the device fits the configured size: the device does not
    // open, and the user must learn why.
    if (settings.modeIndex < 0)
        osErrorOutput("video: no display mode of the device fits %dx%d (\"Video\" \"VIDEO_SizeX\", \"VIDEO_SizeY\")\n",
                      int(settings.width), int(settings.height));
    // The device draws into the main window (on a desktop the OpenGL
    // device's context moves to it).
    if (!driver.SetMode(settings.modeIndex, gsGetMainWindow(), ModeRequestFlags(), 0))
        driver.SetCurrentMode(settings.modeIndex);
    if (!driver.Open()) {
        CloseVideo(driver);
        return false;
    }
    // The scene's materials write and test depth as they say: SetMode
    // cannot ask for the two mode bits that allow it, and single draws
    // that want otherwise switch them for themselves and back.
    driver.SetModeFlags(0, vidREQUEST2_DEPTH_WRITES | vidREQUEST2_DEPTH_TESTS, true);
    const vidMODE_INFO* info = driver.GetCurrentModeInfo();
    char line[160];
    snprintf(line, sizeof line, "video: %s open at %dx%d\n", driver.GetName().CStr(), info ? info->width : 0,
             info ? info->height : 0);
    osDebugPrint(line);
    FillBuiltInTextures();
    FindShaderPlatform(driver);
    AfterOpen();
    return true;
}
}   // namespace

void gsStoreVideoSettings(vidDRIVER& driver, const vidSETTINGS& settings) { driver.SetCurrentSettings(settings); }

bool gsVideoStart()
{
    if (vidGetDriver())
        return true;
    if (!vidGetAdapterEnumerator())
        vidSetAdapterEnumerator(d3dEnumerateAdapters);
    if (!vidEnumerateAdapters())
        return false;
    vidDRIVER* driver = vidGetFirstAdapter();
    vidFRONT_HOOKS hooks = vidGetFrontHooks();
    hooks.storeVideoSettings = gsStoreVideoSettings;
    vidSetFrontHooks(hooks);
    if (!driver->StartDriver()) {
        vidReleaseAdapters();
        return false;
    }
    PrintBackend();
    vidSETTINGS settings;
    vidLoadUserSettings(settings);
    gsStoreVideoSettings(*driver, settings);
    apConfigSetString("Video", "VIDEO_Drv", driver->GetName().CStr());
    CreateTextureManager(*driver);

    // A configuration must name the texture folder; a program run without
    // any configuration has none.
    dsSTRING textures;
    const apCONFIG* config = apConfigGetGlobal();
    if (config && (!config->GetString("TexPath", "Path", textures) || textures.IsEmpty())) {
        osDebugPrint("video: no texture folder (\"Path\" of \"TexPath\")\n");
        gsVideoStop();
        return false;
    }
    if (txmMANAGER* manager = txmGetManager(); manager && !textures.IsEmpty())
        manager->SetFolders(textures.CStr());

    if (gsrRENDERER* renderer = gsrGetRenderer())
        renderer->SetRenderDriver(driver->CreateRenderDriver());
    vidSetVbufManager(driver->CreateVertexBufferManager());
    ConfigText("Level", vidSHADER_SOURCE_KEY, vidSHADER_SOURCE_DEFAULT);
    ConfigText("Level", vidSHADER_CACHE_KEY, vidSHADER_CACHE_DEFAULT);
    int splitScreen = 0;
    if (config)
        config->GetInt("Video", "EnableSplitScreenHW", splitScreen);
    gSplitScreenHw = splitScreen != 0;
    gsAddLevelHook(gsLEVEL_HOOK_TEXTURE_PROGRESS, LoadLevelTextures, nullptr);
    if (!gSettingsHandler)
        gSettingsHandler = new (std::nothrow) gsVideoSettingsHandler(driver);
    return true;
}

gsVideoSettingsHandler* gsVideoGetSettingsHandler() { return gSettingsHandler; }

void gsVideoStop()
{
    vidDRIVER* driver = vidGetDriver();
    if (!driver)
        return;
    gsRemoveLevelHook(gsLEVEL_HOOK_TEXTURE_PROGRESS, LoadLevelTextures, nullptr);
    delete gSettingsHandler;
    gSettingsHandler = nullptr;
    // The sky's tables are the texture manager's, which goes with the video.
    gsrReleaseSky();
    gsrReleaseFogVolumes();
    gsVideoReleaseResources();
    CloseVideo(*driver);
    // The shader cache was built last at start-up: it goes first, with the
    // device closed (Close has saved its archives).
    vidReleaseShaderCaches();
    delete vidGetVbufManager();
    vidSetVbufManager(nullptr);
    char line[64];
    snprintf(line, sizeof line, "video: %u frames presented\n", unsigned(driver->GetPresentedFrames()));
    osDebugPrint(line);
    // What the last frame's push left in the six draw-item lists (all 0:
    // no object reached the renderer).
    char items[160];
    snprintf(items, sizeof items, "video: the last frame's draw items by list: %zu %zu %zu %zu %zu %zu\n",
             vidGetDipList(0).merged.size(), vidGetDipList(1).merged.size(), vidGetDipList(2).merged.size(),
             vidGetDipList(3).merged.size(), vidGetDipList(4).merged.size(), vidGetDipList(5).merged.size());
    osDebugPrint(items);
    DestroyTextureManager();
    if (gsrRENDERER* renderer = gsrGetRenderer())
        renderer->SetRenderDriver(nullptr);
    vidShutdownVideo();
}

bool gsVideoSetMode(int mode)
{
    vidDRIVER* driver = vidGetDriver();
    if (!driver)
        return false;
    StoreFullScreen(mode);

    vidSETTINGS settings;
    vidLoadUserSettings(settings);
    const uint32_t changes = vidSETTINGS::Compare(driver->GetCurrentSettings(), settings, driver);
    gsStoreVideoSettings(*driver, settings);
    // A nested application answers its changes, then refuses the device
    // work the running one does.
    RespondToChanges(*driver, settings, changes);
    if (gResetBusy)
        return false;
    gLastChanges = changes;
    gResetBusy = 1;
    if (!driver->IsOpen() && !OpenDevice(*driver, settings)) {
        gResetBusy = 0;
        return false;
    }
    if (gsrRENDERER* renderer = gsrGetRenderer())
        renderer->warmupFrames.store(2, std::memory_order_relaxed);
    LayGameCameras(*driver);
    apApplyVideoMode();
    gResetBusy = 0;
    return true;
}

uint32_t gsVideoGetLastChanges() { return gLastChanges; }

void gsVideoSetCameraLayout(gsVIDEO_CAMERA_LAYOUT layout) { gCameraLayout = layout; }

void gsVideoLayCameras()
{
    if (const vidDRIVER* driver = vidGetDriver())
        LayGameCameras(*driver);
}

void gsVideoReleaseResources()
{
    if (gResetBusy)
        return;
    gResetBusy = 1;
    if (vidDRIVER* driver = vidGetDriver())
        CloseVideo(*driver);
    gResetBusy = 0;
}

bool gsVideoRecoverLostDevice()
{
    // While a loading screen is up its thread owns the device and draws with
    // it: the device is neither asked nor reset until the screen is hidden
    // (hiding waits for the thread to stop drawing, on this thread).
    vidDRIVER* driver = vidGetDriver();
    if (!driver || gResetBusy || uiIsLoadingScreenActive() || !driver->IsDeviceNotReset())
        return false;
    CloseVideo(*driver);
    if (!driver->Open())
        return false;
    AfterOpen();
    return true;
}

void gsVideoSetOptionsRunner(gsVIDEO_OPTIONS_RUNNER runner) { gOptionsRunner = runner; }

int gsVideoRunSettingsDialog()
{
    gsVideoReleaseResources();
    if (snd::SYSTEM* sound = snd::GetSystem())
        sound->Mute(true);
    if (gOptionsRunner && gOptionsRunner() == 0)
        return 0;
    if (snd::SYSTEM* sound = snd::GetSystem())
        sound->Mute(false);
    // The window may have changed the primary user's options.
    const sslUserMng* users = sslUserMng::Get();
    sslUserMng::FireUserConfigChanged(users ? users->GetPrimaryUserIdx() : 0);
    return gsVideoSetMode(gsVIDEO_APPLY_KEEP) ? 1 : 0;
}

int gsVideoGetResetBusy() { return gResetBusy; }
void gsVideoSetResetBusy(int busy) { gResetBusy = busy; }

// The renderer's start of a frame: options changed since the last frame
// (the settings handler, a new primary user) are written back to the
// active user's configuration and applied. The drivers here have no stereo
// output, so there is no stereo switch to follow.
void gsrRENDERER::ApplyPendingVideoChanges()
{
    if (!videoOptionsChanged.exchange(0, std::memory_order_relaxed))
        return;
    vidSETTINGS settings;
    vidLoadUserSettings(settings);
    if (!vidGetDriver())
        return;
    settings.Save(vidGetUserOptions(), apConfigGetGlobal());
    gsVideoSetMode(gsVIDEO_APPLY_KEEP);
}
