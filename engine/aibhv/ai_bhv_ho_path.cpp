/*
 * Slides a unit along its chain of hideouts with a small mode machine shared through m_mode and
 * m_target. ApplyParams resolves the ids to edges, then Advance chooses a target on the present
 * edge. LookStep turns CHOOSE into a direction, PoseStep sends the matching move event or performs
 * a pending side change, and UpdateLate refreshes m_cover from the agent and calls Advance again
 * once the target or the next edge is reached. Activate has to hand the agent the cover path
 * first, since UpdateLate waits for the agent to report one.
 */
#include "engine/aibhv/ai_bhv_ho_path.h"

#include <cmath>
#include <memory>

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/nav/nav_node.h"
#include "engine/ps/ps_section.h"

namespace {

// A position or time below this is none.
constexpr float kHoPathTiny = 1e-6f;
// The frames the behaviour waits for the agent's cover path.
constexpr int32_t kHoPathRetries = 10;
// A found hideout this near the target is the target.
constexpr float kHoPathSameTarget = 0.01f;

aiHO_AGENT* HoPathAgentOf(const bhvBASE& behaviour)
{
    aiUNIT* unit = behaviour.GetOwner();
    return unit ? unit->hoAgent.get() : nullptr;
}

void HoPathSendEvent(const bhvBASE& behaviour, const char* event)
{
    aiUNIT* unit = behaviour.GetOwner();
    if (aiBODY* body = unit ? unit->GetBody() : nullptr)
        body->SendEvent(dsSTRID(event));
}

}   // namespace

void bhvHO_PATH_PARAMS::ReadFromDesc(const psSECTION& section, aiUNIT* unit)
{
    bhvSIMPLE_PARAMS::ReadFromDesc(section, unit);
    if (section.IsNull())
        return;
    stuckDetection = section.GetBoolDef("enableStuckDetection", stuckDetection ? 1 : 0) != 0;
    stuckTime = section.GetFloatDef("timeStuckDetection", stuckTime);
    stuckPrecision = section.GetFloatDef("precisionStuckDetection", stuckPrecision);
}

bhvPARAMS& bhvHO_PATH::GetDefaultParams()
{
    static bhvHO_PATH_PARAMS params;
    params = bhvHO_PATH_PARAMS();
    return params;
}

void bhvHO_PATH::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    const auto* path = dynamic_cast<const bhvHO_PATH_PARAMS*>(&params);
    if (!path) {
        Fail();
        return;
    }
    m_ids = path->hideoutIds;
    m_edges.Clear();
    // A null edge is stored too, so that m_edges keeps the same indices as m_ids.
    for (int32_t id : m_ids)
        m_edges.Push(HideoutEdge(id));
    m_endOffset = path->endOffset;
    m_cover = path->coverPath;
    m_free = path->freeTarget;
    if (!m_cover.IsEmpty())
        m_start = m_cover.GetDistance();
    m_stuckOn = path->stuckDetection;
    m_stuckTime = path->stuckTime;
    m_stuckPrecision = path->stuckPrecision;
    // Advance increments first, so -1 makes it land on entry 0.
    m_index = -1;
    Advance();
}

hoEDGE* bhvHO_PATH::HideoutEdge(int32_t id) const
{
    aiHO_AGENT* agent = HoPathAgentOf(*this);
    navNODE* node = navGetNodeById(id);
    if (!agent || !node)
        return nullptr;
    // The search may mark the node: a copy answers.
    navNODE probe(*node);
    std::unique_ptr<hoEDGE_HIDEOUT> hideout(agent->ResolveNodeHideout(&probe, 0, 0.0f, false, true));
    return hideout ? hideout->position.GetEdge() : nullptr;
}

// Compares edge pointers, so two ids that share an edge both answer with the earlier one in the
// list.
int32_t bhvHO_PATH::CurrentHideoutId() const
{
    const hoEDGE* edge = m_cover.GetEdge();
    if (!edge)
        return -1;
    for (int32_t i = 0; i < m_ids.Count(); ++i)
        if (m_edges[i] == edge)
            return m_ids[i];
    return -1;
}

