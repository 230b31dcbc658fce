// Class event maps: which handler of a run-time state answers which event.
//
// Every run-time state (fsmSTATE) points to a description; the description's
// class owns one event map (fsmEVENT_MAP), shared by every state whose
// description is of that class. Delivering an event looks its id up in the
// map and calls each handler bound for it with the state as receiver.
//
// A class builds its map once, on first demand, as a copy of its parent
// class's map followed by its own registration steps (add a handler, drop
// every handler of an event); a class with no steps of its own returns its
// parent's map object itself. Handlers of one key run in this order: first
// the class's own, the one added last first; then the inherited ones in the
// reverse of the order in which the parent runs them (the copy reverses the
// entries of a key). The same handler added twice runs twice.
//
// Maps hold their binders through shared references, so a parent's map and
// the maps copied from it share the binder objects. Built maps sit in one
// list of lazily created maps; fsmReleaseEventMaps (a level's tear-down)
// frees them all and the next delivery builds them again.
//
// Query keys are query type numbers: each query record type takes, on its
// first use, the next value of one global 16-bit counter
// (fsmQueryTypeNumber<T>()).
//
// A map is filled inside its class's first GetEventMap and only read
// afterwards; delivery takes no lock and allocates nothing. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"

class fsmSTATE;

// One bound handler: Invoke calls it on the receiving state with the
// event's data record (or the query's result record). R is void for event
// handlers, bool for query handlers.
template <class R>
class fsmHANDLER_BINDER {
public:
    virtual ~fsmHANDLER_BINDER() = default;
    virtual R Invoke(fsmSTATE* receiver, void* data) const = 0;
};

using fsmEVENT_BINDER = fsmHANDLER_BINDER<void>;
using fsmQUERY_BINDER = fsmHANDLER_BINDER<bool>;

namespace fsm_binders {

template <class M>
struct METHOD;
template <class B, class R>
struct METHOD<R (B::*)()> {
    static constexpr bool takesData = false;
    using ARG = void*;
};
template <class B, class R, class P>
struct METHOD<R (B::*)(P*)> {
    static constexpr bool takesData = true;
    using ARG = P*;
};

// Binds a member function M of the state class S (or of one of S's base
// classes: the call adjusts the receiver to that base). The data argument
// is passed on as it is (void*), converted to the handler's own record
// pointer type, or dropped for a handler without arguments.
template <class S, class R, class M>
class MEMBER final : public fsmHANDLER_BINDER<R> {
public:
    explicit MEMBER(M method) : m_method(method) {}
    R Invoke(fsmSTATE* receiver, void* data) const override
    {
        S* state = static_cast<S*>(receiver);
        if constexpr (METHOD<M>::takesData)
            return (state->*m_method)(static_cast<typename METHOD<M>::ARG>(data));
        else
            return (state->*m_method)();
    }

private:
    M m_method;
};

}   // namespace fsm_binders

// A new event binder of a member function of S: void (S::*)(), void
// (S::*)(void*) or void (S::*)(RECORD*), also a member of a base of S.
template <class S, class M>
fsmEVENT_BINDER* fsmBindEvent(M method)
{
    return new fsm_binders::MEMBER<S, void, M>(method);
}
// A new query binder: bool (S::*)(void*) or bool (S::*)(RECORD*).
template <class S, class M>
fsmQUERY_BINDER* fsmBindQuery(M method)
{
    return new fsm_binders::MEMBER<S, bool, M>(method);
}

// A multimap from a key word to handler binders, kept as a small open
// hash of keys, each with its handlers in delivery order.
template <class R>
class fsmHANDLER_MULTIMAP {
public:
    using REF = dsSHARED_PTR<fsmHANDLER_BINDER<R>>;

    // The handlers of `key` in delivery order, or null when there are none.
    const std::vector<REF>* Find(uintptr_t key) const
    {
        if (m_slots.empty())
            return nullptr;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            const int32_t slot = m_slots[i];
            if (slot == 0)
                return nullptr;
            const ENTRY& entry = m_entries[size_t(slot - 1)];
            if (entry.key == key)
                return &entry.handlers;
        }
    }
    // Puts a handler in front of those of its key.
    void AddFront(uintptr_t key, const REF& handler);
    // Removes every handler of `key`; answers how many.
    int Remove(uintptr_t key);
    // Replaces the content by a copy of `source` whose handlers of each key
    // are in the reverse order (the same binders, shared).
    void CopyReversed(const fsmHANDLER_MULTIMAP& source);
    void Clear()
    {
        m_entries.clear();
        m_slots.clear();
    }
    // Entries (handlers) in all.
    int Count() const;
    bool IsEmpty() const { return m_entries.empty(); }

