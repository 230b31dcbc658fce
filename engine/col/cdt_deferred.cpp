/*
 * Keeps the shared bookkeeping of deferred collision work: two counters, the finished lists with
 * their ready flag, and the objects to call after a collection. One lock guards the lists, while
 * the counters and the flag are atomics read without it. Listeners and one-shot objects are held
 * through counted handles, whose item pointer is nulled when the object dies, so a list may
 * outlast its objects. cdtNotifyCollected walks private copies of those lists and makes its calls
 * with the lock released.
 */
#include "engine/col/cdt_deferred.h"

#include <new>
#include <utility>

#include "engine/ds/ds_vector.h"
#include "engine/os/ds_fixed_alloc.h"

namespace {

struct DEFERRED_STATE {
    osCRITICAL_SECTION lock;
    std::atomic<int32_t> queued{0};
    std::atomic<int32_t> processed{0};
    std::atomic<bool> resultsReady{false};
    // Plain pointers without a reference: the list neither owns the items nor keeps them alive.
    dsVECTOR<cdtDEFERRED_ITEM*> finished;
    dsVECTOR<void*> bodyFinished;
    // Each entry here and in oneShots owns one reference to its handle, which whoever removes the
    // entry must release.
    dsVECTOR<cdtITEM_HANDLE*> listeners;
    dsVECTOR<cdtITEM_HANDLE*> oneShots;
    // Working copies for cdtNotifyCollected (main thread only); kept so that
    // a collection allocates nothing once they have grown.
    dsVECTOR<cdtITEM_HANDLE*> walkListeners;
    dsVECTOR<cdtITEM_HANDLE*> walkOneShots;
};

// Created on first use and never destroyed: items that are statics of other
// files may be queued or destroyed during static construction and
// destruction.
DEFERRED_STATE& State()
{
    static DEFERRED_STATE* const state = new DEFERRED_STATE;
    return *state;
}

void FreeHandle(cdtITEM_HANDLE* handle)
{
    // The handle was built by placement new in a block of the fixed allocator, so it is destroyed
    // by hand and freed with the same size and alignment.
    handle->~cdtITEM_HANDLE();
    dsFIXED_ALLOC::Global().Free(handle, sizeof(cdtITEM_HANDLE), alignof(cdtITEM_HANDLE));
}

// Index of the object's entry in a handle list, or -1.
int32_t FindEntry(const dsVECTOR<cdtITEM_HANDLE*>& list, const cdtDEFERRED_ITEM* object)
{
    // An entry whose object has died yields null and so matches no live object.
    for (int32_t i = 0; i < list.Count(); ++i)
        if (cdtHandleItem(list[i]) == object)
            return i;
    return -1;
}

bool Contains(const dsVECTOR<cdtITEM_HANDLE*>& list, const cdtITEM_HANDLE* handle)
{
    for (const cdtITEM_HANDLE* h : list)
        if (h == handle)
            return true;
    return false;
}

}   // namespace

// --- handles -------------------------------------------------------------------

cdtITEM_HANDLE* cdtAddHandleRef(cdtITEM_HANDLE* handle)
{
    handle->refs.fetch_add(1, std::memory_order_relaxed);
    return handle;
}

void cdtReleaseHandle(cdtITEM_HANDLE* handle)
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder: of two
    // references the first release sees 2 and the second sees 1 and frees. Acquire-release
    // ordering makes the other holders' earlier writes visible before the block is freed.
    if (handle && handle->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        FreeHandle(handle);
}

