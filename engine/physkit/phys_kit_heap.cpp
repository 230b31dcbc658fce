#include "engine/physkit/phys_kit_heap.h"

#include <LinearMath/btAlignedAllocator.h>

#include <mutex>

#include "engine/os/os_heap.h"

namespace {

void* KitAlloc(size_t size) { return dsMalloc(size, __FILE__, __LINE__); }

void KitFree(void* block) { dsFree(block); }

void* KitAllocAligned(size_t size, int alignment)
{
    return dsMallocAligned(size, size_t(alignment > 0 ? alignment : 16), __FILE__, __LINE__);
}

void KitFreeAligned(void* block) { dsFreeAligned(block); }

}   // namespace

void physUseEngineHeap()
{
    // Set once and never changed back: blocks the kit holds must go back to
    // the allocator that made them.
    static std::once_flag once;
    std::call_once(once, [] {
        btAlignedAllocSetCustom(KitAlloc, KitFree);
        btAlignedAllocSetCustomAligned(KitAllocAligned, KitFreeAligned);
    });
}
