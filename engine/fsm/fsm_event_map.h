// Class event maps: which handler of a run-time state answers which event.
//
// Every run-time state (fsmSTATE) points to a description; the description's
// class owns one event map (fsmEVENT_MAP), shared by every state whose
// description is of that class. Delivering an event takes the handler at
// the event's number in the map's table and calls it (or each handler bound
// for the event, in order) with the state as receiver.
//
// A class builds its map once, on first demand, as a copy of its parent
// class's map followed by its own registration steps (add a handler, drop
// every handler of an event); a class with no steps of its own returns its
// parent's map object itself. Handlers of one key run in this order: first
// the class's own, the one added last first; then the inherited ones in the
// reverse of the order in which the parent runs them (the copy reverses the
// entries of a key). The same handler added twice runs twice.
//
// A description may also give a map of its own (its GetEventMap), made
// from its class's map with CopyInOrder and handlers added to it.
//
// Maps hold their binders through shared references, so a parent's map and
// the maps copied from it share the binder objects. Built maps sit in one
// list of lazily created maps; fsmReleaseEventMaps (a level's tear-down)
// frees them all and the next delivery builds them again.
//
// Event keys are the events' numbers (fsm/fsm_event_id.h), taken when a map
// first handles the event. Query keys are query type numbers: each query
// record type takes, on its first use, the next value of one global 16-bit
// counter (fsmQueryTypeNumber<T>()). Both are small and dense, so each
// class's table is an array indexed by them; an event table spans the
// places of every numbered event, so that a delivery indexes it by the
// event's place offset with no bounds test.
//
// A map is filled inside its class's first GetEventMap and only read
// afterwards; delivery takes no lock and allocates nothing. A state keeps
// the map its description gave it, and its table's view, until the maps
// are released or retaken (or the place count grows), so that a delivery
// reaches it without a call: then every living state (they are in a list
// of their own) holds a view whose every place takes the map again and
// delivers the event once more. A handler must not change (nor free) the
// map it is being called through: builds with assertions stop there.
// Main thread.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/fsm/fsm_event_id.h"

class fsmSTATE;

template <class R>
class fsmHANDLER_BINDER;

// A place of a handler table: a call routine and what it works on (its
// binder; for a key of several handlers, the key's run of places). The
// routine gets the place itself, so that a delivery passes on what it
// already holds and loads nothing more before the call, and the event
// delivered (the null event for a query, or a binder called alone). The
// place of no handler has a null routine: a delivery tests for it and
// makes no call (a broadcast reaches many states that lack a handler of
// its event).
template <class R>
struct fsmHANDLER_PLACE {
    // The receiver first, where a delivery holds it.
    using CALL = R (*)(fsmSTATE* receiver, const fsmHANDLER_PLACE& place, void* data, fsmEVENT_ID event);

    CALL call;
    const void* target;

    // Calls the routine; the place of no handler answers R().
    R Invoke(fsmSTATE* receiver, void* data, fsmEVENT_ID event = {}) const
    {
        return call ? call(receiver, *this, data, event) : R();
    }
    // The binder a binder's routine is called with.
    const fsmHANDLER_BINDER<R>& Binder() const { return *static_cast<const fsmHANDLER_BINDER<R>*>(target); }
};

static_assert(sizeof(fsmHANDLER_PLACE<void>) == fsmEVENT_PLACE_SIZE, "event offsets count in places");

// One bound handler: Invoke calls it on the receiving state with the
// event's data record (or the query's result record). R is void for event
// handlers, bool for query handlers. Each kind of binder hands its own call
// routine to the base, which a table keeps in the binder's place (with the
// binder as its target).
template <class R>
class fsmHANDLER_BINDER {
public:
    using PLACE = fsmHANDLER_PLACE<R>;
    using CALL = typename PLACE::CALL;

    explicit fsmHANDLER_BINDER(CALL call) : m_call(call) {}
    virtual ~fsmHANDLER_BINDER() = default;
    fsmHANDLER_BINDER(const fsmHANDLER_BINDER&) = delete;
    fsmHANDLER_BINDER& operator=(const fsmHANDLER_BINDER&) = delete;

    R Invoke(fsmSTATE* receiver, void* data) const { return Place().Invoke(receiver, data); }
    // The binder's place in a table.
    PLACE Place() const { return PLACE{m_call, this}; }

private:
    CALL m_call;
};

using fsmEVENT_BINDER = fsmHANDLER_BINDER<void>;
using fsmQUERY_BINDER = fsmHANDLER_BINDER<bool>;

