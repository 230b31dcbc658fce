/*
 * Takes a unit from one hideout to another by sending events to its body and watching the body's
 * state flags. ApplyParams copies the request and sets a provisional mode; Activate then resolves
 * both hideouts and settles the mode, so it must come second. While an approach is left, PoseStep
 * only moves the unit; UpdateLate empties the approach on arrival, and PoseStep then sends the
 * mode's events. UpdateLate also sees the move flag rise, which stops the events, and fall, which
 * finishes the run.
 */
#include "engine/aibhv/ai_bhv_ho_manoeuvre.h"

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_ho.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/nav/nav_node.h"
#include "engine/obj/obj_instance.h"

namespace {

// A timer below this has run out.
constexpr float kHoSpecTimeOut = 1e-6f;
// The gap is the distance of the hideout points less this.
constexpr float kHoSpecGapMargin = 0.01f;
// How near the unit stands to the target point to count as there.
constexpr float kHoSpecAtPoint = 0.2f;
// The facing a slide needs along the target node (dot product).
constexpr float kHoSpecSlideFacing = 0.9f;
// The approach speed without a usable one of the request.
constexpr float kHoSpecApproachSpeed = 0.7f;
// How far ahead of the target node the unit looks.
constexpr float kHoSpecLookAhead = 10.0f;

// The body's flags and events, each interned once.
dsSTRID HoSpecFlagMove()
{
    static const dsSTRID id("ho_spec_move");
    return id;
}
dsSTRID HoSpecFlagChangeEnabled()
{
    static const dsSTRID id("hideout_change_enabled");
    return id;
}
dsSTRID HoSpecChangeEvent()
{
    static const dsSTRID id("hideout__change");
    return id;
}
dsSTRID HoSpecSlideEvent()
{
    static const dsSTRID id("hideout__jump_slide");
    return id;
}
dsSTRID HoSpecAttachEvent()
{
    static const dsSTRID id("action__attach_itrc");
    return id;
}

// The event alone: the body's handlers of these events ignore a missing record.
bool SendHoSpecEventWithoutRecord(aiUNIT& unit, dsSTRID event, const hoEDGE_HIDEOUT* hideout,
                                  const bhvHOSPEC_TRANSITION* transition)
{
    (void)hideout;
    (void)transition;
    aiBODY* body = unit.GetBody();
    return body && body->SendEvent(event);
}

// One sender serves the special moves of all units. It is not null, since the setter puts the
// default in place of null, so Send calls it without a test.
bhvHOSPEC_EVENT_SENDER gHoSpecEventSender = &SendHoSpecEventWithoutRecord;

// The node of the id when it exists and is not deleted.
const navNODE* HoSpecNode(int16_t id)
{
    // Negative ids, such as the -1 of an unset node, are answered here without a lookup.
    const navNODE* node = id >= 0 ? navGetNodeById(id) : nullptr;
    return node && !(node->flags & navNODE_DELETED) ? node : nullptr;
}

// Where a hideout places its occupant: its frame's position.
m3dV HoSpecPoint(const hoEDGE_HIDEOUT& hideout)
{
    m3dMATR frame;
    hideout.Frame(frame);
    return {frame.m[3][0], frame.m[3][1], frame.m[3][2]};
}

bool HoSpecBodyHas(const aiUNIT& unit, dsSTRID flag)
{
    const aiBODY* body = unit.GetBody();
    return body && body->HasStateFlag(flag);
}

}   // namespace

void bhvSetHoSpecEventSender(bhvHOSPEC_EVENT_SENDER sender)
{
    gHoSpecEventSender = sender ? sender : &SendHoSpecEventWithoutRecord;
}

bhvPARAMS& bhvHO_SPEC_MOVE::GetDefaultParams()
{
    // One block is shared by all callers and reset on each call, so values set through an earlier
    // reference are lost at the next call.
    static bhvHO_SPEC_MOVE_PARAMS params;
    params = bhvHO_SPEC_MOVE_PARAMS();
    return params;
}

