/*
 * Splits the screen into square tiles and finds, for each tile, which lights may reach it, as a
 * mask with one bit per light. UpdateLightTiles comes first: it stores the camera's view matrix
 * and keeps one view-space frustum per tile. CullLightsToTiles then moves the lights into view
 * space with that matrix, tests plain spheres four at a time and other shapes one by one, and
 * writes the masks. BuildLightBufferMatrices uses none of this state; it builds the transposed
 * matrices that lead from texture coordinates back towards the world.
 */
#include "engine/video/vid_light_tiles.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

#include "engine/m3d/m3d_camera.h"

namespace {

// Fields of view that move by no more than this (degrees) keep the frusta.
constexpr float kLightTileFovTolerance = 0.01f;
constexpr double kLightTileDegToRad = 3.14159265358979323846 / 180.0;

// Indices into a tile's planes. The four sides come first because RebuildTiles orients exactly
// planes 0 to 3 in a loop; UpdateLightTiles rewrites the distances of the last two.
enum : int { kTilePlaneLeft = 0, kTilePlaneRight, kTilePlaneBottom, kTilePlaneTop, kTilePlaneNear, kTilePlaneFar };

// What a light is tested as.
enum class LightTileShape { None, Box, SphereAndPlane, Sphere };

// A light in view space. Centre and radius are set for any shape but None, the plane only for
// SphereAndPlane, the box only for Box.
struct LightTileVolume {
    LightTileShape shape = LightTileShape::None;
    m3dV centre = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    m3dFRUSTUM_PLANE plane = {};
    // Only the corners and their box are used (a box light).
    m3dFRUSTUM box;
};

int LightTileCount(int pixels)
{
    // Rounds up, so a strip narrower than a tile at the right or bottom edge still gets a tile:
    // one pixel more than a tile's size gives 2.
    return pixels <= 0 ? 0 : (pixels + vidLIGHT_TILES::kTileSize - 1) / vidLIGHT_TILES::kTileSize;
}

// Points the plane's normal towards inside (which must not lie on it).
void OrientLightTilePlane(m3dFRUSTUM_PLANE& plane, const m3dV& inside)
{
    // Negating normal and distance together keeps the plane in place and swaps its sides: z = 5
    // held as (0, 0, 1) with 5 becomes (0, 0, -1) with -5.
    if (plane.PointDistance(inside) < 0.0f) {
        plane.normal = -plane.normal;
        plane.distance = -plane.distance;
        plane.UpdateSelector();
    }
}

LightTileVolume ClassifyTileLight(const gsLIGHT_RECORD& light, const m3dMATR& view)
{
    LightTileVolume v;
    // The shape stays None here, so the light never gets a bit in a mask.
    if (light.kind == 2 || light.kind == 3 || light.enabled == 0)
        return v;
    // The range is a product, so one factor of 0 shrinks the light to a point.
    const float range = light.rangeFactors[0] * light.rangeFactors[1] * light.rangeFactors[2];
    m3dV position, direction;
    view.TransformPointTo(light.position, position);
    view.RotateVectorTo(light.direction, direction);
    v.centre = position;
    v.radius = range;
    // At 90 degrees the half width below equals the range (tan 45 = 1); wider cones would need a
    // box broader than the light's own sphere, so they take the sphere cut by a plane instead.
    if (light.kind == 1 && light.coneAngle < 90.0f) {
        m3dV side1, side2;
        view.RotateVectorTo(light.sideAxis1, side1);
        view.RotateVectorTo(light.sideAxis2, side2);
        const float nearDistance = light.nearDistance < 0.0f ? 0.1f : light.nearDistance;
        // The cone's half width at full range, used at the near end as well, so the volume is a
        // box around the cone and not a pyramid. A 60 degree cone of range 10 gives about 5.77.
        const float half =
            static_cast<float>(std::tan(static_cast<double>(light.coneAngle) * 0.5 * kLightTileDegToRad)) * range;
        m3dV corners[8];
        const float depths[2] = {nearDistance, range};
        for (int d = 0; d < 2; d++) {
            const m3dV mid = position + direction * depths[d];
            corners[d * 4 + 0] = mid - side1 * half - side2 * half;
            corners[d * 4 + 1] = mid - side1 * half + side2 * half;
            corners[d * 4 + 2] = mid + side1 * half + side2 * half;
            corners[d * 4 + 3] = mid + side1 * half - side2 * half;
        }
        v.box.SetCorners(corners);
        v.shape = LightTileShape::Box;
    } else if (light.kind == 1 && light.coneAngle < 180.0f) {
        // The plane passes through the light and faces along its direction, so a tile wholly
        // behind the light can be rejected though the sphere reaches it.
        v.plane.SetPlaneFromNormal(direction, position);
        v.shape = LightTileShape::SphereAndPlane;
    } else {
        // Takes the other kinds that passed the first check, and cones of 180 degrees or more.
        v.shape = LightTileShape::Sphere;
    }
    return v;
}

bool IsTileLightSeparated(const m3dFRUSTUM& tile, const LightTileVolume& v)
{
    switch (v.shape) {
    case LightTileShape::Box: return tile.IsVolumeOutside(v.box);
    case LightTileShape::SphereAndPlane: return tile.IsSphereOutsideOrBehind(v.centre, v.radius, v.plane);
    case LightTileShape::Sphere: return tile.IsSphereOutside(v.centre, v.radius);
    case LightTileShape::None: break;
    }
    // A light without a shape counts as separated from any tile.
    return true;
}

// The sphere lights of a list, one array a value (padded to whole groups
// of four), tested against a tile's planes and corner box four at a time:
// the comparisons m3dFRUSTUM::IsSphereOutside makes for each light, on the
// same values in the same order of operations, so the same answers.
struct LightTileSpheres {
    static constexpr int kLanes = 4;
    // _mm_load_ps needs 16-byte aligned addresses; the arrays start aligned and are read in steps
    // of four floats. Slots past count stay 0 and their lanes are masked off in Touching.
    alignas(16) float x[vidLIGHT_TILES::kMaxLights] = {};
    alignas(16) float y[vidLIGHT_TILES::kMaxLights] = {};
    alignas(16) float z[vidLIGHT_TILES::kMaxLights] = {};
    alignas(16) float radius[vidLIGHT_TILES::kMaxLights] = {};
    alignas(16) float radiusSq[vidLIGHT_TILES::kMaxLights] = {};
    int light[vidLIGHT_TILES::kMaxLights] = {};
    int count = 0;

