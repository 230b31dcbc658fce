// Shadow-map projection fitting.
//
// A shadow-map pass needs, per map, a light view and a projection that
// encloses what the camera sees. smFRUSTUM_SLICE gathers the points to
// enclose: the eight corners of a slice of the camera frustum between two
// view distances, or the vertices of the slice's faces clipped by two planes
// or a convex clip volume. smSHADOW_FIT fits one of three light projections
// to such points: orthographic for directional lights (optionally a square
// of fixed size whose position moves in whole shadow-map texels, so the
// shadows do not shimmer as the camera moves or turns), perspective for spot
// lights (optionally cropped to the points), and perspective aimed from a
// point light at the points. It also builds the texture matrix that maps the
// light's clip space into one tile of a shadow-map atlas.
//
// All matrices are the engine's 4x4 row-vector matrices (p' = p * M) with
// left-handed projections that map depth to 0..1; clip space is x, y in
// -1..1 after the divide by w.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class m3dCAMERA;
struct m3dFRUSTUM;
struct m3dFRUSTUM_PLANE;
struct m3dPOLY2;

struct smFRUSTUM_SLICE {
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    // Near corner 0, far corner 0, near corner 1, far corner 1, ..., far
    // corner 3, the corners numbered as the camera's window corners.
    m3dV corners[8] = {};
    // The points handed to the fitting.
    std::vector<m3dV> points;

    // Builds the slice of the camera's view between the view distances
    // nearDist and farDist (measured along the view direction),
    // through the four corner rays of cornerSource (a polygon of at least
    // four points on the camera's near plane, in the camera's window
    // coordinates) or, when it is null, of the camera's own window. Without
    // planes the point list is the 8 corners. With planes (an array of two)
    // each of the slice's six faces is clipped by clipVolume when given, else
    // by the two planes in turn, and the point list holds the vertices of
    // every face that survives. Answers true when the point list is empty.
    bool Build(const m3dCAMERA& camera, float nearDist, float farDist, const m3dFRUSTUM_PLANE* planes,
               const m3dFRUSTUM* clipVolume, const m3dPOLY2* cornerSource);
};

struct smSHADOW_FIT {
    // The points to enclose; borrowed, they must outlive the fitting calls.
    const m3dV* points = nullptr;
    int32_t count = 0;
    // World to light view space.
    m3dMATR view{};
    // Light view space to light clip space.
    m3dMATR projection{};
    // view * projection.
    m3dMATR viewProjection{};
    // projection * clip-to-texture bias * atlas tile (SetTextureMatrix).
    m3dMATR textureMatrix{};

    // Points the fit at a slice's point list.
    void SetPoints(const smFRUSTUM_SLICE& slice)
    {
        points = slice.points.data();
        count = int32_t(slice.points.size());
    }

    // Directional light. The view is lightView; depth runs from 0 to far =
    // (max(2, largest dot(direction, p - origin)) + extraDepth) x 1.005. With
    // mapSize -1 (or any size below 1) the projection is the off-centre
    // orthographic box of the points' light-space x and y bounds. Otherwise
    // it is a square centred on those bounds whose side depends only on the
    // slice (the longer of the diagonals from near corner 0 and far corner 0
    // to far corner 2, squared and rounded up: points 0, 1 and 5 of a
    // slice's 8 corners; the larger bounds extent when fewer than 6 points
    // are given), moved so that the world origin falls on a texel corner of
    // a mapSize x mapSize map.
    void FitOrtho(const m3dMATR& lightView, const m3dV& origin, const m3dV& direction, int32_t mapSize,
                  float extraDepth);

    // Spot light: the view is lightView, the projection a square perspective
    // with the full field of view fov (radians) from nearDist to farDist x
    // 1.005 (with crop, farDist is first lowered to the points' depth from
    // origin along direction, at least 2). Answers true when the projected
    // points lie wholly outside the light's clip volume (nothing changes the
    // map then). With crop the projection is then narrowed to the points'
    // projected x and y bounds within -1..1; a point at or behind the
    // light's eye plane opens the crop to the whole view instead of being
    // mirrored.
    bool FitSpot(const m3dMATR& lightView, const m3dV& origin, const m3dV& direction, float fov, float farDist,
                 float nearDist, bool crop);

    // Point light: a view from lightPosition towards the points' centroid and
    // a 90-degree perspective from nearDist to the farthest point (at most
    // range) x 1.005, narrowed to the points' projected x and y bounds.
    // Answers true on failure: no points, points that do not fit in a
    // 90-degree view in front of the light, or every point farther than range.
    bool FitFromPoint(const m3dCAMERA& camera, const m3dV& lightPosition, float range, float nearDist);

    // textureMatrix = projection * bias * tile: clip x to u = x / 2 + 1/2,
    // clip y to v = -y / 2 + 1/2, then into tile (tileX, tileY) of a
    // tilesX x tilesY atlas (counts below 1 read as 1).
    void SetTextureMatrix(int32_t tileX, int32_t tileY, int32_t tilesX, int32_t tilesY);
};
