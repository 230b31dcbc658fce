#include "engine/fsm/fsm_state.h"

#include <atomic>
#include <mutex>

#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_sync.h"
#include "engine/ps/ps_section.h"

void fsmLISTENER_MAP::Add(dsSTRID eventId, CALLBACK callback, void* user)
{
    m_entries.push_back(ENTRY{eventId, callback, user});
}

void fsmLISTENER_MAP::Remove(dsSTRID eventId, void* user)
{
    for (size_t i = m_entries.size(); i-- > 0;)
        if (m_entries[i].eventId == eventId && m_entries[i].user == user)
            m_entries.erase(m_entries.begin() + std::ptrdiff_t(i));
}

void fsmLISTENER_MAP::Fire(dsSTRID eventId, void* data) const
{
    // A copy: callbacks may change the map.
    std::vector<ENTRY> entries;
    for (const ENTRY& entry : m_entries)
        if (entry.eventId == eventId)
            entries.push_back(entry);
    for (const ENTRY& entry : entries)
        entry.callback(entry.user, eventId, data);
}

fsmSTATE_DESC::~fsmSTATE_DESC() = default;

void fsmSTATE_DESC::Load(psSECTION /*section*/, const char* /*label*/) {}

void fsmSTATE_DESC::CollectAnimationNames(dsVECTOR<dsSTRID>& /*names*/) {}

void fsmSTATE::HandleEventId(fsmEVENT_ID eventId)
{
    if (eventId.IsValid())
        HandleEvent(eventId, nullptr);
}

fsmLISTENER_MAP* fsmSTATE::GetListenerMap() { return nullptr; }

bool fsmSTATE::IsInTargetState() const { return true; }

namespace {

// The living states: a list through the states themselves, so that
// keeping a map allocates nothing, and the list every state's kept map is
// let go through. A state takes the view of a state that keeps no map
// under the lock too, so that one made on another thread while the place
// count grows either is in the list when the growth walks it or sees the
// grown count. The locks are made on first use and never destroyed:
// states in static storage leave the list at exit.
std::mutex& ListLock()
{
    static std::mutex* const lock = new std::mutex();
    return *lock;
}

// Serialises the making of the spanning views below; taken inside the
// list's lock, never around it.
std::mutex& ViewsLock()
{
    static std::mutex* const lock = new std::mutex();
    return *lock;
}

fsmSTATE*& ListHead()
{
    constinit static fsmSTATE* head = nullptr;
    return head;
}

// The views that span every event's place: that of a state that keeps no
// map (each place takes the map first), that of a kept state without a map
// (nothing) and that of a kept hooked state (each place calls the hook).
// Made again when the place count grows; the earlier ones stay, since a
// state may still be delivering from one.
struct SPANNING_VIEWS {
    fsmHANDLER_TABLE<void>::VIEW unkept;
    fsmHANDLER_TABLE<void>::VIEW nothing;
    fsmHANDLER_TABLE<void>::VIEW hooked;
    const SPANNING_VIEWS* earlier;   // those of the count before
};

std::atomic<const SPANNING_VIEWS*>& SpanningViewsSlot()
{
    constinit static std::atomic<const SPANNING_VIEWS*> views{nullptr};
    return views;
}

// The views of the current place count, made under the lock when missing.
const SPANNING_VIEWS& SpanningViews(fsmHANDLER_PLACE<void>::CALL keeping, fsmHANDLER_PLACE<void>::CALL hook)
{
    const SPANNING_VIEWS* views = SpanningViewsSlot().load(std::memory_order_acquire);
    if (views && views->unkept.size + 1 == fsmEventPlaceCount()) [[likely]]
        return *views;
    std::lock_guard<std::mutex> guard(ViewsLock());
    views = SpanningViewsSlot().load(std::memory_order_relaxed);
    if (!views || views->unkept.size + 1 != fsmEventPlaceCount()) {
        views = new SPANNING_VIEWS{fsmHANDLER_TABLE<void>::SpanningView(keeping),
                                   fsmHANDLER_TABLE<void>::SpanningView(fsmHANDLER_TABLE<void>::Nothing().call),
                                   fsmHANDLER_TABLE<void>::SpanningView(hook), views};
        SpanningViewsSlot().store(views, std::memory_order_release);
    }
    return *views;
}

}   // namespace

fsmSTATE::fsmSTATE()
{
    std::lock_guard<std::mutex> guard(ListLock());
    m_events = UnkeptView();
    fsmSTATE*& head = ListHead();
    m_next = head;
    if (head)
        head->m_previous = this;
    head = this;
}

fsmSTATE::~fsmSTATE()
{
    std::lock_guard<std::mutex> guard(ListLock());
    (m_previous ? m_previous->m_next : ListHead()) = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
}