private:
    struct ENTRY {
        uintptr_t key;
        std::vector<REF> handlers;
    };
    static size_t Hash(uintptr_t key) { return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 24); }
    ENTRY& EntryOf(uintptr_t key);
    void Reindex();

    std::vector<ENTRY> m_entries;
    std::vector<int32_t> m_slots;   // entry index + 1; 0 free; size a power of two
};

extern template class fsmHANDLER_MULTIMAP<void>;
extern template class fsmHANDLER_MULTIMAP<bool>;

// The event map of one class: event ids to event handlers, query type
// numbers to query handlers.
class fsmEVENT_MAP {
public:
    fsmEVENT_MAP() = default;
    fsmEVENT_MAP(const fsmEVENT_MAP&) = delete;
    fsmEVENT_MAP& operator=(const fsmEVENT_MAP&) = delete;

    // Builder steps (inside a class's GetEventMap only). The map takes the
    // only reference to the new binder.
    void AddEventHandler(dsSTRID eventId, fsmEVENT_BINDER* binder);
    void AddQueryHandler(int16_t queryType, fsmQUERY_BINDER* binder);
    // Every handler of the event goes; answers how many.
    int RemoveEventHandlers(dsSTRID eventId);
    // Both halves become the parent's, each key's handlers reversed.
    void CopyFrom(const fsmEVENT_MAP& parent);

    // Delivery: each handler of the event with (receiver, data).
    void Deliver(dsSTRID eventId, fsmSTATE* receiver, void* data) const
    {
        if (const auto* handlers = m_events.Find(Key(eventId)))
            for (const auto& handler : *handlers)
                handler->Invoke(receiver, data);
    }
    // Every handler of the query runs; true when any answered true.
    bool Ask(int16_t queryType, fsmSTATE* receiver, void* result) const;

    int EventHandlerCount() const { return m_events.Count(); }
    int QueryHandlerCount() const { return m_queries.Count(); }

private:
    static uintptr_t Key(dsSTRID id) { return reinterpret_cast<uintptr_t>(id.GetStr()); }

    fsmHANDLER_MULTIMAP<void> m_events;
    fsmHANDLER_MULTIMAP<bool> m_queries;
};

// The root of every class that owns an event map (state descriptions and
// state-machine descriptions).
class fsmEVENT_MAP_OWNER {
public:
    virtual ~fsmEVENT_MAP_OWNER();
    // The map of the object's class. The root's is one empty map.
    virtual const fsmEVENT_MAP* GetEventMap() const;
    // The root class's map, for derived builders.
    static const fsmEVENT_MAP* ClassEventMap();
};

// The builder of a class's map, used by its GetEventMap:
//   static fsmEVENT_MAP* gMyMap;
//   const fsmEVENT_MAP* MY_DESC::ClassEventMap()
//   { return fsmBuildClassEventMap(gMyMap, &PARENT_DESC::ClassEventMap, &FillMyMap); }
// Answers `slot` when set; otherwise enters the slot in the list of lazily
// created maps, makes a new map there, copies the parent's (built first when
// needed), applies `fill` and answers it.
fsmEVENT_MAP* fsmBuildClassEventMap(fsmEVENT_MAP*& slot, const fsmEVENT_MAP* (*parent)(),
                                    void (*fill)(fsmEVENT_MAP& map));
// Frees every map in the list and clears its slot: the next GetEventMap of
// each class builds it again. The level control calls it when it tears a
// level down.
void fsmReleaseEventMaps();
// Maps in the list (tests).
int fsmLazyEventMapCount();

// Query type numbers: the next value of one 16-bit counter (the first is 0).
int16_t fsmTakeQueryTypeNumber();
// The number of the query record type T, taken on its first use.
template <class T>
int16_t fsmQueryTypeNumber()
{
    static const int16_t number = fsmTakeQueryTypeNumber();
    return number;
}
