#include "engine/render/gsr_pipeline_steps.h"

#include "engine/os/os_stand_in.h"
#include "engine/render/gsr_services.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_render_targets.h"

TVX_STAND_IN("gsrDrawRenderQueue", "draws a view's render queue through the object library's submission");
void gsrDrawRenderQueue(int32_t queue, int32_t view, int32_t firstKey, int32_t lastKey)
{
    (void)queue;
    (void)firstKey;
    (void)lastKey;
    gsrTraceStep("queue", view);
}

TVX_STAND_IN("gsrDrawScreenPass", "draws a render-driver pass over a screen quad; only its targets are bound");
void gsrDrawScreenPass(vidDRIVER& driver, int32_t pass, int32_t mode)
{
    (void)driver;
    (void)pass;
    (void)mode;
}

TVX_STAND_IN("gsrLightBuffer", "the tiled light buffer: takes its result target, lights nothing");
txmTEXTURE* gsrLightBuffer(vidDRIVER& driver, txmTEXTURE* normals, txmTEXTURE* shadowMask, txmTEXTURE* colour,
                           txmTEXTURE* direction)
{
    (void)driver;
    (void)normals;
    (void)shadowMask;
    (void)colour;
    (void)direction;
    txmMANAGER* textures = txmGetManager();
    return textures ? textures->AcquireScratchTarget(TXM_RTMGR_DOUBLESCREEN_TARGET, "LBUF_COL_DIR") : nullptr;
}

TVX_STAND_IN("gsrShadowMaskForCamera", "the shadow-map system's mask of a view: applies no light");
void gsrShadowMaskForCamera(vidDRIVER& driver, int32_t view, txmTEXTURE* mask)
{
    (void)driver;
    (void)mask;
    gsrTraceStep("shadow_lights", view);
}
