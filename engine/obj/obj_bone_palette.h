// Bone palettes of skinned objects.
//
// A skin is drawn part by part with a vertex shader that receives the
// matrices of a limited number of bones, the part's palette: at most two
// compact ranges of bone indices. objTEMPLATE::OrderBones (obj_template.h)
// renumbers a template's objects so that the bones come first, in an order
// that keeps each part's bones together (objBONE_ORDER), rewrites every
// stored bone index, and on the loading road compresses the indices to bytes
// and cuts the parts whose palette is too large (m3dOBJECT::SplitPalettes).
// objSKIN_PALETTE_SPLITTER is the greedy cut of the tools' road
// (m3dOBJECT::SplitPalettesTree), which counts bones rather than palette
// lengths.
//
// The material classifier is the render side's answer on a part's shader
// passes (objMaterialNeeds, engine/draw/obj_material_needs.h); it is
// installed once at start-up, before templates load; without one both flags
// are 0.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class m3dOBJECT;
struct m3dGEOM_PART;

// Largest palette of a part: skins, compound skins, and both when the
// first part's material needs the reduced palette.
inline constexpr int32_t objPALETTE_LIMIT_SKIN = 66;
inline constexpr int32_t objPALETTE_LIMIT_COMPOUND = 40;
inline constexpr int32_t objPALETTE_LIMIT_SKIN_REDUCED = 53;
inline constexpr int32_t objPALETTE_LIMIT_COMPOUND_REDUCED = 32;

// What the classifier reports of a part's material.
struct objMATERIAL_CLASS {
    uint8_t reducedPalette = 0;   // the shader passes carry 0x20
    uint8_t strictMaterial = 0;   // they carry 0x10
};
using objMATERIAL_CLASSIFIER = objMATERIAL_CLASS (*)(const m3dOBJECT* object, const m3dGEOM_PART* part);

// Installs the classifier (null removes it); answers the previous one.
objMATERIAL_CLASSIFIER objSetMaterialClassifier(objMATERIAL_CLASSIFIER classifier);
// The installed classifier's answer; both flags 0 without one.
objMATERIAL_CLASS objMaterialClassifier(const m3dOBJECT* object, const m3dGEOM_PART* part);

// table[i] = the object of node index i in the tree (null where none); an
// index held twice keeps its first object in pre-order.
void objCollectObjectsById(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& table);

// Greedy cut of parts into sub-parts of at most `limit` distinct bones.
class objSKIN_PALETTE_SPLITTER {
public:
    explicit objSKIN_PALETTE_SPLITTER(int32_t limit) : m_limit(limit) {}

    // Cuts every part of the node: a sub-part takes, among the part's
    // waiting faces, the one that adds the fewest bones it lacks (the first
    // on ties) while the bone count stays within the limit; faces that do
    // not fit wait for the next sub-part. A face alone above the limit gets
    // a sub-part of its own (logged). The faces are rewritten in sub-part
    // order, then the part vertex ranges and palettes are updated. False,
    // nothing changed, for a node without faces, parts or bone indices.
    bool Split(m3dOBJECT* node);

    // The distinct bones of a face's corners (at most 12): for a skin the
    // slots of each corner in order up to the first whose weight is below
    // 1e-6, for other nodes slot 0. Sorted.
    static void FaceBones(const m3dOBJECT* node, int32_t face, dsVECTOR<int32_t>& out);

private:
    int32_t m_limit;
};
