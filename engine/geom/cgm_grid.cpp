/*
 * Finds elements through the grid cells a query walks, and keeps the cell lists of moving items
 * current. A query runs BeginQuery, which clears the calling thread's visited bits, then feeds
 * batches of cells from a walker to ScanCellItems, which offers their elements to TakeElement. An
 * index changes under objGRID_INDEX_WRITE and is queried under the shared side of its guard.
 * MarkPending only notes a moved element; UpdatePending later reads its box and refiles it. Query
 * state is kept per thread and grid, so threads can query one grid together.
 */
#include "engine/geom/cgm_grid.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <new>
#include <thread>

#include "engine/os/os_lock.h"

namespace {

// Cells taken from a walker at a time. The batch arrays live on the stack, about 8 KB each with
// 4-byte ints.
constexpr int kCellBatch = 2000;
// Grids whose query state one thread keeps; the least recently used one
// makes room.
constexpr size_t kThreadStates = 16;
// The smallest cell a dynamic grid lays out.
constexpr float kMinCell = 10.0f;
// More cells than this is a grid asked with cells far too small for its
// box: refused rather than allocated.
constexpr int64_t kMaxGridCells = int64_t(1) << 24;

// Only counts up, so each constructed grid gets its own number. Thread states are matched by it
// and not by address, which a later grid could reuse.
std::atomic<uint64_t> gGridSerial{1};
// The read slots held by live threads (bit i: slot i), and the next slot a
// thread takes when every one is held.
std::atomic<uint32_t> gHeldReadSlots{0};
std::atomic<uint32_t> gNextSharedSlot{0};
constexpr int kReadSlots = cgmREAD_MOSTLY_LOCK::SLOTS;
static_assert(kReadSlots < 32, "the held slots are bits of one word");
constexpr uint32_t kAllReadSlots = (uint32_t(1) << kReadSlots) - 1;

// This thread's read slot, -1 until its first lock: a plain value, readable
// until the thread is gone (also from its last destructors).
thread_local int gThreadReadSlot = -1;

// Gives the thread's slot back when the thread ends.
struct READ_SLOT_RELEASE {
    int slot = -1;
    ~READ_SLOT_RELEASE()
    {
        if (slot >= 0)
            gHeldReadSlots.fetch_and(~(uint32_t(1) << slot), std::memory_order_relaxed);
    }
};

// The lowest slot no live thread holds, so that two threads reading at once
// never count on one cache line; while more than kReadSlots threads live,
// the later ones share slots round robin (slower, never wrong: every count
// is an atomic change, and so is one made after the slot went back).
int TakeReadSlot()
{
    uint32_t held = gHeldReadSlots.load(std::memory_order_relaxed);
    for (;;) {
        // With slots 0 and 2 held (binary 101) the lowest free one is 1, and the held word becomes
        // binary 111.
        const uint32_t free = ~held & kAllReadSlots;
        if (free == 0)
            return int(gNextSharedSlot.fetch_add(1, std::memory_order_relaxed) % kReadSlots);
        const int lowest = std::countr_zero(free);
        // A failed exchange reloads held, so the next round picks from the current set.
        if (gHeldReadSlots.compare_exchange_weak(held, held | (uint32_t(1) << lowest), std::memory_order_relaxed)) {
            // Constructed only when control gets here, so a thread on a shared slot has no release
            // object and never clears the bit of the slot's holder.
            thread_local READ_SLOT_RELEASE release;
            release.slot = lowest;
            return lowest;
        }
    }
}

// The slot stays the same for the thread's life, so UnlockShared counts down the very counter that
// LockShared counted up.
int ReadSlot()
{
    if (gThreadReadSlot < 0)
        gThreadReadSlot = TakeReadSlot();
    return gThreadReadSlot;
}

// Owns the states of one thread. They are allocated one by one, so a VISITED reference survives
// growth of the list. The clock ticks at each lookup and orders the states by last use.
struct THREAD_STATES {
    std::vector<cgmCELL_GRID::VISITED*> list;
    uint64_t clock = 0;
    ~THREAD_STATES()
    {
        for (cgmCELL_GRID::VISITED* v : list)
            delete v;
    }
};

thread_local THREAD_STATES gThreadStates;

// Lets loops index x, y and z as 0, 1 and 2; relies on the three floats lying next to each other
// in m3dV.
const float* Comp(const m3dV& v) { return &v.x; }

}   // namespace

// --- results --------------------------------------------------------------------

int32_t objGRID_RESULT::Append(const objGRID_RESULT& other)
{
    // With capacity 5, 3 items here and 4 in the other, the first 2 are copied and the rest
    // dropped. Duplicates are not filtered, and faceCount stays as it was.
    const int32_t room = capacity - count;
    const int32_t n = other.count < room ? other.count : room;
    if (n <= 0)
        return 0;
    std::copy(other.items, other.items + n, items + count);
    count += n;
    return n;
}

void cgmGRID_RESULT_LIST::Reserve(int capacity)
{
    // Never shrinks. Growing may move the storage, which is why items is taken again below;
    // pointers into the old array are then stale.
    if (capacity <= static_cast<int>(m_storage.size()))
        return;
    m_storage.resize(static_cast<size_t>(capacity));
    items = m_storage.data();
    this->capacity = capacity;
}

