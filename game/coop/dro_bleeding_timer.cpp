#include "game/coop/dro_bleeding_timer.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/fsm_anim.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/online/gs_player_list.h"

namespace {

fsmEVENT_MAP* gQteBleedingTimerMap = nullptr;

const dsEVENT_INDEX gQteBleedingTimeLeftEvent("asBleedingTimeLeft");

fsmSTATE* NewQteBleedingTimer() { return new qteBLEEDING_TIMER(); }
fsmSTATE_DESC* NewQteBleedingTimerDesc() { return new qteBLEEDING_TIMER_DESC(); }

// The whole seconds a report counts from: the time truncated, plus one.
int32_t QteBleedingStart(float remaining) { return int32_t(remaining) + 1; }

}   // namespace

const fsmEVENT_MAP* qteBLEEDING_TIMER_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gQteBleedingTimerMap, &fsmTIMER_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = qteBLEEDING_TIMER;
        map.AddEventHandler(fsmGetEntHolderEventId(), fsmBindEvent<S, &S::OnEntityHolder>());
    });
}

void qteBLEEDING_TIMER::Enter()
{
    fsmTIMER::Enter();
    m_lastReported = QteBleedingStart(GetRemaining());
    m_lastRemaining = GetRemaining();
}

void qteBLEEDING_TIMER::Update(float dt)
{
    if (!IsRunning())
        return;
    // A command that gave the timer more time since the last step (a
    // restart, a resumed start, a set) starts the seconds afresh: the HUD
    // would otherwise hear nothing until the time fell below the seconds
    // of the earlier run.
    if (GetRemaining() > m_lastRemaining)
        m_lastReported = QteBleedingStart(GetRemaining());
    fsmTIMER::Update(dt);
    m_lastRemaining = GetRemaining();
    const int32_t seconds = int32_t(std::ceil(GetRemaining()));
    if (seconds < m_lastReported) {
        m_lastReported = seconds;
        Report(seconds);
    }
}

void qteBLEEDING_TIMER::OnEntityHolder(entENTITY* entity)
{
    if (entity)
        m_player = dsWEAK_REF<entENTITY>(entity);
}

int32_t qteBLEEDING_TIMER::PlayerId() const
{
    const entENTITY* player = m_player.Get();
    const int32_t index = player ? gsGetPlayerList().IndexOfEntity(player) : -1;
    return index > 0 ? index : 0;
}

void qteBLEEDING_TIMER::Report(int32_t seconds) const
{
    if (!dsEVENT_MGR::IsCreated())
        return;
    const int32_t event = gQteBleedingTimeLeftEvent.Get();
    if (event < 0)
        return;
    dsFIXED_PARAM_LIST<2> params;
    params.Add(dsSTRID("bleedingTimeLeft"), dsDATA(seconds));
    params.Add(dsSTRID("player_id"), dsDATA(PlayerId()));
    dsEVENT_MGR::FireEvent(event, &params);
}

void qteAddBleedingTimerKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("bleeding_timer", &NewQteBleedingTimer, &NewQteBleedingTimerDesc, &fsmTIMER_DESC::Copy);
}
