#include "engine/render/gsr_fog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/draw/vid_rend_driver.h"
#include "engine/env/sky/gsr_fog_consts.h"
#include "engine/env/sky/gsr_fog_volumes.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_fog.h"
#include "engine/pass/vid_pass_zfill.h"
#include "engine/ps/ps_section.h"
#include "engine/render/gsr_screen_cover.h"
#include "engine/render/gsr_screen_pass.h"
#include "engine/render/gsr_services.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_dyn_geom.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_render_targets.h"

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

// The quad's vertex at pixel (x, y) of a w x h target: every value of the
// corners (top left, top right, bottom right, bottom left; all floats)
// interpolated there as the quad's own interpolation gives it.
template <class VERTEX>
VERTEX FogQuadPoint(const VERTEX (&corners)[4], float x, float y, float w, float h)
{
    static_assert(sizeof(VERTEX) % sizeof(float) == 0);
    constexpr size_t kFloats = sizeof(VERTEX) / sizeof(float);
    float c[4][kFloats];
    for (int32_t i = 0; i < 4; ++i)
        std::memcpy(c[i], &corners[i], sizeof(VERTEX));
    const float fx = x / w, fy = y / h;
    float out[kFloats];
    for (size_t k = 0; k < kFloats; ++k) {
        const float top = c[0][k] + fx * (c[1][k] - c[0][k]);
        const float bottom = c[3][k] + fx * (c[2][k] - c[3][k]);
        out[k] = top + fy * (bottom - top);
    }
    VERTEX v;
    std::memcpy(&v, out, sizeof(VERTEX));
    return v;
}

// The quad as two triangles over each rectangle of the cover (pixels of a
// w x h target), each vertex the quad's own values there.
template <class VERTEX>
void FogQuadOverCover(const VERTEX (&corners)[4], const gsrSCREEN_COVER& cover, float w, float h,
                      std::vector<VERTEX>& out)
{
    std::vector<gsrSCREEN_RECT> rects;
    cover.Rects(rects);
    out.clear();
    out.reserve(rects.size() * 6);
    for (const gsrSCREEN_RECT& r : rects) {
        const VERTEX q[4] = {FogQuadPoint(corners, float(r.x0), float(r.y0), w, h),
                             FogQuadPoint(corners, float(r.x1), float(r.y0), w, h),
                             FogQuadPoint(corners, float(r.x1), float(r.y1), w, h),
                             FogQuadPoint(corners, float(r.x0), float(r.y1), w, h)};
        for (const int32_t i : {0, 1, 2, 0, 2, 3})
            out.push_back(q[i]);
    }
}

