// objCELL_INDEX: a box divided into a three-dimensional grid of cells, with
// a run of 16-bit ids per cell, and an optional second level that lists
// further ids per id entry. The scene keeps its level cell data in one
// (scene chunks 543 to 546 and the older 540, read and written by
// obj_scene_sections.h), whose bounds size the instance grid.
//
// Cell i covers the ids ids[RangeStart(i)] .. ids[RangeEnd(i) - 1]: the
// range list has one entry more than there are cells, and bit 31 of an
// entry is a flag of its cell, never part of the position. Every id is
// below itemCount (n), and the mark array holds one bit per id value. The
// second level (flags objCELL_INDEX_SECOND_LEVEL) has a range list with one
// entry per first-level id entry plus one into its own id list, a list of
// n + 1 ints and a mark array of secondItemCount (m) bits.
//
// Lists only grow their capacity; Resize sets their sizes exactly.
//
// Cells are laid out as m3dGRID's (GetGrid): cell (x, y, z) is number
// (x × dims[1] + y) × dims[2] + z. A walk (ChunkedWalk) takes a cell source
// (an m3dGRID_WALKER over GetGrid: the box and segment visitors of
// engine/geom/cgm_grid.h, or any walker) and visits the ids of the cells it
// hands out, each id once per walk.
//
// As a geometry source an index answers for groups (objects) of items
// (faces): counts, boxes, triangles, cheap accept tests and an iterator
// over its (group, item) pairs. The base holds no geometry: no groups, no
// items, and accept tests that reject nothing; objOBJECT_CELL_SOURCE
// (obj_cell_source.h) answers for one object.
#pragma once

#include <climits>
#include <cstdint>

#include <vector>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_grid.h"

class m3dOBJECT;
class objSCENE;
class objSOURCE_ITERATOR;
class m3dGRID_WALKER;

// One walk's record: a bit per id, set once the walk has visited it.
struct objCELL_WALK {
    std::vector<uint32_t> visited;
};

// The index has a second level.
inline constexpr uint32_t objCELL_INDEX_SECOND_LEVEL = 0x1;
// Bit 31 of a range entry: the cell's own flag.
inline constexpr uint32_t objCELL_INDEX_RANGE_FLAG = 0x80000000u;

class objCELL_INDEX {
public:
    objCELL_INDEX() = default;
    virtual ~objCELL_INDEX() = default;
    objCELL_INDEX(const objCELL_INDEX&) = default;
    objCELL_INDEX& operator=(const objCELL_INDEX&) = default;

    // Whether the index can answer queries; the base always can.
    virtual bool IsValid() const { return true; }

    // --- as a geometry source
    virtual int32_t GroupCount() const { return 0; }
    // The object of a group; null when none.
    virtual m3dOBJECT* GroupObject(int32_t /*group*/) const { return nullptr; }
    virtual int32_t ItemCount(int32_t /*group*/) const { return 0; }
    // The source's box; the base's own bounds.
    virtual void GetBounds(m3dBOX& out) { out = bounds; }
    // The world box of an item; false when there is none.
    virtual bool ItemBox(int32_t /*item*/, m3dBOX& /*out*/) { return false; }
    // Accept test of an item against a box shape: false only when the
    // item certainly lies apart from it.
    virtual bool ItemTest(int32_t /*item*/, const m3dBOX& /*shape*/) { return true; }
    // Whether the object takes part in the source's queries.
    virtual bool ObjectTest(const m3dOBJECT* /*object*/) const { return false; }
    // A face's world-space corners, with the unit normal of their plane;
    // the face's world normal; the corners alone. False when there is none.
    virtual bool FaceTriangleNormal(const m3dOBJECT* object, int32_t face, m3dV corners[3], m3dV& normal) const;
    virtual bool FaceNormal(const m3dOBJECT* object, int32_t face, m3dV& out) const;
    virtual bool FaceTriangle(const m3dOBJECT* object, int32_t face, m3dV corners[3]) const;
    // The calling thread's default iterator (obj_source_iterator.h).
    virtual objSOURCE_ITERATOR* GetIterator();
    // Accept tests of an object against a ray from origin along the unit
    // dir for length, a segment swept with radius, an axis-aligned box and
    // a sphere: false only when the object certainly lies apart.
    virtual bool RayPrefilter(m3dOBJECT* /*object*/, const m3dV& /*origin*/, const m3dV& /*dir*/, float /*length*/)
    {
        return true;
    }
    virtual bool SegmentTest(m3dOBJECT* /*object*/, const m3dV& /*from*/, const m3dV& /*to*/, float /*radius*/)
    {
        return true;
    }
    virtual bool BoxTest(m3dOBJECT* /*object*/, const m3dBOX& /*box*/) { return true; }
    virtual bool SphereTest(m3dOBJECT* /*object*/, const m3dV& /*centre*/, float /*radius*/) { return true; }

