/*
 * Turns a route through zero-gravity hideouts into a list of jumps and plays that list on the
 * unit's body. ApplyParams builds and shortens the list and hands it to TakeJumps; after that
 * UpdateLate runs JumpStep, which sends a jump or a plan of several, waits for the body to take it
 * and land, and then moves m_next on. The event choice, the plan, the notices and the resume index
 * are worked out by code that touches no unit. With an empty list the behaviour runs as a plain
 * bhvPATH.
 */
#include "game/ai/dro_bhv_zero_path.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_ho.h"
#include "engine/ds/ds_data.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/nav/nav_manager.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/ai/dro_ai_unit.h"
#include "game/ai/dro_bhv_major_path.h"
#include "game/ai/dro_bhv_zero_ho.h"
#include "game/ai/dro_bhv_zero_shoot.h"
#include "game/ai/dro_ho_user.h"
#include "game/cover/dro_plr_ctrl_ho.h"
#include "game/cover/dro_wln_ho_jump.h"

namespace {

bhvBASE* MakeZeroPath(aiUNIT* unit) { return bhvMake<droBHV_ZERO_PATH>(unit); }

bool ZeroPathBodyHas(aiUNIT& unit, const aiBODY_FLAG& flag)
{
    const aiBODY* body = unit.GetBody();
    return body && body->HasStateFlag(flag);
}

// The untyped owner is read as an iaIACTOR before dynamic_cast looks for a unit, so the pointer
// handed in must have been made from that base. Without a unit, a current zero path or an argument
// the probability stays as it was.
void ZeroPathSetFlyShootProb(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller, (void)result;
    aiUNIT* unit = owner ? dynamic_cast<aiUNIT*>(static_cast<iaIACTOR*>(owner)) : nullptr;
    droBHV_ZERO_PATH* path = unit ? droCurrentZeroPath(*unit) : nullptr;
    if (path && count >= 1 && arguments)
        path->SetFlyShootProb(arguments[0].AsFloat());
}

}   // namespace

// Maps the body's state and the kind of jump to one event. On the wall with wallJump set, a zero
// jump gives LEAVE_WALL and any other gives JUMP; off the wall a zero jump gives ENTER_WALL and
// any other GRAPPLER. On the wall with only grapplerJump set, the answer is GRAPPLER for either
// kind.
droJUMP_EVENT droChooseJumpEvent(const droJUMP_BODY& body, bool zeroJump)
{
    if (body.onWall && !body.wallJump && !body.grapplerJump)
        return droJUMP_EVENT::WAIT;
    const bool grapplerNeeded = body.onWall && body.grapplerJump && !body.wallJump;
    const bool wallInvolved = body.onWall || zeroJump;
    if (!wallInvolved || grapplerNeeded)
        return droJUMP_EVENT::GRAPPLER;
    // Reached without a zero jump only by a body on the wall that has wallJump set, as the tests
    // above have taken the other cases.
    if (!zeroJump)
        return droJUMP_EVENT::JUMP;
    return body.onWall ? droJUMP_EVENT::LEAVE_WALL : droJUMP_EVENT::ENTER_WALL;
}

// WAIT has no event name, so a caller must deal with it before it makes a string id from the
// result; JumpStep and SendPlan both return first.
const char* droJumpEventName(droJUMP_EVENT event)
{
    switch (event) {
    case droJUMP_EVENT::WAIT: return nullptr;
    case droJUMP_EVENT::GRAPPLER: return "wln_ho__try_jump_grappler";
    case droJUMP_EVENT::JUMP: return "wln_ho__jump";
    case droJUMP_EVENT::LEAVE_WALL: return "wln_ho__jump_leave_wln";
    case droJUMP_EVENT::ENTER_WALL: return "wln_ho__jump_enter_wln";
    case droJUMP_EVENT::REPLACE_LIST: return "wln_ho__jump_replace_list";
    }
    return nullptr;
}

// Moves the option bits of the unit's path word to their place in the path flags: a set bit n
// inside the mask becomes bit n + 10. ApplyParams also passes the whole mask through here to get
// the bits to clear.
uint32_t droZeroPathOptionFlags(uint32_t pathWord) { return (pathWord & droZPATH_OPTION_BITS) << 10; }

