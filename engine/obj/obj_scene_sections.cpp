// Scene file sections: the template list, the scene string and bytes, and
// the collision voxel grids.
#include "engine/obj/obj_scene_sections.h"

#include <cstring>
#include <limits>

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/obj_cell_index.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace {

objTEMPLATE_HOOK gTemplateBefore = nullptr;
objTEMPLATE_HOOK gTemplateAfter = nullptr;
intptr_t gTemplateContext = 0;

// Chunks of a voxel grid.
enum : uint16_t {
    kVoxelLayout = 544,
    kVoxelCells = 545,
    kVoxelSecondLevel = 546,
};
// Flag of chunk 540: the file holds no grid.
constexpr int32_t kVoxelOldNoGrid = 0x2;

bool SectionsReadI32(fioFILE& file, int32_t& value) { return file.Read(&value, 4, 4) == 4; }
void SectionsWriteI32(fioFILE& file, int32_t value) { file.WriteSwapped(&value, 4, 4); }

// Consumes an end-of-list chunk when one is next; false (nothing consumed)
// otherwise. Only its header is taken: the end it records is not followed,
// since a damaged one would pass over the start of the next section.
bool TakeEndOfList(fioFILE& file)
{
    fioCHUNK end;
    return objChunkPeek(file, fioCHUNK_END_ID, end);
}

// The 4-byte length of a string or byte array chunk; false (read error set)
// for one that runs past the chunk.
bool ReadSectionLength(fioFILE& file, const fioCHUNK& chunk, int32_t& length)
{
    if (!SectionsReadI32(file, length))
        return objChunkFail(file);
    if (length > 0 && length > fioChunkRoom(file, chunk))
        return objChunkFail(file);
    return true;
}

// n 4-byte elements into the vector; n checked against the bytes left.
bool ReadI32Array(fioFILE& file, int64_t n, dsVECTOR<int32_t>& out)
{
    if (n < 0 || n * 4 > file.GetBytesLeft())
        return objChunkFail(file);
    out.Resize(int32_t(n));
    return n == 0 || file.Read(out.Data(), int32_t(n * 4), 4) == int32_t(n * 4) || objChunkFail(file);
}

bool ReadU16Array(fioFILE& file, int64_t n, dsVECTOR<uint16_t>& out)
{
    if (n < 0 || n * 2 > file.GetBytesLeft())
        return objChunkFail(file);
    out.Resize(int32_t(n));
    return n == 0 || file.Read(out.Data(), int32_t(n * 2), 2) == int32_t(n * 2) || objChunkFail(file);
}

// The dimensions, the bounds and the cell size (chunk 544, and the start
// of 540).
bool ReadVoxelLayout(fioFILE& file, objCELL_INDEX& grid)
{
    float vectors[9];
    if (file.Read(grid.dims, 12, 4) != 12 || file.Read(vectors, 36, 4) != 36)
        return objChunkFail(file);
    grid.bounds.min = m3dV{vectors[0], vectors[1], vectors[2]};
    grid.bounds.max = m3dV{vectors[3], vectors[4], vectors[5]};
    grid.cellSize = m3dV{vectors[6], vectors[7], vectors[8]};
    // A negative count or a product that overflows fails; so do more cells
    // than the ranges (4 bytes each) could ever be read for.
    const int64_t cells = grid.CellCount();
    if (cells < 0 || cells >= std::numeric_limits<int32_t>::max() / 4)
        return objChunkFail(file);
    return true;
}

// The item count and the id-list length of chunks 545 and 540.
bool ReadVoxelCounts(fioFILE& file, objCELL_INDEX& grid, int32_t& total)
{
    if (!SectionsReadI32(file, grid.itemCount) || !SectionsReadI32(file, total) || grid.itemCount < 0 || total < 0)
        return objChunkFail(file);
    return true;
}

// Every range (flag bits cleared) lies inside the id list and follows the
// one before; every id is below the count.
bool CheckRanges(fioFILE& file, const dsVECTOR<int32_t>& ranges, const dsVECTOR<uint16_t>& ids, int32_t idLimit)
{
    const int32_t total = ids.Count();
    int32_t previous = 0;
    for (int32_t entry : ranges) {
        const int32_t position = objCELL_INDEX::RangePosition(entry);
        if (position < previous || position > total)
            return objChunkFail(file);
        previous = position;
    }
    for (uint16_t id : ids)
        if (id >= idLimit)
            return objChunkFail(file);
    return true;
}

bool CheckVoxelRuns(fioFILE& file, const objCELL_INDEX& grid)
{
    return CheckRanges(file, grid.ranges, grid.ids, grid.itemCount);
}

// The mark arrays, one bit per id value of each level.
void SizeMarks(objCELL_INDEX& grid)
{
    grid.marks.Resize(int32_t((int64_t(grid.itemCount) + 7) / 8));
    grid.secondMarks.Resize(int32_t((int64_t(grid.secondItemCount) + 7) / 8));
}

// Chunk 545: counts, the range of every cell and the end, the id list.
bool ReadVoxelCells(fioFILE& file, objCELL_INDEX& grid, int32_t& total)
{
    return ReadVoxelCounts(file, grid, total) && ReadI32Array(file, grid.CellCount() + 1, grid.ranges) &&
           ReadU16Array(file, total, grid.ids) && CheckVoxelRuns(file, grid);
}

// Chunk 546: the second level: m and the second id count, a range per id
// entry and the end, the second ids, and n + 1 ints.
bool ReadVoxelSecondLevel(fioFILE& file, objCELL_INDEX& grid, int32_t total)
{
    int32_t m = 0, secondTotal = 0;
    if (!SectionsReadI32(file, m) || !SectionsReadI32(file, secondTotal) || m < 0 || secondTotal < 0)
        return objChunkFail(file);
    grid.secondItemCount = m;
    if (!ReadI32Array(file, int64_t(total) + 1, grid.secondRanges) ||
        !ReadU16Array(file, secondTotal, grid.secondIds) ||
        !ReadI32Array(file, int64_t(grid.itemCount) + 1, grid.secondItems) ||
        !CheckRanges(file, grid.secondRanges, grid.secondIds, m))
        return false;
    grid.flags |= objCELL_INDEX_SECOND_LEVEL;
    return true;
}

// The grid's chunks inside `outer` (543), then the end-of-list chunk right
// after its end: a chunk that runs past the grid's end, or a marker
// elsewhere, fails, so the grid never takes in what follows it. The marker
// is taken as its header alone.
bool ReadVoxelChunks(fioFILE& file, objCELL_INDEX& grid, const fioCHUNK& outer)
{
    bool haveLayout = false;
    int32_t total = -1;
    const bool sized = !file.HasSizelessChunks();
    for (;;) {
        fioCHUNK c;
        if (!objChunkReadHeader(file, c))
            return objChunkFail(file);
        if (c.id == fioCHUNK_END_ID) {
            SizeMarks(grid);
            return !sized || c.start == outer.end || objChunkFail(file);
        }
        if (sized && c.end > outer.end)
            return objChunkFail(file);
        bool ok = true;
        switch (c.id) {
        case kVoxelLayout:
            ok = ReadVoxelLayout(file, grid);
            haveLayout = ok;
            break;
        case kVoxelCells: ok = haveLayout && ReadVoxelCells(file, grid, total); break;
        case kVoxelSecondLevel: ok = total >= 0 && ReadVoxelSecondLevel(file, grid, total); break;
        default:
            // Another chunk is passed over by its end offset.
            if (file.HasSizelessChunks())
                return objChunkFail(file);
            break;
        }
        if (!ok || !objChunkFinish(file, c))
            return objChunkFail(file);
    }
}

void WriteVoxelLayout(fioFILE& file, const objCELL_INDEX& grid)
{
    fioCHUNK c;
    file.BeginChunk(kVoxelLayout, &c);
    file.WriteSwapped(grid.dims, 12, 4);
    for (const m3dV& v : {grid.bounds.min, grid.bounds.max, grid.cellSize}) {
        const float xyz[3] = {v.x, v.y, v.z};
        file.WriteSwapped(xyz, 12, 4);
    }
    file.EndChunk(&c);
}

// n 4-byte values of the list, those it lacks written as fill.
void WriteI32List(fioFILE& file, const dsVECTOR<int32_t>& list, int64_t n, int32_t fill)
{
    for (int64_t i = 0; i < n; ++i)
        SectionsWriteI32(file, i < list.Count() ? list[int32_t(i)] : fill);
}

void WriteU16List(fioFILE& file, const dsVECTOR<uint16_t>& list)
{
    if (!list.IsEmpty())
        file.WriteSwapped(list.Data(), list.Count() * 2, 2);
}

}   // namespace

