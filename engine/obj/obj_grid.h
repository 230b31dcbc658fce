// Uniform grid over numbered elements (objects or object parts of a scene).
//
// objGRID divides a box into cells (the m3dGRID layout) and stores, for every
// cell, the numbers of the elements touching it: one flat array of 16-bit
// element numbers with an offset per cell (bit 31 of an offset is a mark and
// is masked off when read). A grid holds at most 65536 elements. Queries list
// the elements of the cells they visit, each element once.
//
// The grid is abstract: a subclass says what its elements are (count, box,
// touch test, element test). Queries keep their "already listed" bit sets
// per grid and per calling thread, so several threads may query one grid at
// once as long as nothing rebuilds it meanwhile.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_grid.h"

using objGRID_GEOMETRY = m3dGRID;

// Query result. The queries here fill only count and items; the face arrays
// belong to two-level queries.
struct objGRID_RESULT {
    int32_t count = 0;
    uint16_t* items = nullptr;
    uint16_t* faceCounts = nullptr;   // per item
    uint32_t* faceStarts = nullptr;   // per item: first position in faces
    int32_t faceCount = 0;            // entries used in faces
    uint16_t* faces = nullptr;
    int32_t capacity = 0;
    int32_t faceCapacity = 0;
    uint32_t flags = 0;   // objGRID_RESULT_KEEP_SECOND
};

inline constexpr uint32_t objGRID_RESULT_KEEP_SECOND = 0x1;

inline constexpr uint32_t objGRID_OPT_SECOND_LEVEL = 0x1;
inline constexpr uint32_t objGRID_OPT_TRANSFORM = 0x4;

inline constexpr int objGRID_MAX_ELEMENTS = 65536;

// The object filter a build passes to the element test: query flags 0, all
// groups, the type masks and the extra flags every stored element must meet.
struct objGRID_FILTER {
    uint32_t queryFlags = 0;
    uint32_t groups = 0xFFFFFFFFu;
    uint32_t typeMask = 0x4000FBFu;
    uint32_t typeMask2 = 0xC0u;
    uint32_t extraFlags = 6;
};

class objGRID {
public:
    objGRID();
    virtual ~objGRID();
    objGRID(const objGRID&) = delete;
    objGRID& operator=(const objGRID&) = delete;

    // Element interface of the subclass.
    // Whether element e takes part; arg is the query's test argument (the
    // build passes its objGRID_FILTER).
    virtual bool TestElement(int e, const void* arg) const = 0;
    virtual int GetElementCount() const = 0;
    // Faces of element e; 0 when it has none.
    virtual int GetFaceCount(int e) const = 0;
    virtual void GetBounds(m3dBOX& out) const = 0;
    // False when element e has no box.
    virtual bool GetElementBox(int e, m3dBOX& out) const = 0;
    virtual bool TouchesBox(int e, const m3dBOX& box) const = 0;
    // The transform handed to the cell source when objGRID_OPT_TRANSFORM is
    // set.
    virtual void GetTransform(m3dMATR& out) const;

    // Negative cell sizes: 10 on x and z, one layer on y. A nonzero cap below
    // a count replaces it. box null: the bounds of all elements. False when a
    // cell list cannot grow (the grid is then empty).
    bool Build(float sx, float sy, float sz, int capX, int capY, int capZ, const m3dBOX* box);

    // Takes cells read from a file: cells + 1 ascending offsets (bit 31 a
    // mark), the last equal to the number of items, and every item below the
    // element count. False, grid untouched, otherwise.
    bool SetCells(const objGRID_GEOMETRY& geometry, std::vector<int32_t> cellStart, std::vector<uint16_t> cellItems);

    // Clears this thread's visited set for the grid, passes the transform to
    // the cell source under objGRID_OPT_TRANSFORM, empties the result and
    // answers the cell source's Begin.
    bool BeginQuery(m3dGRID_WALKER& cells, objGRID_RESULT& result) const;
    // Walks the cells in batches of 2000; stops when the result is full.
    void Query(m3dGRID_WALKER& cells, objGRID_RESULT& result, const void* arg) const;
    // Appends the unlisted elements of cell c that pass the element test;
    // false when the result is full. Call after BeginQuery on this thread.
    bool ScanCell(int c, objGRID_RESULT& result, const void* arg) const;
    // Every element stored in the cells the box touches, each once, without
    // the element test.
    void QueryBox(const m3dBOX& box, objGRID_RESULT& result) const;
    // Whether a two-level result fits the grid's elements and face counts.
    bool CheckResult(const objGRID_RESULT& result) const;

    // Per-element i32 scratch (element count + 1 entries, zeroed by
    // BeginQuery) of this thread's query on the grid.
    int32_t* GetScratch() const;

    const objGRID_GEOMETRY& GetGeometry() const { return m_geometry; }
    // Elements of cell c, bit 31 of the offsets masked off.
    const uint16_t* GetCellItems(int c, int& count) const;
    int GetCellCount() const { return static_cast<int>(m_cellStart.empty() ? 0 : m_cellStart.size() - 1); }
    uint32_t GetOptions() const { return m_options; }
    void SetOptions(uint32_t options) { m_options = options; }

    // One thread's query state for one grid.
    struct VISITED;

private:
    VISITED& ThreadState() const;

    objGRID_GEOMETRY m_geometry;
    std::vector<int32_t> m_cellStart;
    std::vector<uint16_t> m_cellItems;
    int32_t m_elementCount = 0;
    uint32_t m_options = 0;
    uint64_t m_serial;   // tells grids apart in the per-thread states
};
