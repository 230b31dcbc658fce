// mpUPDATE_SCHEDULER: which update objects (mp/mp_update_object.h) send
// their state to a served client, and in which order.
//
// Serving a frame: before the first served client of a frame the scheduler
// collects its list once (CollectObjects): the pairs {object, owner record}
// of the ring's objects that mpIsNodeScheduled keeps, walking from the head
// along the backward links (the head, then the others from the newest to
// the oldest). For each served client BuildQueue fills the client's queue:
// every pair whose priority for the client is not negative and whose owner
// has a network id, with key = priority x seconds since the object's last
// send, sorted highest key first, list order between equal keys. The
// per-client pass (mpUpdateClientPass) then calls SendNext while more than
// 50 bytes of the client's allowance are left.
//
// The age is the unsigned 32-bit difference of now and the object's last
// send, so a stamp taken before the millisecond clock wrapped counts as old
// and a new object (stamp 0) as long waiting. The clock is read once per
// queued object and once per send.
//
// The list starts with room for 100 pairs and the queue keeps its memory
// from build to build, so steady frames allocate nothing; the queue is
// ordered as far as it is read (mpUPDATE_QUEUE). Both hold plain
// pointers; an object destroyed meanwhile is forgotten by both.
//
// One scheduler for the process, built on first use. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class mpSYNC_INTERFACE;
class mpUPDATE_OBJECT;
struct mpSYNC_RECORD;

// The pairs the list starts with room for.
inline constexpr uint32_t mpUPDATE_LIST_RESERVE = 100;

struct mpUPDATE_PAIR {
    mpUPDATE_OBJECT* object = nullptr;   // null: destroyed since the collection
    mpSYNC_RECORD* owner = nullptr;
};

struct mpUPDATE_QUEUE_ENTRY {
    mpUPDATE_OBJECT* object = nullptr;   // null: destroyed since the build
    float key = 0.0f;
    uint32_t order = 0;   // the position in the list: equal keys keep it
};

// A client's send queue; valid until the next build.
//
// The order is that of a full sort, but it is made as far as it is read: a
// frame that sends the first hundred of a thousand entries orders little
// more than those (a selection of the next block, then a sort of it, the
// blocks doubling from 64 entries).
class mpUPDATE_QUEUE {
public:
    int32_t GetClient() const { return m_client; }
    uint32_t GetCount() const { return uint32_t(m_entries.size()); }
    // The entry at `index` (below GetCount) in sorted order.
    const mpUPDATE_QUEUE_ENTRY& GetEntry(uint32_t index) const
    {
        if (index >= m_sorted)
            SortUpTo(index + 1);
        return m_entries[index];
    }
    // The index of the next entry to send.
    uint32_t GetCursor() const { return m_cursor; }
    // The object sent last and its key (null and 0 before the first send).
    const mpUPDATE_OBJECT* GetLastObject() const { return m_lastObject; }
    float GetLastKey() const { return m_lastKey; }
    size_t GetCapacity() const { return m_entries.capacity(); }

    // Orders all entries by key, highest first, by their list order between
    // equal keys; in place, O(n log n).
    void SortByKey() const { SortUpTo(GetCount()); }

private:
    friend class mpUPDATE_SCHEDULER;
    // Extends the sorted prefix to at least `count` entries.
    void SortUpTo(uint32_t count) const;

    int32_t m_client = -1;
    // Sorting the rest does not change what the queue holds.
    mutable std::vector<mpUPDATE_QUEUE_ENTRY> m_entries;
    // Entries [0, m_sorted) are in their final order.
    mutable uint32_t m_sorted = 0;
    uint32_t m_cursor = 0;
    const mpUPDATE_OBJECT* m_lastObject = nullptr;
    float m_lastKey = 0.0f;
};

class mpUPDATE_SCHEDULER {
public:
    // The process's scheduler, built on first use.
    static mpUPDATE_SCHEDULER& Instance();
    // Whether the scheduler exists (destruction at exit clears it).
    static mpUPDATE_SCHEDULER* Find();

