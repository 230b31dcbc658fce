// Points and counted polygons moved between a camera's space and its image
// plane.
//
// Camera space looks along +z (m3dCAMERA::TransformPoint); the image plane
// lies at z = f, the camera's near distance, so (x, y, z) projects to
// (x f / z, y f / z). Geometry passes project faces, clip them in the image
// plane and lift the result back onto the face's plane with UnprojectPoly.
// Polygon counts outside 0..m3dPOLY_MAX_POINTS give an empty output and,
// for the unprojections, false.
#pragma once

#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_poly.h"

// Every point into camera space.
void cgmTransformPoly(const m3dCAMERA& camera, const m3dPOLY& in, m3dPOLY& out);
// Every point projected; z is not tested.
void cgmProjectPoly(const m3dCAMERA& camera, const m3dPOLY& in, m3dPOLY2& out);
void cgmProjectPoint(const m3dCAMERA& camera, const m3dV& point, m3dV2& out);
// The point's (x, y) unchanged for |z| < 1e-6, else projected; true when
// z > 1e-6 (in front of the camera).
bool cgmProjectPointSafe(const m3dCAMERA& camera, const m3dV& point, m3dV2& out);
// Each image point's ray from the camera origin along (x, y, f) met with the
// plane of planePoly from its front (its normal negated when flip; its own
// normal when null). False as soon as one ray misses (out partly written).
bool cgmUnprojectPoly(const m3dCAMERA& camera, const m3dPOLY2& in, const m3dPOLY& planePoly, m3dPOLY& out,
                      const m3dV* normal, bool flip);
// The same with rays from (x, y, 0) along (0, 0, 1).
bool cgmUnprojectPolyOrtho(const m3dPOLY2& in, const m3dPOLY& planePoly, m3dPOLY& out, const m3dV* normal, bool flip);
// x and y of every point (m3dPOLY::ToXY).
void cgmPoly3ToPoly2XY(m3dPOLY2& out, const m3dPOLY& in);
// out = a + b s.
void cgmMulAddPair(const m3dV2& a, const m3dV2& b, float s, m3dV2& out);
