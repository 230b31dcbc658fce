/*
 * Keeps handlers in two forms: editable lists by key, and flat arrays of places that deliveries
 * index. Adding, removing and copying touch the lists and set a flag; Compile then rewrites the
 * arrays on the next read. A map pairs one such table for events with one for queries, and the
 * class builder puts a new map in the caller's slot, copies the parent's and then fills it.
 * Releasing empties the slots, moves the generation on and makes the states let go of their maps,
 * in that order.
 */
#include "engine/fsm/fsm_event_map.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "engine/fsm/fsm_state.h"

// --- the handler table ------------------------------------------------------------

template <class R>
typename fsmHANDLER_TABLE<R>::HANDLER fsmHANDLER_TABLE<R>::Nothing()
{
    return HANDLER{nullptr, nullptr};
}

template <class R>
typename fsmHANDLER_TABLE<R>::VIEW fsmHANDLER_TABLE<R>::SpanningView(typename HANDLER::CALL call)
{
    // Never freed: a state may still be delivering from an earlier one.
    const uint32_t count = fsmEventPlaceCount();
    HANDLER* places = new HANDLER[count];
    for (uint32_t i = 0; i < count; ++i)
        places[i] = HANDLER{call, nullptr};
    // The first place belongs to no key, so 9 places serve keys 0 to 7.
    return VIEW{places, count - 1};
}

template <class R>
R fsmHANDLER_TABLE<R>::CallRun(fsmSTATE* receiver, const HANDLER& place, void* data, fsmEVENT_ID event)
{
    const HANDLER* handler = static_cast<const HANDLER*>(place.target);
    if constexpr (std::is_void_v<R>) {
        for (; handler->call; ++handler)
            handler->Invoke(receiver, data, event);
    } else {
        bool answer = false;
        // The call stands left of the ||, so a handler still runs after an earlier one answered
        // true; the other way round it would be skipped.
        for (; handler->call; ++handler)
            answer = handler->Invoke(receiver, data, event) || answer;
        return answer;
    }
}

// Finds the key's entry by a linear search or appends an empty one. The caller must add a handler
// at once, since Compile takes front() of an entry without testing for none; a later append may
// also move the entries, so the reference is not for keeping.
template <class R>
typename fsmHANDLER_TABLE<R>::ENTRY& fsmHANDLER_TABLE<R>::EntryOf(uint32_t key)
{
    for (ENTRY& entry : m_entries)
        if (entry.key == key)
            return entry;
    m_entries.push_back(ENTRY{key, {}});
    return m_entries.back();
}

template <class R>
void fsmHANDLER_TABLE<R>::Compile() const
{
    uint32_t size = 0;
    // With keys 2 and 5, size becomes 6 and count 7: key 5 sits at place 6, after the place of no
    // key.
    for (const ENTRY& entry : m_entries)
        size = std::max(size, entry.key + 1);
    uint32_t count = size + 1;
    if constexpr (std::is_void_v<R>) {
        m_spanned = fsmEventPlaceCount();
        count = std::max(count, m_spanned);
        if (!m_changed) {
            // Only the count grew: the entries' places and runs stay, and a
            // call running from the earlier places goes on.
            std::vector<HANDLER> places(count, Nothing());
            std::copy(m_places.begin(), m_places.end(), places.begin());
            // Moving hands over the buffer itself, so a place that a running call refers to keeps
            // its address.
            m_earlier.push_back(std::move(m_places));
            m_places = std::move(places);
            m_view = VIEW{m_places.data(), count - 1};
            return;
        }
    }
    // From here the places and runs are overwritten, not set aside, so no call may be running from
    // them. The map's assertion on each change guards this.
    m_changed = false;
    // Entries of 1, 3 and 2 handlers need 0 + 4 + 3 = 7 run places.
    size_t runs = 0;
    for (const ENTRY& entry : m_entries)
        if (entry.handlers.size() > 1)
            runs += entry.handlers.size() + 1;   // and the end
    m_places.assign(count, Nothing());
    m_runs.clear();
    m_runs.reserve(runs);   // the places point into it: no reallocation
    for (const ENTRY& entry : m_entries) {
        if (entry.handlers.size() > 1) {
            // The target is taken before the pushes below, so it points to where this key's run is
            // about to start.
            m_places[entry.key + 1] = HANDLER{&CallRun, m_runs.data() + m_runs.size()};
            for (const REF& handler : entry.handlers)
                m_runs.push_back(handler->Place());
            m_runs.push_back(HANDLER{nullptr, nullptr});
        } else {
            m_places[entry.key + 1] = entry.handlers.front()->Place();
        }
    }
    m_view = VIEW{m_places.data(), count - 1};
}

