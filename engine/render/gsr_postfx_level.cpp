/*
 * Registers one callback at two level hook points; the callback branches on the point it receives,
 * collecting the scene's presets at one and stopping post-processing at the other.
 */
#include "engine/render/gsr_postfx_level.h"

#include "engine/level/gs_level_hooks.h"
#include "engine/obj/obj_scene.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/render/gsr_hdr.h"

namespace {
// Ignores its context pointer, which both registrations pass as null, and does nothing for any
// other point.
void PostfxOnLevelHook(void*, const gsLEVEL_HOOK_ARGS& args)
{
    if (args.point == gsLEVEL_HOOK_HDR_LEVEL_START) {
        gsrGetHdr().CollectPresets(objGetScene());
    } else if (args.point == gsLEVEL_HOOK_POSTPROC_STOP) {
        gsrGetPostProc().StopAll(0);
        gsrGetPostProc().StopAll(1);
    }
}
}   // namespace

void gsrAddPostFxLevelHooks()
{
    gsAddLevelHook(gsLEVEL_HOOK_HDR_LEVEL_START, PostfxOnLevelHook, nullptr);
    gsAddLevelHook(gsLEVEL_HOOK_POSTPROC_STOP, PostfxOnLevelHook, nullptr);
}

void gsrRemovePostFxLevelHooks()
{
    // Repeats the point, function and null context of the matching add, so keep both lists in
    // step.
    gsRemoveLevelHook(gsLEVEL_HOOK_HDR_LEVEL_START, PostfxOnLevelHook, nullptr);
    gsRemoveLevelHook(gsLEVEL_HOOK_POSTPROC_STOP, PostfxOnLevelHook, nullptr);
}