    // There is no bounds check: the caller must add at most kMaxLights lights, in rising index
    // order, which Touching's shortcut for whole groups relies on.
    void Add(const LightTileVolume& v, int index)
    {
        x[count] = v.centre.x;
        y[count] = v.centre.y;
        z[count] = v.centre.z;
        radius[count] = v.radius;
        radiusSq[count] = v.radius * v.radius;
        light[count] = index;
        count++;
    }

    // The mask bits of the lights the tile does not separate. The tile's
    // plane and box values go into all four lanes once per tile; a group
    // whose lanes hold lights j..j+3 of the list sets its bits in one step.
    uint64_t Touching(const m3dFRUSTUM& tile) const
    {
        // The clamp keeps the loop within the fixed lane arrays below.
        const int planes = std::clamp(tile.planeCount, 0, m3dFRUSTUM::kMaxPlanes);
        __m128 nx[m3dFRUSTUM::kMaxPlanes], ny[m3dFRUSTUM::kMaxPlanes], nz[m3dFRUSTUM::kMaxPlanes];
        __m128 nd[m3dFRUSTUM::kMaxPlanes];
        for (int i = 0; i < planes; i++) {
            const m3dFRUSTUM_PLANE& p = tile.planes[i];
            nx[i] = _mm_set1_ps(p.normal.x);
            ny[i] = _mm_set1_ps(p.normal.y);
            nz[i] = _mm_set1_ps(p.normal.z);
            nd[i] = _mm_set1_ps(p.distance);
        }
        const m3dBOX& box = tile.cornerBox;
        const BOX_LANES bx(box.min.x, box.max.x), by(box.min.y, box.max.y), bz(box.min.z, box.max.z);
        uint64_t mask = 0;
        for (int j = 0; j < count; j += kLanes) {
            const __m128 cx = _mm_load_ps(x + j), cy = _mm_load_ps(y + j), cz = _mm_load_ps(z + j);
            const __m128 r = _mm_load_ps(radius + j);
            __m128 outside = _mm_setzero_ps();
            for (int i = 0; i < planes; i++) {
                const __m128 dot =
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx[i], cx), _mm_mul_ps(ny[i], cy)), _mm_mul_ps(nz[i], cz));
                // A lane is outside once its centre lies more than the radius behind a plane. For
                // normal (0, 0, 1) and distance 5, a centre at z = 2 is outside with radius 2 (3 >
                // 2) but kept with radius 3, as the comparison is strict.
                outside = _mm_or_ps(outside, _mm_cmplt_ps(r, _mm_sub_ps(nd[i], dot)));
            }
            // Near an edge or corner a sphere can pass all the plane tests and still miss the
            // tile; the distance to the corner box rejects some of these.
            if (tile.hasCorners) {
                const __m128 dx = bx.Gap(cx), dy = by.Gap(cy), dz = bz.Gap(cz);
                const __m128 distanceSq =
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
                outside = _mm_or_ps(outside, _mm_cmpgt_ps(distanceSq, _mm_load_ps(radiusSq + j)));
            }
            const int lanes = std::min(kLanes, count - j);
            // The last group may be partly filled: with count 6 and j = 4, lanes is 2 and the mask
            // 3 drops the two padding lanes, along with the high bits set by the inversion.
            const int inside = ~_mm_movemask_ps(outside) & ((1 << lanes) - 1);
            // Indices rise strictly, so if both ends of the group match their slots, those between
            // do too, and the bits shift in together. If light 2 is a box, slot 2 holds light 3
            // and the loop below sets bit 3 instead.
            if (light[j] == j && light[j + lanes - 1] == j + lanes - 1) {
                mask |= uint64_t(uint32_t(inside)) << j;
                continue;
            }
            for (int k = 0; k < lanes; k++)
                if (inside & (1 << k))
                    mask |= uint64_t{1} << light[j + k];
        }
        return mask;
    }

    // One axis of a box in all four lanes.
    struct BOX_LANES {
        __m128 lo, hi;
        BOX_LANES(float low, float high) : lo(_mm_set1_ps(low)), hi(_mm_set1_ps(high)) {}
        // How far v lies outside [lo, hi], as m3dBOX::DistanceSq takes it
        // per axis: lo - v below, v - hi above, 0 between.
        __m128 Gap(__m128 v) const
        {
            // The comparisons give lanes of all ones or all zeros, which keep or clear the gaps.
            // For a box from 2 to 6, v = 1 gives 1, v = 4 gives 0 and v = 9 gives 3.
            const __m128 below = _mm_cmplt_ps(v, lo), above = _mm_cmpgt_ps(v, hi);
            const __m128 aboveGap = _mm_and_ps(above, _mm_sub_ps(v, hi));
            return _mm_or_ps(_mm_and_ps(below, _mm_sub_ps(lo, v)), _mm_andnot_ps(below, aboveGap));
        }
    };
};