// Builds and applies the pass's one-off draw, then draws the four corners;
// `onGeometryOnly` shades only the pixels where the scene drew depth (the
// corners lie on the far plane). With a cover of the w x h target as well,
// the quad is drawn over the cover's cells alone: the pixels left out have
// no geometry, where the depth test keeps the target as it is anyway.
// `keepsEmpty`: the pass itself leaves a pixel without geometry as it was
// (its blend takes all of the target there), so over the cover it tests no
// depth: a software rasteriser's test costs every covered pixel more than
// shading the few empty ones within the cells would.
template <class VERTEX>
bool FogDrawQuad(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const vidPASS_FOG_PARAMS& record, uint64_t format,
                 const VERTEX (&corners)[4], bool onGeometryOnly = false, const gsrSCREEN_COVER* cover = nullptr,
                 float w = 0.0f, float h = 0.0f, bool keepsEmpty = false)
{
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    vidONE_OFF_DRAW draw;
    if (!device ||
        !renderDriver.BuildOneOffRecord(draw, vidPASS_INDEX_FOG, &record, uint32_t(format), uint32_t(format >> 32),
                                        vidOBJ_COORD_SCREEN, vidBLOCK_MAIN) ||
        !renderDriver.ApplyOneOffRecord(draw))
        return false;
    const bool cut = onGeometryOnly && cover && float(cover->GetWidth()) == w && float(cover->GetHeight()) == h &&
                     w > 0.0f && h > 0.0f && !cover->CoversAll();
    if (onGeometryOnly && !(cut && keepsEmpty))
        device->SetDepth(false, true, gsrDEPTH_TEST_GREATER);
    vidDRIVER_DYNGEOM_BUFFER* geometry = device->GetDynGeom();
    vidFVF_TABLE* formats = vidGetFormatTable();
    const vidFVF_DESCR* descr = formats ? formats->GetFormat(format) : nullptr;
    vidDYNGEOM_SLOT* buffer = geometry && descr ? geometry->Begin(descr) : nullptr;
    if (!buffer)
        return false;
    std::vector<VERTEX> pieces;
    if (cut) {
        FogQuadOverCover(corners, *cover, w, h, pieces);
        if (pieces.empty()) {
            geometry->End(buffer);
            return true;
        }
    }
    vidDYNGEOM_VERTICES upload;
    upload.slot = buffer;
    upload.source = cut ? static_cast<const void*>(pieces.data()) : static_cast<const void*>(corners);
    upload.stride = sizeof(VERTEX);
    upload.count = cut ? uint32_t(pieces.size()) : 4u;
    int32_t offset = -1;
    const bool filled = geometry->FillVertices(upload, &offset);
    if (filled && offset >= 0)
        geometry->Draw(descr, cut ? vidDYNGEOM_TRIANGLE_LIST : vidDYNGEOM_TRIANGLE_FAN, offset, int32_t(upload.count),
                       -1, 0);
    geometry->End(buffer);
    return filled && offset >= 0;
}