namespace fsm_binders {

template <class M>
struct METHOD_INFO;
template <class B, class R>
struct METHOD_INFO<R (B::*)()> {
    static constexpr bool takesData = false;
    using ARG = void*;
};
template <class B, class R, class P>
struct METHOD_INFO<R (B::*)(P*)> {
    static constexpr bool takesData = true;
    using ARG = P*;
};
template <class B, class R>
struct METHOD_INFO<R (*)(B&)> {
    static constexpr bool takesData = false;
    using ARG = void*;
};
template <class B, class R, class P>
struct METHOD_INFO<R (*)(B&, P*)> {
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
    explicit MEMBER(M method) : fsmHANDLER_BINDER<R>(&Call), m_method(method) {}

private:
    static R Call(fsmSTATE* receiver, const fsmHANDLER_PLACE<R>& place, void* data, fsmEVENT_ID /*event*/)
    {
        const M method = static_cast<const MEMBER&>(place.Binder()).m_method;
        S* state = static_cast<S*>(receiver);
        if constexpr (METHOD_INFO<M>::takesData)
            return (state->*method)(static_cast<typename METHOD_INFO<M>::ARG>(data));
        else
            return (state->*method)();
    }

    M m_method;
};

// The same for a member function fixed when the program is built, or a
// function taking the state (a reference to S or to one of its bases)
// first: the call is direct.
template <class S, class R, auto METHOD>
class FIXED final : public fsmHANDLER_BINDER<R> {
public:
    FIXED() : fsmHANDLER_BINDER<R>(&Call) {}

private:
    static R Call(fsmSTATE* receiver, const fsmHANDLER_PLACE<R>& /*place*/, void* data, fsmEVENT_ID /*event*/)
    {
        S* state = static_cast<S*>(receiver);
        using M = decltype(METHOD);
        if constexpr (std::is_member_function_pointer_v<M>) {
            if constexpr (METHOD_INFO<M>::takesData)
                return (state->*METHOD)(static_cast<typename METHOD_INFO<M>::ARG>(data));
            else
                return (state->*METHOD)();
        } else if constexpr (METHOD_INFO<M>::takesData) {
            return METHOD(*state, static_cast<typename METHOD_INFO<M>::ARG>(data));
        } else {
            return METHOD(*state);
        }
    }
};

}   // namespace fsm_binders

// A new event binder of a member function of S: void (S::*)(), void
// (S::*)(void*) or void (S::*)(RECORD*), also a member of a base of S.
template <class S, class M>
fsmEVENT_BINDER* fsmBindEvent(M method)
{
    return new fsm_binders::MEMBER<S, void, M>(method);
}
// The same with the member function as a template argument (a direct call):
// fsmBindEvent<STATE, &STATE::OnOpen>(); also a function void (B&) or
// void (B&, RECORD*) with B the state class or one of its bases.
template <class S, auto METHOD>
fsmEVENT_BINDER* fsmBindEvent()
{
    return new fsm_binders::FIXED<S, void, METHOD>();
}
// A new query binder: bool (S::*)(void*) or bool (S::*)(RECORD*) (as a
// template argument, also bool (B&, RECORD*)).
template <class S, class M>
fsmQUERY_BINDER* fsmBindQuery(M method)
{
    return new fsm_binders::MEMBER<S, bool, M>(method);
}
template <class S, auto METHOD>
fsmQUERY_BINDER* fsmBindQuery()
{
    return new fsm_binders::FIXED<S, bool, METHOD>();
}

// Handler binders by a small key number (an event's number, a query type
// number). While it is built, each key keeps its handlers (shared
// references) in delivery order; the first read after a change lays the
// table out again: one place per key, the key's at place key + 1, holding
// the key's handler, so that a delivery is one load and one call, with no
// binder between a key of one handler and the handler (most keys). A key
// of several holds a routine that calls them in order from one flat run of
// the table's places; a key without handlers, and the first place, hold
// no routine (Nothing()), and a delivery to them makes no call.
//
// An event table (R void) spans fsmEventPlaceCount() places, so that an
// event's place offset (fsmEVENT_ID::PlaceOffset) indexes it with no bounds
// test; when the count grows the table is laid out again on its next read,
// its earlier places kept (a call running from them goes on) until the
// table is cleared or destroyed.
template <class R>
class fsmHANDLER_TABLE {
public:
    using BINDER = fsmHANDLER_BINDER<R>;
    using REF = dsSHARED_PTR<BINDER>;
    using HANDLER = fsmHANDLER_PLACE<R>;

    fsmHANDLER_TABLE() = default;
    // The places point to the table's own runs: copies go through
    // CopyReversed.
    fsmHANDLER_TABLE(const fsmHANDLER_TABLE&) = delete;
    fsmHANDLER_TABLE& operator=(const fsmHANDLER_TABLE&) = delete;

    // The table as deliveries read it; valid while the table is neither
    // changed nor destroyed (a state keeps a copy).
    struct VIEW {
        const HANDLER* places;   // the first is that of no key
        uint32_t size;           // keys below it have a place

