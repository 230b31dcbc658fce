/*
 * Turns a shoot request into a strike choice request, then either asks whether a candidate exists
 * or chooses a strike and starts it. Both entry points build the request through aiChoiceOfShoot,
 * so they fail alike when the unit has no enemy.
 */
#include "engine/ai/ai_shoot_choice.h"

#include <utility>

#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_strike_choice.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_weapon_user.h"
#include "engine/ai/ai_wpn_user_base.h"

bool aiChoiceOfShoot(aiUNIT& unit, const aiSHOOT_REQUEST& shoot, aiCHOICE_REQUEST& out)
{
    const aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    if (!tracker || !tracker->GetEnemy())
        return false;
    // Reset only once an enemy is known: on a false return the caller's request is left as it was.
    out = aiCHOICE_REQUEST();
    out.targetKind = 1;
    out.flags = aiCHOICE_REQUEST::CHECK_PATHS | aiCHOICE_REQUEST::REPORT_BLOCKED | aiCHOICE_REQUEST::CHECK_SPARSE |
                aiCHOICE_REQUEST::CHECK_AIMING;
    if (unit.GetState().motionFlags & aiMOTION_ON_PATH)
        out.flags |= aiCHOICE_REQUEST::NO_STAY_ONLY;
    out.allowMoving = true;
    aiSTRIKE_SITUATION situation;
    situation.grenade = shoot.grenade ? aiTRI_ALLOWED : aiTRI_FORBIDDEN;
    if (shoot.coverMode == 2)
        situation.covered = aiTRI_REQUIRED;
    if (shoot.blindMode == 2)
        situation.blind = aiTRI_REQUIRED;
    if (shoot.turretMode == 2)
        situation.turret = aiTRI_REQUIRED;
    // Needs the modes set above; the finished tags are then moved out of the local situation.
    situation.BuildTags();
    out.tags = std::move(situation.tags);
    return true;
}

bool aiShootHasStrike(aiUNIT& unit, const aiSHOOT_REQUEST& shoot)
{
    aiCHOICE_REQUEST request;
    if (!aiChoiceOfShoot(unit, shoot, request))
        return false;
    // Without its direct-fire part the request asks whether a strike suits
    // the situation at all: the unit turns to aim once it takes one.
    if (!shoot.directFire)
        request.flags &= ~aiCHOICE_REQUEST::CHECK_AIMING;
    return aiHasCandidates(unit, request);
}

bool aiShootStartStrike(aiUNIT& unit, const aiSHOOT_REQUEST& shoot)
{
    aiCHOICE_REQUEST request;
    // The aim check stays on here whatever directFire says, so this can fail just after
    // aiShootHasStrike answered true.
    if (!aiChoiceOfShoot(unit, shoot, request) || !aiChooseStrike(unit, request))
        return false;
    aiWEAPON_USER& user = unit.GetWeaponUser();
    aiSTRIKE_REQUEST strike;
    // Read after aiChooseStrike, which leaves its choice as the user's selected slot.
    strike.slot = user.GetSelectedSlot();
    uint32_t strikeFlags = 0;
    return user.StartStrike(strike, strikeFlags);
}
