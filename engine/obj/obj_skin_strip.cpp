// The skin compound post-pass of a template: the objects whose parts went
// into compounds give up their geometry (the compounds keep theirs), and the
// test whether a template still needs the compound pass.
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_skin_utils.h"
#include "engine/obj/obj_template.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

constexpr const char* kKeepOriginals = "compound_skin_dont_delete_originals";

uint32_t gCompoundBytesReleased = 0;

// Whether another node of the object's tree is a view with a record of its
// own into the object's buffers: freeing them would leave it pointing at
// freed memory.
bool LendsToViews(m3dOBJECT* object)
{
    dsVECTOR<m3dOBJECT*> borrowers;
    object->CollectBorrowers(borrowers);
    return !borrowers.IsEmpty();
}

// Frees the node's geometry buffers (borrowed ones are only let go), clears
// its format flags and its source, and empties its parts' ranges.
void ReleaseSourceGeometry(m3dOBJECT* object)
{
    object->FreeInterleaved();
    object->FreeRawBuffer();
    object->FreeBoneIndices();
    object->FreeBoneWeights();
    object->FreeNormals();
    object->FreeFaces();
    object->FreePositions();
    for (int32_t i = 0; i < 5; ++i) {
        object->FreeTexCoordSet(i);
        object->FreeVec4Set(i);
    }
    for (int32_t j = 0; j < 3; ++j)
        object->FreeIntSet(j);
    object->ClearFormatFlags(~uint64_t(0));
    object->SetGeometrySource(nullptr);
    object->geom->vertexOffset = 0;
    if (!object->GetParts())
        return;
    object->UnshareFaceGroups();
    m3dGEOM_PARTS* parts = object->GetParts();
    for (int32_t i = 0; i < parts->count; ++i) {
        if (m3dGEOM_PART* part = parts->items[i]) {
            part->firstVertex = 0;
            part->vertexCount = 0;
            part->firstFace = 0;
            part->faceCount = 0;
        }
    }
}

}   // namespace

uint32_t objGetCompoundBytesReleased() { return gCompoundBytesReleased; }

void objResetCompoundBytesReleased() { gCompoundBytesReleased = 0; }

bool objTEMPLATE::HasCompoundSkin() const
{
    if (flags & objTPL_SKIN_COMPOUNDS_BUILT)
        return true;
    return m3dOBJECT::FindIf(root, [](const m3dOBJECT* o) { return (o->flags & m3dOBJ_SKIN_ALT) != 0; }) != nullptr;
}

int32_t objTEMPLATE::GetCompoundSourceSize() const
{
    int32_t size = 0;
    m3dOBJECT::Walk(root, [&size](const m3dOBJECT* o) {
        if (o->flags & m3dOBJ_PARTS_IN_COMPOUNDS)
            size += o->GetDataSize();
        return true;
    });
    return size;
}

void objTEMPLATE::StripCompoundSources()
{
    if (!root || affixes.Contains(kKeepOriginals))
        return;
    const int32_t before = GetCompoundSourceSize();
    const bool exact = UsesExactCollision(nullptr, nullptr);
    dsVECTOR<m3dMATR> matrices;
    if (exact)
        ComputeTemplateMatrices(matrices);
    dsVECTOR<m3dOBJECT*> objects;
    m3dOBJECT::CollectTree(root, objects);
    for (m3dOBJECT* o : objects) {
        if (!(o->flags & m3dOBJ_PARTS_IN_COMPOUNDS) || !o->geom)
            continue;
        if (exact) {
            const m3dMATR* matrix =
                o->nodeIndex >= 0 && o->nodeIndex < matrices.Count() ? &matrices[o->nodeIndex] : nullptr;
            if (UsesExactCollision(o, matrix))
                continue;
        }
        if (dsTestNameAgainstString(o->properties, kKeepOriginals, false) || LendsToViews(o))
            continue;
        ReleaseSourceGeometry(o);
    }
    gCompoundBytesReleased += uint32_t(before - GetCompoundSourceSize());
}
