/*
 * Runs a cover behaviour that holds a fixed set of strikes back from its start to its end and may
 * turn an aimed shot into a teaching aim. ApplyParams and OnEnded bracket the strikes through
 * m_strikesHeld, and Tick ends the behaviour when the unit's motion flag goes. ShootStep picks
 * between the bare aiming part and the engine step followed by ActionTrigger.
 */
#include "game/ai/dro_bhv_teach_ho.h"

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_simple.h"
#include "game/ai/dro_ai_desc.h"
#include "game/ai/dro_ai_unit.h"

namespace {

bhvBASE* MakeTeachHo(aiUNIT* unit) { return bhvMake<droBHV_TEACH_HO>(unit); }

}   // namespace

bool droIsGameUnitClass(const aiUNIT& unit)
{
    const dsCLASS_MASK& game = droAI_DESC::ClassMask();
    // With an empty game mask no unit counts as a game unit, so the answer does not hang on how
    // Includes treats an empty mask.
    if (game.IsEmpty())
        return false;
    dsCLASS_MASK mask;
    unit.GetClassMask(mask);
    return mask.Includes(game) != 0;
}

void droBHV_TEACH_HO::ApplyParams(const bhvPARAMS& params)
{
    bhvHO::ApplyParams(params);
    aiUNIT* unit = GetOwner();
    if (!unit || !droIsGameUnitClass(*unit))
        return;
    for (const char* strike : droTEACH_HO_STRIKES)
        unit->DisableStrike(strike);
    // Set only after the strikes were really disabled, so OnEnded enables nothing on a unit that
    // was turned away above.
    m_strikesHeld = true;
}

void droBHV_TEACH_HO::OnEnded()
{
    if (aiUNIT* unit = GetOwner(); unit && m_strikesHeld) {
        m_strikesHeld = false;
        for (const char* strike : droTEACH_HO_STRIKES)
            unit->EnableStrike(strike);
        // The teaching aim's look goes with the behaviour.
        if (auto* game = dynamic_cast<droAI_UNIT*>(unit)) {
            game->GetMotion().lookAtActive = false;
            game->GetMotion().stateLabel = dsSTRING();
        }
    }
    bhvHO::OnEnded();
}

void droBHV_TEACH_HO::Tick(float dt)
{
    bhvHO::Tick(dt);
    // Runs after the engine step, so the copy holds the value that step has just left in timer 0.
    SetHoldTimer(1, HoldTimer(0));
    const auto* unit = dynamic_cast<const droAI_UNIT*>(GetOwner());
    if (IsOpen() && (!unit || !(unit->GetMotion().flags & droMOTION_TEACH_HO))) {
        Finish();
        flags |= bhvCANCELLED;
    }
}

bool droBHV_TEACH_HO::StrikeRunning() const
{
    const aiUNIT* unit = GetOwner();
    return unit && unit->GetWeaponUser().CurrentStrikeName().IsValid();
}

void droBHV_TEACH_HO::ShootStep()
{
    if (StrikeRunning()) {
        AimPartStep();
        return;
    }
    bhvHO::ShootStep();
    // The engine step may have closed the behaviour or changed its state, so both are read again
    // before the trigger.
    if (IsOpen() && State() == AIMED_SHOOT && ActionTrigger(State()))
        ++m_teachAims;
}

bool droBHV_TEACH_HO::IsAttackReady()
{
    if (!ShotGate())
        return false;
    return bhvWeaponUserOf(*this).MayStartShot();
}

bool droBHV_TEACH_HO::ActionTrigger(int32_t mode)
{
    auto* unit = dynamic_cast<droAI_UNIT*>(GetOwner());
    if (!unit || !(unit->GetMotion().flags & droMOTION_TEACH_HO) || mode != AIMED_SHOOT)
        return false;
    if (!(flags & bhvSHOOT_ALLOWED) || !IsAttackReady() || StrikeRunning() || !droIsGameUnitClass(*unit))
        return false;
    droAI_MANIP& manip = unit->GetManip();
    if (!manip.CanStart() || manip.AnyCandidateReady())
        return false;
    return manip.Teach();
}

bool droRegisterTeachHoBehaviour() { return bhvRegisterBuiltIn(droBHV_TEACH_HO_KIND, "droBHV_TEACH_HO", &MakeTeachHo); }
