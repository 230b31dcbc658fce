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
#include <LinearMath/btAabbUtil2.h>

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

    // btRayAabb2 over the node's box as unQuantize gives it, from its near
    // and far sides along each axis (sign: the direction's), in the same
    // arithmetic: each bound q / quantisation + box minimum, each slab's
    // entry and exit (bound - from) x inverse, narrowed axis by axis, the
    // segment reaching the box when it enters before lambdaMax and leaves
    // after 0. The sides are picked as numbers rather than through an
    // array of the two corners.
    bool SlabsCross(const btQuantizedBvhNode& node, const btVector3& from, const btVector3& inverse,
                    const unsigned sign[3], btScalar lambdaMax) const
    {
        btScalar enter[3], leave[3];
        for (int a = 0; a < 3; ++a) {
            const unsigned short lo = node.m_quantizedAabbMin[a], hi = node.m_quantizedAabbMax[a];
            const btScalar nearSide = btScalar(sign[a] ? hi : lo) / m_bvhQuantization[a] + m_bvhAabbMin[a];
            const btScalar farSide = btScalar(sign[a] ? lo : hi) / m_bvhQuantization[a] + m_bvhAabbMin[a];
            enter[a] = (nearSide - from[a]) * inverse[a];
            leave[a] = (farSide - from[a]) * inverse[a];
        }
        btScalar tmin = enter[0], tmax = leave[0];
        for (int a = 1; a < 3; ++a) {
            if (tmin > leave[a] || enter[a] > tmax)
                return false;
            if (enter[a] > tmin)
                tmin = enter[a];
            if (leave[a] < tmax)
                tmax = leave[a];
        }
        return tmin < lambdaMax && tmax > btScalar(0);
    }

    // A point in the tree's quantised space as the kit's quantizeWithClamp
    // gives it (clamped to the tree's box; a maximum rounded up to odd, a
    // minimum down to even), each value first held within what an unsigned
    // short holds: a tree read back from damaged bytes may carry a
    // quantisation its box does not fit, and the kit's cast of such a value
    // is undefined.
    void QuantizeHeld(unsigned short out[3], const btVector3& point, bool isMax) const
    {
        btVector3 clamped = point;
        clamped.setMax(m_bvhAabbMin);
        clamped.setMin(m_bvhAabbMax);
        const btVector3 v = (clamped - m_bvhAabbMin) * m_bvhQuantization;
        for (int a = 0; a < 3; ++a) {
            btScalar x = isMax ? v[a] + btScalar(1) : v[a];
            // (NaN too goes to 0.)
            x = x > btScalar(0) ? (x < btScalar(65535) ? x : btScalar(65535)) : btScalar(0);
            const auto q = static_cast<unsigned short>(x);
            out[a] = isMax ? static_cast<unsigned short>(q | 1u) : static_cast<unsigned short>(q & 0xfffeu);
        }
    }

    // Hands leaf(part, triangle) the leaves the segment from-to may cross,
    // in the tree's order, until leaf answers false: the kit's stackless ray
    // walk of a quantised tree with its own tests (the quantised boxes, then
    // the slab test against the node's box within the segment's length; a
    // node that fails either is skipped with its subtree), so a ray meets
    // the same triangles in the same order as through the kit's ray query,
    // without its calls through the mesh interface and node callback.
    template <typename LEAF>
    void WalkRay(const btVector3& from, const btVector3& to, LEAF&& leaf) const
    {
        if (!m_useQuantization || m_curNodeIndex <= 0)
            return;
        btVector3 inverse = to - from;
        inverse.safeNormalize();
        const btScalar lambdaMax = inverse.dot(to - from);
        for (int a = 0; a < 3; ++a)
            inverse[a] = inverse[a] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / inverse[a];
        const unsigned sign[3] = {inverse[0] < btScalar(0), inverse[1] < btScalar(0), inverse[2] < btScalar(0)};
        btVector3 boxMin = from, boxMax = from;
        boxMin.setMin(to);
        boxMax.setMax(to);
        unsigned short queryMin[3], queryMax[3];
        QuantizeHeld(queryMin, boxMin, false);
        QuantizeHeld(queryMax, boxMax, true);
        const btQuantizedBvhNode* node = &m_quantizedContiguousNodes[0];
        const btQuantizedBvhNode* const end = node + m_curNodeIndex;
        while (node < end) {
            const bool isLeaf = node->isLeafNode();
            const bool crosses = testQuantizedAabbAgainstQuantizedAabb(queryMin, queryMax, node->m_quantizedAabbMin,
                                                                       node->m_quantizedAabbMax) &&
                                 SlabsCross(*node, from, inverse, sign, lambdaMax);
            if (isLeaf && crosses && !leaf(node->getPartId(), node->getTriangleIndex()))
                return;
            node += crosses || isLeaf ? 1 : node->getEscapeIndex();
        }
    }
};
