// Software triangle projection: an object's triangles projected on the
// processor through the render driver's projector (cgmPROJECTOR,
// engine/colgeom/cgm_project.h) and handed, as screen-space polygons, to the
// render driver's polygon sink (rendDRIVER::ReceivePolygon). The mirror and
// portal code projects whole objects this way, part by part.
//
// vidREND_DRIVER::ProjectPart(object, inside, part) brings the object's
// vertices into projector space (m3dOBJECT::ToProjectorSpace, into the
// driver's scratch array) and takes each face of the part:
// 1. Faces with a corner index outside the vertices are skipped. With a far
//    distance, a face whose three depths all exceed it is skipped.
// 2. The face faces away when the negated face normal (m3dTriNormal) dotted
//    with its first corner is above -1e-6 (the eye is the origin): with
//    cgmPROJ_CULL_BACK it is skipped unless the object's kind flags have
//    vidOBJ_PROJECT_BACK_FACES; otherwise the projector flag
//    cgmPROJ_BACK_FACING is set while it is emitted (cleared for front
//    faces).
// 3. inside -1: clipped against the clip volume when cgmPROJ_CLIP_VOLUME is
//    set (nothing left: skipped). Otherwise: the projector's triangle test
//    (cgmTriangleTest) rejects or clips it, the clip volume clips it when
//    enabled, the bounds test (cgmProjectBounds) rejects it. A polygon that
//    some step clipped, or that reaches in front of the near plane, is then
//    clipped against the near plane (cgmClipNear) before it is emitted, so
//    that no point at or behind the eye is ever divided by its depth.
// Emitting: each vertex of depth z becomes {screen x, screen y, depth = r
// depthScale + depthBias, r = n / z, colour, u, v} (cgmProjectPoint,
// computed in double). Colour is the vertex's 4-byte set 0, or the
// geometry's constant colour without that set; u, v its texture set 0.
// A clipped polygon's colours and texture coordinates are interpolated over
// the unclipped triangle: each point gets (s, t) along the triangle's two
// edges from corner 0 (m3dTRI::Barycentric); each colour channel is
// s (c1 - c0) + t (c2 - c0) + c0, clamped to 0..255 and truncated; u and v
// the same without clamping. With cgmPROJ_POSITIONS_ONLY colour, u and v
// are 0. The polygon goes to the sink with its projector-space points, and
// the object is stamped with the driver's frame counter.
//
// Faces stored compressed (m3dFMT_SECOND_PARTS) cannot be read one by one
// and are not projected.
#pragma once

#include <cstdint>

// Kind flag (m3dOBJECT::flags): the object's back faces are projected even
// when the projector culls back faces.
inline constexpr uint32_t vidOBJ_PROJECT_BACK_FACES = 0x200;

// One projected vertex: seven 32-bit values. Positions-only projections
// fill the first four.
struct vidPROJ_VERTEX {
    float x;
    float y;
    float depth;
    float rhw;         // reciprocal depth n / z
    uint32_t colour;   // ARGB
    float u;
    float v;
};
static_assert(sizeof(vidPROJ_VERTEX) == 28, "seven 32-bit values");

// A face whose negated normal dotted with its first corner is above this
// faces away from the eye.
inline constexpr float vidPROJ_BACK_FACE_EPSILON = -1e-6f;

// The colour at (s, t) of a triangle with corner colours colours[0..2]
// (ARGB): per channel s (c1 - c0) + t (c2 - c0) + c0, clamped to 0..255 and
// truncated.
uint32_t vidProjInterpolateColour(const uint32_t colours[3], double s, double t);
