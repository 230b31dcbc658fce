// Uniform grids over numbered elements: the query core every element grid
// shares, the cell visitors, and the grid whose elements move.
//
// Every grid here lays its cells out as m3dGRID does (cell (x, y, z) is
// number (x × ny + y) × nz + z) and keeps, per cell, the 16-bit numbers of
// the elements filed in it. A query takes a cell source (an m3dGRID_WALKER:
// the box and segment visitors below, or any walker) and lists the elements
// of the cells it hands out, each element once, in the order met, until the
// result is full. The "already listed" bits live per grid and per calling
// thread, so several threads may query one grid at once.
//
// cgmCELL_GRID is that query core: a subclass stores the cells
// (GetCellItems) and says which elements a query takes (TestElement).
// objGRID (engine/obj/obj_grid.h) stores packed cells built once or read
// from a file; cgmGRID below stores cells that change as elements move.
//
// cgmGRID files elements 0 .. capacity - 1 by their boxes: an element goes
// into every cell of its box's cell range (the corners' cells, clamped to
// the grid) that it accepts (ItemTouchesCell). Insert files at once and Remove
// takes out at once; Update marks an element for the next Refresh (a
// removal still takes it out at once), which refiles each marked element
// from its recorded cell range to the range of its present box, touching
// only the cells that change, or takes it out when it is no longer valid.
// Its queries hold the grid's own cells still (a reader's count on a slot
// of their thread, once per query: no lock per cell, and none that other
// threads' queries or other grids' wait on; grids that share a guard are
// held together, so one hold serves a query of several); Build, Clear,
// RemoveAll, Insert, Remove, Update and Refresh wait for the queries under
// way and hold the grid index lock, which orders them with the changes of
// every grid (they may share a node pool). Insert and Refresh read the
// elements' boxes (GetItemBox) and life (ItemIsAlive) before they take it:
// an element's box may be read under a lock of the element's own, under
// which the element may mark itself (Update). So a lock of an element comes
// before the grid's, never after it. Its box visit (VisitBox) is the
// box query without a cell source or a result list, for callers that test
// and keep the elements themselves.
//
// cgmGRID_ELEMENTS is the grid whose elements are tested for life on every
// refresh (ItemIsAlive) and may be skipped by a query (ElementMatches).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_grid.h"

class osCRITICAL_SECTION;

// A query's result: count element numbers in items, at most capacity. The
// grid queries fill only count and items; the face arrays belong to
// two-level queries.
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

    // Appends other's items while there is room; answers how many it took.
    int32_t Append(const objGRID_RESULT& other);
};

inline constexpr uint32_t objGRID_RESULT_KEEP_SECOND = 0x1;

// A result with storage of its own.
class cgmGRID_RESULT_LIST : public objGRID_RESULT {
public:
    explicit cgmGRID_RESULT_LIST(int capacity = 0) { Reserve(capacity); }
    cgmGRID_RESULT_LIST(const cgmGRID_RESULT_LIST&) = delete;
    cgmGRID_RESULT_LIST& operator=(const cgmGRID_RESULT_LIST&) = delete;

    // Room for at least capacity items (the listed ones kept).
    void Reserve(int capacity);

private:
    std::vector<uint16_t> m_storage;
};

inline constexpr uint32_t objGRID_OPT_SECOND_LEVEL = 0x1;
inline constexpr uint32_t objGRID_OPT_TRANSFORM = 0x4;

// Element numbers are stored in 16 bits.
inline constexpr int objGRID_MAX_ELEMENTS = 65536;

// The cells a box covers: false when a cell size is below 1e-6 or the box
// misses the grid's box; otherwise the box is clipped to the grid's box and
// lo and hi are the clamped cells of its corners.
bool cgmBoxCellRange(const m3dGRID& grid, const m3dBOX& box, int lo[3], int hi[3]);

class cgmCELL_GRID {
public:
    cgmCELL_GRID();
    virtual ~cgmCELL_GRID();
    cgmCELL_GRID(const cgmCELL_GRID&) = delete;
    cgmCELL_GRID& operator=(const cgmCELL_GRID&) = delete;