        // Calls the handlers of `key` (fsmEVENT_ID::NO_NUMBER: none), in
        // order; a query answers whether any answered true. `event` is
        // passed on to them.
        R Invoke(uint32_t key, fsmSTATE* receiver, void* data, fsmEVENT_ID event = {}) const
        {
            return key < size ? places[key + 1].Invoke(receiver, data, event) : R();
        }
        // The handlers of `event` at its place offset: an event table spans
        // every event's place.
        R InvokeEvent(fsmEVENT_ID event, fsmSTATE* receiver, void* data) const
        {
            const HANDLER& place =
                *reinterpret_cast<const HANDLER*>(reinterpret_cast<const char*>(places) + event.PlaceOffset());
            return place.Invoke(receiver, data, event);
        }
    };
    static constexpr VIEW EMPTY_VIEW = {nullptr, 0};

    // The table, laid out again first when it changed since the last read
    // (an event table, also when the place count grew).
    const VIEW& GetView() const
    {
        if (m_changed || (std::is_void_v<R> && m_spanned != fsmEventPlaceCount()))
            Compile();
        return m_view;
    }
    // Puts a handler in front of those of its key.
    void AddFront(uint32_t key, const REF& handler);
    // Puts a handler after those of its key.
    void AddBack(uint32_t key, const REF& handler);
    // Removes every handler of `key`; answers how many.
    int Remove(uint32_t key);
    // Replaces the content by a copy of `source` whose handlers of each key
    // are in the reverse order (the same binders, shared).
    void CopyReversed(const fsmHANDLER_TABLE& source);
    // The same with each key's handlers in the source's order.
    void CopyInOrder(const fsmHANDLER_TABLE& source);
    void Clear();
    // Entries (handlers) in all.
    int Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    // The place of no handler (a query's answer: false): a null routine.
    static HANDLER Nothing();
    // An event view of fsmEventPlaceCount() places, each calling `call`.
    // Kept until the process ends.
    static VIEW SpanningView(typename HANDLER::CALL call);

private:
    struct ENTRY {
        uint32_t key;
        std::vector<REF> handlers;
    };

    // The routine in the place of a key of several: calls the key's run of
    // handlers, in order, from the place its target points to (a query's
    // answer: whether any answered true).
    static R CallRun(fsmSTATE* receiver, const HANDLER& place, void* data, fsmEVENT_ID event);

    ENTRY& EntryOf(uint32_t key);
    // Lays the table out again from the entries; for an event table whose
    // entries did not change, only its places (the count grew).
    void Compile() const;

    std::vector<ENTRY> m_entries;
    int m_count = 0;
    // The laid-out table, made from the entries on the first read after a
    // change (a class map takes its handlers one by one, and is read once
    // they are all in): the places, and the handlers of the keys of several
    // (each key's run ended by a null call).
    mutable std::vector<HANDLER> m_places;
    mutable std::vector<HANDLER> m_runs;
    // Places laid out before the place count last grew.
    mutable std::vector<std::vector<HANDLER>> m_earlier;
    mutable VIEW m_view = EMPTY_VIEW;   // over m_places
    mutable uint32_t m_spanned = 0;     // the place count m_places spans
    mutable bool m_changed = false;
};

extern template class fsmHANDLER_TABLE<void>;
extern template class fsmHANDLER_TABLE<bool>;

// The event map of one class: event ids to event handlers, query type
// numbers to query handlers.
class fsmEVENT_MAP {
public:
    fsmEVENT_MAP() = default;
    ~fsmEVENT_MAP() { assert(m_deliveries == 0 && "an event map freed by a handler it is calling"); }
    fsmEVENT_MAP(const fsmEVENT_MAP&) = delete;
    fsmEVENT_MAP& operator=(const fsmEVENT_MAP&) = delete;

    // Builder steps (inside a class's GetEventMap only). The map takes the
    // only reference to the new binder.
    // An event handled here takes its number (fsm/fsm_event_id.h); a
    // negative query type is no number and is refused.
    void AddEventHandler(fsmEVENT_ID eventId, fsmEVENT_BINDER* binder);
    void AddQueryHandler(int16_t queryType, fsmQUERY_BINDER* binder);
    // The same, run after the event's other handlers.
    void AddEventHandlerLast(fsmEVENT_ID eventId, fsmEVENT_BINDER* binder);
    // Every handler of the event goes; answers how many.
    int RemoveEventHandlers(fsmEVENT_ID eventId);
    // Both halves become the parent's, each key's handlers reversed.
    void CopyFrom(const fsmEVENT_MAP& parent);
    // Both halves become the source's, in its order: a map that runs what
    // the source runs, to which a description adds handlers of its own.
    void CopyInOrder(const fsmEVENT_MAP& source);