// Gives the inclusive range of cells a box covers. On a grid starting at 0 with cells of 10, a box
// from 25 to 48 covers cells 2 to 4 on that axis. On false, lo and hi are not written.
bool cgmBoxCellRange(const m3dGRID& g, const m3dBOX& box, int lo[3], int hi[3])
{
    if (g.nx <= 0 || g.ny <= 0 || g.nz <= 0 || g.size.x < 1e-6f || g.size.y < 1e-6f || g.size.z < 1e-6f)
        return false;
    // Written as a negated "overlaps", so a NaN bound fails the test and is refused. Boxes that
    // merely touch the grid count as overlapping.
    if (!(box.min.x <= g.max.x && box.max.x >= g.min.x && box.min.y <= g.max.y && box.max.y >= g.min.y &&
          box.min.z <= g.max.z && box.max.z >= g.min.z))
        return false;
    m3dV a = {std::max(box.min.x, g.min.x), std::max(box.min.y, g.min.y), std::max(box.min.z, g.min.z)};
    m3dV b = {std::min(box.max.x, g.max.x), std::min(box.max.y, g.max.y), std::min(box.max.z, g.max.z)};
    g.GetCoordsOf(a, &lo[0], &lo[1], &lo[2], true);
    g.GetCoordsOf(b, &hi[0], &hi[1], &hi[2], true);
    return true;
}

// --- read-mostly lock -----------------------------------------------------------

// A reader counts itself in, then looks for a writer; a writer says it is
// there, then looks for readers (both sequentially consistent, so that one
// of the two sees the other). A reader that finds a writer counts itself
// out again and waits.
void cgmREAD_MOSTLY_LOCK::LockShared()
{
    std::atomic<int32_t>& readers = m_slots[ReadSlot()].readers;
    for (;;) {
        readers.fetch_add(1, std::memory_order_seq_cst);
        if (!m_writer.load(std::memory_order_seq_cst))
            return;
        // Without this step back both sides would hang: the writer waits for the count to reach
        // zero while this thread waits for the writer. For the same reason a thread must not call
        // LockShared again while it holds the lock, since a writer arriving in between would wait
        // for the first count.
        readers.fetch_sub(1, std::memory_order_release);
        while (m_writer.load(std::memory_order_acquire))
            std::this_thread::yield();
    }
}

// Must run on the thread that locked, as the counter is found by thread. The release order makes
// the reader's work in the cells finish before a writer sees the count fall.
void cgmREAD_MOSTLY_LOCK::UnlockShared() { m_slots[ReadSlot()].readers.fetch_sub(1, std::memory_order_release); }