    // Whether a query lists element e; arg is the query's test argument.
    virtual bool TestElement(int e, const void* arg) const = 0;
    // The element numbers filed in cell c (count of them); null with count
    // 0 for an empty cell and for a number outside the grid.
    virtual const uint16_t* GetCellItems(int c, int& count) const = 0;
    // The transform handed to the cell source when objGRID_OPT_TRANSFORM is
    // set (identity here).
    virtual void GetTransform(m3dMATR& out) const;

    // Clears this thread's visited bits for the grid, passes the transform
    // to the cell source under objGRID_OPT_TRANSFORM, empties the result and
    // answers the cell source's Begin.
    bool BeginQuery(m3dGRID_WALKER& cells, objGRID_RESULT& result) const;
    // Walks the cells in batches of 2000; stops when the result is full.
    // False when an element found no room in the result.
    virtual bool Query(m3dGRID_WALKER& cells, objGRID_RESULT& result, const void* arg) const;
    // Appends the unlisted elements of cell c that pass the element test;
    // false when the result is full. Call after BeginQuery on this thread.
    bool ScanCell(int c, objGRID_RESULT& result, const void* arg) const;

    // Per-element i32 scratch (element count + 1 entries, zeroed by
    // BeginQuery) of this thread's query on the grid; null for grids that
    // keep none (cgmGRID).
    int32_t* GetScratch() const;

    const m3dGRID& GetGeometry() const { return m_geometry; }
    // Element numbers run from 0 to this - 1.
    int GetElementLimit() const { return m_elementCount; }
    uint32_t GetOptions() const { return m_options; }
    void SetOptions(uint32_t options) { m_options = options; }

    // One thread's query state for one grid.
    struct VISITED {
        uint64_t serial = 0;
        uint64_t lastUse = 0;
        std::vector<uint32_t> query;    // Query / ScanCell
        std::vector<uint32_t> box;      // box queries of packed grids
        std::vector<uint32_t> second;   // second level
        std::vector<int32_t> scratch;
    };

protected:
    // The calling thread's state for this grid (made on first use; a thread
    // keeps the states of the 16 grids it queried last).
    VISITED& ThreadState() const;
    static void ClearBits(std::vector<uint32_t>& bits, int count);
    // ScanCell's work on this thread's state: appends the unlisted elements
    // of cell c that pass the element test (through GetCellItems here);
    // false when the result is full.
    virtual bool ScanCellItems(VISITED& v, int c, objGRID_RESULT& result, const void* arg) const;
    // Lists element e unless it is listed already or fails the test; false
    // when the result is full.
    bool TakeElement(VISITED& v, uint16_t e, objGRID_RESULT& result, const void* arg) const
    {
        if ((v.query[e >> 5] >> (e & 31)) & 1u)
            return true;
        if (!TestElement(e, arg))
            return true;
        if (result.count >= result.capacity)
            return false;
        result.items[result.count++] = e;
        v.query[e >> 5] |= 1u << (e & 31);
        return true;
    }

    m3dGRID m_geometry;
    int32_t m_elementCount = 0;
    uint32_t m_options = 0;
    bool m_keepsScratch = true;   // BeginQuery sizes and zeroes the scratch

private:
    uint64_t m_serial;   // tells grids apart in the per-thread states
};

// Visitor kinds.
inline constexpr int32_t cgmVISIT_SEGMENT = 0;
inline constexpr int32_t cgmVISIT_BOX = 1;

// Hands out the cells of a box: the box is clipped to the grid's box, and
// its cell range goes out x outermost, then y, then z. Begin fails when the
// box misses the grid or a cell size is below 1e-6.
class cgmGRID_BOX_VISITOR : public m3dGRID_WALKER {
public:
    cgmGRID_BOX_VISITOR(const m3dGRID& grid, const m3dBOX& box) : m3dGRID_WALKER(grid), m_box(box) {}

    int32_t GetKind() const { return cgmVISIT_BOX; }
    const m3dBOX& GetBox() const { return m_box; }

    // The box around the transformed box.
    void Transform(const m3dMATR& M) override;
    bool Begin() override;
    bool Next(int* out, int& count, int capacity) override;

private:
    m3dBOX m_box;
    int m_lo[3] = {}, m_hi[3] = {};
    int m_at[3] = {};
    bool m_done = true;
};

