// The kit's memory: blocks of the selected types through the caller's
// callbacks, the others from the C heap, counted so that a change of setting
// never sends a block back to an allocator it did not come from.
#include <cstdlib>
#include <limits>
#include <mutex>

#include "platform/audio/plt_audio.h"

namespace {

struct MEMORY_STATE {
    std::mutex lock;
    pltAUDIO_MEMORY_CALLBACKS callbacks;   // all null: the C heap
    unsigned mask = 0;
    unsigned blocks = 0;
    size_t bytes = 0;
};

MEMORY_STATE& MemoryState()
{
    static MEMORY_STATE state;
    return state;
}

bool SameCallbacks(const pltAUDIO_MEMORY_CALLBACKS& a, const pltAUDIO_MEMORY_CALLBACKS& b)
{
    return a.alloc == b.alloc && a.realloc == b.realloc && a.free == b.free;
}

// The callbacks serving a type, or null for the C heap.
const pltAUDIO_MEMORY_CALLBACKS* Serving(const MEMORY_STATE& state, unsigned type)
{
    return state.callbacks.alloc && (state.mask & type) ? &state.callbacks : nullptr;
}

}   // namespace

pltAUDIO_RESULT pltAudioMemoryInitialize(void* pool, unsigned poolLength, const pltAUDIO_MEMORY_CALLBACKS* callbacks,
                                         unsigned typeMask)
{
    if (pool || poolLength)
        return pltAUDIO_ERR_INVALID_PARAM;
    pltAUDIO_MEMORY_CALLBACKS wanted;
    unsigned mask = 0;
    if (callbacks && (callbacks->alloc || callbacks->realloc || callbacks->free)) {
        if (!callbacks->alloc || !callbacks->realloc || !callbacks->free)
            return pltAUDIO_ERR_INVALID_PARAM;
        wanted = *callbacks;
        mask = typeMask;
    }
    MEMORY_STATE& state = MemoryState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (SameCallbacks(wanted, state.callbacks) && mask == state.mask)
        return pltAUDIO_OK;
    if (state.blocks != 0)
        return pltAUDIO_ERR_NOT_READY;
    state.callbacks = wanted;
    state.mask = mask;
    return pltAUDIO_OK;
}

void pltAudioMemoryGetStats(unsigned* blocks, size_t* bytes)
{
    MEMORY_STATE& state = MemoryState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (blocks)
        *blocks = state.blocks;
    if (bytes)
        *bytes = state.bytes;
}

void* pltAudioMemAlloc(size_t size, unsigned type) { return pltAudioMemRealloc(nullptr, 0, size, type); }

void* pltAudioMemRealloc(void* block, size_t oldSize, size_t size, unsigned type)
{
    if (size == 0) {
        pltAudioMemFree(block, oldSize, type);
        return nullptr;
    }
    if (size > std::numeric_limits<unsigned>::max())
        return nullptr;
    MEMORY_STATE& state = MemoryState();
    // The lock is held across the call so that no setting changes under it;
    // the callbacks must not call back into the kit.
    std::lock_guard<std::mutex> guard(state.lock);
    const pltAUDIO_MEMORY_CALLBACKS* cb = Serving(state, type);
    void* out = nullptr;
    if (cb)
        out = block ? cb->realloc(block, unsigned(size), type) : cb->alloc(unsigned(size), type);
    else if (block && (type & pltAUDIO_MEMORY_DISCARD)) {
        // Nothing to keep: a fresh block saves the copy.
        out = std::malloc(size);
        if (out)
            std::free(block);
    } else
        out = std::realloc(block, size);
    if (!out)
        return nullptr;
    if (!block)
        ++state.blocks;
    state.bytes += size;
    state.bytes -= block ? oldSize : 0;
    return out;
}

void pltAudioMemFree(void* block, size_t size, unsigned type)
{
    if (!block)
        return;
    MEMORY_STATE& state = MemoryState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (const pltAUDIO_MEMORY_CALLBACKS* cb = Serving(state, type))
        cb->free(block, type);
    else
        std::free(block);
    --state.blocks;
    state.bytes -= size;
}
