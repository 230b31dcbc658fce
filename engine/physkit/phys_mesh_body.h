// The physics layer's collision body over one object's triangle mesh (the
// object library's physCOLLISION_BODY, engine/obj/obj_shape_kit.h).
//
// The body is the kit's bounding-volume triangle mesh shape over an
// indexed triangle array that points at the object's positions and its
// 16- or 32-bit faces; compact (quantised) positions are decoded into a
// float copy the body owns. Segments use the kit's triangle raycast, swept
// spheres its convex cast, the collector and the closest point the
// triangles whose boxes meet the query box, the closest point measured with
// our own point-triangle distance. Everything is in the object's space.
#pragma once

#include <cstdint>

class m3dOBJECT;
class physCOLLISION_BODY;

// A new body over object (the caller owns it); null without faces or
// positions, or when a face names a vertex out of range. payload: a tree
// serialised by the body's WriteAccelData, used when it reads back whole
// and was made for this mesh as it is now (usedCache), else the tree is
// built.
physCOLLISION_BODY* physCreateMeshBody(const m3dOBJECT& object, const uint8_t* payload, int32_t payloadSize,
                                       bool& usedCache);
// The nearest point of triangle abc to p (three floats each).
void physClosestPointOnTriangle(const float p[3], const float a[3], const float b[3], const float c[3], float out[3]);