// Gathers the jumps that can be sent to the body as one list. Take jumps 3 to 4, 4 to 5 and 5 to
// 9, with spots 3, 4 and 5 on surface 2 and spot 9 on surface 6. If the body needs no grappler,
// the plan is JUMP with count 2 and targets 4 and 5, and the last jump is left for the next plan.
// A first index outside the list gives a plan without jumps.
droJUMP_PLAN droPlanJumps(const droHO_ZERO_GRAPH& graph, const std::vector<droZERO_JUMP>& jumps, int32_t first,
                          const droJUMP_BODY& body, bool inFlight)
{
    droJUMP_PLAN plan;
    if (first < 0 || first >= int32_t(jumps.size()))
        return plan;
    // Two spots with a negative surface are not taken to share one, hence the test before the
    // comparison.
    const auto alongSurface = [&graph](const droZERO_JUMP& jump) {
        const droHO_WAYPOINT* from = graph.At(jump.from);
        const droHO_WAYPOINT* to = graph.At(jump.to);
        return jump.kind != droJUMP_KIND::GRAPPLER && from && to && from->surface >= 0 && from->surface == to->surface;
    };
    const droZERO_JUMP& lead = jumps[size_t(first)];
    plan.event = droChooseJumpEvent(body, lead.kind != droJUMP_KIND::GRAPPLER);
    if (plan.event == droJUMP_EVENT::WAIT)
        return plan;
    // A lead that stays on one surface neither leaves nor enters a wall, so it becomes a plain
    // jump and the plan is not marked as a flight.
    if (plan.event != droJUMP_EVENT::GRAPPLER && alongSurface(lead))
        plan.event = droJUMP_EVENT::JUMP;
    plan.count = 1;
    plan.targets.push_back(lead.to);
    // A grapple jump, or one that needs the grappler, goes alone.
    const bool alone = lead.kind == droJUMP_KIND::GRAPPLER || plan.event == droJUMP_EVENT::GRAPPLER;
    if (!alone) {
        for (size_t i = size_t(first) + 1; i < jumps.size() && alongSurface(jumps[i]); ++i) {
            // The count rises even when the target is skipped as the same point. It says how far
            // m_next moves after landing, so it can be larger than the number of targets.
            ++plan.count;
            const droHO_WAYPOINT* last = graph.At(plan.targets.back());
            const droHO_WAYPOINT* next = graph.At(jumps[i].to);
            if (last && next && (next->point - last->point).LengthSq() < droHO_SAME_POINT * droHO_SAME_POINT)
                continue;
            plan.targets.push_back(jumps[i].to);
        }
    }
    // Worked out before the event may turn into REPLACE_LIST, so a replaced list still tells
    // whether the unit must be marked as in flight.
    plan.flight = plan.event == droJUMP_EVENT::LEAVE_WALL || plan.event == droJUMP_EVENT::ENTER_WALL;
    if (inFlight && !alone)
        plan.event = droJUMP_EVENT::REPLACE_LIST;
    return plan;
}

float droClampFlyShootProb(float prob)
{
    if (!(prob > 0.0f))
        return 0.0f;   // NaN too
    return prob > 1.0f ? 1.0f : prob;
}

// The comparison is strict, so a probability of 0 fails even for a draw of 0.
bool droFlyShootHits(float draw, float prob)
{
    // The generator's draw may be exactly 1: a certain shot stays certain.
    return prob >= 1.0f || draw < prob;
}

const char* droZeroPathNoticeName(droZPATH_NOTICE notice)
{
    switch (notice) {
    case droZPATH_NOTICE::FLY_TO_MELEE: return "FlyToMelee";
    case droZPATH_NOTICE::FORGET_FLY_TO_MELEE: return "ForgetFlyToMelee";
    case droZPATH_NOTICE::MELEE: return "Melee";
    case droZPATH_NOTICE::FLY_TO_ENEMY: return "FlyToEnemy";
    case droZPATH_NOTICE::REACH_ENEMY: return "ReachEnemy";
    case droZPATH_NOTICE::COUNT: break;
    }
    return "";
}

// Moves the notices on from the flags of the jump being flown; it is called again on each running
// step, so repeating a call must not repeat a notice. For a melee point FLY_TO_MELEE becomes
// PENDING and MELEE becomes ARMED; Fire sends the first, Landed makes the second PENDING, and the
// next Fire sends it. The result is true when a melee plan flies a jump without the melee flag,
// and tells the caller to drop the in-use mark.
bool droZPATH_NOTICES::Observe(uint32_t pointFlags)
{
    bool clearInUse = false;
    if (planMelee) {
        if ((pointFlags & droJUMP_POINT_MELEE) && (pointFlags & droJUMP_POINT_FORGET)) {
            // Forgetting is announced only if the flight to melee was announced before; otherwise
            // both melee notices are dropped silently. Going back to IDLE lets a later melee point
            // announce itself again.
            if (At(droZPATH_NOTICE::FLY_TO_MELEE) == droNOTICE_STATE::FIRED)
                At(droZPATH_NOTICE::FORGET_FLY_TO_MELEE) = droNOTICE_STATE::PENDING;
            At(droZPATH_NOTICE::FLY_TO_MELEE) = droNOTICE_STATE::IDLE;
            At(droZPATH_NOTICE::MELEE) = droNOTICE_STATE::IDLE;
        } else if (pointFlags & droJUMP_POINT_MELEE) {
            // A FIRED notice is left alone, or the next running step of the same flight would send
            // it once more.
            if (At(droZPATH_NOTICE::FLY_TO_MELEE) != droNOTICE_STATE::FIRED) {
                At(droZPATH_NOTICE::FLY_TO_MELEE) = droNOTICE_STATE::PENDING;
                At(droZPATH_NOTICE::FORGET_FLY_TO_MELEE) = droNOTICE_STATE::IDLE;
            }
            if (At(droZPATH_NOTICE::MELEE) == droNOTICE_STATE::IDLE)
                At(droZPATH_NOTICE::MELEE) = droNOTICE_STATE::ARMED;
        } else {
            if (At(droZPATH_NOTICE::MELEE) == droNOTICE_STATE::ARMED)
                At(droZPATH_NOTICE::MELEE) = droNOTICE_STATE::PENDING;
            clearInUse = true;
        }
    }
    if (planEnemy) {
        // The enemy pair works like the melee pair but has no forget case: once armed, REACH_ENEMY
        // falls due on landing or on a jump without the enemy flag.
        if (pointFlags & droJUMP_POINT_ENEMY) {
            if (At(droZPATH_NOTICE::FLY_TO_ENEMY) != droNOTICE_STATE::FIRED)
                At(droZPATH_NOTICE::FLY_TO_ENEMY) = droNOTICE_STATE::PENDING;
            if (At(droZPATH_NOTICE::REACH_ENEMY) == droNOTICE_STATE::IDLE)
                At(droZPATH_NOTICE::REACH_ENEMY) = droNOTICE_STATE::ARMED;
        } else if (At(droZPATH_NOTICE::REACH_ENEMY) == droNOTICE_STATE::ARMED) {
            At(droZPATH_NOTICE::REACH_ENEMY) = droNOTICE_STATE::PENDING;
        }
    }
    return clearInUse;
}

