// The crate of phys_asset_fixture.h as a template's nodes, for the tests
// that make breakable objects from a template.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_template.h"

namespace phystest {

// Gives the template a root "crate" over `pieces` nodes "piece_0",
// "piece_1", ... and "lamp", numbered, and the asset bytes as its "hkxData"
// block; the pieces listed in `marked` carry the properties text. The
// template owns the nodes and the block list.
inline void FillCrateTemplate(objTEMPLATE& tpl, int32_t pieces, const std::vector<uint8_t>& bytes,
                              const std::vector<int32_t>& marked = {}, const char* text = "")
{
    m3dOBJECT* root = new m3dOBJECT();
    root->SetName("crate");
    for (int32_t i = 0; i < pieces; ++i) {
        m3dOBJECT* piece = new m3dOBJECT();
        piece->SetName(("piece_" + std::to_string(i)).c_str());
        if (std::find(marked.begin(), marked.end(), i) != marked.end())
            piece->properties = dsSTRING(text);
        root->AddChild(piece);
    }
    m3dOBJECT* lamp = new m3dOBJECT();
    lamp->SetName("lamp");
    root->AddChild(lamp);
    m3dOBJECT::Renumber(root, 0);
    tpl.root = root;
    tpl.blobList = new objTPL_BLOB_LIST;
    tpl.blobList->AddCopy("hkxData", bytes.data(), int32_t(bytes.size()));
}

}   // namespace phystest
