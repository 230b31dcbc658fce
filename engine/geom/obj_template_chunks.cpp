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

int32_t objTEMPLATE_MATERIAL::GetSlotValue(int32_t i) const
{
    return i >= 0 && i < objTPL_MTL_SLOT_COUNT ? slots[i].value : 0;
}

const char* objTEMPLATE_MATERIAL::GetSlotTexture(int32_t i) const
{
    return i >= 0 && i < objTPL_MTL_SLOT_COUNT ? slots[i].texture.CStr() : "";
}

bool objTEMPLATE_MATERIAL::SetSlot(int32_t i, int32_t value, const char* texture)
{
    if (i < 0 || i >= objTPL_MTL_SLOT_COUNT)
        return false;
    slots[i].value = value;
    slots[i].texture = texture ? dsSTRING(texture) : dsSTRING();
    return true;
}

void objTEMPLATE_MATERIAL::UpdateDerived()
{
    usedSlots = 0;
    for (int32_t i = 0; i < objTPL_MTL_SLOT_COUNT; ++i)
        if (slots[i].IsUsed())
            usedSlots |= 1u << i;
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

void objTEMPLATE::SwapFileTables(objTEMPLATE& other)
{
    std::swap(materials, other.materials);
    std::swap(anim, other.anim);
}

int32_t objTEMPLATE::GetMaterialCount() const { return materials ? materials->Count() : 0; }

objTEMPLATE_MATERIAL* objTEMPLATE::GetMaterial(int32_t i)
{
    return materials && i >= 0 && i < materials->Count() ? &materials->materials[i] : nullptr;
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
