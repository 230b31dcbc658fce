// objMATRIX_TABLE: one matrix per object of a template, with the lookup
// lists the level code builds after loading (the template's compound skins,
// and for each object whose parts went into compound skins the compound of
// every part) and the per-object override matrices the player code sets at
// run time.
//
// Object ids are the objects' node indices (m3dOBJECT::nodeIndex).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/m3d/m3d_matrix.h"

class fioFILE;
class m3dOBJECT;
class objTEMPLATE;

// Table flags.
inline constexpr uint32_t objMTX_NO_MATRICES = 0x1;      // keeps a count, no matrices
inline constexpr uint32_t objMTX_SKIN_COMPOUNDS = 0x2;   // sized by the skin compound pass
inline constexpr uint32_t objMTX_LOOKUPS = 0x4;          // lookup lists built

// End of one object's list in partCompounds.
inline constexpr uint16_t objMTX_LIST_END = 0xFFFF;
// Most override slots, and the tag of an unset one.
inline constexpr int32_t objMTX_MAX_OVERRIDES = 250;
inline constexpr uint8_t objMTX_TAG_UNSET = 250;

// Chunk 773 of a template file holds a chunk list; each of its table chunks
// replaces the template's table:
//   774: u32 count, count matrices;
//   780: u32 count, u32 flags, count matrices unless flag 0x1;
//   781: u32 count, a bit stream (engine/geom/cgm_bit_stream.h; first bit 0x1, second 0x2),
//        count matrices unless flag 0x1;
//   784: stepped over.
enum : uint16_t {
    objCHUNK_MATRIX_LIST = 773,
    objCHUNK_MATRICES = 774,
    objCHUNK_MATRICES_FLAGS = 780,
    objCHUNK_MATRICES_BITS = 781,
    objCHUNK_MATRICES_784 = 784,
};

class objMATRIX_TABLE {
public:
    objMATRIX_TABLE(int32_t count, uint32_t flags);
    ~objMATRIX_TABLE();
    objMATRIX_TABLE(const objMATRIX_TABLE&) = delete;
    objMATRIX_TABLE& operator=(const objMATRIX_TABLE&) = delete;

    // Stores the count; with objMTX_NO_MATRICES frees the matrices,
    // otherwise keeps the first ones and adds identities.
    void SetCount(int32_t count);
    // Moves matrix i to newIndex[i] (oldCount entries) when that lies in
    // [0, newCount); places nothing moves to are identities.
    void Remap(const int32_t* newIndex, int32_t newCount);
    // The compound skins and each part's compound, in pre-order from the
    // template's root; sets objMTX_LOOKUPS.
    void BuildLookups(const objTEMPLATE& tpl);

    // min(count, 250) override slots: new ones unset and null; 0 frees them.
    void SizeOverrides();
    // False when the id has no slot.
    bool SetOverride(int32_t id, const m3dMATR& matrix, uint8_t tag);
    // The object's override; null when unset or without a slot.
    const m3dMATR* GetOverride(int32_t id) const;
    uint8_t GetOverrideTag(int32_t id) const;
    int32_t GetOverrideCount() const { return static_cast<int32_t>(m_overrides.size()); }
    void FreeOverrides();

    // Null without matrices or past the count.
    m3dMATR* GetMatrix(int32_t i);
    int32_t GetMatrixCount() const { return m_matrixCount; }
    bool HasStorage() const { return !m_matrices.empty(); }
    uint32_t GetFlags() const { return m_flags; }
    void AddFlags(uint32_t bits) { m_flags |= bits; }

    // Lookups: the compound of each part of object id, ending with
    // objMTX_LIST_END; null for an object without a list.
    const uint16_t* GetPartCompounds(int32_t id) const;
    const std::vector<uint16_t>& GetCompoundSkins() const { return m_compoundSkins; }
    const std::vector<int32_t>& GetPartCompoundStart() const { return m_partCompoundStart; }
    const std::vector<uint16_t>& GetPartCompoundList() const { return m_partCompounds; }

private:
    uint32_t m_flags = 0;
    std::vector<uint16_t> m_compoundSkins;
    std::vector<int32_t> m_partCompoundStart;
    std::vector<uint16_t> m_partCompounds;
    std::vector<m3dMATR*> m_overrides;
    std::vector<uint8_t> m_overrideTags;
    int32_t m_matrixCount = 0;
    std::vector<m3dMATR> m_matrices;
};

// Reads the chunk list of chunk 773 (the file just after its header) up to
// its end marker into the template's table, deleting any table first.
// Unknown chunks are stepped over by their end offset. False, read error
// set and no table left, on a truncated list, an end offset outside the
// file or a count of matrices beyond its chunk.
bool objReadMatrixTableChunks(fioFILE& file, objTEMPLATE& tpl);
// Writes the template's table as chunk 773: one chunk 781 {count, the
// bit stream (0x1, 0x2 and a third bit 0), the matrices unless
// 0x1} and the end marker. Nothing without a table. The lookup lists and
// overrides are not stored.
void objWriteMatrixTableChunk(fioFILE& file, const objTEMPLATE& tpl);
