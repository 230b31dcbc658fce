// Geometry parts: a node's faces are drawn in parts, each a run of
// consecutive faces (and the vertex range they use) with one material, a
// list of material layers. The parts table belongs to the node's geometry
// record; node operations that split it per face and merge it back by
// material live with the node (m3dOBJECT::SplitPartsPerFace, MergeParts).
//
// A new part has no layers, all five texture-density ranges {1, 1}, zero
// counts, words and bytes, no extra record and index -1 (no skin compound).
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/video/vid_mtl_layer.h"

class fioFILE;
class m3dOBJECT;

// The optional extra record of a part, stored and copied as a whole.
struct m3dGEOM_PART_EXTRA {
    uint8_t x[8];
    uint16_t w0, w1;
    uint32_t v0, v1, v2;
    uint16_t w2, w3;
    uint8_t y[4];
};

struct m3dGEOM_PART {
    vidMTL_LAYERS layers;
    float rangeMin[5] = {1, 1, 1, 1, 1};   // per texture-coordinate set
    float rangeMax[5] = {1, 1, 1, 1, 1};
    uint16_t firstVertex = 0;
    uint16_t vertexCount = 0;
    uint16_t firstFace = 0;
    uint16_t faceCount = 0;
    m3dGEOM_PART_EXTRA* extra = nullptr;
    uint16_t wordA = 0;   // bone palette range starts
    uint16_t wordB = 0;
    uint8_t byteA = 0;   // and lengths
    uint8_t byteB = 0;
    int16_t index = -1;   // skin compound holding the part; -1 none

    m3dGEOM_PART() = default;
    m3dGEOM_PART(const m3dGEOM_PART&) = delete;
    m3dGEOM_PART& operator=(const m3dGEOM_PART&) = delete;
    ~m3dGEOM_PART();

    static m3dGEOM_PART* Create() { return new m3dGEOM_PART(); }
    // Clear, then the part freed.
    static void Destroy(m3dGEOM_PART* part) { delete part; }
    // Back to the state of a new part: the extra record freed, the layers
    // emptied, the ranges and words at their defaults.
    void Clear();
    // Nothing for the part itself; else field by field from source, the
    // extra record's content into a record of this part's own (none when
    // source has none).
    void Assign(const m3dGEOM_PART& source);
    // The extra record, made on first use (m3dOBJECT::AllocGroupBlock).
    m3dGEOM_PART_EXTRA& Extra();

    // --- texture densities (obj_tex_density.cpp) -------------------------------

    // Row 0 (rangeMin) holds, per texture-coordinate set, texture units per
    // world unit along the tangent, row 1 (rangeMax) along the bitangent.
    void SetDensity(int32_t row, int32_t k, float value);
    // Both rows for sets 0..4 from the part's faces in world space: the
    // area-weighted mean ratio of texture to world edge length along the
    // edges closest to tangent and bitangent; 0 for a set the object lacks
    // (or lacks its wide set k or normals).
    void ComputeDensity(const m3dOBJECT& object);
    // A second estimate from the affine map of each texture triangle onto
    // its world triangle, faces weighted by shape likeness cubed times area;
    // false (both 0) when no face counts.
    bool EstimateDensity(const m3dOBJECT& object, int32_t k, float& alongS, float& alongT) const;
    // Multiplies the set-k coordinates of the part's vertices by (a, b), each
    // vertex once.
    void ScaleTexSet(m3dOBJECT& object, int32_t k, float a, float b) const;
};

struct m3dGEOM_PARTS {
    m3dGEOM_PART** items = nullptr;
    uint16_t count = 0;

    m3dGEOM_PARTS() = default;
    m3dGEOM_PARTS(const m3dGEOM_PARTS&) = delete;
    m3dGEOM_PARTS& operator=(const m3dGEOM_PARTS&) = delete;
    ~m3dGEOM_PARTS() { Clear(); }

    // Entries from n on are destroyed; new entries up to n are new parts.
    void Resize(int32_t n);
    // A new table of copies.
    m3dGEOM_PARTS* Clone() const;
    // Destroys every part and frees the array.
    void Clear();
    static void Destroy(m3dGEOM_PARTS* table) { delete table; }

    // A parts table chunk (260 or 311) and its contents (obj_chunks.cpp);
    // Read fills this table, false (read error set) on bad input.
    static void Write(fioFILE& file, uint16_t id, const m3dGEOM_PARTS* table);
    bool Read(fioFILE& file);
};

// out = count addresses first, first + stride, first + 2 stride, ...
void objFillStrided(dsVECTOR<const uint8_t*>& out, int32_t count, const uint8_t* first, int32_t stride);
