/*
 * Saves a level's grass batches to the level's named data block and reads them back. The writer
 * emits tag, version, a types chunk and a batches chunk, and the reader takes the same fields in
 * the same order, so the two sides must change together. Reading fills only the batch headers and
 * notes where each batch's instance records start. The file then stays open in gOpen, and
 * grsStreamInstances fetches the records from it until grsReleaseBlock closes it.
 */
#include "engine/env/grass/grs_block.h"

#include <memory>

#include "engine/ds/ds_data.h"
#include "engine/env/grass/grs_generate.h"
#include "engine/env/grass/grs_types.h"
#include "engine/fio/fio_file.h"
#include "engine/os/os_log_output.h"
#include "engine/render/gsr_named_blob.h"

namespace {

// Tag and version, two 4-byte integers, must both be present before either is read.
constexpr int32_t kVersionsSize = 8;
// The least a batch takes in the block: its header and instance count.
constexpr int32_t kBatchLeast = grsBATCH_HEADER_SIZE + 4;

// The block open for reading.
dsIMMORTAL<std::unique_ptr<fioFILE>> gOpen;

// The last argument is the element size, which lets the file layer reverse the bytes of each
// number. A short read gives false.
bool ReadI32(fioFILE& file, int32_t& value) { return file.Read(&value, 4, 4) == 4; }
void WriteI32(fioFILE& file, int32_t value) { file.WriteSwapped(&value, 4, 4); }
bool ReadFloats(fioFILE& file, float* out, int32_t n) { return file.Read(out, 4 * n, 4) == 4 * n; }
void WriteFloats(fioFILE& file, const float* values, int32_t n) { file.WriteSwapped(values, 4 * n, 4); }

// A chunk's header; its end, when the file keeps one, must lie within the
// data. Ends count from the start of the written file, signature included;
// base is where the read file starts in it (the signature's size for a
// block in memory, which holds only what follows it).
bool ReadChunkHeader(fioFILE& file, int32_t base)
{
    fioCHUNK c;
    file.ReadChunkHeader(&c);
    if (file.HasError())
        return false;
    // Example: with a base of 16, a stored end of 120 is position 104 in the read file. It must
    // not lie before the current position or beyond the bytes left. The 64-bit sums keep a damaged
    // end from overflowing.
    const int64_t end = int64_t(c.end) - base;
    return c.end < 0 || (end >= file.GetPosition() && end <= int64_t(file.GetPosition()) + file.GetBytesLeft());
}

void WriteHeader(fioFILE& file, const grsBATCH& batch)
{
    // Order and widths must match ReadHeader. The sum is 1 + 32 + 20 + 1 + 4 + 32 + 4 + 20 = 114
    // bytes, which is grsBATCH_HEADER_SIZE; a new field changes that constant too.
    file.Write(&batch.flags, 1);
    WriteFloats(file, batch.origin, 2);
    WriteFloats(file, batch.edgeA, 2);
    WriteFloats(file, batch.edgeB, 2);
    WriteFloats(file, &batch.minY, 1);
    WriteFloats(file, &batch.maxY, 1);
    const float fade[5] = {batch.fadeStart, batch.fadeEnd, batch.lodMul, batch.lodAdd, batch.lodPow};
    WriteFloats(file, fade, 5);
    file.Write(&batch.type, 1);
    WriteFloats(file, &batch.droScale, 1);
    file.WriteSwapped(batch.domainMask, 32, 4);
    WriteI32(file, batch.source);
    WriteFloats(file, batch.anim, 5);
}

bool ReadHeader(fioFILE& file, grsBATCH& batch)
{
    float fade[5];
    if (file.Read(&batch.flags, 1) != 1 || !ReadFloats(file, batch.origin, 2) || !ReadFloats(file, batch.edgeA, 2) ||
        !ReadFloats(file, batch.edgeB, 2) || !ReadFloats(file, &batch.minY, 1) || !ReadFloats(file, &batch.maxY, 1) ||
        !ReadFloats(file, fade, 5) || file.Read(&batch.type, 1) != 1 || !ReadFloats(file, &batch.droScale, 1) ||
        file.Read(batch.domainMask, 32, 4) != 32 || !ReadI32(file, batch.source) || !ReadFloats(file, batch.anim, 5))
        return false;
    // Reached only when every field was read whole, in the order in which WriteHeader packs its
    // fade array.
    batch.fadeStart = fade[0];
    batch.fadeEnd = fade[1];
    batch.lodMul = fade[2];
    batch.lodAdd = fade[3];
    batch.lodPow = fade[4];
    // The quantisation box is not stored, so it is rebuilt here from the fields just read.
    batch.UpdateQuantBox();
    return true;
}

void WriteInstance(fioFILE& file, const grsPACKED_INSTANCE& instance)
{
    // 6 + 3 + 4 + 1 = 14 bytes, grsINSTANCE_RECORD_SIZE. ReadBatches skips and bounds records by
    // that constant, so it must follow any change here.
    file.WriteSwapped(instance.position, 6, 2);
    const uint8_t bytes[3] = {instance.tilt, instance.azimuth, instance.scale};
    file.Write(bytes, 3);
    file.WriteSwapped(&instance.colour, 4, 4);
    file.Write(&instance.state, 1);
}

bool ReadInstance(fioFILE& file, grsPACKED_INSTANCE& instance)
{
    uint8_t bytes[3];
    if (file.Read(instance.position, 6, 2) != 6 || file.Read(bytes, 3) != 3 || file.Read(&instance.colour, 4, 4) != 4 ||
        file.Read(&instance.state, 1) != 1)
        return false;
    instance.tilt = bytes[0];
    instance.azimuth = bytes[1];
    instance.scale = bytes[2];
    // The visible bit is set whatever was stored, so grass that was cut when the block was written
    // comes back whole.
    instance.state |= grsSTATE_VISIBLE;
    // Computed last because it takes the instance with its other fields filled in.
    instance.seed = grsInstanceSeed(instance);
    return true;
}

void WriteTypes(fioFILE& file)
{
    const grsTYPE_TABLE& table = grsGetTypeTable();
    fioCHUNK c;
    file.BeginChunk(grsCHUNK_TYPES, &c);
    WriteI32(file, table.count);
    // The reader expects exactly this many positions after it, so each level index below usedTypes
    // must belong to exactly one type. With type 5 at level index 0 and type 2 at 1, the chunk
    // holds 5, then 2.
    WriteI32(file, table.usedTypes);
    for (int32_t level = 0; level < table.usedTypes; ++level)
        for (int32_t i = 0; i < table.count; ++i)
            if (table.types[i].levelIndex == level)
                WriteI32(file, i);
    file.EndChunk(&c);
}

bool ReadTypes(fioFILE& file, int32_t base)
{
    grsTYPE_TABLE& table = grsGetTypeTable();
    int32_t stored = 0, used = 0;
    if (!ReadChunkHeader(file, base) || !ReadI32(file, stored) || !ReadI32(file, used) || used < 0 ||
        int64_t(used) * 4 > file.GetBytesLeft())
        return false;
    for (int32_t k = 0; k < used; ++k) {
        int32_t index = 0;
        if (!ReadI32(file, index) || index < 0 || index >= table.count)
            return false;
        // Level indices are handed out in reading order. Starting from usedTypes 0, the positions
        // 5, 2 give type 5 index 0 and type 2 index 1 when both load, as they had at writing.
        grsTYPE& type = table.types[index];
        // A template that does not load is passed over: its batches draw
        // nothing.
        if (!type.tpl && grsLoadType(type))
            type.levelIndex = table.usedTypes++;
    }
    return true;
}

void WriteBatches(fioFILE& file, const grsBATCH_LIST& batches)
{
    fioCHUNK c;
    file.BeginChunk(grsCHUNK_BATCHES, &c);
    WriteI32(file, batches.Count());
    for (const grsBATCH& batch : batches) {
        WriteHeader(file, batch);
        WriteI32(file, batch.packed.Count());
        for (const grsPACKED_INSTANCE& instance : batch.packed)
            WriteInstance(file, instance);
    }
    file.EndChunk(&c);
}

bool ReadBatches(fioFILE& file, int32_t base, grsBATCH_LIST& batches)
{
    int32_t count = 0;
    // Checked before the resize, so a damaged count cannot ask for a huge list. With 1,000 bytes
    // left, 8 batches pass (8 * 118 = 944) and 9 do not (1,062).
    if (!ReadChunkHeader(file, base) || !ReadI32(file, count) || count < 0 ||
        int64_t(count) * kBatchLeast > file.GetBytesLeft())
        return false;
    batches.Resize(count);
    for (grsBATCH& batch : batches) {
        int32_t instances = 0;
        if (!ReadHeader(file, batch) || !ReadI32(file, instances) || instances < 0 ||
            instances > grsMAX_STORED_INSTANCES || int64_t(instances) * grsINSTANCE_RECORD_SIZE > file.GetBytesLeft())
            return false;
        // The cast loses nothing, as the count was just limited to 65,535.
        batch.count = uint16_t(instances);
        // The records are not read here. Their position is kept for grsStreamInstances and the
        // file moves on to the next header. The largest skip, 65,535 * 14 = 917,490 bytes, fits an
        // int32_t.
        batch.streamOffset = file.GetPosition();
        file.SetPosition(file.GetPosition() + instances * grsINSTANCE_RECORD_SIZE);
        if (file.HasError())
            return false;
    }
    return true;
}

}   // namespace

