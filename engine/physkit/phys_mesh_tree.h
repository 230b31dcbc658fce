// physMESH_TREE: the acceleration tree of a mesh body (the kit's quantised
// bounding-volume tree) with our own serialised form, which the template
// shape cache stores.
//
// The form holds no pointers: counts, the summary of the mesh the tree was
// built over (physGEOMETRY_SUMMARY: positions, faces, counts), the tree's
// frame (box and quantisation) and the quantised nodes and subtree
// headers, little-endian. Read refuses a tree made for another mesh (a
// different summary: a vertex sum alone misses reordered faces) and checks
// every count against the bytes and every node against the mesh (leaf
// triangles in range, escape indices inside the node array, subtrees
// inside it), so a tree read back never reaches outside its own arrays.
//
// Bullet's types appear only in the physics layer's sources.
#pragma once

#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/physkit/phys_geometry_summary.h"

class physMESH_TREE : public btOptimizedBvh {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // Appends the serialised tree of the mesh summarised by mesh; info = the
    // box minimum and the x quantisation.
    void Write(dsVECTOR<uint8_t>& out, float info[4], const physGEOMETRY_SUMMARY& mesh) const;
    // Reads a tree written by Write for the mesh summarised by mesh, of
    // triangleCount triangles: false, the tree unusable, when the bytes are
    // not one or were written for another mesh.
    bool Read(const uint8_t* data, int32_t size, int32_t triangleCount, const physGEOMETRY_SUMMARY& mesh);
    // The same over partCount mesh parts of partTriangles[i] triangles
    // each: every leaf names a part and one of its triangles. mesh
    // summarises the first part only.
    bool Read(const uint8_t* data, int32_t size, const int32_t* partTriangles, int32_t partCount,
              const physGEOMETRY_SUMMARY& mesh);
    int32_t GetNodeCount() const { return m_curNodeIndex; }
};