template <class R>
void fsmHANDLER_TABLE<R>::AddFront(uint32_t key, const REF& handler)
{
    std::vector<REF>& handlers = EntryOf(key).handlers;
    handlers.insert(handlers.begin(), handler);
    ++m_count;
    m_changed = true;
}

template <class R>
void fsmHANDLER_TABLE<R>::AddBack(uint32_t key, const REF& handler)
{
    EntryOf(key).handlers.push_back(handler);
    ++m_count;
    m_changed = true;
}

template <class R>
int fsmHANDLER_TABLE<R>::Remove(uint32_t key)
{
    for (size_t e = 0; e < m_entries.size(); ++e) {
        if (m_entries[e].key == key) {
            const int removed = int(m_entries[e].handlers.size());
            // The whole entry goes, so no empty one is left for Compile. EntryOf keeps one entry
            // per key, so the search can stop here.
            m_entries.erase(m_entries.begin() + ptrdiff_t(e));
            m_count -= removed;
            m_changed = true;
            return removed;
        }
    }
    return 0;
}

template <class R>
void fsmHANDLER_TABLE<R>::CopyReversed(const fsmHANDLER_TABLE& source)
{
    // Without this test, copying a table to itself would clear the source before reading it.
    if (&source == this)
        return;
    m_entries.clear();
    // If the source runs C, B, A, the copy runs A, B, C; a handler D then added in front gives D,
    // A, B, C.
    for (const ENTRY& entry : source.m_entries)
        m_entries.push_back(ENTRY{entry.key, std::vector<REF>(entry.handlers.rbegin(), entry.handlers.rend())});
    m_count = source.m_count;
    m_changed = true;
}

template <class R>
void fsmHANDLER_TABLE<R>::CopyInOrder(const fsmHANDLER_TABLE& source)
{
    if (&source == this)
        return;
    // Only the entries are copied: the source's places point into its own runs, so this table lays
    // out its own on the next read.
    m_entries = source.m_entries;
    m_count = source.m_count;
    m_changed = true;
}

template <class R>
void fsmHANDLER_TABLE<R>::Clear()
{
    m_entries.clear();
    m_earlier.clear();
    m_count = 0;
    m_changed = true;
}

// The member templates are defined in this file alone and the header declares these two extern, so
// a table with another R would not link.
template class fsmHANDLER_TABLE<void>;
template class fsmHANDLER_TABLE<bool>;

// --- the map --------------------------------------------------------------------

void fsmEVENT_MAP::AddEventHandler(fsmEVENT_ID eventId, fsmEVENT_BINDER* binder)
{
    AssertNotDelivering();
    // The reference is made before the tests, so a binder refused below is released on return.
    const fsmHANDLER_TABLE<void>::REF handler(binder);
    const uint32_t number = eventId.TakeNumber();
    if (binder && number != fsmEVENT_ID::NO_NUMBER)
        m_events.AddFront(number, handler);
}

void fsmEVENT_MAP::AddEventHandlerLast(fsmEVENT_ID eventId, fsmEVENT_BINDER* binder)
{
    AssertNotDelivering();
    const fsmHANDLER_TABLE<void>::REF handler(binder);
    const uint32_t number = eventId.TakeNumber();
    if (binder && number != fsmEVENT_ID::NO_NUMBER)
        m_events.AddBack(number, handler);
}

void fsmEVENT_MAP::AddQueryHandler(int16_t queryType, fsmQUERY_BINDER* binder)
{
    AssertNotDelivering();
    const fsmHANDLER_TABLE<bool>::REF handler(binder);
    if (binder && queryType >= 0)
        m_queries.AddFront(uint32_t(queryType), handler);
}

int fsmEVENT_MAP::RemoveEventHandlers(fsmEVENT_ID eventId)
{
    AssertNotDelivering();
    // Number() is used here, not TakeNumber(): an event without a number has no handlers to
    // remove, so the answer is 0.
    const uint32_t number = eventId.Number();
    return number != fsmEVENT_ID::NO_NUMBER ? m_events.Remove(number) : 0;
}