void droZPATH_NOTICES::Landed()
{
    // Only ARMED notices fall due, so a landing with no observed flight before it sends nothing,
    // and later idle steps do not send them again.
    for (droZPATH_NOTICE notice : {droZPATH_NOTICE::MELEE, droZPATH_NOTICE::REACH_ENEMY})
        if (At(notice) == droNOTICE_STATE::ARMED)
            At(notice) = droNOTICE_STATE::PENDING;
}

int32_t droZPATH_NOTICES::Fire(bool outOfAction, const std::function<void(droZPATH_NOTICE)>& fire)
{
    // Pending notices are kept rather than dropped, and go out if a later call finds the unit in
    // action.
    if (outOfAction)
        return 0;
    int32_t fired = 0;
    for (int32_t i = 0; i < int32_t(droZPATH_NOTICE::COUNT); ++i) {
        const auto notice = droZPATH_NOTICE(i);
        if (At(notice) != droNOTICE_STATE::PENDING)
            continue;
        // Marked as fired before the callback runs, so a hook that leads back into Fire does not
        // send the same notice twice.
        At(notice) = droNOTICE_STATE::FIRED;
        ++fired;
        if (fire)
            fire(notice);
    }
    return fired;
}

void droZPATH_NOTICES::Reset()
{
    for (droNOTICE_STATE& state : m_states)
        state = droNOTICE_STATE::IDLE;
}

// Finds the point to jump at, a little short of the enemy on the unit's side. With the enemy at
// (10, 0, 0) and the unit at the origin, the point is (9.9, 0, 0) when measured from a body centre
// and (9.1, 0, 0) from a bare placement. If the unit is on the very spot, a body gives its centre,
// while a placement gives no point and leaves out unchanged.
bool droZeroEnemyJumpPoint(bool hasBody, const m3dV& centre, const m3dV& placement, const m3dV& unit, m3dV& out)
{
    constexpr float kZeroPathBodyOffset = 0.1f;
    constexpr float kZeroPathPlacementOffset = 0.9f;
    const m3dV from = hasBody ? centre : placement;
    m3dV toUnit = unit - from;
    const bool direction = toUnit.Normalize();
    if (!hasBody && !direction)
        return false;
    out = direction ? from + toUnit * (hasBody ? kZeroPathBodyOffset : kZeroPathPlacementOffset) : from;
    return true;
}

int32_t droFirstMeleePoint(int32_t count, const std::function<bool(int32_t)>& accept)
{
    for (int32_t i = 0; i < count; ++i)
        if (accept && accept(i))
            return i;
    return -1;
}

int32_t droZeroGravityKind(int32_t kind, uint32_t gravityState)
{
    // Tested before the gravity state because this behaviour splits its route into walked and
    // flown parts itself, so it is wanted in any gravity.
    if (kind == bhvMAJOR_PATH_KIND)
        return bhvDRO_MAJOR_PATH;
    // droGS_PUMPED outweighs droGS_ZERO_G: with both set the unit counts as having weight and the
    // kind is kept.
    const bool weightless = (gravityState & droGS_ZERO_G) && !(gravityState & droGS_PUMPED);
    if (!weightless)
        return kind;
    if (kind == bhvPATH_KIND)
        return bhvZERO_PATH;
    if (kind == bhvHO_KIND)
        return bhvZERO_HO;
    if (kind == bhvSNS_KIND)
        return bhvZERO_SHOOT;
    return kind;
}

// Translates the route's nodes into waypoint indices by name and builds the jumps between them. A
// held spot goes in front, so spot 12 and a route over waypoints 20 and 31 give 12, 20, 31. One
// node without a waypoint fails the whole route. On failure out may still hold entries, so the
// caller has to clear it.
bool droBHV_ZERO_PATH::RebuildJumps(const navPATH& path, const droHO_ZERO_GRAPH& graph,
                                    const droHO_RANK_CONTEXT& context, std::vector<droZERO_JUMP>& out,
                                    const std::vector<m3dV>& meleePoints, int32_t startSpot, bool sideVariants)
{
    out.clear();
    std::vector<int32_t> indices;
    if (graph.IsSpot(startSpot))
        indices.push_back(startSpot);
    for (int32_t i = 0; i < path.Count(); ++i) {
        const int32_t index = graph.Find(path.At(i).node.GetName().CStr());
        if (index < 0)
            return false;
        indices.push_back(index);
    }
    droWALL_JUMP_RULES rules;
    rules.sideVariants = sideVariants;
    if (!droBuildZeroJumps(graph, context, indices, rules, out) || out.empty())
        return false;
    // The answer is ignored on purpose: when no melee point fits, the route keeps its ordinary
    // last jump.
    if (!meleePoints.empty())
        AimAtMeleePoint(graph, indices.back(), meleePoints, context.up, out);
    return true;
}

