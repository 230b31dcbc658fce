#include "engine/ai/ai_move_blocking.h"

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_query_filter.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_rand.h"

void aiMOVE_BLOCKING::UpdateBlocked(float dt)
{
    secondTimer = (flags & aiMOVE_SECOND_TIMER) ? secondTimer + dt : 0.0f;
    flags &= ~aiMOVE_BLOCKED_NOW;
    if (!(flags & aiMOVE_SUSPENDED) && (blockedTime > 0.001f || (flags & aiMOVE_WANTS)) &&
        0.5f * wantedVelocity.Length() > actualVelocity.Length())
        flags |= aiMOVE_BLOCKED_NOW;
    if (flags & aiMOVE_BLOCKED_NOW)
        blockedTime += (flags & aiMOVE_DOUBLE_TIME) ? 2.0f * dt : dt;
    else
        blockedTime -= dt;
    if (blockedTime > aiBLOCKED_LONG) {
        flags |= aiMOVE_BLOCKED_HALF | aiMOVE_BLOCKED_LONG;
        if (blockedTime > aiBLOCKED_MAX)
            blockedTime = aiBLOCKED_MAX;
    } else if (blockedTime > aiBLOCKED_HALF) {
        flags = (flags | aiMOVE_BLOCKED_HALF) & ~aiMOVE_BLOCKED_LONG;
    } else {
        flags &= ~(aiMOVE_BLOCKED_HALF | aiMOVE_BLOCKED_LONG);
        if (blockedTime < 0.0f)
            blockedTime = 0.0f;
    }
}

bool aiMOVE_BLOCKING::IsBlocked() const
{
    if (flags & aiMOVE_SUSPENDED)
        return false;
    return blockedTime > 0.001f || (flags & aiMOVE_WANTS);
}

void aiMOVE_BLOCKING::Reset()
{
    flags &= ~(aiMOVE_BLOCKED_NOW | aiMOVE_BLOCKED_HALF | aiMOVE_BLOCKED_LONG);
    blockedTime = 0.0f;
}

// 1. A stopped unit has no blocker. 2. The look-ahead: with the second
// timer, half the height (at least the shortest look-ahead) on along the
// last direction; else twice the line-test countdown at the current speed,
// along the velocity and cut at the goal, while that reaches beyond the
// height; else none when suspended, or the shortest one toward the goal.
// 3. A look-ahead below 0.2 keeps a live blocker within four heights.
// 4. Else the nearest unit ahead: along the direction m between 0 and half
// the height plus the look-ahead, sideways no more than m, nearest first
// (from five look-aheads).
int32_t aiMOVE_BLOCKING::FindBlocker(aiUNIT& unit)
{
    aiSTATE& state = unit.GetState();
    int32_t& blockerId = state.blockerId;
    if (state.flags & aiFLAG2_STOPPED) {
        blockedTime = 0.0f;
        blockerId = -1;
        return blockerId;
    }
    aiSYSTEM* system = aiGetSystem();
    const m3dV& position = unit.GetPosition();
    m3dV direction = state.forward;
    float lookAhead = 0.0f;
    if (flags & aiMOVE_SECOND_TIMER) {
        lookAhead = 0.5f * height > minLookAhead ? 0.5f * height : minLookAhead;
    } else {
        const float speed = actualVelocity.Length() + 0.000001f;
        lookAhead = 2.0f * lineTestCountdown * speed;
        const float toGoal = (goal - position).Length();
        if (height < lookAhead) {
            direction = actualVelocity * (1.0f / speed);
            if (toGoal < lookAhead)
                lookAhead = toGoal;
        } else if (height >= minLookAhead && (flags & aiMOVE_SUSPENDED)) {
            lookAhead = 0.0f;
        } else {
            direction = toGoal > 1e-6f ? (goal - position) * (1.0f / toGoal) : state.forward;
            lookAhead = minLookAhead;
        }
    }
    if (lookAhead < 0.2f) {
        const aiUNIT* kept = system && blockerId != -1 ? system->FindUnitById(blockerId) : nullptr;
        if (!kept || kept->IsDead() || (kept->GetPosition() - position).Length() >= 4.0f * height)
            blockerId = -1;
        return blockerId;
    }
    const m3dV side = m3dV::Cross(direction, state.up);
    float best = 5.0f * lookAhead;
    blockerId = -1;
    const aiTARGET_REGISTRY* targets = system ? &system->GetTargets() : nullptr;
    for (int32_t i = 0; targets && i < targets->AgentCount(); ++i) {
        const aiTARGET* agent = targets->Agent(i);
        const auto* other = agent && agent->IsValid() ? dynamic_cast<const aiUNIT*>(agent->GetObject()) : nullptr;
        if (!other || other == &unit)
            continue;
        const m3dV offset = other->GetPosition() - position;
        const float m = m3dV::Dot(offset, direction);
        const float across = m3dV::Dot(offset, side);
        if (m < 0.0f || m > 0.5f * height + lookAhead || (across < 0.0f ? -across : across) > m || m >= best)
            continue;
        best = m;
        blockerId = agent->GetObjectId();
    }
    return blockerId;
}

bool aiMOVE_BLOCKING::LineTest(aiUNIT& unit, float dt)
{
    lineTestCountdown = lineTestCountdown > dt ? lineTestCountdown - dt : 0.0f;
    if (lineTestCountdown > 0.000001f)
        return false;
    lastInterval = m3dSharedRand().NextFloatRange(aiLINE_TEST_MIN, aiLINE_TEST_MAX);
    if (lastInterval >= aiLINE_TEST_MAX)
        lastInterval = aiLINE_TEST_MIN;
    lineTestCountdown = lastInterval;
    return GoalLineTest(unit);
}

bool aiMOVE_BLOCKING::GoalLineTest(aiUNIT& unit)
{
    if (!(unit.GetState().stateWord & aiSTATE_GOAL_LINE_TEST))
        return false;
    const m3dV& from = unit.GetPosition();
    const m3dV to = goal + unit.GetState().up * (0.5f * height);
    if ((to - from).Length() < 0.5f)
        return false;
    const aiBODY* body = unit.GetBody();
    m3dV hit;
    if (!body || !body->GoalLineHit(from, to, hit))
        return false;
    base_stack* stack = unit.GetSubsystems().best.Get();
    if (!stack)
        return false;
    stack->NoticeGoalBlocked((hit - from).Length());
    return true;
}

bool aiBODY::GoalLineHit(const m3dV& from, const m3dV& to, m3dV& hit) const
{
    const aiUNIT* unit = GetUnit();
    if (!unit)
        return false;
    // The unit's own instances refused; the level's geometry counts too.
    aiOWNER_FILTER filter(unit->GetInstance());
    filter.queryFlags &= ~uint32_t(CDTQ_NO_PHYSICS_WORLD);
    cdtRESULT result;
    if (cdtWORLD::IsSegmentClearEx(from, to, &filter, &result))
        return false;
    hit = *result.GetPoint();
    return true;
}