// --- template list -----------------------------------------------------------------------

void objSetTemplateHooks(objTEMPLATE_HOOK before, objTEMPLATE_HOOK after, intptr_t context)
{
    gTemplateBefore = before;
    gTemplateAfter = after;
    gTemplateContext = context;
}

bool objWriteTemplates(fioFILE& file, objSCENE& scene)
{
    fioCHUNK chunk;
    file.BeginChunk(objCHUNK_TEMPLATES, &chunk);
    int32_t count = 0;
    for (objTEMPLATE* tpl = scene.NextTemplate(nullptr); tpl; tpl = scene.NextTemplate(tpl))
        count += (tpl->flags & objTPL_FROM_SCENE) ? 1 : 0;
    SectionsWriteI32(file, count);
    bool ok = true;
    for (objTEMPLATE* tpl = scene.NextTemplate(nullptr); tpl && ok; tpl = scene.NextTemplate(tpl))
        if (tpl->flags & objTPL_FROM_SCENE)
            ok = tpl->Save(false) != 0;
    if (ok)
        file.WriteEndChunk();
    file.EndChunk(&chunk);
    return ok;
}

bool objReadTemplates(fioFILE& file, objSCENE& scene)
{
    fioCHUNK list;
    if (!objChunkPeek(file, objCHUNK_TEMPLATES, list))
        return false;
    int32_t count = 0;
    // Every template takes at least a chunk header.
    if (!SectionsReadI32(file, count) || count < 0 || int64_t(count) * file.GetChunkHeaderBytes() > file.GetBytesLeft())
        return objChunkFail(file);
    for (int32_t i = 0; i < count; ++i) {
        objTEMPLATE* tpl = scene.AllocTemplate();
        if (!tpl)
            return objChunkFail(file);
        if (gTemplateBefore)
            gTemplateBefore(tpl, gTemplateContext);
        if (!tpl->Load(nullptr, false, &scene.paramPool)) {
            // A half-read template must not stay in the scene.
            scene.ReleaseTemplate(tpl);
            return objChunkFail(file);
        }
        tpl->flags |= objTPL_FROM_SCENE | objTPL_IN_SCENE;
        if (gTemplateAfter)
            gTemplateAfter(tpl, gTemplateContext);
    }
    return TakeEndOfList(file) && objChunkFinish(file, list);
}

