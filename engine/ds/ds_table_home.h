// Where the event manager keeps one of its tables (events, variables): the
// pointer through which every thread reaches the table, and the calling
// thread's slot in it. Internal to ds_event.cpp and ds_vars.cpp.
//
// Each table built gets a serial number of its own, and a thread's slot is
// stored tagged with the serial of the table it was taken in, so that a
// slot left over from a destroyed table reads as unattached in a later one.
#pragma once

#include <atomic>
#include <cstdint>

namespace ds_event {

// TABLE has a member `const uint64_t serial`, given by NewSerial.
template <class TABLE>
class TABLE_HOME {
public:
    TABLE* Get() const { return table.load(std::memory_order_acquire); }

    // A serial number no earlier table of this home had.
    uint64_t NewSerial() { return nextSerial.fetch_add(1, std::memory_order_relaxed); }
    void Publish(TABLE* t) { table.store(t, std::memory_order_release); }
    // Unpublishes the table and returns it, null when there is none; the
    // calling thread's slot is cleared with it.
    TABLE* Take()
    {
        TABLE* t = table.exchange(nullptr, std::memory_order_acq_rel);
        if (t)
            ClearSlot();
        return t;
    }

    // The calling thread's slot in `t`; -1 when `t` is null or the thread is
    // not attached to it.
    static int SlotOf(const TABLE* t) { return (t && tlsSlot.serial == t->serial) ? tlsSlot.slot : -1; }
    static void SetSlot(const TABLE* t, int slot) { tlsSlot = {t->serial, slot}; }
    static void ClearSlot() { tlsSlot = {0, -1}; }

private:
    struct THREAD_SLOT {
        uint64_t serial;
        int32_t slot;
    };

    std::atomic<TABLE*> table{nullptr};
    std::atomic<uint64_t> nextSerial{1};
    static constinit inline thread_local THREAD_SLOT tlsSlot = {0, -1};
};

}   // namespace ds_event
