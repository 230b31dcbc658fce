#include "engine/fsm/fsm_event_map.h"

#include <algorithm>
#include <atomic>
#include <mutex>

// --- the multimap ---------------------------------------------------------------

template <class R>
typename fsmHANDLER_MULTIMAP<R>::ENTRY& fsmHANDLER_MULTIMAP<R>::EntryOf(uintptr_t key)
{
    for (ENTRY& entry : m_entries)
        if (entry.key == key)
            return entry;
    m_entries.push_back(ENTRY{key, {}});
    return m_entries.back();
}

template <class R>
void fsmHANDLER_MULTIMAP<R>::Compile()
{
    m_flat.clear();
    m_slots.clear();
    m_view = EMPTY_VIEW;
    if (m_entries.empty())
        return;
    size_t handlers = 0;
    for (const ENTRY& entry : m_entries)
        handlers += entry.handlers.size();
    // The slots point into the flat array: it must not move once filled.
    m_flat.reserve(handlers);
    int bits = 3;
    while ((size_t(1) << bits) < m_entries.size() * 2)
        ++bits;
    m_slots.assign(size_t(1) << bits, SLOT{0, {nullptr, nullptr}, nullptr, 0});
    const int shift = 64 - bits;
    const size_t mask = m_slots.size() - 1;
    for (const ENTRY& entry : m_entries) {
        size_t i = size_t((uint64_t(entry.key) * 0x9E3779B97F4A7C15ull) >> shift);
        while (m_slots[i].count != 0)
            i = (i + 1) & mask;
        const REF& first = entry.handlers.front();
        m_slots[i] = SLOT{entry.key, HANDLER{first->GetCall(), first.Get()}, m_flat.data() + m_flat.size(),
                          uint32_t(entry.handlers.size())};
        for (size_t h = 1; h < entry.handlers.size(); ++h)
            m_flat.push_back(HANDLER{entry.handlers[h]->GetCall(), entry.handlers[h].Get()});
    }
    m_view = VIEW{m_slots.data(), mask, shift};
}

template <class R>
void fsmHANDLER_MULTIMAP<R>::AddFront(uintptr_t key, const REF& handler)
{
    std::vector<REF>& handlers = EntryOf(key).handlers;
    handlers.insert(handlers.begin(), handler);
    Compile();
}

template <class R>
int fsmHANDLER_MULTIMAP<R>::Remove(uintptr_t key)
{
    for (size_t e = 0; e < m_entries.size(); ++e) {
        if (m_entries[e].key == key) {
            const int removed = int(m_entries[e].handlers.size());
            m_entries.erase(m_entries.begin() + ptrdiff_t(e));
            Compile();
            return removed;
        }
    }
    return 0;
}

template <class R>
void fsmHANDLER_MULTIMAP<R>::CopyReversed(const fsmHANDLER_MULTIMAP& source)
{
    if (&source == this)
        return;
    m_entries.clear();
    for (const ENTRY& entry : source.m_entries)
        m_entries.push_back(ENTRY{entry.key, std::vector<REF>(entry.handlers.rbegin(), entry.handlers.rend())});
    Compile();
}

template <class R>
void fsmHANDLER_MULTIMAP<R>::Clear()
{
    m_entries.clear();
    Compile();
}

template class fsmHANDLER_MULTIMAP<void>;
template class fsmHANDLER_MULTIMAP<bool>;

// --- the map --------------------------------------------------------------------

void fsmEVENT_MAP::AddEventHandler(dsSTRID eventId, fsmEVENT_BINDER* binder)
{
    AssertNotDelivering();
    if (binder)
        m_events.AddFront(Key(eventId), fsmHANDLER_MULTIMAP<void>::REF(binder));
}

void fsmEVENT_MAP::AddQueryHandler(int16_t queryType, fsmQUERY_BINDER* binder)
{
    AssertNotDelivering();
    // The number widens with its sign, as the keys of the query half are
    // 32-bit words.
    if (binder)
        m_queries.AddFront(uintptr_t(intptr_t(int32_t(queryType))), fsmHANDLER_MULTIMAP<bool>::REF(binder));
}

int fsmEVENT_MAP::RemoveEventHandlers(dsSTRID eventId)
{
    AssertNotDelivering();
    return m_events.Remove(Key(eventId));
}

void fsmEVENT_MAP::CopyFrom(const fsmEVENT_MAP& parent)
{
    AssertNotDelivering();
    m_events.CopyReversed(parent.m_events);
    m_queries.CopyReversed(parent.m_queries);
}

bool fsmEVENT_MAP::Ask(int16_t queryType, fsmSTATE* receiver, void* result) const
{
    const DELIVERY delivery(this);
    bool answer = false;
    m_queries.ForEach(uintptr_t(intptr_t(int32_t(queryType))),
                      [&](const auto& handler) { answer = handler.Invoke(receiver, result) || answer; });
    return answer;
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

// Starts above the generation that states start with, so that each asks
// its description on its first delivery.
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
        std::lock_guard<std::mutex> guard(LazyLock());
        LazySlots().push_back(&slot);
    }
    fsmEVENT_MAP* map = new fsmEVENT_MAP();
    slot = map;
    if (parent)
        if (const fsmEVENT_MAP* parentMap = parent())
            map->CopyFrom(*parentMap);
    if (fill)
        fill(*map);
    return map;
}

void fsmReleaseEventMaps()
{
    std::vector<fsmEVENT_MAP**> slots;
    {
        std::lock_guard<std::mutex> guard(LazyLock());
        slots.swap(LazySlots());
    }
    for (fsmEVENT_MAP** slot : slots) {
        delete *slot;
        *slot = nullptr;
    }
    // Skips 0, the generation of owners that never asked.
    if (gFsmEventMapGeneration.fetch_add(1, std::memory_order_relaxed) + 1 == 0)
        gFsmEventMapGeneration.store(1, std::memory_order_relaxed);
}

int fsmLazyEventMapCount()
{
    std::lock_guard<std::mutex> guard(LazyLock());
    return int(LazySlots().size());
}

int16_t fsmTakeQueryTypeNumber()
{
    static std::atomic<int16_t> counter{-1};
    return int16_t(counter.fetch_add(1) + 1);
}
