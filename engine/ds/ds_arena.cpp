#include "engine/ds/ds_arena.h"

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/os/os_fatal.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_lock.h"

#if defined(TVX_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace ds_arena {

// A chunk begins with this header; its blocks follow. `live` counts the
// blocks alive plus, while an arena hands out blocks from the chunk,
// kArenaCharge less the blocks it has handed out: so the count cannot reach
// 0 before the arena is done with the chunk, and handing out a block needs
// no atomic operation.
//
// An owned arena (dsARENA::SetOwner) adds one hold to `live` for each chunk
// it takes and lists the chunk through `nextHeld`; the hold passes to the
// owner with the list. `sealed` and `outside` count the references taken and
// dropped on the chunk's counted blocks once its owner sealed it.
struct CHUNK {
    uint64_t serial;   // first: dsArenaSerialOf reads it
    std::atomic<int64_t> live;
    CHUNK* nextFree;
    CHUNK* nextHeld;
    std::atomic<int64_t> outside;
    std::atomic<bool> sealed;
    std::atomic<bool> mixed;
};

namespace {

constexpr int64_t kArenaCharge = int64_t(1) << 40;
constexpr size_t kHeaderBytes = (sizeof(CHUNK) + 15) & ~size_t(15);
// Address space only: pages are taken as chunks are first written.
constexpr size_t kRangeBytes = size_t(8) << 30;
// Fresh chunks are populated this many bytes at a time.
constexpr size_t kPopulateBytes = 16 * dsARENA_CHUNK_BYTES;

void Poison(void* block, size_t bytes)
{
#if defined(TVX_ADDRESS_SANITIZER)
    ASAN_POISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

// The free list and the high-water mark of the range, under a spin lock:
// taken once per chunk, never per block. Free chunks are kept for the next
// arena, as the heap keeps freed memory: giving their pages back one chunk
// at a time cost more than the parse that freed them.
struct CHUNKS : osSPIN_LOCK {
    CHUNK* free = nullptr;
    int64_t freeCount = 0;
    size_t used = 0;   // bytes of the range ever handed out as chunks
    std::atomic<int64_t> inUse{0};
    std::atomic<int64_t> peakInUse{0};   // the most chunks in use at once since the last reset
};

// Never destroyed: blocks may be freed during static destruction.
CHUNKS& Chunks()
{
    static CHUNKS* chunks = new CHUNKS;
    return *chunks;
}

std::atomic<uint64_t> gSerials{0};

// Chunks (or tables, in chunks' worth) taken into use; keeps the peak.
void AddInUse(int64_t n)
{
    CHUNKS& c = Chunks();
    const int64_t inUse = c.inUse.fetch_add(n, std::memory_order_relaxed) + n;
    int64_t peak = c.peakInUse.load(std::memory_order_relaxed);
    while (inUse > peak && !c.peakInUse.compare_exchange_weak(peak, inUse, std::memory_order_relaxed)) {
    }
}

CHUNK* AcquireChunk(uint64_t serial, bool held)
{
    CHUNKS& c = Chunks();
    CHUNK* chunk = nullptr;
    bool populate = false;
    c.Lock();
    if (c.free != nullptr) {
        chunk = c.free;
        c.free = chunk->nextFree;
        --c.freeCount;
    } else if (c.used + dsARENA_CHUNK_BYTES <= gRangeBytes) {
        chunk = reinterpret_cast<CHUNK*>(gRangeBase + c.used);
        populate = c.used % kPopulateBytes == 0 && c.used + kPopulateBytes <= gRangeBytes;
        c.used += dsARENA_CHUNK_BYTES;
    }
    c.Unlock();
    if (chunk == nullptr)
        return nullptr;
    // Fresh pages are taken a run at a time with one call rather than one
    // page fault each, which is dear (on virtual machines most of all). The
    // run is the chunks the range hands out next; a kernel without the call
    // leaves them to be faulted in as they are written.
    if (populate)
        dsPrefault(chunk, kPopulateBytes);
#if defined(TVX_ADDRESS_SANITIZER)
    // A chunk never used before is not poisoned yet (poisoning the whole
    // range up front would write the shadow of all of it).
    ASAN_UNPOISON_MEMORY_REGION(chunk, kHeaderBytes);
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(chunk) + kHeaderBytes, dsARENA_CHUNK_BYTES - kHeaderBytes);
#endif
    ::new (chunk) CHUNK{serial, {kArenaCharge + (held ? 1 : 0)}, nullptr, nullptr, {0}, {false}, {false}};
    AddInUse(1);
    return chunk;
}

void ReleaseChunk(CHUNK* chunk)
{
    CHUNKS& c = Chunks();
    c.inUse.fetch_sub(1, std::memory_order_relaxed);
    Poison(reinterpret_cast<char*>(chunk) + kHeaderBytes, dsARENA_CHUNK_BYTES - kHeaderBytes);
    c.Lock();
    chunk->nextFree = c.free;
    c.free = chunk;
    ++c.freeCount;
    c.Unlock();
}

CHUNK* ChunkOf(const void* block)
{
    return reinterpret_cast<CHUNK*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(dsARENA_CHUNK_BYTES - 1));
}

