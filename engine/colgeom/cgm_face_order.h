// Face and vertex order of an indexed triangle list for the vertex cache:
// the faces reordered so that consecutive faces reuse recently transformed
// vertices, and the vertices renumbered in the order the faces first use
// them (so the vertex fetches run forward through the buffer).
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

// out = the faceCount triangles of indices (3 per face, each below
// vertexCount) in an order for a post-transform vertex cache; each face
// keeps its corners in their order. False, out empty, for a negative
// count, a null list with faces, or an index outside 0 .. vertexCount - 1.
bool cgmOptimizeFaceOrder(int32_t faceCount, const uint32_t* indices, int32_t vertexCount, dsVECTOR<uint32_t>& out);

// Renumbers the vertices of indexCount indices in order of first use and
// rewrites the indices with the new numbers; remap[old] = new, -1 for a
// vertex no index names. Answers the number of vertices used, -1 (nothing
// changed, remap empty) for a negative count, a null list with indices or
// an index outside 0 .. vertexCount - 1.
int32_t cgmOrderVerticesByFirstUse(int32_t indexCount, uint32_t* indices, int32_t vertexCount,
                                   dsVECTOR<int32_t>& remap);
