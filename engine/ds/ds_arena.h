// dsARENA: many small blocks carved from shared chunks, for data built in
// bulk and freed in bulk (the keys and values of a parsed document).
//
// Chunks of dsARENA_CHUNK_BYTES come from one address range reserved once
// per process, so whether a block belongs to an arena is one range test
// (dsArenaOwns). An arena hands out blocks from its current chunk by moving
// a pointer; each chunk counts the blocks of it still alive, and returns to
// the process-wide free list of chunks when that count and its arena are
// gone. So a block keeps only its own chunk, never a whole arena: a string
// taken out of a parsed tree stays valid after the tree is freed, holding
// its 64 KB chunk until it goes too.
//
// Threads: an arena allocates on the thread that owns it. Blocks may be
// freed on any thread (the chunk counts are atomic), so values that hold
// arena blocks follow the same thread rules as heap ones.
//
// Only the last block an arena handed out can grow or shrink in place
// (ResizeInPlace: a list being filled, or one given back its unused room
// when it is complete). Code that reallocates any other arena block
// (dsArenaResize) gets a heap block with the contents copied, so an edit
// after the bulk build leaves the arena. Requests too large for a chunk's
// share (above dsARENA_MAX_BLOCK) and requests when the range is used up
// come from the engine heap instead, which the free and resize calls tell
// apart by the same range test.
//
// Under AddressSanitizer a freed block, the unused rest of a chunk and a
// free chunk are poisoned, so a stale pointer into an arena is caught.
//
// Chunks dropped whole: an arena given an owner (SetOwner, before its first
// block) holds each chunk it takes until it ends, then hands the list of
// them to its owner (a document that is built from the arena's blocks
// alone). The owner seals them (dsArenaSealChunks): from then on each new
// reference taken on a counted block in them (strings, array and section
// bodies: see dsArenaNoteShare) and each such reference dropped is counted
// in its chunk.
// When the document goes and no such reference is left in any of its chunks
// (dsArenaChunksShared), nothing outside it holds a block of them, and the
// chunks go back at once (dsArenaReleaseChunksWhole) without a block being
// freed one by one; otherwise the document frees its blocks as before and
// lets its hold go (dsArenaUnsealChunks, then dsArenaDropChunks), and what
// is still held keeps its chunk. An owned arena must hand out blocks for its
// owner only: whatever else takes a block from it while it is current says
// so (MarkMixed), and the owner then gets the chunks marked mixed; a list
// of anything else that grows while it is current grows on the heap
// (dsArenaRegrow). A change after the seal to what the owner holds marks
// the chunk (dsArenaMarkMixed, dsArenaNoteChange).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/os/os_heap.h"
#include "engine/os/os_sanitizer.h"

inline constexpr size_t dsARENA_CHUNK_BYTES = 64 * 1024;
inline constexpr size_t dsARENA_MAX_BLOCK = 8 * 1024;

class dsARENA;

namespace ds_arena {
struct CHUNK;
}
// The chunks an owned arena took, linked through their headers.
using dsARENA_CHUNKS = ds_arena::CHUNK*;
// Receives the chunks of an owned arena as it ends; `mixed` when blocks of
// it went to something other than the owner.
using dsARENA_HAND_OVER = void (*)(void* owner, dsARENA_CHUNKS chunks, bool mixed);

namespace ds_arena {
// The reserved range; both 0 until it is reserved (before main runs) or when
// the system refused it.
extern uintptr_t gRangeBase;
extern uintptr_t gRangeBytes;
// The arena of the innermost dsARENA_SCOPE open on this thread.
extern thread_local constinit dsARENA* gCurrent;
}   // namespace ds_arena

// True when `block` lies in the arena range (it came from an arena).
inline bool dsArenaOwns(const void* block) noexcept
{
    return reinterpret_cast<uintptr_t>(block) - ds_arena::gRangeBase < ds_arena::gRangeBytes;
}

// Frees a block of `bytes` (the size asked for) that an arena handed out;
// a heap block is passed on to dsFree.
void dsArenaFree(void* block, size_t bytes) noexcept;
// Frees a block from an arena or from the engine heap (dsFree); null does
// nothing. `bytes` is the size asked for (used for an arena block only).
inline void dsArenaOrHeapFree(void* block, size_t bytes) noexcept
{
    if (dsArenaOwns(block))
        dsArenaFree(block, bytes);
    else
        dsFree(block);
}
// A new block of `bytes` for the arena block `old` that must grow: from
// this thread's current arena when one is open, else from the heap. An
// arena that builds a document for its owner gives blocks only to what
// lies in it already (`old` of the same arena): any other block grows on
// the heap, so that another document's list never lies in its chunks.
void* dsArenaRegrow(const void* old, size_t bytes);
// Grows or shrinks an arena block in place (dsARENA::ResizeInPlace) when it
// is the last block this thread's current arena handed out; false when no
// arena is open or the block cannot change where it lies.
bool dsArenaResizeInPlace(void* block, size_t oldBytes, size_t bytes) noexcept;
// A block of `bytes` holding the first min(oldBytes, bytes) bytes of
// `block`: the heap's realloc for a heap block; for an arena block a new
// heap block, the arena block being freed.
void* dsArenaResize(void* block, size_t oldBytes, size_t bytes);

