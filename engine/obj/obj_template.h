// objTEMPLATE: a template of the level (the object tree that instances
// place) with its part table and skin data.
//
// The least the memory statistics need: the fields they read and the part
// table's size estimate. The object library completes the template in
// place. The root object belongs to whoever built the template.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class m3dOBJECT;

// Template flag word.
inline constexpr uint32_t objTPL_IN_SCENE = 0x400;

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
    objTEMPLATE(const objTEMPLATE&) = delete;
    objTEMPLATE& operator=(const objTEMPLATE&) = delete;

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
};