    // The event half's table, spanning every event's place (see
    // fsmSTATE::HandleEvent).
    const fsmHANDLER_TABLE<void>::VIEW& GetEventView() const { return m_events.GetView(); }

    // Delivery: each handler of the event with (receiver, data).
    void Deliver(fsmEVENT_ID eventId, fsmSTATE* receiver, void* data) const
    {
        const DELIVERY delivery(this);
        m_events.GetView().InvokeEvent(eventId, receiver, data);
    }
    // Every handler of the query runs; true when any answered true.
    bool Ask(int16_t queryType, fsmSTATE* receiver, void* result) const;

    int EventHandlerCount() const { return m_events.Count(); }
    int QueryHandlerCount() const { return m_queries.Count(); }
    // Deliveries running through the map (counted only where assertions
    // are on; always 0 elsewhere).
    int DeliveryDepth() const { return m_deliveries; }

    // Marks a delivery through the map for its lifetime, so that a handler
    // changing the map trips an assertion. Nothing without assertions.
    class DELIVERY {
    public:
#ifdef NDEBUG
        explicit DELIVERY(const fsmEVENT_MAP* /*map*/) {}
#else
        explicit DELIVERY(const fsmEVENT_MAP* map) : m_map(map)
        {
            if (m_map)
                ++m_map->m_deliveries;
        }
        ~DELIVERY()
        {
            if (m_map)
                --m_map->m_deliveries;
        }

    private:
        const fsmEVENT_MAP* m_map;
#endif
    public:
        DELIVERY(const DELIVERY&) = delete;
        DELIVERY& operator=(const DELIVERY&) = delete;
    };

private:
    void AssertNotDelivering() const { assert(m_deliveries == 0 && "an event map changed by a handler it is calling"); }

    fsmHANDLER_TABLE<void> m_events;
    fsmHANDLER_TABLE<bool> m_queries;
    mutable int m_deliveries = 0;
};

// Bumped by fsmReleaseEventMaps, for a description that keeps a map of its
// own: maps kept from before are gone. fsmRetakeEventMaps leaves it, so a
// description's own map outlives a retake (a delivery may be running
// through it).
extern std::atomic<uint32_t> gFsmEventMapGeneration;

// The root of every class that owns an event map (state descriptions and
// state-machine descriptions).
class fsmEVENT_MAP_OWNER {
public:
    virtual ~fsmEVENT_MAP_OWNER();
    // The map of the object's class. The root's is one empty map, the same
    // on every call.
    virtual const fsmEVENT_MAP* GetEventMap() const;
    // The root class's map, for derived builders: made on the first call,
    // kept in a static destroyed at exit, never among the maps that
    // fsmReleaseEventMaps frees.
    static const fsmEVENT_MAP* ClassEventMap();
};

// The builder of a class's map, used by its GetEventMap:
//   static fsmEVENT_MAP* gMyMap;
//   const fsmEVENT_MAP* MY_DESC::ClassEventMap()
//   { return fsmBuildClassEventMap(gMyMap, &PARENT_DESC::ClassEventMap, &FillMyMap); }
// Answers `slot` when set; otherwise enters the slot in the list of lazily
// created maps, makes a new map there, copies the parent's (built first when
// needed), applies `fill` and answers it.
fsmEVENT_MAP* fsmBuildClassEventMapFirst(fsmEVENT_MAP*& slot, const fsmEVENT_MAP* (*parent)(),
                                         void (*fill)(fsmEVENT_MAP& map));
inline fsmEVENT_MAP* fsmBuildClassEventMap(fsmEVENT_MAP*& slot, const fsmEVENT_MAP* (*parent)(),
                                           void (*fill)(fsmEVENT_MAP& map))
{
    return slot ? slot : fsmBuildClassEventMapFirst(slot, parent, fill);
}
// Frees every map in the list and clears its slot: the next GetEventMap of
// each class builds it again. The level control calls it when it tears a
// level down.
void fsmReleaseEventMaps();
// Every state takes its description's map again at its next delivery, the
// maps (and the generation) left as they are: for a description that
// replaced the map it gives. Each state that keeps a map lets it go now
// (fsmSTATE).
void fsmRetakeEventMaps();
// Maps in the list (tests).
int fsmLazyEventMapCount();
// The event registry's call when the place count grew (fsm/fsm_event_id.h):
// every state lets its kept table go, since it spans fewer places; the
// maps and descriptions are left as they are.
void fsmEventPlacesGrew();

// Query type numbers: the next value of one 16-bit counter (the first is 0).
int16_t fsmTakeQueryTypeNumber();
// The number of the query record type T, taken on its first use.
template <class T>
int16_t fsmQueryTypeNumber()
{
    static const int16_t number = fsmTakeQueryTypeNumber();
    return number;
}