// A reference on the counted block at `block` (an arena block: a string,
// an array or section body) was taken (`delta` 1) or dropped (-1); counted
// in its chunk when the chunk is sealed.
void dsArenaNoteShareSlow(const void* block, int delta) noexcept;
inline void dsArenaNoteShare(const void* block, int delta) noexcept
{
    if (dsArenaOwns(block)) [[unlikely]]
        dsArenaNoteShareSlow(block, delta);
}
// The serial of the arena whose chunk holds the arena block `block` (each
// arena that takes a chunk has a serial of its own, never 0).
inline uint64_t dsArenaSerialOf(const void* block) noexcept
{
    return *reinterpret_cast<const uint64_t*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(dsARENA_CHUNK_BYTES - 1));
}
// For the owner of handed-over chunks (see the top of this file).
void dsArenaSealChunks(dsARENA_CHUNKS chunks) noexcept;
void dsArenaUnsealChunks(dsARENA_CHUNKS chunks) noexcept;
// Marks the chunk of an arena block: what its owner holds there changed
// (nothing for a heap block).
void dsArenaMarkMixed(const void* block) noexcept;
// The same once the chunk is sealed, for a change made through a handle
// that cannot tell whether the document is still being built: one made
// while it is (before the seal) needs no mark.
void dsArenaNoteChange(const void* block) noexcept;
// True when a reference counted in the sealed chunks is still held, or one
// of them was marked mixed.
bool dsArenaChunksShared(dsARENA_CHUNKS chunks) noexcept;
// Returns every chunk to the free list whatever blocks it still counts.
void dsArenaReleaseChunksWhole(dsARENA_CHUNKS chunks) noexcept;
// Lets the holds go; a chunk goes when its last block is freed.
void dsArenaDropChunks(dsARENA_CHUNKS chunks) noexcept;
// The chunks in the list.
int64_t dsArenaChunkCount(dsARENA_CHUNKS chunks) noexcept;

// Asks the system for the pages that lie wholly inside the `bytes` at
// `block` in one call, instead of one page fault each as they are first
// written; for memory about to be filled. The 2 MB pages wholly inside it
// are asked for as huge pages where the system gives them (a table read at
// random, as string-table slots and key indexes are, then needs far fewer
// address translations). A system without the calls leaves them to the
// faults. Fresh memory is the dearest part of reading a large file (on a
// virtual machine a page first written costs about as much as parsing a few
// kilobytes of text), so the parameter-script reader keeps it low and asks
// for what it must take (arena chunks, section pools, string-table slot
// arrays, key indexes) in runs through this.
void dsPrefault(void* block, size_t bytes) noexcept;

// Large tables (the key indexes of large sections): blocks of a power of
// two of at least dsARENA_TABLE_MIN_BYTES, contents undefined, given back
// with the size they were taken with. A table given back is kept (a few of
// each size) for the next one of its size, so that a reader that builds
// large tables document after document takes no fresh pages for them and
// leaves the heap's own large blocks as they are; tables of 2 MB or more
// lie in huge pages where the system gives them (read at random, they then
// need far fewer address translations). Tables in use count among the
// chunks in use (dsArenaChunksInUse, dsArenaChunksPeak) by their size;
// dsArenaTrim gives the kept ones back. Any thread. Under AddressSanitizer
// they come from the heap and nothing is kept.
inline constexpr size_t dsARENA_TABLE_MIN_BYTES = 64 * 1024;
void* dsArenaTableAlloc(size_t bytes);
void dsArenaTableFree(void* table, size_t bytes) noexcept;

class dsARENA {
public:
    dsARENA() = default;
    ~dsARENA();
    dsARENA(const dsARENA&) = delete;
    dsARENA& operator=(const dsARENA&) = delete;