cdtITEM_HANDLE* cdtDEFERRED_ITEM::GetHandle()
{
    // The common case: once a handle is stored it stays until the destructor, so later calls
    // return it without allocating.
    cdtITEM_HANDLE* handle = m_handle.load(std::memory_order_acquire);
    if (handle)
        return handle;
    void* block = dsFIXED_ALLOC::Global().Alloc(sizeof(cdtITEM_HANDLE), alignof(cdtITEM_HANDLE));
    cdtITEM_HANDLE* fresh = new (block) cdtITEM_HANDLE;
    fresh->item.store(this, std::memory_order_relaxed);
    // This first reference belongs to the item itself and is dropped in its destructor. The
    // relaxed stores suffice because the exchange below publishes the handle.
    fresh->refs.store(1, std::memory_order_relaxed);
    // Two threads may create a handle at once: the first one stored wins.
    if (m_handle.compare_exchange_strong(handle, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
        return fresh;
    // The failed exchange has loaded the winner into handle. No other thread has seen fresh, so it
    // can be freed at once without going through its count.
    FreeHandle(fresh);
    return handle;
}

cdtDEFERRED_ITEM::~cdtDEFERRED_ITEM()
{
    cdtITEM_HANDLE* handle = m_handle.exchange(nullptr, std::memory_order_acq_rel);
    if (handle) {
        // Nulled before the release, because the release may free the handle. Those still holding
        // a reference now find no object behind it.
        handle->item.store(nullptr, std::memory_order_release);
        cdtReleaseHandle(handle);
    }
}

// --- counters ------------------------------------------------------------------

int32_t cdtGetQueuedCount() { return State().queued.load(std::memory_order_relaxed); }
int32_t cdtGetProcessedCount() { return State().processed.load(std::memory_order_relaxed); }
void cdtCountQueued() { State().queued.fetch_add(1, std::memory_order_acq_rel); }
void cdtCountProcessed() { State().processed.fetch_add(1, std::memory_order_acq_rel); }

void cdtResetDeferredCounters()
{
    State().queued.store(0, std::memory_order_relaxed);
    State().processed.store(0, std::memory_order_relaxed);
}

osCRITICAL_SECTION& cdtGetListLock() { return State().lock; }

// --- finished lists ------------------------------------------------------------

void cdtAddFinished(cdtDEFERRED_ITEM* item)
{
    DEFERRED_STATE& s = State();
    dsLOCK_GUARD guard(&s.lock);
    s.finished.Push(item);
}

int32_t cdtGetFinishedCount()
{
    DEFERRED_STATE& s = State();
    dsLOCK_GUARD guard(&s.lock);
    return s.finished.Count();
}

cdtDEFERRED_ITEM* cdtGetFinished(int32_t index)
{
    DEFERRED_STATE& s = State();
    dsLOCK_GUARD guard(&s.lock);
    // The index is checked under the same lock as the access, so a list cleared since the caller
    // asked for the count gives null and not a stale read.
    return index >= 0 && index < s.finished.Count() ? s.finished[index] : nullptr;
}

void cdtAddBodyFinished(void* record)
{
    DEFERRED_STATE& s = State();
    dsLOCK_GUARD guard(&s.lock);
    s.bodyFinished.Push(record);
}

int32_t cdtGetBodyFinishedCount()
{
    DEFERRED_STATE& s = State();
    dsLOCK_GUARD guard(&s.lock);
    return s.bodyFinished.Count();
}

void* cdtGetBodyFinished(int32_t index)
{
    DEFERRED_STATE& s = State();
    dsLOCK_GUARD guard(&s.lock);
    return index >= 0 && index < s.bodyFinished.Count() ? s.bodyFinished[index] : nullptr;
}

// The acquire load pairs with the release store below: a thread that sees true also sees what was
// written before the flag was set.
bool cdtResultsReady() { return State().resultsReady.load(std::memory_order_acquire); }
void cdtSetResultsReady() { State().resultsReady.store(true, std::memory_order_release); }

void cdtClearFinished()
{
    DEFERRED_STATE& s = State();
    dsLOCK_GUARD guard(&s.lock);
    s.finished.Clear();
    s.bodyFinished.Clear();
    // Dropped while the lock is still held, so no one can add to the emptied lists before the flag
    // is false.
    s.resultsReady.store(false, std::memory_order_release);
}

// --- listeners and one-shot objects ----------------------------------------------

void cdtAddListener(cdtDEFERRED_ITEM* object)
{
    if (!object)
        return;
    DEFERRED_STATE& s = State();
    dsLOCK_GUARD guard(&s.lock);
    // Adding a listed object again changes nothing and takes no second reference, so one
    // cdtRemoveListener undoes any number of adds.
    if (FindEntry(s.listeners, object) < 0)
        s.listeners.Push(cdtAddHandleRef(object->GetHandle()));
}

bool cdtFindListener(const cdtDEFERRED_ITEM* object)
{
    if (!object)
        return false;
    DEFERRED_STATE& s = State();
    dsLOCK_GUARD guard(&s.lock);
    return FindEntry(s.listeners, object) >= 0;
}

bool cdtRemoveListener(cdtDEFERRED_ITEM* object)
{
    if (!object)
        return false;
    DEFERRED_STATE& s = State();
    dsLOCK_GUARD guard(&s.lock);
    int32_t at = FindEntry(s.listeners, object);
    if (at < 0)
        return false;
    // Released while the entry is still in place, because Erase takes the pointer out of the list.
    cdtReleaseHandle(s.listeners[at]);
    s.listeners.Erase(at);
    return true;
}

int32_t cdtGetListenerCount()
{
    DEFERRED_STATE& s = State();
    dsLOCK_GUARD guard(&s.lock);
    return s.listeners.Count();
}

void cdtAddOneShot(cdtDEFERRED_ITEM* object)
{
    if (!object)
        return;
    DEFERRED_STATE& s = State();
    dsLOCK_GUARD guard(&s.lock);
    // Unlike listeners, duplicates are kept: an object added twice before a collection is called
    // twice.
    s.oneShots.Push(cdtAddHandleRef(object->GetHandle()));
}

int32_t cdtGetOneShotCount()
{
    DEFERRED_STATE& s = State();
    dsLOCK_GUARD guard(&s.lock);
    return s.oneShots.Count();
}

// Calls the listeners, drops those whose object has died, then calls and empties the one-shot
// list. It must not be entered again from OnCollected, because the nested call would clear the
// walk lists still in use.
void cdtNotifyCollected()
{
    DEFERRED_STATE& s = State();

    // The calls run without the lock on a counted copy of the list, so that a
    // listener may add or remove listeners (itself included) while called.
    {
        dsLOCK_GUARD guard(&s.lock);
        s.walkListeners.Clear();
        for (cdtITEM_HANDLE* h : s.listeners)
            s.walkListeners.Push(cdtAddHandleRef(h));
    }
    // The walk runs from the newest listener to the oldest.
    for (int32_t i = s.walkListeners.Count() - 1; i >= 0; --i) {
        cdtITEM_HANDLE* h = s.walkListeners[i];
        cdtDEFERRED_ITEM* object = cdtHandleItem(h);
        if (!object)
            continue;
        // Looked up again because an earlier call may have removed this listener. With A, B and C
        // listed, C is called first; if it removes A, A is still in the copy but is skipped. The
        // copy's reference keeps the handle's address from being reused, so comparing pointers is
        // enough.
        bool listed;
        {
            dsLOCK_GUARD guard(&s.lock);
            listed = Contains(s.listeners, h);
        }
        if (listed)
            object->OnCollected();
    }
    // The references are dropped only after all calls, so each handle in the copy stays valid
    // during the walk.
    for (cdtITEM_HANDLE* h : s.walkListeners)
        cdtReleaseHandle(h);
    s.walkListeners.Clear();
    {
        dsLOCK_GUARD guard(&s.lock);
        // Backwards, so that erasing an entry does not make the loop pass over one it has yet to
        // check.
        for (int32_t i = s.listeners.Count() - 1; i >= 0; --i) {
            if (!cdtHandleItem(s.listeners[i])) {
                cdtReleaseHandle(s.listeners[i]);
                s.listeners.Erase(i);
            }
        }
    }

    // Objects added to the one-shot list by these calls wait for the next
    // collection.
    {
        dsLOCK_GUARD guard(&s.lock);
        // The entries move over with their references, so no count changes. walkOneShots was
        // emptied at the end of the previous collection, so oneShots starts empty for additions
        // made during the calls.
        std::swap(s.oneShots, s.walkOneShots);
    }
    // The object is fetched just before its call, so one destroyed by an earlier call in this loop
    // is passed over.
    for (cdtITEM_HANDLE* h : s.walkOneShots)
        if (cdtDEFERRED_ITEM* object = cdtHandleItem(h))
            object->OnCollected();
    for (cdtITEM_HANDLE* h : s.walkOneShots)
        cdtReleaseHandle(h);
    s.walkOneShots.Clear();
}
