// m3dOBJECT: a node of an object tree (an instance's, a template's or the
// static scene's) with its geometry.
//
// The geometry holds the faces (vertex index triples), the vertex data
// (positions and which streams exist) and the sub-mesh table, whose
// materials name up to three textures each. Positions are local; the
// object's world matrix places them, kept up to date by the owning
// instance (objINSTANCE::Update).
//
// The least the memory statistics need: the fields they read and the face
// corner query. The collision subsystem completes the node in place.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class txmTEXTURE;
class objINSTANCE;

// Object flag word.
inline constexpr uint32_t m3dOBJ_SKIN = 0x4;       // 0x4 or 0x8: skin streams counted
inline constexpr uint32_t m3dOBJ_SKIN_ALT = 0x8;   // also skipped by the statistics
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

    // Appends child as the last child.
    void AddChild(m3dOBJECT* child);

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
    dsSTRING name;
    dsSTRING secondText;
    m3dOBJECT* firstChild = nullptr;
    m3dOBJECT* nextSibling = nullptr;
    m3dMATR local;   // relative to the parent (the instance for a root)
    m3dMATR world;
};
