// The event manager: named events and named variables shared between threads.
//
// dsEVENT_MGR is the engine's publish-and-subscribe hub. Code registers an
// event by name (a dense index from 0, in order of registration), subscribes
// a handler to it on its own thread and fires it with a parameter list; each
// subscriber receives the event on the thread on which it subscribed.
// Beside the events the manager keeps named variables (ds_vars.h): global
// values that any attached thread sets and reads, whose change can fire the
// event "On<name>Changed".
//
// Threads. Up to dsEVENT_MAX_THREADS threads take part; each attaches to the
// event table (AttachThread) and to the variable table (AttachVarThread).
// Create attaches the calling (main) thread to both; the loading-screen
// thread attaches when it starts and detaches when it ends. A thread that is
// not attached is refused (-1 or false) by every call that needs its thread
// block: firing, subscribing, unsubscribing, dispatching, holding, setting
// and reading variables. Registering names works from any thread.
//
// Firing appends one record, with one copy of the parameters, to the firing
// thread's own outgoing queue and marks the threads that have subscribers
// for the event at that moment. Every attached thread reads every queue when
// it dispatches (ProcessEvents), the remains of a thread that has detached
// included, and delivers to its own subscribers, in firing order per firing
// thread, queues in slot order. The firing thread
// delivers at once unless it is inside a delivery or a hold (HoldDispatch).
// When another thread has subscribers, parameter values are converted to
// their thread-safe analogs first (a string becomes a string id).
//
// Queues have one writer and are read without locks; a record is recycled
// by its writer once every attached thread has read it. The table lock is
// taken for structural changes only (registering, subscribing, record
// batches, recycling, attaching).
//
// Name lookups take no lock on attached threads: the name indexes publish
// copy-on-write bucket arrays and retire the old ones through a
// dsDEFERRED_FREE instance of their own; Update is each thread's quiescent
// point for it.
//
// Lock order: variable table, string-table insert, event table.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_strid.h"

constexpr int dsEVENT_MAX_THREADS = 8;

// What a handler receives; valid only during the call.
struct dsEVENT {
    int32_t eventIndex;
    uint32_t cookie;   // the subscription's cookie
    int32_t paramCount;
    const dsPARAM* params;

    // The value of the first parameter named `name`, or null.
    const dsDATA* FindParam(dsSTRID name) const
    {
        for (int32_t i = 0; i < paramCount; ++i)
            if (params[i].name == name)
                return &params[i].value;
        return nullptr;
    }
};

// An object that receives events.
class dsEVENT_HANDLER {
public:
    virtual ~dsEVENT_HANDLER() = default;
    virtual void HandleEvent(const dsEVENT* event) = 0;
};

typedef void (*dsEVENT_FUNC)(const dsEVENT* event);

class dsEVENT_MGR {
public:
    // --- life cycle ---------------------------------------------------------

    // Builds the event table and the variable table and attaches the calling
    // thread to both. False when the manager exists already.
    static bool Create();
    // Destroys both tables. The caller is the last attached thread: every
    // other thread has detached and makes no further calls.
    static void Destroy();
    // Inline: damage receivers ask on every hit.
    static bool IsCreated() { return s_created.load(std::memory_order_acquire); }

    // Joins the event table: false when the manager is missing or all
    // dsEVENT_MAX_THREADS slots are taken (the thread stays unattached);
    // true when attached, also when it was already.
    static bool AttachThread();
    // Leaves the event table. Events still pending for the thread are
    // dropped and its subscriptions removed. It waits a bounded time (about
    // 50 ms) for the other threads to read what it fired, so that its records
    // go back to the pool; records still unread then stay in its queue, are
    // delivered at the readers' next dispatch and recycled by the slot's next
    // user (or Destroy). So a thread that is not dispatching (a main thread
    // waiting for this thread to end) delays it but never deadlocks it.
    // Refused (false) inside a delivery.
    static bool DetachThread();
    // The calling thread's slot in the event table, or -1.
    static int GetThreadSlot();