gsrNAMED_BLOB& grsGetBlock() { return gsrGetNamedBlobTable().FindOrAdd("grs"); }

bool grsWriteBlock(const grsBATCH_LIST& batches, int32_t version)
{
    // All batches are checked before the block is opened for writing, so one that is too large
    // leaves the block untouched.
    for (int32_t i = 0; i < batches.Count(); ++i) {
        if (batches[i].packed.Count() > grsMAX_STORED_INSTANCES) {
            osLogOutput("grass: batch %d holds %d instances, more than %d; the block is not written\n", i,
                        batches[i].packed.Count(), grsMAX_STORED_INSTANCES);
            return false;
        }
    }
    std::unique_ptr<fioFILE> file = grsGetBlock().OpenWrite();
    if (!file)
        return false;
    // Chunk ends are written into their headers when the file closes.
    file->SetFlags(file->GetFlags() | fioFLAG_PATCH_CHUNKS);
    WriteI32(*file, grsBLOCK_TAG);
    WriteI32(*file, version);
    WriteTypes(*file);
    WriteBatches(*file, batches);
    // Close comes first because it still writes the chunk ends, and the error flag is read after
    // that.
    return file->Close() && !file->HasError();
}

bool grsReadBlock(grsBATCH_LIST& batches, int32_t version)
{
    // An earlier open block goes first, since gOpen holds one file at a time.
    grsReleaseBlock();
    gsrNAMED_BLOB& block = grsGetBlock();
    const int32_t base = block.data ? gsrSIGNATURE_SIZE : 0;
    std::unique_ptr<fioFILE> file = block.OpenRead();
    int32_t tag = 0, stored = 0;
    // The tests run left to right and stop at the first failure. Signature, tag and version are
    // settled before any type is loaded, and the types chunk must be consumed before the batches
    // chunk behind it.
    if (!file || !gsrIsLevelSignature(block.header) || file->GetBytesLeft() < kVersionsSize || !ReadI32(*file, tag) ||
        !ReadI32(*file, stored) || tag != grsBLOCK_TAG || stored != version || !ReadTypes(*file, base) ||
        !ReadBatches(*file, base, batches)) {
        batches.Clear();
        return false;
    }
    // Kept only after everything passed. The batches' stream offsets are positions in this very
    // file and mean nothing once it is closed.
    gOpen.object = std::move(file);
    return true;
}