// Joins neighbouring jumps into one while the direct flight is short enough and visible. With a
// limit of 10 and spots in line at 0, 4, 8 and 13, the first two jumps become 0 to 8; adding the
// third would make 13, so 8 to 13 stays separate.
void droBHV_ZERO_PATH::CutByJumpLength(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, float enough,
                                       std::vector<droZERO_JUMP>& jumps)
{
    // Written as a negated comparison so that a NaN length, like zero or a negative one, leaves
    // the jumps alone.
    if (!context.visible || !(enough > 0.0f))
        return;
    const float enoughSq = enough * enough;
    for (size_t i = 0; i + 1 < jumps.size();) {
        const droZERO_JUMP& first = jumps[i];
        const droZERO_JUMP& second = jumps[i + 1];
        const droHO_WAYPOINT* from = graph.At(first.from);
        const droHO_WAYPOINT* to = graph.At(second.to);
        // A pair that returns to its start would become a jump onto itself, and a first jump with
        // point flags would lose them, so neither is joined. Grapple jumps are kept whole as well.
        const bool mergeable = from && to && first.from != second.to && first.point == 0 &&
                               first.kind != droJUMP_KIND::GRAPPLER && second.kind != droJUMP_KIND::GRAPPLER &&
                               (to->point - from->point).LengthSq() <= enoughSq &&
                               context.visible(first.from, second.to);
        if (!mergeable) {
            ++i;
            continue;
        }
        jumps[i].to = second.to;
        jumps[i].kind = second.kind;
        jumps[i].point = second.point;
        // The reference named second points at the element erased here, so its fields have to be
        // copied before this. The index stays where it is, which lets the joined jump be tried
        // against the one that follows.
        jumps.erase(jumps.begin() + std::ptrdiff_t(i + 1));
    }
}

// Replaces a whole approach along one wall by a single flight to its melee spot, so jumps 2 to 5,
// 5 to 7 and 7 to 8 become 2 to 8. It needs at least two jumps, a melee flag on the last, and
// landings that are all linked to the given wall node. The list is left as it was whenever the
// result is false.
bool droBHV_ZERO_PATH::StraightenFinalFlight(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context,
                                             int32_t wall, std::vector<droZERO_JUMP>& jumps)
{
    const droHO_WAYPOINT* node = graph.At(wall);
    if (!context.clear || !node || !node->wall || jumps.size() < 2 || !(jumps.back().point & droJUMP_POINT_MELEE))
        return false;
    const auto onWall = [node](int32_t spot) {
        return std::find(node->links.begin(), node->links.end(), spot) != node->links.end();
    };
    for (const droZERO_JUMP& jump : jumps)
        if (!onWall(jump.to) || jump.kind == droJUMP_KIND::GRAPPLER)
            return false;
    const droHO_WAYPOINT* start = graph.At(jumps.front().from);
    const droHO_WAYPOINT* last = graph.At(jumps.back().to);
    if (!start || !last || jumps.front().from == jumps.back().to)
        return false;
    m3dV ahead = last->facing;
    ahead.Normalize();   // a zero facing tests the spot itself
    // The clear line is tested beyond the last spot, along its facing, so the flight must have
    // room past the landing point too.
    if (!context.clear(start->point, last->point + ahead * droZPATH_STRAIGHT_AHEAD))
        return false;
    // Copying the last jump keeps its kind and point flags, which the notices and the in-use mark
    // depend on; only the start changes.
    droZERO_JUMP straight = jumps.back();
    straight.from = jumps.front().from;
    jumps.assign(1, straight);
    return true;
}

// Moves the landing of the last jump to a spot of the wall that suits a melee point. The jump's
// start is kept, so the list still joins up. A goal that is not a wall node, or an empty list, is
// left alone.
bool droBHV_ZERO_PATH::AimAtMeleePoint(const droHO_ZERO_GRAPH& graph, int32_t wall,
                                       const std::vector<m3dV>& meleePoints, const m3dV& up,
                                       std::vector<droZERO_JUMP>& jumps)
{
    const droHO_WAYPOINT* node = graph.At(wall);
    if (!node || !node->wall || jumps.empty())
        return false;
    // Written by the callback on each try. The search stops at the first accepted point, so after
    // a success this holds the spot of that point.
    int32_t spot = -1;
    const int32_t chosen = droFirstMeleePoint(int32_t(meleePoints.size()), [&](int32_t i) {
        spot = droHoPlacementNeighbour(graph, wall, meleePoints[size_t(i)], up);
        return spot >= 0 && spot != wall;
    });
    if (chosen < 0)
        return false;
    droZERO_JUMP& last = jumps.back();
    if (spot == last.from)
        return false;   // already there: no jump onto the spot it holds
    last.to = spot;
    // The in-use mark lasts beyond this call: JumpStep takes it off when the flight gives the
    // melee point up, and OnEnded does so at the latest.
    last.point |= droJUMP_POINT_MELEE | droJUMP_POINT_IN_USE;
    return true;
}

