// Trigger lists that wait for multiplayer authority.
//
// The owner that drives controllers in a multiplayer game publishes a
// ctrlMP_LIST as the context's "mp_triggers" value. An isMP list processed
// in such a context does not run its children; it appends a ctrlMP_RECORD
// holding copies of them, subscribes the record with the authority
// notifier of the actor's syncable property ("ev_accept_authority" runs it,
// "ev_decline_authority" drops it) and asks for authority at once. Running
// or dropping a record removes it from the list and releases both of its
// subscriptions, so no later notification reaches it. An actor without a
// syncable property has nobody to ask: the children run at once.
//
// Records are numbered by one global counter. Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/mp/mp_authority_notifier.h"

class ctrlMP_LIST;

struct ctrlMP_RECORD {
    dsVECTOR<ctrlCHILD> elements;
    ctrlCONTEXT* context = nullptr;
    uint32_t reserved = 0;
    int32_t id = 0;
    // The list that holds the record.
    ctrlMP_LIST* list = nullptr;
    mpAUTHORITY_TOKEN onAccept;
    mpAUTHORITY_TOKEN onDecline;
};

class ctrlMP_LIST {
public:
    ctrlMP_LIST() = default;
    ctrlMP_LIST(const ctrlMP_LIST&) = delete;
    ctrlMP_LIST& operator=(const ctrlMP_LIST&) = delete;
    // Drops every pending record (their subscriptions go with them).
    ~ctrlMP_LIST();

    // A new record numbered from the global counter, appended; the list
    // owns it.
    ctrlMP_RECORD* Add(ctrlCONTEXT* context);
    // The record with that id; null when none.
    ctrlMP_RECORD* Find(int32_t id) const;
    // Deletes the record with that id; false when none.
    bool Remove(int32_t id);
    int Count() const { return m_records.Count(); }
    ctrlMP_RECORD* Get(int i) const { return i >= 0 && i < m_records.Count() ? m_records[i] : nullptr; }

private:
    dsVECTOR<ctrlMP_RECORD*> m_records;
};

// The two authority handlers of a pending record (a ctrlMP_RECORD*):
// running processes its elements in its context like a list (stopping
// after a fired isBreak element), then removes it; dropping only removes it.
void ctrlRunMpRecord(void* record);
void ctrlDropMpRecord(void* record);
