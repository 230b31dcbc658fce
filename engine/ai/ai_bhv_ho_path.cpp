/*
 * Moves a unit along a list of hideouts, one entry at a time. ApplyParams takes the list, and
 * Advance chooses a target position on the current entry's edge: the end offset for the last
 * entry, the link to the next edge for the others. Activate switches the unit into its first
 * place; UpdateLate waits for the agent to hold one, then tests arrival and calls Advance again.
 * LookStep turns the target into a direction, and PoseStep sends that to the body or makes a
 * pending side change. The steps pass control through m_mode and compare positions with
 * m_coverPath.
 */
#include "engine/ai/ai_bhv_ho_path.h"

#include <cmath>
#include <memory>

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_unit.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/nav/nav_manager.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_section.h"

namespace {

// Used in two ways: a stuck timer below it has run out, and a position this close to the target
// counts as there.
constexpr float kHoPathTimeOut = 1e-6f;
// How near the side change's hideout must lie to the target to become it.
constexpr float kHoPathRecordNear = 0.01f;

dsSTRID HoPathFlipFlag()
{
    static const dsSTRID flag("flip");
    return flag;
}

dsSTRID HoPathMoveEvent(bool higher)
{
    static const dsSTRID left("move__move_left");
    static const dsSTRID right("move__move_right");
    return higher ? right : left;
}

// The hideout resolved here is freed on return and only its edge is handed out, so the edge has to
// outlive it.
const hoEDGE* HoPathAgentEdgeOf(aiUNIT& unit, int32_t hideoutId)
{
    navNODE* node = hideoutId >= 0 ? navGetNodeById(hideoutId) : nullptr;
    if (!node || !unit.hoAgent)
        return nullptr;
    const std::unique_ptr<hoEDGE_HIDEOUT> hideout(unit.hoAgent->ResolveNodeHideout(node, 0, 0.0f, false, true));
    return hideout ? hideout->position.GetEdge() : nullptr;
}

// The default service reports no link change, which sends Advance on to the agent's own link
// tests.
bool HoPathNoLinkChange(aiUNIT&, const hoEDGE&, const hoEDGE&, float&, bool&) { return false; }

bhvHO_PATH_SERVICES gHoPathServices = {&HoPathAgentEdgeOf, &HoPathNoLinkChange};

TVX_STAND_IN("bhvHO_COVER_PATH", "the body's cover movement: the cover path stays at the place it was given and "
                                 "never finishes");

}   // namespace

bool bhvHO_COVER_PATH::IsFinished() const { return false; }

// A null entry restores the default function, so the calls through the table need no null test.
// The table is shared by all behaviours of this class.
void bhvSetHoPathServices(const bhvHO_PATH_SERVICES& services)
{
    gHoPathServices.edgeOf = services.edgeOf ? services.edgeOf : &HoPathAgentEdgeOf;
    gHoPathServices.linkChange = services.linkChange ? services.linkChange : &HoPathNoLinkChange;
}

void bhvHO_PATH_PARAMS::ReadFromDesc(const psSECTION& section, aiUNIT* unit)
{
    bhvSIMPLE_PARAMS::ReadFromDesc(section, unit);
    if (section.IsNull())
        return;
    int enable = stuckDetection ? 1 : 0;
    if (section.GetBool("enableStuckDetection", enable))
        stuckDetection = enable != 0;
    section.GetFloat("timeStuckDetection", stuckTime);
    section.GetFloat("precisionStuckDetection", stuckPrecision);
}

bhvPARAMS& bhvHO_PATH::GetDefaultParams()
{
    // One object serves every call and is reset each time, so changes made through an earlier
    // reference are lost.
    static bhvHO_PATH_PARAMS params;
    params = bhvHO_PATH_PARAMS();
    return params;
}

