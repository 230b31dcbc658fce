/*
 * Runs a barrier: units wait with a state, and the group's update starts them together once the
 * enabled ones agree. Setters only record a unit's state; starting happens in the group's update,
 * while a started unit whose state changes stops at once, ahead of the group.
 */
#include "engine/smart/smt_logic_sync.h"

void smtLOGIC_SYNC_UNIT::SetSyncState(int32_t state, bool isNetSync, float timeout)
{
    if (state == m_stateSync)
        return;
    // Must precede the assignment below, because the stop callback reports the state still held.
    StopSync();
    m_mode = SET;
    m_stateSync = state;
    m_timeout = timeout;
    if (isNetSync && m_listener)
        m_listener->NetSendSet();
}

void smtLOGIC_SYNC_UNIT::ResetSyncState(bool isNetSync)
{
    StopSync();
    m_mode = RESET;
    m_stateSync = -1;
    m_timeout = -1.0f;
    if (isNetSync && m_listener)
        m_listener->NetSendReset();
}

void smtLOGIC_SYNC_UNIT::StartSync()
{
    if (m_mode != SET)
        return;
    m_mode = STARTED;
    m_timeout = -1.0f;
    if (m_listener)
        m_listener->OnSyncStart(m_stateSync);
}

void smtLOGIC_SYNC_UNIT::StopSync()
{
    if (m_mode != STARTED)
        return;
    m_mode = SET;
    m_timeout = -1.0f;
    if (m_listener)
        m_listener->OnSyncStop(m_stateSync);
}

void smtLOGIC_SYNC_UNIT::TickSyncTimeout(float dt)
{
    if (m_mode != SET || m_timeout <= 0.0f)
        return;
    m_timeout -= dt;
    if (m_timeout >= 0.0f)
        return;
    m_mode = TIMED_OUT;
    m_timeout = -1.0f;
    if (m_listener)
        m_listener->OnSyncTimeout(m_stateSync);
}

void smtLOGIC_SYNC_GROUP::SetAllSyncStates(int32_t state, bool isNetSync)
{
    for (smtLOGIC_SYNC_UNIT* unit : m_units)
        if (unit->IsEnabled() && unit->GetSyncState() != state)
            unit->SetSyncState(state, isNetSync, -1.0f);
}

void smtLOGIC_SYNC_GROUP::Update(float dt)
{
    // Timeouts run before the comparison, so a unit expiring in this update still counts towards
    // agreement but StartSync skips it.
    for (smtLOGIC_SYNC_UNIT* unit : m_units)
        unit->TickSyncTimeout(dt);

    // The state every enabled unit holds; -1 when they differ or hold none.
    bool anyEnabled = false;
    int32_t target = -1;
    for (const smtLOGIC_SYNC_UNIT* unit : m_units) {
        if (!unit->IsEnabled())
            continue;
        if (!anyEnabled) {
            anyEnabled = true;
            target = unit->GetSyncState();
        } else if (unit->GetSyncState() != target) {
            target = -1;
        }
        // Also ends the scan when the first enabled unit holds no state, as -1 can't become an
        // agreement again.
        if (target == -1)
            break;
    }
    if (!anyEnabled || target == m_stateSync)
        return;

    // Moving from 1 straight to 2 stops with 1 and starts with 2 in one update. Units that already
    // stopped themselves in SetSyncState ignore this StopSync.
    if (m_inSync) {
        const int32_t old = m_stateSync;
        m_inSync = false;
        m_stateSync = -1;
        for (smtLOGIC_SYNC_UNIT* unit : m_units)
            if (unit->IsEnabled())
                unit->StopSync();
        if (m_listener)
            m_listener->OnSyncStop(old);
    }
    if (target != -1) {
        m_inSync = true;
        m_stateSync = target;
        for (smtLOGIC_SYNC_UNIT* unit : m_units)
            if (unit->IsEnabled())
                unit->StartSync();
        if (m_listener)
            m_listener->OnSyncStart(target);
    }
}