// Steps to the next entry and sets its target. With three ids, indices 0 and 1 aim at a link, 2 is
// the last and aims at the end offset, and 3 finishes; an empty list finishes on the first call.
void bhvHO_PATH::Advance()
{
    ++m_index;
    m_last = m_index == m_ids.Count() - 1;
    // The flag was set for the link that has just been reached, so it decides this entry's mode
    // before the next link overwrites it.
    const bool special = m_special;
    m_special = false;
    if (m_index >= m_ids.Count()) {
        Finish();
        if (aiUNIT* unit = GetOwner())
            unit->GetState().aimWord |= aiAIMWORD_REPLAN;
        return;
    }
    if (m_cover.IsEmpty())
        return;
    // The current list entry's edge (after a change the cover path is still
    // on the one before).
    const hoEDGE* edge = m_edges[m_index] ? m_edges[m_index] : m_cover.GetEdge();
    aiHO_AGENT* agent = HoPathAgentOf(*this);
    m_nextId = 0;
    m_mode = special ? CHANGE_PENDING : IDLE;
    const int32_t choose = m_mode == CHANGE_PENDING ? CHANGE_PENDING : CHOOSE;
    if (m_last) {
        m_target = agent ? agent->ClampOnSegment(m_endOffset, *edge) : m_endOffset;
        m_mode = choose;
        return;
    }
    m_nextId = m_ids[m_index + 1];
    const hoEDGE* next = m_edges[m_index + 1];
    bool flag = false;
    if (agent && agent->StartLinkFlag(*edge, next, flag)) {
        m_target = 0.0f;
    } else if (agent && agent->EndLinkFlag(*edge, next, flag)) {
        m_target = edge->length;
    } else {
        Fail();
        return;
    }
    m_special = flag;
    // A side change starts from a position that UpdateLate compares with the target, so just that
    // target is clamped; a plain link ends when the cover path arrives on the next edge, wherever
    // that happens.
    if (m_special)
        m_target = agent->ClampOnSegment(m_target, *edge);
    m_mode = choose;
}

void bhvHO_PATH::Activate()
{
    TopSignalB();
    aiHO_AGENT* agent = HoPathAgentOf(*this);
    if (agent)
        agent->UpdateHideout();
    if (!agent || m_cover.IsEmpty()) {
        Fail();
        return;
    }
    agent->ApplySideFlag(m_cover);
    if (aiUNIT* unit = GetOwner(); unit && unit->GetBody())
        unit->GetBody()->StopWeaponUse();
    agent->SwitchHideout(m_cover);
    m_waiting = true;
    m_retries = kHoPathRetries;
}

void bhvHO_PATH::Deactivate() { TopSignalB(); }

void bhvHO_PATH::TopSignalF(float time)
{
    (void)time;
    TopSignalB();
}

void bhvHO_PATH::Tick(float dt) { m_stuckTimer = m_stuckTimer > dt ? m_stuckTimer - dt : 0.0f; }

void bhvHO_PATH::UpdateLate()
{
    bhvSIMPLE::UpdateLate();
    aiHO_AGENT* agent = HoPathAgentOf(*this);
    aiUNIT* unit = GetOwner();
    if (!IsOpen() || !MayMove() || !agent || !unit)
        return;
    // The agent's place in cover is the cover path: it moves with the body.
    const hoEDGE_REF current = agent->CurrentHideout();
    // Each open frame without a cover path uses one retry: starting from 10, the tenth such frame
    // brings the count to 0 and fails.
    if (m_waiting) {
        if (current.IsEmpty()) {
            if (--m_retries <= 0)
                Fail();
            return;
        }
        m_waiting = false;
    }
    if (!current.IsEmpty())
        m_cover = current;
    if (m_cover.IsEmpty())
        return;
    // Returning during the flip also holds back the stuck test and Advance.
    if (m_mode == CHANGING) {
        static const dsSTRID flip("flip");
        if (unit->GetBody() && unit->GetBody()->HasStateFlag(flip))
            return;
        m_mode = IDLE;
    }
    if (IsStuck()) {
        agent->SendLeaveEvent();
        Finish();
        return;
    }
    const float p = m_cover.GetDistance();
    const int32_t h = CurrentHideoutId();
    if (m_last || m_special) {
        // The direction tests catch a step past the target: moving lower towards 0.5, a jump from
        // 0.52 to 0.47 never comes within the tolerance but satisfies p <= m_target.
        const bool reached = m_free || std::fabs(m_target - p) <= kHoPathTiny ||
                             (m_mode == TO_LOWER && p <= m_target) || (m_mode == TO_HIGHER && p >= m_target);
        if (!reached && (!m_last || h == m_ids[m_index]))
            return;
    } else if (h != m_nextId) {
        return;
    }
    Advance();
}

