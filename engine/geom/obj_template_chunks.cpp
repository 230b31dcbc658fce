// The template file's table chunks: readers and writers of the material,
// object-track, level-of-detail, matrix and collision-mesh tables, and the
// default material-query hook.
#include "engine/geom/obj_template_chunks.h"

#include <utility>

#include "engine/col/cdt_mesh.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"

// --- objTEMPLATE_MATERIAL ------------------------------------------------------------------

void objTEMPLATE_MATERIAL::UpdateDerived()
{
    int32_t used = markers.Count();
    while (used > 0 && markers[used - 1].frame <= 0 && markers[used - 1].name.IsEmpty())
        --used;
    markers.Truncate(used);
}

bool objTEMPLATE_MATERIAL::HasInvertedBox() const
{
    return box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z;
}

bool objReadTemplateMaterial(fioFILE&, objTEMPLATE_MATERIAL&) { return true; }
void objWriteTemplateMaterial(fioFILE&, const objTEMPLATE_MATERIAL&) {}

void objMaterialNeeds(const m3dOBJECT*, const m3dGEOM_PART*, bool& needsA, bool& needsB)
{
    needsA = false;
    needsB = false;
}

objMATERIAL_CLASS objMaterialNeedsClassifier(const m3dOBJECT* object, const m3dGEOM_PART* part)
{
    bool needsA = false, needsB = false;
    objMaterialNeeds(object, part, needsA, needsB);
    objMATERIAL_CLASS result;
    result.reducedPalette = needsA ? 1 : 0;
    result.strictMaterial = needsB ? 1 : 0;
    return result;
}

void objInstallMaterialNeeds() { objSetMaterialClassifier(objMaterialNeedsClassifier); }

// --- objTEMPLATE ---------------------------------------------------------------------------

bool objTEMPLATE::ReadMaterialTable(fioFILE&) { return true; }
bool objTEMPLATE::ReadObjectTracks(fioFILE&) { return true; }
bool objTEMPLATE::ReadLodTable(fioFILE&) { return true; }
bool objTEMPLATE::ReadMatrixTable(fioFILE&) { return true; }
bool objTEMPLATE::ReadCollisionMeshes(fioFILE&) { return true; }
bool objTEMPLATE::SkipLegacyBounds(fioFILE&) { return true; }
bool objTEMPLATE::SkipChunk750(fioFILE&) { return true; }
void objTEMPLATE::WriteMaterialTable(fioFILE&) const {}
void objTEMPLATE::WriteObjectTracks(fioFILE&) const {}
void objTEMPLATE::WriteLodTable(fioFILE&) const {}
void objTEMPLATE::WriteMatrixTable(fioFILE&) const {}
void objTEMPLATE::WriteCollisionMeshes(fioFILE&) const {}

void objTEMPLATE::SwapFileTables(objTEMPLATE& other) { std::swap(anim, other.anim); }

int32_t objTEMPLATE::GetMaterialCount() const { return anim ? anim->sequences.Count() : 0; }

objTEMPLATE_MATERIAL* objTEMPLATE::GetMaterial(int32_t i)
{
    return anim && i >= 0 && i < anim->sequences.Count() ? &anim->sequences[i] : nullptr;
}

int32_t objTEMPLATE::GetTrackCount() const { return anim ? anim->tracks.Count() : 0; }

objTRACK* objTEMPLATE::GetTrack(int32_t i)
{
    return anim && i >= 0 && i < anim->tracks.Count() ? &anim->tracks[i] : nullptr;
}

void objTEMPLATE::FreeCollisionMeshes()
{
    for (cdtMESH* mesh : collisionMeshes)
        delete mesh;
    collisionMeshes.Destroy();
}
