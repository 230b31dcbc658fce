// Deferred collision items and the process-wide state around them.
//
// A deferred item is a piece of collision work that gameplay code hands to
// the collision world (cdtWORLD::AddDeferred) instead of asking for the
// answer at once. The world executes it later in the frame (Execute) and
// hands the result back after the frame's jobs (Finish), both on the main
// thread. The queuing code's class derives from cdtDEFERRED_ITEM.
//
// Holders never point at an item directly: they hold its cdtITEM_HANDLE,
// a small counted record whose item pointer the item clears when it dies,
// so that a queued item may be destroyed at any time and is then skipped.
//
// Besides the items this module keeps what the frame and other subsystems
// read after a collection: the finished list (items flagged with
// cdtITEM_PUT_ON_FINISHED), the second finished list that the physics
// rigid-body property fills, the results-ready flag, the listener list
// (objects told after every collection) and the one-shot list (objects told
// after the next collection only). The frame empties the finished lists and
// clears the flag with cdtClearFinished at the start of each frame.
//
// Any thread may queue items and touch these lists; they are guarded by the
// list lock (cdtGetListLock), a recursive lock that also guards the world's
// job lists.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/os/os_lock.h"

class cdtDEFERRED_ITEM;

// A counted reference to an item; the item pointer is null once the item is
// gone. Allocated from the small-block allocator (dsFIXED_ALLOC).
struct cdtITEM_HANDLE {
    std::atomic<cdtDEFERRED_ITEM*> item;
    std::atomic<int32_t> refs;
};

// Adds a reference to the handle and returns it.
cdtITEM_HANDLE* cdtAddHandleRef(cdtITEM_HANDLE* handle);
// Drops one reference; the last one frees the handle. Null is ignored.
void cdtReleaseHandle(cdtITEM_HANDLE* handle);
// The handle's item, or null when the item is gone.
inline cdtDEFERRED_ITEM* cdtHandleItem(const cdtITEM_HANDLE* handle)
{
    return handle->item.load(std::memory_order_acquire);
}

// Bits of the item's flag byte.
enum : uint8_t {
    cdtITEM_PUT_ON_FINISHED = 0x1   // appended to the finished list when collected
};

class cdtDEFERRED_ITEM {
public:
    cdtDEFERRED_ITEM() = default;
    // Clears the handle's item pointer so that every holder skips the item
    // from now on, and drops the item's own reference to it.
    virtual ~cdtDEFERRED_ITEM();
    cdtDEFERRED_ITEM(const cdtDEFERRED_ITEM&) = delete;
    cdtDEFERRED_ITEM& operator=(const cdtDEFERRED_ITEM&) = delete;

    // The deferred work; runs on the main thread when the frame runs the
    // deferred jobs.
    virtual void Execute() = 0;
    // Hands the result back; runs on the main thread when the frame collects.
    // Also called for an item queued after the jobs ran, without Execute.
    virtual void Finish() = 0;
    // The update operation of listeners and one-shot objects: called on the
    // main thread after a collection (cdtAddListener, cdtAddOneShot).
    virtual void OnCollected() {}

    // The item's handle, created with one reference (the item's own) on
    // first use. Safe to call from several threads at once.
    cdtITEM_HANDLE* GetHandle();

    uint8_t GetFlags() const { return m_flags.load(std::memory_order_relaxed); }
    void SetFlags(uint8_t bits) { m_flags.fetch_or(bits, std::memory_order_relaxed); }
    void ClearFlags(uint8_t bits) { m_flags.fetch_and(uint8_t(~bits), std::memory_order_relaxed); }

    // 0 from queuing until collection, 1 once collected.
    int32_t GetDone() const { return m_done.load(std::memory_order_acquire); }
    void SetDone(int32_t value) { m_done.exchange(value, std::memory_order_acq_rel); }

private:
    std::atomic<cdtITEM_HANDLE*> m_handle{nullptr};
    std::atomic<uint8_t> m_flags{0};
    std::atomic<int32_t> m_done{0};
};

// --- counters (per-frame statistics) ------------------------------------------

int32_t cdtGetQueuedCount();
int32_t cdtGetProcessedCount();
void cdtCountQueued();      // + 1, interlocked
void cdtCountProcessed();   // + 1, interlocked
void cdtResetDeferredCounters();

// The recursive lock guarding the job lists and the lists below.
osCRITICAL_SECTION& cdtGetListLock();

// --- finished lists and the results-ready flag --------------------------------

// Appends an item collected this frame (the world does, for flagged items).
void cdtAddFinished(cdtDEFERRED_ITEM* item);
int32_t cdtGetFinishedCount();
// Item i of the finished list, in collection order; null when out of range.
// The pointers are those collected: an item destroyed since then is not
// removed from the list, so readers use them within the frame only.
cdtDEFERRED_ITEM* cdtGetFinished(int32_t index);

// The second finished list, filled by the physics rigid-body property with
// its own records; emptied with the first.
void cdtAddBodyFinished(void* record);
int32_t cdtGetBodyFinishedCount();
void* cdtGetBodyFinished(int32_t index);

bool cdtResultsReady();
void cdtSetResultsReady();

// Empties both finished lists and clears the results-ready flag; the frame
// calls it at the start of each frame.
void cdtClearFinished();

// --- listeners and one-shot objects ------------------------------------------

// Adds the object (with a reference to its handle) to the listener list;
// nothing happens when it is already listed. Its OnCollected is called after
// every collection until it is removed or destroyed.
void cdtAddListener(cdtDEFERRED_ITEM* object);
// True when the live object is in the listener list.
bool cdtFindListener(const cdtDEFERRED_ITEM* object);
// Takes the object out of the listener list; false when it was not listed.
bool cdtRemoveListener(cdtDEFERRED_ITEM* object);
int32_t cdtGetListenerCount();

// Appends the object to the one-shot list: its OnCollected is called once,
// after the next collection, unless it is destroyed before.
void cdtAddOneShot(cdtDEFERRED_ITEM* object);
int32_t cdtGetOneShotCount();

// The end of a collection: walks the listener list from the last entry to
// the first, calling each live object's OnCollected and dropping the entries
// whose object is gone, then calls every live one-shot object once and
// empties that list. A listener removed by one of these calls is not called
// after its removal; objects added by them are called from the next
// collection on. Main thread.
void cdtNotifyCollected();
