// cdtSPECIAL_MESH: the record of one special collision mesh of a character
// template: an object whose property text has a "cdt_special_mesh" block,
// hit-tested as part of the character's collision body so that a hit tells
// which part was hit, its material and its ragdoll bone.
//
// The instance constructor's description (engine/player/inst_constructor.h)
// creates one per qualifying object when it prepares a template, fills it
// with Init and keeps it in its special-mesh table; the per-instance mesh
// sets refer to the records by address, so a record is never copied or
// moved and lives as long as the description. Users read the fields
// directly.
//
// The template's collision meshes are its exact collision shapes
// (objTEMPLATE::shapes, obj_tpl_shape.h) in their order: each covers the
// template objects its description lists, has its source object as
// geometry and its body as tester.
//
// A filled record is never written again: any number of readers at once.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
class objINSTANCE;
class objTEMPLATE;
struct cdtRESULT;
struct cdtSWEEP_RESULT;
struct cdtTPL_SHAPE;

struct cdtSPECIAL_MESH {
    // Null ids, -1 indices, not exact, an empty box.
    cdtSPECIAL_MESH() { meshBounds.Reset(); }
    cdtSPECIAL_MESH(const cdtSPECIAL_MESH&) = delete;
    cdtSPECIAL_MESH& operator=(const cdtSPECIAL_MESH&) = delete;

    // Looks through tpl's collision meshes in order for the first whose
    // object list holds meshObject's index. None: false, the record left as
    // it was. Otherwise the fields from the arguments, meshIndex that
    // mesh's position, meshMaterial the interned material (the null id for
    // an empty or null text), meshBounds its geometry's local box; true.
    bool Init(const objTEMPLATE& tpl, const m3dOBJECT& meshObject, int32_t boneNodeIndex, int32_t ragdollBoneIndex,
              bool exactBone, dsSTRID name, const char* material);

    // --- queries over an instance of the template; none writes the record ---

    // The instance's node boneNode; null when it has none.
    m3dOBJECT* GetNode(const objINSTANCE& instance) const;
    // That node's world position (the node gets its world matrix slot when
    // it has none yet); zero without the node.
    m3dV GetNodePos(const objINSTANCE& instance) const;
    // The unit direction from the node's parent to the node; (0, 1, 0) when
    // they are closer than 1e-6, the node has no parent or is missing.
    m3dV GetParentToNodeDir(const objINSTANCE& instance) const;
    // The mesh placed by the node's world matrix against a segment from-to,
    // a sphere and a sphere of radius moved from from to to. False without
    // the node, when its collision is switched off (m3dHIDE_COLLISION_OFF),
    // its matrix has no inverse or the template has no tester for
    // meshIndex. A hit: result's point (and the sweep's centre) in world
    // space, dist from the query's start (the sphere's centre for the
    // sphere test), index boneNode.
    bool SegmentHit(objINSTANCE& instance, const m3dV& from, const m3dV& to, cdtRESULT& result) const;
    bool SphereHit(objINSTANCE& instance, const m3dV& centre, float radius, cdtRESULT& result) const;
    bool SweptSphereHit(objINSTANCE& instance, const m3dV& from, float radius, const m3dV& to,
                        cdtSWEEP_RESULT& result) const;

    dsSTRID meshName;           // the block's "name"
    int32_t ragdollBone = -1;   // the bone of boneNode in the "nameRag" ragdoll description
    int16_t boneNode = -1;      // the nearest ancestor of the mesh object without geometry
    int32_t meshIndex = -1;     // the first collision mesh holding the mesh object
    dsSTRID meshMaterial;       // what a hit reports as material
    m3dBOX meshBounds;          // the collision mesh geometry's local box
    bool isExactBone = false;   // ragdollBone was found under boneNode's own name

private:
    // The tester of meshIndex, bound to its geometry, and the node that
    // places it (the instance brought up to date first); null when either
    // is missing or the node's collision is switched off.
    const cdtTPL_SHAPE* Placed(objINSTANCE& instance, m3dOBJECT*& node, m3dOBJECT*& geometry) const;
    // The shape, its node and geometry (Placed) and the node's inverse world
    // matrix; false when unplaced or the matrix has no inverse.
    struct PLACEMENT {
        const cdtTPL_SHAPE* shape = nullptr;
        m3dOBJECT* node = nullptr;
        m3dOBJECT* geometry = nullptr;
        m3dMATR inverse;
    };
    bool Place(objINSTANCE& instance, PLACEMENT& placement) const;
    void ToWorld(const m3dOBJECT& node, const m3dV& origin, cdtRESULT& result) const;
};