    // --- events -------------------------------------------------------------

    // The index of the event named `name`, registering it on first use;
    // -1 for the null id, when the manager is missing or the table is full.
    static int32_t RegisterEvent(dsSTRID name);
    static int32_t RegisterEventByText(const char* name);
    // The name of a registered event; the null id when out of range.
    static dsSTRID GetEventName(int32_t eventIndex);
    static int32_t GetEventCount();

    // Subscribes for the calling thread; the new subscription is delivered
    // first. Subscribing the same target and cookie again changes nothing
    // (true). False for an unattached thread, a bad index, a null target, or
    // when the subscription pool is full.
    static bool Subscribe(int32_t eventIndex, dsEVENT_HANDLER* handler, uint32_t cookie);
    static bool SubscribeFunction(int32_t eventIndex, dsEVENT_FUNC function, uint32_t cookie);
    // Removes the calling thread's subscription with that target and cookie;
    // false when there is none. A handler may unsubscribe itself or any
    // other handler during a delivery; the rest of the list still receives
    // the event.
    static bool Unsubscribe(int32_t eventIndex, dsEVENT_HANDLER* handler, uint32_t cookie);
    static bool Unsubscribe(int32_t eventIndex, dsEVENT_FUNC function, uint32_t cookie);

    // Queues the event with a copy of `params` (null: none) for every thread
    // that has subscribers now, and delivers it at once on the calling thread
    // unless it is inside a delivery or a hold. False for an unattached
    // thread, a bad index, or when the record pool is full.
    static bool FireEvent(int32_t eventIndex, const dsPARAM_LIST_VIEW* params = nullptr);
    // Delivers everything pending for the calling thread from every queue,
    // then recycles the thread's finished records. Does nothing inside a
    // delivery or a hold. False for an unattached thread.
    static bool ProcessEvents();
    // For the shut-down, once nothing is to hear events any more: marks
    // every record the calling thread has not read yet as read, without
    // delivering it, then recycles the thread's finished records, so that
    // their parameters (and what the values hold: script objects among
    // them) are released now, not at the next ProcessEvents. False for an
    // unattached thread and inside a delivery.
    static bool DropQueued();
    // Raise and lower the calling thread's hold depth; while it is above 0
    // events fired on the thread are only queued. ResumeDispatch does not
    // dispatch: the next ProcessEvents does. False for an unattached thread
    // (and for a resume without a hold).
    static bool HoldDispatch();
    static bool ResumeDispatch();

    // Records of the calling thread's queue not yet recycled (fired events
    // that some attached thread has still to read); -1 when unattached.
    static int32_t GetQueuedRecordCount();

    // The calling thread's quiescent point for both tables (the name
    // indexes' deferred frees, then VarPass). Run once per frame by every
    // attached thread, holding no reference from GetVar.
    static void Update();

    // --- variables (ds_vars.cpp) --------------------------------------------

    // Joins and leaves the variable table (same rules as the event table).
    // Leaving never waits: the values the thread set become unset, and they
    // are freed once every other attached thread has passed VarPass.
    static bool AttachVarThread();
    static bool DetachVarThread();
    static int GetVarThreadSlot();

    // The index of the variable named `name`, registering it on first use;
    // with `changeEvent`, registration also registers the event
    // "On<name>Changed". -1 for the null id, a missing manager, a full
    // table, or a name longer than dsVAR_MAX_CHANGE_NAME characters when a
    // change event is asked for.
    static int32_t RegisterVar(dsSTRID name, bool changeEvent);
    static int32_t RegisterVarByText(const char* name, bool changeEvent);
    static dsSTRID GetVarName(int32_t varIndex);
    static int32_t GetVarCount();
    // The change event of a variable, or -1.
    static int32_t GetVarChangeEvent(int32_t varIndex);

