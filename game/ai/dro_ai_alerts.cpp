// The game's alerts: the gravity-link alert over the engine's.
#include "game/ai/dro_ai_alerts.h"

#include <cstring>

#include "engine/actor/ia_actor.h"
#include "game/ai/dro_ai_desc.h"

// Adds one more alert kind to the engine's full set by keeping its on/off state in m_gravlink,
// outside the engine's own record of kinds. The overrides answer for that kind themselves and hand
// the rest to aiISA_FULL, and a raised alert goes out through the engine's Raise. The factories
// build a unit's alerts and replay the class's switches through SetParam.
void droISA::OnFurtherKind(uint32_t kind, const m3dV& point)
{
    if (kind != droALERT_GRAVLINK || !m_gravlink)
        return;
    aiALERT alert;
    alert.kind = droALERT_GRAVLINK;
    alert.point = point;
    alert.text = dsSTRING("GRAVLINK");
    alert.notifyTeam = true;
    alert.randomDelay = false;
    Raise(alert);
}

void droISA::SetEnabled(uint32_t kind, bool on)
{
    // The kind is compared whole, so a mask of several bits goes to the engine and leaves
    // m_gravlink as it was.
    if (kind == droALERT_GRAVLINK)
        m_gravlink = on;
    else
        aiISA_FULL::SetEnabled(kind, on);
}

bool droISA::IsEnabled(uint32_t kind) const
{
    return kind == droALERT_GRAVLINK ? m_gravlink : aiISA_FULL::IsEnabled(kind);
}

bool droISA::SetParam(const char* name, float value)
{
    if (!name)
        return false;
    if (!std::strcmp(name, "enableAlert_GRAVLINK")) {
        m_gravlink = value > 0.5f;
        return true;
    }
    // There is no return here: the engine must see this key too, to set its own kinds. The test is
    // strict, so 0.5 switches off and 0.51 on.
    if (!std::strcmp(name, "enableAllAlerts"))
        m_gravlink = value > 0.5f;
    return aiISA_FULL::SetParam(name, value);
}

dsSTRING droDescribeAlertKinds(const aiISA& alerts)
{
    struct KIND {
        uint32_t bit;
        const char* name;
    };
    static constexpr KIND kKinds[] = {{aiALERT_SEE, "SEE"},           {aiALERT_HEAR, "HEAR"},
                                      {aiALERT_DAMAGE, "DAMAGE"},     {aiALERT_PHYS_OBJ, "PHYS_OBJ"},
                                      {aiALERT_INTEROP, "INTEROP"},   {aiALERT_SCRIPT, "SCRIPT"},
                                      {droALERT_GRAVLINK, "GRAVLINK"}};
    dsSTRING text;
    for (const KIND& k : kKinds) {
        if (!alerts.IsEnabled(k.bit))
            continue;
        if (!text.IsEmpty())
            text += " ";
        text += k.name;
    }
    return text;
}

std::unique_ptr<droISA> droMakeGameAlerts(const droAI_DESC* desc, aiUNIT* owner)
{
    auto alerts = std::make_unique<droISA>(owner);
    // Later switches win: "enableAllAlerts" 0 followed by "enableAlert_GRAVLINK" 1 leaves GRAVLINK
    // on, the reverse order leaves it off.
    if (desc)
        for (const droALERT_SWITCH& s : desc->alertSwitches)
            alerts->SetParam(s.key.CStr(), s.value);
    return alerts;
}

std::unique_ptr<aiISA> droMakeClassAlerts(const droAI_DESC& desc, aiUNIT* owner)
{
    const int32_t kind = desc.GetKind(aiSUB_ISA);
    if (kind == aiKIND_NULL)
        return std::make_unique<aiISA>(owner);
    if (kind == aiKIND_FULL)
        return droMakeGameAlerts(&desc, owner);
    return nullptr;
}
