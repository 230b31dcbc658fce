// Light influence and light bounds on the processor side: how strongly a
// scene light (objLIGHT_RECORD, obj_scene_lights.h) lights a point, the
// light's bounding volume, and whether it can touch a sphere, a box or a
// view frustum. Effects, collision queries and the object library use them
// to decide which lights reach which objects.
//
// The light's frame is its matrix: rows x axis, y axis, third axis (the
// direction a spot or tube follows), position. The effective outer radius
// is R = range[1] x scale[0] x scale[1], the effective inner radius
// range[0] x both scales. Record types are the scene file's
// (objLIGHT_REC_...: 0 point, 1 spot, 2 no position, 3 tube, 4 box); the
// shader side numbers them its own way (vidShaderLightType,
// vid_light_pack.h).
//
// Pure functions of their arguments: any thread.
#pragma once

#include "engine/m3d/m3d_vector.h"

struct m3dBOX;
struct m3dFRUSTUM;
struct m3dOBOX;
struct m3dSPHERE;
struct objLIGHT_RECORD;

// Spot cones at or above this full angle (degrees) are tested as spheres.
inline constexpr float objLIGHT_WIDE_CONE = 170.0f;

// The light's effective outer radius R and inner radius.
float objLightOuterRadius(const objLIGHT_RECORD& light);
float objLightInnerRadius(const objLIGHT_RECORD& light);

// How strongly the light lights the point, 0 .. 1:
// - no position (type 2): 1; at the light's position (squared distance
//   under 1e-6): 1;
// - fall-off "no": no range limit (1), else 0 beyond R; box lights then
//   take the smallest of their three axis ramps (below); other types are 1
//   up to the inner radius, 0 from R on and linear between, or, for
//   "quadratic", "cubic" and "shader", the square of the fall-off curve
//   (objLightFalloffCurve of R and the inner radius) clamped to 0 .. 1;
//   "shader_fast" gives 0;
// - spots multiply by their cone term: 1 up to ratio x cone / 2 off the
//   third axis, 0 from cone / 2 on, linear between; tubes by the same ramp
//   over the distance from the line along the third axis, with the tube
//   radius in place of the half cone.
// Box axis k, with the point at u_k in the light's frame (u = (p - pos) . x,
// (p - pos) . y, (pos - p) . third): ramp A rises from 0 at -box[2][k] to 1
// at the lower inner bound box[1][k], ramp B falls from 1 at the upper inner
// bound box[0][k] to 0 at box[2][k]; the axis value is the smaller. A ramp
// of no width is a hard edge.
float objLightInfluence(const objLIGHT_RECORD& light, const m3dV& point);

// Spot terms for shaders from the inner angle a and the outer angle b
// (full cone angles, degrees): cos(angle / 2) x scale + offset is 1 at a
// and 0 at b: scale = 1 / (cos(a / 2) - cos(b / 2)), offset = -cos(b / 2) x
// scale. With off: (1, 0). Equal cosines give a finite, very steep edge.
void objLightConeCoefficients(float a, float b, bool off, float& scale, float& offset);

// Whether a sphere of the radius at centre meets the cone from apex along
// the unit axis with the half angle (degrees) and length. The test is
// conservative: the (x, z) distance first, then the cone widened by the
// radius, then the region behind the apex. A half angle of 0 or less meets
// only spheres holding the apex.
bool objConeTouchesSphere(const m3dV& centre, const m3dV& apex, float radius, const m3dV& axis, float halfAngle,
                          float length);

// Whether the light can reach the sphere / the box. No position, tube and
// box lights always can; a point when its range sphere meets the sphere
// (the box grown by R holds the light's position); a spot under
// objLIGHT_WIDE_CONE by objConeTouchesSphere over the sphere (the box's
// bounding sphere) with half the cone and length R, a wider spot as a
// point. Without fall-off a light has no range limit: a point always
// reaches, a spot's cone has no end.
bool objLightTouchesSphere(const objLIGHT_RECORD& light, const m3dSPHERE& sphere);
bool objLightTouchesVolume(const objLIGHT_RECORD& light, const m3dBOX& box);

// False when the frustum culls the light: a point by its range sphere, a
// spot by its bounds (objLightBounds) with every corner behind one plane.
// True for the other types and for lights without bounds.
bool objLightInFrustum(const objLIGHT_RECORD& light, const m3dFRUSTUM& frustum);

// The light's bounding volume into out; false, out untouched, for a light
// without one (fall-off "no", or no position). A point: the axis-aligned
// box of its range sphere. A spot: the box along the light's axes from
// pos - c x - c y, 2c by 2c by R along the third axis, c = R x
// min(tan(cone / 2), 1); a tube the same with c = the tube radius. A box
// light: its outer box, 2 x box[2] about the position along its axes.
bool objLightBounds(const objLIGHT_RECORD& light, m3dOBOX& out);
