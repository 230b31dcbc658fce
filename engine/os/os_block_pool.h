// Small blocks for objects that are many and short-lived: physics
// operations (made on job threads, deleted on the main thread after a
// pass) and AI behaviours (a push, a shot, a wait: one behaviour each).
// Their classes take them through their own operator new and delete.
//
// Blocks come in 16-byte size classes up to osBLOCK_POOL_MAX_BLOCK bytes
// from a cache per thread, which trades blocks with lists shared by all
// threads (under one lock) a batch at a time: most blocks are made and
// freed without a lock, by the few inline instructions below. Blocks go
// back to the shared lists, never to the heap, so the pool holds as many
// as were ever alive at once; a thread's cache goes back to the shared
// lists when the thread ends. Larger blocks come from the engine heap.
// Under AddressSanitizer every block comes from the heap, so a stale
// pointer to a pooled object is caught there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/os/os_sanitizer.h"

inline constexpr size_t osBLOCK_POOL_MAX_BLOCK = 1024;
inline constexpr size_t osBLOCK_POOL_GRAIN = 16;
inline constexpr size_t osBLOCK_POOL_CLASSES = osBLOCK_POOL_MAX_BLOCK / osBLOCK_POOL_GRAIN;
// The blocks a thread's cache trades with the shared lists at once; a
// cache holds up to two batches of each class.
inline constexpr int32_t osBLOCK_POOL_BATCH = 64;
// How far ahead of the block it hands out a cache fetches the next ones:
// they were last written on another thread.
inline constexpr int32_t osBLOCK_POOL_FETCH_AHEAD = 16;

// A block of at least size bytes, 16-aligned; never null.
inline void* osBlockAlloc(size_t size);
// A block of osBlockAlloc (size as given to it) goes back; null is ignored.
inline void osBlockFree(void* block, size_t size);
// The blocks the shared lists hold for the size's class, for tests.
int osBlockPoolSharedBlocks(size_t size);

// A thread's blocks of one class, kept as a list of addresses, never
// linked through the blocks themselves: handing one out touches nothing
// of it, and the next ones can be fetched ahead.
struct osBLOCK_POOL_CLASS {
    int32_t count = 0;
    void* blocks[2 * osBLOCK_POOL_BATCH];
};

struct osBLOCK_POOL_CACHE {
    osBLOCK_POOL_CLASS classes[osBLOCK_POOL_CLASSES];
};

// The thread's cache, made on its first block (null until then, and
// again once the thread's exit has given it back).
extern constinit thread_local osBLOCK_POOL_CACHE* gBlockPoolCache;

// What the inline paths leave: a thread's first block, an empty or a full
// class cache, a large block, a thread whose cache is gone.
void* osBlockPoolAllocSlow(size_t size);
void osBlockPoolFreeSlow(void* block, size_t size);

inline void* osBlockAlloc(size_t size)
{
#if !defined(TVX_ADDRESS_SANITIZER)
    // size - 1 wraps for 0, which takes the slow path with the large ones.
    if (osBLOCK_POOL_CACHE* cache = gBlockPoolCache; cache && size - 1 < osBLOCK_POOL_MAX_BLOCK) {
        osBLOCK_POOL_CLASS& mine = cache->classes[(size - 1) / osBLOCK_POOL_GRAIN];
        if (mine.count > 0) {
            void* block = mine.blocks[--mine.count];
            if (mine.count >= osBLOCK_POOL_FETCH_AHEAD)
                __builtin_prefetch(mine.blocks[mine.count - osBLOCK_POOL_FETCH_AHEAD], 1);
            return block;
        }
    }
#endif
    return osBlockPoolAllocSlow(size);
}

inline void osBlockFree(void* block, size_t size)
{
#if !defined(TVX_ADDRESS_SANITIZER)
    if (osBLOCK_POOL_CACHE* cache = gBlockPoolCache; cache && block && size - 1 < osBLOCK_POOL_MAX_BLOCK) {
        osBLOCK_POOL_CLASS& mine = cache->classes[(size - 1) / osBLOCK_POOL_GRAIN];
        if (mine.count < 2 * osBLOCK_POOL_BATCH - 1) {
            mine.blocks[mine.count++] = block;
            return;
        }
    }
#endif
    osBlockPoolFreeSlow(block, size);
}