void bhvHO_PATH::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    if (const auto* path = dynamic_cast<const bhvHO_PATH_PARAMS*>(&params)) {
        m_ids = path->hideoutIds;
        m_endOffset = path->endOffset;
        m_coverPath = path->coverPath;
        m_freeTarget = path->freeTarget;
        m_stuckDetection = path->stuckDetection;
        m_stuckTime = path->stuckTime;
        m_stuckPrecision = path->stuckPrecision;
    }
    if (CoverPathValid())
        m_startPosition = m_coverPath->Position();
    // Advance increments first, so -1 makes it start at entry 0. With an empty list, index 0
    // already equals the count and the behaviour finishes at once.
    m_index = -1;
    Advance();
}

void bhvHO_PATH::Advance()
{
    ++m_index;
    const int32_t count = m_ids.Count();
    // With three ids this is true at index 2; at index 3 the list is used up.
    m_last = m_index == count - 1;
    // Remembered before the reset: a special link into this entry makes the mode pending, so that
    // PoseStep makes the side change before a direction is chosen.
    const bool wasSpecial = m_special;
    m_special = false;
    aiUNIT* unit = GetOwner();
    if (m_index >= count) {
        Finish();
        if (unit)
            unit->GetState().aimWord |= bhvHO_PATH_DONE;
        return;
    }
    if (CoverPathValid()) {
        m_nextId = 0;
        m_mode = wasSpecial ? bhvHO_PATH_PENDING : bhvHO_PATH_IDLE;
    }
    const hoEDGE* current = unit ? gHoPathServices.edgeOf(*unit, m_ids[m_index]) : nullptr;
    // A non-null edge implies a unit, so the second test can follow the pointer.
    if (!current || !unit->hoAgent) {
        Fail();
        return;
    }
    const aiHO_AGENT& agent = *unit->hoAgent;
    // A pending transition keeps its mode; the target is chosen all the
    // same (the side change compares its hideout with it).
    const int32_t mode = m_mode == bhvHO_PATH_PENDING ? bhvHO_PATH_PENDING : bhvHO_PATH_CHOOSE;
    if (m_last) {
        m_target = agent.ClampOnSegment(m_endOffset, *current);
        m_mode = mode;
        return;
    }
    m_nextId = m_ids[m_index + 1];
    const hoEDGE* next = gHoPathServices.edgeOf(*unit, m_nextId);
    float exit = 0.0f;
    // The link service goes first and supplies its own exit position. Otherwise a start link gives
    // 0 and an end link the edge's length; with no link the list cannot be followed and the
    // behaviour fails.
    if (next && gHoPathServices.linkChange(*unit, *current, *next, exit, m_special))
        m_target = agent.ClampOnSegment(exit, *current);
    else if (next && agent.StartLinkFlag(*current, next, m_special))
        m_target = 0.0f;
    else if (next && agent.EndLinkFlag(*current, next, m_special))
        m_target = current->length;
    else {
        Fail();
        return;
    }
    // Only a special link has to be reached by position. On a plain one UpdateLate waits for the
    // next hideout's id, so its target may stay at the very end of the edge.
    if (m_special)
        m_target = agent.ClampOnSegment(m_target, *current);
    m_mode = mode;
}

void bhvHO_PATH::TakeAgentPath()
{
    aiUNIT* unit = GetOwner();
    const hoEDGE_REF place = unit && unit->hoAgent ? unit->hoAgent->CurrentHideout() : hoEDGE_REF();
    if (place.IsEmpty()) {
        m_coverPath.Reset();
        return;
    }
    // The agent holds the place the unit was switched into: it keeps the
    // hideout id it was given with.
    const bool same = m_coverPath.Get() && m_coverPath->place.GetEdge() == place.GetEdge();
    // A new edge takes the id of the current entry: with ids 7 and 9 at index 1, it gets 9.
    // Outside the list the id is -1.
    const int32_t id =
        same ? m_coverPath->HideoutId() : (m_index >= 0 && m_index < m_ids.Count() ? m_ids[m_index] : -1);
    if (!same)
        m_coverPath = dsSHARED_PTR<bhvHO_COVER_PATH>(new bhvHO_COVER_PATH(place, id));
}

