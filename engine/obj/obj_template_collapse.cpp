// The exporter's wrapper chain "root" / "SecondObj" / "ThirdObj" folded into
// the template's own nodes (objTEMPLATE::CollapseExportRoot).
#include <cstring>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"

namespace {

bool NamedExactly(const m3dOBJECT* o, const char* name) { return o && std::strcmp(o->GetName(), name) == 0; }

m3dMATR LocalOf(const m3dOBJECT* o)
{
    if (o->localMatrix)
        return *o->localMatrix;
    m3dMATR identity;
    identity.SetIdentity();
    return identity;
}

}   // namespace

void objTEMPLATE::CollapseExportRoot(int32_t reservedIndices)
{
    if (!m_ownsRoot || !NamedExactly(root, "root"))
        return;
    m3dOBJECT* second = root->firstChild;
    if (!NamedExactly(second, "SecondObj"))
        return;
    m3dOBJECT* third = second->firstChild;
    if (!NamedExactly(third, "ThirdObj"))
        return;
    if (!third->firstChild) {
        AdoptRoot(nullptr);
        return;
    }
    // The chain's transform from "ThirdObj" space into template space.
    m3dMATR chain;
    m3dMATR::Mul(LocalOf(third), LocalOf(second), chain);
    m3dMATR::Mul(chain, LocalOf(root), chain);
    const bool identity = chain.IsIdentity();
    m3dOBJECT* only = third->firstChild->nextSibling == third->firstChild ? third->firstChild : nullptr;
    if (only && (identity || only->nodeId == -1)) {
        if (!identity) {
            m3dMATR& local = only->AllocLocalMatrix();
            m3dMATR::Mul(local, chain, local);
        }
        // Taken out of the chain with its channel (nodeId) kept.
        m3dOBJECT::LinkToParent(only, nullptr);
        m3dOBJECT* old = root;
        root = only;
        m3dOBJECT::DeleteTree(old);
    } else {
        while (third->firstChild)
            m3dOBJECT::LinkToParent(third->firstChild, root);
        m3dOBJECT::LinkToParent(second, nullptr);
        m3dOBJECT::DeleteTree(second);
        root->AllocLocalMatrix() = chain;
    }
    // Consecutive node indices in the old index order, from the reserved
    // ones up.
    dsVECTOR<m3dOBJECT*> table;
    m3dOBJECT::BuildIndexTable(root, table);
    int32_t next = reservedIndices;
    for (int32_t i = reservedIndices < 0 ? 0 : reservedIndices; i < table.Count(); ++i)
        if (table[i])
            table[i]->nodeIndex = int16_t(next++);
}
