#include "engine/ai/ai_behav_pool.h"

#include "engine/os/os_heap.h"
#include "engine/os/os_sanitizer.h"

namespace {

constexpr size_t kGrain = 16;
constexpr size_t kClasses = bhvPOOL_MAX_BLOCK / kGrain;

struct FREE_BLOCK {
    FREE_BLOCK* next;
};

// Set once the thread's lists went back to the heap (behaviours freed later
// in the thread's exit, by static destructors, go straight to the heap).
thread_local bool tBhvPoolGone = false;

// One thread's free lists, by size class.
struct BHV_POOL {
    BHV_POOL() = default;
    BHV_POOL(const BHV_POOL&) = delete;
    BHV_POOL& operator=(const BHV_POOL&) = delete;
    ~BHV_POOL()
    {
        tBhvPoolGone = true;
        for (FREE_BLOCK*& head : heads)
            while (FREE_BLOCK* block = head) {
                head = block->next;
                dsFree(block);
            }
    }
    FREE_BLOCK* heads[kClasses] = {};
};

thread_local BHV_POOL tBhvPool;

// Class c holds blocks of (c + 1) * kGrain bytes.
size_t BhvSizeClass(size_t size) { return size == 0 ? 0 : (size - 1) / kGrain; }

}   // namespace

void* bhvPoolAlloc(size_t size)
{
#if defined(TVX_ADDRESS_SANITIZER)
    return dsMalloc(size == 0 ? 1 : size);
#else
    if (size > bhvPOOL_MAX_BLOCK || tBhvPoolGone)
        return dsMalloc(size == 0 ? 1 : size);
    const size_t sizeClass = BhvSizeClass(size);
    FREE_BLOCK*& head = tBhvPool.heads[sizeClass];
    if (FREE_BLOCK* block = head) {
        head = block->next;
        return block;
    }
    return dsMalloc((sizeClass + 1) * kGrain);
#endif
}

void bhvPoolFree(void* block, size_t size)
{
    if (!block)
        return;
#if defined(TVX_ADDRESS_SANITIZER)
    (void)size;
    dsFree(block);
#else
    if (size > bhvPOOL_MAX_BLOCK || tBhvPoolGone) {
        dsFree(block);
        return;
    }
    FREE_BLOCK*& head = tBhvPool.heads[BhvSizeClass(size)];
    FREE_BLOCK* freed = static_cast<FREE_BLOCK*>(block);
    freed->next = head;
    head = freed;
#endif
}
