#include "engine/render/gsr_fog.h"

#include <algorithm>
#include <cmath>

#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_fog.h"
#include "engine/ps/ps_section.h"
#include "engine/render/gsr_screen_pass.h"
#include "engine/render/gsr_services.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_dyn_geom.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_obj_pass_options.h"

namespace {

constexpr float kLeastHeight = 1e-6f;

// The mask quad: pixel position, the corner's view ray (normal stream) and
// its texture set; the apply quad: position and texture set.
constexpr uint64_t kRayQuadFormat = vidFVF_POSITION | vidFVF_POSITION_4 | vidFVF_NORMAL | vidFvfTexture(0);
constexpr uint64_t kFogQuadFormat = vidFVF_POSITION | vidFVF_POSITION_4 | vidFvfTexture(0);
struct RAY_VERTEX {
    float x, y, z, w, nx, ny, nz, u, v;
};
struct FOG_QUAD_VERTEX {
    float x, y, z, w, u, v;
};

// Builds and applies the pass's one-off draw, then draws the four corners;
// `onGeometryOnly` shades only the pixels where the scene drew depth (the
// corners lie on the far plane).
template <class VERTEX>
bool FogDrawQuad(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const vidPASS_FOG_PARAMS& record, uint64_t format,
                 const VERTEX (&corners)[4], bool onGeometryOnly = false)
{
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    vidONE_OFF_DRAW draw;
    if (!device ||
        !renderDriver.BuildOneOffRecord(draw, vidPASS_INDEX_FOG, &record, uint32_t(format), uint32_t(format >> 32),
                                        vidOBJ_COORD_SCREEN, vidBLOCK_MAIN) ||
        !renderDriver.ApplyOneOffRecord(draw))
        return false;
    if (onGeometryOnly)
        device->SetDepth(false, true, gsrDEPTH_TEST_GREATER);
    vidDRIVER_DYNGEOM_BUFFER* geometry = device->GetDynGeom();
    vidFVF_TABLE* formats = vidGetFormatTable();
    const vidFVF_DESCR* descr = formats ? formats->GetFormat(format) : nullptr;
    vidDYNGEOM_SLOT* buffer = geometry && descr ? geometry->Begin(descr) : nullptr;
    if (!buffer)
        return false;
    vidDYNGEOM_VERTICES upload;
    upload.slot = buffer;
    upload.source = corners;
    upload.stride = sizeof(VERTEX);
    upload.count = 4;
    int32_t offset = -1;
    const bool filled = geometry->FillVertices(upload, &offset);
    if (filled && offset >= 0)
        geometry->Draw(descr, vidDYNGEOM_TRIANGLE_FAN, offset, 4, -1, 0);
    geometry->End(buffer);
    return filled && offset >= 0;
}

}   // namespace

gsrFOG_SETTINGS gsrReadFogSettings(const psSECTION& sceneParams)
{
    gsrFOG_SETTINGS fog;
    fogReadParams(sceneParams, fog);
    return fog;
}

void gsrFogTerms(const gsrFOG_SETTINGS& fog, float cameraHeight, float out[4])
{
    const float height = fog.height > kLeastHeight ? fog.height : kLeastHeight;
    const float atCamera = fog.density * std::exp(-(cameraHeight - fog.seaLevel) / height);
    out[0] = atCamera;
    out[1] = 1.0f / height;
    out[2] = atCamera * fog.artistDensityOffset;
    out[3] = 0.0f;
}

bool gsrFogNeedsMask(const vidDRIVER& driver, const gsrFOG_SETTINGS& fog)
{
    return fog.density > 0.0f && !driver.HasState(vidSTATE_SEPARATE_ALPHA);
}

