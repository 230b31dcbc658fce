// bfsmCMD_POOL: the storage of one kind of pooled physics command of the
// ragdoll parts (bsm_rag_parts.h).
//
// A linked list of blocks of 100 objects, each object with a free flag.
// Allocate takes the next object of the current block; after the 100th
// it moves to the next block, wrapping to the first; when that object is
// still in use a new block is appended and used. Free marks the object
// free again. The pool counts its live objects, remembers the last one
// handed out and whether an object other than that one was freed.
//
// A command class routes its operator new and delete here, so a command
// the physics registry deletes goes back to its pool. Not locked: one
// thread allocates and frees (the thread that posts the commands; the
// physics registry runs and deletes each on that thread's queue).
#pragma once

#include <cstddef>
#include <cstdint>

class bfsmCMD_POOL {
public:
    static constexpr int32_t kBlockObjects = 100;

    // Objects of at most objectSize bytes.
    explicit bfsmCMD_POOL(size_t objectSize);
    ~bfsmCMD_POOL();
    bfsmCMD_POOL(const bfsmCMD_POOL&) = delete;
    bfsmCMD_POOL& operator=(const bfsmCMD_POOL&) = delete;

    // Storage of size bytes (at most the pool's object size; a larger
    // request comes from the heap and goes back there).
    void* Allocate(size_t size);
    // Storage Allocate gave (of any pool, or the heap's for a larger
    // request); null does nothing.
    static void Free(void* object);

    int32_t GetLiveCount() const { return m_live; }
    int32_t GetBlockCount() const { return m_blocks; }
    bool HasFreedOther() const { return m_freedOther; }

private:
    struct SLOT;
    struct BLOCK;
    SLOT* SlotAt(BLOCK* block, int32_t index) const;
    BLOCK* NewBlock();

    size_t m_objectSize;
    size_t m_slotSize;
    BLOCK* m_first = nullptr;
    BLOCK* m_lastBlock = nullptr;
    BLOCK* m_current = nullptr;
    int32_t m_next = 0;
    int32_t m_blocks = 0;
    int32_t m_live = 0;
    SLOT* m_lastAllocated = nullptr;
    bool m_freedOther = false;
};
