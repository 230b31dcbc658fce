// m3dOBJECT: a node of an object tree (an instance's, a template's or the
// static scene's) with its geometry.
//
// The geometry holds the faces (vertex index triples), the vertex data
// (positions and which streams exist) and the sub-mesh table, whose
// materials name up to three textures each. Positions are local; the
// object's world matrix places them, kept up to date by the owning
// instance (objINSTANCE::Update).
//
// A node knows its parent, its first child and its next sibling (a plain
// list ended by null; the walkers also stop when a sibling chain comes back
// to the first child), its owning instance and its index within the
// instance's node table. Searches and subtree setters walk without
// recursion, so any depth is safe.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class txmTEXTURE;
class objINSTANCE;

// Object flag word.
inline constexpr uint32_t m3dOBJ_NO_MATRIX = 0x1;   // the node's matrix is not to be used
inline constexpr uint32_t m3dOBJ_SKIN = 0x4;        // 0x4 or 0x8: skin streams counted
inline constexpr uint32_t m3dOBJ_SKIN_ALT = 0x8;    // also skipped by the statistics
inline constexpr uint32_t m3dOBJ_HIDDEN_STATS = 0x400;

// 64-bit data flag set.
inline constexpr uint64_t m3dDATA_NO_INDEX_MEM = 0x1;
inline constexpr uint64_t m3dDATA_NO_VERTEX_MEM = 0x2;
inline constexpr uint64_t m3dDATA_NO_SUBMESH_MEM = 0x4;
inline constexpr uint64_t m3dDATA_COLLISION_PENDING = 0x10;
inline constexpr uint64_t m3dDATA_NO_NAME_MEM = 0x20;

// Geometry first flag set: either bit voids the vertex memory.
inline constexpr uint32_t m3dGEOM_NO_VERTEX_MEM = 0x1 | 0x4;
// Vertex data flag set: compressed positions, and half-size ones.
inline constexpr uint64_t m3dVDATA_PACKED = 0x1;
inline constexpr uint64_t m3dVDATA_PACKED_8 = 0x2;

struct m3dFACE {
    int32_t v[3];
};

struct m3dMATERIAL_ENTRY {
    txmTEXTURE* textures[3];
};

struct m3dSUB_MESH {
    int32_t faceCount;
    int32_t vertexCount;
    dsVECTOR<m3dMATERIAL_ENTRY> materials;
};

struct m3dVERTEX_DATA {
    uint64_t flags = 0;
    bool hasPositions = false;
    bool hasSkinIndices = false;
    bool hasSkinWeights = false;
    dsVECTOR<m3dV> positions;
};

struct m3dGEOMETRY {
    uint32_t flags = 0;
    bool hasShared = false;     // a shared part exists
    uint32_t sharedFlags = 0;   // its flags (0x40000 read by the texture page)
    bool hasFaceTable = false;
    dsVECTOR<m3dFACE> faces;
    m3dVERTEX_DATA* vertexData = nullptr;
    bool hasSubMeshTable = false;
    dsVECTOR<m3dSUB_MESH> subMeshes;
};

class m3dOBJECT {
public:
    m3dOBJECT()
    {
        local.SetIdentity();
        world.SetIdentity();
    }
    m3dOBJECT(const m3dOBJECT&) = delete;
    m3dOBJECT& operator=(const m3dOBJECT&) = delete;

    // Appends child as the last child and makes this its parent.
    void AddChild(m3dOBJECT* child);