    // Stores a thread-safe copy of `value` (a string is stored as a string
    // id) as the variable's current value and fires its change event with
    // one parameter "value". False for an unattached thread or a bad index.
    static bool SetVar(int32_t varIndex, const dsDATA& value);
    // The current value; the shared empty value when unset, for a bad index
    // or an unattached thread. The reference stays valid until the calling
    // thread's next VarPass (Update) or its detaching.
    static const dsDATA& GetVar(int32_t varIndex);
    // Copies the current value under the table lock; works on any thread.
    // False (out emptied) when unset or for a bad index.
    static bool GetVarCopy(int32_t varIndex, dsDATA& out);
    // Makes the variable unset. False for an unattached thread or a bad index.
    static bool ClearVarSlot(int32_t varIndex);
    // The calling thread acknowledges that it holds no value reference:
    // values replaced since are freed once every attached thread has passed.
    static bool VarPass();

private:
    // Set while the event table is published (Create to Destroy).
    static inline std::atomic<bool> s_created{false};
};

// The event variable "IsHost": its value, and true without a manager or a
// value (a game without a network is its own host).
bool dsIsHost();
// The named event variable as a bool: false while unset, for a name the
// table cannot take, or without a manager. Looked up each time (a manager
// made again numbers its variables anew); any thread.
bool dsIsVarTrue(const char* name);

// Longest variable name that can have a change event: "On" + name +
// "Changed" and its terminator fit a buffer of 256 bytes.
constexpr int dsVAR_CHANGE_NAME_BUFFER = 256;
constexpr int dsVAR_MAX_CHANGE_NAME = dsVAR_CHANGE_NAME_BUFFER - 10;

// --- internals shared by the event and variable tables ----------------------

class dsDEFERRED_FREE;

namespace ds_event {

constexpr int NAME_BUCKET_COUNT = 1024;

// A name index: name id to record index, 1024 buckets of immutable sorted
// arrays. Find runs without a lock when `lockFree` (the caller's thread is a
// registered reader of `deferredFree`); otherwise the caller holds the
// owner's lock. Insert runs under the owner's lock.
class NAME_INDEX {
public:
    explicit NAME_INDEX(dsDEFERRED_FREE* deferredFree);
    ~NAME_INDEX();
    NAME_INDEX(const NAME_INDEX&) = delete;
    NAME_INDEX& operator=(const NAME_INDEX&) = delete;

    int32_t Find(dsSTRID name) const;
    // Adds {name, index}; the name is not yet in the index.
    void Insert(dsSTRID name, int32_t index);

private:
    struct ENTRY {
        const char* text;
        int32_t index;
    };
    // A bucket array: the header, then `count` entries sorted by text.
    struct ARRAY {
        int32_t count;
        int32_t reserved;
        ENTRY* Entries() { return reinterpret_cast<ENTRY*>(this + 1); }
        const ENTRY* Entries() const { return reinterpret_cast<const ENTRY*>(this + 1); }
    };

    uint32_t BucketOf(const char* text) const;

    int32_t multiplier = 0;
    int32_t addend = 0;
    dsDEFERRED_FREE* deferredFree;
    std::atomic<ARRAY*> buckets[NAME_BUCKET_COUNT];
};

// The deferred-free instance of the name indexes; null without a manager.
dsDEFERRED_FREE* GetNameFree();
// Whether the calling thread may read the name indexes without a lock: it
// is attached to a table and is a registered reader of the instance.
bool CanReadLockFree();
// The index of `name` in `index`, for a caller that holds no lock; -1 when
// it is not there or the calling thread may not read without the lock (the
// caller then looks again under the owner's lock).
int32_t FindWithoutLock(const NAME_INDEX& index, dsSTRID name);
// Unregisters the calling thread from the instance unless it is still
// attached to one of the tables.
void ReleaseNameReader();

}   // namespace ds_event
