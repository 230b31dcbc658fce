/*
 * Hands out fixed-size slots from a linked list of blocks, walked as a ring. Allocate takes the
 * slot at the cursor, and Free just marks a slot reusable for when the cursor comes round again.
 * Blocks are released only by the destructor, so pooled objects must be given back before their
 * pool goes.
 */
#include "engine/body/bsm_cmd_pool.h"

#include <new>

// Every object sits after a header of 16 bytes: its free flag and its
// pool (null for a heap object too large for its pool).
struct bfsmCMD_POOL::SLOT {
    int32_t free;
    bfsmCMD_POOL* pool;
};

struct bfsmCMD_POOL::BLOCK {
    BLOCK* next;
};

namespace {

constexpr size_t kHeader = 16;
constexpr size_t kAlign = alignof(std::max_align_t);
static_assert(sizeof(bfsmCMD_POOL*) + sizeof(int32_t) <= kHeader);

size_t RoundUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

unsigned char* ObjectOf(void* slot) { return static_cast<unsigned char*>(slot) + kHeader; }

}   // namespace

// The slot size is rounded up to keep successive slots aligned: with kAlign 16, a 40-byte object
// takes 16 + 40 = 56, so 64 bytes.
bfsmCMD_POOL::bfsmCMD_POOL(size_t objectSize) : m_objectSize(objectSize), m_slotSize(RoundUp(kHeader + objectSize)) {}

bfsmCMD_POOL::~bfsmCMD_POOL()
{
    for (BLOCK* block = m_first; block;) {
        BLOCK* next = block->next;
        ::operator delete(block);
        block = next;
    }
}

bfsmCMD_POOL::SLOT* bfsmCMD_POOL::SlotAt(BLOCK* block, int32_t index) const
{
    unsigned char* base = reinterpret_cast<unsigned char*>(block) + RoundUp(sizeof(BLOCK));
    return reinterpret_cast<SLOT*>(base + size_t(index) * m_slotSize);
}

bfsmCMD_POOL::BLOCK* bfsmCMD_POOL::NewBlock()
{
    void* memory = ::operator new(RoundUp(sizeof(BLOCK)) + size_t(kBlockObjects) * m_slotSize);
    auto* block = new (memory) BLOCK{nullptr};
    for (int32_t i = 0; i < kBlockObjects; ++i)
        *SlotAt(block, i) = SLOT{1, this};
    if (m_lastBlock)
        m_lastBlock->next = block;
    else
        m_first = block;
    m_lastBlock = block;
    ++m_blocks;
    return block;
}

void* bfsmCMD_POOL::Allocate(size_t size)
{
    if (size > m_objectSize) {
        // The null pool tells Free to return this memory to the heap; such objects are not counted
        // in m_live.
        auto* slot = static_cast<SLOT*>(::operator new(kHeader + size));
        *slot = SLOT{0, nullptr};
        return ObjectOf(slot);
    }
    if (!m_current) {
        m_current = NewBlock();
        m_next = 0;
    } else if (m_next == kBlockObjects) {
        m_current = m_current->next ? m_current->next : m_first;
        m_next = 0;
    }
    SLOT* slot = SlotAt(m_current, m_next);
    // The cursor does not search past a slot in use: it jumps to a new block at the list's end,
    // and from there wraps to the first.
    if (!slot->free) {
        m_current = NewBlock();
        m_next = 0;
        slot = SlotAt(m_current, 0);
    }
    ++m_next;
    slot->free = 0;
    ++m_live;
    m_lastAllocated = slot;
    return ObjectOf(slot);
}

// Runs no destructor; the object must already be destroyed.
void bfsmCMD_POOL::Free(void* object)
{
    if (!object)
        return;
    auto* slot = reinterpret_cast<SLOT*>(static_cast<unsigned char*>(object) - kHeader);
    bfsmCMD_POOL* pool = slot->pool;
    if (!pool) {
        ::operator delete(slot);
        return;
    }
    slot->free = 1;
    --pool->m_live;
    if (slot != pool->m_lastAllocated)
        pool->m_freedOther = true;
}
