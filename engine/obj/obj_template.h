// objTEMPLATE: a template of the level (the object tree that instances
// place) with its part table and skin data.
//
// Templates live in the scene's template slots (obj_scene.h): a free slot
// has marker 0 and slot index -1, a used one objTEMPLATE_MARKER and its
// index. Instances copy the template's object tree. The root object belongs
// to whoever built the template; releasing the slot forgets it.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"

class m3dOBJECT;
class objMATRIX_TABLE;

// Template flag word.
inline constexpr uint32_t objTPL_HIDDEN = 0x10;
inline constexpr uint32_t objTPL_PERSISTENT = 0x200;   // never carried over to its instances
inline constexpr uint32_t objTPL_IN_SCENE = 0x400;
inline constexpr uint32_t objTPL_DUMMY_FLAGS = 0x10 | 0x200 | 0x400000;

// Marker of a used template slot.
inline constexpr uint32_t objTEMPLATE_MARKER = 0x4154504C;
// Longest template name kept.
inline constexpr int32_t objTEMPLATE_NAME_MAX = 63;
// Name of the scene's default template.
inline constexpr const char* objTEMPLATE_DUMMY_NAME = "__DUMMY__";

// One item of a part table: up to three curves, of which the byte sizes
// count (0 for an absent curve).
struct objPART_ITEM {
    int32_t curveBytes[3];
};

struct objPART_TABLE {
    dsVECTOR<int32_t> entrySizes;   // byte size of each entry
    int32_t partCount = 0;
    int32_t secondCount = 0;
    int32_t blockBytes = 0;         // the attached data block (0 none)
    int32_t secondBlockBytes = 0;   // the second block; counts instead of the first when both exist
    dsVECTOR<objPART_ITEM> items;

    // 72 + each entry's size + 68 x part count + 2 x second count + the
    // attached block's size (the second block's when both exist).
    int32_t MemEstimate() const;
};

struct objSKIN_DATA {
    int32_t count = 0;
};

class objTEMPLATE {
public:
    objTEMPLATE() = default;
    ~objTEMPLATE();
    objTEMPLATE(const objTEMPLATE&) = delete;
    objTEMPLATE& operator=(const objTEMPLATE&) = delete;

    // The slot back to free: every field as constructed (the matrix table
    // deleted).
    void Reset();
    // Deletes the matrix table and makes a new one of (count, flags).
    objMATRIX_TABLE* ReplaceMatrixTable(int32_t count, uint32_t flags);
    void DeleteMatrixTable();
    // Keeps at most objTEMPLATE_NAME_MAX characters.
    void SetName(const char* text);
    void SetSecondName(const char* text);
    bool IsDummy() const;
    bool IsUsed() const { return marker == objTEMPLATE_MARKER; }

    int32_t GetPartCount() const { return partTable ? partTable->partCount : 0; }
    int32_t GetItemCount() const { return partTable ? partTable->items.Count() : 0; }
    const objPART_ITEM* GetItem(int32_t i) const
    {
        return partTable && i >= 0 && i < partTable->items.Count() ? &partTable->items[i] : nullptr;
    }

    dsSTRING name;
    uint32_t flags = 0;
    m3dOBJECT* root = nullptr;
    objPART_TABLE* partTable = nullptr;
    int32_t secondCount = 0;
    dsSTRING secondName;
    objSKIN_DATA* skin = nullptr;
    uint32_t marker = 0;
    int32_t slot = -1;
    dsSTRING propertyText;
    m3dBOX bounds{};                          // local bounds of the tree (unscaled)
    objMATRIX_TABLE* matrixTable = nullptr;   // owned; one matrix per object
};
