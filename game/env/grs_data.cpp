/*
 * Turns the level's grass blocks into a versioned binary cache and back. Save writes two version
 * numbers, the type chunk and the block chunk, and Load reads them in that order without seeking
 * by chunk, so writer and reader must change together. Load fills the block records but steps over
 * the instances, noting where they lie; ReadInstances fetches them later through the file kept
 * open in m_file. Prepare joins the two paths, falling back from Load to the generator and Save.
 */
#include "game/env/grs_data.h"

#include <algorithm>
#include <cmath>

#include "engine/fio/fio_file.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/os/os_log_output.h"
#include "engine/render/gsr_named_blob.h"
#include "game/env/grs_types.h"

namespace {

// Format version and grass version, 4 bytes each.
constexpr int32_t kVersionsSize = 8;
// The least a block takes in the file: its record and instance count.
constexpr int32_t kBlockLeast = grsBLOCK_RECORD_SIZE + 4;

// The third argument is the element size by which the file layer reverses bytes; a short read
// counts as failure.
bool ReadU32(fioFILE& file, uint32_t& value) { return file.Read(&value, 4, 4) == 4; }
bool ReadI32(fioFILE& file, int32_t& value) { return file.Read(&value, 4, 4) == 4; }
void WriteU32(fioFILE& file, uint32_t value) { file.WriteSwapped(&value, 4, 4); }

bool ReadFloats(fioFILE& file, float* out, int32_t n) { return file.Read(out, 4 * n, 4) == 4 * n; }
void WriteFloats(fioFILE& file, const float* values, int32_t n) { file.WriteSwapped(values, 4 * n, 4); }

// A chunk's header: its id is not checked (the reader relies on the order).
bool SkipChunkHeader(fioFILE& file)
{
    // The header is read just to move past it. Neither its id nor its end is kept, so what follows
    // must be exactly what the matching writer put there.
    fioCHUNK c;
    file.ReadChunkHeader(&c);
    return !file.HasError();
}

// A file's floats may be anything: NaN gives 0, the rest is held to the
// 16-bit range.
int16_t ClampI16(float v) { return std::isnan(v) ? int16_t(0) : int16_t(std::clamp(v, -32767.0f, 32767.0f)); }

}   // namespace

// --- instances ---------------------------------------------------------------------

void grsINSTANCE::Write(fioFILE& file) const
{
    // The record is 6 + 3 + 4 + 1 = 14 bytes, grsINSTANCE_RECORD_SIZE. A field added here must
    // also go into Read and that constant, since skips and size checks are computed from it.
    file.WriteSwapped(position, 6, 2);
    const uint8_t angles[3] = {tilt, heading, scale};
    file.Write(angles, 3);
    file.WriteSwapped(&colour, 4, 4);
    file.Write(&weight, 1);
}

bool grsINSTANCE::Read(fioFILE& file)
{
    uint8_t angles[3];
    if (file.Read(position, 6, 2) != 6 || file.Read(angles, 3) != 3 || file.Read(&colour, 4, 4) != 4 ||
        file.Read(&weight, 1) != 1)
        return false;
    tilt = angles[0];
    heading = angles[1];
    scale = angles[2];
    // The flag bit is forced on whatever the file held: a stored 0x7F becomes 0xFF, the weight in
    // the lower seven bits unchanged.
    weight |= grsINSTANCE_READ;
    // Drawn anew on reading, so the same record read twice may differ here.
    random = uint16_t(m3dSharedRand().NextInt());
    return true;
}

// --- blocks ------------------------------------------------------------------------

void grsBLOCK::Init() { *this = grsBLOCK(); }

void grsBLOCK::WriteBounds(fioFILE& file) const
{
    WriteFloats(file, origin, 2);
    WriteFloats(file, edgeU, 2);
    WriteFloats(file, edgeV, 2);
    WriteFloats(file, &minHeight, 1);
    WriteFloats(file, &maxHeight, 1);
}

bool grsBLOCK::ReadBounds(fioFILE& file)
{
    return ReadFloats(file, origin, 2) && ReadFloats(file, edgeU, 2) && ReadFloats(file, edgeV, 2) &&
           ReadFloats(file, &minHeight, 1) && ReadFloats(file, &maxHeight, 1);
}

void grsBLOCK::Write(fioFILE& file) const
{
    // 1 + 32 + 20 + 1 + 4 + 32 + 4 + 20 = 114 bytes, grsBLOCK_RECORD_SIZE. The frame is left out
    // because Read derives it from the bounds.
    file.Write(&flags, 1);
    WriteBounds(file);
    WriteFloats(file, fade, 5);
    file.Write(&typeSlot, 1);
    WriteFloats(file, &gvtScale, 1);
    file.WriteSwapped(domains, 32, 4);
    file.WriteSwapped(&sourceIndex, 4, 4);
    WriteFloats(file, anim, 5);
}

