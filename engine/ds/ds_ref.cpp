// Reference counts and weak-reference control blocks.
#include "engine/ds/ds_ref.h"

#include <atomic>
#include <new>

#include "engine/os/ds_fixed_alloc.h"
#include "engine/os/os_heap.h"

dsREF_COUNT::~dsREF_COUNT() = default;

void dsCountedBlockAddRef(void* block)
{
    if (block)
        std::atomic_ref<int32_t>(*static_cast<int32_t*>(block)).fetch_add(1);
}

void dsCountedBlockRelease(void*& block)
{
    void* b = block;
    if (!b)
        return;
    // The caller's pointer is cleared before the count drops, so it never refers to a freed block.
    block = nullptr;
    // fetch_sub returns the earlier count, hence the - 1: an earlier count of 1 gives 0 and frees
    // the block.
    if (std::atomic_ref<int32_t>(*static_cast<int32_t*>(b)).fetch_sub(1) - 1 <= 0)
        dsFree(b);
}

// ---------------------------------------------------------------------------
// Control blocks

namespace {

constexpr uint32_t WEAK_BLOCK_SIZE = sizeof(dsWEAK_BLOCK);
constexpr uint32_t WEAK_BLOCK_ALIGN = alignof(dsWEAK_BLOCK);
static_assert(sizeof(void*) != 8 || (WEAK_BLOCK_SIZE == 16 && WEAK_BLOCK_ALIGN == 8),
              "a weak block is {pointer, count}: 16 bytes, 8-aligned on 64-bit");

std::atomic<int32_t> g_weakBlocksInUse{0};

dsWEAK_BLOCK* NewWeakBlock(dsWEAK_TARGET* target)
{
    void* raw = dsFIXED_ALLOC::Global().Alloc(WEAK_BLOCK_SIZE, WEAK_BLOCK_ALIGN);
    g_weakBlocksInUse.fetch_add(1, std::memory_order_relaxed);
    auto* b = new (raw) dsWEAK_BLOCK;
    b->object.store(target, std::memory_order_relaxed);
    // This first count belongs to the target; Attach adds one for the reference, so a block with
    // one reference stands at 2.
    b->count.store(1, std::memory_order_relaxed);
    return b;
}

void FreeBlock(dsWEAK_BLOCK* b)
{
    b->~dsWEAK_BLOCK();
    dsFIXED_ALLOC::Global().Free(b, WEAK_BLOCK_SIZE, WEAK_BLOCK_ALIGN);
    g_weakBlocksInUse.fetch_sub(1, std::memory_order_relaxed);
}

// Drops one count of b; the last one frees the block.
void DropBlock(dsWEAK_BLOCK* b)
{
    if (b->count.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
        FreeBlock(b);
}

}   // namespace

int32_t dsWeakBlocksInUse() { return g_weakBlocksInUse.load(std::memory_order_relaxed); }

void dsWEAK_TARGET::Destroy() noexcept
{
    // The exchange hands the block to one caller only, so a repeated Destroy finds null and the
    // target's count is dropped once.
    dsWEAK_BLOCK* b = weakBlock.exchange(nullptr, std::memory_order_acq_rel);
    if (!b)
        return;
    // Must precede DropBlock, which may free the block; references that remain then read null.
    b->object.exchange(nullptr, std::memory_order_acq_rel);
    DropBlock(b);
}

void dsWEAK_REF_BASE::ReleaseBlock() noexcept
{
    // The block must not be null here; Release checks that before calling.
    dsWEAK_BLOCK* b = block;
    block = nullptr;
    DropBlock(b);
}

// Refers to target, making its block on first use. Two threads taking the
// first reference at once agree on one block (the loser returns its own).
void dsWEAK_REF_BASE::Attach(dsWEAK_TARGET* target)
{
    if (!target)
        return;
    dsWEAK_BLOCK* b = target->weakBlock.load(std::memory_order_acquire);
    if (!b) {
        dsWEAK_BLOCK* fresh = NewWeakBlock(target);
        // On failure the exchange loads the winning block into b. The losing block was never
        // visible to another thread, so it is freed directly without touching its count.
        if (target->weakBlock.compare_exchange_strong(b, fresh, std::memory_order_acq_rel))
            b = fresh;
        else
            FreeBlock(fresh);
    }
    // The target must stay alive throughout Attach: its own count is what keeps the block from
    // being freed between the load and this increment.
    b->count.fetch_add(1, std::memory_order_relaxed);
    // Overwrites the old pointer without dropping its count, so a reference in use must be
    // released first, as Set does.
    block = b;
}
