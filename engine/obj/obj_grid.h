// Uniform grid over numbered elements (objects or object parts of a scene).
//
// objGRID divides a box into cells (the m3dGRID layout) and stores, for every
// cell, the numbers of the elements touching it: one flat array of 16-bit
// element numbers with an offset per cell (bit 31 of an offset is a mark and
// is masked off when read), built once (Build) or taken from a file
// (SetCells). A grid holds at most 65536 elements. Queries list the elements
// of the cells they visit, each element once: the walker queries are the
// shared query core's (cgmCELL_GRID, engine/geom/cgm_grid.h), QueryBox reads
// the packed cells of a box directly.
//
// The grid is abstract: a subclass says what its elements are (count, box,
// touch test, element test). Queries keep their "already listed" bit sets
// per grid and per calling thread, so several threads may query one grid at
// once as long as nothing rebuilds it meanwhile.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geom/cgm_grid.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_grid.h"

using objGRID_GEOMETRY = m3dGRID;

// The object filter a build passes to the element test: query flags 0, all
// groups, the type masks and the extra flags every stored element must meet.
struct objGRID_FILTER {
    uint32_t queryFlags = 0;
    uint32_t groups = 0xFFFFFFFFu;
    uint32_t typeMask = 0x4000FBFu;
    uint32_t typeMask2 = 0xC0u;
    uint32_t extraFlags = 6;
};

class objGRID : public cgmCELL_GRID {
public:
    objGRID() = default;

    // Element interface of the subclass.
    // Whether element e takes part; arg is the query's test argument (the
    // build passes its objGRID_FILTER).
    bool TestElement(int e, const void* arg) const override = 0;
    virtual int GetElementCount() const = 0;
    // Faces of element e; 0 when it has none.
    virtual int GetFaceCount(int e) const = 0;
    virtual void GetBounds(m3dBOX& out) const = 0;
    // False when element e has no box.
    virtual bool GetElementBox(int e, m3dBOX& out) const = 0;
    virtual bool TouchesBox(int e, const m3dBOX& box) const = 0;

    // Negative cell sizes: 10 on x and z, one layer on y. A nonzero cap below
    // a count replaces it. box null: the bounds of all elements. False when a
    // cell list cannot grow (the grid is then empty).
    bool Build(float sx, float sy, float sz, int capX, int capY, int capZ, const m3dBOX* box);

    // Takes cells read from a file: cells + 1 ascending offsets (bit 31 a
    // mark), the last equal to the number of items, and every item below the
    // element count. False, grid untouched, otherwise.
    bool SetCells(const objGRID_GEOMETRY& geometry, std::vector<int32_t> cellStart, std::vector<uint16_t> cellItems);

    // Every element stored in the cells the box touches, each once, without
    // the element test.
    void QueryBox(const m3dBOX& box, objGRID_RESULT& result) const;
    // Whether a two-level result fits the grid's elements and face counts.
    bool CheckResult(const objGRID_RESULT& result) const;

    // Elements of cell c, bit 31 of the offsets masked off.
    const uint16_t* GetCellItems(int c, int& count) const override;
    int GetCellCount() const { return static_cast<int>(m_cellStart.empty() ? 0 : m_cellStart.size() - 1); }

private:
    std::vector<int32_t> m_cellStart;
    std::vector<uint16_t> m_cellItems;
};