// Aims at the enemy's body centre when its entity has an instance, otherwise at the enemy origin
// kept in the unit's state. A lost enemy gives no target, and out is written only on success.
bool droBHV_ZERO_PATH::EnemyJumpTarget(droZERO_GRAPPLE_TARGET& out) const
{
    const aiUNIT* unit = GetOwner();
    iaIACTOR* enemy = unit ? unit->GetEnemy() : nullptr;
    if (!enemy || (unit->GetState().enemyFlags & aiENEMY_LOST))
        return false;
    const auto* entity = dynamic_cast<const entENTITY*>(enemy);
    const bool hasBody = entity && entity->GetInstance();
    m3dV centre = {0.0f, 0.0f, 0.0f};
    if (hasBody)
        entity->GetCenter(centre);
    droZERO_GRAPPLE_TARGET target;
    if (!droZeroEnemyJumpPoint(hasBody, centre, unit->GetState().enemy.origin, unit->GetPosition(), target.point))
        return false;
    target.reach = m_distReachEnemy;
    out = target;
    return true;
}

void droBHV_ZERO_PATH::ApplyParams(const bhvPARAMS& params)
{
    bhvPATH::ApplyParams(params);
    kind = droBHV_ZERO_PATH_KIND;
    // The path starts with shooting off; FlightFlags alone turns it on, for a flight whose draw
    // succeeded.
    flags &= ~(bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT);
    auto* unit = dynamic_cast<droAI_UNIT*>(GetOwner());
    uint32_t own = unit ? droZeroPathOptionFlags(unit->GetState().pathWord) : 0;
    if (const droAI_DESC* desc = unit ? unit->GetGameDesc() : nullptr) {
        m_enoughJumpLength = desc->enough0GJumpLength;
        m_distReachEnemy = desc->distReachEnemy0G;
        if (desc->multiJump0G)
            own |= droZPATH_MULTI_JUMP;
    }
    // The second argument names the option bits and the multi-jump bit, so that a setting from an
    // earlier start does not linger when it is absent this time.
    ChangeOwnPathFlags(own | droZPATH_ZERO_START, droZeroPathOptionFlags(droZPATH_OPTION_BITS) | droZPATH_MULTI_JUMP);
    std::vector<droZERO_JUMP> jumps;
    const droHO_ZERO_GRAPH* graph = droHO_USER::GetZeroGraph();
    if (graph && unit) {
        auto* user = dynamic_cast<droHO_USER*>(unit->hoAgent.get());
        const droHO_RANK_CONTEXT context = user ? user->RankContext() : droHO_RANK_CONTEXT();
        // Melee points only when the request leaves them on.
        std::vector<m3dV> melee;
        if (user && !(PathFlags() & droZPATH_NO_MELEE))
            user->MeleePoints(melee);
        // If the unit already holds on to a spot within reach, the first jump has to start there
        // and not at the route's first node.
        const int32_t held = droHoNearestSpot(*graph, unit->GetPosition(), droZPATH_HOLD_REACH_SQ);
        if (!RebuildJumps(Path(), *graph, context, jumps, melee, held, (PathFlags() & droZPATH_SIDE_VARIANTS) != 0)) {
            if (Path().Count() > 1)
                std::fprintf(stderr, "ai: %s: the path leaves the zero-gravity hideouts; walked as a path\n",
                             unit->GetInstanceName(0).CStr());
            // Drops what a failed build may have left. The empty list is what makes Update and
            // UpdateLate walk the route as a path.
            jumps.clear();
        }
        // Shortening comes after the melee aim, because it must respect the melee flag on the last
        // jump, and before the straightening, which looks at whatever jumps are still left.
        CutByJumpLength(*graph, context, m_enoughJumpLength, jumps);
        if (Path().Count() > 0)
            StraightenFinalFlight(*graph, context, graph->Find(Path().At(Path().Count() - 1).node.GetName().CStr()),
                                  jumps);
    }
    TakeJumps(std::move(jumps));
    static const dsSTRID kInit = bhvMakeHookId("ZGPATH", "Init");
    // Fired last, so a script answering the hook finds the jumps taken and the counters reset.
    bhvFireHook(*this, kInit, nullptr, 0, true);
}

// Takes over the list and puts the run state back to its beginning, so a restarted behaviour does
// not go on from an old index or wait for a jump sent earlier.
void droBHV_ZERO_PATH::TakeJumps(std::vector<droZERO_JUMP> jumps)
{
    m_jumps = std::move(jumps);
    // The walking switches are cleared only when there are jumps to fly; an empty list is still
    // walked and needs them.
    if (!m_jumps.empty())
        ChangeOwnPathFlags(0, bhvPATH_WALK_SWITCHES);
    m_next = 0;
    m_sentCount = 1;
    m_issued = false;
    m_flying = false;
    m_startWait = 0;
    m_notices.Reset();
    // The plan flags tell Observe which group of notices to look at. They are gathered from the
    // whole list, because the flagged jump may be far from the first.
    m_notices.planMelee = m_notices.planEnemy = false;
    for (const droZERO_JUMP& jump : m_jumps) {
        m_notices.planMelee = m_notices.planMelee || (jump.point & droJUMP_POINT_MELEE);
        m_notices.planEnemy = m_notices.planEnemy || (jump.point & droJUMP_POINT_ENEMY);
    }
}

