/*
 * Turns the kit's quantised tree into a flat run of bytes and back. Write copies the fields one at
 * a time, so no padding or pointers get in; Read takes them in the same order, and the two must
 * change together. Read checks the header and the exact size before it fills the arrays, then each
 * node and subtree as it is copied, and sets the node count last, so a tree refused for its bytes
 * has a node count of zero.
 */
#include "engine/physkit/phys_mesh_tree.h"

#include <cmath>
#include <cstring>

namespace {

// Serialised layout, in order: magic, node count, subtree count, traversal
// mode, triangle count, the mesh summary (3 u32), box min, box max,
// quantisation (3 floats each), the nodes (6 u16 and an i32), the subtrees
// (6 u16 and two i32).
constexpr uint32_t kTreeMagic = 0x45455254;   // "TREE"
// The header takes 68 bytes, a node 16, a subtree 20: two triangles with one subtree take 68 + 3 x
// 16 + 20 = 136.
constexpr int32_t kTreeHeaderBytes = 5 * 4 + 3 * 4 + 9 * 4;
constexpr int32_t kNodeBytes = 6 * 2 + 4;
constexpr int32_t kSubtreeBytes = 6 * 2 + 8;
// A leaf value holds a clear sign bit, the part number and the triangle number. With Bullet's 10
// part bits, 21 are left for the triangle, so part 1, triangle 5 is 2097152 + 5.
constexpr int32_t kTriangleBits = 31 - MAX_NUM_PARTS_IN_BITS;

template <typename T>
void TreePut(dsVECTOR<uint8_t>& out, const T& value)
{
    const int32_t at = out.Count();
    out.Resize(at + int32_t(sizeof(T)));
    std::memcpy(out.Data() + at, &value, sizeof(T));
}

// Copies through memcpy because the bytes need not be aligned for T. It checks no bounds: Read
// makes sure of the size first.
template <typename T>
T TreeGet(const uint8_t*& at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
}

void PutVector(dsVECTOR<uint8_t>& out, const btVector3& v)
{
    for (int a = 0; a < 3; ++a)
        TreePut(out, float(v[a]));
}

btVector3 GetVector(const uint8_t*& at)
{
    // Three statements rather than three arguments: C++ leaves the order of evaluating arguments
    // open, and the calls must take x, y, z in turn.
    const float x = TreeGet<float>(at);
    const float y = TreeGet<float>(at);
    const float z = TreeGet<float>(at);
    return btVector3(x, y, z);
}

bool IsFinite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

}   // namespace

void physMESH_TREE::Write(dsVECTOR<uint8_t>& out, float info[4], const physGEOMETRY_SUMMARY& mesh) const
{
    // The array may be longer than the tree, as Bullet's build makes room for 2n nodes and uses 2n
    // - 1; m_curNodeIndex is the count in use.
    const int32_t nodes = m_curNodeIndex;
    const int32_t subtrees = m_SubtreeHeaders.size();
    int32_t triangles = 0;
    for (int32_t i = 0; i < nodes; ++i)
        if (m_quantizedContiguousNodes[i].isLeafNode())
            ++triangles;
    TreePut(out, kTreeMagic);
    TreePut(out, nodes);
    TreePut(out, subtrees);
    TreePut(out, int32_t(m_traversalMode));
    TreePut(out, triangles);
    TreePut(out, mesh.a);
    TreePut(out, mesh.b);
    TreePut(out, mesh.c);
    PutVector(out, m_bvhAabbMin);
    PutVector(out, m_bvhAabbMax);
    PutVector(out, m_bvhQuantization);
    for (int32_t i = 0; i < nodes; ++i) {
        const btQuantizedBvhNode& n = m_quantizedContiguousNodes[i];
        for (int a = 0; a < 3; ++a)
            TreePut(out, uint16_t(n.m_quantizedAabbMin[a]));
        for (int a = 0; a < 3; ++a)
            TreePut(out, uint16_t(n.m_quantizedAabbMax[a]));
        TreePut(out, int32_t(n.m_escapeIndexOrTriangleIndex));
    }
    for (int32_t i = 0; i < subtrees; ++i) {
        const btBvhSubtreeInfo& s = m_SubtreeHeaders[i];
        for (int a = 0; a < 3; ++a)
            TreePut(out, uint16_t(s.m_quantizedAabbMin[a]));
        for (int a = 0; a < 3; ++a)
            TreePut(out, uint16_t(s.m_quantizedAabbMax[a]));
        TreePut(out, int32_t(s.m_rootNodeIndex));
        TreePut(out, int32_t(s.m_subtreeSize));
    }
    info[0] = float(m_bvhAabbMin.x());
    info[1] = float(m_bvhAabbMin.y());
    info[2] = float(m_bvhAabbMin.z());
    info[3] = float(m_bvhQuantization.x());
}

bool physMESH_TREE::Read(const uint8_t* data, int32_t size, int32_t triangleCount, const physGEOMETRY_SUMMARY& mesh)
{
    return Read(data, size, &triangleCount, 1, mesh);
}