void bhvHO_PATH::Activate()
{
    bhvSIMPLE::Activate();
    DropMoveRequest(*this);
    aiUNIT* unit = GetOwner();
    if (!unit || !unit->hoAgent) {
        Fail();
        return;
    }
    unit->hoAgent->UpdateHideout();
    if (!CoverPathValid()) {
        Fail();
        return;
    }
    unit->hoAgent->ApplySideFlag(m_coverPath->place);
    if (aiBODY* body = unit->GetBody())
        body->GetWeaponUser().StopUse();
    unit->hoAgent->SwitchHideout(m_coverPath->place);
    // The place is not read back here; UpdateLate asks the agent for it and fails when
    // bhvHO_PATH_RETRIES looks in a row find none.
    m_waitingForPath = true;
    m_retries = bhvHO_PATH_RETRIES;
}

void bhvHO_PATH::Deactivate() { DropMoveRequest(*this); }

void bhvHO_PATH::TopSignalF(float time)
{
    (void)time;
    DropMoveRequest(*this);
    aiUNIT* unit = GetOwner();
    if (m_index < 0 || m_index >= m_ids.Count() || !unit)
        return;
    // The body's way of moving: the navigation agent's for "AUTO".
    const bool canMove = unit->navAgent && aiModeIsValid(unit->navAgent->ModeByNameOrFirst("AUTO"));
    if (!canMove)
        Fail();
}

void bhvHO_PATH::Tick(float dt) { m_stuckTimer = m_stuckTimer > dt ? m_stuckTimer - dt : 0.0f; }

// Reads m_coverPath without a test, so it may only be called once CoverPathValid has passed, as
// UpdateLate does.
bool bhvHO_PATH::Stuck()
{
    if (!m_stuckDetection)
        return false;
    aiUNIT* unit = GetOwner();
    const uint32_t stateWord = unit ? unit->GetState().stateWord : 0u;
    // Blocked by the navigation code: the block ends with the path.
    if (stateWord & aiSTATE_NAV_BLOCKED)
        return true;
    const int32_t id = m_coverPath->HideoutId();
    const float position = m_coverPath->Position();
    // The remembered position stays put while the timer runs, so slow progress adds up: with a
    // precision of 0.1, steps of 0.04 restart the timer on the third. A unit that is not trying to
    // move restarts it too.
    if (id == m_lastId && std::fabs(position - m_lastPosition) < m_stuckPrecision &&
        (stateWord & aiSTATE_TRIES_TO_MOVE))
        return m_stuckTimer < kHoPathTimeOut;
    m_lastId = id;
    m_lastPosition = position;
    m_stuckTimer = m_stuckTime;
    return false;
}

void bhvHO_PATH::UpdateLate()
{
    bhvSIMPLE::UpdateLate();
    aiUNIT* unit = GetOwner();
    if (!unit || !IsOpen() || (unit->GetState().stateWord & aiSTATE_UNCONTROLLED))
        return;
    if (m_waitingForPath) {
        TakeAgentPath();
        if (!m_coverPath.Get()) {
            if (--m_retries <= 0)
                Fail();
            return;
        }
        m_waitingForPath = false;
    }
    if (!CoverPathValid())
        return;
    // Ends the behaviour even with entries left. bhvHO_PATH_DONE is not set on this way out, nor
    // when stuck; only Advance sets it, on running off the list.
    if (m_coverPath->IsFinished()) {
        if (unit->hoAgent)
            unit->hoAgent->SendLeaveEvent();
        Finish();
        return;
    }
    if (m_mode == bhvHO_PATH_TRANSITION) {
        // The mode holds while the body still shows the flip flag; without a body the transition
        // counts as over.
        aiBODY* body = unit->GetBody();
        if (body && body->HasStateFlag(HoPathFlipFlag()))
            return;
        // Over: the direction toward the target is chosen again (left idle,
        // a unit on its last hideout would never reach the end offset).
        m_mode = bhvHO_PATH_CHOOSE;
    }
    if (Stuck()) {
        if (unit->hoAgent)
            unit->hoAgent->SendLeaveEvent();
        Finish();
        return;
    }
    const float p = m_coverPath->Position();
    const int32_t h = m_coverPath->HideoutId();
    if (m_last || m_special) {
        // Passing the target counts as well as meeting it: moving higher toward 2.0, a position of
        // 2.1 has arrived.
        const bool reached = m_freeTarget || std::fabs(m_target - p) <= kHoPathTimeOut ||
                             (m_mode == bhvHO_PATH_LOWER && p <= m_target) ||
                             (m_mode == bhvHO_PATH_HIGHER && p >= m_target);
        // On the last entry, being on a hideout other than the listed one also moves on, which
        // ends the list.
        if (!reached && (!m_last || h == m_ids[m_index]))
            return;
    } else if (h != m_nextId) {
        return;
    }
    Advance();
}