void droBHV_ZERO_PATH::FireNotices()
{
    // The entries must stand in the order of droZPATH_NOTICE, since the notice's value is the
    // index. A new notice needs its entry here as well.
    static const dsSTRID kHooks[] = {
        bhvMakeHookId("ZGPATH", droZeroPathNoticeName(droZPATH_NOTICE::FLY_TO_MELEE)),
        bhvMakeHookId("ZGPATH", droZeroPathNoticeName(droZPATH_NOTICE::FORGET_FLY_TO_MELEE)),
        bhvMakeHookId("ZGPATH", droZeroPathNoticeName(droZPATH_NOTICE::MELEE)),
        bhvMakeHookId("ZGPATH", droZeroPathNoticeName(droZPATH_NOTICE::FLY_TO_ENEMY)),
        bhvMakeHookId("ZGPATH", droZeroPathNoticeName(droZPATH_NOTICE::REACH_ENEMY)),
    };
    const aiUNIT* unit = GetOwner();
    // A missing or dead unit counts as out of action, which holds the pending notices back.
    m_notices.Fire(!unit || unit->IsDead(),
                   [this](droZPATH_NOTICE notice) { bhvFireHook(*this, kHooks[size_t(notice)], nullptr, 0, true); });
}

// Switches the behaviour's two shoot flags and the unit's motion flag together, so that the
// behaviour and the motion code do not disagree on whether this flight shoots.
void droBHV_ZERO_PATH::FlightFlags(bool shoot)
{
    auto* unit = dynamic_cast<droAI_UNIT*>(GetOwner());
    if (shoot)
        flags |= bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT;
    else
        flags &= ~(bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT);
    if (unit)
        unit->GetMotion().flags =
            shoot ? unit->GetMotion().flags | droMOTION_FLY_SHOOT : unit->GetMotion().flags & ~droMOTION_FLY_SHOOT;
}

// Advances the jump list by one step. m_issued means a jump was sent and not yet taken, m_flying
// that the body took it; once the body no longer runs a jump, the flight counts as landed and
// m_next moves on. With m_next 0 and a plan of 2, the step after the landing goes on from index 2.
void droBHV_ZERO_PATH::JumpStep()
{
    aiUNIT* unit = GetOwner();
    if (!unit || !IsOpen())
        return;
    auto* game = dynamic_cast<droAI_UNIT*>(unit);
    static const aiBODY_FLAG kJumping(dsSTRID("wln_jump"));
    static const aiBODY_FLAG kGrappling(dsSTRID("grappler_in_use"));
    static const aiBODY_FLAG kLeaving(dsSTRID("wln_jump_leave"));
    static const aiBODY_FLAG kOnWall(dsSTRID("wln"));
    static const aiBODY_FLAG kWallJump(dsSTRID("wln_jump_enabled"));
    static const aiBODY_FLAG kGrapplerJump(dsSTRID("grappler_jump_enabled"));
    const bool running =
        ZeroPathBodyHas(*unit, kJumping) || ZeroPathBodyHas(*unit, kGrappling) || ZeroPathBodyHas(*unit, kLeaving);
    if (running) {
        // The body took the jump it was sent: it lands before the next.
        if (m_issued) {
            m_issued = false;
            m_flying = true;
        }
        // A plan's notices follow the jump it ends with.
        const int32_t landing = m_next + m_sentCount - 1;
        // Requiring m_flying keeps a jump the body runs on its own account, or one from before a
        // Deactivate, from moving the notices.
        if (m_flying && landing < int32_t(m_jumps.size()) && m_notices.Observe(m_jumps[size_t(landing)].point))
            m_jumps.back().point &= ~droJUMP_POINT_IN_USE;
        FireNotices();
        if (!m_flyShootRolled) {
            m_flyShootRolled = true;
            if (droFlyShootHits(m3dGlobalRand().NextFloat(), m_flyShootProb))
                FlightFlags(true);
        }
        return;
    }
    // The counter goes up before it is compared, so the body gets droZPATH_START_WAIT further
    // steps to begin and the step after them fails the path.
    if (m_issued) {
        // Sent but not started yet: the body's machine takes it on its next
        // steps. A body that never starts it fails the path rather than
        // flying the rest of it from where the unit still is.
        if (++m_startWait <= droZPATH_START_WAIT)
            return;
        const droHO_ZERO_GRAPH* graph = droHO_USER::GetZeroGraph();
        const droHO_WAYPOINT* target = graph ? graph->At(m_jumps[size_t(m_next)].to) : nullptr;
        std::fprintf(stderr, "ai: %s: the body did not start the jump to %s; the zero-gravity path fails\n",
                     unit->GetInstanceName(0).CStr(), target ? target->name.c_str() : "?");
        m_issued = false;
        // SendPlan or the single send may have marked the unit as in flight already; the flight
        // never began, so the mark must go.
        if (game)
            game->GetMotion().Set(droGS_IN_FLIGHT, false);
        Fail();
        return;
    }
    // Landed (or not yet off): no shot from the wall.
    FlightFlags(false);
    // Comes before FireNotices so that the notices due on landing go out in this same step.
    m_notices.Landed();
    FireNotices();
    if (game)
        game->GetMotion().Set(droGS_IN_FLIGHT, false);
    if (m_jumps.empty())
        return;
    // Only a jump the body really took moves the index. Idle steps on the wall pass by here
    // without skipping a jump.
    if (m_flying) {
        m_flying = false;
        m_next += m_sentCount;
    }
    if (m_next >= int32_t(m_jumps.size())) {
        Finish();
        return;
    }
    droJUMP_BODY body;
    body.onWall = ZeroPathBodyHas(*unit, kOnWall);
    body.wallJump = ZeroPathBodyHas(*unit, kWallJump);
    body.grapplerJump = ZeroPathBodyHas(*unit, kGrapplerJump);
    // Back to one for the single jump below; otherwise the count of an earlier plan would skip
    // jumps after this landing. SendPlan puts its own count in when it succeeds.
    m_sentCount = 1;
    if ((PathFlags() & droZPATH_MULTI_JUMP) && SendPlan(body))
        return;
    const droZERO_JUMP& jump = m_jumps[size_t(m_next)];
    const droJUMP_EVENT event = droChooseJumpEvent(body, jump.kind != droJUMP_KIND::GRAPPLER);
    // On the wall with neither jump enabled there is nothing to send. The leave is cancelled and
    // the same jump is tried again on the next step.
    m_waiting = event == droJUMP_EVENT::WAIT;
    if (m_waiting) {
        if (unit->hoAgent)
            unit->hoAgent->CancelLeave();
        return;
    }
    const droHO_ZERO_GRAPH* graph = droHO_USER::GetZeroGraph();
    const droHO_WAYPOINT* target = graph ? graph->At(jump.to) : nullptr;
    if (target && target->grapple) {
        // A grapple point in the air is a jump at the enemy: none known
        // fails the path rather than flying at nothing.
        if (!EnemyJumpTarget(m_grappleTarget)) {
            std::fprintf(stderr, "ai: %s: no enemy to jump at from %s; the zero-gravity path fails\n",
                         unit->GetInstanceName(0).CStr(), target->name.c_str());
            Fail();
            return;
        }
        m_grappleUsed = true;
        m_jumps[size_t(m_next)].point |= droJUMP_POINT_ENEMY;
        // TakeJumps read the flags before this jump was marked, so the plan flag has to be raised
        // here or Observe would pass over the enemy notices.
        m_notices.planEnemy = true;
    }
    // The body's wall moves take the target list; a grapple point has no
    // hideout and goes with an empty one.
    m3dHANDLE_LIST list;
    if (target)
        droAiZeroJumpTargets(*unit, target->HideoutName().c_str(), list);
    if (aiBODY* body = unit->GetBody()) {
        body->SendEvent(dsSTRID(droJumpEventName(event)), &list);
        // A jump at the enemy has no hideout to name: the body turns its up
        // towards the target point instead.
        static const dsSTRID kOrient = fsmJoinEventId("bfsm", "orient_up");
        if (m_grappleUsed && (m_jumps[size_t(m_next)].point & droJUMP_POINT_ENEMY))
            body->SendEvent(kOrient, &m_grappleTarget.point);
    }
    // Only leaving or entering a wall counts as a flight; a jump along the wall or with the
    // grappler does not set the mark here.
    if (event == droJUMP_EVENT::LEAVE_WALL || event == droJUMP_EVENT::ENTER_WALL)
        if (game)
            game->GetMotion().Set(droGS_IN_FLIGHT, true);
    // Set even if the unit has no body to send to: no jump then ever runs, and the path fails once
    // the wait is over.
    m_issued = true;
    m_startWait = 0;
}