// Both events must be set. The answer also marks the phase of the run: emptying m_approach is what
// ends the approach and lets the move's own events start.
bool bhvHO_SPEC_MOVE::HasApproach() const
{
    return m_approach.moveEvent.IsValid() && !m_approach.moveEvent.IsEmpty() && m_approach.startEvent.IsValid() &&
           !m_approach.startEvent.IsEmpty();
}

void bhvHO_SPEC_MOVE::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    const auto* block = dynamic_cast<const bhvHO_SPEC_MOVE_PARAMS*>(&params);
    aiUNIT* unit = GetOwner();
    if (!block || !unit) {
        Fail();
        return;
    }
    m_startPath = block->startPath;
    m_startNode = block->startNode;
    m_targetNode = block->targetNode;
    m_toHideout = block->toHideout;

    // Without a start hideout in the block, the one the unit occupies becomes the start; a given
    // one is kept.
    m_startedInHideout = unit->hoAgent && unit->hoAgent->IsInHideout();
    if (m_startedInHideout && !m_startPath) {
        auto* current = new hoEDGE_HIDEOUT(hoEDGE_QUERY(), 1);
        current->position = unit->hoAgent->CurrentHideout();
        m_startPath = dsSHARED_PTR<hoEDGE_HIDEOUT>(current);
    }

    m_approach = block->approach;
    const bool withEvents = HasApproach();
    float scale = 1.0f;
    if (objINSTANCE* instance = unit->GetInstance()) {
        const m3dV s = instance->GetScale();
        scale = (s.x + s.y + s.z) / 3.0f;
    }
    // Speeds follow the mean scale of the instance: with scale (1, 1, 1.3) the mean is 1.1 and a
    // speed of 2.0 becomes 2.2. A negative speed, or an approach without both events, gives 0.7
    // unscaled. A unit that starts in a hideout gets -1 whatever the block says.
    for (float& speed : m_approach.speeds) {
        speed = withEvents && speed >= 0.0f ? speed * scale : kHoSpecApproachSpeed;
        if (m_startedInHideout)
            speed = -1.0f;
    }

    // Kind 1 starts as a slide and may be turned into a jump by ChoosePaths or PlanMove. A change
    // clears both hideout flags, but only after they were used above for the start hideout and the
    // speeds.
    switch (block->moveKind) {
    case 1: m_mode = SLIDE; break;
    case 2:
        m_mode = CHANGE;
        m_toHideout = false;
        m_startedInHideout = false;
        break;
    default: Fail(); return;
    }
    // A start hideout makes the start node unnecessary; the target node must exist in either case.
    if ((!m_startPath && !HoSpecNode(m_startNode)) || !HoSpecNode(m_targetNode))
        Fail();
}

dsSHARED_PTR<hoEDGE_HIDEOUT> bhvHO_SPEC_MOVE::Resolve(int16_t id, float radius) const
{
    aiUNIT* unit = GetOwner();
    auto* node = const_cast<navNODE*>(HoSpecNode(id));
    if (!unit || !unit->hoAgent || !node)
        return dsSHARED_PTR<hoEDGE_HIDEOUT>();
    return dsSHARED_PTR<hoEDGE_HIDEOUT>(unit->hoAgent->ResolveNodeHideout(node, 0, radius, false, true));
}

bool bhvHO_SPEC_MOVE::ChoosePaths()
{
    switch (m_mode) {
    case SLIDE:
        // With a start hideout the move is a jump at once. Only a start from a bare node whose
        // move does not end in a hideout can remain a slide.
        if (m_startPath) {
            m_mode = JUMP;
            m_targetPath = Resolve(m_targetNode, 0.0f);
            break;
        }
        // The first approach speed is passed as the radius here; PlanMove resolves the start again
        // when the second speed differs.
        m_startPath = Resolve(m_startNode, m_approach.speeds[0]);
        m_targetPath = Resolve(m_targetNode, 0.0f);
        if (m_toHideout)
            m_mode = JUMP;
        break;
    case JUMP:
    // The start node is not resolved for a change, so the test below fails it unless the block
    // gave a start hideout or the unit was in one.
    case CHANGE: m_targetPath = Resolve(m_targetNode, 0.0f); break;
    default: Finish(); return false;
    }
    if (!m_startPath || !m_targetPath) {
        Fail();
        return false;
    }
    if (const navNODE* target = HoSpecNode(m_targetNode)) {
        target->GetWorldPosition(m_lookPoint);
        m_lookPoint += target->GetDirection() * kHoSpecLookAhead;
    }
    return true;
}

