#include "engine/ds/ds_event.h"

#include <cstring>
#include <new>

#include "engine/ds/ds_chunk_pool.h"
#include "engine/ds/ds_deferred_free.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_hash.h"
#include "engine/ds/ds_table_home.h"
#include "engine/ds/ds_vars.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_lock.h"
#include "engine/os/os_thread.h"

namespace {

constexpr int kEventThreads = dsEVENT_MAX_THREADS;
// Queue records move between the shared pool and a thread in batches; a
// thread keeps between kBatch and kKeepMax spare records.
constexpr int32_t kBatch = 32;
constexpr int32_t kKeepMax = 64;
// A detaching thread waits at most this long for the others to read what
// it fired.
constexpr int kDetachWaitTries = 10;
constexpr uint32_t kDetachWaitMs = 5;

struct EVENT_REC {
    dsSTRID name;
    std::atomic<int32_t> heads[kEventThreads];   // per thread slot: first subscription, -1 none
};

enum : int32_t { SUB_HANDLER = 0, SUB_FUNCTION = 1 };

constexpr uint64_t kNeverRead = UINT64_MAX;

// A subscription; read and written only by the thread that subscribed.
struct SUB_NODE {
    int32_t next;
    int32_t kind;
    union {
        dsEVENT_HANDLER* handler;
        dsEVENT_FUNC function;
    };
    uint32_t cookie;
    int32_t seq;   // the subscriber's fire counter when it subscribed
};

// A queue record. The writer fills it while it is the end record of its
// queue and publishes it by setting `next`; readers read the other fields
// only after seeing `next` set, and mark `pending` for their slot when done.
struct QREC {
    QREC()
    {
        for (auto& p : pending)
            p.store(-1, std::memory_order_relaxed);
    }

    int32_t freeNext = -1;   // link in the writer's free list
    int32_t eventIndex = -1;
    int32_t seq = 0;     // the writer's fire counter
    uint32_t mask = 0;   // slots that had subscribers when it was fired
    std::atomic<int32_t> next{-1};
    std::atomic<int32_t> pending[kEventThreads];   // -1 unread by that slot, 0 done
    dsVECTOR_PARAM_LIST params;
};

struct THREAD_BLOCK {
    std::atomic<bool> attached{false};
    // Owned by the thread in the slot (set up and torn down under the lock).
    int32_t fireCounter = 0;
    int32_t holdDepth = 0;       // HoldDispatch minus ResumeDispatch
    int32_t delivering = 0;      // deliveries in progress (0 or 1)
    int32_t deliveryNext = -1;   // next subscription of the running delivery
    int32_t freeHead = -1;
    int32_t freeCount = 0;
    int32_t readCursor[kEventThreads];   // per queue: next record to read, -1 from its head
    // The table's publication count when the slot last read every queue;
    // kNeverRead until its first reading.
    uint64_t readAtPublished = kNeverRead;
    // The slot's outgoing queue: oldest record kept, and the end record
    // (published, not yet filled). -1 until the slot is first used; a slot
    // keeps its queue when its thread detaches.
    std::atomic<int32_t> queueHead{-1};
    std::atomic<int32_t> queueTail{-1};
};

struct EVENT_TABLE {
    explicit EVENT_TABLE(dsDEFERRED_FREE* nameFree, uint64_t s) : names(nameFree), serial(s) {}

    osCRITICAL_SECTION lock;
    ds_event::NAME_INDEX names;
    dsCHUNK_POOL<EVENT_REC, 256, 256> events;
    std::atomic<int32_t> eventCount{0};
    dsCHUNK_POOL<SUB_NODE, 512, 256> nodes;
    dsCHUNK_POOL<QREC, 1024, 512> records;
    THREAD_BLOCK threads[kEventThreads];
    // Slots that have an outgoing queue (bit s for slot s); set under the
    // lock, never cleared (a slot keeps its queue).
    std::atomic<uint32_t> queueSlots{0};
    // Records published, by every thread: a reader whose count is unchanged
    // since it last read has nothing new to read.
    std::atomic<uint64_t> published{0};
    const uint64_t serial;

