/*
 * Picks one body reaction when the parameters arrive and carries it through the frames until it is
 * done. ApplyParams creates the reaction, PoseStep starts it, Tick advances it and UpdateLate
 * finishes the behaviour after it. The grenade must be stored before the reaction is chosen,
 * because the escape search measures from it.
 */
#include "engine/aibhv/ai_bhv_avoid_grenade.h"

#include "engine/actor/ia_actor.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_rand.h"

namespace {

// A delay at most this has run out.
constexpr float kGrenadeDelayOut = 1e-6f;
// The roll-and-wait thresholds of the draw.
constexpr float kGrenadeBothRolls = 0.5f;
// The draw lies in [0, 1), so -1 is never above it and 1.5 always is: a roll allowed alone is
// certain, through the same comparison as the mixed case.
constexpr float kGrenadeOnlyRollAway = -1.0f;
constexpr float kGrenadeOnlyRollAndWait = 1.5f;

}   // namespace

bhvPARAMS& aiAVOID_GRENADE::GetDefaultParams()
{
    static bhvAV_GRENADE_PARAMS params;
    params = bhvAV_GRENADE_PARAMS();
    return params;
}

void aiAVOID_GRENADE::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    const auto* grenade = dynamic_cast<const bhvAV_GRENADE_PARAMS*>(&params);
    const bhvAV_GRENADE_PARAMS defaults;
    const bhvAV_GRENADE_PARAMS& own = grenade ? *grenade : defaults;
    m_grenade = own.grenade;
    const iaIACTOR* object = m_grenade.Get();
    // The id is kept beside the weak reference so that TopSignalI can match the removal without
    // the object.
    m_grenadeId = object ? object->GetHandle() : -1;
    m_delay = own.delay;
    m_reaction = ChooseReaction(own.reactions);
    if (aiUNIT* unit = GetOwner())
        unit->GetState().flags &= ~aiFLAG2_GRENADE_AVOIDANCE;
}

std::unique_ptr<aiAVOID_REACTION> aiAVOID_GRENADE::ChooseReaction(const bhvAVOID_REACTIONS& flags)
{
    m3dV point;
    // The search is skipped when no roll is allowed. No roll word and no free escape point both
    // end in the fall, whatever the other flags say.
    if ((flags.rollAway || flags.rollAwayAndWait) && FindEscapePoint(point)) {
        const float r = Draw();
        const float x = flags.rollAway && flags.rollAwayAndWait ? kGrenadeBothRolls
                        : flags.rollAway                        ? kGrenadeOnlyRollAway
                                                                : kGrenadeOnlyRollAndWait;
        // With both rolls allowed a draw of 0.3 gives roll and wait, since 0.5 > 0.3; a draw of
        // 0.5 or more gives roll away.
        if (x > r)
            return std::make_unique<aiREACTION_ROLL_AND_WAIT>(GetOwner(), point);
        return std::make_unique<aiREACTION_ROLL_AWAY>(GetOwner(), point);
    }
    return std::make_unique<aiREACTION_FALL_DOWN>(GetOwner());
}

bool aiAVOID_GRENADE::FindEscapePoint(m3dV& out)
{
    const aiUNIT* unit = GetOwner();
    m3dV grenade;
    if (!unit || !aiDangerCentre(m_grenade.Get(), grenade))
        return false;
    const aiSTATE& state = unit->GetState();
    return bhvFindEscapePoint(
        grenade, state.position, state.up,
        [this](const m3dV& from, const m3dV& to) { return EscapeRayBlocked(from, to); }, out);
}

float aiAVOID_GRENADE::Draw() { return m3dGlobalRand().NextFloat(); }

bool aiAVOID_GRENADE::EscapeRayBlocked(const m3dV& from, const m3dV& to) const
{
    const aiUNIT* unit = GetOwner();
    return !unit || bhvEscapeRayBlocked(*unit, from, to);
}

void aiAVOID_GRENADE::OnEnded()
{
    // Stop sends "impact_end" to the body, even for a reaction still waiting for its delay. One
    // that is done has sent it already.
    if (m_reaction && !m_reaction->IsDone())
        m_reaction->Stop();
    if (aiUNIT* unit = GetOwner())
        unit->GetState().flags |= aiFLAG2_GRENADE_AVOIDANCE;
    Complete();
}

void aiAVOID_GRENADE::UpdateLate()
{
    bhvSIMPLE::UpdateLate();
    if (m_reaction && m_reaction->IsDone())
        Finish();
}

void aiAVOID_GRENADE::Tick(float dt)
{
    m_delay = m_delay > dt ? m_delay - dt : 0.0f;
    // Update does nothing before Start, so the delay takes no time from the reaction.
    if (m_reaction)
        m_reaction->Update(dt);
}

void aiAVOID_GRENADE::TopSignalI(int32_t value)
{
    // Stopping marks the reaction done, so the next UpdateLate finishes the behaviour. A reaction
    // stopped during the delay never starts, as MayStart refuses a done one.
    if (value == m_grenadeId && m_reaction)
        m_reaction->Stop();
}

void aiAVOID_GRENADE::PoseStep()
{
    // Called again at each pose step after the delay; Start itself lets only the first call act.
    if (m_delay <= kGrenadeDelayOut && m_reaction)
        m_reaction->Start();
}
