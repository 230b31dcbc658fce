#include "engine/ai/ai_behav_pool.h"

#include "engine/os/os_heap.h"
#include "engine/os/os_sanitizer.h"

#if defined(TVX_ADDRESS_SANITIZER)

void* bhvPoolAlloc(size_t size) { return dsMalloc(size == 0 ? 1 : size); }

void bhvPoolFree(void* block, size_t) { dsFree(block); }

#else

namespace {

constexpr size_t kGrain = 16;
constexpr size_t kClasses = bhvPOOL_MAX_BLOCK / kGrain;

struct FREE_BLOCK {
    FREE_BLOCK* next;
};

// The thread's free lists, by size class: plain data, read without the
// guard a thread-local object with a destructor costs on every use.
thread_local FREE_BLOCK* gBhvFreeLists[kClasses] = {};
// Set once the lists went back to the heap (behaviours freed later in the
// thread's exit, by static destructors, go straight to the heap).
thread_local bool gBhvPoolGone = false;

// Gives the thread's lists back to the heap when the thread ends; made
// (armed) by the thread's first block from the heap. (Behaviours live on
// the main thread; a thread that only frees blocks another made never gives
// them back.)
struct BHV_POOL_RELEASE {
    BHV_POOL_RELEASE() = default;
    BHV_POOL_RELEASE(const BHV_POOL_RELEASE&) = delete;
    BHV_POOL_RELEASE& operator=(const BHV_POOL_RELEASE&) = delete;
    ~BHV_POOL_RELEASE()
    {
        gBhvPoolGone = true;
        for (FREE_BLOCK*& head : gBhvFreeLists)
            while (FREE_BLOCK* block = head) {
                head = block->next;
                dsFree(block);
            }
    }
    bool armed = false;   // set to make the object
};

thread_local BHV_POOL_RELEASE gBhvPoolRelease;

// Class c holds blocks of (c + 1) * kGrain bytes.
size_t BhvSizeClass(size_t size) { return size == 0 ? 0 : (size - 1) / kGrain; }

}   // namespace

void* bhvPoolAlloc(size_t size)
{
    if (size > bhvPOOL_MAX_BLOCK || gBhvPoolGone)
        return dsMalloc(size == 0 ? 1 : size);
    const size_t sizeClass = BhvSizeClass(size);
    FREE_BLOCK*& head = gBhvFreeLists[sizeClass];
    if (FREE_BLOCK* block = head) {
        head = block->next;
        return block;
    }
    gBhvPoolRelease.armed = true;
    return dsMalloc((sizeClass + 1) * kGrain);
}

void bhvPoolFree(void* block, size_t size)
{
    if (!block)
        return;
    if (size > bhvPOOL_MAX_BLOCK || gBhvPoolGone) {
        dsFree(block);
        return;
    }
    FREE_BLOCK*& head = gBhvFreeLists[BhvSizeClass(size)];
    FREE_BLOCK* freed = static_cast<FREE_BLOCK*>(block);
    freed->next = head;
    head = freed;
}

#endif