// --- scene string and bytes ----------------------------------------------------------------

void objWriteSceneString(fioFILE& file, const objSCENE& scene)
{
    if (scene.text.IsEmpty())
        return;
    fioCHUNK chunk;
    file.BeginChunk(objCHUNK_SCENE_TEXT, &chunk);
    fioWriteString(&file, scene.text);
    file.EndChunk(&chunk);
    file.WriteEndChunk();
}

void objWriteSceneBytes(fioFILE& file, const objSCENE& scene)
{
    if (scene.bytes.IsEmpty())
        return;
    fioCHUNK chunk;
    file.BeginChunk(objCHUNK_SCENE_BYTES, &chunk);
    file.WriteByteVector(scene.bytes);
    file.EndChunk(&chunk);
    file.WriteEndChunk();
}

bool objReadSceneString(fioFILE& file, objSCENE& scene)
{
    fioCHUNK c;
    if (!objChunkPeek(file, objCHUNK_SCENE_TEXT, c))
        return !file.HasError();
    int32_t length = 0;
    if (!ReadSectionLength(file, c, length))
        return false;
    if (length > 0) {
        dsVECTOR<char> chars;
        chars.Resize(length);
        if (file.Read(chars.Data(), length) != length)
            return objChunkFail(file);
        // The characters before the first zero byte.
        scene.text = dsSTRING(chars.Data(), int32_t(strnlen(chars.Data(), size_t(length))));
    }
    return objChunkFinish(file, c) && TakeEndOfList(file);
}