void bhvHO_PATH::LookStep()
{
    // A pending or running side change owns the mode; choosing a direction now would overwrite it.
    if (m_mode == bhvHO_PATH_PENDING || m_mode == bhvHO_PATH_TRANSITION || !CoverPathValid() ||
        m_coverPath->IsFinished())
        return;
    if (m_freeTarget) {
        m_mode = bhvHO_PATH_IDLE;
        return;
    }
    // A direction is chosen once per target and then kept until another step changes the mode.
    if (m_mode != bhvHO_PATH_CHOOSE)
        return;
    const float p = m_coverPath->Position();
    if (std::fabs(m_target - p) <= kHoPathTimeOut)
        m_mode = bhvHO_PATH_IDLE;
    else
        m_mode = m_target > p ? bhvHO_PATH_HIGHER : bhvHO_PATH_LOWER;
}

void bhvHO_PATH::PoseStep()
{
    aiUNIT* unit = GetOwner();
    aiBODY* body = unit ? unit->GetBody() : nullptr;
    if (m_mode == bhvHO_PATH_LOWER || m_mode == bhvHO_PATH_HIGHER) {
        if (body)
            body->SendEvent(HoPathMoveEvent(m_mode == bhvHO_PATH_HIGHER));
    } else if (m_mode == bhvHO_PATH_PENDING && unit && unit->hoAgent && CoverPathValid()) {
        // Set before the lookups, so if an edge or the hideout is not found the mode stays in
        // transition and UpdateLate ends it.
        m_mode = bhvHO_PATH_TRANSITION;
        // The hideout from the cover path's place to the list entry's, at
        // the target.
        const hoEDGE* edge = m_coverPath->place.GetEdge();
        const hoEDGE* wanted = gHoPathServices.edgeOf(*unit, m_ids[m_index]);
        if (edge && wanted) {
            m3dMATR from;
            m3dMATR to;
            edge->FrameAt(from, m_coverPath->Position(), nullptr);
            wanted->FrameAt(to, m_target, nullptr);
            const std::unique_ptr<hoEDGE_HIDEOUT> record(unit->hoAgent->FindHideout(from, to));
            if (record) {
                const float at = record->position.GetDistance();
                // A hideout at 2.005 for a target of 2.0 is near enough: its exact distance
                // becomes the target, and the direction is chosen without waiting for the flip to
                // end.
                if (m_freeTarget || std::fabs(at - m_target) < kHoPathRecordNear) {
                    m_target = at;
                    m_mode = bhvHO_PATH_CHOOSE;
                }
                hoEDGE_REF changed;
                unit->hoAgent->SendChangeSide(changed, record->position);
                if (changed.IsEmpty()) {
                    Fail();
                    return;
                }
                // The new cover path carries the current entry's id, the one UpdateLate compares
                // with on the last entry.
                m_coverPath = dsSHARED_PTR<bhvHO_COVER_PATH>(new bhvHO_COVER_PATH(changed, m_ids[m_index]));
            }
        }
    }
    // Reached in every mode, with or without a body; only a side change that yields no place
    // returns earlier.
    ApplyAimMode(*this, 0);
}

void bhvHO_PATH::ShootStep()
{
    SubmitShootRequest(*this);
    shootingPhase = 3;
}