bool gsrDrawFog(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const m3dCAMERA& camera, const gsrFOG_SETTINGS& fog,
                txmTEXTURE* fogMask, txmTEXTURE* sceneDepth)
{
    // The distant fog over the image needs its own alpha blend; the mask
    // path stands for devices without one.
    const bool overImage = driver.HasState(vidSTATE_SEPARATE_ALPHA);
    txmTEXTURE* image = driver.GetCurrentPoolTarget();
    txmTEXTURE* sized = overImage ? image : fogMask;
    if (!(fog.density > 0.0f) || !sized || !sceneDepth || !driver.GetInterface())
        return false;
    m3dMATR view;
    m3dMATR projection;
    renderDriver.GetCameraMatrices(camera, &view, &projection, nullptr);
    if (projection.m[0][0] == 0.0f || projection.m[1][1] == 0.0f)
        return false;
    // The camera's axes are the columns of its view's rotation.
    const m3dV right = {view.m[0][0], view.m[1][0], view.m[2][0]};
    const m3dV up = {view.m[0][1], view.m[1][1], view.m[2][1]};
    const m3dV forward = {view.m[0][2], view.m[1][2], view.m[2][2]};
    // Where pixel centres lie half a pixel off the grid the quads move by
    // half a pixel, as every screen pass's (gsrDrawScreenQuad).
    const float o = renderDriver.GetPixelCentre() == vidPIXEL_CENTRE::HALF_PIXEL_OFFSET ? -0.5f : 0.0f;
    const float w = float(sized->GetWidth());
    const float h = float(sized->GetHeight());
    RAY_VERTEX rays[4];
    const float corner[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        const float u = corner[i][0];
        const float v = corner[i][1];
        // The world offset of the point at view depth 1 through the corner.
        const m3dV ray =
            right * ((2.0f * u - 1.0f) / projection.m[0][0]) + up * ((1.0f - 2.0f * v) / projection.m[1][1]) + forward;
        rays[i] = {u * w + o, v * h + o, 1.0f, 1.0f, ray.x, ray.y, ray.z, u, v};
    }

    // The distant fog: over the image itself, or into the mask.
    const bool onGeometry = gsrMainDepthHoldsTheScene(driver);
    vidPASS_FOG_PARAMS distant;
    distant.pass = overImage ? vidFOG_PASS_DIST_APPLY : vidFOG_PASS_DIST_MASK;
    distant.tex1.Assign(sceneDepth);
    gsrFogTerms(fog, camera.GetPosition().y, distant.fogParams);
    std::copy(fog.colour, fog.colour + 4, distant.fogColor);
    if (overImage) {
        // The amount is 0 where the scene drew no depth: the image stays.
        const bool drawn = FogDrawQuad(driver, renderDriver, distant, kRayQuadFormat, rays, onGeometry);
        gsrTraceTarget("fog", -1, image);
        return drawn;
    }

    driver.PushRenderTargets();
    driver.SetTargets(fogMask, nullptr, vidTARGET_MAIN_DEPTH);
    vidCLEAR_RECORD clear;
    clear.color[3] = 1.0f;   // no occlusion
    driver.Clear(vidCLEAR_TARGET, clear);
    const bool masked = FogDrawQuad(driver, renderDriver, distant, kRayQuadFormat, rays, onGeometry);
    driver.PopRenderTargets();
    gsrTraceTarget("fog_mask", -1, fogMask);
    if (!masked)
        return false;

    txmTEXTURE* previous = driver.AcquirePoolTarget();
    if (!previous)
        return false;
    vidPASS_FOG_PARAMS apply;
    apply.pass = vidFOG_PASS_APPLY;
    apply.tex1.Assign(previous);
    apply.tex2.Assign(fogMask);
    std::copy(fog.colour, fog.colour + 4, apply.fogColor);
    const FOG_QUAD_VERTEX quad[4] = {
        {o, o, 1.0f, 1.0f, 0.0f, 0.0f},
        {w + o, o, 1.0f, 1.0f, 1.0f, 0.0f},
        {w + o, h + o, 1.0f, 1.0f, 1.0f, 1.0f},
        {o, h + o, 1.0f, 1.0f, 0.0f, 1.0f},
    };
    // Where nothing was drawn the mask holds its clear (no fog, no
    // occlusion) and the apply gives the scene back: the scene is copied
    // whole and the fog drawn over the geometry alone. Without the copy
    // every pixel is drawn.
    txmTEXTURE* current = driver.GetCurrentPoolTarget();
    vidSTRETCH_COPY copy;
    copy.source = previous;
    copy.destination = current;
    copy.sourceRect[2] = copy.destinationRect[2] = previous->GetWidth();
    copy.sourceRect[3] = copy.destinationRect[3] = previous->GetHeight();
    const bool copied = onGeometry && current && current->GetWidth() == previous->GetWidth() &&
                        current->GetHeight() == previous->GetHeight() && driver.StretchCopy(copy);
    if (copied)
        gsrTraceTarget("fog_copy", -1, current);
    const bool applied = FogDrawQuad(driver, renderDriver, apply, kFogQuadFormat, quad, copied);
    gsrTraceTarget("fog", -1, driver.GetCurrentPoolTarget());
    driver.ReleasePoolTarget(previous);
    return applied;
}