// Sends several jumps along a surface as one target list. False means nothing was sent, and
// JumpStep goes on with the single jump, which also handles waiting and the jump at an enemy.
bool droBHV_ZERO_PATH::SendPlan(const droJUMP_BODY& body)
{
    const droHO_ZERO_GRAPH* graph = droHO_USER::GetZeroGraph();
    aiUNIT* unit = GetOwner();
    const droHO_WAYPOINT* lead = graph ? graph->At(m_jumps[size_t(m_next)].to) : nullptr;
    // A grapple point in the air goes alone: it aims at the enemy.
    if (!graph || !unit || !lead || lead->grapple)
        return false;
    static const aiBODY_FLAG kFlying(dsSTRID("wln_jump_fly"));
    // A body still in its flying state gets a replacement for the list it is working through
    // instead of a fresh jump event.
    const droJUMP_PLAN plan = droPlanJumps(*graph, m_jumps, m_next, body, ZeroPathBodyHas(*unit, kFlying));
    if (plan.event == droJUMP_EVENT::WAIT || plan.count < 1)
        return false;
    m3dHANDLE_LIST list;
    // The targets are added in plan order, the order in which the spots are to be visited.
    for (int32_t target : plan.targets)
        if (const droHO_WAYPOINT* spot = graph->At(target))
            droAiZeroJumpTargets(*unit, spot->HideoutName().c_str(), list);
    if (aiBODY* bodyOut = unit->GetBody())
        bodyOut->SendEvent(dsSTRID(droJumpEventName(plan.event)), &list);
    if (auto* game = dynamic_cast<droAI_UNIT*>(unit))
        if (plan.flight)
            game->GetMotion().Set(droGS_IN_FLIGHT, true);
    // Counts jumps, not targets, so that landing also passes the jumps whose target was left out
    // as the same point.
    m_sentCount = plan.count;
    m_waiting = false;
    m_issued = true;
    m_startWait = 0;
    return true;
}

void droBHV_ZERO_PATH::Update()
{
    if (m_jumps.empty()) {
        bhvPATH::Update();
        return;
    }
    // While jumps are played the walking update of bhvPATH is skipped, since the body is moved by
    // the events JumpStep sends.
    bhvSIMPLE::Update();
}

void droBHV_ZERO_PATH::UpdateLate()
{
    if (m_jumps.empty()) {
        bhvPATH::UpdateLate();
        return;
    }
    JumpStep();
}

void droBHV_ZERO_PATH::OnEnded()
{
    // Both marks live on the unit and would outlast the behaviour if it ended in mid-flight, so
    // they are cleared whatever the reason for the end.
    if (auto* unit = dynamic_cast<droAI_UNIT*>(GetOwner())) {
        unit->GetMotion().Set(droGS_IN_FLIGHT, false);
        unit->GetMotion().flags &= ~droMOTION_FLY_SHOOT;
    }
    if (!m_jumps.empty())
        m_jumps.back().point &= ~droJUMP_POINT_IN_USE;
    bhvPATH::OnEnded();
}

