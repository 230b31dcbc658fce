/*
 * Thin start-up and shut-down wrappers: each call forwards to the class that owns the resource and
 * hands its success back as a bool. Where two steps are joined, the second runs only after the
 * first succeeded, and a failure undoes nothing here.
 */
#include "engine/render/gsr_startup.h"

#include "engine/os/os_stand_in.h"
#include "engine/render/gs_video_gui.h"
#include "engine/render/gsr_cube_face.h"
#include "engine/render/gsr_mirror_sys.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_sniper_screen.h"
#include "engine/render/gsr_ui_screen.h"

bool gsInitMirrors() { return gsrRegisterMirrorSys() && gsrMirrorSysCreate() != nullptr; }

void gsShutdownMirrors() { gsrMirrorSysRemove(); }

bool gsInitGuiRender() { return gsrGUI_TARGETS::Create(); }

bool gsInitScopeScreens() { return gsrSNIPER_SCREEN::Create(); }

bool gsInitSceneRender()
{
    gsrRENDERER* renderer = gsrGetRenderer();
    if (!renderer)
        return true;
    if (!renderer->Init())
        return false;
    // Comes after a successful Init, so neither a failed start nor a missing renderer installs it.
    gsrInstallCubeFaceRenderer();
    return true;
}

// "gfx" has to go first, since "video" names it as its parent.
bool gsRegisterWorldScreens() { return gsrUI_SCREEN::Register() && gsrVIDEO_SCREEN::Register(); }

void gsShutdownWorldScreens()
{
    gsrSNIPER_SCREEN::Destroy();
    gsrGUI_TARGETS::Destroy();
    gsrRemoveCubeFaceRenderer();
}

TVX_STAND_IN("videoParamsRegister", "registers the video parameters \"video\"");
bool videoParamsRegister() { return true; }