    // Queue links only ever hold indices of allocated records.
    QREC* Rec(int32_t i) const
    {
        QREC* q = records.Address(i);
        if (!q)
            __builtin_unreachable();
        return q;
    }
};

ds_event::TABLE_HOME<EVENT_TABLE> gEventHome;
std::atomic<dsDEFERRED_FREE*> g_nameFree{nullptr};

EVENT_TABLE* EventTable() { return gEventHome.Get(); }

int EventSlotOf(const EVENT_TABLE* t) { return gEventHome.SlotOf(t); }

bool ValidEvent(const EVENT_TABLE* t, int32_t index)
{
    return index >= 0 && index < t->eventCount.load(std::memory_order_acquire);
}

// Under the lock: gives thread block `tb` up to kBatch records from the
// shared pool. False when none could be had.
bool TakeBatch(EVENT_TABLE* t, THREAD_BLOCK& tb)
{
    dsLOCK_GUARD guard(&t->lock);
    for (int32_t k = 0; k < kBatch; ++k) {
        int32_t r = t->records.Alloc();
        if (r < 0)
            break;
        QREC* q = new (t->Rec(r)) QREC;
        q->freeNext = tb.freeHead;
        tb.freeHead = r;
        ++tb.freeCount;
    }
    return tb.freeHead >= 0;
}

// Under the lock: returns free records to the shared pool until `keep` remain.
void ReturnFreeRecords(EVENT_TABLE* t, THREAD_BLOCK& tb, int32_t keep)
{
    while (tb.freeCount > keep && tb.freeHead >= 0) {
        int32_t r = tb.freeHead;
        QREC* q = t->Rec(r);
        tb.freeHead = q->freeNext;
        --tb.freeCount;
        q->~QREC();
        t->records.Free(r);
    }
}

// Delivers record q of queue f to the subscribers of thread slot c.
void Deliver(EVENT_TABLE* t, int c, int f, const QREC* q)
{
    if (!(q->mask & (1u << c)))
        return;
    THREAD_BLOCK& tb = t->threads[c];
    const int32_t eventIndex = q->eventIndex;
    EVENT_REC* ev = t->events.Address(eventIndex);
    ++tb.delivering;
    int32_t n = ev->heads[c].load(std::memory_order_relaxed);
    while (n >= 0) {
        const SUB_NODE* node = t->nodes.Address(n);
        // An unsubscription during the call moves deliveryNext past its node.
        tb.deliveryNext = node->next;
        // A handler subscribed after its own thread fired the event does not
        // receive it.
        bool receives =
            f != c || static_cast<int32_t>(static_cast<uint32_t>(q->seq) - static_cast<uint32_t>(node->seq)) > 0;
        if (receives) {
            dsEVENT event{eventIndex, node->cookie, q->params.Count(), q->params.Items()};
            if (node->kind == SUB_HANDLER)
                node->handler->HandleEvent(&event);
            else
                node->function(&event);
        }
        n = tb.deliveryNext;
    }
    tb.deliveryNext = -1;
    --tb.delivering;
}

// The record to continue reading queue f at, for thread block tb; -1 when
// the queue does not exist.
int32_t StartOf(const EVENT_TABLE* t, const THREAD_BLOCK& tb, int f)
{
    int32_t cur = tb.readCursor[f];
    return cur >= 0 ? cur : t->threads[f].queueHead.load(std::memory_order_acquire);
}

// Reads every queue for thread slot c: delivers each published record (or
// only marks it done when `deliver` is false) and moves the read cursors.
void Dispatch(EVENT_TABLE* t, int c, bool deliver)
{
    THREAD_BLOCK& tb = t->threads[c];
    for (uint32_t slots = t->queueSlots.load(std::memory_order_acquire); slots != 0; slots &= slots - 1) {
        const int f = __builtin_ctz(slots);
        int32_t cur = StartOf(t, tb, f);
        if (cur < 0)
            continue;
        for (;;) {
            QREC* q = t->Rec(cur);
            int32_t next = q->next.load(std::memory_order_acquire);
            if (next < 0)
                break;
            if (deliver)
                Deliver(t, c, f, q);
            // Once marked, the writer may recycle q: read nothing from it after.
            q->pending[c].store(0, std::memory_order_release);
            cur = next;
            tb.readCursor[f] = cur;
        }
        tb.readCursor[f] = cur;
    }
}

// Dispatch for thread slot c, noting the publication count it reads up to.
// A record published after the count was read raises it again, so the
// slot's next ProcessEvents reads once more. (The fence orders the count's
// load before the queue reads: a record the reading misses is counted
// after the load.)
void DispatchPublished(EVENT_TABLE* t, int c)
{
    t->threads[c].readAtPublished = t->published.load(std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    Dispatch(t, c, true);
}

// Whether no attached thread still has to read record q.
bool IsFinished(const EVENT_TABLE* t, const QREC* q)
{
    for (int s = 0; s < kEventThreads; ++s)
        if (t->threads[s].attached.load(std::memory_order_acquire) &&
            q->pending[s].load(std::memory_order_acquire) != 0)
            return false;
    return true;
}

// Recycles thread slot f's finished records: from its queue head, every
// record that no attached thread still has to read goes back to its free
// list. The queue head moves under the lock, so that a thread attaching
// meanwhile cannot start reading at a record being recycled; the parameters
// are destroyed after the lock, when the records belong to f alone.
void Recycle(EVENT_TABLE* t, int f)
{
    THREAD_BLOCK& tb = t->threads[f];
    // Only this thread moves its own queue's ends: an empty queue needs no lock.
    int32_t h = tb.queueHead.load(std::memory_order_relaxed);
    const int32_t tail = tb.queueTail.load(std::memory_order_relaxed);
    if (h == tail)
        return;
    const int32_t first = h;
    {
        dsLOCK_GUARD guard(&t->lock);
        while (h != tail && IsFinished(t, t->Rec(h)))
            h = t->Rec(h)->next.load(std::memory_order_relaxed);
        tb.queueHead.store(h, std::memory_order_release);
    }
    for (int32_t r = first; r != h;) {
        QREC* q = t->Rec(r);
        const int32_t next = q->next.load(std::memory_order_relaxed);
        q->eventIndex = -1;
        q->params.Clear();
        q->freeNext = tb.freeHead;
        tb.freeHead = r;
        ++tb.freeCount;
        r = next;
    }
    if (tb.freeCount > kKeepMax) {
        dsLOCK_GUARD guard(&t->lock);
        ReturnFreeRecords(t, tb, kBatch);
    }
}

// Under the lock, for a thread attaching to slot s: its cursor into each
// existing queue becomes the queue's end record, and every record before it
// counts as read by slot s (the slot's subscription lists were empty when
// they were fired).
void StartCursors(EVENT_TABLE* t, int s)
{
    THREAD_BLOCK& tb = t->threads[s];
    for (int f = 0; f < kEventThreads; ++f) {
        const THREAD_BLOCK& src = t->threads[f];
        int32_t cur = src.queueHead.load(std::memory_order_acquire);
        if (cur < 0) {
            tb.readCursor[f] = -1;
            continue;
        }
        const int32_t tail = src.queueTail.load(std::memory_order_acquire);
        while (cur != tail) {
            QREC* q = t->Rec(cur);
            q->pending[s].store(0, std::memory_order_release);
            int32_t next = q->next.load(std::memory_order_acquire);
            if (next < 0)
                break;   // the record just before `tail`, not yet linked
            cur = next;
        }
        tb.readCursor[f] = tail;
    }
}

// Destroys every constructed record of slot s (free list and queue).
void DestroySlotRecords(EVENT_TABLE* t, THREAD_BLOCK& tb)
{
    ReturnFreeRecords(t, tb, 0);
    int32_t h = tb.queueHead.load(std::memory_order_relaxed);
    while (h >= 0) {
        QREC* q = t->Rec(h);
        int32_t next = q->next.load(std::memory_order_relaxed);
        q->~QREC();
        t->records.Free(h);
        h = next;
    }
    tb.queueHead.store(-1, std::memory_order_relaxed);
    tb.queueTail.store(-1, std::memory_order_relaxed);
}

bool SubscribeTarget(int32_t eventIndex, int32_t kind, dsEVENT_HANDLER* handler, dsEVENT_FUNC function, uint32_t cookie)
{
    EVENT_TABLE* t = EventTable();
    const int s = EventSlotOf(t);
    if (s < 0 || !ValidEvent(t, eventIndex) || (kind == SUB_HANDLER ? !handler : !function))
        return false;
    EVENT_REC* ev = t->events.Address(eventIndex);
    for (int32_t n = ev->heads[s].load(std::memory_order_relaxed); n >= 0;) {
        const SUB_NODE* node = t->nodes.Address(n);
        if (node->kind == kind && node->cookie == cookie &&
            (kind == SUB_HANDLER ? node->handler == handler : node->function == function))
            return true;
        n = node->next;
    }
    int32_t n;
    {
        dsLOCK_GUARD guard(&t->lock);
        n = t->nodes.Alloc();
    }
    if (n < 0)
        return false;
    SUB_NODE* node = new (t->nodes.Address(n)) SUB_NODE;
    node->kind = kind;
    if (kind == SUB_HANDLER)
        node->handler = handler;
    else
        node->function = function;
    node->cookie = cookie;
    node->seq = t->threads[s].fireCounter;
    node->next = ev->heads[s].load(std::memory_order_relaxed);
    ev->heads[s].store(n, std::memory_order_release);
    return true;
}

bool UnsubscribeTarget(int32_t eventIndex, int32_t kind, dsEVENT_HANDLER* handler, dsEVENT_FUNC function,
                       uint32_t cookie)
{
    EVENT_TABLE* t = EventTable();
    const int s = EventSlotOf(t);
    if (s < 0 || !ValidEvent(t, eventIndex))
        return false;
    EVENT_REC* ev = t->events.Address(eventIndex);
    THREAD_BLOCK& tb = t->threads[s];
    int32_t prev = -1;
    for (int32_t n = ev->heads[s].load(std::memory_order_relaxed); n >= 0;) {
        SUB_NODE* node = t->nodes.Address(n);
        if (node->kind == kind && node->cookie == cookie &&
            (kind == SUB_HANDLER ? node->handler == handler : node->function == function)) {
            if (prev < 0)
                ev->heads[s].store(node->next, std::memory_order_release);
            else
                t->nodes.Address(prev)->next = node->next;
            if (tb.deliveryNext == n)
                tb.deliveryNext = node->next;
            dsLOCK_GUARD guard(&t->lock);
            t->nodes.Free(n);
            return true;
        }
        prev = n;
        n = node->next;
    }
    return false;
}

}   // namespace

// --- name indexes ------------------------------------------------------------

namespace ds_event {

NAME_INDEX::NAME_INDEX(dsDEFERRED_FREE* df) : deferredFree(df)
{
    dsMakeHashParams(&multiplier, &addend);
    for (auto& b : buckets)
        b.store(nullptr, std::memory_order_relaxed);
}

NAME_INDEX::~NAME_INDEX()
{
    for (auto& b : buckets)
        dsFree(b.load(std::memory_order_relaxed));
}

uint32_t NAME_INDEX::BucketOf(const char* text) const
{
    return dsStrHashText(text, multiplier, addend) % static_cast<uint32_t>(NAME_BUCKET_COUNT);
}

int32_t NAME_INDEX::Find(dsSTRID name) const
{
    const char* text = name.GetStr();
    const ARRAY* a = buckets[BucketOf(text)].load(std::memory_order_acquire);
    if (!a)
        return -1;
    const ENTRY* entries = a->Entries();
    int32_t lo = 0, hi = a->count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int cmp = std::strcmp(entries[mid].text, text);
        if (cmp == 0)
            return entries[mid].index;
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

// Builds the bucket's new array with the entry at its sorted place, publishes
// it, then retires the old one: a reader that registers after the retirement
// can only load the new array.
void NAME_INDEX::Insert(dsSTRID name, int32_t index)
{
    const char* text = name.GetStr();
    std::atomic<ARRAY*>& bucket = buckets[BucketOf(text)];
    ARRAY* old = bucket.load(std::memory_order_relaxed);
    const int32_t oldCount = old ? old->count : 0;
    static_assert(sizeof(ARRAY) % alignof(ENTRY) == 0, "entries follow the header");
    auto* a = static_cast<ARRAY*>(dsMalloc(sizeof(ARRAY) + sizeof(ENTRY) * static_cast<size_t>(oldCount + 1)));
    a->count = oldCount + 1;
    a->reserved = 0;
    ENTRY* to = a->Entries();
    const ENTRY* from = old ? old->Entries() : nullptr;
    int32_t at = 0;
    while (at < oldCount && std::strcmp(from[at].text, text) < 0)
        ++at;
    for (int32_t i = 0; i < at; ++i)
        to[i] = from[i];
    to[at] = ENTRY{text, index};
    for (int32_t i = at; i < oldCount; ++i)
        to[i + 1] = from[i];
    bucket.store(a, std::memory_order_seq_cst);
    if (old)
        deferredFree->Retire(old);
}

dsDEFERRED_FREE* GetNameFree() { return g_nameFree.load(std::memory_order_acquire); }

bool CanReadLockFree()
{
    if (dsEVENT_MGR::GetThreadSlot() < 0 && dsEVENT_MGR::GetVarThreadSlot() < 0)
        return false;
    dsDEFERRED_FREE* df = GetNameFree();
    return df && df->EnsureRegistered();
}

int32_t FindWithoutLock(const NAME_INDEX& index, dsSTRID name) { return CanReadLockFree() ? index.Find(name) : -1; }

void ReleaseNameReader()
{
    if (dsEVENT_MGR::GetThreadSlot() >= 0 || dsEVENT_MGR::GetVarThreadSlot() >= 0)
        return;
    if (dsDEFERRED_FREE* df = GetNameFree())
        df->UnregisterThread();
}

}   // namespace ds_event

// --- life cycle ----------------------------------------------------------------

bool dsEVENT_MGR::Create()
{
    if (EventTable())
        return false;
    auto* df = new dsDEFERRED_FREE();
    g_nameFree.store(df, std::memory_order_release);
    gEventHome.Publish(new EVENT_TABLE(df, gEventHome.NewSerial()));
    s_created.store(true, std::memory_order_release);
    AttachThread();
    ds_vars::CreateTable(df);
    AttachVarThread();
    return true;
}

void dsEVENT_MGR::Destroy()
{
    s_created.store(false, std::memory_order_release);
    if (EVENT_TABLE* t = gEventHome.Take()) {
        {
            dsLOCK_GUARD guard(&t->lock);
            for (THREAD_BLOCK& tb : t->threads)
                DestroySlotRecords(t, tb);
        }
        delete t;
    }
    ds_vars::DestroyTable();
    dsDEFERRED_FREE* df = g_nameFree.exchange(nullptr, std::memory_order_acq_rel);
    if (df) {
        df->UnregisterThread();
        delete df;
    }
}

uint32_t dsEventGeneration()
{
    const EVENT_TABLE* t = EventTable();
    // Serials start at 1, and a process makes far fewer than 2^32 managers.
    return t ? static_cast<uint32_t>(t->serial) : 0;
}

int dsEVENT_MGR::GetThreadSlot() { return EventSlotOf(EventTable()); }

bool dsEVENT_MGR::AttachThread()
{
    EVENT_TABLE* t = EventTable();
    if (!t)
        return false;
    if (EventSlotOf(t) >= 0)
        return true;
    dsLOCK_GUARD guard(&t->lock);
    int s = 0;
    while (s < kEventThreads && t->threads[s].attached.load(std::memory_order_relaxed))
        ++s;
    if (s == kEventThreads)
        return false;
    THREAD_BLOCK& tb = t->threads[s];
    if (tb.queueHead.load(std::memory_order_relaxed) < 0) {
        int32_t r = t->records.Alloc();
        if (r < 0)
            return false;
        new (t->Rec(r)) QREC;
        tb.queueTail.store(r, std::memory_order_relaxed);
        tb.queueHead.store(r, std::memory_order_release);
        t->queueSlots.fetch_or(1u << s, std::memory_order_release);
    }
    TakeBatch(t, tb);   // failing here only means the first FireEvent retries
    tb.fireCounter = 0;
    tb.holdDepth = 0;
    tb.delivering = 0;
    tb.deliveryNext = -1;
    tb.readAtPublished = kNeverRead;
    StartCursors(t, s);
    gEventHome.SetSlot(t, s);
    tb.attached.store(true, std::memory_order_seq_cst);
    if (dsDEFERRED_FREE* df = ds_event::GetNameFree())
        df->RegisterThread();
    return true;
}

bool dsEVENT_MGR::DetachThread()
{
    EVENT_TABLE* t = EventTable();
    const int s = EventSlotOf(t);
    if (s < 0)
        return false;
    THREAD_BLOCK& tb = t->threads[s];
    if (tb.delivering > 0)
        return false;
    // Drop everything still pending for this thread.
    Dispatch(t, s, false);
    // Give the readers a bounded time to finish with this thread's records.
    for (int attempt = 0;; ++attempt) {
        Recycle(t, s);
        if (tb.queueHead.load(std::memory_order_relaxed) == tb.queueTail.load(std::memory_order_relaxed) ||
            attempt == kDetachWaitTries)
            break;
        osSleep(kDetachWaitMs);
    }
    // Records left behind are read by the other threads later; the ones no
    // other thread will deliver lose their parameters now, while their values
    // still belong to this thread.
    for (int32_t h = tb.queueHead.load(std::memory_order_relaxed); h != tb.queueTail.load(std::memory_order_relaxed);) {
        QREC* q = t->Rec(h);
        if ((q->mask & ~(1u << s)) == 0)
            q->params.Clear();
        h = q->next.load(std::memory_order_relaxed);
    }
    {
        dsLOCK_GUARD guard(&t->lock);
        ReturnFreeRecords(t, tb, 0);
        const int32_t count = t->eventCount.load(std::memory_order_relaxed);
        for (int32_t e = 0; e < count; ++e) {
            EVENT_REC* ev = t->events.Address(e);
            int32_t n = ev->heads[s].exchange(-1, std::memory_order_relaxed);
            while (n >= 0) {
                int32_t next = t->nodes.Address(n)->next;
                t->nodes.Free(n);
                n = next;
            }
        }
        tb.holdDepth = 0;
        tb.attached.store(false, std::memory_order_seq_cst);
    }
    gEventHome.ClearSlot();
    ds_event::ReleaseNameReader();
    return true;
}

// --- events ----------------------------------------------------------------------

int32_t dsEVENT_MGR::RegisterEvent(dsSTRID name)
{
    EVENT_TABLE* t = EventTable();
    if (!t || !name.IsValid())
        return -1;
    if (int32_t found = ds_event::FindWithoutLock(t->names, name); found >= 0)
        return found;
    dsLOCK_GUARD guard(&t->lock);
    int32_t found = t->names.Find(name);
    if (found >= 0)
        return found;
    int32_t r = t->events.Alloc();
    if (r < 0)
        return -1;
    EVENT_REC* ev = new (t->events.Address(r)) EVENT_REC;
    ev->name = name;
    for (auto& h : ev->heads)
        h.store(-1, std::memory_order_relaxed);
    t->names.Insert(name, r);
    // Records are never freed, so indexes come out dense from 0.
    t->eventCount.store(r + 1, std::memory_order_release);
    return r;
}

int32_t dsEVENT_MGR::RegisterEventByText(const char* name) { return RegisterEvent(dsSTRID(name)); }

dsSTRID dsEVENT_MGR::GetEventName(int32_t eventIndex)
{
    EVENT_TABLE* t = EventTable();
    if (!t || !ValidEvent(t, eventIndex))
        return dsSTRID();
    return t->events.Address(eventIndex)->name;
}

int32_t dsEVENT_MGR::GetEventCount()
{
    EVENT_TABLE* t = EventTable();
    return t ? t->eventCount.load(std::memory_order_acquire) : 0;
}

bool dsEVENT_MGR::Subscribe(int32_t eventIndex, dsEVENT_HANDLER* handler, uint32_t cookie)
{
    return SubscribeTarget(eventIndex, SUB_HANDLER, handler, nullptr, cookie);
}

bool dsEVENT_MGR::SubscribeFunction(int32_t eventIndex, dsEVENT_FUNC function, uint32_t cookie)
{
    return SubscribeTarget(eventIndex, SUB_FUNCTION, nullptr, function, cookie);
}

bool dsEVENT_MGR::Unsubscribe(int32_t eventIndex, dsEVENT_HANDLER* handler, uint32_t cookie)
{
    return UnsubscribeTarget(eventIndex, SUB_HANDLER, handler, nullptr, cookie);
}

bool dsEVENT_MGR::Unsubscribe(int32_t eventIndex, dsEVENT_FUNC function, uint32_t cookie)
{
    return UnsubscribeTarget(eventIndex, SUB_FUNCTION, nullptr, function, cookie);
}

bool dsEVENT_MGR::FireEvent(int32_t eventIndex, const dsPARAM_LIST_VIEW* params)
{
    EVENT_TABLE* t = EventTable();
    const int f = EventSlotOf(t);
    if (f < 0 || !ValidEvent(t, eventIndex))
        return false;
    THREAD_BLOCK& tb = t->threads[f];
    if (tb.freeHead < 0 && !TakeBatch(t, tb))
        return false;

    // The fresh end record.
    const int32_t r = tb.freeHead;
    QREC* fresh = t->Rec(r);
    tb.freeHead = fresh->freeNext;
    --tb.freeCount;
    fresh->eventIndex = -1;
    fresh->next.store(-1, std::memory_order_relaxed);
    for (auto& p : fresh->pending)
        p.store(-1, std::memory_order_relaxed);

    // Fill the current end record.
    const int32_t e = tb.queueTail.load(std::memory_order_relaxed);
    QREC* q = t->Rec(e);
    const EVENT_REC* ev = t->events.Address(eventIndex);
    uint32_t mask = 0;
    for (int s = 0; s < kEventThreads; ++s)
        if (ev->heads[s].load(std::memory_order_relaxed) >= 0)
            mask |= 1u << s;
    q->eventIndex = eventIndex;
    q->seq = ++tb.fireCounter;
    q->mask = mask;
    q->params.Clear();
    if (params) {
        const bool shared = (mask & ~(1u << f)) != 0;
        for (const dsPARAM& p : *params) {
            q->params.Add(p.name, p.value);
            if (shared)
                q->params.Items()[q->params.Count() - 1].value.MakeMTSafe();
        }
    }

    // Publish: readers process q only once its next link is set.
    tb.queueTail.store(r, std::memory_order_seq_cst);
    q->next.store(r, std::memory_order_seq_cst);
    t->published.fetch_add(1, std::memory_order_seq_cst);

    if (tb.holdDepth == 0 && tb.delivering == 0)
        DispatchPublished(t, f);
    return true;
}

bool dsEVENT_MGR::ProcessEvents()
{
    EVENT_TABLE* t = EventTable();
    const int c = EventSlotOf(t);
    if (c < 0)
        return false;
    THREAD_BLOCK& tb = t->threads[c];
    if (tb.holdDepth > 0 || tb.delivering > 0)
        return true;
    if (t->published.load(std::memory_order_seq_cst) != tb.readAtPublished)
        DispatchPublished(t, c);
    // Only this thread moves its own queue's ends: an empty queue has
    // nothing to recycle.
    if (tb.queueHead.load(std::memory_order_relaxed) != tb.queueTail.load(std::memory_order_relaxed))
        Recycle(t, c);
    return true;
}

bool dsEVENT_MGR::DropQueued()
{
    EVENT_TABLE* t = EventTable();
    const int c = EventSlotOf(t);
    if (c < 0)
        return false;
    THREAD_BLOCK& tb = t->threads[c];
    if (tb.delivering > 0)
        return false;
    Dispatch(t, c, false);
    Recycle(t, c);
    return true;
}

bool dsEVENT_MGR::HoldDispatch()
{
    EVENT_TABLE* t = EventTable();
    const int c = EventSlotOf(t);
    if (c < 0)
        return false;
    ++t->threads[c].holdDepth;
    return true;
}

bool dsEVENT_MGR::ResumeDispatch()
{
    EVENT_TABLE* t = EventTable();
    const int c = EventSlotOf(t);
    if (c < 0 || t->threads[c].holdDepth <= 0)
        return false;
    --t->threads[c].holdDepth;
    return true;
}

int32_t dsEVENT_MGR::GetQueuedRecordCount()
{
    EVENT_TABLE* t = EventTable();
    const int c = EventSlotOf(t);
    if (c < 0)
        return -1;
    const THREAD_BLOCK& tb = t->threads[c];
    int32_t count = 0;
    const int32_t tail = tb.queueTail.load(std::memory_order_relaxed);
    for (int32_t h = tb.queueHead.load(std::memory_order_relaxed); h != tail;
         h = t->Rec(h)->next.load(std::memory_order_relaxed))
        ++count;
    return count;
}

void dsEVENT_MGR::Update()
{
    if (dsDEFERRED_FREE* df = ds_event::GetNameFree())
        df->Pass();
    VarPass();
}
