#include "engine/fx/part_light_vis.h"

#include <algorithm>
#include <cmath>

#include "engine/draw/vid_imm_draw.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/part_lights.h"
#include "engine/fx/part_query_pool.h"
#include "engine/fx/part_system.h"
#include "engine/pass/vid_pass_zfill.h"
#include "engine/render/gsr_shadow_mask.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_visibility.h"

namespace {

// The box's twelve triangles over its corners in the box's corner order.
constexpr uint16_t kLightVisBoxIndices[36] = {0, 1, 2, 0, 2, 3, 3, 2, 7, 2, 6, 7, 1, 5, 2, 5, 6, 2,
                                              0, 3, 4, 3, 7, 4, 7, 5, 4, 7, 6, 5, 0, 4, 1, 4, 5, 1};
// Boxes of a larger squared diagonal are not queried.
constexpr float kLightVisMaxSquaredDiagonal = 16.0f;
constexpr float kLightVisMinDiagonal = 0.4f;

// The projected x of p (x / w after the matrix; 0 at w 0).
float LightVisProjectedX(const m3dMATR& P, const m3dV& p)
{
    const float x = p.x * P.m[0][0] + p.y * P.m[1][0] + p.z * P.m[2][0] + P.m[3][0];
    const float w = p.x * P.m[0][3] + p.y * P.m[1][3] + p.z * P.m[2][3] + P.m[3][3];
    return std::fabs(w) > 1e-12f ? x / w : 0.0f;
}

// Whether every corner of the box lies beyond one side of the clip volume
// of P (|x|, |y| <= w, 0 <= z <= w). Taken from the corners' clip
// coordinates rather than from planes built out of P, so that a light
// view whose matrix turns the picture over (a mirrored basis) is tested
// as well.
bool LightVisOutsideClip(const m3dMATR& P, const m3dBOX& box)
{
    m3dV corners[8];
    box.GetCorners(corners);
    uint32_t all = 0x3Fu;
    for (const m3dV& p : corners) {
        float c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = p.x * P.m[0][k] + p.y * P.m[1][k] + p.z * P.m[2][k] + P.m[3][k];
        const uint32_t outside = (c[0] < -c[3] ? 0x1u : 0u) | (c[0] > c[3] ? 0x2u : 0u) | (c[1] < -c[3] ? 0x4u : 0u) |
                                 (c[1] > c[3] ? 0x8u : 0u) | (c[2] < 0.0f ? 0x10u : 0u) | (c[2] > c[3] ? 0x20u : 0u);
        all &= outside;
        if (all == 0)
            return false;
    }
    return true;
}

float LightVisSquaredDiagonal(const m3dBOX& box)
{
    const m3dV e = box.max - box.min;
    return e.x * e.x + e.y * e.y + e.z * e.z;
}

// While the boxes are drawn the device writes neither colour nor depth:
// the boxes are tested against the map's depth and must not cast shadows
// into it.
class LIGHT_VIS_QUERY_STATE {
public:
    LIGHT_VIS_QUERY_STATE()
    {
        vidDRIVER* driver = vidGetDriver();
        m_interface = driver ? driver->GetInterface() : nullptr;
        if (m_interface) {
            m_interface->SetColorWrite(false, false, false, false);
            m_interface->SetDepth(false, true, 0);
        }
    }
    ~LIGHT_VIS_QUERY_STATE()
    {
        if (m_interface) {
            m_interface->SetDepth(true, true, 0);
            m_interface->SetColorWrite(true, true, true, true);
        }
    }
    LIGHT_VIS_QUERY_STATE(const LIGHT_VIS_QUERY_STATE&) = delete;
    LIGHT_VIS_QUERY_STATE& operator=(const LIGHT_VIS_QUERY_STATE&) = delete;

private:
    vidDRIVER_INTERFACE* m_interface = nullptr;
};

// The shadow-map system's call for each map of a selected light.
void LightVisIssueForMap(vidREND_DRIVER& driver, const gsSM_LIGHT_QUERY_VIEW& view)
{
    partIssueLightQueries(&driver, view.camera, view.light, view.viewProjection, view.across, view.mapSize);
}

}   // namespace

void partInstallLightQueries() { gsSmSetLightQueries(&LightVisIssueForMap); }

