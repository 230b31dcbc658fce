// The template file's table chunks: readers and writers of the material,
// object-track, level-of-detail, matrix and collision-mesh tables.
#include "engine/geom/obj_template_chunks.h"

#include <cstring>
#include <utility>

#include "engine/colgeom/cdt_mesh.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_template.h"

namespace {

// Object flags the track table reads and writes: the hiding bits of the
// second flag word keep a track's visibility off the object; the
// transparency bit follows the opacity set from it.
constexpr uint32_t kTchHidingFlags = 0x1C;
constexpr uint32_t kTchTransparentFlag = 0x400;
// The box record version of chunk 775 and the record sizes of a chunk 760:
// two oriented boxes {version, four vectors} around a sphere {version,
// centre, radius}.
constexpr uint32_t kTchBoxVersion = 1;
constexpr int32_t kTchLegacyEntryBytes = (4 + 48) + (4 + 16) + (4 + 48);
// The smallest 788 slot entry: slot byte, value, empty name.
constexpr int32_t kTchSlotEntryBytes = 1 + 4 + 4;

bool TchReadI32(fioFILE& file, int32_t& value) { return file.Read(&value, 4, 4) == 4 && !file.HasError(); }
bool TchReadF32(fioFILE& file, float& value) { return file.Read(&value, 4, 4) == 4 && !file.HasError(); }
bool TchReadU16(fioFILE& file, uint16_t& value) { return file.Read(&value, 2, 2) == 2 && !file.HasError(); }
bool TchReadU8(fioFILE& file, uint8_t& value) { return file.Read(&value, 1, 1) == 1 && !file.HasError(); }

void TchWriteI32(fioFILE& file, int32_t value) { file.WriteSwapped(&value, 4, 4); }
void TchWriteF32(fioFILE& file, float value) { file.WriteSwapped(&value, 4, 4); }

// A chunk whose list lies partly after its recorded end (the end marker of
// the writers that close the chunk first): the file moves to the chunk's
// end when the reading stopped short of it, and stays where it is when the
// reading went past it by that end marker's header. Reading further past it
// took in what follows the chunk: that fails (read error set).
bool TchLeaveChunk(fioFILE& file, const fioCHUNK& chunk)
{
    if (file.HasError())
        return false;
    if (file.HasSizelessChunks())
        return true;
    if (file.GetPosition() > int64_t(chunk.end) + file.GetChunkHeaderBytes())
        return objChunkFail(file);
    if (file.GetPosition() < chunk.end)
        file.SetPosition(chunk.end);
    return !file.HasError();
}

bool TchReadEndMarker(fioFILE& file)
{
    fioCHUNK marker;
    if (!objChunkReadHeader(file, marker) || marker.id != fioCHUNK_END_ID)
        return objChunkFail(file);
    return true;
}

// A chunk holding one 32-bit value.
void TchWriteValueChunk(fioFILE& file, uint16_t id, const void* value)
{
    fioCHUNK chunk;
    file.BeginChunk(id, &chunk);
    file.WriteSwapped(value, 4, 4);
    file.EndChunk(&chunk);
}

// Chunk 788: the used slots in slot order.
bool TchReadSlots(fioFILE& file, const fioCHUNK& chunk, objTEMPLATE_MATERIAL& material)
{
    int32_t count = 0;
    if (!TchReadI32(file, count) || count < 0 || count > objANIM_MARKER_SLOTS ||
        int64_t(count) * kTchSlotEntryBytes > fioChunkRoom(file, chunk))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t slot = 0;
        int32_t value = 0;
        dsSTRING texture;
        if (!TchReadU8(file, slot) || !TchReadI32(file, value) || !file.ReadString(texture))
            return false;
        // A slot number past the last slot is bad data, not a slot to grow.
        if (slot >= objANIM_MARKER_SLOTS)
            return false;
        material.SetMarker(slot, value, texture.CStr());
    }
    return true;
}