m3dMATR_D LightTileToDouble(const m3dMATR& a)
{
    m3dMATR_D d;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            d.m[i][j] = a.m[i][j];
    return d;
}

// The transpose, narrowed to single precision.
m3dMATR LightTileTransposedSingle(const m3dMATR_D& a)
{
    m3dMATR s;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            s.m[i][j] = static_cast<float>(a.m[j][i]);
    return s;
}

}   // namespace

void vidLIGHT_TILES::UpdateLightTiles(const m3dCAMERA& camera, int width, int height)
{
    // Stored on every call, even when no tile changes: the frusta are in view space, so a camera
    // that only moves or turns affects just the lights' transform.
    m_view = camera.GetView();
    const int columns = LightTileCount(width);
    const int rows = LightTileCount(height);
    // Zeroed counts also make the next call with a real size differ from them and rebuild.
    if (columns == 0 || rows == 0) {
        m_tiles.clear();
        m_columns = 0;
        m_rows = 0;
        return;
    }
    const float fovX = camera.GetFovDeg();
    const float fovY = camera.GetFovYDeg();
    // The stored angles are those of the last rebuild, not the last call, so slow drift adds up:
    // steps of 0.004 degrees trigger a rebuild at the third.
    if (std::fabs(fovY - m_fovY) > kLightTileFovTolerance || std::fabs(fovX - m_fovX) > kLightTileFovTolerance ||
        columns != m_columns || rows != m_rows) {
        m_fovX = fovX;
        m_fovY = fovY;
        m_columns = columns;
        m_rows = rows;
        RebuildTiles(camera.GetNear(), camera.GetFar(), width, height);
    }
    const float nearDistance = camera.GetNear();
    const float farDistance = camera.GetFar();
    // The corners follow the depths too: the sphere-and-plane and box tests
    // read them, and stale ones would drop lights the tile does see.
    const bool depthsMoved = nearDistance != m_near || farDistance != m_far;
    m_near = nearDistance;
    m_far = farDistance;
    for (size_t t = 0; t < m_tiles.size(); t++) {
        m3dFRUSTUM& tile = m_tiles[t];
        // The far normal points back at the eye, hence the negated distance: with far 100, a point
        // at z = 120 gives -120 + 100 = -20, outside.
        tile.planes[kTilePlaneNear].distance = nearDistance;
        tile.planes[kTilePlaneFar].distance = -farDistance;
        if (depthsMoved) {
            m3dV corners[8];
            for (int k = 0; k < 4; k++) {
                // The rays have z = 1, so scaling by a depth gives the corner at that depth. The
                // side planes pass through the eye and need no change when the depths move.
                corners[k] = m_rays[t * 4 + k] * nearDistance;
                corners[k + 4] = m_rays[t * 4 + k] * farDistance;
            }
            tile.SetCorners(corners);
        }
    }
}