bool partGetQueryBox(const partEMITTER& record, m3dBOX& out)
{
    if (!record.box.IsValid())
        return false;
    out = record.box;
    if (record.flags2 & partFLAG2_LOCAL_SPACE)
        record.box.FromTransformedBox(record.localMatrix, out);
    out.ScaleAboutCenter(0.25f, 0.25f, 0.25f);
    const float diagonal = std::sqrt(LightVisSquaredDiagonal(out));
    if (!std::isfinite(diagonal))
        return false;
    if (diagonal < kLightVisMinDiagonal) {
        // A point box grows to a cube of that diagonal.
        if (diagonal < 1e-6f) {
            const float half = kLightVisMinDiagonal * 0.5f / std::sqrt(3.0f);
            m3dV c;
            out.GetCenter(c);
            out.min = c - m3dV{half, half, half};
            out.max = c + m3dV{half, half, half};
        } else {
            const float grow = kLightVisMinDiagonal / diagonal;
            out.ScaleAboutCenter(grow, grow, grow);
        }
    }
    // An emitter over a surface sends its particles off it: the box moves
    // half its diagonal along the normal of the surface's middle triangle
    // (in the world for a record in local space).
    const DParticles* d = record.desc;
    if (d && (d->flags & partDESC_AREA_EMISSION) && record.surfaceCount > 0 && record.surfaceNormals) {
        m3dV normal = record.surfaceNormals[record.surfaceCount / 2];
        if (record.flags2 & partFLAG2_LOCAL_SPACE)
            record.localMatrix.RotateVector(normal);
        const float length = normal.Length();
        if (length > 1e-6f && std::isfinite(length)) {
            const m3dV shift = normal * (0.5f * std::sqrt(LightVisSquaredDiagonal(out)) / length);
            out.min = out.min + shift;
            out.max = out.max + shift;
        }
    }
    return true;
}

uint32_t partExpectedQueryPixels(const m3dMATR& viewProj, const m3dV& c, float F, const m3dV& d, int32_t s)
{
    const float u = 0.7f * std::sqrt(std::max(F, 0.0f));
    const float size = float(s);
    const float h = (LightVisProjectedX(viewProj, c + d * u) - LightVisProjectedX(viewProj, c)) * size * 0.5f;
    const float rest = h - size * std::max(0.0f, F - 14.0f);
    const float expected = rest * rest;
    if (!(expected >= 1.0f))
        return 1;
    return expected >= 4294967040.0f ? 4294967040u : uint32_t(expected);
}

int32_t partIssueLightQueries(vidREND_DRIVER* driver, int32_t view, int32_t light, const m3dMATR& viewProj,
                              const m3dV& direction, int32_t shadowSize)
{
    if (partIsUpdateStopped() || view < 0 || view >= partLIGHT_VIEWS || light < 0 || light >= partVIEW_LIGHTS)
        return 0;
    // The boxes are in the world, drawn through the depth-fill pass of the
    // map's block as depth-only geometry; then neither colour nor depth is
    // written.
    if (driver) {
        vidPASS_ZFILL_PARAMS record;
        record.isTransparent = 1;
        vidONE_OFF_DRAW draw;
        if (driver->BuildOneOffRecord(draw, vidPASS_INDEX_ZFILL, &record, uint32_t(vidFVF_POSITION), 0,
                                      vidOBJ_COORD_WORLD, vidBLOCK_SHADOW_MAP))
            driver->ApplyOneOffRecord(draw);
        driver->SetWorldMatrix(nullptr);
    }
    const LIGHT_VIS_QUERY_STATE state;
    int32_t issued = 0;
    for (int32_t thread = 0; thread < partGetLightListThreads(); ++thread)
        for (partEMITTER* record : partGetLightList(view, light, thread)) {
            partLIGHT_RECORD* lights = record ? record->lightRecord.get() : nullptr;
            m3dBOX box;
            if (!lights || !partGetQueryBox(*record, box))
                continue;
            const float F = LightVisSquaredDiagonal(box);
            if (F > kLightVisMaxSquaredDiagonal || LightVisOutsideClip(viewProj, box))
                continue;
            m3dV centre;
            box.GetCenter(centre);
            const uint32_t expected = partExpectedQueryPixels(viewProj, centre, F, direction, shadowSize);
            vidOCCLUSION_QUERY* query = partTakeQueryObject();
            if (!query)
                continue;
            m3dV corners[8];
            box.GetCorners(corners);
            query->Begin();
            if (driver)
                driver->DrawTriangles(corners, 8, kLightVisBoxIndices, 12, vidFORMAT_POSITION, 0, vidMakeTag("PART"));
            query->End();
            lights->pending[view][light].push_back(partLIGHT_QUERY{query, expected});
            ++issued;
        }
    return issued;
}

void partResolveLightVisibility(partEMITTER& record, int32_t view)
{
    partLIGHT_RECORD* lights = record.lightRecord.get();
    if (!lights || view < 0 || view >= partLIGHT_VIEWS || !lights->registered[view])
        return;
    bool allReady = true;
    for (int32_t j = 0; j < partVIEW_LIGHTS; ++j) {
        std::vector<partLIGHT_QUERY>& list = lights->pending[view][j];
        if (list.empty())
            continue;
        float sum = 0.0f;
        bool ready = true;
        for (const partLIGHT_QUERY& entry : list) {
            // The answer first: a device query learns that it is ready only
            // when its answer is read.
            const uint32_t pixels = entry.query->GetResult();
            if (!entry.query->IsReady()) {
                ready = false;
                break;
            }
            const float share = float(pixels) / float(std::max(entry.expected, 1u));
            sum += std::max(0.0f, (share - 0.1f) * 1.25f);
        }
        if (!ready) {
            allReady = false;
            continue;
        }
        for (const partLIGHT_QUERY& entry : list)
            partReturnQueryObject(entry.query);
        list.clear();
        lights->value[view][j] = std::min(sum, 1.0f);
    }
    if (allReady)
        lights->registered[view] = false;
}