// The box of a volume seen from outside: its eight corners in its own
// coordinates (-1 to 1 along each axis; the world matrix carries them to
// the world) and its twelve triangles, wound clockwise seen from outside.
constexpr uint64_t kBoxFormat = vidFVF_POSITION;
constexpr float kBoxCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                     {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
constexpr uint16_t kBoxIndices[36] = {3, 2, 1, 3, 1, 0, 1, 2, 6, 1, 6, 5, 4, 5, 6, 4, 6, 7,
                                      0, 4, 7, 0, 7, 3, 0, 1, 5, 0, 5, 4, 2, 3, 7, 2, 7, 6};
// The back faces' depth: a quarter-resolution target of view depths, or a
// full-size one whose top left holds them beside the depth pre-pass.
constexpr uint32_t kBackFaceKind = TXM_RTMGR_DEPTH | TXM_RTMGR_QUATERSCREEN_TARGET;
constexpr uint32_t kBackFaceBesideKind = TXM_RTMGR_DEPTH | TXM_RTMGR_FULLSCREEN_TARGET;
constexpr uint32_t kBackFaceBesideSlot = 2;
constexpr uint32_t kCullCounterClockwise = 1;
constexpr uint32_t kDepthAlways = 0;   // the test is off: any comparison

// The full-screen quad's corners over `w` x `h` pixels, each carrying the
// world offset of the point at view depth 1 through it (camera position +
// ray x view depth is the pixel's world position). False for a camera
// without a projection.
bool FogCornerRays(vidREND_DRIVER& renderDriver, const m3dCAMERA& camera, float w, float h, RAY_VERTEX (&rays)[4])
{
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
    const float corner[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        const float u = corner[i][0];
        const float v = corner[i][1];
        const m3dV ray =
            right * ((2.0f * u - 1.0f) / projection.m[0][0]) + up * ((1.0f - 2.0f * v) / projection.m[1][1]) + forward;
        rays[i] = {u * w + o, v * h + o, 1.0f, 1.0f, ray.x, ray.y, ray.z, u, v};
    }
    return true;
}

// The box's world matrix: its own coordinates -1 to 1 onto the box.
m3dMATR FogBoxMatrix(const m3dOBOX& box)
{
    m3dV centre;
    box.GetCenter(centre);
    m3dMATR world;
    for (int a = 0; a < 3; ++a) {
        const m3dV edge = box.axis[a] * (box.size[a] * 0.5f);
        world.m[a][0] = edge.x;
        world.m[a][1] = edge.y;
        world.m[a][2] = edge.z;
        world.m[a][3] = 0.0f;
    }
    world.m[3][0] = centre.x;
    world.m[3][1] = centre.y;
    world.m[3][2] = centre.z;
    world.m[3][3] = 1.0f;
    return world;
}

// Draws the box through `pass` with its record, under the box's world
// matrix; `back` draws the faces turned away from the camera.
bool FogDrawBox(vidDRIVER& driver, vidREND_DRIVER& renderDriver, int32_t pass, const void* record, const m3dOBOX& box,
                bool back)
{
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    vidONE_OFF_DRAW draw;
    if (!device ||
        !renderDriver.BuildOneOffRecord(draw, pass, record, uint32_t(kBoxFormat), uint32_t(kBoxFormat >> 32),
                                        vidOBJ_COORD_LOCAL, vidBLOCK_MAIN) ||
        !renderDriver.ApplyOneOffRecord(draw))
        return false;
    if (back) {
        device->SetCull(kCullCounterClockwise);
        device->SetDepth(false, false, kDepthAlways);
    }
    const m3dMATR world = FogBoxMatrix(box);
    vidDRIVER_INTERFACE::SetTransformMatrix(&world, device);
    vidDRIVER_DYNGEOM_BUFFER* geometry = device->GetDynGeom();
    vidFVF_TABLE* formats = vidGetFormatTable();
    const vidFVF_DESCR* descr = formats ? formats->GetFormat(kBoxFormat) : nullptr;
    const bool drawn = geometry && descr &&
                       vidDynGeomDraw(*geometry, descr, vidDYNGEOM_TRIANGLE_LIST, kBoxCorners, sizeof kBoxCorners[0], 8,
                                      kBoxIndices, 36);
    vidDRIVER_INTERFACE::SetTransformMatrix(nullptr, device);
    return drawn;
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
    const bool separateAlpha = driver.HasState(vidSTATE_SEPARATE_ALPHA);
    const bool volumes = gsrGetFogVolumes().visibleCount > 0;
    return (fog.density > 0.0f && !separateAlpha) ||
           (volumes && (!separateAlpha || driver.GetCurrentSettings().ssao != 0));
}

namespace {

// The depth of the box's far faces into `backFace`; 0 (no geometry: the
// far plane) where it does not cover the pixel.
bool FogDrawBackFaces(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const gsrFOG_VOLUME& volume,
                      txmTEXTURE* backFace)
{
    driver.PushRenderTargets();
    driver.SetTargets(backFace, nullptr, 0);
    driver.Clear(vidCLEAR_TARGET, vidCLEAR_RECORD{});
    vidPASS_ZFILL_PARAMS depthOnly;
    const bool drawn = FogDrawBox(driver, renderDriver, vidPASS_INDEX_ZFILL, &depthOnly, volume.box, true);
    driver.PopRenderTargets();
    gsrTraceTarget("fog_volume_back", -1, backFace);
    return drawn;
}

// The index into `volumes.volumes` of an entry of the drawing order.
size_t FogVolumeIndex(const gsrFOG_VOLUMES& volumes, int32_t entry)
{
    return size_t(entry & 255) % volumes.volumes.Count();
}

// The pooled target a volume's back faces are drawn into.
txmTEXTURE* FogAcquireBackFaces(txmMANAGER& textures, uint32_t kind = kBackFaceKind)
{
    return textures.AcquireScratchTarget(kind, "FOG_VOLUME_BACKFACE_Z");
}

// The index of the first visible volume of the drawing order; -1 for none.
int32_t FogFirstVisible(const gsrFOG_VOLUMES& volumes)
{
    if (volumes.visibleCount <= 0)
        return -1;
    for (const int32_t entry : volumes.order) {
        const size_t index = FogVolumeIndex(volumes, entry);
        if (volumes.volumes[index].visible)
            return int32_t(index);
    }
    return -1;
}

// Lends the volumes' back-face targets: the one drawn ahead for its volume,
// else one shared by the others, taken from the pool at its first need.
class FOG_BACK_FACES {
public:
    explicit FOG_BACK_FACES(const gsrFOG_VOLUME_BACK* ahead) : m_ahead(ahead) {}
    FOG_BACK_FACES(const FOG_BACK_FACES&) = delete;
    FOG_BACK_FACES& operator=(const FOG_BACK_FACES&) = delete;
    ~FOG_BACK_FACES()
    {
        if (m_shared)
            txmGetManager()->ReleaseScratchTarget(m_shared);
    }

    // `index`'s back faces when they are drawn already, else null.
    const gsrFOG_VOLUME_BACK* Drawn(size_t index) const
    {
        return m_ahead && m_ahead->target && m_ahead->volume == int32_t(index) ? m_ahead : nullptr;
    }
    // The target for `index`'s volume; null when the pool has none.
    txmTEXTURE* For(size_t index)
    {
        if (Drawn(index))
            return m_ahead->target;
        txmMANAGER* textures = txmGetManager();
        if (!m_shared && textures)
            m_shared = FogAcquireBackFaces(*textures);
        return m_shared;
    }

private:
    const gsrFOG_VOLUME_BACK* m_ahead;
    txmTEXTURE* m_shared = nullptr;
};

}   // namespace

gsrFOG_VOLUME_BACK gsrDrawFogVolumeBackAhead(vidDRIVER& driver, vidREND_DRIVER& renderDriver)
{
    gsrFOG_VOLUME_BACK back;
    gsrFOG_VOLUMES& volumes = gsrGetFogVolumes();
    txmMANAGER* textures = txmGetManager();
    const int32_t index = FogFirstVisible(volumes);
    if (index < 0 || !textures || !driver.GetInterface())
        return back;
    back.target = FogAcquireBackFaces(*textures);
    if (back.target && FogDrawBackFaces(driver, renderDriver, volumes.volumes[index], back.target))
        back.volume = index;
    else
        gsrReleaseFogVolumeBack(back);
    return back;
}

txmTEXTURE* gsrAcquireFogVolumeBackBeside()
{
    txmMANAGER* textures = txmGetManager();
    return textures && FogFirstVisible(gsrGetFogVolumes()) >= 0 ? FogAcquireBackFaces(*textures, kBackFaceBesideKind)
                                                                : nullptr;
}

gsrFOG_VOLUME_BACK gsrDrawFogVolumeBackBeside(vidDRIVER& driver, vidREND_DRIVER& renderDriver, txmTEXTURE* target)
{
    gsrFOG_VOLUME_BACK back;
    back.target = target;
    gsrFOG_VOLUMES& volumes = gsrGetFogVolumes();
    const int32_t index = FogFirstVisible(volumes);
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    // The size the pool's quarter-size target has: the same pixels as in a
    // target of their own, read over their share of this one.
    const int32_t width = target ? target->GetWidth() : 0;
    const int32_t height = target ? target->GetHeight() : 0;
    const int32_t imageWidth = width / 4;
    const int32_t imageHeight = height / 4;
    if (index < 0 || !device || imageWidth <= 0 || imageHeight <= 0) {
        gsrReleaseFogVolumeBack(back);
        return back;
    }
    // Only the image's pixels are read: the rest of the target is not
    // cleared (a full-size float target's write a frame).
    const int32_t image[4] = {0, 0, imageWidth, imageHeight};
    driver.ClearRect(vidCLEAR_TARGET | vidCLEAR_KEEP_TARGET0 | vidCLEAR_KEEP_TARGET1, vidCLEAR_RECORD{}, image);
    device->SetColorTargets(1u << kBackFaceBesideSlot);
    driver.SetViewport(0, 0, imageWidth, imageHeight, 0.0f, 1.0f);
    vidPASS_ZFILL_PARAMS depthInTarget2;
    depthInTarget2.depthInTarget2 = 1;
    const bool drawn =
        FogDrawBox(driver, renderDriver, vidPASS_INDEX_ZFILL, &depthInTarget2, volumes.volumes[index].box, true);
    driver.SetViewport(0, 0, width, height, 0.0f, 1.0f);
    driver.SetScissorOff();
    device->SetColorTargets(0x3);
    gsrTraceTarget("fog_volume_back", -1, target);
    if (!drawn) {
        gsrReleaseFogVolumeBack(back);
        return back;
    }
    back.volume = index;
    back.share[0] = float(imageWidth) / float(width);
    back.share[1] = float(imageHeight) / float(height);
    return back;
}

void gsrReleaseFogVolumeBack(gsrFOG_VOLUME_BACK& back)
{
    if (back.target)
        if (txmMANAGER* textures = txmGetManager())
            textures->ReleaseScratchTarget(back.target);
    back = gsrFOG_VOLUME_BACK{};
}

bool gsrDrawFogVolume(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const gsrFOG_SETTINGS& fog,
                      const m3dCAMERA& camera, const gsrFOG_VOLUME& volume, txmTEXTURE* backFace, txmTEXTURE* target,
                      txmTEXTURE* sceneDepth, bool overImage, const gsrFOG_VOLUME_BACK* drawn)
{
    if (!backFace || !target || !sceneDepth || !driver.GetInterface())
        return false;
    const bool inside = gsrIsCameraInFogVolume(camera, volume);
    if (!drawn && !FogDrawBackFaces(driver, renderDriver, volume, backFace))
        return false;

    vidPASS_FOG_PARAMS record;
    record.pass = inside ? vidFOG_PASS_VOLUME_INSIDE_MASK : vidFOG_PASS_VOLUME_MASK;
    record.tex1.Assign(sceneDepth);
    record.tex2.Assign(backFace);
    record.tex3.Assign(gsrGetFogVolumes().integral);
    if (drawn)
        std::copy(drawn->share, drawn->share + 2, record.backShare);
    vidFOG_VOLUME& v = record.fogVolume;
    float* const axes[3] = {v.vx, v.vy, v.vz};
    for (int a = 0; a < 3; ++a) {
        axes[a][0] = volume.box.axis[a].x;
        axes[a][1] = volume.box.axis[a].y;
        axes[a][2] = volume.box.axis[a].z;
        axes[a][3] = 1.0f;
        v.divHalfSize[a] = 2.0f / volume.box.size[a];
        v.densityScale[a] = volume.densityScale[a];
    }
    v.divHalfSize[3] = v.densityScale[3] = 1.0f;
    m3dV centre;
    volume.box.GetCenter(centre);
    v.center[0] = centre.x, v.center[1] = centre.y, v.center[2] = centre.z, v.center[3] = 1.0f;
    v.density = volume.density;
    v.densityOffset = fog.volumeDensityOffset;
    v.localColor = volume.localColour != 0;
    gsrFogTerms(fog, camera.GetPosition().y, record.fogParams);
    record.volumeOverImage = overImage ? 1 : 0;
    if (overImage) {
        const float* colour = v.localColor ? gsrGetFogConstants().fogColor2 : fog.colour;
        std::copy(colour, colour + 4, record.fogColor);
    }

    bool added = false;
    if (inside) {
        RAY_VERTEX rays[4];
        added = FogCornerRays(renderDriver, camera, float(target->GetWidth()), float(target->GetHeight()), rays) &&
                FogDrawQuad(driver, renderDriver, record, kRayQuadFormat, rays);
    } else {
        added = FogDrawBox(driver, renderDriver, vidPASS_INDEX_FOG, &record, volume.box, false);
    }
    // The volume's depth and integral are not left bound to a later draw.
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    device->SetTexture(nullptr, 3, 0, -1);
    device->SetTexture(nullptr, 4, 0, -1);
    return added;
}

bool gsrRenderFogMask(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const m3dCAMERA& camera,
                      const gsrFOG_SETTINGS& fog, txmTEXTURE* fogMask, txmTEXTURE* sceneDepth, txmTEXTURE* occlusion,
                      const gsrFOG_VOLUME_BACK* ahead, const gsrSCREEN_COVER* cover)
{
    if (!fogMask || !sceneDepth || !driver.GetInterface())
        return false;
    RAY_VERTEX rays[4];
    if (!FogCornerRays(renderDriver, camera, float(fogMask->GetWidth()), float(fogMask->GetHeight()), rays))
        return false;
    driver.PushRenderTargets();
    driver.SetTargets(fogMask, nullptr, vidTARGET_MAIN_DEPTH);
    vidCLEAR_RECORD clear;
    clear.color[3] = 1.0f;   // no fog, no occlusion
    driver.Clear(vidCLEAR_TARGET, clear);
    bool drawn = true;
    // The distant fog, with the occlusion baked into the mask's alpha (the
    // pass draws it where there is no fog too).
    if (fog.density > 0.0f || occlusion) {
        vidPASS_FOG_PARAMS distant;
        distant.pass = vidFOG_PASS_DIST_MASK;
        distant.tex1.Assign(sceneDepth);
        distant.tex2.Assign(occlusion);
        gsrFogTerms(fog, camera.GetPosition().y, distant.fogParams);
        std::copy(fog.colour, fog.colour + 4, distant.fogColor);
        drawn = FogDrawQuad(driver, renderDriver, distant, kRayQuadFormat, rays, gsrMainDepthHoldsTheScene(driver),
                            cover, float(fogMask->GetWidth()), float(fogMask->GetHeight()));
    }
    // Every visible volume, in the drawing order.
    gsrFOG_VOLUMES& volumes = gsrGetFogVolumes();
    if (volumes.visibleCount > 0) {
        FOG_BACK_FACES backFaces(ahead);
        for (const int32_t entry : volumes.order) {
            const size_t index = FogVolumeIndex(volumes, entry);
            const gsrFOG_VOLUME& volume = volumes.volumes[index];
            if (volume.visible)
                drawn = gsrDrawFogVolume(driver, renderDriver, fog, camera, volume, backFaces.For(index), fogMask,
                                         sceneDepth, false, backFaces.Drawn(index)) &&
                        drawn;
        }
    }
    driver.PopRenderTargets();
    gsrTraceTarget("fog_mask", -1, fogMask);
    return drawn;
}

namespace {

// Every visible volume blended over the bound `image` in the drawing
// order, those without local colour first. False when a draw failed or
// without the back faces' target.
bool FogVolumesOverImage(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const m3dCAMERA& camera,
                         const gsrFOG_SETTINGS& fog, txmTEXTURE* image, txmTEXTURE* sceneDepth,
                         const gsrFOG_VOLUME_BACK* ahead)
{
    gsrFOG_VOLUMES& volumes = gsrGetFogVolumes();
    if (volumes.volumes.Count() == 0)
        return false;
    FOG_BACK_FACES backFaces(ahead);
    bool drawn = true;
    for (const bool local : {false, true})
        for (const int32_t entry : volumes.order) {
            const size_t index = FogVolumeIndex(volumes, entry);
            const gsrFOG_VOLUME& volume = volumes.volumes[index];
            if (volume.visible && (volume.localColour != 0) == local)
                drawn = gsrDrawFogVolume(driver, renderDriver, fog, camera, volume, backFaces.For(index), image,
                                         sceneDepth, true, backFaces.Drawn(index)) &&
                        drawn;
        }
    return drawn;
}

}   // namespace

bool gsrDrawFog(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const m3dCAMERA& camera, const gsrFOG_SETTINGS& fog,
                txmTEXTURE* fogMask, txmTEXTURE* sceneDepth, txmTEXTURE* occlusion, const gsrFOG_VOLUME_BACK* ahead,
                const gsrSCREEN_COVER* cover)
{
    // The distant fog and the volumes over the image need their own alpha
    // blend, and a mask for nothing besides: the mask path stands for
    // devices without one and for views with ambient occlusion.
    const bool withVolumes = gsrGetFogVolumes().visibleCount > 0;
    const bool withOcclusion = occlusion && driver.GetCurrentSettings().ssao != 0;
    const bool overImage = driver.HasState(vidSTATE_SEPARATE_ALPHA) && !withOcclusion;
    txmTEXTURE* image = driver.GetCurrentPoolTarget();
    txmTEXTURE* sized = overImage ? image : fogMask;
    if (!(fog.density > 0.0f || withVolumes || withOcclusion) || !sized || !sceneDepth || !driver.GetInterface())
        return false;
    const float w = float(sized->GetWidth());
    const float h = float(sized->GetHeight());
    const float o = renderDriver.GetPixelCentre() == vidPIXEL_CENTRE::HALF_PIXEL_OFFSET ? -0.5f : 0.0f;

    if (overImage) {
        // The distant fog straight over the image: the amount is 0 where
        // the scene drew no depth, and the image stays. Then the volumes,
        // each blended over it in its colour: those of the distant fog's
        // colour first, then those of local colour, which is the order in
        // which the apply mixes the mask's two channels, so the picture is
        // the mask's without the mask, its clear and the full-screen apply.
        bool drawn = true;
        if (fog.density > 0.0f) {
            RAY_VERTEX rays[4];
            if (!FogCornerRays(renderDriver, camera, w, h, rays))
                return false;
            vidPASS_FOG_PARAMS distant;
            distant.pass = vidFOG_PASS_DIST_APPLY;
            distant.tex1.Assign(sceneDepth);
            gsrFogTerms(fog, camera.GetPosition().y, distant.fogParams);
            std::copy(fog.colour, fog.colour + 4, distant.fogColor);
            drawn = FogDrawQuad(driver, renderDriver, distant, kRayQuadFormat, rays, gsrMainDepthHoldsTheScene(driver),
                                cover, w, h, true);
        }
        if (withVolumes)
            drawn = FogVolumesOverImage(driver, renderDriver, camera, fog, image, sceneDepth, ahead) && drawn;
        gsrTraceTarget("fog", -1, image);
        return drawn;
    }

    if (!gsrRenderFogMask(driver, renderDriver, camera, fog, fogMask, sceneDepth, withOcclusion ? occlusion : nullptr,
                          ahead, cover))
        return false;
    const bool onGeometry = gsrMainDepthHoldsTheScene(driver) && !withVolumes && !withOcclusion;

    txmTEXTURE* previous = driver.AcquirePoolTarget();
    if (!previous)
        return false;
    vidPASS_FOG_PARAMS apply;
    apply.pass = vidFOG_PASS_APPLY;
    apply.tex1.Assign(previous);
    apply.tex2.Assign(fogMask);
    std::copy(fog.colour, fog.colour + 4, apply.fogColor);
    apply.fogUseVolFog = withVolumes;
    std::copy(gsrGetFogConstants().fogColor2, gsrGetFogConstants().fogColor2 + 4, apply.fogColor2);
    const FOG_QUAD_VERTEX quad[4] = {
        {o, o, 1.0f, 1.0f, 0.0f, 0.0f},
        {w + o, o, 1.0f, 1.0f, 1.0f, 0.0f},
        {w + o, h + o, 1.0f, 1.0f, 1.0f, 1.0f},
        {o, h + o, 1.0f, 1.0f, 0.0f, 1.0f},
    };
    // Where the mask holds its clear (no fog, no occlusion) the apply
    // gives the scene back: with the distant fog alone that is every pixel
    // without geometry, so the scene is copied whole and the fog drawn over
    // the geometry alone. Volumes and occlusion reach the sky's pixels too:
    // then, as without the copy, every pixel is drawn.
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
    const bool applied = FogDrawQuad(driver, renderDriver, apply, kFogQuadFormat, quad, copied, cover, w, h);
    gsrTraceTarget("fog", -1, driver.GetCurrentPoolTarget());
    driver.ReleasePoolTarget(previous);
    return applied;
}