// Chunk 777: one value per slot from slot 0; a positive one sets the slot
// with an empty name.
bool TchReadSlotValues(fioFILE& file, const fioCHUNK& chunk, objTEMPLATE_MATERIAL& material)
{
    int32_t count = 0;
    if (!TchReadI32(file, count) || count < 0 || count > objANIM_MARKER_SLOTS ||
        int64_t(count) * 4 > fioChunkRoom(file, chunk))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t value = 0;
        if (!TchReadI32(file, value))
            return false;
        if (value > 0)
            material.SetMarker(i, value, "");
    }
    return true;
}

bool TchReadBox(fioFILE& file, objTEMPLATE_MATERIAL& material)
{
    int32_t version = 0;
    float corners[6];
    if (!TchReadI32(file, version) || uint32_t(version) != kTchBoxVersion || file.Read(corners, 24, 4) != 24 ||
        file.HasError())
        return false;
    material.box.min = m3dV{corners[0], corners[1], corners[2]};
    material.box.max = m3dV{corners[3], corners[4], corners[5]};
    return true;
}

// The content of a material's sub-chunk: 1 read, 0 unknown (passed over),
// -1 bad.
int TchReadMaterialPart(fioFILE& file, const fioCHUNK& chunk, objTEMPLATE_MATERIAL& material)
{
    switch (chunk.id) {
    case objCHUNK_MTL_NAME: {
        // A name longer than the record keeps is cut.
        char name[objTPL_MTL_NAME_MAX + 1];
        if (file.GetBytesLeft() < 1)
            return -1;
        file.ReadCString(name, int32_t(sizeof(name)));
        material.name = dsSTRING(name);
        return file.HasError() ? -1 : 1;
    }
    case objCHUNK_MTL_START_FRAME: return TchReadF32(file, material.startFrame) ? 1 : -1;
    case objCHUNK_MTL_END_FRAME: return TchReadF32(file, material.endFrame) ? 1 : -1;
    case objCHUNK_MTL_VALUE_0: return TchReadI32(file, material.values[0]) ? 1 : -1;
    case objCHUNK_MTL_VALUE_1: return TchReadI32(file, material.values[1]) ? 1 : -1;
    case objCHUNK_MTL_VALUE_2: return TchReadI32(file, material.values[2]) ? 1 : -1;
    case objCHUNK_MTL_SLOTS: return TchReadSlots(file, chunk, material) ? 1 : -1;
    case objCHUNK_MTL_SLOT_VALUES: return TchReadSlotValues(file, chunk, material) ? 1 : -1;
    case objCHUNK_MTL_BOX: return TchReadBox(file, material) ? 1 : -1;
    default: return 0;
    }
}

// Object opacity from a track's visibility: the alpha of the object's
// constant colour (value x 255; within 0.002 of 1 counts as opaque) and the
// transparency bit of its second flag word.
void TchSetObjectOpacity(m3dOBJECT& object, float value)
{
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;   // NaN as 0
    uint32_t alpha = uint32_t(clamped * 255.0f);
    if (alpha == 254 && clamped > 0.998f)
        alpha = 255;
    if (object.geom)
        object.geom->constantColor = (object.geom->constantColor & 0x00FFFFFFu) | (alpha << 24);
    if (alpha < 255)
        object.flags64[1] |= kTchTransparentFlag;
    else
        object.flags64[1] &= ~kTchTransparentFlag;
}

}   // namespace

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

bool objReadTemplateMaterial(fioFILE& file, objTEMPLATE_MATERIAL& material)
{
    fioCHUNK chunk;
    if (!objChunkPeek(file, objCHUNK_MATERIAL, chunk))
        return objChunkFail(file);
    // The record is read afresh: what the file leaves out stays empty.
    const objTEMPLATE_ANIM* table = material.table;
    material = objTEMPLATE_MATERIAL();
    material.table = table;
    if (!fioReadChunkList(file, [&](const fioCHUNK& part) { return TchReadMaterialPart(file, part, material); }))
        return false;
    return TchLeaveChunk(file, chunk);
}

