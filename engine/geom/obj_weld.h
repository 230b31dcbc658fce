// Per-part vertex welding and re-indexing of scene objects, a pass of the
// geometry export (the running game never calls it).
//
// The pass rebuilds an object's vertex and index buffers so that each
// material part owns one compact run of vertices: coincident corners that
// agree in every attribute share a vertex, the part's faces are reordered
// for the vertex cache, and its vertices are numbered in order of first use.
// Parts never share vertices with each other.
#pragma once

#include <cstdint>

class m3dOBJECT;

// Why two coincident corners were not shared, counted by objVerticesEqual
// on the calling thread and reset when objWeldObject starts an object.
// Statistics only.
struct objWELD_REJECTS {
    int32_t colour = 0;
    int32_t texCoord = 0;
    int32_t wideSet = 0;   // four-float channels
    int32_t normal = 0;
    int32_t bone = 0;
};
const objWELD_REJECTS& objGetWeldRejects();

// Whether the vertices of two face corners may be shared: positions within
// 0.005 on every axis; then, for each element the geometry has, colours
// (sets 0..2) within 3 per 0..255 component, texture coordinates (sets
// 0..4) within 0.001, four-float channels (sets 0..4) and normals within
// 1/256 per component, and for a skinned object (kind flag m3dOBJ_SKIN)
// equal bone indices and weights within 0.01 in all four slots. False for
// a null object or a corner that names no vertex.
bool objVerticesEqual(const m3dOBJECT* object, int32_t faceA, int32_t cornerA, int32_t faceB, int32_t cornerB);

// Welds one object: treats every face corner as a vertex of its own (as if
// the object were expanded to one vertex per corner), groups the corners
// by position (the geometry search's weld: within 0.001 of a group's first
// position), and per part in table order shares
// equal corners of the part, reorders the part's faces for the vertex
// cache and numbers its vertices by first use, the parts' runs following
// each other; the part records get their first vertex and vertex count;
// then the index buffer (in its width) and every vertex stream are rebuilt.
// Faces outside every part are welded as one more run after the parts.
// True without change for an object without vertices or faces. False,
// the object unchanged, when a corner names no vertex, 16-bit faces have
// more corners than they can number (unless every corner already has a
// vertex of its own), the parts overlap, or a run starts or counts beyond
// the 16-bit part fields; false also when the buffers cannot be rebuilt.
bool objWeldObject(m3dOBJECT* object);

// objWeldObject on root and then on its descendants in pre-order, stopping
// at the first failure (false); objects welded before it keep their new
// buffers. The float is accepted for callers that pass one and not used.
bool objWeldTree(m3dOBJECT* root, float unused);
