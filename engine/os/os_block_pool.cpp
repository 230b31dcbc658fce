#include "engine/os/os_block_pool.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include "engine/os/os_heap.h"
#include "engine/os/os_sanitizer.h"

constinit thread_local osBLOCK_POOL_CACHE* gBlockPoolCache = nullptr;

#if defined(TVX_ADDRESS_SANITIZER)

void* osBlockPoolAllocSlow(size_t size) { return dsMalloc(size); }

void osBlockPoolFreeSlow(void* block, size_t) { dsFree(block); }

int osBlockPoolSharedBlocks(size_t) { return 0; }

#else

namespace {

constexpr size_t kClasses = osBLOCK_POOL_CLASSES;
constexpr int32_t kBatch = osBLOCK_POOL_BATCH;
constexpr size_t kLine = 64;

// A batch of blocks on the shared lists.
struct BATCH {
    void* blocks[kBatch];
    int32_t count = 0;
    BATCH* next = nullptr;
};

// The shared lists of full (or, from ending threads, partial) batches per
// class and the empty batch records; never destroyed, since threads give
// their caches back after every static destructor has run.
struct SHARED {
    std::mutex lock;
    BATCH* full[kClasses] = {};
    int32_t blocks[kClasses] = {};
    BATCH* empty = nullptr;

    // Under the lock: n blocks into a record on class c's list.
    void Give(size_t c, void* const* from, int32_t n)
    {
        if (n <= 0)
            return;
        BATCH* batch = empty;
        if (batch)
            empty = batch->next;
        else
            batch = new BATCH();
        std::memcpy(batch->blocks, from, sizeof(void*) * size_t(n));
        batch->count = n;
        batch->next = full[c];
        full[c] = batch;
        blocks[c] += n;
    }
    // Under the lock: the blocks of class c's first batch into `to`; their
    // count, 0 when there is none.
    int32_t Take(size_t c, void** to)
    {
        BATCH* batch = full[c];
        if (!batch)
            return 0;
        full[c] = batch->next;
        const int32_t n = batch->count;
        std::memcpy(to, batch->blocks, sizeof(void*) * size_t(n));
        blocks[c] -= n;
        batch->next = empty;
        empty = batch;
        return n;
    }
};

SHARED& Shared()
{
    static auto* shared = new SHARED();
    return *shared;
}

// Set once the thread's exit has given its cache back: from then on the
// thread works on the shared lists directly.
constinit thread_local bool gThreadCacheGone = false;

// Gives the thread's cache back when the thread ends.
struct CACHE_RETURN {
    // Makes sure the thread's object exists, so that its destructor runs.
    void Arm() {}
    ~CACHE_RETURN()
    {
        if (osBLOCK_POOL_CACHE* cache = gBlockPoolCache) {
            SHARED& shared = Shared();
            {
                std::lock_guard<std::mutex> hold(shared.lock);
                for (size_t c = 0; c < kClasses; ++c)
                    for (int32_t at = 0; at < cache->classes[c].count; at += kBatch)
                        shared.Give(c, cache->classes[c].blocks + at,
                                    cache->classes[c].count - at < kBatch ? cache->classes[c].count - at : kBatch);
            }
            gBlockPoolCache = nullptr;
            delete cache;
        }
        gThreadCacheGone = true;
    }
};

thread_local CACHE_RETURN gThreadCacheReturn;

// The thread's cache; null once the thread is ending.
osBLOCK_POOL_CACHE* ThreadCache()
{
    if (!gBlockPoolCache && !gThreadCacheGone) {
        gThreadCacheReturn.Arm();
        gBlockPoolCache = new osBLOCK_POOL_CACHE();
    }
    return gBlockPoolCache;
}

size_t ClassOf(size_t size) { return size == 0 ? 0 : (size - 1) / osBLOCK_POOL_GRAIN; }

// Blocks of class c into `to` (room for kBatch): a batch of the shared
// lists, else new ones carved from one heap block, kept for good (its
// blocks go round the pool); their count.
int32_t Refill(size_t c, void** to)
{
    SHARED& shared = Shared();
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        if (const int32_t n = shared.Take(c, to))
            return n;
    }
    const size_t blockSize = (c + 1) * osBLOCK_POOL_GRAIN;
    // On a cache line: blocks of a multiple of its size each fill whole
    // lines.
    auto* slab = static_cast<unsigned char*>(dsMallocAligned(blockSize * kBatch, kLine));
    // Handed out from the end: the first block first.
    for (int32_t i = 0; i < kBatch; ++i)
        to[i] = slab + size_t(kBatch - 1 - i) * blockSize;
    return kBatch;
}

// A block of class c for a thread whose cache is gone.
void* AllocUncached(size_t c)
{
    void* some[kBatch];
    const int32_t n = Refill(c, some);
    SHARED& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.Give(c, some, n - 1);
    return some[n - 1];
}

}   // namespace

void* osBlockPoolAllocSlow(size_t size)
{
    if (size > osBLOCK_POOL_MAX_BLOCK)
        return dsMalloc(size);
    const size_t c = ClassOf(size);
    osBLOCK_POOL_CACHE* cache = ThreadCache();
    if (!cache)
        return AllocUncached(c);
    osBLOCK_POOL_CLASS& mine = cache->classes[c];
    if (mine.count == 0) {
        mine.count = Refill(c, mine.blocks);
        for (int32_t i = 1; i <= osBLOCK_POOL_FETCH_AHEAD && i < mine.count; ++i)
            __builtin_prefetch(mine.blocks[mine.count - 1 - i], 1);
    }
    return mine.blocks[--mine.count];
}

void osBlockPoolFreeSlow(void* block, size_t size)
{
    if (!block)
        return;
    if (size > osBLOCK_POOL_MAX_BLOCK) {
        dsFree(block);
        return;
    }
    const size_t c = ClassOf(size);
    osBLOCK_POOL_CACHE* cache = ThreadCache();
    if (!cache) {
        SHARED& shared = Shared();
        std::lock_guard<std::mutex> hold(shared.lock);
        shared.Give(c, &block, 1);
        return;
    }
    osBLOCK_POOL_CLASS& mine = cache->classes[c];
    mine.blocks[mine.count++] = block;
    // A full cache gives its older batch away.
    if (mine.count == 2 * kBatch) {
        {
            SHARED& shared = Shared();
            std::lock_guard<std::mutex> hold(shared.lock);
            shared.Give(c, mine.blocks, kBatch);
        }
        std::memmove(mine.blocks, mine.blocks + kBatch, sizeof(void*) * kBatch);
        mine.count = kBatch;
    }
}

int osBlockPoolSharedBlocks(size_t size)
{
    if (size > osBLOCK_POOL_MAX_BLOCK)
        return 0;
    SHARED& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    return shared.blocks[ClassOf(size)];
}

#endif