// Hands out the cells a segment crosses, one at a time, from its first end
// on (the m3dGRID_SEGMENT_WALKER's walk, clipped to the grid).
class cgmGRID_SEGMENT_VISITOR : public m3dGRID_SEGMENT_WALKER {
public:
    cgmGRID_SEGMENT_VISITOR(const m3dGRID& grid, const m3dV& p0, const m3dV& p1) : m3dGRID_SEGMENT_WALKER(grid)
    {
        SetSegment(p0, p1);
    }

    int32_t GetKind() const { return cgmVISIT_SEGMENT; }
};

// The nodes the cells of item indexes are linked from: blocks of nodes
// {previous, next, item} and a free list. One pool may serve several
// indexes; it grows by one block whenever it runs empty. A node's number
// holds its block in the bits above the offset's (the block size rounded
// up to a power of two), so that finding a node takes a shift and a mask.
// Callers hold the grid index lock.
class objGRID_NODE_POOL {
public:
    struct NODE {
        int32_t prev = -1;
        int32_t next = -1;
        uint16_t item = 0;
    };

    explicit objGRID_NODE_POOL(int blockSize);
    objGRID_NODE_POOL(const objGRID_NODE_POOL&) = delete;
    objGRID_NODE_POOL& operator=(const objGRID_NODE_POOL&) = delete;

    // A node from the front of the free list (a new block when none is free).
    int32_t Alloc();
    // Puts the node at the front of the free list.
    void Free(int32_t node);
    NODE& At(int32_t node) { return m_blocks[size_t(node >> m_shift)][size_t(node & m_mask)]; }
    const NODE& At(int32_t node) const { return m_blocks[size_t(node >> m_shift)][size_t(node & m_mask)]; }

    int GetBlockSize() const { return m_blockSize; }
    int GetBlockCount() const { return static_cast<int>(m_blocks.size()); }
    int GetFreeCount() const { return m_freeCount; }

private:
    std::vector<std::vector<NODE>> m_blocks;
    int32_t m_free = -1;
    int32_t m_freeCount = 0;
    int32_t m_blockSize;
    int32_t m_shift = 0;   // bits of a node's offset in its block
    int32_t m_mask = 0;
};

// Nodes per block of a pool an index makes for itself.
inline constexpr int objGRID_POOL_BLOCK_MAX = 102400;

// A lock that many readers take at once without meeting: each reader
// counts itself in on the slot of its thread, each slot apart from the
// others by two cache lines (which the processor may fetch as a pair); a
// thread holds the lowest slot no live thread holds, from its first lock to
// its end (past SLOTS live threads, they share slots). The one writer at a
// time waits until every slot is empty; readers wait while a writer holds
// it. Not recursive; a reader must not take it as writer.
class cgmREAD_MOSTLY_LOCK {
public:
    static constexpr int SLOTS = 16;

    void LockShared();
    void UnlockShared();
    void Lock();
    void Unlock();

private:
    struct alignas(128) SLOT {
        std::atomic<int32_t> readers{0};
    };
    SLOT m_slots[SLOTS];
    alignas(128) std::atomic<bool> m_writer{false};
};

// Holds a cgmREAD_MOSTLY_LOCK as a reader for its scope.
class cgmREAD_SCOPE {
public:
    explicit cgmREAD_SCOPE(cgmREAD_MOSTLY_LOCK& lock) : m_lock(lock) { m_lock.LockShared(); }
    ~cgmREAD_SCOPE() { m_lock.UnlockShared(); }
    cgmREAD_SCOPE(const cgmREAD_SCOPE&) = delete;
    cgmREAD_SCOPE& operator=(const cgmREAD_SCOPE&) = delete;

private:
    cgmREAD_MOSTLY_LOCK& m_lock;
};

// What holds an index's cells still: the lock its queries take as readers
// and its changes as the writer, and the nesting of the change under way
// (counted under the grid index lock, outermost change only taking the
// lock). Indexes that share one (objGRID_INDEX::ShareCellsGuard) are held
// still together: one reader's hold serves queries of all of them.
struct cgmCELLS_GUARD {
    cgmREAD_MOSTLY_LOCK lock;
    int writeDepth = 0;
};

