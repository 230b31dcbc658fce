// physMESH_TREE: the acceleration tree of a mesh body (the kit's quantised
// bounding-volume tree) with our own serialised form, which the template
// shape cache stores.
//
// The form holds no pointers: counts, the tree's frame (box and
// quantisation) and the quantised nodes and subtree headers, little-endian.
// Read checks every count against the bytes and every node against the
// mesh (leaf triangles in range, escape indices inside the node array,
// subtrees inside it), so a tree read back can only be wrong for the mesh,
// never reach outside its own arrays.
//
// Bullet's types appear only in the physics layer's sources.
#pragma once

#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>

#include <cstdint>

#include "engine/ds/ds_vector.h"

class physMESH_TREE : public btOptimizedBvh {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // Appends the serialised tree; info = the box minimum and the x
    // quantisation.
    void Write(dsVECTOR<uint8_t>& out, float info[4]) const;
    // Reads a tree written by Write for a mesh of triangleCount triangles:
    // false, the tree unusable, when the bytes are not one.
    bool Read(const uint8_t* data, int32_t size, int32_t triangleCount);
    int32_t GetNodeCount() const { return m_curNodeIndex; }
};