void objWriteTemplateMaterial(fioFILE& file, const objTEMPLATE_MATERIAL& material)
{
    fioCHUNK record, chunk;
    file.BeginChunk(objCHUNK_MATERIAL, &record);
    file.BeginChunk(objCHUNK_MTL_NAME, &chunk);
    file.WriteCString(material.name.CStr());
    file.EndChunk(&chunk);
    TchWriteValueChunk(file, objCHUNK_MTL_START_FRAME, &material.startFrame);
    TchWriteValueChunk(file, objCHUNK_MTL_END_FRAME, &material.endFrame);
    TchWriteValueChunk(file, objCHUNK_MTL_VALUE_2, &material.values[2]);
    TchWriteValueChunk(file, objCHUNK_MTL_VALUE_0, &material.values[0]);
    TchWriteValueChunk(file, objCHUNK_MTL_VALUE_1, &material.values[1]);

    file.BeginChunk(objCHUNK_MTL_SLOTS, &chunk);
    const int32_t slots =
        material.markers.Count() < objANIM_MARKER_SLOTS ? material.markers.Count() : objANIM_MARKER_SLOTS;
    int32_t used = 0;
    for (int32_t i = 0; i < slots; ++i)
        if (material.markers[i].frame > 0 || !material.markers[i].name.IsEmpty())
            ++used;
    TchWriteI32(file, used);
    for (int32_t i = 0; i < slots; ++i) {
        const objANIM_MARKER& marker = material.markers[i];
        if (marker.frame <= 0 && marker.name.IsEmpty())
            continue;
        file.WriteU8(i);
        TchWriteI32(file, marker.frame);
        fioWriteString(&file, marker.name);
    }
    file.EndChunk(&chunk);

    file.BeginChunk(objCHUNK_MTL_BOX, &chunk);
    TchWriteI32(file, int32_t(kTchBoxVersion));
    const float corners[6] = {material.box.min.x, material.box.min.y, material.box.min.z,
                              material.box.max.x, material.box.max.y, material.box.max.z};
    file.WriteSwapped(corners, 24, 4);
    file.EndChunk(&chunk);
    file.WriteEndChunk();
    file.EndChunk(&record);
}

void objApplyTrackRecord(objTRACK& track, m3dOBJECT* object)
{
    if (!object)
        return;
    if ((track.flags & objTRACK_VIS) && !(object->flags64[1] & kTchHidingFlags))
        TchSetObjectOpacity(*object, track.visibility);
    if (!(track.flags & objTRACK_CONSTANT)) {
        const m3dMATR& local = object->GetLocal();
        track.pos = m3dV{local.m[3][0], local.m[3][1], local.m[3][2]};
        track.rot.SetFromMatrix(local);
        local.GetScale(track.scale.x, track.scale.y, track.scale.z);
        track.flags |= objTRACK_CONSTANT;
    }
}

// --- objTEMPLATE: readers ------------------------------------------------------------------

bool objTEMPLATE::ReadMaterialTable(fioFILE& file)
{
    fioCHUNK chunk;
    if (!objChunkPeek(file, objCHUNK_MATERIALS, chunk))
        return !file.HasError();
    int32_t count = 0;
    // Every material takes at least its 765 header and its end marker.
    if (!TchReadI32(file, count) || count < 0 ||
        int64_t(count) * 2 * file.GetChunkHeaderBytes() > fioChunkRoom(file, chunk))
        return objChunkFail(file);
    if (!anim)
        anim = new objTEMPLATE_ANIM;
    anim->sequences.Resize(count);
    for (int32_t i = 0; i < count; ++i) {
        objTEMPLATE_MATERIAL& material = anim->sequences[i];
        if (!objReadTemplateMaterial(file, material))
            return false;
        material.UpdateDerived();
        material.table = anim;
        if (material.HasInvertedBox())
            flags |= objTPL_NO_BOUNDS;
    }
    // The table's end marker follows its last material.
    return TchReadEndMarker(file) && TchLeaveChunk(file, chunk);
}

