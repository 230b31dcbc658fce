/*
 * Switches the unit's optimisation off in ApplyParams and settles it again in Finish; everything
 * between is the simple layer's work.
 */
#include "engine/aibhv/ai_bhv_flank.h"

#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_unit.h"

bhvPARAMS& bhvFLANK::GetDefaultParams()
{
    static bhvFLANK_PARAMS params;
    params = bhvFLANK_PARAMS();
    return params;
}

void bhvFLANK::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    flags |= bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT;
    if (aiUNIT* unit = GetOwner()) {
        aiSTATE& state = unit->GetState();
        state.flags &= ~aiFLAG2_OPTIMIZABLE;
        state.aimWord &= ~aiAIMWORD_SIMPLE;
    }
}

void bhvFLANK::Finish()
{
    if (aiUNIT* unit = GetOwner()) {
        const aiBRAIN_DESC* desc = unit->GetBrainDesc();
        // A unit without a brain descriptor counts as not optimisable, so the bit is then cleared
        // rather than left as it was.
        const bool optimizable = desc && desc->abilities.abilOptimizable;
        aiSTATE& state = unit->GetState();
        state.flags = optimizable ? state.flags | aiFLAG2_OPTIMIZABLE : state.flags & ~aiFLAG2_OPTIMIZABLE;
    }
    bhvSIMPLE::Finish();
}
