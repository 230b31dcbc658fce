// The projector of the software triangle projection and the geometry tests
// it runs on triangles.
//
// Projector space has the eye at the origin looking along +z (depth), x to
// the right and y up. The projector's window lies on the near plane
// z = nearDistance: a point (x, y, z) in front of the eye projects to
// x' = x n / z, y' = y n / z and onto the target as
//   screen x = (x' - left) scaleX + originX
//   screen y = (top - y' + bottomOffset) scaleY + originY
// with the reciprocal depth r = n / z and the stored depth r depthScale +
// depthBias. A far distance of 2,000,000 or more means none.
//
// The tests work on counted polygons (m3dVERTEX_LIST) in projector space;
// the frustum's plane normals point into the volume.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_frustum.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rect.h"
#include "engine/m3d/m3d_vector.h"

// Projector flags.
inline constexpr uint32_t cgmPROJ_CULL_BACK = 0x1;         // back faces are skipped
inline constexpr uint32_t cgmPROJ_POSITIONS_ONLY = 0x2;    // no colour or texture coordinates
inline constexpr uint32_t cgmPROJ_CLIP_VOLUME = 0x10;      // clip against the clip volume
inline constexpr uint32_t cgmPROJ_BACK_FACING = 0x20000;   // the current triangle faces away
inline constexpr float cgmPROJ_NO_FAR = 2000000.0f;        // this far distance or more: none

struct cgmPROJECTOR {
    uint32_t flags = 0;
    float nearDistance = 1.0f;
    float farDistance = cgmPROJ_NO_FAR;
    // The window on the near plane: left edge, top edge and the offset
    // added to the flipped y.
    float left = -1.0f;
    float top = 1.0f;
    float bottomOffset = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float originX = 0.0f;
    float originY = 0.0f;
    float depthScale = 1.0f;
    float depthBias = 0.0f;
    // World space to projector space (row vectors: p' = p view).
    m3dMATR view;
    // The view volume in projector space (cgmTriangleTest).
    m3dFRUSTUM frustum;
    // The target rectangle in screen coordinates (cgmProjectBounds).
    m3dRECT bounds = {0.0f, 0.0f, 1.0f, 1.0f};
    // The optional clip volume, two plane sets in projector space; a set
    // without planes clips nothing.
    m3dFRUSTUM clipVolume[2];

    cgmPROJECTOR();

    bool HasFar() const { return farDistance < cgmPROJ_NO_FAR; }
    // Window (l, r, b, t) on the near plane n mapped onto the target
    // rectangle: the scales, the origin, the window edges, the bounds, and
    // the frustum (near, the four sides through the eye and the window's
    // edges, the far plane when f is below 2,000,000). The view matrix, the
    // depth mapping and the clip volume stay. False (nothing changed) for
    // n <= 0, an empty window or an empty target.
    bool SetWindow(float n, float f, float l, float r, float b, float t, const m3dRECT& target);
};

// Tests a triangle (three points) against the projector's frustum: 1 when
// it lies wholly outside one plane or nothing of it survives the clip, -1
// when it lies wholly inside (out a copy), 0 when out holds the part inside
// the frustum.
int cgmTriangleTest(const m3dVERTEX_LIST& triangle, const cgmPROJECTOR& projector, m3dVERTEX_LIST& out);

// Clips a polygon against the plane z = nearDistance, keeping the side
// z >= nearDistance: 1 when three points or more remain, else 0 (out empty).
int cgmClipNear(const m3dVERTEX_LIST& polygon, float nearDistance, m3dVERTEX_LIST& out);

// The screen position of a projector-space point in front of the near
// plane (x, y; computed in double).
void cgmProjectPoint(const cgmPROJECTOR& projector, const m3dV& point, float& screenX, float& screenY);

// Screen positions of the polygon's points (out holds polygon.count
// entries, x and y; z keeps the depth). Points at or behind the eye plane
// (z <= 0) have no position: false, out unspecified.
bool cgmProjectPolygon(const m3dVERTEX_LIST& polygon, const cgmPROJECTOR& projector, m3dVERTEX_LIST& out);

// True when the polygon's projection lies wholly outside the projector's
// bounds (beyond one edge). A polygon that cannot be projected (a point at
// or behind the eye plane) is never rejected here.
bool cgmProjectBounds(const m3dVERTEX_LIST& polygon, const cgmPROJECTOR& projector);