// The target point is where the move begins, the start hideout's point, and not its destination.
// Hideouts 0.905 apart give a gap of 0.895, which is still a short jump.
void bhvHO_SPEC_MOVE::MeasureGap()
{
    m_targetPoint = HoSpecPoint(*m_startPath);
    m_gap = (HoSpecPoint(*m_targetPath) - m_targetPoint).Length() - kHoSpecGapMargin;
}

bool bhvHO_SPEC_MOVE::AtTargetPoint() const
{
    const aiUNIT* unit = GetOwner();
    return unit && aiDistanceTo(*unit, m_targetPoint) <= kHoSpecAtPoint;
}

bool bhvHO_SPEC_MOVE::PlanMove()
{
    aiUNIT* unit = GetOwner();
    if (!unit || !m_startPath || !m_targetPath || !m_startPath->IsValid() || !m_targetPath->IsValid()) {
        Fail();
        return false;
    }
    MeasureGap();
    if (m_mode == SLIDE && (m_gap < bhvHOSPEC_LONG_GAP || !HasApproach()))
        m_mode = JUMP;
    if (m_mode == JUMP || m_mode == SLIDE) {
        // A unit in a hideout needs no approach; emptying the record makes PoseStep send the jump
        // events straight away.
        if (unit->hoAgent && unit->hoAgent->IsInHideout()) {
            m_mode = JUMP;
            m_approach = aiMOVE_RECORD();
        } else if (!HasApproach() && AtTargetPoint()) {
            m_mode = JUMP;
            m_approach = aiMOVE_RECORD();
        }
    }
    if (m_mode == SLIDE) {
        const navNODE* target = HoSpecNode(m_targetNode);
        m3dV along = target ? target->GetDirection() : m3dV{0.0f, 0.0f, 0.0f};
        m3dV facing = unit->GetDirection();
        const float lengths = along.Length() * facing.Length();
        // The length test comes first so that a missing node or a zero direction never reaches the
        // division. A dot product of 0.9 allows about 26 degrees between the unit's facing and the
        // node's direction.
        if (lengths < kHoSpecTimeOut || m3dV::Dot(along, facing) / lengths < kHoSpecSlideFacing)
            m_mode = JUMP;
        else if (m_approach.speeds[1] != m_approach.speeds[0]) {
            // The new start hideout can lie elsewhere, so the target point and the gap are
            // measured again.
            m_startPath = Resolve(m_startNode, m_approach.speeds[1]);
            if (!m_startPath || !m_startPath->IsValid()) {
                Fail();
                return false;
            }
            MeasureGap();
        }
    }
    auto* transition = new bhvHOSPEC_TRANSITION();
    transition->hideout = m_startPath;
    // A jump and a change both give type 3, a slide type 2.
    transition->type = m_mode == JUMP ? 3 : m_mode;
    if (m_toHideout) {
        transition->turned = true;
        transition->blend = 0.5f;
    }
    m_transition = dsSHARED_PTR<bhvHOSPEC_TRANSITION>(transition);
    return true;
}

void bhvHO_SPEC_MOVE::Activate()
{
    DropMoveRequest(*this);
    if (aiUNIT* unit = GetOwner(); unit && unit->hoAgent) {
        unit->hoAgent->UpdateHideout();
        unit->hoAgent->CancelLeave();
    }
    // Planning needs both hideouts, so it runs only when ChoosePaths succeeded, and neither runs
    // for a behaviour that ApplyParams already failed.
    if (IsOpen() && ChoosePaths())
        PlanMove();
    bhvWeaponUserOf(*this).StopUse();
}