bool grsBLOCK::Read(fioFILE& file)
{
    // The chain stops at the first short read. Fields before it are already overwritten, so a
    // block that failed holds a mixture.
    if (file.Read(&flags, 1) != 1 || !ReadBounds(file) || !ReadFloats(file, fade, 5) || file.Read(&typeSlot, 1) != 1 ||
        !ReadFloats(file, &gvtScale, 1) || file.Read(domains, 32, 4) != 32 || !ReadI32(file, sourceIndex) ||
        !ReadFloats(file, anim, 5))
        return false;
    UpdateFrame();
    return true;
}

// Edges may point either way, so the box comes from all four corners: origin 10, U -4 and V 3 give
// 10, 6, 13 and 9, hence 6 to 13.
void grsBLOCK::UpdateFrame()
{
    // The box of the parallelogram origin + a U + b V and the height range.
    const float xs[4] = {origin[0], origin[0] + edgeU[0], origin[0] + edgeV[0], origin[0] + edgeU[0] + edgeV[0]};
    const float zs[4] = {origin[1], origin[1] + edgeU[1], origin[1] + edgeV[1], origin[1] + edgeU[1] + edgeV[1]};
    const float lo[3] = {*std::min_element(xs, xs + 4), std::min(minHeight, maxHeight), *std::min_element(zs, zs + 4)};
    const float hi[3] = {*std::max_element(xs, xs + 4), std::max(minHeight, maxHeight), *std::max_element(zs, zs + 4)};
    for (int a = 0; a < 3; ++a) {
        // A span of 0 to 5 gives centre 3 and half extent 3. A flat span, 2 to 2, gives centre 2
        // and half extent 1: the floor of 1 keeps the extent from being 0.
        frame.centre[a] = ClampI16(std::round((lo[a] + hi[a]) * 0.5f));
        frame.extent[a] = ClampI16(std::max(1.0f, std::ceil((hi[a] - lo[a]) * 0.5f)));
    }
}

// --- the holder ----------------------------------------------------------------------

gsrNAMED_BLOB& grsGetBlob() { return gsrGetNamedBlobTable().FindOrAdd("grs"); }

// Drops the file if one is open, but does not free the blob's loaded data as Close does.
grsDATA::~grsDATA() = default;

bool grsDATA::Save(gsrNAMED_BLOB& blob, int32_t grassVersion)
{
    // Checked before the blob is opened, so an oversized block leaves an existing cache untouched.
    // The limit is the largest count that the 16-bit instanceCount can hold.
    for (int32_t i = 0; i < m_blocks->Count(); ++i) {
        if ((*m_blocks)[i].instances.Count() > grsMAX_BLOCK_INSTANCES) {
            osLogOutput("grass: block %d holds %d instances, more than %d; the cache is not written\n", i,
                        (*m_blocks)[i].instances.Count(), grsMAX_BLOCK_INSTANCES);
            return false;
        }
    }
    std::unique_ptr<fioFILE> file = blob.OpenWrite();
    m_file = std::move(file);
    if (!m_file)
        return false;
    // Chunk ends are written into their headers when the file closes.
    m_file->SetFlags(m_file->GetFlags() | fioFLAG_PATCH_CHUNKS);
    WriteU32(*m_file, grsFORMAT_VERSION);
    WriteU32(*m_file, uint32_t(grassVersion));
    WriteTypeChunk(*m_file);
    WriteBlockChunk(*m_file);
    // Close comes before the error test because the chunk ends are written then, and that can fail
    // too.
    const bool ok = m_file->Close() && !m_file->HasError();
    m_file.reset();
    return ok;
}

// A failure may leave the file in m_file, so HasOpenFile does not tell whether Load succeeded. The
// blocks are not touched until both versions match.
bool grsDATA::Load(gsrNAMED_BLOB& blob, int32_t grassVersion)
{
    std::unique_ptr<fioFILE> file = blob.OpenRead();
    m_file = std::move(file);
    if (!m_file || !gsrIsLevelSignature(blob.header))
        return false;
    uint32_t format = 0, version = 0;
    if (m_file->GetBytesLeft() < kVersionsSize || !ReadU32(*m_file, format) || !ReadU32(*m_file, version))
        return false;
    if (version != uint32_t(grassVersion) || format != grsFORMAT_VERSION)
        return false;
    if (!ReadTypeChunk(*m_file) || !ReadBlockChunk(*m_file)) {
        // The failure may have left some blocks filled and others at their defaults, so all are
        // dropped. Models already loaded stay.
        m_blocks->Resize(0);
        return false;
    }
    return true;
}