    // First node of the tree in pre-order (the root before its children,
    // children in sibling order) for which test answers true; null for a
    // null root.
    template <class TEST>
    static m3dOBJECT* FindIf(m3dOBJECT* root, TEST test)
    {
        m3dOBJECT* found = nullptr;
        Walk(root, [&](m3dOBJECT* o) {
            if (!test(o))
                return true;
            found = o;
            return false;
        });
        return found;
    }
    // The node whose name equals name (case-sensitive); null for a null
    // root or a null or empty name.
    static m3dOBJECT* FindByName(m3dOBJECT* root, const char* name);
    // The node of that node index; null when absent.
    static m3dOBJECT* FindByIndex(m3dOBJECT* root, int32_t index);
    // Number of nodes of the tree (0 for a null root).
    static int32_t CountNodes(m3dOBJECT* root);
    // Consecutive node indices in pre-order from first; the next free one.
    static int32_t Renumber(m3dOBJECT* root, int32_t first);
    // Node flag bits set or cleared on the node and every descendant.
    static void SetFlagsTree(m3dOBJECT* root, uint32_t bits);
    static void ClearFlagsTree(m3dOBJECT* root, uint32_t bits);
    static void SetFlagsOn(m3dOBJECT* root, uint32_t bits) { SetFlagsTree(root, bits); }
    static void SetFlagsOff(m3dOBJECT* root, uint32_t bits) { ClearFlagsTree(root, bits); }
    // Sets the bit on the node and on each ancestor up to the first one that
    // already has it.
    static void MarkNeededUp(uint32_t bit, m3dOBJECT* node);
    // True when candidate is on node's parent chain (or is node itself when
    // includeSelf); false for a null node.
    static bool IsDescendantOf(const m3dOBJECT* node, const m3dOBJECT* candidate, bool includeSelf);

    // A copy of the tree under root: names, flags, node indices and local
    // and world matrices; the geometry is shared, not copied. No owner.
    static m3dOBJECT* CloneTree(const m3dOBJECT* root);
    // Deletes every node of a tree made with new (CloneTree, or by hand).
    static void DeleteTree(m3dOBJECT* root);

    // The node's world matrix brought up to date through instance (the
    // node's owner when null) and copied to out (when given). A node flagged
    // m3dOBJ_NO_MATRIX, or one without an instance, gives the identity.
    // Answers true (a pending rebuild of the instance would answer false).
    bool GetWorldMatrix(objINSTANCE* instance, m3dMATR* out);

    // Calls visit(node) on every node of the tree in pre-order until it
    // answers false; bounded to 1,000,000 nodes.
    template <class VISIT>
    static void Walk(m3dOBJECT* root, VISIT visit)
    {
        if (!root)
            return;
        dsVECTOR<m3dOBJECT*> stack;
        stack.Push(root);
        for (int32_t seen = 0; !stack.IsEmpty() && seen < kWalkLimit; ++seen) {
            m3dOBJECT* o = stack.Last();
            stack.Pop();
            if (!visit(o))
                return;
            PushChildren(o, stack);
        }
    }

    // The three corners of a face (in world space when asked) and the unit
    // normal of their plane; false without geometry, face table or vertex
    // positions, or for a face or vertex index out of range.
    bool GetFaceVerts(int32_t face, m3dV corners[3], m3dV& normal, bool worldSpace) const;

    // Fills out with every object of the tree under root (root first, depth
    // first). Bounded: a tree deeper or wider than 1,000,000 nodes stops.
    static void CollectTree(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& out);

    uint32_t flags = 0;
    uint64_t dataFlags = 0;
    m3dGEOMETRY* geometry = nullptr;
    int32_t faceCount = 0;
    int32_t vertexCount = 0;
    objINSTANCE* owner = nullptr;   // owning instance
    int16_t nodeIndex = 0;          // position in the instance's node table
    m3dOBJECT* parent = nullptr;
    dsSTRING name;
    dsSTRING secondText;
    m3dOBJECT* firstChild = nullptr;
    m3dOBJECT* nextSibling = nullptr;
    m3dMATR local;   // relative to the parent (the instance for a root)
    m3dMATR world;
    // What the entity script methods change on a node: its collision and
    // render flags (HideObj, ShowObj), its colour (ARGB) and transparency.
    uint32_t collisionFlags = 0;
    uint32_t renderFlags = 0;
    uint32_t color = 0xFFFFFFFFu;
    int32_t transparency = 0;

private:
    static constexpr int32_t kWalkLimit = 1000000;
    // Pushes the children so that the first child comes off the stack first.
    static void PushChildren(m3dOBJECT* o, dsVECTOR<m3dOBJECT*>& stack);
};
