/*
 * Turns static light records and their caster objects into a byte stream and back. Reader and
 * writer walk the fields in the same order, so a change of layout has to be made in both, together
 * with the version number. Reading checks signature, version and record count, then fills one heap
 * record after another; any failure destroys them all. Writing first checks that the parallel
 * lists of each record agree, since the stream stores just one count per caster list.
 */
#include "engine/render/gsr_shadow_cache.h"

#include "engine/fio/fio_file.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_object_record.h"

#include <algorithm>
#include <cstring>

namespace {

// The least bytes a caster takes in the file: an object record's chunk
// header and the end marker after it.
constexpr int32_t kMinObjectBytes = 12;
constexpr int32_t kMaskBytes = 32;
// Position 12, direction 12, then range, cone angle, kind, name length and dynamic flag at 4 each
// make 44; the two caster counts add 8.
constexpr int32_t kMinRecordBytes = 52;

// The value is assigned only after a full read, so a failed read leaves the caller's variable as
// it was.
bool ReadI32(fioFILE& file, int32_t& value)
{
    int32_t read = 0;
    if (file.Read(&read, 4, 4) != 4 || file.HasError())
        return false;
    value = read;
    return true;
}

bool ReadF32(fioFILE& file, float& value)
{
    float read = 0.0f;
    if (file.Read(&read, 4, 4) != 4 || file.HasError())
        return false;
    value = read;
    return true;
}

bool ReadV(fioFILE& file, m3dV& v) { return ReadF32(file, v.x) && ReadF32(file, v.y) && ReadF32(file, v.z); }

// A count of items of at least minBytes each that the rest of the file can hold.
bool ReadCount(fioFILE& file, int32_t minBytes, int32_t& count)
{
    // Dividing the bytes left, rather than multiplying the count, cannot overflow: with 100 bytes
    // left and 12 per item, 8 passes and 9 fails. Callers can then reserve memory for the count.
    return ReadI32(file, count) && count >= 0 && count <= file.GetBytesLeft() / minBytes;
}

// A name of length L, its first 63 characters kept.
bool ReadName(fioFILE& file, char (&name)[gsSM_NAME_SIZE])
{
    int32_t length = 0;
    if (!ReadI32(file, length) || length < 0 || length > file.GetBytesLeft())
        return false;
    std::memset(name, 0, sizeof name);
    const int32_t kept = std::min(length, gsSM_NAME_SIZE - 1);
    if (file.Read(name, kept) != kept || file.HasError())
        return false;
    name[kept] = 0;
    // The tail of a long name must be skipped or the next field would start inside it: length 70
    // keeps 63 characters and passes over 7.
    if (length > kept)
        file.Seek(length - kept, 0);
    return !file.HasError();
}

// One caster object under the name "shadow_map".
m3dOBJECT* ReadCaster(fioFILE& file, objNODE_TABLE* table)
{
    objOBJECT_READ_ARGS args;
    args.table = table;
    m3dOBJECT* object = objReadObject(file, args);
    if (!object)
        return nullptr;
    // No record holds the object yet, so it has to be deleted here on failure.
    if (file.HasError() || !object->SetName("shadow_map")) {
        m3dOBJECT::DeleteTree(object);
        return nullptr;
    }
    return object;
}

// The faces carry no count of their own; count is the number of casters already read for the list.
bool ReadFaces(fioFILE& file, int32_t count, dsVECTOR<uint8_t>& faces)
{
    faces.Resize(count);
    if (count > 0 && (file.Read(faces.Data(), count) != count || file.HasError()))
        return false;
    for (uint8_t face : faces) {
        if (face > gsSM_MAX_FACE)
            return false;
    }
    return true;
}

bool ReadMasks(fioFILE& file, int32_t count, dsVECTOR<gsSM_DOMAIN_MASK>& masks)
{
    // The caster count was bounded at 12 or 17 bytes each, but a mask takes 32, so the size is
    // checked again before the resize.
    if (count > file.GetBytesLeft() / kMaskBytes)
        return false;
    masks.Resize(count);
    for (gsSM_DOMAIN_MASK& mask : masks) {
        if (file.Read(mask.words, kMaskBytes, 4) != kMaskBytes || file.HasError())
            return false;
    }
    return true;
}

// Casters go into the record as soon as they are read. On failure the record is left partly
// filled, and the caller has to destroy it to free them.
bool ReadRecord(fioFILE& file, objNODE_TABLE* table, gsSM_STATIC_LIGHT& record)
{
    if (!ReadV(file, record.position) || !ReadV(file, record.direction) || !ReadF32(file, record.range) ||
        !ReadF32(file, record.coneAngle) || !ReadI32(file, record.kind) || !ReadName(file, record.name) ||
        !ReadI32(file, record.dynamicFlag))
        return false;

    int32_t opaqueCount = 0;
    if (!ReadCount(file, kMinObjectBytes, opaqueCount))
        return false;
    record.opaque.objects.Reserve(opaqueCount);
    for (int32_t i = 0; i < opaqueCount; ++i) {
        m3dOBJECT* object = ReadCaster(file, table);
        if (!object)
            return false;
        record.opaque.objects.Push(object);
    }

    int32_t transholeCount = 0;
    // The 5 extra bytes are the texture name's length (4) and the alpha-test byte (1), so a
    // transhole caster takes at least 17.
    if (!ReadCount(file, kMinObjectBytes + 5, transholeCount))
        return false;
    record.transhole.objects.Reserve(transholeCount);
    record.transhole.textures.Reserve(transholeCount);
    for (int32_t i = 0; i < transholeCount; ++i) {
        dsSTRING texture;
        int32_t alphaTest = 0;
        if (!file.ReadString(texture) || !file.ReadU8(alphaTest))
            return false;
        m3dOBJECT* object = ReadCaster(file, table);
        if (!object)
            return false;
        // The byte is in the stream even for an object without geometry; it is then read and
        // dropped, which keeps the following fields in place.
        if (object->geom)
            object->geom->alphaRefIncrement = uint8_t(alphaTest);
        record.transhole.objects.Push(object);
        record.transhole.textures.Push(texture);
    }

    // The answer depends on the light description, so that has to be read into the record before
    // this point.
    if (record.HasFaces() && (!ReadFaces(file, opaqueCount, record.opaque.faces) ||
                              !ReadFaces(file, transholeCount, record.transhole.faces)))
        return false;
    return ReadMasks(file, opaqueCount, record.opaque.domains) &&
           ReadMasks(file, transholeCount, record.transhole.domains);
}

void WriteI32(fioFILE& file, int32_t value) { file.WriteSwapped(&value, 4, 4); }
void WriteF32(fioFILE& file, float value) { file.WriteSwapped(&value, 4, 4); }
void WriteV(fioFILE& file, const m3dV& v)
{
    WriteF32(file, v.x);
    WriteF32(file, v.y);
    WriteF32(file, v.z);
}

// The lists are written at their own lengths but read back at the object count. With 3 objects and
// 2 masks the reader would take 96 bytes where 64 were written, and everything after would shift.
bool ListIsWhole(const gsSM_STATIC_LIGHT& record, const gsSM_CASTER_LIST& list, bool transhole)
{
    const int32_t n = list.objects.Count();
    return list.domains.Count() == n && (!record.HasFaces() || list.faces.Count() == n) &&
           (!transhole || list.textures.Count() == n);
}

void WriteMasks(fioFILE& file, const dsVECTOR<gsSM_DOMAIN_MASK>& masks)
{
    for (const gsSM_DOMAIN_MASK& mask : masks)
        file.WriteSwapped(mask.words, kMaskBytes, 4);
}

}   // namespace

