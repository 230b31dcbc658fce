// Event ids as states take them: an interned event name with the number
// that indexes the class event maps' tables.
//
// fsmEVENT_ID points to the one record of its name in a process-wide
// registry. The record keeps the name and, once the first class map handles
// the event, a small number of its own (the next of one counter), which the
// maps' tables are indexed by: delivering an event reads the number beside
// the name and loads the handler at that place, with no search. An event no
// map handles has no number and reaches no handler.
//
// Making an id from a name looks the record up (a short hashed probe) and
// adds it when missing; callers that send the same event often keep the
// id. Records live until the process ends, like the names they hold, so an
// id stays valid everywhere, static destructors included. Lookups take no
// lock and may run on any thread; adding a record takes the registry's
// lock; a number is taken on the main thread only (TakeNumber: a number
// past the place count grows every table).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_strid.h"

// The number of an event that no class map handles.
inline constexpr uint32_t fsmNO_EVENT_NUMBER = UINT32_MAX;
// The bytes of one place of an event table (fsm/fsm_event_map.h checks it).
inline constexpr uint32_t fsmEVENT_PLACE_SIZE = 16;

// An event's entry in the registry.
struct fsmEVENT_RECORD {
    explicit constexpr fsmEVENT_RECORD(dsSTRID name) : id(name) {}
    const dsSTRID id;
    mutable std::atomic<uint32_t> number{fsmNO_EVENT_NUMBER};
    // (number + 1) places in bytes; 0, the first place, without a number.
    mutable std::atomic<uint32_t> placeOffset{0};
};

// The record of the null event, which never takes a number.
inline constinit const fsmEVENT_RECORD gFsmNullEventRecord{dsSTRID()};

class fsmKEPT_EVENT_ID;

class fsmEVENT_ID {
public:
    static constexpr uint32_t NO_NUMBER = fsmNO_EVENT_NUMBER;

    // The null event (the null name, never numbered).
    constexpr fsmEVENT_ID() noexcept : m_record(&gFsmNullEventRecord) {}
    // The event of `id`; the null id gives the null event.
    fsmEVENT_ID(dsSTRID id);   // NOLINT(google-explicit-constructor): every name is an event
    // The event of an interned `text`.
    fsmEVENT_ID(const char* text) : fsmEVENT_ID(dsSTRID(text)) {}   // NOLINT(google-explicit-constructor)
    // The event a kept name holds: no look-up.
    fsmEVENT_ID(const fsmKEPT_EVENT_ID& kept) noexcept;   // NOLINT(google-explicit-constructor)

    dsSTRID Id() const noexcept { return m_record->id; }
    const char* GetStr() const noexcept { return m_record->id.GetStr(); }
    bool IsValid() const noexcept { return m_record->id.IsValid(); }
    bool IsEmpty() const noexcept { return m_record->id.IsEmpty(); }

    // The event's number, NO_NUMBER while no map handles it.
    uint32_t Number() const noexcept { return m_record->number.load(std::memory_order_relaxed); }
    // The byte offset of the event's place in an event table: (Number() +
    // 1) places, 0 while the event has no number. Below the bytes of
    // fsmEventPlaceCount() places.
    uint32_t PlaceOffset() const noexcept { return m_record->placeOffset.load(std::memory_order_relaxed); }
    // The number, taken now when the event has none (a map that handles
    // it). The null event answers NO_NUMBER. Main thread: when the number
    // passes the place count, the count doubles and every state's kept
    // table goes.
    uint32_t TakeNumber() const;

    bool operator==(const fsmEVENT_ID& other) const noexcept { return m_record == other.m_record; }
    bool operator==(const dsSTRID& other) const noexcept { return m_record->id == other; }

private:
    const fsmEVENT_RECORD* m_record;
};

static_assert(sizeof(fsmEVENT_ID) == sizeof(void*), "an event id is one pointer");

// An event's name kept with its event id, as the getters of the events
// that the engine's own code sends answer it: it is the name (a dsSTRID)
// wherever a name is asked for, and becomes its event id without the
// registry's look-up wherever an event id is.
class fsmKEPT_EVENT_ID : public dsSTRID {
public:
    explicit fsmKEPT_EVENT_ID(dsSTRID name) : dsSTRID(name), m_event(name) {}

    const fsmEVENT_ID& Event() const noexcept { return m_event; }

private:
    fsmEVENT_ID m_event;
};

inline fsmEVENT_ID::fsmEVENT_ID(const fsmKEPT_EVENT_ID& kept) noexcept : m_record(kept.Event().m_record) {}

// Events with a number (tests, reports).
uint32_t fsmEventNumberCount();
// The places every event table spans: the first (no number) and one a
// number taken, rounded up to a power of two, at least 64. Raised only by
// TakeNumber.
extern constinit std::atomic<uint32_t> gFsmEventPlaceCount;
inline uint32_t fsmEventPlaceCount() { return gFsmEventPlaceCount.load(std::memory_order_relaxed); }