// The one recursive lock every grid index's changes hold while they touch
// cells, nodes or pending lists (queries do not take it).
osCRITICAL_SECTION& objGetGridIndexLock();

// The uniform-grid item index: items 0 .. maxItems - 1 filed by their
// boxes into cells whose items are linked from a node pool (the newest
// first). cgmGRID is its older name.
class objGRID_INDEX : public cgmCELL_GRID {
public:
    objGRID_INDEX() { m_keepsScratch = false; }
    ~objGRID_INDEX() override;

    // --- item interface
    // Item e's box; false when it has none (it is then filed nowhere).
    virtual bool GetItemBox(int e, m3dBOX& out) const = 0;
    // Whether item e touches the cell of that box (its range's cells are
    // offered one by one).
    virtual bool ItemTouchesCell(int e, const m3dBOX& cell) const = 0;
    // Whether item e is alive: Refresh keeps it filed (true here).
    virtual bool ItemIsAlive(int e) const;
    // Whether element e is the query's own (a query skips it; false here).
    virtual bool ElementMatches(int e, const void* arg) const;
    // Run at the start of every Refresh (nothing here).
    virtual void OnRefresh();

    // A query lists an element unless ElementMatches.
    bool TestElement(int e, const void* arg) const final { return !ElementMatches(e, arg); }
    // The cell's items in place (valid until the grid next changes).
    const uint16_t* GetCellItems(int c, int& count) const final;
    // The cells held still for the walk (no change of the grid meanwhile).
    bool Query(m3dGRID_WALKER& cells, objGRID_RESULT& result, const void* arg) const override;

    // Lays the cells over bounds for items 0 .. maxItems - 1 (at most
    // 65536: results hold 16-bit numbers), the index emptied first. Per axis
    // the count is int(extent / max(minCell, 10)) + 1, at most maxCells when
    // that is above 0, at least 1; the cell sizes are the extents over the
    // counts. With pool null the index makes a pool of its own of
    // min(maxItems × 8 + cellsX × cellsZ × 6, 102400) nodes per block;
    // otherwise it files into the given pool, which must outlive it. False
    // (left unbuilt) without bounds, with a count out of range, bounds
    // thinner than 1e-6 on an axis or more than 2^24 cells.
    bool Init(int maxItems, objGRID_NODE_POOL* pool, float minCellX, float minCellY, float minCellZ, int maxCellsX,
              int maxCellsY, int maxCellsZ, const m3dBOX* bounds);
    // Init with an own pool and the given query options.
    bool Build(int capacity, uint32_t options, float sizeX, float sizeY, float sizeZ, int maxCellsX, int maxCellsY,
               int maxCellsZ, const m3dBOX* box);
    // Returns every node to the pool; the cells stay laid out.
    void ClearCells();
    void RemoveAll() { ClearCells(); }
    // Clears, frees the cells, an own pool and the records: unbuilt.
    void Shutdown();
    void Clear() { Shutdown(); }
    bool IsBuilt() const { return !m_cells.empty(); }
    int GetCellCount() const { return static_cast<int>(m_cells.size()); }
    objGRID_NODE_POOL* GetPool() const { return m_pool; }
    bool OwnsPool() const { return (m_flags & kOwnPool) != 0; }
    // Initialises other with this index's parameters (and this index's pool
    // unless this index owns it) and files every cell's items into it.
    bool CopyTo(objGRID_INDEX& other) const;

    // Files element e by its present box at once (refiled when it is filed
    // already); without a box it is taken out. False for an element out of
    // range or an unbuilt grid.
    bool AddItem(int e);
    bool Insert(int e) { return AddItem(e); }
    // Takes element e out of its cells and out of the pending list.
    void RemoveItem(int e);
    void Remove(int e) { RemoveItem(e); }
    // remove: RemoveItem at once (clearing a pending entry). Otherwise an
    // item not yet pending joins the pending list.
    void MarkPending(int e, bool remove);
    void Update(int e, bool remove) { MarkPending(e, remove); }
    // OnRefresh, then every pending element in the order marked: refiled
    // when ItemIsAlive (only the cells of a changed range), taken out
    // otherwise. Elements marked meanwhile are handled too; one removed
    // meanwhile stays out.
    void UpdatePending();
    void Refresh() { UpdatePending(); }