gsSM_CACHE_READ gsSmReadCache(fioFILE& file, const uint8_t* signature, objNODE_TABLE* table,
                              dsVECTOR<gsSM_STATIC_LIGHT*>& records)
{
    // The caller's old records are freed even when the read then fails, so pointers into them end
    // here.
    gsSmDestroyRecords(records);
    uint8_t header[16];
    // A null signature stops before any byte is read. A file shorter than 16 bytes also counts as
    // another level's, not as bad data.
    if (!signature || file.Read(header, 16) != 16 || file.HasError() || std::memcmp(header, signature, 16) != 0)
        return gsSM_CACHE_READ::WRONG_LEVEL;
    int32_t version = 0;
    if (!ReadI32(file, version))
        return gsSM_CACHE_READ::BAD_DATA;
    if (version != gsSM_CACHE_VERSION)
        return gsSM_CACHE_READ::WRONG_VERSION;
    // A record takes at least its description (position, direction,
    // range, cone angle, kind, name length, dynamic flag) and two counts.
    int32_t count = 0;
    if (!ReadCount(file, kMinRecordBytes, count))
        return gsSM_CACHE_READ::BAD_DATA;
    records.Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        auto* record = new gsSM_STATIC_LIGHT();
        // Pushed before it is filled, so that the cleanup below also reaches a half-read record
        // and its casters.
        records.Push(record);
        if (!ReadRecord(file, table, *record)) {
            gsSmDestroyRecords(records);
            return gsSM_CACHE_READ::BAD_DATA;
        }
    }
    return gsSM_CACHE_READ::OK;
}

