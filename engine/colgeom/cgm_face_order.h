// Triangle order for the vertex cache: the triangles of an indexed list
// reordered so that a GPU's post-transform vertex cache hits as often as
// possible, the vertices renumbered in order of first use (so the vertex
// fetches run forward through the buffer), and triangle strips turned into
// lists.
//
// The optimiser is greedy: it repeatedly picks a vertex, emits all of that
// vertex's remaining triangles (its fan) in the cheapest order, and updates
// a simulated cache. It models two caches at once: a 23-entry first-in
// first-out history of transformed vertices and a 4-entry list of the most
// recently used ones, with the weights of cgmFACE_ORDER_WEIGHTS.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

// The weights of the optimiser's costs and scores: a history miss, a
// recent-list miss, a fan's cost, a vertex's alive triangles (a bonus) and
// its age in the history.
struct cgmFACE_ORDER_WEIGHTS {
    static constexpr float MISS = 3.0f;
    static constexpr float RECENT = 1.0f;
    static constexpr float FAN = 1.0f;
    static constexpr float ALIVE = 0.25f;
    static constexpr float AGE = 0.8f;
};

// out = the triangleCount triangles of indices (3 per triangle, each below
// vertexCount) in vertex-cache order; a triangle may come out rotated (its
// winding kept), and one that repeats a vertex comes out once. False, out
// empty, for a negative count, a null list with triangles, or an index
// outside 0 .. vertexCount - 1.
bool cgmOptimizeTriangleOrder(int32_t triangleCount, const uint32_t* indices, int32_t vertexCount,
                              dsVECTOR<uint32_t>& out);

// Renumbers the vertices of indexCount indices: the vertices no index names
// first (in their old order), then the others in order of first use; the
// indices are rewritten with the new numbers and newToOld[new] = old.
// Answers the number of vertices used; -1 (nothing changed, newToOld empty)
// for a negative count, a null list with indices or an index outside
// 0 .. vertexCount - 1.
int32_t cgmRemapVerticesByFirstUse(int32_t indexCount, uint32_t* indices, int32_t vertexCount,
                                   dsVECTOR<int32_t>& newToOld);

// The triangle list of a strip of indexCount indices: the triangle ending
// at position j is (s[j-2], s[j-1], s[j]) for even j and (s[j-1], s[j-2],
// s[j]) for odd j; triangles that repeat an index are skipped. Answers the
// number of indices written to out (0 for a null strip or fewer than 3).
int32_t cgmStripToList(int32_t indexCount, const uint16_t* strip, dsVECTOR<uint16_t>& out);
