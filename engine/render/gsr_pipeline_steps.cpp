#include "engine/render/gsr_pipeline_steps.h"

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/os/os_stand_in.h"
#include "engine/render/gsr_light_buffer_draw.h"
#include "engine/render/gsr_renderer.h"
#include "engine/render/gsr_services.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_render_targets.h"

TVX_STAND_IN("gsrDrawRenderQueue", "draws a view's render queue through the object library's submission");
void gsrDrawRenderQueue(int32_t queue, int32_t view, int32_t firstKey, int32_t lastKey)
{
    (void)queue;
    (void)firstKey;
    (void)lastKey;
    gsrTraceStep("queue", view);
}

txmTEXTURE* gsrLightBuffer(vidDRIVER& driver, const rendVIEW_LIST& set, int32_t view, txmTEXTURE* normals,
                           txmTEXTURE* shadowMask, txmTEXTURE* colour, txmTEXTURE* direction)
{
    // The render thread's alone: the tile grid and frusta carry over from
    // view to view and frame to frame.
    static gsrLBUF_STATE gState;
    txmMANAGER* textures = txmGetManager();
    if (!textures || view < 0 || view >= set.count)
        return nullptr;
    const m3dCAMERA& camera = set.views[view].camera;
    gsrLBUF_VIEW record;
    record.camera = &camera;
    if (const gsrRENDERER* renderer = gsrGetRenderer(); renderer && renderer->GetRenderDriver()) {
        record.renderDriver = renderer->GetRenderDriver();
        record.renderDriver->GetCameraMatrices(camera, &record.view, &record.projection, &record.viewProjection);
    }
    record.normals = normals;
    if (vidDRIVER_INTERFACE* device = driver.GetInterface())
        record.depth = device->GetSettings()->floatTarget;
    record.shadowMask = shadowMask;
    record.colour = colour;
    record.direction = direction;
    record.zSampleFloat = driver.HasState(vidSTATE_Z_SAMPLE_FLOAT);
    // Both eyes of a stereo pair take the first view's lights.
    gsrLBUF_LISTS lists;
    gsrViewLightLists(objLIGHT_MNG::Get(), (set.word & gsrSET_STEREO) ? 0 : view, lists);
    gsrDrawLightBuffer(driver, gState, record, lists);

    txmTEXTURE* packed = textures->AcquireScratchTarget(TXM_RTMGR_DOUBLESCREEN_TARGET, "LBUF_COL_DIR");
    gsrPackLightBuffer(driver, colour, direction, packed);
    return packed;
}

TVX_STAND_IN("gsrShadowMaskForCamera", "the shadow-map system's mask of a view: applies no light");
void gsrShadowMaskForCamera(vidDRIVER& driver, int32_t view, txmTEXTURE* mask)
{
    (void)driver;
    (void)mask;
    gsrTraceStep("shadow_lights", view);
}
