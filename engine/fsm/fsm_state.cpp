#include "engine/fsm/fsm_state.h"

#include <mutex>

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

fsmSTATE::~fsmSTATE()
{
    if (m_mapKept)
        LetMapGo();
}

void fsmSTATE::HandleEventId(fsmEVENT_ID eventId)
{
    if (eventId.IsValid())
        HandleEvent(eventId, nullptr);
}

fsmLISTENER_MAP* fsmSTATE::GetListenerMap() { return nullptr; }

bool fsmSTATE::IsInTargetState() const { return true; }

namespace {

// The states that keep a map: a list through the states themselves, so
// that keeping one allocates nothing. The lock is made on first use and
// never destroyed: states in static storage leave the list at exit.
std::mutex& KeptLock()
{
    static std::mutex* const lock = new std::mutex();
    return *lock;
}

fsmSTATE*& KeptHead()
{
    constinit static fsmSTATE* head = nullptr;
    return head;
}

}   // namespace

const fsmEVENT_MAP* fsmSTATE::KeepEventMap()
{
    // Asked outside the lock: a description may build its map now.
    const fsmEVENT_MAP* map = m_description ? m_description->GetEventMap() : nullptr;
    const fsmHANDLER_TABLE<void>::VIEW view = map ? map->GetEventView() : fsmHANDLER_TABLE<void>::EMPTY_VIEW;
    std::lock_guard<std::mutex> guard(KeptLock());
    m_map = map;
    m_events = view;
    if (!m_mapKept) {
        fsmSTATE*& head = KeptHead();
        m_keptPrevious = nullptr;
        m_keptNext = head;
        if (head)
            head->m_keptPrevious = this;
        head = this;
        m_mapKept = true;
    }
    return m_map;
}

void fsmSTATE::LetMapGo()
{
    std::lock_guard<std::mutex> guard(KeptLock());
    if (!m_mapKept)
        return;
    (m_keptPrevious ? m_keptPrevious->m_keptNext : KeptHead()) = m_keptNext;
    if (m_keptNext)
        m_keptNext->m_keptPrevious = m_keptPrevious;
    m_keptPrevious = m_keptNext = nullptr;
    m_map = nullptr;
    m_events = fsmHANDLER_TABLE<void>::EMPTY_VIEW;
    m_mapKept = false;
}

void fsmSTATE::LetEveryKeptMapGo()
{
    std::lock_guard<std::mutex> guard(KeptLock());
    fsmSTATE* state = KeptHead();
    KeptHead() = nullptr;
    while (state) {
        fsmSTATE* next = state->m_keptNext;
        state->m_keptPrevious = state->m_keptNext = nullptr;
        state->m_map = nullptr;
        state->m_events = fsmHANDLER_TABLE<void>::EMPTY_VIEW;
        state->m_mapKept = false;
        state = next;
    }
}

void fsmSTATE::HandleEventKeepingMap(fsmEVENT_ID eventId, void* data)
{
    KeepEventMap();
    fsmSTATE::HandleEvent(eventId, data);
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