bool objReadSceneBytes(fioFILE& file, objSCENE& scene)
{
    fioCHUNK c;
    if (!objChunkPeek(file, objCHUNK_SCENE_BYTES, c))
        return !file.HasError();
    int32_t length = 0;
    if (!ReadSectionLength(file, c, length))
        return false;
    if (length > 0) {
        dsVECTOR<uint8_t> read;
        read.Resize(length);
        if (file.Read(read.Data(), length) != length)
            return objChunkFail(file);
        scene.bytes = static_cast<dsVECTOR<uint8_t>&&>(read);
    }
    return objChunkFinish(file, c) && TakeEndOfList(file);
}

// --- voxel grids -------------------------------------------------------------------------------

bool objWriteVoxelGrid(fioFILE& file, const objCELL_INDEX* grid)
{
    if (!grid)
        return true;
    fioCHUNK outer, c;
    file.BeginChunk(objCHUNK_GRID, &outer);
    WriteVoxelLayout(file, *grid);

    file.BeginChunk(kVoxelCells, &c);
    const int32_t total = grid->ids.Count();
    SectionsWriteI32(file, grid->itemCount);
    SectionsWriteI32(file, total);
    // One range per cell and the end; missing ones of an index whose ranges
    // do not match its cells become empty runs at the end of the list.
    WriteI32List(file, grid->ranges, grid->CellCount() < 0 ? 0 : grid->CellCount() + 1, total);
    WriteU16List(file, grid->ids);
    file.EndChunk(&c);

    if (grid->flags & objCELL_INDEX_SECOND_LEVEL) {
        file.BeginChunk(kVoxelSecondLevel, &c);
        const int32_t secondTotal = grid->secondIds.Count();
        SectionsWriteI32(file, grid->secondItemCount);
        SectionsWriteI32(file, secondTotal);
        WriteI32List(file, grid->secondRanges, int64_t(total) + 1, secondTotal);
        WriteU16List(file, grid->secondIds);
        WriteI32List(file, grid->secondItems, int64_t(grid->itemCount) + 1, 0);
        file.EndChunk(&c);
    }
    file.EndChunk(&outer);
    file.WriteEndChunk();
    return true;
}

objCELL_INDEX* objReadVoxelGrid(fioFILE& file)
{
    fioCHUNK c;
    if (!objChunkPeek(file, objCHUNK_GRID, c))
        return nullptr;
    objCELL_INDEX* grid = new objCELL_INDEX;
    // The chunks are read in sequence up to the end-of-list chunk that
    // follows the grid's own chunk.
    if (!ReadVoxelChunks(file, *grid, c)) {
        delete grid;
        return nullptr;
    }
    return grid;
}

objCELL_INDEX* objReadVoxelGridOld(fioFILE& file)
{
    fioCHUNK c;
    if (!objChunkPeek(file, objCHUNK_GRID_OLD, c))
        return nullptr;
    int32_t flags = 0;
    if (!SectionsReadI32(file, flags)) {
        objChunkFail(file);
        return nullptr;
    }
    if (flags & kVoxelOldNoGrid) {
        if (objChunkFinish(file, c))
            TakeEndOfList(file);
        return nullptr;
    }
    objCELL_INDEX* grid = new objCELL_INDEX;
    // The older form has no second level.
    grid->flags = uint32_t(flags) & ~objCELL_INDEX_SECOND_LEVEL;
    int32_t total = 0;
    dsVECTOR<uint16_t> runLengths;
    dsVECTOR<int32_t> starts;
    bool ok = ReadVoxelLayout(file, *grid) && ReadVoxelCounts(file, *grid, total) &&
              ReadU16Array(file, grid->CellCount(), runLengths) && ReadI32Array(file, grid->CellCount(), starts) &&
              ReadU16Array(file, total, grid->ids);
    if (ok) {
        // Only the last run's length is stored apart: it gives the end entry.
        const int32_t cells = starts.Count();
        const int64_t end =
            cells > 0 ? int64_t(objCELL_INDEX::RangePosition(starts[cells - 1])) + runLengths[cells - 1] : 0;
        ok = end <= total || objChunkFail(file);
        if (ok) {
            starts.Push(int32_t(end));
            grid->ranges = static_cast<dsVECTOR<int32_t>&&>(starts);
            SizeMarks(*grid);
            ok = CheckVoxelRuns(file, *grid) && objChunkFinish(file, c);
        }
    }
    if (!ok || !TakeEndOfList(file)) {
        delete grid;
        return nullptr;
    }
    return grid;
}