bool grsStreamInstances(const grsBATCH& batch, grsPACKED_INSTANCE* destination, int32_t count)
{
    fioFILE* file = gOpen.object.get();
    // A negative offset marks a batch without stored records. A count of zero is valid even with a
    // null destination.
    if (!file || batch.streamOffset < 0 || count < 0 || (count > 0 && !destination))
        return false;
    file->SetPosition(batch.streamOffset);
    if (file->HasError() || int64_t(count) * grsINSTANCE_RECORD_SIZE > file->GetBytesLeft())
        return false;
    // A failure midway leaves the earlier records filled in, so the caller must drop the whole
    // destination on false.
    for (int32_t i = 0; i < count; ++i)
        if (!ReadInstance(*file, destination[i]))
            return false;
    return true;
}

void grsReleaseBlock()
{
    if (!gOpen.object)
        return;
    gOpen.object.reset();
    // Looks the block up with Find, not grsGetBlock, so that releasing does not add an entry to
    // the table.
    gsrNAMED_BLOB_TABLE& table = gsrGetNamedBlobTable();
    if (gsrNAMED_BLOB* block = table.At(table.Find("grs")))
        block->Free();
}

bool grsPrepareBatches(grsBATCH_LIST& batches, int32_t version)
{
    if (grsReadBlock(batches, version))
        return true;
    // The result of the write is ignored: the generated batches serve this level either way. The
    // false that follows tells the caller there is nothing to stream from a block, not that grass
    // is missing.
    if (grsGenerate(batches) > 0)
        grsWriteBlock(batches, version);
    return false;
}