// Drops `n` from the chunk's count; the chunk goes back on the free list at 0.
void Drop(CHUNK* chunk, int64_t n)
{
    if (chunk->live.fetch_sub(n, std::memory_order_acq_rel) == n)
        ReleaseChunk(chunk);
}

// Reserves the range before main, while there is one thread: the range test
// then reads two values that never change again.
bool Reserve()
{
    void* range = mmap(nullptr, kRangeBytes + dsARENA_CHUNK_BYTES, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED)
        return false;
    // Chunks are aligned to their size, so a block finds its chunk by masking.
    const uintptr_t base =
        (reinterpret_cast<uintptr_t>(range) + dsARENA_CHUNK_BYTES - 1) & ~uintptr_t(dsARENA_CHUNK_BYTES - 1);
    gRangeBase = base;
    gRangeBytes = kRangeBytes;
    return true;
}

// The frees of this thread's open batches not yet counted: `pending` blocks
// of `chunk`.
struct FREE_BATCH {
    CHUNK* chunk;
    int64_t pending;
    int32_t depth;
};
thread_local FREE_BATCH gFreeBatch = {nullptr, 0, 0};

void SettleFreeBatch()
{
    if (gFreeBatch.pending == 0)
        return;
    CHUNK* chunk = gFreeBatch.chunk;
    const int64_t pending = gFreeBatch.pending;
    gFreeBatch.chunk = nullptr;
    gFreeBatch.pending = 0;
    Drop(chunk, pending);
}

}   // namespace

uintptr_t gRangeBase = 0;
uintptr_t gRangeBytes = 0;
thread_local constinit dsARENA* gCurrent = nullptr;

namespace {
[[maybe_unused]] const bool kReserved = Reserve();
}

}   // namespace ds_arena

using namespace ds_arena;

void dsPrefault(void* block, size_t bytes) noexcept
{
#if defined(MADV_POPULATE_WRITE)
    constexpr uintptr_t kPage = 4096;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kPage - 1);
#if defined(MADV_HUGEPAGE)
    // The huge pages wholly inside the block are asked for as such.
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const uintptr_t hugeFirst = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t hugeEnd = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
    if (hugeEnd > hugeFirst)
        madvise(reinterpret_cast<void*>(hugeFirst), hugeEnd - hugeFirst, MADV_HUGEPAGE);
#endif
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

