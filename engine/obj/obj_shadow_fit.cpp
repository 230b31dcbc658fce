// Shadow-map projection fitting: the camera slice, the three light fits and
// the atlas texture matrix.

#include "engine/obj/obj_shadow_fit.h"

#include <cmath>

#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_frustum.h"
#include "engine/m3d/m3d_poly.h"
#include "engine/m3d/m3d_scalar.h"

namespace {

// Far distances get this margin so the farthest point is not cut by the
// far plane.
constexpr float kShadowFitFarMargin = 1.005f;
// The least depth of a fit along the light.
constexpr float kShadowFitMinDepth = 2.0f;
// The far distance of the point light's first projection.
constexpr float kShadowFitProbeFar = 10000.0f;
constexpr float kShadowFitQuarterTurn = 1.5707964f;
// A projected point with w at or below this lies at or behind the light's
// eye plane: its x and y have no bound.
constexpr float kShadowFitMinW = 1e-6f;
// The least half extent of a crop in clip space.
constexpr float kShadowFitMinClipHalf = 1e-6f;
// The least half extent of an orthographic box, relative to its centre's
// magnitude (and at least this in world units).
constexpr float kShadowFitMinOrthoHalf = 1e-4f;

// The slice's faces by corner number (near i = 2i, far i = 2i + 1): the
// four sides, the near face and the far face.
constexpr int kShadowSliceFaces[6][4] = {{0, 1, 3, 2}, {2, 3, 5, 4}, {4, 5, 7, 6},
                                         {6, 7, 1, 0}, {0, 2, 4, 6}, {1, 7, 5, 3}};

struct ShadowFitBounds {
    float minX = m3dWORLD_RANGE, maxX = -m3dWORLD_RANGE;
    float minY = m3dWORLD_RANGE, maxY = -m3dWORLD_RANGE;
    float minZ = m3dWORLD_RANGE, maxZ = -m3dWORLD_RANGE;

    void Add(float x, float y, float z)
    {
        minX = m3dMin(minX, x), maxX = m3dMax(maxX, x);
        minY = m3dMin(minY, y), maxY = m3dMax(maxY, y);
        minZ = m3dMin(minZ, z), maxZ = m3dMax(maxZ, z);
    }
};

// The largest of 2 and the points' distances from origin along direction.
float ShadowFitDepth(const m3dV* points, int32_t count, const m3dV& origin, const m3dV& direction)
{
    float depth = kShadowFitMinDepth;
    for (int32_t i = 0; i < count; ++i)
        depth = m3dMax(depth, m3dV::Dot(direction, points[i] - origin));
    return depth;
}

// The points through the view-projection, divided by w. A point at or
// behind the eye plane has no bounded projection: it opens the x and y
// bounds completely and counts as lying before the near plane. Answers
// whether any point did so.
bool ShadowFitProject(const m3dMATR& vp, const m3dV* points, int32_t count, ShadowFitBounds& bounds)
{
    bool behind = false;
    for (int32_t i = 0; i < count; ++i) {
        const m3dV& p = points[i];
        float c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = p.x * vp.m[0][k] + p.y * vp.m[1][k] + p.z * vp.m[2][k] + vp.m[3][k];
        if (c[3] <= kShadowFitMinW) {
            behind = true;
            bounds.minX = bounds.minY = bounds.minZ = -m3dWORLD_RANGE;
            bounds.maxX = bounds.maxY = m3dWORLD_RANGE;
            continue;
        }
        const float r = 1.0f / c[3];
        bounds.Add(c[0] * r, c[1] * r, c[2] * r);
    }
    return behind;
}

// projection = projection * (translate x and y by the bounds' centre's
// negative, then scale them by 1 / half extent): the bounds fill -1..1.
void ShadowFitCrop(m3dMATR& projection, float minX, float maxX, float minY, float maxY)
{
    const float sx = 1.0f / m3dMax((maxX - minX) * 0.5f, kShadowFitMinClipHalf);
    const float sy = 1.0f / m3dMax((maxY - minY) * 0.5f, kShadowFitMinClipHalf);
    m3dMATR crop{};
    crop.m[0][0] = sx;
    crop.m[1][1] = sy;
    crop.m[2][2] = 1.0f;
    crop.m[3][0] = -(minX + maxX) * 0.5f * sx;
    crop.m[3][1] = -(minY + maxY) * 0.5f * sy;
    crop.m[3][3] = 1.0f;
    m3dMATR::Mul(projection, crop, projection);
}

// Widens lo..hi about its centre to at least the least orthographic half
// extent on each side.
void ShadowFitWidenOrtho(float& lo, float& hi)
{
    const float centre = (lo + hi) * 0.5f;
    const float least = kShadowFitMinOrthoHalf * m3dMax(1.0f, m3dAbs(centre));
    if ((hi - lo) * 0.5f < least) {
        lo = centre - least;
        hi = centre + least;
    }
}

}   // namespace

