#include "engine/render/gsr_sky_draw.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/draw/vid_rend_driver.h"
#include "engine/env/sky/fog_params.h"
#include "engine/env/sky/gsr_fog_consts.h"
#include "engine/env/sky/gsr_fog_volumes.h"
#include "engine/env/sky/gsr_sky.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/pass/vid_pass_fog.h"
#include "engine/render/gsr_screen_pass.h"
#include "engine/render/gsr_services.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_dyn_geom.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass.h"

namespace {

constexpr uint64_t kDomeFormat = vidFVF_POSITION | vidFvfTexture(0);
constexpr float kDomeReach = 0.95f;   // of the far distance
// The view depth from which the sky's scene-depth read takes a pixel as
// holding no geometry (the pixel stage's far plane: kFogFar in
// shaders/fog.psh, which must stay the same). On the far plane the depth
// test alone keeps the dome off the scene, so geometry whose stored depth
// rounds to the cleared 1.0 (with the game's near 0.1 and far 10,000, the
// last ~30 m before the far plane, deep in the distant fog) takes the sky.
constexpr float kSkyEmptyDepth = 1.0e4f;
// How far past each side of the camera's window, as a fraction of the
// window's width or height, a dome triangle is still drawn: far beyond the
// half-pixel shift of the pixel centres and any jitter of the projection.
constexpr float kDomeViewMargin = 0.1f;

}   // namespace

