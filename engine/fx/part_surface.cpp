#include "engine/fx/part_surface.h"

#include <algorithm>
#include <cmath>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/fx/part_emitter.h"
#include "engine/obj/m3d_object.h"

namespace {

// First hit; objects with any hide bit of 0x041100DF refused.
constexpr uint32_t kSurfaceQueryFlags = 0x101;
constexpr uint32_t kSurfaceGroupMask = 0xFFFF9777u;
// A floor steeper than this is taken as level (cos of 10 degrees).
const float kMaxFloorTiltCos = std::cos(0.17453293f);
constexpr float kCeilingDrop = 0.1f;

// The node's position and unit Y axis, its world matrix brought up to date.
void Frame(m3dOBJECT& object, m3dV& position, m3dV& up)
{
    object.GetWorldMatrix(nullptr, nullptr);
    const m3dMATR& world = object.GetWorld();
    position = m3dV{world.m[3][0], world.m[3][1], world.m[3][2]};
    up = m3dV{world.m[1][0], world.m[1][1], world.m[1][2]};
    up.NormalizeOrUp();
}

// Queries along `direction` from the three points of the horizontal circle
// of `radius` around `centre` (the first towards +z, the others turned by
// 120 and 240 degrees about the vertical); false when any misses.
bool HitThree(const m3dV& centre, float radius, float distance, const m3dV& direction, m3dV hits[3])
{
    const m3dV offsets[3] = {{0.0f, 0.0f, radius},
                             {0.8660254f * radius, 0.0f, -0.5f * radius},
                             {-0.8660254f * radius, 0.0f, -0.5f * radius}};
    cdtFILTER filter(kSurfaceQueryFlags, kSurfaceGroupMask, cdtTYPE_MASK_ALL);
    for (int i = 0; i < 3; ++i) {
        cdtRESULT result;
        if (!cdtWORLD::CastRay(centre + offsets[i], direction, distance, &filter, &result))
            return false;
        hits[i] = *result.GetPoint();
    }
    return true;
}

m3dV PlaneNormal(const m3dV hits[3])
{
    m3dV normal = m3dV::Cross(hits[1] - hits[0], hits[2] - hits[0]);
    normal.NormalizeOrUp();
    return normal;
}

m3dV Mean(const m3dV hits[3]) { return (hits[0] + hits[1] + hits[2]) * 0.33333334f; }

}   // namespace

bool partFindFloor(m3dOBJECT& object, float radius, float distance, partPLANE& plane)
{
    m3dV position;
    m3dV up;
    Frame(object, position, up);
    m3dV hits[3];
    if (!HitThree(position + up * (radius * 1.1f), radius, distance, m3dV{0.0f, -1.0f, 0.0f}, hits))
        return false;
    plane.point = Mean(hits);
    plane.normal = PlaneNormal(hits);
    if (plane.normal.y < kMaxFloorTiltCos) {
        plane.point.y = std::min({hits[0].y, hits[1].y, hits[2].y});
        plane.normal = m3dV{0.0f, 1.0f, 0.0f};
    }
    return true;
}

bool partFindCeiling(m3dOBJECT& object, float radius, float distance, partPLANE& plane)
{
    m3dV position;
    m3dV up;
    Frame(object, position, up);
    m3dV hits[3];
    if (!HitThree(position - m3dV{0.0f, kCeilingDrop, 0.0f}, radius, distance, m3dV{0.0f, 1.0f, 0.0f}, hits))
        return false;
    plane.point = Mean(hits);
    plane.normal = -PlaneNormal(hits);
    return true;
}