// The reference position moves only when the timer restarts, so slow progress adds up: with a
// precision of 0.2 and steps of 0.06, the fourth step reaches 0.24 and restarts the time. Not
// trying to move restarts it as well.
bool bhvHO_PATH::IsStuck()
{
    if (!m_stuckOn)
        return false;
    aiUNIT* unit = GetOwner();
    const uint32_t state = unit ? unit->GetState().stateWord : 0;
    if (state & aiSTATE_STUCK)
        return true;
    const int32_t h = CurrentHideoutId();
    const float p = m_cover.GetDistance();
    if (h == m_lastHideout && std::fabs(p - m_lastPosition) < m_stuckPrecision && (state & aiSTATE_TRIES_TO_MOVE))
        return m_stuckTimer < kHoPathTiny;
    m_lastHideout = h;
    m_lastPosition = p;
    m_stuckTimer = m_stuckTime;
    return false;
}

void bhvHO_PATH::LookStep()
{
    if (m_mode == CHANGE_PENDING || m_mode == CHANGING || m_cover.IsEmpty())
        return;
    if (m_free) {
        m_mode = IDLE;
        return;
    }
    if (m_mode != CHOOSE)
        return;
    const float p = m_cover.GetDistance();
    // The direction is chosen once per target and then kept, which the overshoot tests in
    // UpdateLate rely on. With p at 1.2 and a target of 3.0 the unit goes higher.
    m_mode = std::fabs(m_target - p) <= kHoPathTiny ? IDLE : m_target > p ? TO_HIGHER : TO_LOWER;
}

void bhvHO_PATH::PoseStep()
{
    if (m_mode == TO_LOWER) {
        HoPathSendEvent(*this, "move__move_left");
    } else if (m_mode == TO_HIGHER) {
        HoPathSendEvent(*this, "move__move_right");
    } else if (m_mode == CHANGE_PENDING) {
        // Set before the checks, so a side change is tried once; if one of them returns early,
        // UpdateLate drops the mode to IDLE when no flip shows.
        m_mode = CHANGING;
        aiHO_AGENT* agent = HoPathAgentOf(*this);
        const navNODE* node = m_index >= 0 && m_index < m_ids.Count() ? navGetNodeById(m_ids[m_index]) : nullptr;
        const hoEDGE* edge = m_cover.GetEdge();
        if (!agent || !node || !edge)
            return;
        m3dMATR from;
        edge->FrameAt(from, m_cover.GetDistance(), nullptr);
        m3dMATR to;
        node->GetCenterMatrix(to);
        std::unique_ptr<hoEDGE_HIDEOUT> found(agent->FindHideout(from, to));
        if (!found)
            return;
        const float position = found->position.GetDistance();
        // A target of 2.0 and a found position of 2.004 count as the same place; the target takes
        // the found value, so that the much finer test in LookStep is not left with a walk of
        // 0.004.
        if (m_free || std::fabs(position - m_target) < kHoPathSameTarget) {
            m_target = position;
            m_mode = CHOOSE;
        }
        hoEDGE_REF changed;
        agent->SendChangeSide(changed, found->position);
        if (changed.IsEmpty()) {
            Fail();
            return;
        }
        m_cover = changed;
    }
    ApplyAimMode(*this, EvaluateAimMode(0, *this));
}

void bhvHO_PATH::ShootStep()
{
    SubmitShootRequest(*this);
    shootingPhase = 3;
}