bool smFRUSTUM_SLICE::Build(const m3dCAMERA& camera, float nearDist, float farDist, const m3dFRUSTUM_PLANE* planes,
                            const m3dFRUSTUM* clipVolume, const m3dPOLY2* cornerSource)
{
    nearDistance = nearDist;
    farDistance = farDist;
    m3dV viewDir = camera.GetDirection();
    viewDir.NormalizeOrUp();
    const m3dV eye = camera.GetPosition();
    for (int i = 0; i < 4; ++i) {
        m3dV ray;
        camera.GetCornerDir(i, ray, cornerSource);
        // The ray scaled to reach each distance along the view direction.
        const float along = m3dV::Dot(ray, viewDir);
        corners[2 * i] = eye + ray * (nearDist / along);
        corners[2 * i + 1] = eye + ray * (farDist / along);
    }

    points.clear();
    if (!planes) {
        points.assign(corners, corners + 8);
        return false;
    }
    for (const auto& face : kShadowSliceFaces) {
        m3dVERTEX_LIST polygon;
        polygon.count = 4;
        for (int k = 0; k < 4; ++k)
            polygon.points[k] = corners[face[k]];
        const m3dFRUSTUM_PLANE* clip = clipVolume ? clipVolume->planes : planes;
        const int clipCount = clipVolume ? clipVolume->planeCount : 2;
        bool survives = true;
        for (int j = 0; j < clipCount && survives; ++j) {
            m3dVERTEX_LIST clipped;
            survives = cgmClipVertexList(polygon, clip[j], clipped) != 0;
            polygon = clipped;
        }
        if (survives)
            points.insert(points.end(), polygon.points, polygon.points + polygon.count);
    }
    return points.empty();
}

void smSHADOW_FIT::FitOrtho(const m3dMATR& lightView, const m3dV& origin, const m3dV& direction, int32_t mapSize,
                            float extraDepth)
{
    view = lightView;
    const float farDist = (ShadowFitDepth(points, count, origin, direction) + extraDepth) * kShadowFitFarMargin;

    ShadowFitBounds bounds;
    for (int32_t i = 0; i < count; ++i) {
        m3dV p;
        view.TransformPointTo(points[i], p);
        bounds.Add(p.x, p.y, p.z);
    }
    if (count <= 0)
        bounds.minX = bounds.maxX = bounds.minY = bounds.maxY = 0.0f;

    if (mapSize < 1) {
        ShadowFitWidenOrtho(bounds.minX, bounds.maxX);
        ShadowFitWidenOrtho(bounds.minY, bounds.maxY);
        projection.SetOrthoOffCenter(bounds.minX, bounds.maxX, bounds.minY, bounds.maxY, 0.0f, farDist);
        m3dMATR::Mul(view, projection, viewProjection);
        return;
    }

    // The square's side from the slice alone: the longer of a body diagonal
    // (near corner 0 to far corner 2) and a far-face diagonal (far corner 0
    // to far corner 2), squared and rounded up so that small changes of the
    // corners leave it unchanged.
    float half;
    if (count >= 6) {
        const float body = (points[0] - points[5]).LengthSq();
        const float farFace = (points[1] - points[5]).LengthSq();
        half = m3dSqrt(m3dMax(std::ceil(body), std::ceil(farFace))) * 0.5f;
    } else {
        half = m3dMax(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY) * 0.5f;
    }
    const float cx = (bounds.minX + bounds.maxX) * 0.5f;
    const float cy = (bounds.minY + bounds.maxY) * 0.5f;
    half = m3dMax(half, kShadowFitMinOrthoHalf * m3dMax(1.0f, m3dMax(m3dAbs(cx), m3dAbs(cy))));
    projection.SetOrthoOffCenter(cx - half, cx + half, cy - half, cy + half, 0.0f, farDist);
    m3dMATR::Mul(view, projection, viewProjection);

    // Move the square so that the world origin lands on a texel corner: the
    // map then slides in whole texels as the camera moves.
    const float texels = float(mapSize) * 0.5f;
    const float ox = viewProjection.m[3][0] * texels;
    const float oy = viewProjection.m[3][1] * texels;
    projection.m[3][0] -= (ox - std::floor(ox)) / texels;
    projection.m[3][1] -= (oy - std::floor(oy)) / texels;
    m3dMATR::Mul(view, projection, viewProjection);
}

