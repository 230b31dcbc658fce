// The physics kit's memory: the pool memory (one between the kit's start
// and stop), one thread memory per thread that runs physics, each with its
// scratch arena (the main thread's 1,024,000 bytes, a job thread's 102,400).
// The kit's warnings and errors go to physKitErrorReport (below).
//
// The memories are the engine's bookkeeping: Bullet allocates through the
// engine heap (phys_kit_heap.h). An arena serves scratch blocks in stack
// order; when it runs out it tells the physics system (UsesDataArchives)
// and serves the block from the engine heap instead.
//
// A thread memory is used by its own thread only; the pool's count of
// thread memories is atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

enum : int32_t {
    physMAIN_STACK_SIZE = 1024000,   // the main thread's scratch arena
    physJOB_STACK_SIZE = 102400,     // a job thread's
};

class physPOOL_MEMORY {
public:
    physPOOL_MEMORY() = default;
    physPOOL_MEMORY(const physPOOL_MEMORY&) = delete;
    physPOOL_MEMORY& operator=(const physPOOL_MEMORY&) = delete;
    int32_t GetThreadMemoryCount() const { return m_threadMemories.load(); }

private:
    friend class physTHREAD_MEMORY;
    std::atomic<int32_t> m_threadMemories{0};
};

class physTHREAD_MEMORY {
public:
    // The memory keeps the pool alive: a job thread may detach after the
    // kit stopped.
    explicit physTHREAD_MEMORY(std::shared_ptr<physPOOL_MEMORY> pool);
    ~physTHREAD_MEMORY();
    physTHREAD_MEMORY(const physTHREAD_MEMORY&) = delete;
    physTHREAD_MEMORY& operator=(const physTHREAD_MEMORY&) = delete;

    // Gives the thread its arena of size bytes (from the engine heap); a
    // second call replaces the first arena, which must be empty.
    void SetStackArea(int32_t size);
    // Takes the arena away and frees it.
    void FreeStackArea();
    int32_t GetStackSize() const { return m_stackSize; }

    // A scratch block of size bytes, 16-byte aligned: from the arena, or,
    // when it has no room, from the engine heap after the physics system's
    // UsesDataArchives. FreeScratch takes the blocks back in reverse
    // order of their allocation.
    void* AllocateScratch(int32_t size);
    void FreeScratch(void* block);
    int32_t GetStackUsed() const { return m_stackUsed; }

private:
    std::shared_ptr<physPOOL_MEMORY> m_pool;
    uint8_t* m_stack = nullptr;
    int32_t m_stackSize = 0;
    int32_t m_stackUsed = 0;
};

// The kit's error report: every world hands Bullet's warnings and errors
// (its debug drawer's reports) here. Silent as shipped: the text reaches
// the diagnostic output (osDebugPrint, shown with TVX_DEBUG_OUTPUT set) as
// one line "physics kit: TEXT". A null text reports nothing; context is
// the reporter's, unused. Any thread.
void physKitErrorReport(const char* message, void* context);