// Finds where to go on from the spot the unit holds, never before next. For jumps 3 to 4, 4 to 7
// and 7 to 9 with next 0, spot 7 gives 2. Spot 9 gives 3, the end of the list, and JumpStep then
// finishes. An unknown spot leaves the index unchanged.
int32_t droZeroPathResumeIndex(const std::vector<droZERO_JUMP>& jumps, int32_t next, int32_t spot)
{
    if (spot < 0 || next < 0)
        return next;
    for (size_t i = size_t(next); i < jumps.size(); ++i) {
        if (jumps[i].from == spot)
            return int32_t(i);
        if (jumps[i].to == spot)
            return int32_t(i) + 1;
    }
    return next;
}

// Gives up a jump under way and leaves a hideout request for the jump at m_next on the stack, so
// that a cover behaviour started meanwhile can take over the same pair of nodes.
void droBHV_ZERO_PATH::Deactivate()
{
    bhvPATH::Deactivate();
    if (m_jumps.empty())
        return;
    m_issued = false;
    m_flying = false;
    m_startWait = 0;
    // Runs before the early return below, so the unit's flight marks are cleared even when no
    // request can be made.
    FlightFlags(false);
    aiUNIT* unit = GetOwner();
    if (auto* game = dynamic_cast<droAI_UNIT*>(unit))
        game->GetMotion().Set(droGS_IN_FLIGHT, false);
    const droHO_ZERO_GRAPH* graph = droHO_USER::GetZeroGraph();
    navMANAGER* manager = navGetManager();
    bhvSTACK* stack = GetStack();
    if (!unit || !graph || !manager || !stack || m_next >= int32_t(m_jumps.size()))
        return;
    const droHO_WAYPOINT* from = graph->At(m_jumps[size_t(m_next)].from);
    const droHO_WAYPOINT* to = graph->At(m_jumps[size_t(m_next)].to);
    const int32_t target = to ? manager->FindWaypoint(to->name.c_str()) : -1;
    if (target < 0)
        return;
    auto* request = new bhvHO_REQUEST(target, unit->hoAgent ? unit->hoAgent->CurrentHideout() : hoEDGE_REF());
    // The pair is stored in the form droZeroHoStartPair reads: the jump's start as the source and
    // its landing as the target. A start without a node gives -1, which that reader refuses.
    request->previousId = from ? manager->FindWaypoint(from->name.c_str()) : -1;
    stack->SetPendingRequest(request);
}

void droBHV_ZERO_PATH::Activate()
{
    bhvPATH::Activate();
    const droHO_ZERO_GRAPH* graph = droHO_USER::GetZeroGraph();
    aiUNIT* unit = GetOwner();
    // A jump already sent or in flight keeps its index; moving it now would make the landing count
    // from the wrong jump.
    if (m_jumps.empty() || !graph || !unit || m_issued || m_flying)
        return;
    // The unit may have changed spots while the path was inactive, so the index is matched to the
    // spot it holds now.
    m_next =
        droZeroPathResumeIndex(m_jumps, m_next, droHoNearestSpot(*graph, unit->GetPosition(), droZPATH_HOLD_REACH_SQ));
}

// Looks first for a current behaviour of this kind, then at the top of the unit's best stack,
// where a zero path counts only while it is open. Null means the unit flies no zero path.
droBHV_ZERO_PATH* droCurrentZeroPath(aiUNIT& unit)
{
    if (auto* path = dynamic_cast<droBHV_ZERO_PATH*>(CurrentBehaviourOfKind(unit, droBHV_ZERO_PATH_KIND)))
        return path;
    base_stack* stack = unit.GetSubsystems().best.Get();
    auto* top = stack ? dynamic_cast<droBHV_ZERO_PATH*>(stack->Top()) : nullptr;
    return top && top->IsOpen() ? top : nullptr;
}

bool droRegisterZeroPathScriptFunctions(const sslCLASS_REF& unitClass)
{
    // A null class or one that already has the function counts as success, so registering twice
    // does not add it a second time.
    if (unitClass.IsNull() || unitClass.FindMember(dsSTRID("ZGPATH_SetFlyShootProb")) >= 0)
        return true;
    char signature[64];
    // Gives "ZGPATH_SetFlyShootProb(prob: float)"; the part before the bracket must match the name
    // looked up above, or the check for an existing function would miss it.
    std::snprintf(signature, sizeof signature, "%s_%s%s", "ZGPATH", "SetFlyShootProb", "(prob: float)");
    return unitClass.AddCbFunc(signature, &ZeroPathSetFlyShootProb, "", nullptr).IsOk();
}

bool droRegisterZeroBehaviours()
{
    bool registered = bhvRegisterBuiltIn(droBHV_ZERO_PATH_KIND, "droBHV_ZERO_PATH", &MakeZeroPath);
    // The call stands to the left of the && so that it still runs after an earlier failure; the
    // result is true only if all four registrations succeeded.
    registered = droRegisterZeroHoBehaviour() && registered;
    registered = droRegisterMajorPathBehaviour() && registered;
    registered = bhvRegisterScriptFunctions("d_zero_path", &droRegisterZeroPathScriptFunctions) && registered;
    return registered;
}
