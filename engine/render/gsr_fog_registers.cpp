/*
 * Uploads the shared fog constants to the shader registers after binding or clearing the fog mask.
 * The pixel values go up on every call, the vertex values and volume blocks on request. The
 * constants come from shared state, so they must already be prepared for the current camera.
 */
#include "engine/render/gsr_fog_registers.h"

#include "engine/env/sky/gsr_fog_consts.h"
#include "engine/env/sky/gsr_fog_volumes.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"

namespace {

constexpr uint32_t kPointFilter = 4;

}   // namespace

void gsrSetFogConstants(vidDRIVER_INTERFACE& device, txmTEXTURE* fogMask, const m3dV& eye, const fogPARAMS& fog,
                        bool withVertexConstants)
{
    const gsrFOG_CONSTANTS& c = gsrGetFogConstants();
    if (fogMask)
        txmBindTexture(fogMask, device, gsrFOG_MASK_SAMPLER, kPointFilter, -1, true);
    else
        device.SetTexture(nullptr, gsrFOG_MASK_SAMPLER, 0, -1);
    float pixel[4][4];
    for (int i = 0; i < 4; ++i) {
        pixel[0][i] = c.fogSunDir[i];
        pixel[1][i] = c.fogRayleighFactorHDR[i] * 2.0f;
        pixel[2][i] = c.fogColorHDR[i];
        pixel[3][i] = c.fogColor2HDR[i];
    }
    device.SetPSConstants(gsrFOG_PS_REGISTER, pixel[0], 4);
    if (!withVertexConstants)
        return;
    device.SetVSConstants(gsrFOG_VS_PARAMS_REGISTER, c.fogParams, 1);
    float vertex[4][4];
    for (int i = 0; i < 4; ++i) {
        vertex[0][i] = c.fogColor[i];
        vertex[1][i] = c.fogColor2[i];
        vertex[2][i] = c.fogSunDir[i];
        vertex[3][i] = c.fogRayleighFactor[i];
    }
    device.SetVSConstants(gsrFOG_VS_REGISTER, vertex[0], 4);
    // The register count is in groups of four floats, hence the division by 4: registers 220 to
    // 243 are 24 registers, or 96 floats.
    float volumes[gsrFOG_VOLUME_SLOTS * gsrFOG_VOLUME_BLOCK_FLOATS];
    gsrFogVolumeConstants(eye, fog, volumes);
    device.SetVSConstants(gsrFOG_VS_VOLUMES_REGISTER, volumes, gsrFOG_VOLUME_SLOTS * gsrFOG_VOLUME_BLOCK_FLOATS / 4);
}