bool objTEMPLATE::ReadObjectTracks(fioFILE& file)
{
    fioCHUNK chunk;
    if (!objChunkPeek(file, objCHUNK_ANIM, chunk))
        return !file.HasError();
    if (!objReadTrackChunk(file, chunk, this, nullptr))
        return objChunkFail(file);
    return objChunkFinish(file, chunk);
}

bool objTEMPLATE::ReadLodTable(fioFILE& file)
{
    fioCHUNK chunk;
    if (!objChunkPeek(file, objCHUNK_LOD_TABLE, chunk)) {
        if (file.HasError())
            return false;
        BuildLodTable();
        return true;
    }
    uint16_t count = 0;
    if (!TchReadU16(file, count) || int64_t(count) * 4 > fioChunkRoom(file, chunk))
        return objChunkFail(file);
    dsVECTOR<objLOD_ITEM> table;
    table.Resize(count);
    for (objLOD_ITEM& item : table)
        if (!TchReadU16(file, item.objIndex) || !TchReadU8(file, item.level) || !TchReadU8(file, item.persists))
            return objChunkFail(file);
    lodList = std::move(table);
    return objChunkFinish(file, chunk);
}

bool objTEMPLATE::ReadMatrixTable(fioFILE& file) { return objReadMatrixTableChunks(file, *this); }

namespace {

// One record 783: the fields in file order. Data whose byte count is
// negative or runs past the record are stepped over and not kept, so the
// shape is rebuilt (the record's fields stay).
bool TchReadCollisionMesh(fioFILE& file, const fioCHUNK& entry, cdtMESH& mesh)
{
    int32_t count = 0;
    for (float& v : mesh.vertexSum)
        v = 0.0f;
    bool read = TchReadI32(file, mesh.faceCount) && TchReadI32(file, mesh.vertexCount);
    for (float& v : mesh.vertexSum)
        read = read && TchReadF32(file, v);
    read = read && TchReadU16(file, mesh.nodeIndex);
    for (float& v : mesh.info)
        read = read && TchReadF32(file, v);
    read = read && TchReadI32(file, count);
    if (!read)
        return false;
    if (count <= 0 || int64_t(count) > fioChunkRoom(file, entry))
        return true;
    mesh.bytes.Resize(count);
    return file.Read(mesh.bytes.Data(), count, 1) == count && !file.HasError();
}

}   // namespace

bool objTEMPLATE::ReadCollisionMeshes(fioFILE& file)
{
    fioCHUNK chunk;
    if (!objChunkPeek(file, objCHUNK_COLLISION_LIST, chunk))
        return !file.HasError();
    // A mesh is kept as its chunk's bytes, which a file without chunk sizes
    // does not give.
    int32_t count = 0;
    if (file.HasSizelessChunks() || !TchReadI32(file, count) || count < 0 ||
        int64_t(count) * file.GetChunkHeaderBytes() > fioChunkRoom(file, chunk))
        return objChunkFail(file);
    FreeCollisionMeshes();
    for (int32_t i = 0; i < count; ++i) {
        fioCHUNK entry;
        if (!objChunkPeek(file, objCHUNK_COLLISION_MESH, entry) || entry.end > chunk.end)
            return objChunkFail(file);
        cdtMESH* mesh = new cdtMESH;
        collisionMeshes.Push(mesh);
        if (!TchReadCollisionMesh(file, entry, *mesh))
            return objChunkFail(file);
        if (!objChunkFinish(file, entry))
            return false;
    }
    return objChunkFinish(file, chunk);
}

