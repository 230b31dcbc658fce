#include "engine/fsm/fsm_state.h"

#include "engine/ps/ps_section.h"

fsmSTATE_DESC::~fsmSTATE_DESC() = default;

void fsmSTATE_DESC::Load(psSECTION /*section*/, const char* /*label*/) {}

void fsmSTATE_DESC::CollectAnimationNames(dsVECTOR<dsSTRID>& /*names*/) {}

fsmSTATE::~fsmSTATE() = default;

void fsmSTATE::HandleEventId(dsSTRID eventId)
{
    if (eventId.IsValid())
        HandleEvent(eventId, nullptr);
}

const fsmEVENT_MAP* fsmSTATE::GetListenerMap() const { return nullptr; }

bool fsmSTATE::IsInTargetState() const { return true; }

bool fsmSTATE::Query(int16_t queryType, void* result)
{
    if (!m_description)
        return false;
    const fsmEVENT_MAP* map = m_description->GetEventMap();
    return map ? map->Ask(queryType, this, result) : false;
}

void fsmSTATE::HandleEvent(dsSTRID eventId, void* data)
{
    if (!m_description)
        return;
    if (const fsmEVENT_MAP* map = m_description->GetEventMap())
        map->Deliver(eventId, this, data);
}

void fsmSTATE::BroadcastEvent(dsSTRID eventId, void* data) { HandleEvent(eventId, data); }

void fsmSTATE::SetOwner(fsmSTATE* /*owner*/) {}

bool fsmSTATE::IsRootFlagSet() const { return m_parent ? m_parent->IsRootFlagSet() : false; }

bool fsmSTATE::ToggleRootFlag() { return m_parent ? m_parent->ToggleRootFlag() : false; }

void fsmSTATE::SetParent(fsmSTATE* parent) { m_parent = parent; }

void fsmSTATE::Update(float /*dt*/) {}

void fsmSTATE::Process() {}

void fsmSTATE::ApplyFrame() {}

void fsmSTATE::SetContext(ctrlCONTEXT* /*context*/) {}

void fsmSTATE::Refresh() {}
