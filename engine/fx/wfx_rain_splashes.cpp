/*
 * Computes, frame by frame, where rain splash objects stand on ground faces, and moves a fixed
 * pool of scene objects there. wfxBuildSplashPool gathers the pool from an instance's tree;
 * wfxPlaceGroundSplashes then fills an array of placements, and wfxApplySplashPlacements shows or
 * hides the pool's objects by it. No splash keeps running state: its timing, spot and size follow
 * from the time, the camera, its face and the phase and edge room stored in the grid's point.
 * Those two are derived at a point's first use, so placing also writes to the grid.
 */
#include "engine/fx/wfx_rain_splashes.h"

#include <algorithm>
#include <cmath>

#include "engine/fx/wfx_rain.h"
#include "engine/fx/wfx_rain_grid.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

constexpr float kSplashPi = 3.14159265358979f;
constexpr int32_t kSplashTreeDepth = 256;
// Edge room onto the cycle's stretch: little room, rare splashes.
constexpr float kSplashRoomLow = 0.05f, kSplashRoomHigh = 0.4f;
constexpr float kSplashStretchLow = 10.0f, kSplashStretchHigh = 1.0f;
constexpr float kSplashFadeStart = 0.6f;
constexpr uint8_t kSplashEarlyOpacity = 128;

// Maps v from [a, b] to [to0, to1], held at the ends outside that range. Equal a and b give a step
// instead of a division by zero, as when the inner and outer radius are the same.
float SplashRemap(float v, float a, float b, float to0, float to1)
{
    if (b == a)
        return v <= a ? to0 : to1;
    const float t = std::clamp((v - a) / (b - a), 0.0f, 1.0f);
    return to0 + (to1 - to0) * t;
}

// The three world corners of the point's face; false when it is gone.
bool SplashFace(const wfxSPLASH_POINT& point, m3dV (&v)[3])
{
    const objSCENE* scene = objGetScene();
    if (!scene || point.object >= scene->staticObjects.Count())
        return false;
    const m3dOBJECT* object = scene->staticObjects[point.object];
    if (!object || point.face >= object->faceCount)
        return false;
    for (int32_t c = 0; c < 3; ++c)
        if (!object->GetVertexWorld(object->GetFaceVertexIndex(point.face, c), v[c]))
            return false;
    return true;
}

m3dV SplashNormal(const m3dV (&v)[3])
{
    m3dV n = m3dV::Cross(v[1] - v[0], v[2] - v[0]);
    n.NormalizeOrUp();
    return n;
}

// The point's position in its cell, its height on the face's plane.
m3dV SplashPosition(const wfxRAIN_GRID& grid, const wfxSPLASH_POINT& point, int32_t i, int32_t k, const m3dV (&v)[3],
                    const m3dV& n)
{
    const m3dGRID& h = grid.SplashHeader();
    // Offsets are hundredths of a world unit from the cell's low corner: an offsetX of 50 lies 0.5
    // along x.
    m3dV p{float(i) * h.size.x + h.min.x + float(point.offsetX) / 100.0f, v[0].y,
           float(k) * h.size.z + h.min.z + float(point.offsetZ) / 100.0f};
    // Solves the face's plane equation for y. A nearly vertical face has no usable height at x, z,
    // so the first corner's height stays.
    if (std::fabs(n.y) > 1e-6f)
        p.y = v[0].y - (n.x * (p.x - v[0].x) + n.z * (p.z - v[0].z)) / n.y;
    return p;
}

// Squared distance to the endless line through a and b, not to the segment between them. An edge
// shrunk to a point has no direction, so the distance to a is taken.
float SplashLineDistanceSq(const m3dV& p, const m3dV& a, const m3dV& b)
{
    const m3dV ab = b - a;
    const float len = ab.LengthSq();
    if (len < 1e-12f)
        return (p - a).LengthSq();
    const m3dV c = m3dV::Cross(p - a, ab);
    return c.LengthSq() / len;
}