const fsmEVENT_MAP* fsmSTATE::KeepEventMap()
{
    // Asked outside the lock: a description may build its map now.
    const fsmEVENT_MAP* map = m_description ? m_description->GetEventMap() : nullptr;
    const fsmHANDLER_TABLE<void>::VIEW view = m_hooked ? SpanningViews(&CallKeepingMap, &CallHook).hooked
                                              : map    ? map->GetEventView()
                                                       : SpanningViews(&CallKeepingMap, &CallHook).nothing;
    std::lock_guard<std::mutex> guard(ListLock());
    m_map = map;
    m_events = view;
    m_mapKept = true;
    return m_map;
}

void fsmSTATE::LetMapGo()
{
    std::lock_guard<std::mutex> guard(ListLock());
    m_map = nullptr;
    m_events = UnkeptView();
    m_mapKept = false;
}

void fsmSTATE::LetEveryKeptMapGo()
{
    // Every living state, kept or not: one that keeps none may hold a view
    // of fewer places than there are now.
    std::lock_guard<std::mutex> guard(ListLock());
    const fsmHANDLER_TABLE<void>::VIEW unkept = UnkeptView();
    for (fsmSTATE* state = ListHead(); state; state = state->m_next) {
        state->m_map = nullptr;
        state->m_events = unkept;
        state->m_mapKept = false;
    }
}

void fsmSTATE::UseEventHook()
{
    // A kept map's view goes, so that the next delivery takes the hook's.
    if (!m_hooked && m_mapKept)
        LetMapGo();
    m_hooked = true;
}

fsmHANDLER_TABLE<void>::VIEW fsmSTATE::UnkeptView() { return SpanningViews(&CallKeepingMap, &CallHook).unkept; }

void fsmSTATE::CallKeepingMap(fsmSTATE* receiver, const fsmHANDLER_PLACE<void>& /*place*/, void* data,
                              fsmEVENT_ID event)
{
    // The map's build may give the event its number: its place is read
    // again.
    receiver->KeepEventMap();
    const fsmEVENT_MAP::DELIVERY delivery(receiver->m_hooked ? nullptr : receiver->m_map);
    receiver->m_events.InvokeEvent(event, receiver, data);
}

void fsmSTATE::CallHook(fsmSTATE* receiver, const fsmHANDLER_PLACE<void>& /*place*/, void* data, fsmEVENT_ID event)
{
    receiver->ReceiveEvent(event, data);
}

bool fsmSTATE::Query(int16_t queryType, void* result)
{
    const fsmEVENT_MAP* map = EventMap();
    return map ? map->Ask(queryType, this, result) : false;
}

void fsmSTATE::BroadcastEvent(fsmEVENT_ID eventId, void* data) { HandleEvent(eventId, data); }

void fsmSTATE::SetOwner(fsmSTATE* /*owner*/) {}

bool fsmSTATE::IsRootFlagSet() const { return m_parent ? m_parent->IsRootFlagSet() : false; }

bool fsmSTATE::ToggleRootFlag() { return m_parent ? m_parent->ToggleRootFlag() : false; }

bool fsmSTATE::HasSyncReceiver() const { return m_parent ? m_parent->HasSyncReceiver() : true; }

void fsmSTATE::SetParent(fsmSTATE* parent) { m_parent = parent; }

void fsmSTATE::Update(float /*dt*/) {}

void fsmSTATE::Process() {}

void fsmSTATE::ApplyFrame() {}

void fsmSTATE::SetContext(ctrlCONTEXT* /*context*/) {}

ctrlCONTEXT* fsmSTATE::GetCurrentContext() const { return nullptr; }

void fsmSTATE::Refresh() {}

std::unique_ptr<fsmSYNC_RECORD> fsmSTATE::CreateChangeRecord() { return nullptr; }

std::unique_ptr<fsmSYNC_RECORD> fsmSTATE::CreateUpdateRecord() { return nullptr; }

// --- the state base ----------------------------------------------------------------------

fsmSTATE_BASE::~fsmSTATE_BASE() = default;

void fsmSTATE_BASE::SetContext(ctrlCONTEXT* context) { m_context = context; }

void fsmSTATE_BASE::Enter() {}

void fsmEnterState(fsmSTATE_BASE& state)
{
    state.Enter();
    const auto* description = dynamic_cast<const fsmSTATE_DESC*>(state.GetDescription());
    if (description && description->factory)
        description->factory->MarkRun(description->kind);
}

void fsmSTATE_BASE::Exit() {}

bool fsmSTATE_BASE::IsFinished() { return true; }

bool fsmSTATE_BASE::Poll() { return false; }

int fsmSTATE_BASE::GetPriority() const { return 0; }

bool fsmSTATE_BASE::LookupGoalSlot(int /*target*/, fsmROUTE& /*route*/) const { return false; }

bool fsmSTATE_BASE::DefersSwitch(const fsmSTATE_ENTRY* /*target*/) { return false; }

bool fsmSTATE_BASE::CollectGoals(dsSTRID /*eventId*/, dsVECTOR<int>& /*goals*/) { return false; }

void fsmSTATE_BASE::InitFromDesc(const fsmSTATE_DESC* description, fsmSTATE_FACTORY* /*factory*/)
{
    SetDescription(description);
}

dsSTRING fsmSTATE_BASE::Describe() const { return dsSTRING(); }
