/*
 * Takes a dead unit from its death event to its corpse. ApplyParams draws the fade times and
 * copies the death record, Activate passes that record to a replaceable sender, and Update waits
 * for the body's "ragdoll" flag before the unit's death handler is told to finish. The dead bit of
 * the aim word is cleared at the start and raised only after both Activate and the start of the
 * corpse.
 */
#include "engine/aibhv/ai_bhv_dead.h"

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"

namespace {

// "hit__death" without a record: the body's hit states take only their own.
bool SendDeathEventWithoutRecord(aiUNIT& unit, const aiDEATH_RECORD& record)
{
    (void)record;
    aiBODY* body = unit.GetBody();
    return body && body->SendEvent(dsSTRID("hit__death"));
}

bhvDEATH_EVENT_SENDER gDeathEventSender = &SendDeathEventWithoutRecord;

}   // namespace

void bhvSetDeathEventSender(bhvDEATH_EVENT_SENDER sender)
{
    // Null puts the default back, so the pointer is never null and Activate can call it untested.
    gDeathEventSender = sender ? sender : &SendDeathEventWithoutRecord;
}

bhvPARAMS& bhvDEAD_BHV::GetDefaultParams()
{
    static bhvDEAD_PARAMS params;
    params = bhvDEAD_PARAMS();
    return params;
}

void bhvDEAD_BHV::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    aiUNIT* unit = GetOwner();
    if (unit)
        if (objINSTANCE* instance = unit->GetInstance())
            m_scale = instance->GetScale();
    const auto* dead = dynamic_cast<const bhvDEAD_PARAMS*>(&params);
    const bhvDEAD_PARAMS defaults;
    const bhvDEAD_PARAMS& values = dead ? *dead : defaults;
    m3dRAND& random = m3dSharedRand();
    m_beforeFade = random.NextFloatRange(values.minBeforeFade, values.maxBeforeFade);
    m_fadeDuration = random.NextFloatRange(values.minFade, values.maxFade);
    m_fade = m_fadeDuration;
    // The caller's record lives only for the call: the behaviour keeps a copy.
    m_death = dsSHARED_PTR<aiDEATH_RECORD>();
    // Parameters of another type or without a record leave m_death empty, and Activate then sends
    // no event.
    if (dead && dead->death)
        m_death = dsSHARED_PTR<aiDEATH_RECORD>(new aiDEATH_RECORD(*dead->death));
    if (unit)
        unit->GetState().aimWord &= ~aiAIMWORD_DEAD;
}

void bhvDEAD_BHV::Activate()
{
    DropMoveRequest(*this);
    aiUNIT* unit = GetOwner();
    if (!unit)
        return;
    if (unit->hoAgent)
        unit->hoAgent->UpdateHideout();
    // Set before the early return: a death that sends no event must still let Update raise the
    // dead bit.
    m_activated = true;
    if ((unit->GetState().conditionFlags & aiFLAG_NO_DEATH_EVENT) || !m_death)
        return;
    gDeathEventSender(*unit, *m_death);
}

void bhvDEAD_BHV::Update()
{
    bhvSIMPLE::Update();
    aiUNIT* unit = GetOwner();
    if (!unit)
        return;
    if (!m_corpseStarted) {
        const aiBODY* body = unit->GetBody();
        // Until the flag shows, each update ends here. A unit without a body waits as well, until
        // Finish starts the corpse.
        if (!body || !body->HasStateFlag(dsSTRID("ragdoll")))
            return;
        StartCorpse();
    }
    if (m_activated)
        unit->GetState().aimWord |= aiAIMWORD_DEAD;
}

void bhvDEAD_BHV::Finish()
{
    bhvSIMPLE::Finish();
    // A behaviour ended before the ragdoll came still has to tell the death handler; one whose
    // corpse has started must not tell it twice.
    if (!m_corpseStarted)
        StartCorpse();
}

void bhvDEAD_BHV::Tick(float dt)
{
    m_beforeFade = m_beforeFade > dt ? m_beforeFade - dt : 0.0f;
    m_fade = m_fade > dt ? m_fade - dt : 0.0f;
}

void bhvDEAD_BHV::StartCorpse()
{
    // Set before the handler is called, so that a Finish coming back from it would not start the
    // corpse again.
    m_corpseStarted = true;
    if (aiUNIT* unit = GetOwner())
        if (aiDEATH_HANDLER_BASE* handler = unit->GetDeathHandler())
            handler->Finish();
}