void vidLIGHT_TILES::RebuildTiles(float nearDistance, float farDistance, int width, int height)
{
    m_rebuilds++;
    m_tiles.assign(GetTileCount(), m3dFRUSTUM{});
    m_rays.assign(GetTileCount() * 4, m3dV{0.0f, 0.0f, 0.0f});
    const double tx = std::tan(static_cast<double>(m_fovX) * 0.5 * kLightTileDegToRad);
    const double ty = std::tan(static_cast<double>(m_fovY) * 0.5 * kLightTileDegToRad);
    // A tile's size as a fraction of the screen. For a width of 2.5 tiles sx is 0.4 and the column
    // edges fall at -1, -0.2, 0.6 and 1.4, so the last tile reaches past the screen. The caller
    // has already turned away sizes of 0.
    const double sx = static_cast<double>(kTileSize) / width;
    const double sy = static_cast<double>(kTileSize) / height;
    const double depths[2] = {nearDistance, farDistance};
    for (int r = 0; r < m_rows; r++) {
        for (int c = 0; c < m_columns; c++) {
            // Corner order: left-bottom, left-top, right-top, right-bottom,
            // near then far. Row edge r is the tile's top.
            const int ks[4] = {c, c, c + 1, c + 1};
            const int js[4] = {r + 1, r, r, r + 1};
            m3dV corners[8];
            for (int d = 0; d < 2; d++) {
                const double z = depths[d];
                for (int k = 0; k < 4; k++)
                    corners[d * 4 + k] = {static_cast<float>(z * tx * (2.0 * ks[k] * sx - 1.0)),
                                          static_cast<float>(z * ty * (1.0 - 2.0 * js[k] * sy)), static_cast<float>(z)};
            }
            m3dV centre = {0.0f, 0.0f, 0.0f};
            for (const m3dV& p : corners)
                centre += p * 0.125f;
            // Tiles are stored row by row from the top left, and the mask table has the same
            // order.
            const size_t index = static_cast<size_t>(r) * m_columns + c;
            for (int k = 0; k < 4; k++)
                m_rays[index * 4 + k] = {static_cast<float>(tx * (2.0 * ks[k] * sx - 1.0)),
                                         static_cast<float>(ty * (1.0 - 2.0 * js[k] * sy)), 1.0f};
            m3dFRUSTUM& tile = m_tiles[index];
            tile.planeCount = 6;
            // The side planes all pass through the eye; taking it with two
            // far corners keeps them sound for a near distance of 0.
            const m3dV eye = {0.0f, 0.0f, 0.0f};
            tile.SetPlaneFromPoints(kTilePlaneLeft, corners[4], eye, corners[5]);
            tile.SetPlaneFromPoints(kTilePlaneRight, corners[7], eye, corners[6]);
            tile.SetPlaneFromPoints(kTilePlaneBottom, corners[4], eye, corners[7]);
            tile.SetPlaneFromPoints(kTilePlaneTop, corners[5], eye, corners[6]);
            // Near and far face along the view axis (what planes through
            // three of their corners give, without the degenerate case of a
            // near distance of 0).
            tile.SetPlaneFromNormal(kTilePlaneNear, {0.0f, 0.0f, 1.0f}, corners[0]);
            tile.SetPlaneFromNormal(kTilePlaneFar, {0.0f, 0.0f, -1.0f}, corners[4]);
            // The winding of the three points does not settle which way a side plane faces, so the
            // tile's centre decides. Near and far already face inwards.
            for (int i = 0; i < 4; i++)
                OrientLightTilePlane(tile.planes[i], centre);
            tile.SetCorners(corners);
        }
    }
}