    // Clears the visited bits and the result; answers the source's Begin.
    bool BeginQuery(m3dGRID_WALKER& source, objGRID_RESULT& result) const;
    // Lists the unlisted items of up to 2000 cells from the source; items
    // past the result's capacity are left out. Whether cells came.
    bool QueryCells(m3dGRID_WALKER& source, objGRID_RESULT& result, const void* arg = nullptr) const;
    // QueryCells while the source delivers further batches.
    bool QueryCellBatches(m3dGRID_WALKER& source, objGRID_RESULT& result, const void* arg) const;
    // Hands take(e) every element filed in the cells of the box that passes
    // test(e), each once, in the order a box query meets them (the cells as
    // cgmGRID_BOX_VISITOR gives them, the box transformed first under
    // objGRID_OPT_TRANSFORM; a cell's items as filed), until take answers
    // false. test comes before the check for an element already met, in
    // every cell that holds it, so it must give an element one answer for
    // the whole walk; it is the cheap test that refuses most (a box), take
    // the rest. The cells are held still meanwhile: neither may change the
    // grid. False when take stopped the walk. A box query without its cell
    // source, its result list or a call per element.
    template <class TEST, class TAKE>
    bool VisitBox(const m3dBOX& box, TEST&& test, TAKE&& take) const;
    // VisitBox for a caller that holds the cells still already (a reader's
    // hold of GetCellsLock, which serves every index sharing it).
    template <class TEST, class TAKE>
    bool VisitBoxHeld(const m3dBOX& box, TEST&& test, TAKE&& take) const;
    // The lock that holds the cells still (shared by the indexes that share
    // their guard).
    cgmREAD_MOSTLY_LOCK& GetCellsLock() const { return m_guard->lock; }
    // Holds this index's cells still with other's guard from now on: a
    // reader of either holds both, a change of either waits for the readers
    // of both. Call while neither is queried or changed; other must outlive
    // this index.
    void ShareCellsGuard(const objGRID_INDEX& other) { m_guard = other.m_guard; }
    // Items nearest to point by growing shells of cells: the walk stops once
    // a shell lies beyond the distance of interest plus one cell diagonal;
    // that distance becomes the shell's distance where the first items are
    // found. Whether any item was found.
    bool QueryNearest(const m3dV& point, objGRID_RESULT& result, const void* arg) const;

    bool IsFiled(int e) const;
    bool IsPending(int e) const;
    // Number of cells element e is filed in.
    int GetFiledCellCount(int e) const;

protected:
    // Walks the cell's nodes in place.
    bool ScanCellItems(VISITED& v, int c, objGRID_RESULT& result, const void* arg) const override;

private:
    friend class objGRID_INDEX_WRITE;
    static constexpr uint32_t kOwnPool = 0x1;
    // The most items of a cell VisitBox tests before it hands on those that
    // passed.
    static constexpr size_t VISIT_BATCH = 64;
    // A cell's items are linked from the pool (the pool's accounting and
    // the copies walk the links) and kept side by side in `items` in the
    // same order, which the queries read.
    struct CELL {
        int32_t first = -1;
        int32_t last = -1;
        int32_t count = 0;
        std::vector<uint16_t> items;
    };
    struct RANGE {
        int lo[3];
        int hi[3];
        bool IsEmpty() const { return lo[0] < 0; }
        bool Contains(int x, int y, int z) const
        {
            return x >= lo[0] && x <= hi[0] && y >= lo[1] && y <= hi[1] && z >= lo[2] && z <= hi[2];
        }
        bool operator==(const RANGE& o) const;
    };
    static constexpr RANGE kNoRange = {{-1, -1, -1}, {-1, -1, -1}};

    // The cell range of a box visit and this thread's visited bits for it.
    struct BOX_CELLS {
        int lo[3];
        int hi[3];
        uint32_t* seen;
    };