    // The cell layout: the dimensions, bounds and cell size as an m3dGRID.
    m3dGRID GetGrid() const;
    // Walkers keep a pointer to their grid: keep GetGrid's copy for the walk.
    // Clears the walk's visited bits (one per id below itemCount) and starts
    // the cell source; whether it can hand out any cell.
    bool PrepareQuery(m3dGRID_WALKER& cells, objCELL_WALK& walk) const;
    // Visits the ids of the cells the source hands out (2000 cells at a
    // time), each id once, in the order met, until a visit answers false.
    // Ids at or above itemCount and positions past the id list (a damaged
    // record) are passed over.
    void ChunkedWalk(m3dGRID_WALKER& cells, bool (*visit)(uint16_t id, void* argument), void* argument) const;

    // The number of cells: the product of the three dimensions; -1 for a
    // negative dimension or a product above INT32_MAX.
    int64_t CellCount() const;
    // Sets n, sizes the range list to cellCount + 1 and the id list to
    // idCount, and the mark array to n bits; with the second level also m,
    // its range list (idCount + 1), its id list (secondIdCount), its int
    // list (n + 1) and its mark array (m bits). False (nothing changed) for
    // a negative size.
    bool Resize(int32_t cellCount, int32_t n, int32_t idCount, int32_t m, int32_t secondIdCount);
    // The ids all cells refer to: last range end - first range start (flag
    // bits cleared); 0 when n is 0 or there are no ranges.
    int32_t TotalIds() const;
    // Over the first TotalIds entries of the second-level range list, end -
    // start; 0 when m is 0 or the list is shorter.
    int32_t TotalSecondIds() const;
    // The record's own size, n / 8, 4 per range entry (cells + 1) and 2 per
    // id; with second ids also m / 8, 2 per second id, 4 per second range
    // entry (ids + 1) and 4 × (n + 1).
    int64_t MemorySize() const;

    // The position a range entry gives, its flag bit cleared.
    static int32_t RangePosition(int32_t entry) { return int32_t(uint32_t(entry) & ~objCELL_INDEX_RANGE_FLAG); }

    int32_t dims[3] = {0, 0, 0};
    m3dBOX bounds{};
    m3dV cellSize{};
    dsVECTOR<int32_t> ranges;   // cells + 1 entries, bit 31 a per-cell flag
    dsVECTOR<uint16_t> ids;
    dsVECTOR<uint8_t> marks;   // itemCount bits
    int32_t itemCount = 0;     // n: every id is below it
    // Second level.
    dsVECTOR<int32_t> secondRanges;   // ids + 1 entries
    dsVECTOR<uint16_t> secondIds;
    dsVECTOR<int32_t> secondItems;   // n + 1 entries
    dsVECTOR<uint8_t> secondMarks;   // secondItemCount bits
    int32_t secondItemCount = 0;     // m
    uint32_t flags = 0;
    objSCENE* owner = nullptr;   // the scene holding the index; not owned
};