    // A block of `bytes` (16-byte aligned); never null.
    void* Alloc(size_t bytes)
    {
        bytes = (bytes + 15) & ~size_t(15);
        if (bytes <= static_cast<size_t>(m_end - m_next) && bytes != 0) {
            void* block = m_next;
            m_next += bytes;
            ++m_taken;
            Unpoison(block, bytes);
            return block;
        }
        return AllocSlow(bytes);
    }
    // Grows or shrinks the block of `oldBytes` at `block` to `bytes` (not 0)
    // where it lies, which only the last block handed out can do, and only
    // within its chunk. False, nothing changed, for any other block.
    bool ResizeInPlace(void* block, size_t oldBytes, size_t bytes) noexcept
    {
        oldBytes = (oldBytes + 15) & ~size_t(15);
        bytes = (bytes + 15) & ~size_t(15);
        char* const at = static_cast<char*>(block);
        if (at + oldBytes != m_next || bytes == 0 || bytes > static_cast<size_t>(m_end - at))
            return false;
        if (bytes > oldBytes)
            Unpoison(m_next, bytes - oldBytes);
        else
            PoisonTail(at + bytes, oldBytes - bytes);
        m_next = at + bytes;
        return true;
    }
    // Gives up the current chunk; its blocks live on. Alloc may follow.
    void Close() noexcept;

    // The arena of the innermost dsARENA_SCOPE open on this thread; null
    // when none is.
    static dsARENA* Current() noexcept { return ds_arena::gCurrent; }

    // Gives the arena an owner that receives its chunks as it ends (see the
    // top of this file); false, nothing changed, once a block was handed
    // out or when it has an owner already.
    bool SetOwner(void* owner, dsARENA_HAND_OVER handOver) noexcept;
    void* Owner() const noexcept { return m_owner; }
    // The owner goes before the arena ends: the arena lets its holds go
    // when it ends instead.
    void ForgetOwner() noexcept { m_owner = nullptr; }
    // A block of this arena went to something other than its owner.
    void MarkMixed() noexcept { m_mixed = true; }
    // This arena's serial (see dsArenaSerialOf), given when first asked for.
    uint64_t Serial() noexcept { return m_serial != 0 ? m_serial : NewSerial(); }

private:
    friend class dsARENA_SCOPE;
    void* AllocSlow(size_t bytes);
    uint64_t NewSerial() noexcept;
    static void Unpoison(void* block, size_t bytes) noexcept
    {
#if defined(TVX_ADDRESS_SANITIZER)
        UnpoisonBytes(block, bytes);
#else
        (void)block;
        (void)bytes;
#endif
    }
    static void UnpoisonBytes(void* block, size_t bytes) noexcept;
    static void PoisonTail(void* block, size_t bytes) noexcept
    {
#if defined(TVX_ADDRESS_SANITIZER)
        PoisonBytes(block, bytes);
#else
        (void)block;
        (void)bytes;
#endif
    }
    static void PoisonBytes(void* block, size_t bytes) noexcept;

    char* m_next = nullptr;
    char* m_end = nullptr;
    ds_arena::CHUNK* m_chunk = nullptr;
    int32_t m_taken = 0;    // blocks handed out from m_chunk
    bool m_holds = false;   // each chunk taken is held and listed in m_held
    bool m_mixed = false;
    uint64_t m_serial = 0;
    ds_arena::CHUNK* m_held = nullptr;
    void* m_owner = nullptr;
    dsARENA_HAND_OVER m_handOver = nullptr;
};

// Makes `arena` this thread's current arena until the scope ends (then the
// one before it is current again).
class dsARENA_SCOPE {
public:
    explicit dsARENA_SCOPE(dsARENA& arena) noexcept;
    ~dsARENA_SCOPE();
    dsARENA_SCOPE(const dsARENA_SCOPE&) = delete;
    dsARENA_SCOPE& operator=(const dsARENA_SCOPE&) = delete;

private:
    dsARENA* m_previous;
};

// While one is open on a thread, the arena blocks freed on that thread
// count down their chunks together: a run of frees in one chunk makes one
// atomic update instead of one each. For code that frees many blocks at once
// (a whole tree). Batches nest; the counts are settled when each closes, so
// a chunk whose blocks are all freed goes back to the free list by then.
class dsARENA_FREE_BATCH {
public:
    dsARENA_FREE_BATCH() noexcept;
    ~dsARENA_FREE_BATCH();
    dsARENA_FREE_BATCH(const dsARENA_FREE_BATCH&) = delete;
    dsARENA_FREE_BATCH& operator=(const dsARENA_FREE_BATCH&) = delete;
};

// Gives the pages of the free chunks back to the system, all but the first
// page of each (which keeps the chunk on the free list); the chunks stay
// free for reuse and take fresh pages as they are written again; the large
// tables kept (dsArenaTableAlloc) go back whole. For the application at a
// quiet moment (a level change), after large documents were read and freed.
// Returns the bytes given back.
size_t dsArenaTrim();

// Diagnostics for tests: chunks holding live blocks or an arena (and large
// tables in use, in chunks' worth), and free chunks kept for reuse.
int64_t dsArenaChunksInUse();
int64_t dsArenaChunksFree();
// The most chunks in use at once since start-up or the last reset, which
// makes it the chunks in use now (for measuring what a piece of work took).
int64_t dsArenaChunksPeak();
void dsArenaResetPeak();