bool physMESH_TREE::Read(const uint8_t* data, int32_t size, const int32_t* partTriangles, int32_t partCount,
                         const physGEOMETRY_SUMMARY& mesh)
{
    if (!partTriangles || partCount < 1 || partCount > (1 << MAX_NUM_PARTS_IN_BITS))
        return false;
    int64_t triangleSum = 0;
    for (int32_t p = 0; p < partCount; ++p) {
        if (partTriangles[p] < 1 || partTriangles[p] >= (1 << kTriangleBits))
            return false;
        triangleSum += partTriangles[p];
    }
    // Keeps the node count 2n - 1 within 32 bits.
    if (triangleSum >= (int64_t(1) << 30))
        return false;
    const int32_t triangleCount = int32_t(triangleSum);
    // The old tree goes first, and m_curNodeIndex is set again only when all checks have passed;
    // at 0 WalkRay visits nothing.
    m_curNodeIndex = 0;
    m_quantizedContiguousNodes.clear();
    m_SubtreeHeaders.clear();
    m_subtreeHeaderCount = 0;
    if (!data || size < kTreeHeaderBytes)
        return false;
    const uint8_t* at = data;
    const uint32_t magic = TreeGet<uint32_t>(at);
    const int32_t nodes = TreeGet<int32_t>(at);
    const int32_t subtrees = TreeGet<int32_t>(at);
    const int32_t mode = TreeGet<int32_t>(at);
    const int32_t triangles = TreeGet<int32_t>(at);
    const uint32_t summaryA = TreeGet<uint32_t>(at);
    const uint32_t summaryB = TreeGet<uint32_t>(at);
    const uint32_t summaryC = TreeGet<uint32_t>(at);
    if (summaryA != mesh.a || summaryB != mesh.b || summaryC != mesh.c)
        return false;
    const btVector3 boxMin = GetVector(at);
    const btVector3 boxMax = GetVector(at);
    const btVector3 quantisation = GetVector(at);
    // Every triangle is one leaf; a binary tree over n leaves has 2n - 1
    // nodes. Only the stackless walk is taken: it never steps outside the
    // node array, whatever the escape indices (checked as well).
    if (magic != kTreeMagic || triangles != triangleCount || nodes != 2 * triangleCount - 1 || subtrees < 0 ||
        subtrees > nodes || mode != TRAVERSAL_STACKLESS ||
        int64_t(size) != kTreeHeaderBytes + int64_t(nodes) * kNodeBytes + int64_t(subtrees) * kSubtreeBytes)
        return false;
    // SlabsCross divides by the quantisation, so zero, negative, infinite and NaN values are
    // refused.
    if (!IsFinite(boxMin) || !IsFinite(boxMax) || !IsFinite(quantisation) || quantisation.x() <= 0 ||
        quantisation.y() <= 0 || quantisation.z() <= 0)
        return false;
    m_quantizedContiguousNodes.resize(nodes);
    int32_t leaves = 0;
    for (int32_t i = 0; i < nodes; ++i) {
        btQuantizedBvhNode& n = m_quantizedContiguousNodes[i];
        for (int a = 0; a < 3; ++a)
            n.m_quantizedAabbMin[a] = TreeGet<uint16_t>(at);
        for (int a = 0; a < 3; ++a)
            n.m_quantizedAabbMax[a] = TreeGet<uint16_t>(at);
        n.m_escapeIndexOrTriangleIndex = TreeGet<int32_t>(at);
        if (n.isLeafNode()) {
            // The part bits name a part, the rest a triangle of it.
            const int32_t part = n.m_escapeIndexOrTriangleIndex >> kTriangleBits;
            const int32_t triangle = n.m_escapeIndexOrTriangleIndex & ((1 << kTriangleBits) - 1);
            if (part >= partCount || triangle >= partTriangles[part])
                return false;
            ++leaves;
        } else {
            // An inner node stores its escape distance negated: how many nodes to step to pass its
            // whole subtree. Widened before the negation, since the lowest 32-bit value has no
            // positive twin. It must be at least 1, or a walk would stand still, and may land
            // exactly on the end: the root of a 3-node tree stores -3.
            const int64_t escape = -int64_t(n.m_escapeIndexOrTriangleIndex);
            if (escape < 1 || i + escape > nodes)
                return false;
        }
    }
    // Among 2n - 1 nodes, n leaves leave n - 1 inner nodes, as a binary tree has.
    if (leaves != triangleCount)
        return false;
    // The kit's subtree header leaves its padding unset: filled from a
    // zeroed one.
    btBvhSubtreeInfo blank;
    std::memset(static_cast<void*>(&blank), 0, sizeof blank);
    m_SubtreeHeaders.resize(subtrees, blank);
    for (int32_t i = 0; i < subtrees; ++i) {
        btBvhSubtreeInfo& s = m_SubtreeHeaders[i];
        for (int a = 0; a < 3; ++a)
            s.m_quantizedAabbMin[a] = TreeGet<uint16_t>(at);
        for (int a = 0; a < 3; ++a)
            s.m_quantizedAabbMax[a] = TreeGet<uint16_t>(at);
        s.m_rootNodeIndex = TreeGet<int32_t>(at);
        s.m_subtreeSize = TreeGet<int32_t>(at);
        // Added in 64 bits so that a huge root index plus size cannot wrap round and pass.
        if (s.m_rootNodeIndex < 0 || s.m_subtreeSize < 1 || int64_t(s.m_rootNodeIndex) + s.m_subtreeSize > nodes)
            return false;
    }
    m_bvhAabbMin = boxMin;
    m_bvhAabbMax = boxMax;
    m_bvhQuantization = quantisation;
    // WalkRay returns at once unless this is set.
    m_useQuantization = true;
    m_traversalMode = btTraversalMode(mode);
    m_subtreeHeaderCount = subtrees;
    m_curNodeIndex = nodes;
    return true;
}
