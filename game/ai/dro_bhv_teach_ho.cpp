#include "game/ai/dro_bhv_teach_ho.h"

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_unit.h"
#include "game/ai/dro_ai_desc.h"
#include "game/ai/dro_ai_unit.h"

namespace {

bhvBASE* MakeTeachHo(aiUNIT* unit) { return bhvMake<droBHV_TEACH_HO>(unit); }

}   // namespace

bool droIsGameUnitClass(const aiUNIT& unit)
{
    const dsCLASS_MASK& game = droAI_DESC::ClassMask();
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
    m_strikesHeld = true;
}

void droBHV_TEACH_HO::OnEnded()
{
    if (aiUNIT* unit = GetOwner(); unit && m_strikesHeld) {
        m_strikesHeld = false;
        for (const char* strike : droTEACH_HO_STRIKES)
            unit->EnableStrike(strike);
    }
    bhvHO::OnEnded();
}

void droBHV_TEACH_HO::Tick(float dt)
{
    bhvHO::Tick(dt);
    const auto* unit = dynamic_cast<const droAI_UNIT*>(GetOwner());
    if (IsOpen() && (!unit || !(unit->GetMotion().flags & droMOTION_TEACH_HO))) {
        Finish();
        flags |= bhvCANCELLED;
    }
}

bool droRegisterTeachHoBehaviour() { return bhvRegisterBuiltIn(droBHV_TEACH_HO_KIND, "droBHV_TEACH_HO", &MakeTeachHo); }
