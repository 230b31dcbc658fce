/*
 * Stores a scene's live instances as a counted list of records and reads such a list back into
 * scene.instanceRecords. Both directions work on the current load file. Reading checks the count
 * against the bytes left, sizes the array once, then fills it record by record: fixed fields
 * first, then the optional chunks in ReadInstanceTail, then the override set. The optional chunks
 * are matched in sequence, so the writer has to emit them in the order in which the reader peeks.
 */
#include "engine/obj/obj_scene_instances.h"

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/geom/obj_export_text.h"
#include "engine/geom/obj_scene_overrides.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/ap_keep_alive.h"

namespace {

enum : uint16_t {
    kInstChunkAffixes = 443,
    kInstChunkGroup = 445,
    kInstChunkRecord = 441,
    kInstChunkSpare = 460,
};

// Longest name and affix texts a record keeps, terminator included.
constexpr int32_t kInstNameBytes = 128;
constexpr int32_t kInstAffixBytes = 1024;
// The loading screen is kept alive after every this many records.
constexpr int32_t kInstKeepAliveStep = 100;

// Reads one zero-terminated text of at most size bytes; size must not exceed the buffer,
// kInstAffixBytes. An empty text has to count as read, since the writer stores one in every
// record. On failure out keeps its old value.
bool InstReadText(fioFILE& file, dsSTRING& out, int32_t size)
{
    char buffer[kInstAffixBytes];
    if (file.ReadCString(buffer, size) <= 0 || file.HasError())
        return false;
    out = buffer;
    return true;
}

void InstWriteInt(fioFILE& file, int32_t value) { file.WriteSwapped(&value, 4, 4); }

// The chunks after the matrix, each only when it comes next: 444 (or the
// section as chunk 442), 445, 460, 443.
bool ReadInstanceTail(fioFILE& file, objSCENE& scene, objINSTANCE_RECORD& record)
{
    fioCHUNK c;
    if (objChunkPeek(file, objCHUNK_SCRIPT_INDEX, c)) {
        // If the index selects no section, record.script stays empty and the record is still good.
        int32_t index = -1;
        if (file.Read(&index, 4, 4) != 4 || !fioFinishListChunk(file, c))
            return fioFailList(file);
        // An index outside the table (a written record's -1 among them)
        // names no section.
        if (index >= 0 && index < scene.paramPool.Count())
            record.script = scene.paramPool.Get(index).section;
    } else {
        // A failed peek can mean another chunk or a read error; just the first may fall back to
        // the section text.
        if (file.HasError())
            return false;
        const dsSTRING sectionName = dsStrFormat("Instance %s script", record.keyName.CStr());
        objReadExportText(file, record.script, sectionName.CStr());
        if (file.HasError())
            return false;
    }
    if (objChunkPeek(file, kInstChunkGroup, c)) {
        // Written as a 4-byte 0xFFFF and read as a short: -1, no group.
        // Without chunk ends the rest of the int is read here too.
        int16_t group = -1;
        if (file.Read(&group, 2, 2) != 2)
            return fioFailList(file);
        // The value was written as four bytes but two were read. With chunk ends known,
        // fioFinishListChunk passes over the other two; without them they would be taken for the
        // next chunk's header.
        if (file.HasSizelessChunks()) {
            int16_t rest = 0;
            if (file.Read(&rest, 2, 2) != 2)
                return fioFailList(file);
        }
        if (!fioFinishListChunk(file, c))
            return false;
        record.group = group;
    }
    if (objChunkPeek(file, kInstChunkSpare, c)) {
        // The value is read to move past it and then dropped.
        int32_t spare = 0;
        if (file.Read(&spare, 4, 4) != 4 || !fioFinishListChunk(file, c))
            return fioFailList(file);
    }
    if (objChunkPeek(file, kInstChunkAffixes, c)) {
        if (!InstReadText(file, record.affixes, kInstAffixBytes) || !fioFinishListChunk(file, c))
            return fioFailList(file);
    } else {
        if (file.HasError())
            return false;
        // Needs record.script, so the section has to be read before this point. Records from
        // WriteInstanceRecord carry their affixes chunk even when the text is empty and do not get
        // here.
        record.affixes = record.script.GetStringDef("affixes", dsSTRING());
    }
    return !file.HasError();
}

bool ReadInstanceRecord(fioFILE& file, objSCENE& scene, objINSTANCE_RECORD& record)
{
    fioCHUNK c;
    if (!fioReadListHeader(file, c))
        return false;
    uint32_t magic = 0;
    // The id is tested first, so the magic is not read from a chunk of another kind.
    if (c.id != kInstChunkRecord || file.Read(&magic, 4, 4) != 4 || magic != objINSTANCE_RECORD_MAGIC)
        return fioFailList(file);
    // The fourth text must be consumed, or the matrix would be read from the wrong place.
    dsSTRING unused;
    if (!InstReadText(file, record.keyName, kInstNameBytes) ||
        !InstReadText(file, record.instanceName, kInstNameBytes) ||
        !InstReadText(file, record.thirdName, kInstNameBytes) || !InstReadText(file, unused, kInstNameBytes) ||
        file.Read(&record.matrix.m[0][0], 64, 4) != 64)
        return fioFailList(file);
    if (!ReadInstanceTail(file, scene, record) || !fioFinishListChunk(file, c))
        return false;
    record.flags |= objINSTR_READ;

    // Applied after the whole record has been read, so the file position is the same with or
    // without an entry. The key name, flags and group stay as read.
    if (objSCENE_OVERRIDES* overrides = objGetSceneOverrides())
        if (const objOVERRIDE_INSTANCE* entry = overrides->FindInstance(record.keyName.CStr())) {
            record.script = entry->params;
            record.affixes = entry->affixes;
            record.instanceName = entry->altName;
            record.thirdName = entry->templateName;
            record.matrix = entry->matrix;
        }
    return true;
}

void WriteInstanceRecord(fioFILE& file, objINSTANCE& instance)
{
    fioCHUNK record;
    file.BeginChunk(kInstChunkRecord, &record);
    file.WriteSwapped(&objINSTANCE_RECORD_MAGIC, 4, 4);
    file.WriteCString(instance.GetName().CStr());
    file.WriteCString(instance.GetAltName().CStr());
    file.WriteCString(instance.GetTemplateName().CStr());
    file.WriteCString("");
    // The placement with its scale: the instance keeps the scale apart
    // from its world matrix.
    m3dMATR matrix;
    instance.GetScaledMatrix(matrix);
    file.WriteSwapped(&matrix.m[0][0], 64, 4);

    fioCHUNK c;
    // An instance without parameters gets index -1, which reads back as an empty section;
    // otherwise its own section text takes the place of the index chunk.
    if (instance.GetParams().IsNull()) {
        file.BeginChunk(objCHUNK_SCRIPT_INDEX, &c);
        InstWriteInt(file, -1);
        file.EndChunk(&c);
    } else {
        objWriteExportText(file, instance.GetParams());
    }
    file.BeginChunk(kInstChunkGroup, &c);
    InstWriteInt(file, 0xFFFF);
    file.EndChunk(&c);
    file.BeginChunk(kInstChunkAffixes, &c);
    file.WriteCString(instance.GetPropertyText().CStr());
    file.EndChunk(&c);
    file.EndChunk(&record);
}

}   // namespace

