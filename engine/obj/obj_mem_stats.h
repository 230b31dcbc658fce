// Memory statistics of object trees: counters of the bytes and elements the
// nodes hold, split into the buffers a node owns and those it borrows from
// a source node. The developer statistics clear a record, add the scene's
// tree and each template's, and add records together.
//
// The byte figures are the object model's record sizes (96 per node, 248
// per geometry holder, 68 per face group plus 8 per list, 6 per face), so
// figures compare across builds; the one measure of a single node's data is
// m3dOBJECT::GetDataSize.
#pragma once

#include <cstdint>

class m3dOBJECT;

struct objMEM_STATS {
    enum : int32_t {
        NODES = 0,              // nodes visited
        NODES_WITH_FACES = 1,   // nodes with geometry and at least one face
        FACES = 2,              // faces of nodes that have face indices
        VERTICES = 3,           // vertices of nodes that have positions
        NODE_RECORDS = 4,       // 96 per node
        NAMES_BORROWED = 5,
        NAMES_OWNED = 6,
        GEOMETRY_RECORDS = 7,   // 248 per node with geometry
        // 8, 9, 13: not counted by the walk, kept in the totals.
        GROUPS_BORROWED = 10,
        GROUPS_OWNED = 11,
        HOOK_SIZES = 12,   // what the nodes' clone hooks report
        FACES_BORROWED = 14,
        FACES_OWNED = 15,
        POSITIONS_BORROWED = 16,
        POSITIONS_OWNED = 17,
        TEXCOORDS_BORROWED = 18,
        TEXCOORDS_OWNED = 19,
        INT_SETS_BORROWED = 20,
        INT_SETS_OWNED = 21,
        NORMALS_BORROWED = 22,
        NORMALS_OWNED = 23,
        VEC4_SETS_BORROWED = 24,
        VEC4_SETS_OWNED = 25,
        BOOKKEEPING_BORROWED = 26,   // 5 + 10
        BOOKKEEPING_OWNED = 27,      // 4 + 6 + 7 + 8 + 9 + 11 + 12 + 13
        STREAMS_BORROWED = 28,       // 14 + 16 + 18 + 20 + 22 + 24
        STREAMS_OWNED = 29,          // 15 + 17 + 19 + 21 + 23 + 25
        ALL_BORROWED = 30,           // 26 + 28
        ALL_OWNED = 31,              // 27 + 29
        COUNT = 34,                  // 32 and 33 are not written
    };

    int32_t counters[COUNT] = {};

    // One node's counters (0-25), then the totals (26-31) recomputed from
    // the whole record.
    static void AddNode(const m3dOBJECT& node, objMEM_STATS& stats);
    // AddNode on every node of the subtree, pre-order; nothing for null.
    static bool AddTree(m3dOBJECT* root, objMEM_STATS& stats);
    // Adds each counter of other.
    static void Add(objMEM_STATS& stats, const objMEM_STATS& other);
};
