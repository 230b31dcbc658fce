// The cell index record: sizing, totals and the memory figure, walks over
// its cells, and the face reads every geometry source shares.
#include "engine/obj/obj_cell_index.h"

#include <algorithm>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_source_iterator.h"

namespace {

// Rounds up to whole bytes, 9 bits taking 2; the sum is 64-bit so that adding 7 cannot overflow.
int32_t MarkBytes(int32_t bits) { return int32_t((int64_t(bits) + 7) / 8); }

}   // namespace

// The product of the dimensions, or -1 when one is negative or the product passes INT32_MAX.
// Testing after each factor keeps the 64-bit product from overflowing: 2000 x 2000 x 2000 reaches
// 8,000,000,000 and gives -1.
int64_t objCELL_INDEX::CellCount() const
{
    int64_t cells = 1;
    for (int32_t count : dims) {
        if (count < 0)
            return -1;
        cells *= count;
        if (cells > INT32_MAX)
            return -1;
    }
    return cells;
}

bool objCELL_INDEX::Resize(int32_t cellCount, int32_t n, int32_t idCount, int32_t m, int32_t secondIdCount)
{
    // Everything is checked before anything changes. The counts that get one extra entry below
    // must stay under INT32_MAX.
    if (cellCount < 0 || cellCount == INT32_MAX || n < 0 || n == INT32_MAX || idCount < 0 || idCount == INT32_MAX ||
        m < 0 || secondIdCount < 0)
        return false;
    itemCount = n;
    // One entry more than there are cells: cell c's ids run from ranges[c] up to ranges[c + 1].
    ranges.Resize(cellCount + 1);
    ids.Resize(idCount);
    marks.Resize(MarkBytes(n));
    // The flag must be set before the call, otherwise the second-level arrays keep their old
    // sizes.
    if (flags & objCELL_INDEX_SECOND_LEVEL) {
        secondItemCount = m;
        secondRanges.Resize(idCount + 1);
        secondIds.Resize(secondIdCount);
        secondItems.Resize(n + 1);
        secondMarks.Resize(MarkBytes(m));
    }
    return true;
}

int32_t objCELL_INDEX::TotalIds() const
{
    if (itemCount == 0 || ranges.IsEmpty())
        return 0;
    // Positions 0, 3, 3, 7 describe three cells, the second empty, and give 7.
    return RangePosition(ranges.Last()) - RangePosition(ranges[0]);
}

int32_t objCELL_INDEX::TotalSecondIds() const
{
    const int32_t total = TotalIds();
    if (secondItemCount == 0 || total < 0 || total >= secondRanges.Count())
        return 0;
    // The second ranges are indexed by position in the first-level id list, so the first-level
    // total picks the closing entry.
    return RangePosition(secondRanges[total]) - RangePosition(secondRanges[0]);
}

int64_t objCELL_INDEX::MemorySize() const
{
    const int64_t cells = CellCount() < 0 ? 0 : CellCount();
    int64_t size = int64_t(sizeof(objCELL_INDEX)) + itemCount / 8 + 4 * (cells + 1) + 2 * int64_t(ids.Count());
    if (!secondIds.IsEmpty())
        size += secondItemCount / 8 + 2 * int64_t(secondIds.Count()) + 4 * (int64_t(ids.Count()) + 1) +
                4 * (int64_t(itemCount) + 1);
    return size;
}

// --- walks -------------------------------------------------------------------------------

m3dGRID objCELL_INDEX::GetGrid() const
{
    m3dGRID grid;
    grid.nx = dims[0];
    grid.ny = dims[1];
    grid.nz = dims[2];
    grid.min = bounds.min;
    grid.max = bounds.max;
    grid.size = cellSize;
    return grid;
}

bool objCELL_INDEX::PrepareQuery(m3dGRID_WALKER& cells, objCELL_WALK& walk) const
{
    // One cleared bit per item, 33 items taking two words. The bits live in the caller's walk, not
    // in the index.
    walk.visited.assign(size_t((int64_t(itemCount) + 31) / 32), 0u);
    return cells.Begin();
}

// Hands each item id in the walker's cells to visit once, even when several cells list it, and
// stops as soon as visit returns false.
void objCELL_INDEX::ChunkedWalk(m3dGRID_WALKER& cells, bool (*visit)(uint16_t id, void* argument), void* argument) const
{
    objCELL_WALK walk;
    if (!visit || !PrepareQuery(cells, walk))
        return;
    const int64_t cellCount = CellCount();
    constexpr int kBatch = 2000;
    int batch[kBatch];
    int count = 0;
    while (cells.Next(batch, count, kBatch)) {
        for (int b = 0; b < count; ++b) {
            const int c = batch[b];
            // With a cell count of -1 this skips every cell, so nothing is visited.
            if (c < 0 || c >= cellCount || c + 1 >= ranges.Count())
                continue;
            const int32_t end = std::min(RangePosition(ranges[c + 1]), ids.Count());
            for (int32_t at = RangePosition(ranges[c]); at < end; ++at) {
                const uint16_t id = ids[at];
                // An id past the item count would have no bit in the visited words.
                if (id >= itemCount)
                    continue;
                // Id 70 is bit 6 of word 2.
                uint32_t& word = walk.visited[id / 32];
                const uint32_t bit = 1u << (id % 32);
                if (word & bit)
                    continue;
                word |= bit;
                if (!visit(id, argument))
                    return;
            }
        }
    }
}

// --- as a geometry source ------------------------------------------------------------------

bool objCELL_INDEX::FaceTriangleNormal(const m3dOBJECT* object, int32_t face, m3dV corners[3], m3dV& normal) const
{
    return object && object->GetFaceVerts(face, corners, normal, true);
}

bool objCELL_INDEX::FaceNormal(const m3dOBJECT* object, int32_t face, m3dV& out) const
{
    return object && object->GetFaceNormal(face, out);
}

bool objCELL_INDEX::FaceTriangle(const m3dOBJECT* object, int32_t face, m3dV corners[3]) const
{
    // GetFaceVerts also fills in a normal, which is dropped here.
    m3dV normal;
    return object && object->GetFaceVerts(face, corners, normal, true);
}

objSOURCE_ITERATOR* objCELL_INDEX::GetIterator() { return objGetDefaultSourceIterator(); }