void fsmEVENT_MAP::CopyFrom(const fsmEVENT_MAP& parent)
{
    AssertNotDelivering();
    m_events.CopyReversed(parent.m_events);
    m_queries.CopyReversed(parent.m_queries);
}

void fsmEVENT_MAP::CopyInOrder(const fsmEVENT_MAP& source)
{
    AssertNotDelivering();
    m_events.CopyInOrder(source.m_events);
    m_queries.CopyInOrder(source.m_queries);
}

bool fsmEVENT_MAP::Ask(int16_t queryType, fsmSTATE* receiver, void* result) const
{
    const DELIVERY delivery(this);
    // A query type numbered after the table was laid out lies past its size and answers false, as
    // a negative one does.
    return queryType >= 0 && m_queries.GetView().Invoke(uint32_t(queryType), receiver, result);
}

// --- owners and the list of lazily created maps ------------------------------------

namespace {

std::mutex& LazyLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<fsmEVENT_MAP**>& LazySlots()
{
    static std::vector<fsmEVENT_MAP**> slots;
    return slots;
}

}   // namespace

// Starts above 0, the generation a description that keeps a map of its own
// starts with, so that it makes the map on its first call.
std::atomic<uint32_t> gFsmEventMapGeneration{1};

fsmEVENT_MAP_OWNER::~fsmEVENT_MAP_OWNER() = default;

const fsmEVENT_MAP* fsmEVENT_MAP_OWNER::GetEventMap() const { return ClassEventMap(); }

const fsmEVENT_MAP* fsmEVENT_MAP_OWNER::ClassEventMap()
{
    // Made on the first call, destroyed at exit. It stays empty, so a map
    // copied from it holds nothing of it, and the level's release of the
    // lazily built maps leaves it alone.
    static const fsmEVENT_MAP root;
    return &root;
}

fsmEVENT_MAP* fsmBuildClassEventMapFirst(fsmEVENT_MAP*& slot, const fsmEVENT_MAP* (*parent)(),
                                         void (*fill)(fsmEVENT_MAP& map))
{
    if (slot)
        return slot;
    {
        // The lock covers the list only and is dropped before parent() runs: that call may build
        // the parent's map through this same function, and std::mutex can't be locked twice by one
        // thread.
        std::lock_guard<std::mutex> guard(LazyLock());
        LazySlots().push_back(&slot);
    }
    fsmEVENT_MAP* map = new fsmEVENT_MAP();
    // Set before the parent and fill run, so a nested request for this class gets this map, still
    // being filled, and doesn't start a second one.
    slot = map;
    if (parent)
        if (const fsmEVENT_MAP* parentMap = parent())
            map->CopyFrom(*parentMap);
    // Must follow the copy, which replaces the map's whole content; fill can then also remove
    // inherited handlers.
    if (fill)
        fill(*map);
    return map;
}

void fsmReleaseEventMaps()
{
    std::vector<fsmEVENT_MAP**> slots;
    {
        std::lock_guard<std::mutex> guard(LazyLock());
        // The swap leaves the list empty, so a class built again enters its slot anew, and the
        // maps are deleted outside the lock.
        slots.swap(LazySlots());
    }
    for (fsmEVENT_MAP** slot : slots) {
        delete *slot;
        *slot = nullptr;
    }
    // Skips 0, the generation of owners that never asked.
    if (gFsmEventMapGeneration.fetch_add(1, std::memory_order_relaxed) + 1 == 0)
        gFsmEventMapGeneration.store(1, std::memory_order_relaxed);
    // Until this call, views kept by states still point into the freed maps, so no delivery may
    // come before it.
    fsmRetakeEventMaps();
}

void fsmRetakeEventMaps()
{
    // The maps stay, the generation too: a handler may retake them and
    // deliver again while a delivery still runs through a description's
    // own map, which a new generation would have it build anew and free.
    fsmSTATE::LetEveryKeptMapGo();
}

void fsmEventPlacesGrew() { fsmSTATE::LetEveryKeptMapGo(); }

int fsmLazyEventMapCount()
{
    std::lock_guard<std::mutex> guard(LazyLock());
    return int(LazySlots().size());
}

int16_t fsmTakeQueryTypeNumber()
{
    static std::atomic<int16_t> counter{-1};
    // fetch_add answers the old value, so the first call gives -1 + 1 = 0. After 32767 the number
    // wraps to -32768, and AddQueryHandler refuses negative types.
    return int16_t(counter.fetch_add(1) + 1);
}