    bool InRange(int e) const { return e >= 0 && e < m_elementCount && !m_cells.empty(); }
    // GetItemBox, false for a box that is not finite.
    bool ReadItemBox(int e, m3dBOX& out) const;
    // Files e by the box (taken out without one); under the write lock.
    void Refile(int e, const m3dBOX* box);
    // VisitBox's start, the cells held: false when no cell of the box holds
    // anything to visit; otherwise the range and the cleared bits.
    bool BeginBoxVisit(const m3dBOX& box, BOX_CELLS& cells) const;
    bool QueryCellsIn(m3dGRID_WALKER& source, objGRID_RESULT& result, const void* arg) const;
    RANGE RangeOf(const m3dBOX& box) const;
    // Files e into the cells of to that it accepts and from does not hold,
    // and takes it out of the cells of from that to does not hold.
    void Move(int e, const RANGE& from, const RANGE& to);
    void FileInto(int e, int x, int y, int z);
    void FileIntoCell(int e, int c);
    void TakeOutOf(int e, int x, int y, int z);
    int32_t FindInCell(int e, int c) const;

    std::vector<CELL> m_cells;
    objGRID_NODE_POOL* m_pool = nullptr;
    uint32_t m_flags = 0;
    float m_minCell[3] = {};
    int m_maxCells[3] = {};
    std::vector<RANGE> m_ranges;   // per element: the cells it is filed in
    // m_pendingAt: not pending, taken by a refresh that reads its box.
    static constexpr int32_t kNotPending = -1;
    static constexpr int32_t kTaken = -2;
    std::vector<int32_t> m_pendingAt;   // per element: index in m_pending, kNotPending or kTaken
    std::vector<int32_t> m_pending;     // marked elements; -1 a removed entry
    // Queries hold it shared, changes exclusively: the index's own or the
    // one it shares.
    mutable cgmCELLS_GUARD m_ownGuard;
    cgmCELLS_GUARD* m_guard = &m_ownGuard;
    int32_t m_filedCount = 0;   // elements with a cell range: a grid without any answers at once
};

template <class TEST, class TAKE>
bool objGRID_INDEX::VisitBox(const m3dBOX& box, TEST&& test, TAKE&& take) const
{
    const cgmREAD_SCOPE hold(m_guard->lock);
    return VisitBoxHeld(box, test, take);
}

template <class TEST, class TAKE>
bool objGRID_INDEX::VisitBoxHeld(const m3dBOX& box, TEST&& test, TAKE&& take) const
{
    BOX_CELLS cells;
    if (!BeginBoxVisit(box, cells))
        return true;
    for (int x = cells.lo[0]; x <= cells.hi[0]; ++x)
        for (int y = cells.lo[1]; y <= cells.hi[1]; ++y) {
            // z is the innermost axis: its cells lie side by side.
            const CELL* cell = &m_cells[static_cast<size_t>(m_geometry.GetIndex(x, y, cells.lo[2]))];
            for (int z = cells.lo[2]; z <= cells.hi[2]; ++z, ++cell) {
                const uint16_t* items = cell->items.data();
                const size_t count = cell->items.size();
                // The cell's items that pass the test, in order, a batch at a
                // time: each is written and kept or not by the test's answer,
                // without a branch on it.
                for (size_t at = 0; at < count; at += VISIT_BATCH) {
                    uint16_t passed[VISIT_BATCH];
                    size_t kept = 0;
                    const size_t end = count - at < VISIT_BATCH ? count : at + VISIT_BATCH;
                    for (size_t i = at; i < end; ++i) {
                        passed[kept] = items[i];
                        kept += test(static_cast<int>(items[i])) ? 1 : 0;
                    }
                    for (size_t i = 0; i < kept; ++i) {
                        const uint16_t e = passed[i];
                        uint32_t& word = cells.seen[e >> 5];
                        const uint32_t bit = uint32_t(1) << (e & 31);
                        if (word & bit)
                            continue;
                        word |= bit;
                        if (!take(static_cast<int>(e)))
                            return false;
                    }
                }
            }
        }
    return true;
}

// The index whose items are tested for life on every UpdatePending.
class objGRID_INDEX_DYNAMIC : public objGRID_INDEX {
public:
    bool ItemIsAlive(int e) const override = 0;
};

using cgmGRID = objGRID_INDEX;
using cgmGRID_ELEMENTS = objGRID_INDEX_DYNAMIC;
