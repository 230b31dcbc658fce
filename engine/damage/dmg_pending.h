// The queues of deferred damage dispatch, which the damage registry
// (dmg_type.h) keeps between a dispatch and its next update.
//
// dmgPENDING_DISPATCH is one queued dispatch or one queued hit: a copy of
// the dispatch parameters and a counted reference to its dispatcher (a copy
// adds a reference, destruction releases it). dmgHIT_RING is the ring queue
// of hits: pushing past its capacity grows it to three halves of the new
// count, the records kept in order; popping releases the first record at
// once (so no dispatcher outlives its last hit); an emptied ring starts
// again at slot 0.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/damage/dsp_params.h"

class dmgDISPATCHER;

struct dmgPENDING_DISPATCH {
    dmgPENDING_DISPATCH() = default;
    dmgPENDING_DISPATCH(dmgDISPATCHER* dispatcher, const dspPARAMS& params);
    dmgPENDING_DISPATCH(const dmgPENDING_DISPATCH& other);
    dmgPENDING_DISPATCH& operator=(const dmgPENDING_DISPATCH& other);
    ~dmgPENDING_DISPATCH();

    // Drops the reference and the parameters' references.
    void Reset();

    dspPARAMS params;
    dmgDISPATCHER* dispatcher = nullptr;   // counted
};

class dmgHIT_RING {
public:
    dmgHIT_RING() = default;
    dmgHIT_RING(const dmgHIT_RING&) = delete;
    dmgHIT_RING& operator=(const dmgHIT_RING&) = delete;
    ~dmgHIT_RING() { delete[] m_storage; }

    void Push(const dmgPENDING_DISPATCH& record);
    // The first record; only while not empty.
    dmgPENDING_DISPATCH& Front() { return m_storage[m_first]; }
    // Removes the first record; nothing when empty.
    void Pop();
    // Removes every record.
    void Clear();
    bool IsEmpty() const { return m_count == 0; }
    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }

private:
    dmgPENDING_DISPATCH* m_storage = nullptr;
    int32_t m_capacity = 0;
    int32_t m_first = 0;
    int32_t m_last = 0;
    int32_t m_count = 0;
};