// The sibling list may end in null or lead back to the first child; both end the loop. The depth
// cap bounds the recursion.
template <typename F>
void SplashWalk(m3dOBJECT* node, F&& visit, int32_t depth = 0)
{
    if (!node || depth > kSplashTreeDepth)
        return;
    visit(node);
    m3dOBJECT* child = node->firstChild;
    while (child) {
        SplashWalk(child, visit, depth + 1);
        child = child->nextSibling;
        if (child == node->firstChild)
            break;
    }
}

}   // namespace

bool wfxDeriveSplashPoint(wfxSPLASH_POINT& point, const wfxRAIN_GRID& grid, int32_t i, int32_t k)
{
    m3dV v[3];
    if (!SplashFace(point, v))
        return false;
    // Drawn after the face check, so a point whose face is gone takes no number from the grid's
    // generator. An r of 2.5 gives phase 160.
    const float r = grid.Rand().NextFloatRange(0.001f, 4.0f);
    point.phase = uint8_t(std::clamp(int32_t(r * 64.0f), 0, 255));
    const m3dV n = SplashNormal(v);
    const m3dV p = SplashPosition(grid, point, i, k, v, n);
    const float cell = grid.SplashHeader().size.x;
    float least = cell * cell;
    for (int32_t e = 0; e < 3; ++e)
        least = std::min(least, SplashLineDistanceSq(p, v[e], v[(e + 1) % 3]));
    point.edgeRoom = std::sqrt(least);
    point.ready = 1;
    return true;
}