bool smSHADOW_FIT::FitSpot(const m3dMATR& lightView, const m3dV& origin, const m3dV& direction, float fov,
                           float farDist, float nearDist, bool crop)
{
    view = lightView;
    const float depth = ShadowFitDepth(points, count, origin, direction);
    if (crop && farDist >= depth)
        farDist = depth;
    farDist *= kShadowFitFarMargin;
    projection.SetPerspectiveFov(fov, 1.0f, nearDist, farDist);
    m3dMATR::Mul(view, projection, viewProjection);

    ShadowFitBounds b;
    ShadowFitProject(viewProjection, points, count, b);
    if (b.minX >= 1.0f || b.maxX <= -1.0f || b.minY >= 1.0f || b.maxY <= -1.0f || b.minZ >= 1.0f || b.maxZ <= 0.0f)
        return true;

    if (crop) {
        ShadowFitCrop(projection, m3dMax(b.minX, -1.0f), m3dMin(b.maxX, 1.0f), m3dMax(b.minY, -1.0f),
                      m3dMin(b.maxY, 1.0f));
        m3dMATR::Mul(view, projection, viewProjection);
    }
    return false;
}

bool smSHADOW_FIT::FitFromPoint(const m3dCAMERA& camera, const m3dV& lightPosition, float range, float nearDist)
{
    if (!points || count <= 0)
        return true;

    // Aim at the centroid, turned about the aim by the camera's forward axis
    // (its x axis when the aim runs nearly along it).
    m3dV centroid = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < count; ++i)
        centroid += points[i];
    centroid *= 1.0f / float(count);
    m3dV aim = centroid - lightPosition;
    aim.NormalizeOrUp();
    m3dV cameraX, forward;
    camera.GetAxes(nullptr, nullptr, &cameraX, &forward);
    m3dV side = m3dAbs(m3dV::Dot(aim, forward)) > 0.99f ? m3dV::Cross(aim, cameraX) : m3dV::Cross(aim, forward);
    side.NormalizeOrUp();
    view.SetViewDirUp(lightPosition, aim, side);

    // The points must fit in a 90-degree view in front of the light.
    projection.SetPerspectiveFov(kShadowFitQuarterTurn, 1.0f, nearDist, kShadowFitProbeFar);
    m3dMATR::Mul(view, projection, viewProjection);
    ShadowFitBounds b;
    if (ShadowFitProject(viewProjection, points, count, b))
        return true;
    if (!((b.maxX - b.minX) * 0.5f < 1.0f && (b.maxY - b.minY) * 0.5f < 1.0f && b.minZ >= 0.0f && b.maxZ <= 1.0f))
        return true;

    float largest = kShadowFitMinDepth;
    float smallest = m3dWORLD_RANGE * m3dWORLD_RANGE;
    for (int32_t i = 0; i < count; ++i) {
        const float d = (points[i] - lightPosition).LengthSq();
        largest = m3dMax(largest, d);
        smallest = m3dMin(smallest, d);
    }
    if (smallest > range * range)
        return true;

    const float farDist = m3dMin(m3dSqrt(largest), range) * kShadowFitFarMargin;
    projection.SetPerspectiveFov(kShadowFitQuarterTurn, 1.0f, nearDist, farDist);
    ShadowFitCrop(projection, b.minX, b.maxX, b.minY, b.maxY);
    m3dMATR::Mul(view, projection, viewProjection);
    return false;
}

void smSHADOW_FIT::SetTextureMatrix(int32_t tileX, int32_t tileY, int32_t tilesX, int32_t tilesY)
{
    const float countX = float(tilesX < 1 ? 1 : tilesX);
    const float countY = float(tilesY < 1 ? 1 : tilesY);
    // Clip space to 0..1 texture space, v running down.
    m3dMATR bias{};
    bias.m[0][0] = 0.5f;
    bias.m[1][1] = -0.5f;
    bias.m[2][2] = 1.0f;
    bias.m[3][0] = 0.5f;
    bias.m[3][1] = 0.5f;
    bias.m[3][3] = 1.0f;
    // 0..1 into the tile's part of the atlas.
    m3dMATR tile{};
    tile.m[0][0] = 1.0f / countX;
    tile.m[1][1] = 1.0f / countY;
    tile.m[2][2] = 1.0f;
    tile.m[3][0] = float(tileX) / countX;
    tile.m[3][1] = float(tileY) / countY;
    tile.m[3][3] = 1.0f;
    m3dMATR::Mul(projection, bias, textureMatrix);
    m3dMATR::Mul(textureMatrix, tile, textureMatrix);
}