bool objTEMPLATE::SkipLegacyBounds(fioFILE& file)
{
    fioCHUNK chunk;
    if (!objChunkPeek(file, objCHUNK_LEGACY_BOUNDS, chunk))
        return !file.HasError();
    int32_t count = 0;
    if (!TchReadI32(file, count) || count != GetMaterialCount())
        return objChunkFail(file);
    if (count > 0)
        bounds.Reset();
    for (int32_t i = 0; i < count; ++i) {
        fioCHUNK entry;
        uint8_t skipped[kTchLegacyEntryBytes];
        if (!objChunkPeek(file, objCHUNK_LEGACY_BOUNDS_ENTRY, entry) ||
            file.Read(skipped, kTchLegacyEntryBytes, 4) != kTchLegacyEntryBytes || !objChunkFinish(file, entry))
            return objChunkFail(file);
    }
    return objChunkFinish(file, chunk);
}

bool objTEMPLATE::SkipChunk750(fioFILE& file)
{
    fioCHUNK chunk;
    if (!objChunkPeek(file, objCHUNK_750, chunk))
        return !file.HasError();
    return fioSkipListChunk(file, chunk);
}

// --- objTEMPLATE: writers ------------------------------------------------------------------

void objTEMPLATE::WriteMaterialTable(fioFILE& file) const
{
    fioCHUNK chunk;
    file.BeginChunk(objCHUNK_MATERIALS, &chunk);
    const int32_t count = GetMaterialCount();
    TchWriteI32(file, count);
    for (int32_t i = 0; i < count; ++i)
        objWriteTemplateMaterial(file, anim->sequences[i]);
    file.EndChunk(&chunk);
    file.WriteEndChunk();
}

void objTEMPLATE::WriteObjectTracks(fioFILE& file) const
{
    fioCHUNK table;
    file.BeginChunk(objCHUNK_ANIM, &table);
    const int32_t count = GetTrackCount();
    TchWriteI32(file, count);
    for (int32_t i = 0; i < count; ++i) {
        fioCHUNK record;
        file.BeginChunk(objCHUNK_TRACK, &record);
        TchWriteI32(file, 0);
        anim->tracks[i].Write(file);
        file.EndChunk(&record);
        // The record's end marker follows the record.
        file.WriteEndChunk();
    }
    file.EndChunk(&table);
}

void objTEMPLATE::WriteLodTable(fioFILE& file) const
{
    if (lodList.IsEmpty())
        return;
    fioCHUNK chunk;
    file.BeginChunk(objCHUNK_LOD_TABLE, &chunk);
    // The count is 16 bits: a longer table keeps its first 65535 entries.
    const int32_t count = lodList.Count() < 0xFFFF ? lodList.Count() : 0xFFFF;
    file.WriteU16(count);
    for (int32_t i = 0; i < count; ++i) {
        file.WriteU16(lodList[i].objIndex);
        file.WriteU8(lodList[i].level);
        file.WriteU8(lodList[i].persists);
    }
    file.EndChunk(&chunk);
}

void objTEMPLATE::WriteMatrixTable(fioFILE& file) const { objWriteMatrixTableChunk(file, *this); }

void objTEMPLATE::WriteCollisionMeshes(fioFILE& file) const
{
    if (collisionMeshes.IsEmpty())
        return;
    fioCHUNK chunk;
    file.BeginChunk(objCHUNK_COLLISION_LIST, &chunk);
    TchWriteI32(file, collisionMeshes.Count());
    for (const cdtMESH* mesh : collisionMeshes) {
        fioCHUNK entry;
        file.BeginChunk(objCHUNK_COLLISION_MESH, &entry);
        const cdtMESH empty;
        const cdtMESH& m = mesh ? *mesh : empty;
        TchWriteI32(file, m.faceCount);
        TchWriteI32(file, m.vertexCount);
        for (float v : m.vertexSum)
            TchWriteF32(file, v);
        file.WriteU16(m.nodeIndex);
        for (float v : m.info)
            TchWriteF32(file, v);
        TchWriteI32(file, m.bytes.Count());
        if (!m.bytes.IsEmpty())
            file.Write(m.bytes.Data(), m.bytes.Count());
        file.EndChunk(&entry);
    }
    file.EndChunk(&chunk);
}

// --- objTEMPLATE: the tables ---------------------------------------------------------------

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
