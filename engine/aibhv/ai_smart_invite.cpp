/*
 * Sends units of one team to the slots of a smart object in two phases. The first only reads: it
 * gathers candidates, counts players as extra takers and picks the nearest unit for each slot by
 * navigation path. The second sets a request on each chosen unit's stack, and starts only once
 * units and takers together cover the slots. The chosen list runs parallel to the slots, so its
 * index i is also the slot index.
 */
#include "engine/aibhv/ai_smart_invite.h"

#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_smart.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_query.h"
#include "engine/nav/nav_system.h"

namespace {

// The way of the unit from where it stands to the node nearest the point,
// in its navigation system; 0 when that is the node nearest the unit.
float InviteWayLength(aiUNIT& unit, const m3dV& point)
{
    aiNAV_AGENT* agent = unit.navAgent.get();
    navSYSTEM* system = agent ? agent->System() : nullptr;
    const int16_t target = system ? agent->FindNearestNode(&point) : int16_t(-1);
    const int16_t start = system ? agent->FindNearestNode() : int16_t(-1);
    // An agent, a system and a near node at both ends are all required; a lack of one gives the
    // no-way length, which the caller never picks.
    if (target < 0 || start < 0)
        return aiINVITE_NO_WAY;
    if (target == start)
        return 0.0f;
    const m3dV from = unit.GetPosition();
    m3dMATR matrix;
    matrix.SetTranslation(from.x, from.y, from.z);
    navQUERY query(agent);
    query.startMatrixSource = &matrix;
    query.targetNodeId = target;
    navPATH way;
    if (!query.FindPath(*system, way) || way.IsEmpty())
        return aiINVITE_NO_WAY;
    // The path leaves its start out: the step to its first point first.
    m3dV first;
    way.GetCenterAt(0, first);
    // With the first path point 3 units away and 10 units of path behind it, the result is 13.
    return (first - from).Length() + way.Length(0, nullptr);
}

}   // namespace

bool aiInviteToSmartObject(const aiUNIT& inviter, const dsSHARED_PTR<smtOBJ>& smt, const dsVECTOR<smtENTRY_ID>& slots,
                           dsSTRID team, bool useUnits, bool usePlayers)
{
    aiSYSTEM* system = aiGetSystem();
    if (!system || !smt || !smt->IsValid())
        return false;
    const aiTARGET_REGISTRY& registry = system->GetTargets();
    dsVECTOR<aiUNIT*> candidates;
    for (int32_t i = 0; useUnits && i < registry.AgentCount(); ++i) {
        const aiTARGET* target = registry.Agent(i);
        auto* unit = target && target->IsValid() ? dynamic_cast<aiUNIT*>(target->GetObject()) : nullptr;
        if (unit && unit != &inviter && unit->IsLive() && target->GetTeam() == team)
            candidates.Push(unit);
    }
    int32_t takers = 0;
    // Players only fill the gap the units leave. With 3 slots, 1 candidate and 4 valid players,
    // takers stops at 2 and one slot is left for a unit.
    if (usePlayers && team == aiTeamPlayersId())
        for (const aiTARGET* player : registry.GetPlayerTargets())
            if (player && player->IsValid() && candidates.Count() + takers < slots.Count())
                ++takers;
    // An empty slot list passes this test and the later one, so the call answers true without
    // setting a request.
    if (candidates.Count() + takers < slots.Count())
        return false;

    // The slots in order, each to the nearest candidate by way.
    dsVECTOR<aiUNIT*> chosen;
    for (int32_t s = 0; s < slots.Count() && chosen.Count() + takers < slots.Count(); ++s) {
        gsOBJ_PATH placement;
        m3dV at;
        // Leaves the loop instead of skipping the slot: a skipped slot would shift the later units
        // against their slots in the second phase.
        if (!smt->GetPlacement(slots[s], placement) || !placement.GetPosition(at))
            break;
        int32_t best = -1;
        float bestLength = aiINVITE_NO_WAY;
        for (int32_t c = 0; c < candidates.Count(); ++c) {
            if (!candidates[c])
                continue;
            const float length = InviteWayLength(*candidates[c], at);
            // The strict comparison keeps the earlier candidate on a tie, and a candidate without
            // a way never becomes the best, since bestLength starts at that same value.
            if (length < bestLength) {
                bestLength = length;
                best = c;
            }
            if (length <= 0.0f)
                break;
        }
        if (best < 0 || bestLength > aiINVITE_LONGEST)
            break;
        chosen.Push(candidates[best]);
        // The place is emptied, not removed, so a unit cannot be chosen for two slots; the loop
        // above skips such places.
        candidates[best] = nullptr;
    }
    if (chosen.Count() + takers < slots.Count())
        return false;

    const dsSTRING name = dsStrFormat("@invited_by_%s@", inviter.GetName().CStr());
    for (int32_t i = 0; i < chosen.Count(); ++i) {
        bhvSMART_PARAMS params;
        params.smt = smt;
        params.entry = slots[i];
        base_stack* stack = chosen[i]->GetSubsystems().best.Get();
        if (!stack || !stack->SetByParams(params, name.CStr()))
            return false;
    }
    return true;
}