bool objWriteInstances(objSCENE& scene)
{
    fioFILE* file = objGetLoadFile();
    // Having no current file counts as success, with nothing written.
    if (!file)
        return true;
    fioCHUNK list;
    file->BeginChunk(objCHUNK_INSTANCES, &list);
    // The count goes out ahead of the records, so it must equal the number of occupied slots the
    // loop below finds; the reader expects exactly that many.
    InstWriteInt(*file, scene.GetInstanceCount());
    for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot)
        if (objINSTANCE* instance = scene.GetInstance(slot))
            WriteInstanceRecord(*file, *instance);
    file->EndChunk(&list);
    file->WriteEndChunk();
    return true;
}

bool objReadInstances(objSCENE& scene)
{
    // Cleared before the first early return, so a scene without this chunk ends up with no records
    // rather than old ones.
    scene.instanceRecords.Clear();
    fioFILE* file = objGetLoadFile();
    fioCHUNK list;
    if (!file || !objChunkPeek(*file, objCHUNK_INSTANCES, list))
        return false;
    int32_t count = 0;
    if (file->Read(&count, 4, 4) != 4)
        return fioFailList(*file);
    // Every record takes at least its header, the magic, four terminators
    // and the matrix.
    const int64_t leastBytes = file->GetChunkHeaderBytes() + 4 + 4 + 64;
    if (count < 0 || int64_t(count) * leastBytes > file->GetBytesLeft())
        return fioFailList(*file);
    scene.instanceRecords.Resize(count);
    for (int32_t i = 0; i < count; ++i) {
        // Runs at records 100, 200 and so on, not at record 0.
        if (i > 0 && i % kInstKeepAliveStep == 0)
            apKeepAliveDuringLoad(-1.0f);
        if (!ReadInstanceRecord(*file, scene, scene.instanceRecords[i])) {
            // Only the records read stand for placements.
            scene.instanceRecords.Truncate(i);
            return false;
        }
    }
    // From here on a failure returns false but leaves the full set of records in the scene.
    if (!fioFinishListChunk(*file, list))
        return false;
    fioCHUNK end;
    if (!fioReadListHeader(*file, end) || end.id != fioCHUNK_END_ID)
        return fioFailList(*file);
    return true;
}