    // Collects the list once per frame: a frame is one value of the frame
    // counter with one machine current and no object joining or leaving
    // the ring. A later call in the same frame changes nothing and answers
    // false. With the current machine's world synchronisation not running
    // the list is empty.
    bool CollectObjects();
    // Collects now, whatever was collected this frame. `needWorld` false
    // leaves out the world synchronisation's test (the direct pass).
    void CollectNow(bool needWorld);

    // Rebuilds the queue for `client`, read in sorted order. Its client is set even
    // when it stays empty: the world synchronisation not running, or the
    // client not in its synchronised-clients mask.
    const mpUPDATE_QUEUE& BuildQueue(int32_t client);
    // BuildQueue without the world synchronisation's test (the direct pass).
    const mpUPDATE_QUEUE& BuildQueueAnyWorld(int32_t client);
    // Sends the entry at the cursor to the queue's client (SendUpdate, then
    // its lastSendTime stamped with a fresh clock read) and advances; an
    // entry whose object died meanwhile is passed over. False when the
    // queue is exhausted.
    bool SendNext();

    const mpUPDATE_QUEUE& GetQueue() const { return m_queue; }
    const std::vector<mpUPDATE_PAIR>& GetList() const { return m_list; }
    // How many times the list was rebuilt.
    uint32_t GetCollectCount() const { return m_collects; }

    // The "UPDATE_SYS" interface, installed by the farm side
    // (mpactor/mp_farm_seed_update.h); null before.
    mpSYNC_INTERFACE* GetInterface() const { return m_interface; }
    void SetInterface(mpSYNC_INTERFACE* iface) { m_interface = iface; }

    // The millisecond clock (null: dsGetTimeMs); tests install their own.
    using CLOCK = uint32_t (*)();
    void SetClock(CLOCK clock) { m_clock = clock; }
    // While set, every clock read answers `nowMs` (a pass at a given time).
    void FixClock(bool fixed, uint32_t nowMs = 0)
    {
        m_clockFixed = fixed;
        m_fixedNow = nowMs;
    }
    uint32_t ReadClock() const;

    // An object leaves: the list and the queue forget it.
    void Forget(const mpUPDATE_OBJECT* object);
    // Whether the list or the queue may hold an object listed by the
    // collection `serial`.
    bool MayHold(uint32_t serial) const { return serial == m_listSerial || serial == m_queueSerial; }

    ~mpUPDATE_SCHEDULER();
    mpUPDATE_SCHEDULER(const mpUPDATE_SCHEDULER&) = delete;
    mpUPDATE_SCHEDULER& operator=(const mpUPDATE_SCHEDULER&) = delete;

private:
    mpUPDATE_SCHEDULER();
    void Build(int32_t client, bool needWorld);

    mpUPDATE_QUEUE m_queue;
    std::vector<mpUPDATE_PAIR> m_list;
    mpSYNC_INTERFACE* m_interface = nullptr;
    CLOCK m_clock = nullptr;
    bool m_clockFixed = false;
    uint32_t m_fixedNow = 0;
    // The frame of the last collection.
    bool m_collected = false;
    int32_t m_collectFrame = 0;
    uint32_t m_collectRing = 0;
    const void* m_collectMachine = nullptr;
    uint32_t m_collects = 0;
    // The collections that filled the list and the queue's list (0: none).
    uint32_t m_listSerial = 0;
    uint32_t m_queueSerial = 0;
};

// What a client's pass did.
struct mpUPDATE_PASS_RESULT {
    uint32_t queued = 0;
    uint32_t sent = 0;
    uint32_t bytesLeft = 0;
};

// The per-client update pass of a session's frame: nothing unless the
// current machine's world synchronisation is running and the client is in
// its synchronised-clients mask; else the list collected for the frame
// (CollectObjects), the client's queue built, and SendNext while more than
// 50 of the `allowance` bytes are left (what the current dispatcher hands
// its session meanwhile is spent).
mpUPDATE_PASS_RESULT mpUpdateClientPass(int32_t client, uint32_t allowance);