bool vidLIGHT_TILES::CullLightsToTiles(vidLIGHT_TILE_MASK* table, size_t tableEntries, const gsLIGHT_RECORD* lights,
                                       int count) const
{
    const size_t tiles = GetTileCount();
    // On failure nothing is written. With no tiles even a null table is accepted.
    if (tiles > 0 && (table == nullptr || tableEntries < tiles))
        return false;
    // Cleared before the lights are looked at, so an empty list leaves zero masks and not those of
    // an earlier call.
    for (size_t t = 0; t < tiles; t++)
        table[t] = {};
    if (lights == nullptr || count <= 0)
        return true;
    // Lights past the limit are ignored and get no bit; the list's order decides which ones stay.
    if (count > kMaxLights)
        count = kMaxLights;
    LightTileVolume volumes[kMaxLights];
    LightTileSpheres spheres;
    int others[kMaxLights];
    int otherCount = 0;
    for (int i = 0; i < count; i++) {
        volumes[i] = ClassifyTileLight(lights[i], m_view);
        if (volumes[i].shape == LightTileShape::Sphere)
            spheres.Add(volumes[i], i);
        else if (volumes[i].shape != LightTileShape::None)
            others[otherCount++] = i;
    }
    for (size_t t = 0; t < tiles; t++) {
        const m3dFRUSTUM& tile = m_tiles[t];
        // The tile's mask stays 0 once the near distance reaches the limit; the negated comparison
        // skips a NaN distance too.
        if (!(tile.planes[kTilePlaneNear].distance < kNoLightNear))
            continue;
        uint64_t mask = spheres.Touching(tile);
        for (int k = 0; k < otherCount; k++)
            if (!IsTileLightSeparated(tile, volumes[others[k]]))
                mask |= uint64_t{1} << others[k];
        // Light i is bit i of the 64: light 5 is bit 5 of low, light 37 bit 5 of high.
        table[t].low = static_cast<uint32_t>(mask);
        table[t].high = static_cast<uint32_t>(mask >> 32);
    }
    return true;
}

bool BuildLightBufferMatrices(m3dMATR& out1, m3dMATR& out2, const m3dMATR& view, const m3dMATR& projection,
                              const m3dMATR& viewProjection, int width, int height, bool zSampleFloat)
{
    // Each false return comes before the outputs are written, so they keep their old values.
    if (width <= 0 || height <= 0)
        return false;
    m3dMATR_D t;
    // Maps texture coordinates, as row vectors, to clip space with y turned over. The 1 / width
    // term is half a pixel: at width 100, u = 0.005, the first pixel's centre, gives 0.01 - 1 -
    // 0.01 = -1.
    t.SetIdentity();
    t.m[0][0] = 2.0;
    t.m[1][1] = -2.0;
    t.m[3][0] = -1.0 - 1.0 / width;
    t.m[3][1] = 1.0 + 1.0 / height;
    if (zSampleFloat) {
        const double p00 = projection.m[0][0];
        const double p11 = projection.m[1][1];
        m3dMATR_D inverseView;
        if (p00 == 0.0 || p11 == 0.0 || !LightTileToDouble(view).Invert(inverseView))
            return false;
        m3dMATR_D d;
        d.SetIdentity();
        // Dividing by the projection's scales turns clip x and y into a view-space direction at
        // depth 1, so out2 leads from texture coordinates to view rays and out1 from view to world
        // space.
        d.m[0][0] = 1.0 / p00;
        d.m[1][1] = 1.0 / p11;
        m3dMATR_D::Mul(t, d, d);
        out2 = LightTileTransposedSingle(d);
        out1 = LightTileTransposedSingle(inverseView);
        return true;
    }
    m3dMATR_D inverse;
    if (!LightTileToDouble(viewProjection).Invert(inverse))
        return false;
    // Here one matrix undoes view and projection together and lands in out1; out2 is left
    // untouched.
    m3dMATR_D::Mul(t, inverse, inverse);
    out1 = LightTileTransposedSingle(inverse);
    return true;
}
