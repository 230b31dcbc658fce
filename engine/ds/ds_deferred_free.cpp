#include "engine/ds/ds_deferred_free.h"

#include "engine/os/os_heap.h"

namespace {

// One thread's bit for one instance. The serial tells which instance wrote
// it, so a slot reused by a newer instance reads as unregistered (-1).
struct THREAD_BIT {
    uint64_t serial;
    int32_t bit;
};

constexpr THREAD_BIT kNoBit = {0, -1};

// Constant-initialised: no thread-local constructor runs on any thread.
thread_local THREAD_BIT tlsBits[dsDEFERRED_FREE_MAX_INSTANCES] = {
    kNoBit, kNoBit, kNoBit, kNoBit, kNoBit, kNoBit, kNoBit, kNoBit,
    kNoBit, kNoBit, kNoBit, kNoBit, kNoBit, kNoBit, kNoBit, kNoBit,
};
static_assert(dsDEFERRED_FREE_MAX_INSTANCES == 16, "tlsBits initialiser lists every slot");

std::atomic<uint32_t> g_usedSlots{0};
std::atomic<uint64_t> g_nextSerial{1};

int TakeSlot()
{
    uint32_t used = g_usedSlots.load(std::memory_order_relaxed);
    for (;;) {
        if (used == 0xFFFFu)
            return -1;
        int slot = __builtin_ctz(~used);
        if (g_usedSlots.compare_exchange_weak(used, used | (1u << slot), std::memory_order_acq_rel))
            return slot;
    }
}

void DefaultFree(void* block) { dsFree(block); }

constexpr int kInitialCapacity = 16;

}   // namespace

dsDEFERRED_FREE::dsDEFERRED_FREE(dsDEFERRED_FREE_FUNC func)
    : freeFunc(func ? func : DefaultFree), slot(TakeSlot()),
      serial(g_nextSerial.fetch_add(1, std::memory_order_relaxed))
{
}

dsDEFERRED_FREE::~dsDEFERRED_FREE()
{
    {
        dsLOCK_GUARD guard(&lock);
        for (int i = 0; i < count; ++i)
            freeFunc(ring[(head + i) % capacity].block);
        dsFree(ring);
        ring = nullptr;
        capacity = count = head = 0;
    }
    if (slot >= 0)
        g_usedSlots.fetch_and(~(1u << slot), std::memory_order_acq_rel);
}

int dsDEFERRED_FREE::GetThreadBit() const
{
    if (slot < 0)
        return -1;
    const THREAD_BIT& record = tlsBits[slot];
    return record.serial == serial ? record.bit : -1;
}

void dsDEFERRED_FREE::SetThreadBit(int bit)
{
    if (slot >= 0)
        tlsBits[slot] = THREAD_BIT{serial, bit};
}

bool dsDEFERRED_FREE::RegisterThread()
{
    // Without a thread-local word, or with every bit taken, the thread cannot
    // become a reader; checking the full mask first keeps such threads off the
    // lock on every lookup.
    if (slot < 0 || readerMask.load(std::memory_order_acquire) == 0xFFFFFFFFu)
        return false;
    dsLOCK_GUARD guard(&lock);
    uint32_t mask = readerMask.load(std::memory_order_relaxed);
    int bit = GetThreadBit();
    if (bit >= 0 && (mask & (1u << bit)))
        return true;
    if (mask == 0xFFFFFFFFu) {
        SetThreadBit(-1);
        return false;
    }
    bit = __builtin_ctz(~mask);
    readerMask.store(mask | (1u << bit), std::memory_order_release);
    SetThreadBit(bit);
    return true;
}

void dsDEFERRED_FREE::UnregisterThread()
{
    dsLOCK_GUARD guard(&lock);
    int bit = GetThreadBit();
    if (bit < 0)
        return;
    readerMask.store(readerMask.load(std::memory_order_relaxed) & ~(1u << bit), std::memory_order_release);
    SetThreadBit(-1);
}

// Makes room for one more entry: the ring grows to 1.5 times the size it
// needs, keeping the entries in retirement order from index 0.
void dsDEFERRED_FREE::Grow()
{
    int needed = count + 1;
    int newCapacity = needed + needed / 2;
    if (newCapacity < kInitialCapacity)
        newCapacity = kInitialCapacity;
    ENTRY* newRing = static_cast<ENTRY*>(dsMalloc(sizeof(ENTRY) * static_cast<size_t>(newCapacity)));
    for (int i = 0; i < count; ++i)
        newRing[i] = ring[(head + i) % capacity];
    dsFree(ring);
    ring = newRing;
    capacity = newCapacity;
    head = 0;
}

void dsDEFERRED_FREE::Retire(void* block)
{
    if (!block)
        return;
    dsLOCK_GUARD guard(&lock);
    if (count == capacity)
        Grow();
    ring[(head + count) % capacity] = ENTRY{0, block};
    ++count;
    if (count % dsDEFERRED_FREE_PASS_INTERVAL == 0) {
        int bit = GetThreadBit();
        if (bit >= 0 && (readerMask.load(std::memory_order_relaxed) & (1u << bit)))
            PassLocked(bit);
    }
}

int dsDEFERRED_FREE::Pass()
{
    int bit = GetThreadBit();
    if (bit < 0)
        return 0;
    dsLOCK_GUARD guard(&lock);
    if (!(readerMask.load(std::memory_order_relaxed) & (1u << bit)))
        return 0;
    return PassLocked(bit);
}

// Frees the oldest entries that all other readers have passed, strictly in
// retirement order, then marks this reader as passed on the rest.
int dsDEFERRED_FREE::PassLocked(int bit)
{
    const uint32_t self = 1u << bit;
    const uint32_t others = readerMask.load(std::memory_order_relaxed) & ~self;
    int freed = 0;
    while (count > 0 && (ring[head].passedMask & others) == others) {
        freeFunc(ring[head].block);
        head = (head + 1) % capacity;
        --count;
        ++freed;
    }
    for (int i = 0; i < count; ++i)
        ring[(head + i) % capacity].passedMask |= self;
    freedCount += freed;
    return freed;
}

int dsDEFERRED_FREE::GetPendingCount() const
{
    dsLOCK_GUARD guard(&lock);
    return count;
}

int64_t dsDEFERRED_FREE::GetFreedCount() const
{
    dsLOCK_GUARD guard(&lock);
    return freedCount;
}