void cgmREAD_MOSTLY_LOCK::Lock()
{
    bool expected = false;
    while (!m_writer.compare_exchange_weak(expected, true, std::memory_order_seq_cst)) {
        // The failed exchange has put true here. Left so, the next try would swap true for true
        // and let two writers in.
        expected = false;
        std::this_thread::yield();
    }
    // A slot already found at zero may count up again for a moment, but that reader sees the flag
    // and backs out, so one pass over the slots is enough.
    for (SLOT& slot : m_slots)
        while (slot.readers.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
}

void cgmREAD_MOSTLY_LOCK::Unlock() { m_writer.store(false, std::memory_order_release); }

// --- query core -----------------------------------------------------------------

cgmCELL_GRID::cgmCELL_GRID() : m_serial(gGridSerial.fetch_add(1, std::memory_order_relaxed))
{
    // Zero counts mean no cells; cgmBoxCellRange refuses such a grid.
    m_geometry.nx = m_geometry.ny = m_geometry.nz = 0;
    m_geometry.size = {0.0f, 0.0f, 0.0f};
    m_geometry.min = m_geometry.max = {0.0f, 0.0f, 0.0f};
}

// A grid touches no thread's query state as it goes (it may go after the
// destroying thread's states are gone, from a static destructor): its
// states are never matched again (serials are not reused) and age out.
cgmCELL_GRID::~cgmCELL_GRID() = default;

// Finds this thread's state for this grid, or makes one. The reference stays this grid's own until
// enough other grids are used on the thread to push it out.
cgmCELL_GRID::VISITED& cgmCELL_GRID::ThreadState() const
{
    THREAD_STATES& s = gThreadStates;
    ++s.clock;
    VISITED* oldest = nullptr;
    for (VISITED* v : s.list) {
        if (v->serial == m_serial) {
            v->lastUse = s.clock;
            return *v;
        }
        if (!oldest || v->lastUse < oldest->lastUse)
            oldest = v;
    }
    VISITED* v = nullptr;
    // Once the list is full, the least recently used state is wiped and handed over. The wipe
    // keeps one grid's visited bits from being read as another's.
    if (s.list.size() >= kThreadStates) {
        v = oldest;
        *v = VISITED{};
    } else {
        v = new VISITED;
        s.list.push_back(v);
    }
    v->serial = m_serial;
    v->lastUse = s.clock;
    return *v;
}

// Leaves one zero bit per element, in words of 32: 70 elements take 3 words.
void cgmCELL_GRID::ClearBits(std::vector<uint32_t>& bits, int count)
{
    const size_t words = static_cast<size_t>(count + 31) / 32;
    if (bits.size() == words)
        std::fill(bits.begin(), bits.end(), 0u);
    else
        bits.assign(words, 0u);
}

// The untransformed default. BeginQuery and BeginBoxVisit ask for the matrix only when
// objGRID_OPT_TRANSFORM is set, and move the query by it, not the cells.
void cgmCELL_GRID::GetTransform(m3dMATR& out) const { out.SetIdentity(); }

// The array belongs to the calling thread and is null until a query has sized it. The next
// BeginQuery on this grid may reallocate it, so the pointer should not be kept.
int32_t* cgmCELL_GRID::GetScratch() const
{
    std::vector<int32_t>& scratch = ThreadState().scratch;
    return scratch.empty() ? nullptr : scratch.data();
}

// Prepares the thread's state and the walker for a new query. The result is emptied even when the
// walker then has no cells, so a caller never sees the counts of an earlier query.
bool cgmCELL_GRID::BeginQuery(m3dGRID_WALKER& cells, objGRID_RESULT& result) const
{
    VISITED& v = ThreadState();
    ClearBits(v.query, m_elementCount);
    // The extra entry keeps the array non-empty with zero elements, so GetScratch still returns a
    // pointer.
    if (m_keepsScratch)
        v.scratch.assign(static_cast<size_t>(m_elementCount) + 1, 0);
    // With objGRID_RESULT_KEEP_SECOND the second-level bits outlive the query, and several queries
    // in a row share them.
    if ((m_options & objGRID_OPT_SECOND_LEVEL) && !(result.flags & objGRID_RESULT_KEEP_SECOND))
        ClearBits(v.second, m_elementCount);
    if (m_options & objGRID_OPT_TRANSFORM) {
        m3dMATR M;
        GetTransform(M);
        cells.Transform(M);
    }
    result.count = 0;
    result.faceCount = 0;
    return cells.Begin();
}

// Returns false only when TakeElement ended the scan early; a walker without cells is a complete
// query and gives true.
bool cgmCELL_GRID::Query(m3dGRID_WALKER& cells, objGRID_RESULT& result, const void* arg) const
{
    if (!BeginQuery(cells, result))
        return true;
    VISITED& v = ThreadState();
    int batch[kCellBatch];
    for (;;) {
        int n = 0;
        bool more = cells.Next(batch, n, kCellBatch);
        if (n <= 0)
            return true;
        for (int i = 0; i < n; ++i)
            if (!ScanCellItems(v, batch[i], result, arg))
                return false;
        // Tested after the scan, because the last batch can arrive with more already false.
        if (!more)
            return true;
    }
}

bool cgmCELL_GRID::ScanCell(int c, objGRID_RESULT& result, const void* arg) const
{
    // Unlike Query this does not clear the visited bits, so cells scanned one after another build
    // on the same bits.
    return ScanCellItems(ThreadState(), c, result, arg);
}

bool cgmCELL_GRID::ScanCellItems(VISITED& v, int c, objGRID_RESULT& result, const void* arg) const
{
    int count;
    const uint16_t* items = GetCellItems(c, count);
    if (count == 0)
        return true;
    // Covers a scan without a BeginQuery before it, or one whose state was handed to another grid.
    // For 100 elements, 3 words (96 bits) are too few and are replaced by 4.
    if (v.query.size() * 32 < static_cast<size_t>(m_elementCount))
        ClearBits(v.query, m_elementCount);
    for (int i = 0; i < count; ++i)
        if (!TakeElement(v, items[i], result, arg))
            return false;
    return true;
}

// --- visitors -------------------------------------------------------------------

void cgmGRID_BOX_VISITOR::Transform(const m3dMATR& M) { m_box.FromTransformedBox(M, m_box); }

bool cgmGRID_BOX_VISITOR::Begin()
{
    // Set first, so that after a failed Begin the visitor gives out no cells.
    m_done = true;
    if (!m_box.min.IsFinite() || !m_box.max.IsFinite())
        return false;
    if (!cgmBoxCellRange(*m_grid, m_box, m_lo, m_hi))
        return false;
    for (int a = 0; a < 3; ++a)
        m_at[a] = m_lo[a];
    m_done = false;
    return true;
}

// Counts like an odometer with z fastest, then y, then x: from (0,0,0) to (0,1,1) come 000, 001,
// 010, 011. The place is kept between calls, so a full batch goes on where it stopped. A call that
// ends the walk still returns true if it gave cells.
bool cgmGRID_BOX_VISITOR::Next(int* out, int& count, int capacity)
{
    count = 0;
    while (!m_done && count < capacity) {
        out[count++] = m_grid->GetIndex(m_at[0], m_at[1], m_at[2]);
        if (++m_at[2] <= m_hi[2])
            continue;
        m_at[2] = m_lo[2];
        if (++m_at[1] <= m_hi[1])
            continue;
        m_at[1] = m_lo[1];
        if (++m_at[0] > m_hi[0])
            m_done = true;
    }
    return count > 0;
}

// --- node pool and lock -------------------------------------------------------

objGRID_NODE_POOL::objGRID_NODE_POOL(int blockSize) : m_blockSize(std::max(blockSize, 1))
{
    // Rounds the block size up to a power of two for numbering only. A block of 100 gets shift 7,
    // so the second block starts at node 128 and numbers 100 to 127 are never handed out.
    while ((int32_t(1) << m_shift) < m_blockSize)
        ++m_shift;
    m_mask = (int32_t(1) << m_shift) - 1;
}

// Takes the head of the free list, which runs through the nodes' own next fields. When it is
// empty, a new block is added and chained in ascending order. The links come back as -1, but item
// keeps its old value until the caller sets it.
int32_t objGRID_NODE_POOL::Alloc()
{
    if (m_free < 0) {
        int32_t base = static_cast<int32_t>(m_blocks.size()) << m_shift;
        m_blocks.emplace_back(static_cast<size_t>(m_blockSize));
        std::vector<NODE>& block = m_blocks.back();
        for (int32_t i = 0; i < m_blockSize; ++i)
            block[size_t(i)].next = i + 1 < m_blockSize ? base + i + 1 : -1;
        m_free = base;
        m_freeCount += m_blockSize;
    }
    int32_t n = m_free;
    NODE& node = At(n);
    m_free = node.next;
    --m_freeCount;
    node.prev = node.next = -1;
    return n;
}

// Overwrites both links, so the caller must have unlinked the node and read its next beforehand.
// The node freed last is handed out first, and blocks are kept for reuse.
void objGRID_NODE_POOL::Free(int32_t n)
{
    NODE& node = At(n);
    node.prev = -1;
    node.next = m_free;
    m_free = n;
    ++m_freeCount;
}

osCRITICAL_SECTION& objGetGridIndexLock()
{
    // Never destroyed: indexes may be shut down from static destructors.
    alignas(osCRITICAL_SECTION) static unsigned char storage[sizeof(osCRITICAL_SECTION)];
    static osCRITICAL_SECTION* lock = new (storage) osCRITICAL_SECTION();
    return *lock;
}

// A change of one index: the grid index lock, and (outermost change of the
// indexes sharing its guard only) its cells exclusively, once the queries
// under way are done.
class objGRID_INDEX_WRITE {
public:
    explicit objGRID_INDEX_WRITE(const objGRID_INDEX& index) : m_index(const_cast<objGRID_INDEX&>(index))
    {
        objGetGridIndexLock().Enter();
        // The depth is a plain count guarded by the index lock, so it is changed only between
        // Enter and Leave. Nested changes, as when Init calls Shutdown and that calls ClearCells,
        // need Enter to admit its own thread again; the cells' lock would hang on a second Lock.
        if (m_index.m_guard->writeDepth++ == 0)
            m_index.m_guard->lock.Lock();
    }
    ~objGRID_INDEX_WRITE()
    {
        // Undone in reverse order: the depth must still be covered by the index lock when it
        // drops.
        if (--m_index.m_guard->writeDepth == 0)
            m_index.m_guard->lock.Unlock();
        objGetGridIndexLock().Leave();
    }
    objGRID_INDEX_WRITE(const objGRID_INDEX_WRITE&) = delete;
    objGRID_INDEX_WRITE& operator=(const objGRID_INDEX_WRITE&) = delete;

private:
    objGRID_INDEX& m_index;
};

// --- item index -----------------------------------------------------------------

bool objGRID_INDEX::RANGE::operator==(const RANGE& o) const
{
    for (int a = 0; a < 3; ++a)
        if (lo[a] != o.lo[a] || hi[a] != o.hi[a])
            return false;
    return true;
}

objGRID_INDEX::~objGRID_INDEX() { Shutdown(); }

// By default an element counts as alive, so UpdatePending files it whenever its box can be read.
bool objGRID_INDEX::ItemIsAlive(int) const { return true; }
bool objGRID_INDEX::ElementMatches(int, const void*) const { return false; }
void objGRID_INDEX::OnRefresh() {}

// The shared lock is gone on return, so the pointer and count hold only until the cell next
// changes.
const uint16_t* objGRID_INDEX::GetCellItems(int c, int& count) const
{
    const cgmREAD_SCOPE hold(m_guard->lock);
    count = 0;
    if (c < 0 || c >= static_cast<int>(m_cells.size()))
        return nullptr;
    const CELL& cell = m_cells[static_cast<size_t>(c)];
    if (cell.items.empty())
        return nullptr;
    count = static_cast<int>(cell.items.size());
    return cell.items.data();
}

bool objGRID_INDEX::Query(m3dGRID_WALKER& cells, objGRID_RESULT& result, const void* arg) const
{
    const cgmREAD_SCOPE hold(m_guard->lock);
    // With nothing filed the walker is not even started, so the counts BeginQuery would have reset
    // are reset here.
    if (m_filedCount == 0) {
        result.count = 0;
        result.faceCount = 0;
        return true;
    }
    return cgmCELL_GRID::Query(cells, result, arg);
}

// Reads m_cells directly and takes no lock, because the queries of this class already hold the
// shared one. Going through GetCellItems would take it a second time on the same thread.
bool objGRID_INDEX::ScanCellItems(VISITED& v, int c, objGRID_RESULT& result, const void* arg) const
{
    if (c < 0 || c >= static_cast<int>(m_cells.size()))
        return true;
    const std::vector<uint16_t>& items = m_cells[static_cast<size_t>(c)].items;
    if (items.empty())
        return true;
    if (v.query.size() * 32 < static_cast<size_t>(m_elementCount))
        ClearBits(v.query, m_elementCount);
    for (const uint16_t e : items)
        if (!TakeElement(v, e, result, arg))
            return false;
    return true;
}

// Lays out the cells and empties the per-element tables. Former contents go before the arguments
// are checked, so a failed call leaves the index empty. Elements are numbered below maxItems and
// must fit the 16-bit entries of the cells.
bool objGRID_INDEX::Init(int maxItems, objGRID_NODE_POOL* pool, float minCellX, float minCellY, float minCellZ,
                         int maxCellsX, int maxCellsY, int maxCellsZ, const m3dBOX* bounds)
{
    const objGRID_INDEX_WRITE hold(*this);
    Shutdown();
    if (!bounds || maxItems <= 0 || maxItems > objGRID_MAX_ELEMENTS)
        return false;
    if (!bounds->min.IsFinite() || !bounds->max.IsFinite())
        return false;
    m3dGRID g;
    g.min = bounds->min;
    g.max = bounds->max;
    const float sizes[3] = {minCellX, minCellY, minCellZ};
    const int caps[3] = {maxCellsX, maxCellsY, maxCellsZ};
    int counts[3];
    for (int a = 0; a < 3; ++a) {
        float extent = Comp(g.max)[a] - Comp(g.min)[a];
        // The negated test also refuses a NaN extent, along with flat and inverted boxes.
        if (!(extent >= 1e-6f))
            return false;
        // Counts past any cap are cut before they are converted.
        float n = extent / std::max(sizes[a], kMinCell);
        // An extent of 105 with a requested size of 4 uses kMinCell: 105 / 10 gives 10, plus 1
        // makes 11 cells, each then a little under 10 wide. A cap of 0 or less means no cap.
        int count = n < float(kMaxGridCells) ? int(n) + 1 : int(kMaxGridCells);
        if (caps[a] > 0 && caps[a] < count)
            count = caps[a];
        counts[a] = std::max(count, 1);
    }
    g.nx = counts[0];
    g.ny = counts[1];
    g.nz = counts[2];
    if (int64_t(g.nx) * g.ny * g.nz > kMaxGridCells || !g.UpdateCellSizes())
        return false;

    if (pool) {
        m_pool = pool;
    } else {
        // A guess at the nodes needed: 1000 items on 20 by 30 columns give 8000 + 3600 = 11600,
        // unless the maximum is lower. It limits nothing, since the pool adds blocks as needed.
        int64_t block = int64_t(maxItems) * 8 + int64_t(g.nx) * g.nz * 6;
        m_pool = new objGRID_NODE_POOL(static_cast<int>(std::min<int64_t>(block, objGRID_POOL_BLOCK_MAX)));
        m_flags |= kOwnPool;
    }
    m_geometry = g;
    // Kept as requested, before the minimum is applied, so CopyTo can pass them to Init and get
    // the same layout.
    for (int a = 0; a < 3; ++a) {
        m_minCell[a] = sizes[a];
        m_maxCells[a] = caps[a];
    }
    m_cells.assign(static_cast<size_t>(g.GetCellCount()), CELL{});
    m_elementCount = maxItems;
    m_ranges.assign(static_cast<size_t>(maxItems), kNoRange);
    m_pendingAt.assign(static_cast<size_t>(maxItems), kNotPending);
    m_pending.clear();
    return true;
}

bool objGRID_INDEX::Build(int capacity, uint32_t options, float sizeX, float sizeY, float sizeZ, int maxCellsX,
                          int maxCellsY, int maxCellsZ, const m3dBOX* box)
{
    const objGRID_INDEX_WRITE hold(*this);
    if (!Init(capacity, nullptr, sizeX, sizeY, sizeZ, maxCellsX, maxCellsY, maxCellsZ, box))
        return false;
    // Set only after success; a failed Init leaves the earlier options in place.
    m_options = options;
    return true;
}

void objGRID_INDEX::ClearCells()
{
    const objGRID_INDEX_WRITE hold(*this);
    for (CELL& cell : m_cells) {
        for (int32_t n = cell.first; n >= 0;) {
            // Read before Free, which reuses the field for the free list.
            int32_t next = m_pool->At(n).next;
            m_pool->Free(n);
            n = next;
        }
        cell = CELL{};
    }
    std::fill(m_ranges.begin(), m_ranges.end(), kNoRange);
    std::fill(m_pendingAt.begin(), m_pendingAt.end(), kNotPending);
    m_pending.clear();
    m_filedCount = 0;
}

void objGRID_INDEX::Shutdown()
{
    const objGRID_INDEX_WRITE hold(*this);
    // The nodes must go back even though the cells are about to vanish: a shared pool outlives
    // this index and would otherwise never get them again.
    if (m_pool)
        ClearCells();
    std::vector<CELL>().swap(m_cells);
    if (m_flags & kOwnPool)
        delete m_pool;
    m_pool = nullptr;
    m_flags &= ~kOwnPool;
    std::vector<RANGE>().swap(m_ranges);
    std::vector<int32_t>().swap(m_pendingAt);
    std::vector<int32_t>().swap(m_pending);
    m_filedCount = 0;
    m_elementCount = 0;
    m_geometry.nx = m_geometry.ny = m_geometry.nz = 0;
}

bool objGRID_INDEX::CopyTo(objGRID_INDEX& other) const
{
    // Enters the one lock that changes of all indexes pass through, so the source cannot change
    // during the copy either.
    const objGRID_INDEX_WRITE hold(other);
    if (&other == this || m_cells.empty())
        return false;
    m3dBOX bounds = {m_geometry.min, m_geometry.max};
    // A source with its own pool gives the copy a pool of its own; a borrowed pool is shared by
    // both.
    if (!other.Init(m_elementCount, OwnsPool() ? nullptr : m_pool, m_minCell[0], m_minCell[1], m_minCell[2],
                    m_maxCells[0], m_maxCells[1], m_maxCells[2], &bounds))
        return false;
    other.m_options = m_options;
    // Walking each cell from its back keeps the copy's cell order.
    for (size_t c = 0; c < m_cells.size(); ++c)
        for (int32_t n = m_cells[c].last; n >= 0; n = m_pool->At(n).prev)
            other.FileIntoCell(m_pool->At(n).item, static_cast<int>(c));
    // FileIntoCell touches only cells, so ranges and count are copied separately. Pending marks
    // are not carried over.
    other.m_ranges = m_ranges;
    other.m_filedCount = m_filedCount;
    return true;
}

// Both corners are inclusive and must be real cells, as FindInCell and FileIntoCell index m_cells
// without a check.
objGRID_INDEX::RANGE objGRID_INDEX::RangeOf(const m3dBOX& box) const
{
    RANGE r;
    m_geometry.GetCoordsOf(box.min, &r.lo[0], &r.lo[1], &r.lo[2], true);
    m_geometry.GetCoordsOf(box.max, &r.hi[0], &r.hi[1], &r.hi[2], true);
    return r;
}

int32_t objGRID_INDEX::FindInCell(int e, int c) const
{
    for (int32_t n = m_cells[static_cast<size_t>(c)].first; n >= 0; n = m_pool->At(n).next)
        if (m_pool->At(n).item == e)
            return n;
    return -1;
}

// Keeps two records in the same order: the node list, used for finding and unlinking, and the
// items array, which queries scan. Filing 9 into a cell holding 5, 2 gives 9, 5, 2 in both. The
// caller makes sure the element is not there yet.
void objGRID_INDEX::FileIntoCell(int e, int c)
{
    CELL& cell = m_cells[static_cast<size_t>(c)];
    int32_t n = m_pool->Alloc();
    objGRID_NODE_POOL::NODE& node = m_pool->At(n);
    node.item = static_cast<uint16_t>(e);
    node.prev = -1;
    node.next = cell.first;
    if (cell.first >= 0)
        m_pool->At(cell.first).prev = n;
    else
        cell.last = n;
    cell.first = n;
    ++cell.count;
    cell.items.insert(cell.items.begin(), static_cast<uint16_t>(e));
}

void objGRID_INDEX::FileInto(int e, int x, int y, int z)
{
    m3dBOX box;
    m_geometry.GetCellBox(x, y, z, box);
    // An element may thus be missing from cells inside its range, which is why TakeOutOf and
    // GetFiledCellCount look in each cell instead of trusting the range.
    if (!ItemTouchesCell(e, box))
        return;
    int c = m_geometry.GetIndex(x, y, z);
    if (FindInCell(e, c) < 0)
        FileIntoCell(e, c);
}

void objGRID_INDEX::TakeOutOf(int e, int x, int y, int z)
{
    int c = m_geometry.GetIndex(x, y, z);
    int32_t n = FindInCell(e, c);
    if (n < 0)
        return;
    CELL& cell = m_cells[static_cast<size_t>(c)];
    const objGRID_NODE_POOL::NODE& node = m_pool->At(n);
    if (node.prev >= 0)
        m_pool->At(node.prev).next = node.next;
    else
        cell.first = node.next;
    if (node.next >= 0)
        m_pool->At(node.next).prev = node.prev;
    else
        cell.last = node.prev;
    --cell.count;
    // Comes after the relinking above, because node refers to the pooled entry whose links Free
    // overwrites.
    m_pool->Free(n);
    const auto at = std::find(cell.items.begin(), cell.items.end(), static_cast<uint16_t>(e));
    if (at != cell.items.end())
        cell.items.erase(at);
}

// Touches only the cells in which the two ranges differ. Going from x 2..4 to 3..5, with y and z
// unchanged, the element leaves column 2 and enters column 5; columns 3 and 4 are not tested
// again. Cells are left before new ones are entered, so freed nodes can be reused at once.
void objGRID_INDEX::Move(int e, const RANGE& from, const RANGE& to)
{
    if (!from.IsEmpty())
        for (int x = from.lo[0]; x <= from.hi[0]; ++x)
            for (int y = from.lo[1]; y <= from.hi[1]; ++y)
                for (int z = from.lo[2]; z <= from.hi[2]; ++z)
                    if (to.IsEmpty() || !to.Contains(x, y, z))
                        TakeOutOf(e, x, y, z);
    if (!to.IsEmpty())
        for (int x = to.lo[0]; x <= to.hi[0]; ++x)
            for (int y = to.lo[1]; y <= to.hi[1]; ++y)
                for (int z = to.lo[2]; z <= to.hi[2]; ++z)
                    if (from.IsEmpty() || !from.Contains(x, y, z))
                        FileInto(e, x, y, z);
    // Adds 1 when an unfiled element gets a range, takes 1 off when a filed one loses it, and is 0
    // for a plain move.
    m_filedCount += int32_t(!to.IsEmpty()) - int32_t(!from.IsEmpty());
    m_ranges[static_cast<size_t>(e)] = to;
}

// A box with a NaN or infinite corner counts as no box, and Refile then takes the element out of
// its cells.
bool objGRID_INDEX::ReadItemBox(int e, m3dBOX& out) const
{
    return GetItemBox(e, out) && out.min.IsFinite() && out.max.IsFinite();
}

// Null means unfile. An unchanged range costs nothing, since small moves inside the same cells end
// here.
void objGRID_INDEX::Refile(int e, const m3dBOX* box)
{
    const RANGE to = box ? RangeOf(*box) : kNoRange;
    const RANGE from = m_ranges[static_cast<size_t>(e)];
    if (!(from == to))
        Move(e, from, to);
}

bool objGRID_INDEX::AddItem(int e)
{
    {
        const cgmREAD_SCOPE hold(m_guard->lock);
        // Keeps an invalid number from reaching the box hook.
        if (!InRange(e))
            return false;
    }
    // Read before the lock is taken (the order of the locks: the header).
    m3dBOX box;
    const bool boxed = ReadItemBox(e, box);
    const objGRID_INDEX_WRITE hold(*this);
    // Asked again because the index may have been shut down or laid out anew while no lock was
    // held. True means the number was valid, not that the element is filed: without a box it is
    // taken out.
    if (!InRange(e))
        return false;
    Refile(e, boxed ? &box : nullptr);
    return true;
}

void objGRID_INDEX::RemoveItem(int e)
{
    const objGRID_INDEX_WRITE hold(*this);
    if (!InRange(e))
        return;
    // A refresh that has taken the element files it no longer.
    int32_t& at = m_pendingAt[static_cast<size_t>(e)];
    // The entry is blanked and not erased, since erasing would shift the later entries away from
    // the positions that m_pendingAt holds for them.
    if (at >= 0)
        m_pending[static_cast<size_t>(at)] = -1;
    at = kNotPending;
    const RANGE from = m_ranges[static_cast<size_t>(e)];
    Move(e, from, kNoRange);
}

void objGRID_INDEX::MarkPending(int e, bool remove)
{
    const objGRID_INDEX_WRITE hold(*this);
    if (!InRange(e))
        return;
    // Removal is not deferred: the element leaves its cells now and its pending mark goes with it.
    if (remove) {
        RemoveItem(e);
        return;
    }
    // An element a refresh has taken is marked anew: its box may have moved
    // since the refresh read it.
    int32_t& at = m_pendingAt[static_cast<size_t>(e)];
    // Already waiting, so repeated marks between two refreshes cost one refile.
    if (at >= 0)
        return;
    at = static_cast<int32_t>(m_pending.size());
    m_pending.push_back(e);
}

void objGRID_INDEX::UpdatePending()
{
    // Rounds until nothing is pending: the pending elements are taken under
    // the lock, their life and boxes read without it, and those still taken
    // filed under it again. An element marked or removed while its box was
    // read is not filed from that box: a removal stands, a new mark is
    // handled in the next round.
    std::vector<int32_t> taken;
    std::vector<m3dBOX> boxes;
    std::vector<uint8_t> boxed;
    for (bool first = true;; first = false) {
        {
            const objGRID_INDEX_WRITE hold(*this);
            // Runs before the pending list is taken, so elements it marks are handled in this same
            // round.
            if (first)
                OnRefresh();
            if (m_cells.empty())
                return;
            taken.clear();
            for (const int32_t e : m_pending)
                if (e >= 0) {
                    m_pendingAt[static_cast<size_t>(e)] = kTaken;
                    taken.push_back(e);
                }
            m_pending.clear();
        }
        if (taken.empty())
            return;
        boxes.resize(taken.size());
        boxed.resize(taken.size());
        // A dead element is never asked for its box; it gets no box and is unfiled below.
        for (size_t i = 0; i < taken.size(); ++i)
            boxed[i] = ItemIsAlive(taken[i]) && ReadItemBox(taken[i], boxes[i]);
        const objGRID_INDEX_WRITE hold(*this);
        for (size_t i = 0; i < taken.size(); ++i) {
            const int32_t e = taken[i];
            // Only the taken mark proves that nothing happened to the element since its box was
            // read. The range test comes first because the tables may have shrunk meanwhile.
            if (!InRange(e) || m_pendingAt[static_cast<size_t>(e)] != kTaken)
                continue;
            m_pendingAt[static_cast<size_t>(e)] = kNotPending;
            Refile(e, boxed[i] ? &boxes[i] : nullptr);
        }
    }
}

bool objGRID_INDEX::BeginQuery(m3dGRID_WALKER& source, objGRID_RESULT& result) const
{
    return cgmCELL_GRID::BeginQuery(source, result);
}

// Gives a caller the cell range and visited bits for its own loop over the cells. It takes no lock
// itself. On false, cells.seen is not set.
bool objGRID_INDEX::BeginBoxVisit(const m3dBOX& box, BOX_CELLS& cells) const
{
    if (m_filedCount == 0)
        return false;
    m3dBOX walked = box;
    if (m_options & objGRID_OPT_TRANSFORM) {
        m3dMATR M;
        GetTransform(M);
        box.FromTransformedBox(M, walked);
    }
    if (!walked.min.IsFinite() || !walked.max.IsFinite() || !cgmBoxCellRange(m_geometry, walked, cells.lo, cells.hi))
        return false;
    // As the box visitor: each axis from its first cell on, so that a box
    // whose min lies above its max on an axis still meets its first cell.
    for (int a = 0; a < 3; ++a)
        cells.hi[a] = std::max(cells.hi[a], cells.lo[a]);
    // These are the same bits that queries use, so another query of this index on this thread
    // would clear them in the middle of a visit.
    std::vector<uint32_t>& bits = ThreadState().query;
    ClearBits(bits, m_elementCount);
    cells.seen = bits.data();
    return true;
}

// Handles one batch and goes on with the query already begun: neither the visited bits nor the
// result are reset here. The return value tells whether the walker gave cells, not whether
// anything was found. A stop from ScanCellItems ends only that cell.
bool objGRID_INDEX::QueryCellsIn(m3dGRID_WALKER& source, objGRID_RESULT& result, const void* arg) const
{
    int batch[kCellBatch];
    int n = 0;
    source.Next(batch, n, kCellBatch);
    VISITED& v = ThreadState();
    for (int i = 0; i < n; ++i)
        ScanCellItems(v, batch[i], result, arg);
    return n > 0;
}

bool objGRID_INDEX::QueryCells(m3dGRID_WALKER& source, objGRID_RESULT& result, const void* arg) const
{
    // Held for one batch only, so the index may change between two calls; QueryCellBatches holds
    // it until the walker runs dry.
    const cgmREAD_SCOPE hold(m_guard->lock);
    return QueryCellsIn(source, result, arg);
}

bool objGRID_INDEX::QueryCellBatches(m3dGRID_WALKER& source, objGRID_RESULT& result, const void* arg) const
{
    const cgmREAD_SCOPE hold(m_guard->lock);
    bool any = false;
    while (QueryCellsIn(source, result, arg))
        any = true;
    return any;
}

// Scans outward in shells around the point and goes on a little after the first hit, since an
// element met first is not always the nearest: a neighbouring shell can hold a closer one.
bool objGRID_INDEX::QueryNearest(const m3dV& point, objGRID_RESULT& result, const void* arg) const
{
    const cgmREAD_SCOPE hold(m_guard->lock);
    m3dGRID_SHELL_WALKER shells(m_geometry, false);
    shells.SetPoint(point);
    if (!BeginQuery(shells, result))
        return false;
    VISITED& v = ThreadState();
    const m3dV& s = m_geometry.size;
    const float diagonal = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    // Stands for "nothing found yet"; the first hit replaces it with the radius reached, and the
    // 2000000 test tells the two apart.
    float interest = 4000000.0f;
    int batch[kCellBatch];
    for (;;) {
        int n = 0;
        bool more = shells.Next(batch, n, kCellBatch);
        for (int i = 0; i < n; ++i)
            ScanCellItems(v, batch[i], result, arg);
        float reached = shells.GetRadius();
        if (result.count > 0 && interest > 2000000.0f)
            interest = reached;
        // Cells of 10 by 10 by 10 have a diagonal of about 17.3, so a first hit at radius 30 keeps
        // the search going until the radius passes 47.3.
        if (!more || n <= 0 || reached > interest + diagonal)
            break;
    }
    return result.count > 0;
}

// Tells whether the element has a range; ItemTouchesCell may still have kept it out of each cell
// in it.
bool objGRID_INDEX::IsFiled(int e) const
{
    const cgmREAD_SCOPE hold(m_guard->lock);
    return InRange(e) && !m_ranges[static_cast<size_t>(e)].IsEmpty();
}

// False while a refresh has the element taken, unless it was marked again since.
bool objGRID_INDEX::IsPending(int e) const
{
    const cgmREAD_SCOPE hold(m_guard->lock);
    return InRange(e) && m_pendingAt[static_cast<size_t>(e)] >= 0;
}

// Counts the cells that really hold the element: a range of 2 by 1 by 2 with one cell refused by
// ItemTouchesCell gives 3, not 4.
int objGRID_INDEX::GetFiledCellCount(int e) const
{
    const cgmREAD_SCOPE hold(m_guard->lock);
    if (!InRange(e) || m_ranges[static_cast<size_t>(e)].IsEmpty())
        return 0;
    const RANGE& r = m_ranges[static_cast<size_t>(e)];
    int n = 0;
    for (int x = r.lo[0]; x <= r.hi[0]; ++x)
        for (int y = r.lo[1]; y <= r.hi[1]; ++y)
            for (int z = r.lo[2]; z <= r.hi[2]; ++z)
                if (FindInCell(e, m_geometry.GetIndex(x, y, z)) >= 0)
                    ++n;
    return n;
}