void bhvHO_SPEC_MOVE::Deactivate()
{
    DropMoveRequest(*this);
    aiUNIT* unit = GetOwner();
    bhvSTACK* stack = GetStack();
    // A cover behaviour that follows can take this request and go on in the hideout the unit has
    // reached.
    if (unit && stack && unit->hoAgent && unit->hoAgent->IsInHideout())
        stack->SetPendingRequest(new bhvHO_REQUEST(m_targetNode, unit->hoAgent->CurrentHideout()));
}

void bhvHO_SPEC_MOVE::TopSignalF(float time)
{
    (void)time;
    DropMoveRequest(*this);
}

void bhvHO_SPEC_MOVE::Tick(float dt)
{
    // ChangeStep sets the flag, so time spent before the body allows the change does not shorten
    // the delay. The result stops at 0.
    if (m_changeEnabledSeen)
        m_blindDelay = m_blindDelay > dt ? m_blindDelay - dt : 0.0f;
}

void bhvHO_SPEC_MOVE::UpdateLate()
{
    bhvSIMPLE::UpdateLate();
    aiUNIT* unit = GetOwner();
    if (!unit || !IsOpen())
        return;
    if (HasApproach()) {
        // Arrival only empties the record; the body's flag is first looked at in a later update.
        if (AtTargetPoint())
            m_approach = aiMOVE_RECORD();
        return;
    }
    // During the blind delay the move flag is not watched, so the run cannot finish before the
    // blind event has had its turn.
    if (m_forceBlind && m_blindDelay > kHoSpecTimeOut)
        return;
    const bool moving = HoSpecBodyHas(*unit, HoSpecFlagMove());
    // The flag must have been seen set before its absence counts as the end; otherwise the run
    // would finish before the body had begun to move.
    if (m_bodyMoveSeen && !moving) {
        unit->GetState().aimWord |= bhvHOSPEC_AIM_DONE;
        Finish();
    } else if (!m_bodyMoveSeen && moving) {
        m_bodyMoveSeen = true;
    }
}

// The first index is the start, the second the end: a gap of 0.5 from a hideout to open ground
// gives "hideout__sit_right_jump_short". A gap of exactly 0.9 takes the long table.
dsSTRID bhvHO_SPEC_MOVE::JumpEvent(float gap, bool startedInHideout, bool toHideout)
{
    static const dsSTRID kShort[2][2] = {
        {dsSTRID("hideout__jump_short"), dsSTRID("hideout__jump_short_2_ho")},
        {dsSTRID("hideout__sit_right_jump_short"), dsSTRID("hideout__sit_right_jump_short_ho")}};
    static const dsSTRID kLong[2][2] = {{dsSTRID("hideout__jump_long"), dsSTRID("hideout__jump_long_2_ho")},
                                        {dsSTRID("hideout__jump_long"), dsSTRID("hideout__jump_long_ho")}};
    const auto& table = gap < bhvHOSPEC_LONG_GAP ? kShort : kLong;
    return table[startedInHideout ? 1 : 0][toHideout ? 1 : 0];
}

void bhvHO_SPEC_MOVE::Send(dsSTRID event, const hoEDGE_HIDEOUT* hideout, const bhvHOSPEC_TRANSITION* transition)
{
    aiUNIT* unit = GetOwner();
    if (!unit || !event.IsValid() || event.IsEmpty())
        return;
    // Only events with a record go through the replaceable sender; plain ones go straight to the
    // body.
    if (hideout || transition)
        gHoSpecEventSender(*unit, event, hideout, transition);
    else if (aiBODY* body = unit->GetBody())
        body->SendEvent(event);
}

