// objINSTANCE: a placed instance of a template, with its own object tree.
//
// The least the memory statistics need: the fields they read and Update,
// which brings the world matrices of the instance's tree up to date from
// its placement after the placement or a local matrix changed (MarkDirty).
// The collision subsystem completes the instance in place.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"

class m3dOBJECT;
class objTEMPLATE;

class objINSTANCE {
public:
    objINSTANCE() { placement.SetIdentity(); }
    objINSTANCE(const objINSTANCE&) = delete;
    objINSTANCE& operator=(const objINSTANCE&) = delete;

    void MarkDirty() { m_dirty = true; }
    // Recomputes the out-of-date derived data: every object's world matrix
    // is its local matrix times its parent's world (the placement for the
    // root). Nothing happens while the data is up to date.
    void Update(uint32_t flags);

    dsSTRING name;
    objTEMPLATE* tpl = nullptr;
    m3dOBJECT* root = nullptr;
    dsSTRING strings[3];
    bool hasFirstBlock = false;
    int32_t countField = 0;
    bool hasSecondBlock = false;
    m3dMATR placement;

private:
    bool m_dirty = true;
};