bool gsSmWriteCache(fioFILE& file, const uint8_t* signature, const dsVECTOR<gsSM_STATIC_LIGHT*>& records)
{
    // All records are checked before the first byte is written, so a mismatch leaves the file
    // untouched.
    for (const gsSM_STATIC_LIGHT* record : records) {
        if (!ListIsWhole(*record, record->opaque, false) || !ListIsWhole(*record, record->transhole, true))
            return false;
    }
    // Unlike the reader, this takes no null: signature has to point to 16 bytes.
    file.Write(signature, 16);
    WriteI32(file, gsSM_CACHE_VERSION);
    WriteI32(file, records.Count());
    for (const gsSM_STATIC_LIGHT* record : records) {
        WriteV(file, record->position);
        WriteV(file, record->direction);
        WriteF32(file, record->range);
        WriteF32(file, record->coneAngle);
        WriteI32(file, record->kind);
        // The length is capped at 63 and no terminator is written; the reader puts it back.
        const int32_t length = int32_t(strnlen(record->name, gsSM_NAME_SIZE - 1));
        WriteI32(file, length);
        file.Write(record->name, length);
        WriteI32(file, record->dynamicFlag);
        WriteI32(file, record->opaque.objects.Count());
        for (m3dOBJECT* object : record->opaque.objects)
            objWriteObject(file, object);
        WriteI32(file, record->transhole.objects.Count());
        for (int32_t i = 0; i < record->transhole.objects.Count(); ++i) {
            m3dOBJECT* object = record->transhole.objects[i];
            const dsSTRING& texture = record->transhole.textures[i];
            WriteI32(file, texture.Length());
            file.Write(texture.CStr(), texture.Length());
            // An object without geometry still writes a 0, since the reader expects the byte for
            // each transhole caster.
            file.WriteU8(object->geom ? object->geom->alphaRefIncrement : 0);
            objWriteObject(file, object);
        }
        if (record->HasFaces()) {
            file.WriteU8Array(record->opaque.faces.Data(), record->opaque.faces.Count());
            file.WriteU8Array(record->transhole.faces.Data(), record->transhole.faces.Count());
        }
        WriteMasks(file, record->opaque.domains);
        WriteMasks(file, record->transhole.domains);
    }
    // The single writes above are not checked one by one; the file's error state is asked once,
    // here.
    return !file.HasError();
}

void gsSmDestroyRecords(dsVECTOR<gsSM_STATIC_LIGHT*>& records)
{
    for (gsSM_STATIC_LIGHT* record : records)
        delete record;
    // The pointers dangle after the loop; clearing them makes a second call harmless.
    records.Clear();
}