void gsrSkyDomeIndicesInView(const m3dCAMERA& camera, const m3dMATR& world, const gsrSKY& sky,
                             std::vector<uint16_t>& indices)
{
    indices.clear();
    // Each vertex's sides of the widened window it lies beyond (a bit per
    // side), in view space: the planes through the eye and the window's
    // edges on the near plane. A triangle whose three vertices lie beyond
    // one side lies wholly beyond it and covers no pixel.
    const float* window = camera.GetWindowRect();
    const float near = camera.GetNear();
    const float left = window[0] - kDomeViewMargin * window[2];
    const float right = window[0] + (1.0f + kDomeViewMargin) * window[2];
    const float bottom = window[1] - kDomeViewMargin * window[3];
    const float top = window[1] + (1.0f + kDomeViewMargin) * window[3];
    // The dome's placement and the camera's view as one affine map: where
    // the origin and the three unit axes go.
    m3dV origin, axes[3];
    const m3dV units[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    m3dV placed;
    world.TransformPointTo({0.0f, 0.0f, 0.0f}, placed);
    camera.TransformPoint(placed, origin);
    for (int k = 0; k < 3; ++k) {
        world.TransformPointTo(units[k], placed);
        camera.TransformPoint(placed, axes[k]);
        axes[k] = axes[k] - origin;
    }
    static thread_local std::vector<uint8_t> sides;
    sides.resize(sky.domeVertices.Count());
    const gsrSKY_DOME_VERTEX* vertices = sky.domeVertices.begin();
    for (int32_t i = 0; i < sky.domeVertices.Count(); ++i) {
        const gsrSKY_DOME_VERTEX& v = vertices[i];
        const m3dV view = origin + axes[0] * v.x + axes[1] * v.y + axes[2] * v.z;
        const float x = view.x * near, y = view.y * near;
        sides[size_t(i)] = uint8_t((x < left * view.z ? 1 : 0) | (x > right * view.z ? 2 : 0) |
                                   (y < bottom * view.z ? 4 : 0) | (y > top * view.z ? 8 : 0));
    }
    const uint16_t* all = sky.domeIndices.begin();
    for (int32_t t = 0; t + 2 < sky.domeIndices.Count(); t += 3)
        if ((sides[all[t]] & sides[all[t + 1]] & sides[all[t + 2]]) == 0)
            indices.insert(indices.end(), all + t, all + t + 3);
}

void gsrSkyPassRecord(const fogPARAMS& fog, const gsrSKY& sky, const m3dCAMERA& camera, vidPASS_FOG_PARAMS& record)
{
    const gsrSKY_PARAMS& s = sky.params;
    record.pass = vidFOG_PASS_SKY;
    record.fogUseVolFog = 0;
    record.skyShaderFilter = 0;
    record.skyOutscatterFromFog = s.outscatterFromFog != 0;
    record.fogInscatterFromSky = fog.inscatterFromSky != 0;
    std::copy(s.discColour, s.discColour + 4, record.sunFlare.discColor);
    record.sunFlare.discIntens = s.discIntensity;
    record.sunFlare.discSize = s.discSize;
    std::copy(s.flareColour, s.flareColour + 4, record.sunFlare.flareColor);
    record.sunFlare.flareIntens = s.flareIntensity;
    record.sunFlare.flareSize = s.flareSize;
    for (int c = 0; c < 3; ++c)
        record.fogColor[c] = fog.colour[c] * fog.colourMultiplier;
    record.fogColor[3] = s.outscatterFromFogAmount;
    const float* local = gsrGetFogVolumes().localColour;
    std::copy(local, local + 4, record.fogColor2);
    gsrFogParamsAt(fog, camera.GetPosition().y, record.fogParams);
    record.fogParams[0] *= s.outscatterFromFogAmount;
    record.fogParams[2] = fog.artistDensityOffset;
    gsrSkyFogPassParams(sky, record);
    for (int c = 0; c < 3; ++c) {
        const float w = s.wavelength[c];
        const float sun = s.rayleighK * s.sunColourMultiplier * s.sunColour[c];
        record.skyRayleighFactor2[c] =
            w > 0.0f ? sky.horizonRayleigh[c] * sun / (w * w * w * w) * fog.rayleighInscatter * 2.0f : 0.0f;
    }
    record.skyRayleighFactor2[3] = 0.0f;
}

bool gsrDrawSky(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const m3dCAMERA& camera, const fogPARAMS& fog,
                const gsrSKY& sky)
{
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    const float radius = sky.params.atmosphere.radius;
    if (!device || sky.domeVertices.Count() == 0 || sky.domeIndices.Count() == 0 || !(radius > 0.0f))
        return false;
    vidPASS_FOG_PARAMS record;
    gsrSkyPassRecord(fog, sky, camera, record);
    // Where the main depth holds the scene (and the far plane lies within
    // the distance at which the pass's scene-depth read counts a pixel as
    // empty) the dome goes onto the far plane and its pixels skip that
    // read: the opaque draws that follow cover it where geometry stands.
    record.skyOnFarPlane = gsrMainDepthHoldsTheScene(driver) && camera.GetFar() <= kSkyEmptyDepth ? 1 : 0;
    // Drawn before the opaque scene, whose draws cover it where there is
    // geometry: no depth test. The dome reaches down to the horizon only, so
    // little of the scene stands in front of it, and a test's read of the
    // main depth at every pixel of the dome costs a software rasteriser more
    // than the shading it saves (tested, before the opaque layers or after
    // them, the sky took about a quarter longer).
    record.skyUnderScene = 1;
    vidONE_OFF_DRAW draw;
    if (!renderDriver.BuildOneOffRecord(draw, vidPASS_INDEX_FOG, &record, uint32_t(kDomeFormat),
                                        uint32_t(kDomeFormat >> 32), vidOBJ_COORD_LOCAL, vidBLOCK_MAIN) ||
        !renderDriver.ApplyOneOffRecord(draw))
        return false;
    // The dome around the camera, in reach of its far plane.
    const float scale = camera.GetFar() / radius * kDomeReach;
    m3dMATR world;
    world.SetRotationYDeg(sky.params.skyTextureRotation + gsSkyParams().rotation.load(std::memory_order_relaxed));
    world.Scale(scale, scale, scale, 1);
    const m3dV eye = camera.GetPosition();
    world.m[3][0] = eye.x;
    world.m[3][1] = eye.y;
    world.m[3][2] = eye.z;
    vidDRIVER_INTERFACE::SetTransformMatrix(&world, device);
    vidDRIVER_DYNGEOM_BUFFER* geometry = device->GetDynGeom();
    vidFVF_TABLE* formats = vidGetFormatTable();
    const vidFVF_DESCR* descr = formats ? formats->GetFormat(kDomeFormat) : nullptr;
    // Only the triangles that may reach the view, in the dome's order: the
    // rest would be shaded and clipped away on the thread making the draws.
    static thread_local std::vector<uint16_t> inView;
    gsrSkyDomeIndicesInView(camera, world, sky, inView);
    const bool drawn =
        geometry && descr &&
        (inView.empty() ||
         vidDynGeomDraw(*geometry, descr, vidDYNGEOM_TRIANGLE_LIST, sky.domeVertices.begin(),
                        sizeof(gsrSKY_DOME_VERTEX), sky.domeVertices.Count(), inView.data(), int32_t(inView.size())));
    vidDRIVER_INTERFACE::SetTransformMatrix(nullptr, device);
    gsrTraceTarget("sky", -1, driver.GetCurrentPoolTarget());
    return drawn;
}