void bhvHO_SPEC_MOVE::PoseStep()
{
    if (HasApproach()) {
        bool run = true;
        SendMove(*this, m_approach, m_targetPoint, run, kHoSpecTimeOut);
        ApplyAimMode(*this, 3);
        return;
    }
    ApplyAimMode(*this, m_forceBlind && !m_bodyMoveSeen ? 2 : 0);
    // Until UpdateLate has seen the body move, the events below are sent again at each step.
    if (m_bodyMoveSeen)
        return;
    switch (m_mode) {
    case JUMP:
        if (m_targetPath)
            m_targetPath->UpdatePlacement();
        Send(JumpEvent(m_gap, m_startedInHideout, m_toHideout));
        // A jump into cover attaches twice: here to the target hideout, and below with the
        // transition, which holds the start hideout.
        if (m_toHideout)
            Send(HoSpecAttachEvent(), m_targetPath.Get());
        break;
    case SLIDE: Send(HoSpecSlideEvent()); break;
    // ChangeStep sends its own attach event, so the shared one below must be skipped.
    case CHANGE: ChangeStep(); return;
    default: break;
    }
    if (m_transition)
        Send(HoSpecAttachEvent(), nullptr, m_transition.Get());
}

void bhvHO_SPEC_MOVE::ChangeStep()
{
    aiUNIT* unit = GetOwner();
    // The body may already be moving before UpdateLate has noted it; the test keeps the hideout
    // from being switched again under a running roll.
    if (!unit || HoSpecBodyHas(*unit, HoSpecFlagMove()))
        return;
    if (m_startPath && m_startPath->IsValid() && unit->hoAgent) {
        unit->hoAgent->ApplySideFlag(m_startPath->position);
        unit->hoAgent->SwitchHideout(m_startPath->position);
    }
    if (!HoSpecBodyHas(*unit, HoSpecFlagChangeEnabled()))
        return;
    m_changeEnabledSeen = true;
    // With a delay of 0.5 the unit stands still until Tick has counted it to 0; the next step then
    // sends the blind event.
    if (m_blindDelay > kHoSpecTimeOut) {
        StandStill(*this);
        return;
    }
    if (m_forceBlind) {
        Send(m_blindEvent);
    } else {
        bhvFireHook(*this, bhvMakeHookId("HOSPEC", "PrepareRoll"), nullptr, 0, true);
        // The hook may have called ForceBlindShoot, so the flag is tested again. In that case
        // nothing is sent in this step, and later steps take the delay and blind event branches
        // above.
        if (m_forceBlind) {
            flags = (flags & ~bhvSHOOT_SIDE_OUT) | bhvSHOOT_ALLOWED;
            unit->GetState().combatWord &= ~bhvHOSPEC_COMBAT_IN_COVER;
            return;
        }
        Send(HoSpecChangeEvent(), m_startPath.Get());
    }
    if (m_transition)
        Send(HoSpecAttachEvent(), nullptr, m_transition.Get());
}

void bhvHO_SPEC_MOVE::FillShootRequest(aiSHOOT_REQUEST& request)
{
    // The base fills the request first; the blind values must come after it to hold.
    bhvSIMPLE::FillShootRequest(request);
    if (m_forceBlind) {
        request.blindMode = 2;
        request.valid = false;
    }
}

void bhvHO_SPEC_MOVE::ShootStep()
{
    SubmitShootRequest(*this);
    // A running approach takes precedence over forced blind fire.
    shootingPhase = HasApproach() ? 1 : m_forceBlind ? 0 : 3;
}

void bhvHO_SPEC_MOVE::LookStep()
{
    aiUNIT* unit = GetOwner();
    if (!unit)
        return;
    // The unit looks ahead along the target node; the first time its aim
    // starts there too.
    unit->SetAimPoints(m_lookPoint, m_lookSet ? unit->GetAimPoint() : m_lookPoint);
    m_lookSet = true;
}

// Only stores the order; ChangeStep acts on it. A second call replaces both the delay and the
// event.
void bhvHO_SPEC_MOVE::ForceBlindShoot(float delay, dsSTRID event)
{
    m_forceBlind = true;
    m_blindDelay = delay;
    m_blindEvent = event;
}