bool grsDATA::Prepare(gsrNAMED_BLOB& blob, int32_t grassVersion)
{
    if (Load(blob, grassVersion))
        return true;
    // The result of Save does not change the answer: the generated blocks are in memory whether or
    // not the cache was written.
    if (grsGenerate(*m_blocks) > 0)
        Save(blob, grassVersion);
    return false;
}

void grsDATA::WriteTypeChunk(fioFILE& file) const
{
    const grsTYPE_TABLE& table = grsGetTypeTable();
    fioCHUNK c;
    file.BeginChunk(grsCHUNK_TYPES, &c);
    WriteU32(file, uint32_t(table.types.Count()));
    WriteU32(file, uint32_t(table.usedCount));
    // Slots form the outer loop so that indices come out in slot order: types with slots 1, -1 and
    // 0 are written as 2, then 0. Each slot below usedCount needs one holder, or the count written
    // above will not match.
    for (int32_t slot = 0; slot < table.usedCount; ++slot)
        for (int32_t i = 0; i < table.types.Count(); ++i)
            if (table.types[i].useSlot == slot)
                WriteU32(file, uint32_t(i));
    file.EndChunk(&c);
}

bool grsDATA::ReadTypeChunk(fioFILE& file)
{
    grsTYPE_TABLE& table = grsGetTypeTable();
    uint32_t stored = 0, used = 0;
    if (!SkipChunkHeader(file) || !ReadU32(file, stored) || !ReadU32(file, used))
        return false;
    // The product is 64-bit: a damaged count of 0x40000000 would wrap to 0 in 32 bits and pass.
    if (int64_t(used) * 4 > file.GetBytesLeft())
        return false;
    for (uint32_t k = 0; k < used; ++k) {
        uint32_t index = 0;
        if (!ReadU32(file, index) || index >= uint32_t(table.types.Count()))
            return false;
        // A model that does not load is passed over.
        table.types[int32_t(index)].LoadModel();
    }
    return true;
}

void grsDATA::WriteBlockChunk(fioFILE& file) const
{
    fioCHUNK c;
    file.BeginChunk(grsCHUNK_BLOCKS, &c);
    WriteU32(file, uint32_t(m_blocks->Count()));
    for (int32_t i = 0; i < m_blocks->Count(); ++i) {
        const grsBLOCK& block = (*m_blocks)[i];
        block.Write(file);
        // Blocks read from the file have no instances in memory and would be written with a count
        // of 0, so this suits generated blocks.
        WriteU32(file, uint32_t(block.instances.Count()));
        for (const grsINSTANCE& instance : block.instances)
            instance.Write(file);
    }
    file.EndChunk(&c);
}

bool grsDATA::ReadBlockChunk(fioFILE& file)
{
    uint32_t count = 0;
    if (!SkipChunkHeader(file) || !ReadU32(file, count) || int64_t(count) * kBlockLeast > file.GetBytesLeft())
        return false;
    // The count was held against the bytes left first, so a damaged one cannot cause a huge
    // allocation.
    m_blocks->Resize(int32_t(count));
    for (int32_t i = 0; i < int32_t(count); ++i) {
        grsBLOCK& block = (*m_blocks)[i];
        uint32_t instances = 0;
        if (!block.Read(file) || !ReadU32(file, instances) || instances > uint32_t(grsMAX_BLOCK_INSTANCES) ||
            int64_t(instances) * grsINSTANCE_RECORD_SIZE > file.GetBytesLeft())
            return false;
        block.instanceCount = uint16_t(instances);
        // Kept for ReadInstances. With 3 instances at position 500, the next block record starts
        // at 542.
        block.instanceOffset = file.GetPosition();
        file.SetPosition(file.GetPosition() + int32_t(instances) * grsINSTANCE_RECORD_SIZE);
        if (file.HasError())
            return false;
    }
    return true;
}

bool grsDATA::ReadInstances(int32_t offset, grsINSTANCE* destination, int32_t count)
{
    // Generated blocks carry offset -1 and are refused here. A count of 0 passes with a null
    // destination but still needs an open file.
    if (!m_file || offset < 0 || count < 0 || (count > 0 && !destination))
        return false;
    m_file->SetPosition(offset);
    if (m_file->HasError() || int64_t(count) * grsINSTANCE_RECORD_SIZE > m_file->GetBytesLeft())
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (!destination[i].Read(*m_file))
            return false;
    return true;
}

void grsDATA::Close()
{
    if (!m_file)
        return;
    // The file goes first because it may be reading from the blob's loaded data, which Free
    // releases.
    m_file.reset();
    const int32_t at = gsrGetNamedBlobTable().Find("grs");
    if (gsrNAMED_BLOB* blob = gsrGetNamedBlobTable().At(at))
        blob->Free();
}
