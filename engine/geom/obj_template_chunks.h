// The template file's table chunks: the material table (742, one 765 per
// material), the object-track table (744, one 745 per object), the
// level-of-detail table (785), the matrix table (the list inside 773), the
// collision meshes (782, one 783 per mesh), and two chunks that are only
// stepped over (761 legacy bounds, 750). The readers and writers are
// objTEMPLATE members (declared in obj_template.h, defined in
// obj_template_chunks.cpp); the template loader and saver call them in file
// order, and the scene override file writes a group's material and track
// tables through the same writers.
//
// Framing: a 2-byte id and a 4-byte absolute end, then the content; a chunk
// of id 1 closes a list of sub-chunks. Every reader peeks at the next id and,
// when it is not the expected one, steps back and treats the chunk as
// absent (true, nothing changed). A reader answers false, with the file's
// read error set, on a malformed chunk.
//
// Chunk 742: a 4-byte material count, then per material a chunk 765 holding
//   766  the name, zero-terminated (at most 63 characters kept)
//   767, 768, 769, 755, 756  one 4-byte value each
//   788  4-byte used-slot count, then per slot {1-byte slot 0-25, 4-byte
//        value, length-prefixed texture name}
//   777  (read only) 4-byte count (at most 26), then one 4-byte value per
//        slot; a positive value sets the slot with an empty name
//   775  4-byte version 1, the box as six floats (min x y z, max x y z)
//   1    end of the material
// and after the 742 chunk's recorded end an end marker the reader requires.
//
// The material-query hook objMaterialNeeds is the object library's default
// material classifier (obj_bone_palette.h).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/obj_bone_palette.h"

class fioFILE;
struct objTEMPLATE_MATERIAL_TABLE;

// Chunk ids of the material records inside chunk 742.
enum : uint16_t {
    objCHUNK_MTL_VALUE_D = 755,
    objCHUNK_MTL_VALUE_E = 756,
    objCHUNK_MTL_NAME = 766,
    objCHUNK_MTL_VALUE_A = 767,
    objCHUNK_MTL_VALUE_B = 768,
    objCHUNK_MTL_VALUE_C = 769,
    objCHUNK_MTL_BOX = 775,
    objCHUNK_MTL_SLOT_VALUES = 777,
    objCHUNK_MTL_SLOTS = 788,
    objCHUNK_LEGACY_BOUNDS_ENTRY = 760,
    objCHUNK_COLLISION_MESH = 783,
};

// Texture slots of a template material.
inline constexpr int32_t objTPL_MTL_SLOT_COUNT = 26;
// Longest material name kept (a 64-byte buffer with its terminator).
inline constexpr int32_t objTPL_MTL_NAME_MAX = 63;
// The five stored values of a material, in record order (chunk ids 767,
// 768, 755, 756, 769).
inline constexpr int32_t objTPL_MTL_VALUE_COUNT = 5;

// One texture slot: a value and a texture name. Used when the value is
// positive or the name is not empty.
struct objTEMPLATE_MTL_SLOT {
    int32_t value = 0;
    dsSTRING texture;

    bool IsUsed() const { return value > 0 || !texture.IsEmpty(); }
};

// One material part of a template.
struct objTEMPLATE_MATERIAL {
    dsSTRING name;
    // values[0..4]: chunks 767, 768, 755, 756, 769.
    int32_t values[objTPL_MTL_VALUE_COUNT] = {0, 0, 0, 0, 0};
    objTEMPLATE_MTL_SLOT slots[objTPL_MTL_SLOT_COUNT];
    const objTEMPLATE_MATERIAL_TABLE* table = nullptr;   // the owning table; not owned
    m3dBOX box{};
    // Derived: bit i set when slot i is used (UpdateDerived).
    uint32_t usedSlots = 0;

    // Slot i's value and texture name (0 and "" outside 0..25).
    int32_t GetSlotValue(int32_t i) const;
    const char* GetSlotTexture(int32_t i) const;
    // Sets slot i; false for i outside 0..25.
    bool SetSlot(int32_t i, int32_t value, const char* texture);
    // Recomputes the derived data from the stored fields.
    void UpdateDerived();
    // Whether the box is inverted on some axis (minimum above maximum).
    bool HasInvertedBox() const;
};

// A template's material table (objTEMPLATE::materials).
struct objTEMPLATE_MATERIAL_TABLE {
    dsVECTOR<objTEMPLATE_MATERIAL> materials;

    int32_t Count() const { return materials.Count(); }
};

// Reads one material's chunk 765 (its sub-chunks up to the end marker) into
// the material; the file is at the 765 header. False (read error set) when
// the next chunk is not 765 or a sub-chunk is malformed. Shared with the
// animation bank records, which hold materials in the same form.
bool objReadTemplateMaterial(fioFILE& file, objTEMPLATE_MATERIAL& material);
// Writes the material as chunk 765: 766, 767, 768, 769, 755, 756, 788, 775,
// then the end marker.
void objWriteTemplateMaterial(fioFILE& file, const objTEMPLATE_MATERIAL& material);

// The material-query hook's default: for the part's material builds the
// shader option list through the material library and sets needsA when
// an option reports bit 0x20, needsB when one reports 0x10.
void objMaterialNeeds(const m3dOBJECT* object, const m3dGEOM_PART* part, bool& needsA, bool& needsB);
// objMaterialNeeds in the form of the object library's material classifier
// (reducedPalette = needsA, strictMaterial = needsB).
objMATERIAL_CLASS objMaterialNeedsClassifier(const m3dOBJECT* object, const m3dGEOM_PART* part);
// Installs objMaterialNeedsClassifier as the material classifier (the
// object library's start-up does it).
void objInstallMaterialNeeds();
