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
// class's table is an array indexed by them.
//
// A map is filled inside its class's first GetEventMap and only read
// afterwards; delivery takes no lock and allocates nothing. A state keeps
// the map its description gave it, and its table's view, until the maps
// are released or retaken, so that a delivery reaches it without a call:
// the release empties the view of every state that keeps one (the states
// are in a list of their own), and the next delivery takes the map again.
// A handler must not change (nor free)
// the map it is being called through: builds with assertions stop there.
// Main thread.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <deque>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/fsm/fsm_event_id.h"

class fsmSTATE;

// One bound handler: Invoke calls it on the receiving state with the
// event's data record (or the query's result record). R is void for event
// handlers, bool for query handlers. Each kind of binder hands its own call
// routine to the base, so that a map can call a handler through one
// function pointer kept beside the binder.
template <class R>
class fsmHANDLER_BINDER {
public:
    // The receiver first and the data last, where a delivery holds them.
    using CALL = R (*)(fsmSTATE* receiver, const fsmHANDLER_BINDER& binder, void* data);

    explicit fsmHANDLER_BINDER(CALL call) : m_call(call) {}
    virtual ~fsmHANDLER_BINDER() = default;
    fsmHANDLER_BINDER(const fsmHANDLER_BINDER&) = delete;
    fsmHANDLER_BINDER& operator=(const fsmHANDLER_BINDER&) = delete;

    R Invoke(fsmSTATE* receiver, void* data) const { return m_call(receiver, *this, data); }
    CALL GetCall() const { return m_call; }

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
    static R Call(fsmSTATE* receiver, const fsmHANDLER_BINDER<R>& binder, void* data)
    {
        const M method = static_cast<const MEMBER&>(binder).m_method;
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
    static R Call(fsmSTATE* receiver, const fsmHANDLER_BINDER<R>& /*binder*/, void* data)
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
// table out again: one place per key, indexed by the key, holding the
// key's handler, so that a delivery is one bounds check, one load and one
// call, with no binder between a key of one handler and the handler (most
// keys). A key of several holds a run binder (owned by the table) that
// calls them in order from one flat list of the table's; a key without
// handlers holds one that does nothing.
template <class R>
class fsmHANDLER_TABLE {
public:
    using BINDER = fsmHANDLER_BINDER<R>;
    using REF = dsSHARED_PTR<BINDER>;

    fsmHANDLER_TABLE() = default;
    // The places point to the table's own run binders: copies go through
    // CopyReversed.
    fsmHANDLER_TABLE(const fsmHANDLER_TABLE&) = delete;
    fsmHANDLER_TABLE& operator=(const fsmHANDLER_TABLE&) = delete;

    // A binder with its call routine. A key without handlers holds a
    // binder that does nothing (a query's answer: false), so that a
    // delivery within the table calls without testing.
    struct HANDLER {
        typename BINDER::CALL call;
        const BINDER* binder;

        R Invoke(fsmSTATE* receiver, void* data) const { return call(receiver, *binder, data); }
    };
    // The table as deliveries read it; valid while the table is neither
    // changed nor destroyed (a state keeps a copy).
    struct VIEW {
        const HANDLER* places;
        uint32_t size;

        // Calls the handlers of `key` (fsmEVENT_ID::NO_NUMBER: none), in
        // order; a query answers whether any answered true.
        R Invoke(uint32_t key, fsmSTATE* receiver, void* data) const
        {
            return key < size ? places[key].Invoke(receiver, data) : R();
        }
        // The same for a key below `size`.
        R InvokeAt(uint32_t key, fsmSTATE* receiver, void* data) const { return places[key].Invoke(receiver, data); }
    };
    static constexpr VIEW EMPTY_VIEW = {nullptr, 0};

    // The table, laid out again first when it changed since the last read.
    const VIEW& GetView() const
    {
        if (m_changed)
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

private:
    struct ENTRY {
        uint32_t key;
        std::vector<REF> handlers;
    };
    // The binder of a key without handlers.
    class NO_HANDLER final : public BINDER {
    public:
        NO_HANDLER() : BINDER(&Call) {}

    private:
        static R Call(fsmSTATE* /*receiver*/, const BINDER& /*binder*/, void* /*data*/) { return R(); }
    };

    // The binder in the place of a key of several: calls the key's run of
    // handlers in the table's flat list, in order (a query's answer:
    // whether any answered true).
    class RUN final : public BINDER {
    public:
        explicit RUN(const HANDLER* first) : BINDER(&Call), m_first(first) {}

    private:
        static R Call(fsmSTATE* receiver, const BINDER& binder, void* data);

        const HANDLER* m_first;   // ended by a handler with a null call
    };

    ENTRY& EntryOf(uint32_t key);
    // Lays the table out again from the entries.
    void Compile() const;

    std::vector<ENTRY> m_entries;
    int m_count = 0;
    // The laid-out table, made from the entries on the first read after a
    // change (a class map takes its handlers one by one, and is read once
    // they are all in): the places, the handlers of the keys of several
    // (each key's run ended by a null call), and their run binders.
    mutable std::vector<HANDLER> m_places;
    mutable std::vector<HANDLER> m_runs;
    mutable std::deque<RUN> m_runBinders;   // a deque: binders do not move
    mutable VIEW m_view = EMPTY_VIEW;       // over m_places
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

    // The event half's table (see fsmSTATE::HandleEvent).
    const fsmHANDLER_TABLE<void>::VIEW& GetEventView() const { return m_events.GetView(); }

    // Delivery: each handler of the event with (receiver, data).
    void Deliver(fsmEVENT_ID eventId, fsmSTATE* receiver, void* data) const
    {
        const DELIVERY delivery(this);
        m_events.GetView().Invoke(eventId.Number(), receiver, data);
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

// Query type numbers: the next value of one 16-bit counter (the first is 0).
int16_t fsmTakeQueryTypeNumber();
// The number of the query record type T, taken on its first use.
template <class T>
int16_t fsmQueryTypeNumber()
{
    static const int16_t number = fsmTakeQueryTypeNumber();
    return number;
}