void dsArenaFree(void* block, size_t bytes) noexcept
{
    if (!dsArenaOwns(block)) {
        dsFree(block);
        return;
    }
    Poison(block, (bytes + 15) & ~size_t(15));
    CHUNK* chunk = ChunkOf(block);
    if (gFreeBatch.depth > 0) {
        if (chunk != gFreeBatch.chunk) {
            SettleFreeBatch();
            gFreeBatch.chunk = chunk;
        }
        ++gFreeBatch.pending;
        return;
    }
    Drop(chunk, 1);
}

// --- large tables ---------------------------------------------------------------

namespace {

int TableSize(size_t bytes)
{
    if (bytes < dsARENA_TABLE_MIN_BYTES || (bytes & (bytes - 1)) != 0)
        osFatal("arena: a large table is a power of two of at least dsARENA_TABLE_MIN_BYTES");
    return 63 - __builtin_clzll(bytes);
}

#if !defined(TVX_ADDRESS_SANITIZER)
// Tables given back are kept, at most kTablesKept of a size and
// kTableKeptBytes in all: a reader that builds large tables builds the
// same sizes again for the next large document.
constexpr int kTableSizes = 48;
constexpr int kTablesKept = 2;
constexpr size_t kTableKeptBytes = size_t(256) << 20;
constexpr size_t kHugePageBytes = size_t(2) << 20;

struct TABLES : osSPIN_LOCK {
    void* kept[kTableSizes][kTablesKept] = {};
    int keptCount[kTableSizes] = {};
    size_t keptBytes = 0;
};

// Never destroyed: a table may be given back during static destruction.
TABLES& Tables()
{
    static TABLES* tables = new TABLES;
    return *tables;
}

// Fresh pages for a table: a mapping of its own, aligned to the huge page
// when it holds one or more, its pages asked for at once.
void* MapTable(size_t bytes)
{
    const size_t align = bytes >= kHugePageBytes ? kHugePageBytes : 0;
    void* mapped = mmap(nullptr, bytes + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        dsHeapOutOfMemory();
    char* table = static_cast<char*>(mapped);
    if (align != 0) {
        const uintptr_t first = (reinterpret_cast<uintptr_t>(mapped) + align - 1) & ~uintptr_t(align - 1);
        table = reinterpret_cast<char*>(first);
        const size_t head = size_t(table - static_cast<char*>(mapped));
        if (head != 0)
            munmap(mapped, head);
        if (align - head != 0)
            munmap(table + bytes, align - head);
    }
    dsPrefault(table, bytes);
    return table;
}
#endif

}   // namespace

void* dsArenaTableAlloc(size_t bytes)
{
    const int size = TableSize(bytes);
    AddInUse(int64_t(bytes / dsARENA_CHUNK_BYTES));
#if defined(TVX_ADDRESS_SANITIZER)
    // From the heap, so that a table used after it was given back is caught.
    (void)size;
    return dsMalloc(bytes);
#else
    TABLES& t = Tables();
    void* table = nullptr;
    t.Lock();
    if (t.keptCount[size] > 0) {
        table = t.kept[size][--t.keptCount[size]];
        t.keptBytes -= bytes;
    }
    t.Unlock();
    return table != nullptr ? table : MapTable(bytes);
#endif
}

void dsArenaTableFree(void* table, size_t bytes) noexcept
{
    if (table == nullptr)
        return;
    const int size = TableSize(bytes);
    Chunks().inUse.fetch_sub(int64_t(bytes / dsARENA_CHUNK_BYTES), std::memory_order_relaxed);
#if defined(TVX_ADDRESS_SANITIZER)
    (void)size;
    dsFree(table);
#else
    TABLES& t = Tables();
    t.Lock();
    if (t.keptCount[size] < kTablesKept && t.keptBytes + bytes <= kTableKeptBytes) {
        t.kept[size][t.keptCount[size]++] = table;
        t.keptBytes += bytes;
        table = nullptr;
    }
    t.Unlock();
    if (table != nullptr)
        munmap(table, bytes);
#endif
}

dsARENA_FREE_BATCH::dsARENA_FREE_BATCH() noexcept { ++gFreeBatch.depth; }

dsARENA_FREE_BATCH::~dsARENA_FREE_BATCH()
{
    SettleFreeBatch();
    --gFreeBatch.depth;
}

void* dsArenaResize(void* block, size_t oldBytes, size_t bytes)
{
    if (!dsArenaOwns(block))
        return dsRealloc(block, bytes);
    void* fresh = dsMalloc(bytes);
    std::memcpy(fresh, block, oldBytes < bytes ? oldBytes : bytes);
    dsArenaFree(block, oldBytes);
    return fresh;
}

bool dsArenaResizeInPlace(void* block, size_t oldBytes, size_t bytes) noexcept
{
    dsARENA* arena = gCurrent;
    return arena != nullptr && arena->ResizeInPlace(block, oldBytes, bytes);
}

void* dsArenaRegrow(const void* old, size_t bytes)
{
    dsARENA* arena = gCurrent;
    if (arena == nullptr || (arena->Owner() != nullptr && dsArenaSerialOf(old) != arena->Serial()))
        return dsMalloc(bytes);
    return arena->Alloc(bytes);
}

dsARENA::~dsARENA()
{
    Close();
    CHUNK* held = m_held;
    m_held = nullptr;
    if (m_owner != nullptr) {
        void* owner = m_owner;
        m_owner = nullptr;
        m_handOver(owner, held, m_mixed);
        return;
    }
    dsArenaDropChunks(held);
}

bool dsARENA::SetOwner(void* owner, dsARENA_HAND_OVER handOver) noexcept
{
    if (m_owner != nullptr || m_holds || m_serial != 0 || owner == nullptr || handOver == nullptr)
        return false;
    m_owner = owner;
    m_handOver = handOver;
    m_holds = true;
    return true;
}

uint64_t dsARENA::NewSerial() noexcept
{
    m_serial = gSerials.fetch_add(1, std::memory_order_relaxed) + 1;
    return m_serial;
}

void dsArenaNoteShareSlow(const void* block, int delta) noexcept
{
    CHUNK* chunk = ChunkOf(block);
    if (chunk->sealed.load(std::memory_order_relaxed))
        chunk->outside.fetch_add(delta, std::memory_order_relaxed);
}

static_assert(offsetof(CHUNK, serial) == 0, "dsArenaSerialOf reads the serial at the chunk's start");

void dsArenaSealChunks(dsARENA_CHUNKS chunks) noexcept
{
    for (CHUNK* chunk = chunks; chunk != nullptr; chunk = chunk->nextHeld)
        chunk->sealed.store(true, std::memory_order_relaxed);
}

void dsArenaUnsealChunks(dsARENA_CHUNKS chunks) noexcept
{
    for (CHUNK* chunk = chunks; chunk != nullptr; chunk = chunk->nextHeld)
        chunk->sealed.store(false, std::memory_order_relaxed);
}

void dsArenaMarkMixed(const void* block) noexcept
{
    if (dsArenaOwns(block))
        ChunkOf(block)->mixed.store(true, std::memory_order_relaxed);
}

void dsArenaNoteChange(const void* block) noexcept
{
    if (!dsArenaOwns(block))
        return;
    CHUNK* chunk = ChunkOf(block);
    if (chunk->sealed.load(std::memory_order_relaxed))
        chunk->mixed.store(true, std::memory_order_relaxed);
}

bool dsArenaChunksShared(dsARENA_CHUNKS chunks) noexcept
{
    for (CHUNK* chunk = chunks; chunk != nullptr; chunk = chunk->nextHeld)
        if (chunk->outside.load(std::memory_order_acquire) != 0 || chunk->mixed.load(std::memory_order_relaxed))
            return true;
    return false;
}

void dsArenaReleaseChunksWhole(dsARENA_CHUNKS chunks) noexcept
{
    // Frees of an open batch not yet counted may be in these chunks.
    SettleFreeBatch();
    while (chunks != nullptr) {
        CHUNK* next = chunks->nextHeld;
        chunks->live.store(0, std::memory_order_relaxed);
        ReleaseChunk(chunks);
        chunks = next;
    }
}

void dsArenaDropChunks(dsARENA_CHUNKS chunks) noexcept
{
    while (chunks != nullptr) {
        CHUNK* next = chunks->nextHeld;
        Drop(chunks, 1);
        chunks = next;
    }
}

int64_t dsArenaChunkCount(dsARENA_CHUNKS chunks) noexcept
{
    int64_t n = 0;
    for (CHUNK* chunk = chunks; chunk != nullptr; chunk = chunk->nextHeld)
        ++n;
    return n;
}

void dsARENA::Close() noexcept
{
    if (m_chunk == nullptr)
        return;
    Poison(m_next, static_cast<size_t>(m_end - m_next));
    CHUNK* chunk = m_chunk;
    m_chunk = nullptr;
    m_next = m_end = nullptr;
    const int64_t charge = kArenaCharge - m_taken;
    m_taken = 0;
    Drop(chunk, charge);
}

void* dsARENA::AllocSlow(size_t bytes)
{
    if (bytes == 0)
        return Alloc(16);
    if (bytes > dsARENA_MAX_BLOCK)
        return dsMalloc(bytes);
    Close();
    CHUNK* chunk = AcquireChunk(Serial(), m_holds);
    if (chunk == nullptr)
        return dsMalloc(bytes);
    if (m_holds) {
        chunk->nextHeld = m_held;
        m_held = chunk;
    }
    m_chunk = chunk;
    m_next = reinterpret_cast<char*>(chunk) + kHeaderBytes;
    m_end = reinterpret_cast<char*>(chunk) + dsARENA_CHUNK_BYTES;
    return Alloc(bytes);
}

void dsARENA::UnpoisonBytes(void* block, size_t bytes) noexcept
{
#if defined(TVX_ADDRESS_SANITIZER)
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

void dsARENA::PoisonBytes(void* block, size_t bytes) noexcept { Poison(block, bytes); }

dsARENA_SCOPE::dsARENA_SCOPE(dsARENA& arena) noexcept : m_previous(gCurrent) { gCurrent = &arena; }

dsARENA_SCOPE::~dsARENA_SCOPE() { gCurrent = m_previous; }

size_t dsArenaTrim()
{
    constexpr size_t kPage = 4096;
    CHUNKS& c = Chunks();
    size_t given = 0;
    c.Lock();
    for (CHUNK* chunk = c.free; chunk != nullptr; chunk = chunk->nextFree) {
        if (madvise(reinterpret_cast<char*>(chunk) + kPage, dsARENA_CHUNK_BYTES - kPage, MADV_DONTNEED) == 0)
            given += dsARENA_CHUNK_BYTES - kPage;
    }
    c.Unlock();
#if !defined(TVX_ADDRESS_SANITIZER)
    // Kept tables go back to the system whole.
    TABLES& t = Tables();
    t.Lock();
    for (int size = 0; size < kTableSizes; ++size) {
        for (; t.keptCount[size] > 0; --t.keptCount[size]) {
            munmap(t.kept[size][t.keptCount[size] - 1], size_t(1) << size);
            given += size_t(1) << size;
        }
    }
    t.keptBytes = 0;
    t.Unlock();
#endif
    return given;
}

int64_t dsArenaChunksInUse() { return Chunks().inUse.load(std::memory_order_relaxed); }

int64_t dsArenaChunksPeak() { return Chunks().peakInUse.load(std::memory_order_relaxed); }

void dsArenaResetPeak()
{
    CHUNKS& c = Chunks();
    c.peakInUse.store(c.inUse.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

int64_t dsArenaChunksFree()
{
    CHUNKS& c = Chunks();
    c.Lock();
    const int64_t n = c.freeCount;
    c.Unlock();
    return n;
}