int32_t wfxPlaceGroundSplashes(wfxRAIN_GRID& grid, const wfxRAIN_PARAMS& params, const m3dV& c, const m3dV& d,
                               float time, int32_t poolSize, wfxSPLASH_PLACEMENT* out)
{
    const m3dGRID& h = grid.SplashHeader();
    if (poolSize <= 0 || !out || h.nx <= 0 || h.nz <= 0 || !(h.size.x > 0.0f) || !(h.size.z > 0.0f))
        return 0;
    const float ro = params.splashOuterRadius, ri = params.splashInnerRadius, period = params.splashPeriod;
    int32_t ci = 0, ck = 0;
    h.GetCoordsOf(c, &ci, nullptr, &ck, true);
    // The window reaches ro in whole cells to each side: radius 10 over cells of 2 gives five, so
    // camera cell 20 covers 15 to 25. The upper bounds are exclusive, hence the + 1.
    const int32_t ri_ = int32_t(ro / h.size.x), rk = int32_t(ro / h.size.z);
    const int32_t i0 = std::max(0, ci - ri_), i1 = std::min(h.nx, ci + ri_ + 1);
    const int32_t k0 = std::max(0, ck - rk), k1 = std::min(h.nz, ck + rk + 1);
    int32_t used = 0;
    for (int32_t i = i0; i < i1 && used < poolSize; ++i)
        for (int32_t k = k0; k < k1 && used < poolSize; ++k) {
            wfxSPLASH_POINT* point = grid.SplashPoint(i, k);
            if (!point)
                continue;
            const float x = float(i) * h.size.x + h.min.x, z = float(k) * h.size.z + h.min.z;
            const float dx = x - c.x, dz = z - c.z;
            const float dist2 = dx * dx + dz * dz;
            // Tested at the cell's corner and without height, before the point is derived, so
            // points out of reach cost no face lookup.
            if (dist2 > ro * ro || dx * d.x + dz * d.z < 0.0f)
                continue;
            if (!point->ready && !wfxDeriveSplashPoint(*point, grid, i, k))
                continue;
            // The + 1 keeps shift between 1/64 and 4; it is a divisor below and must not be zero.
            const float shift = (float(point->phase) + 1.0f) / 64.0f;
            const float t = time - shift;
            const float stretch =
                SplashRemap(point->edgeRoom, kSplashRoomLow, kSplashRoomHigh, kSplashStretchLow, kSplashStretchHigh);
            const float cycle = period * stretch;
            // s is the start of the current cycle, and just the cycle's first period shows a
            // splash. With period 0.5 and stretch 10 a cycle lasts 5: t 10.2 is 0.2 into the play,
            // while t 12.3 is 2.3 in and places nothing.
            const float s = std::fabs(cycle) < 1e-6f ? t : std::floor(t / cycle) * cycle;
            if (t - s > period)
                continue;
            m3dV v[3];
            if (!SplashFace(*point, v))
                continue;
            const m3dV n = SplashNormal(v);
            if (n.y <= 0.0f)
                continue;
            const m3dV position = SplashPosition(grid, *point, i, k, v, n);
            m3dV a = v[0] - position;
            a.NormalizeOrUp();
            // number steps once per period, and the sines turn it into a spot that looks random
            // yet is recomputed each frame without being stored. A sine is at most 1 in size, so
            // the splash moves no farther than its edge room.
            const int32_t number = period != 0.0f ? int32_t(t / period) : 0;
            const float displacement = std::sin(float(number) * shift) * point->edgeRoom;
            const float angle = std::sin(float(number) / shift) * kSplashPi;
            m3dV turned = a * std::cos(angle) + m3dV::Cross(a, n) * std::sin(angle);
            const m3dV at = position + turned * displacement;
            const float u = period != 0.0f ? (t - s) / period : 0.0f;
            const uint8_t opacity = u < kSplashFadeStart
                                        ? kSplashEarlyOpacity
                                        : uint8_t(SplashRemap(u, kSplashFadeStart, 1.0f, 128.0f, 0.0f));
            // Falls from 1 at the inner radius to 0.1 at the outer, linear in the squared
            // distance, so no root is needed. During a play the size doubles, from 1.3 g to 2.6 g.
            const float g = SplashRemap(dist2, ri * ri, ro * ro, 1.0f, 0.1f);
            const float scale = g * (u + 1.0f) * 1.3f;
            const m3dV side = m3dV::Cross(turned, n);
            wfxSPLASH_PLACEMENT& p = out[used++];
            const m3dV rows[4] = {turned * scale, n * scale, side * scale, at};
            for (int32_t r = 0; r < 4; ++r) {
                p.matrix.m[r][0] = rows[r].x;
                p.matrix.m[r][1] = rows[r].y;
                p.matrix.m[r][2] = rows[r].z;
                p.matrix.m[r][3] = r == 3 ? 1.0f : 0.0f;
            }
            p.opacity = opacity;
        }
    return used;
}

void wfxBuildSplashPool(objINSTANCE* instance, std::vector<m3dOBJECT*>& pool)
{
    pool.clear();
    m3dOBJECT* root = instance ? instance->GetRootObject() : nullptr;
    if (!root)
        return;
    // Hidden before the walk, so the root fails the test below while its children are still
    // visited. wfxApplySplashPlacements sets the same flag, so a pool built after it would lack
    // the objects it hid.
    root->hideFlags |= m3dHIDE_NODE;
    SplashWalk(root, [&](m3dOBJECT* node) {
        if (m3dOBJECT::HasFaces(node) && !(node->hideFlags & m3dHIDE_NODE))
            pool.push_back(node);
    });
}

void wfxApplySplashPlacements(const std::vector<m3dOBJECT*>& pool, const wfxSPLASH_PLACEMENT* placements, int32_t used)
{
    for (size_t n = 0; n < pool.size(); ++n) {
        m3dOBJECT* object = pool[n];
        if (int32_t(n) < used) {
            object->SetWorldPlacement(placements[n].matrix, false);
            object->SetOpacity(placements[n].opacity);
            object->hideFlags &= ~m3dHIDE_NODE;
        } else {
            object->hideFlags |= m3dHIDE_NODE;
        }
    }
}
