/*
 * Lets a unit idle in place with one body event and an aim mode, or on a smart object until it has
 * work. PoseStep spends the one-time event before it chooses the aim, while the smart variant lets
 * bhvSMART update first and then finishes itself when UnitHasBetter says so.
 */
#include "engine/aibhv/ai_bhv_idle.h"

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_unit.h"
#include "engine/ps/ps_section.h"

void bhvIDLE_PARAMS::ReadFromDesc(const psSECTION& section, aiUNIT* unit)
{
    bhvIDLE_BASE_PARAMS::ReadFromDesc(section, unit);
    if (!section.IsNull() && section.HasKey("evIdle"))
        idleEvent = section.GetStringDef("evIdle", idleEvent);
}

bhvPARAMS& bhvIDLE::GetDefaultParams()
{
    static bhvIDLE_PARAMS params;
    params = bhvIDLE_PARAMS();
    return params;
}

void bhvIDLE::ApplyParams(const bhvPARAMS& params)
{
    bhvIDLE_BASE::ApplyParams(params);
    if (const auto* idle = dynamic_cast<const bhvIDLE_PARAMS*>(&params)) {
        m_holdPoint = idle->holdPoint;
        m_idleEvent = idle->idleEvent.IsEmpty() ? dsSTRID() : dsSTRID(idle->idleEvent.CStr());
    }
    // Cleared after the base layer has run, so that bits it may set do not survive.
    flags &= ~(bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT);
}

void bhvIDLE::PoseStep()
{
    if (m_playPending) {
        // Cleared before the body is looked up: a unit without a body uses up its one play, and
        // ApplyParams does not renew it.
        m_playPending = false;
        // The body ignores the empty event of a descriptor without "evIdle".
        if (aiBODY* body = GetOwner() ? GetOwner()->GetBody() : nullptr; body && m_idleEvent.IsValid())
            body->SendEvent(m_idleEvent);
    }
    if (bhvForceFullAim()) {
        ApplyAimMode(*this, 3);
        return;
    }
    const int32_t mode = EvaluateAimMode(0, *this);
    // For other modes ApplyAimMode is not called at all.
    if (mode == 0 || mode == 2 || mode == 3 || mode == 4)
        ApplyAimMode(*this, mode);
}

bhvPARAMS& bhvIDLE_SMART::GetDefaultParams()
{
    static bhvIDLE_SMART_PARAMS params;
    params = bhvIDLE_SMART_PARAMS();
    return params;
}

void bhvIDLE_SMART::ApplyParams(const bhvPARAMS& params)
{
    bhvSMART::ApplyParams(params);
    flags &= ~(bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT);
}

bool bhvIDLE_SMART::UnitHasBetter() const
{
    const aiUNIT* unit = GetOwner();
    return unit && (unit->GetEnemy() || !aiTaskIsIdle(*unit));
}

void bhvIDLE_SMART::UpdateLate()
{
    bhvSMART::UpdateLate();
    // The base update may already have closed the behaviour, so IsOpen is asked after it.
    if (IsOpen() && UnitHasBetter())
        Finish();
}

void bhvIDLE_SMART::UpdateBackground()
{
    bhvSMART::UpdateBackground();
    if (IsOpen() && UnitHasBetter())
        Finish();
}
