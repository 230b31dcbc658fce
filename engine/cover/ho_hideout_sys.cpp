/*
 * Carries characters into cover and along it, and runs the level-wide cover system that finds,
 * switches, sends and registers hideouts. A mover owns one hideout; each Update checks that the
 * place is still usable, slides it along its edge, keeps it clear of others, and turns the request
 * into a displacement and a rotation. The flag methods then probe both sides of that place and
 * publish the results as named state flags. The system creates hideouts and movers from queries,
 * drives the geometry database over the level's start and end, and takes named presets from its
 * class description. Body queries are filled from those presets, with fixed numbers when none is
 * found.
 */
#include "engine/cover/ho_hideout_sys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_startup.h"
#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_edge_search.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_occupancy.h"
#include "engine/cover/ho_owner_prop.h"
#include "engine/cover/ho_place_net.h"
#include "engine/cover/ho_ref.h"
#include "engine/cover/ho_splinter.h"
#include "engine/cover/ho_user.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_iter.h"

namespace {

// One mask shared by the description's ClassMask and GetClassMask and by the class registration at
// the end.
dsCLASS_MASK gHideoutSysMask;

// The joint angle beyond which two edges meet at a corner (degrees).
constexpr float kJointAngle = 70.0f;

// The collision flags of a splinter's object that EnableHO switches.
constexpr uint32_t kObjectSolid = 0x1000;
constexpr uint32_t kObjectFlag = 0x2000000;

// The network form of a place: the kind's bits, its kinds, the record
// place of a hideout without a named search record.
constexpr uint32_t kPlaceKindBits = 3;
constexpr uint32_t kPlaceNone = 1;
constexpr uint32_t kPlaceHideout = 3;
constexpr uint32_t kDefaultParams = 0xFFFF;

}   // namespace

// --- hoMOVER ---------------------------------------------------------------------------------

namespace {

// A negative id leaves the set untouched, so callers can pass an id without testing it first.
void PutFlag(STRID_FLAGS& set, int32_t id, bool on)
{
    if (id < 0)
        return;
    if (on)
        set.Set(uint32_t(id));
    else
        set.Clear(uint32_t(id));
}

// The turn q applied after the rotation.
void Prepend(m3dQUAT& rotation, const m3dQUAT& q)
{
    // The old rotation is copied because the product is written back into the same object that
    // supplies one of its factors.
    const m3dQUAT before = rotation;
    m3dQUAT::Mul(q, before, rotation);
}

void Turn(const m3dQUAT& q, m3dV& v)
{
    const m3dV before = v;
    q.Rotate(before, v);
}

// The id is the index of the name in the state machine's name table, the form PutFlag expects.
int32_t FlagId(const char* name) { return fsmNameIndex(dsSTRID(name)); }

}   // namespace

// Gives the length to move this step, never more than what remains. Without a given speed the
// travel is remaining / step, capped at 3 units a second. Direct mode takes at least the requested
// length, a fixed speed takes the travel, and the rest eases in, covering ten times the remaining
// distance a second.
float hoApproachStep(float remaining, float step, uint8_t moveMode, float moveSpeed, bool fixedSpeed,
                     float requestLength)
{
    constexpr float kMostNeeded = 3.0f;
    constexpr float kWalkRate = 10.0f;
    constexpr float kWalkLeast = 0.1f;
    constexpr float kWalkMostRate = 40.0f;
    // Written as negated comparisons so that a NaN distance or step also gives 0.
    if (!(remaining > 0.0f) || !(step > 0.0f))
        return 0.0f;
    const float needed = std::min(kMostNeeded, remaining / step);
    const float travel = (moveSpeed > 0.0f ? moveSpeed : needed) * step;
    float amount;
    if (moveMode == hoMOVE_DIRECT)
        amount = std::max(requestLength, travel);
    else if (fixedSpeed)
        amount = travel;
    else {
        // For 2 units at a step of 0.02 the eased amount is 10 * 0.02 * 2 = 0.4, inside the bounds
        // 0.1 and 0.8. For 0.05 units the second bound is 0.05, below the first, so the bounds are
        // sorted, because std::clamp needs the lower one first. The amount is then 0.05 and the
        // place is reached exactly.
        const float a = kWalkLeast;
        const float b = std::min(remaining, kWalkMostRate * step);
        amount = std::clamp(kWalkRate * step * remaining, std::min(a, b), std::max(a, b));
    }
    return std::min(remaining, amount);
}

// The factor is a rate: TurnTowardsCover multiplies it by the step. Exactly 600 degrees a second
// still gives the slow 4.
float hoTurnFactor(float turnSpeed)
{
    constexpr float kFastTurn = 600.0f;
    return turnSpeed > kFastTurn ? 10.0f : 4.0f;
}

// The names are looked up once, at the first call, and the ids kept for good. The initialisers go
// by position, so their order must match the fields of hoMOVER_FLAG_IDS.
const hoMOVER_FLAG_IDS& hoMoverFlagIds()
{
    static const hoMOVER_FLAG_IDS kIds = {
        FlagId("ua_ho_pos_left"),
        FlagId("ua_ho_pos_right"),
        FlagId("ua_ho_pos_outer"),
        FlagId("ua_ho_pos_low"),
        FlagId("ua_ho_pos_accept_move_left"),
        FlagId("ua_ho_pos_accept_move_right"),
        FlagId("ua_ho_pos_extreme"),
        FlagId("ua_ho_pos_can_run_left"),
        FlagId("ua_ho_pos_can_run_right"),
        FlagId("ua_ho_pos_can_flip"),
        FlagId("ua_ho_is_reached"),
        FlagId("ua_ho_was_reached"),
        FlagId("ua_ho_pos_can_roll_left"),
        FlagId("ua_ho_pos_can_roll_right"),
        FlagId("ua_ho_pos_transition"),
        FlagId("ua_ho_pos_can_look"),
        FlagId("ua_ho_pos_can_look_right"),
        FlagId("ua_ho_pos_can_look_left"),
        FlagId("ua_ho_pos_disable_jumps"),
        FlagId("ua_ho_pos_can_jump_over"),
        FlagId("ua_ho_pos_left_blocked"),
        FlagId("ua_ho_pos_right_blocked"),
        FlagId("ua_ho_pos_minizoom_corner"),
    };
    return kIds;
}

hoMOVER::~hoMOVER()
{
    // A character carried to the end leaves the owner's count with it.
    hoMOVER::EnableOwner(false);
    // The occupancy list knows this mover by its address, so the entry has to go before the object
    // does.
    hoOCCUPANCY_LIST::Get().RemoveTarget(this);
    // The mover owns its hideout. EnableOwner above still reads the edge through it, so the delete
    // comes last.
    delete m_hideout;
}

// Only a change of state goes further, so a repeated call with the same value does not count twice
// on the owner. The new state is stored even when the edge's record has no owner to tell. The
// owner is the one of the edge held at the moment of the call.
void hoMOVER::EnableOwner(bool on)
{
    if (on == m_ownerEnabled)
        return;
    m_ownerEnabled = on;
    m_refine.SetInCover(on);
    const hoEDGE* edge = m_hideout ? m_hideout->position.GetEdge() : nullptr;
    const hoGEOM_REC* record = edge ? edge->Owner() : nullptr;
    hoOWNER_PROP* owner = record && record->hasOwner ? hoFindOwnerProp(record->OwnerEntity()) : nullptr;
    if (!owner)
        return;
    if (on)
        owner->Enable();
    else
        owner->Disable();
}

// Rows 0 to 2 are the axes and row 3 the position, which is how the other methods read the frame.
// Without a hideout it is the identity.
void hoMOVER::GetFrame(m3dMATR& out) const
{
    if (m_hideout)
        m_hideout->GetCornerFrame(out, true);
    else
        out.SetIdentity();
}

// Tries a step without taking it: the vector's part along the frame's x axis gives the length, its
// sign the side (positive is right), and the place reached lands in a scratch reference. Returns
// the step bits, or 0 when inactive.
uint32_t hoMOVER::ProbeSide(const m3dV& vector) const
{
    if (!IsActive())
        return 0;
    m3dMATR frame;
    GetFrame(frame);
    hoEDGE_REF scratch;
    return m_hideout->Step(m3dV::Dot(vector, hoMatrixRow(frame, 0)), scratch);
}

// In m_facing 0 is undecided, 1 left and 2 right. The first choice is right only when looking
// round is possible there and not on the left, so a tie goes left. Later changes need allowTurn,
// high cover and at least one side to look round; then a side without a look gives way to the
// other.
void hoMOVER::AutoFace(bool allowTurn)
{
    if (!IsActive())
        return;
    m3dMATR frame;
    GetFrame(frame);
    const m3dV x = hoMatrixRow(frame, 0);
    const bool lookLeft = (ProbeSide(x * -1.0f) & hoSTEP_ON) != 0;
    const bool lookRight = (ProbeSide(x) & hoSTEP_ON) != 0;
    m_noLook = !lookLeft && !lookRight;
    if (m_facing == 0)
        m_facing = lookRight && !lookLeft ? 2 : 1;
    if (!allowTurn || !(m_hideout->flags & hoHIDEOUT_HIGH) || m_noLook)
        return;
    if (m_facing == 2 && !lookRight)
        m_facing = 1;
    else if (m_facing == 1 && !lookLeft)
        m_facing = 2;
}

// Returns 0 when inactive or on an edge that is neither low nor fly-up, 1 near the left end, 3
// near the right end and 2 in between. With 0.4 to the left end and 9.6 to the right the answer is
// 1; with 0.5 on both sides the first test fails and it is 3.
int32_t hoMOVER::EndProximity() const
{
    constexpr float kNearEnd = 1.0f;
    const hoEDGE* edge = IsActive() ? m_hideout->position.GetEdge() : nullptr;
    if (!edge || !(edge->Flags() & (hoEDGE_LOW | hoEDGE_FLY_UP)))
        return 0;
    float left = 0.0f;
    float right = 0.0f;
    m_hideout->DistancesToEnds(left, right, false);
    if (left < right && left < kNearEnd)
        return 1;
    return right < kNearEnd ? 3 : 2;
}

// Very close counts at once; the wider arrival distance counts only after the minimum time has
// been spent being carried.
bool hoMOVER::HasArrived(float remaining, float carried) const
{
    constexpr float kAtOnce = 0.01f;
    constexpr float kSlack = 0.000001f;
    return remaining < kAtOnce || (carried > MinArrivalTime() && remaining <= ArrivalDistance() + kSlack);
}

// Order matters here. The frame, the way and the remaining distance are taken first, then the
// place may slide and be pushed aside, and only then is the motion computed. So this call moves
// towards the place as it was at the start, and a changed place is approached from the next call
// on.
void hoMOVER::Update(const hoMOVE_REQUEST& request, hoMOVE_RESULT& result)
{
    constexpr float kAtOnce = 0.01f;
    constexpr float kSlack = 0.000001f;
    constexpr float kStill = 0.001f;
    flags &= ~(hoMOVER_BLOCKED_STEP | hoMOVER_CLEARED);
    carriedTime += request.step;
    m_up = request.up;
    blocked[0] = blocked[1] = 0;
    // A position whose distance is no number (beyond the float range, or
    // not finite) cannot be approached: the motion would be no number.
    const auto measurable = [this](const m3dV& point) {
        m3dMATR at;
        GetFrame(at);
        return std::isfinite((hoMatrixRow(at, 3) - point).Length());
    };
    // Copying the request into the result comes after this test and before the return, so an
    // inactive mover passes the request through unchanged.
    active = IsNear(request.position) && m_hideout && m_hideout->IsValid() && measurable(request.position);
    result.displacement = request.displacement;
    result.rotation = request.rotation;
    if (!IsActive())
        return;
    if (m_cornerMode) {
        UpdateCorner(request, result);
        return;
    }
    m3dMATR frame;
    GetFrame(frame);
    const m3dV x = hoMatrixRow(frame, 0);
    // The way to the place, in the plane across up.
    m3dV up = request.up;
    // A zero up vector cannot be normalised, so world y stands in for it.
    if (!up.Normalize())
        up = {0.0f, 1.0f, 0.0f};
    m3dV way = hoMatrixRow(frame, 3) - request.position;
    // The part along up is removed, so a height difference neither counts as distance nor causes
    // motion.
    way = way - up * m3dV::Dot(way, up);
    const float remaining = way.Length();
    m3dV direction = way;
    if (!direction.Normalize())
        direction = {0.0f, 0.0f, 0.0f};
    m_remaining = remaining;
    // m_reached still holds the value of an earlier update here, so arriving takes at least one
    // more call after reaching. Nothing in this method clears m_arrived again.
    if (!m_arrived && m_reached && remaining < ArrivalDistance())
        m_arrived = true;

    const float along = m3dV::Dot(request.displacement, x);
    // Sliding along the edge moves the place, not the body: the requested displacement is
    // projected on the x axis and stepped. An empty reference means that the step found no place,
    // and the old one stays.
    if (request.moveMode == hoMOVE_ALONG && std::fabs(along) > kSlack) {
        hoEDGE_REF moved;
        m_hideout->Step(along, moved);
        if (!moved.IsEmpty())
            m_hideout->position = moved;
        m_hideout->UpdatePlacement();
    }
    if (!spacingOff)
        KeepClear(request.step);
    // blocked[0] is the left side and blocked[1] the right, so the sign of the slide has to match
    // the side that KeepClear found blocked.
    if (request.moveMode == hoMOVE_ALONG && ((along > kSlack && blocked[1]) || (along < -kSlack && blocked[0])))
        flags |= hoMOVER_BLOCKED_STEP;

    if (request.moveMode != hoMOVE_NONE) {
        if (remaining > kStill) {
            const float s = hoApproachStep(remaining, request.step, request.moveMode, request.moveSpeed,
                                           request.fixedSpeed, request.displacement.Length());
            // Direct mode replaces the requested displacement, while the other modes add the
            // approach to it.
            result.displacement =
                request.moveMode == hoMOVE_DIRECT ? direction * s : request.displacement + direction * s;
            // The time is the distance over this step's speed: 0.6 left at 0.02 per 0.02 second
            // step gives 0.6 seconds. A zero step makes s zero too, so the division is not reached
            // then.
            m_timeToArrive = s > kSlack ? remaining / (s / request.step) : hoNO_DISTANCE;
            // The test uses what will be left after this step, remaining - s, so the place counts
            // as reached in the call that makes the last move.
            m_reached =
                remaining < kAtOnce || (carriedTime > MinArrivalTime() && remaining - s <= ArrivalDistance() + kSlack);
        } else {
            m_reached = true;
            m_timeToArrive = 0.0f;
        }
    }
    TurnTowardsCover(request, frame, remaining, direction, result);
    ApplyMoveRequest(result.displacement, request.step);
    m_hideout->UpdatePlacement();
}

// Turns the body in two parts, each computed from the pose the previous part leaves. Mode 0 only
// measures the facing error. Mode 3 faces the direction of travel and then rolls; the other modes
// turn the facing against the frame's z about its y, then bring up onto y.
void hoMOVER::TurnTowardsCover(const hoMOVE_REQUEST& request, const m3dMATR& frame, float remaining,
                               const m3dV& direction, hoMOVE_RESULT& result)
{
    constexpr float kDefaultTurn = 270.0f;
    constexpr float kRollMost = 280.0f;
    constexpr float kSnapMost = 500.0f;
    const m3dV x = hoMatrixRow(frame, 0);
    const m3dV y = hoMatrixRow(frame, 1);
    const m3dV z = hoMatrixRow(frame, 2);
    const m3dV back = z * -1.0f;
    m_facingError = m3dV::SignedAngleAroundAxisDeg(request.facing, back, request.up);
    const float turn = request.turnSpeed > 0.0f ? request.turnSpeed : kDefaultTurn;
    const float factor = hoTurnFactor(turn);
    const float dt = request.step;
    m3dQUAT q;
    q.SetIdentity();
    m3dV facing = request.facing;
    m3dV up = request.up;
    if (request.rotationMode == 0)
        return;
    if (request.rotationMode == 3) {
        // Beyond one unit the body faces where it is going. The working facing and up are turned
        // along with it, because the roll below starts from them.
        if (remaining > 1.0f && q.SetArcScaledLimited(facing, direction, factor * dt, kRollMost * dt, 0.0f)) {
            Prepend(result.rotation, q);
            Turn(q, facing);
            Turn(q, up);
        }
        m3dV axis = y;
        if (!(flags & hoMOVER_HELD)) {
            const float pitch = std::fabs(m3dV::SignedAngleAroundAxisDeg(facing, back, x));
            const float k = std::fabs(m3dV::SignedAngleAroundAxisDeg(facing, y, x));
            const float j = std::fabs(m3dV::SignedAngleAroundAxisDeg(facing, y, z));
            // The roll normally aims up at the frame's y. When the body is pitched between 55 and
            // 160 degrees from the cover and its facing lies near the y axis in the given ranges,
            // z is taken instead. A held mover keeps y.
            if (pitch > 55.0f && pitch < 160.0f && ((k < 30.0f && j < 90.0f) || (k > 150.0f && j > 160.0f)))
                axis = z;
        }
        m3dV around = facing;
        if (around.Normalize() && q.SetArcAroundAxisScaled(up, axis, around, factor * dt, kRollMost * dt, 0.0f))
            Prepend(result.rotation, q);
        return;
    }
    m3dV yAxis = y;
    if (!yAxis.Normalize())
        return;
    const bool eased = m_hideout->TurnsByFrame();
    // Eased turning scales with the step and is bounded by the turn speed: 270 degrees a second at
    // a step of 0.02 passes 5.4 degrees. Otherwise the bound is 500 degrees a second, whatever was
    // requested.
    const bool turned = eased ? q.SetArcAroundAxisScaled(facing, back, yAxis, factor * dt, turn * dt, 0.0f)
                              : q.SetArcAroundAxis(facing, back, yAxis, kSnapMost * dt);
    if (turned) {
        Prepend(result.rotation, q);
        // Without this the second turn would start from the up vector before the first one and the
        // two would not add up.
        Turn(q, up);
    }
    if (q.SetArcScaledLimited(up, y, 4.0f * dt, turn * dt, 0.0f))
        Prepend(result.rotation, q);
}

// Hands out a requested offset in pieces of at most 3 units a second, given along the frame's
// axes. The progress grows by the same piece, so the offset is applied once in all. With a gap of
// 0.2 and a step of 0.02, successive calls give 0.06, 0.06, 0.06 and 0.02. The callers pass a
// displacement to add to.
void hoMOVER::ApplyMoveRequest(m3dV& point, float step)
{
    constexpr float kMostSteps = 3.0f;
    const m3dV gap = m_moveRequest - m_moveProgress;
    const float length = gap.Length();
    const float most = kMostSteps * std::fabs(step);
    const m3dV move = length > most && length > 0.0f ? gap * (most / length) : gap;
    if (move.Length() <= 0.0f)
        return;
    m_moveProgress = m_moveProgress + move;
    m3dMATR frame;
    GetFrame(frame);
    point = point + hoMatrixRow(frame, 0) * move.x + hoMatrixRow(frame, 1) * move.y + hoMatrixRow(frame, 2) * move.z;
}

void hoMOVER::SetCornerMode(bool on, uint8_t subMode)
{
    m_cornerMode = on ? 1 : 0;
    m_cornerSubMode = subMode;
    // Every call resets the lean, even when the mode stays on, so the next UpdateCorner chooses a
    // side afresh.
    m_lean = hoLEAN_UNDECIDED;
    flags &= ~hoMOVER_CLEARED;
}

// A side is reported only in corner mode on high cover. Undecided passes through as it is, and
// everything else reads as no lean.
uint8_t hoMOVER::CornerState() const
{
    const bool high = m_hideout && (m_hideout->flags & hoHIDEOUT_HIGH);
    if (m_cornerMode && high && (m_lean == hoLEAN_RIGHT || m_lean == hoLEAN_LEFT))
        return m_lean;
    return m_lean == hoLEAN_UNDECIDED ? hoLEAN_UNDECIDED : hoLEAN_NONE;
}

// Decides the lean once, then either slides along the edge as usual (no lean) or moves out to the
// corner. Both ways finish with ApplyMoveRequest.
void hoMOVER::UpdateCorner(const hoMOVE_REQUEST& request, hoMOVE_RESULT& result)
{
    constexpr float kMostLean = 0.1f;
    constexpr float kSlack = 0.000001f;
    result.displacement = request.displacement;
    result.rotation = request.rotation;
    hoEDGE* edge = m_hideout ? m_hideout->position.GetEdge() : nullptr;
    if (!edge)
        return;
    m3dMATR frame;
    GetFrame(frame);
    const m3dV x = hoMatrixRow(frame, 0);
    if (m_lean == hoLEAN_UNDECIDED) {
        m_lean = hoLEAN_NONE;
        // Only the faced side is tried. Low cover, or a faced side without a look, leaves no lean,
        // even if the other side has one.
        if (m_hideout->flags & hoHIDEOUT_HIGH) {
            if (FacesRight() && (ProbeSide(x) & hoSTEP_ON))
                m_lean = hoLEAN_RIGHT;
            else if (!FacesRight() && (ProbeSide(x * -1.0f) & hoSTEP_ON))
                m_lean = hoLEAN_LEFT;
        }
    }
    if (m_lean == hoLEAN_NONE) {
        const float along = m3dV::Dot(request.displacement, x);
        hoEDGE_REF moved;
        // The comma operator runs Step only when the slide is long enough, then tests the
        // reference it filled.
        if (std::fabs(along) > kSlack && (m_hideout->Step(along, moved), !moved.IsEmpty()))
            m_hideout->position = moved;
        m_hideout->UpdatePlacement();
        ApplyMoveRequest(result.displacement, request.step);
        return;
    }
    // Out along the edge to the corner margin, at most kMostLean a time.
    const hoPARAMS defaults;
    const float distance = m_hideout->position.GetDistance();
    // On an edge 2 long with a right margin of 0.5, a place at 1.2 has 0.3 left to go and takes
    // three calls of 0.1. The cap is per call and does not scale with the step.
    const float left = m_lean == hoLEAN_RIGHT ? edge->length - defaults.edgeOffsetRightHigh - distance
                                              : distance - defaults.edgeOffsetLeftHigh;
    if (left > kSlack) {
        const float move = std::min(left, kMostLean);
        const float sign = m_lean == hoLEAN_RIGHT ? 1.0f : -1.0f;
        result.displacement = result.displacement + x * (sign * move);
        // The place moves by the same amount as the displacement, so body and place stay together.
        m_hideout->position.Set(edge, distance + sign * move);
    }
    ApplyMoveRequest(result.displacement, request.step);
}

// Works on the edge alone, without looking at other occupants. Returns true when the place was
// moved, and sets both blocked flags either way.
bool hoMOVER::ClearanceStep(float margin, float step)
{
    constexpr float kMeasureSlack = 0.1f;
    constexpr float kMostSteps = 3.0f;
    hoEDGE* edge = m_hideout ? m_hideout->position.GetEdge() : nullptr;
    if (!edge)
        return false;
    // The free lengths are cut off a little beyond the margin, so an open side measures as clearly
    // more than the margin and never as blocked.
    const float reach = margin + kMeasureSlack;
    const float offset = m_hideout->position.GetDistance();
    // Free length on each side within the reach; a side continuing into a
    // neighbour is free all the way.
    const float left = edge->NeighbourAt(false) ? reach : std::min(offset, reach);
    const float right = edge->NeighbourAt(true) ? reach : std::min(edge->length - offset, reach);
    blocked[0] = left < margin ? 1 : 0;
    blocked[1] = right < margin ? 1 : 0;
    // Positive moves go right. On an edge 3 long with margin 0.5, a place at 0.3 is blocked on the
    // left and wants 0.2; a step of 0.02 allows 0.06, so it goes to 0.36. On an edge 0.8 long, a
    // place at 0.35 is short on both sides and heads for the middle at 0.4.
    float move = 0.0f;
    if (blocked[0] && blocked[1])
        move = edge->length * 0.5f - offset;   // both: towards the middle
    else if (blocked[0])
        move = margin - left;
    else if (blocked[1])
        move = right - margin;
    const float most = kMostSteps * std::fabs(step);
    move = std::clamp(move, -most, most);
    if (move == 0.0f)
        return false;
    m_hideout->position.Set(edge, std::clamp(offset + move, 0.0f, edge->length));
    m_hideout->UpdatePlacement();
    return true;
}

// Enters the place in the occupancy list, then lets hoKeepApart move the hideout and report the
// blocked sides. Without a hideout both sides are set free.
bool hoMOVER::KeepClear(float step)
{
    constexpr float kFloorSpacing = 1.05f;
    bool sides[2] = {false, false};
    if (m_hideout)
        hoOCCUPANCY_LIST::Get().Add(this, m_hideout->position, nullptr, carriedTime);
    const bool moved = m_hideout && hoKeepApart(*m_hideout, this, kFloorSpacing, step, sides);
    blocked[0] = sides[0] ? 1 : 0;
    blocked[1] = sides[1] ? 1 : 0;
    if (moved)
        flags |= hoMOVER_CLEARED;
    return moved;
}

bool hoMOVER::IsReady() const
{
    constexpr float kReadySlack = 0.1f;
    return !(flags & hoMOVER_HELD) && carriedTime > MinArrivalTime() + kReadySlack;
}

// The distance is measured to the place's point on the edge itself, not to the corner frame that
// the approach aims for.
bool hoMOVER::IsAtTarget(const m3dV& point) const
{
    constexpr float kNearTarget = 2.0f;
    const hoEDGE* edge = m_hideout ? m_hideout->position.GetEdge() : nullptr;
    if (!edge)
        return false;
    m3dV at;
    edge->PointAt(at, m_hideout->position.GetDistance());
    return (point - at).Length() <= kNearTarget;
}

bool hoMOVER::CanContinue(const m3dV& point) const { return IsAtTarget(point) && m_hideout && m_hideout->IsValid(); }

// Takes the part along the normal out of the motion. With in (1, 2, 0) and normal (0, 3, 0) the
// result is (1, 0, 0). A normal that cannot be normalised leaves the motion unchanged.
void hoMOVER::ProjectMotion(m3dV& out, const m3dV& in, const m3dV& planeNormal) const
{
    m3dV normal = planeNormal;
    out = normal.Normalize() ? in - normal * m3dV::Dot(in, normal) : in;
}

// Both sides are probed with a step of 0.05, which leaves the place where it is. The left and
// right flags are set when that side has no room, so they mark an end of the cover, not a free
// direction.
void hoMOVER::UpdateBasicFlags(STRID_FLAGS& set) const
{
    if (!IsActive())
        return;
    m3dMATR frame;
    GetFrame(frame);
    const m3dV x = hoMatrixRow(frame, 0) * 0.05f;
    const uint32_t right = ProbeSide(x);
    const uint32_t left = ProbeSide(x * -1.0f);
    const uint32_t facing = FacesRight() ? right : left;
    const hoMOVER_FLAG_IDS& ids = hoMoverFlagIds();
    PutFlag(set, ids.left, !(left & hoSTEP_ROOM));
    PutFlag(set, ids.right, !(right & hoSTEP_ROOM));
    PutFlag(set, ids.outer, (facing & (hoSTEP_STOPPED | 0x40u)) != 0);
    PutFlag(set, ids.low, !(m_hideout->flags & hoHIDEOUT_HIGH));
}

// A negative length sweeps to the left. The record is marked as run, with no hit, before the
// engine is asked, so without an engine interface the side counts as swept and clear.
void hoMOVER::SweepSide(const hoFLAG_CONTEXT& context, int32_t side, float length) const
{
    hoSIDE_SWEEP& record = sideSweeps[side];
    record.ran = true;
    record.hit = false;
    if (!gsEngineIface)
        return;
    m3dMATR frame;
    GetFrame(frame);
    const m3dV from = m_hideout->BodyPoint();
    const m3dV to = from + hoMatrixRow(frame, 0) * length;
    gsRAY_RESULT hit;
    record.hit =
        gsEngineIface->SweepQuery(from, to, context.radius, context.body, gsFILTER_SETTINGS{}, nullptr, nullptr, &hit);
}

void hoMOVER::UpdatePositionFlags(STRID_FLAGS& set, const hoFLAG_CONTEXT* context) const
{
    constexpr uint32_t kRun = 0x40;
    constexpr uint32_t kRoll = 0x20;
    constexpr uint32_t kFlip = 0x10;
    constexpr float kSweep = 0.15f;
    constexpr float kPastEnd = 0.6f;
    // Cleared before the inactive return, so results of an earlier call cannot outlive the cover
    // they were measured in.
    for (hoSIDE_SWEEP& record : sideSweeps)
        record.ran = record.hit = false;
    if (!IsActive())
        return;
    UpdateBasicFlags(set);
    m3dMATR frame;
    GetFrame(frame);
    const m3dV x = hoMatrixRow(frame, 0) * 0.05f;
    const uint32_t right = ProbeSide(x);
    const uint32_t left = ProbeSide(x * -1.0f);
    const bool facesRight = FacesRight();
    const uint32_t facing = facesRight ? right : left;
    const hoEDGE* edge = m_hideout->position.GetEdge();
    const hoMOVER_FLAG_IDS& ids = hoMoverFlagIds();
    bool acceptLeft = !blocked[0];
    if (context && !IsCornerMode()) {
        // The faced side is swept; looking round its end the sweep reaches
        // past the usable range (never back to the other side from a place
        // beyond it).
        const float distance = m_hideout->position.GetDistance();
        if (facesRight) {
            // Facing right at 1.8 with the usable range ending at 2.0, the extra is 0.2 + 0.6 =
            // 0.8 and the sweep 0.95 long. At 2.7 the sum is negative, so the extra is 0 and 0.15
            // remains.
            const float extra = (right & hoSTEP_ON) ? std::max(0.0f, edge->usableEnd - distance + kPastEnd) : 0.0f;
            SweepSide(*context, 1, kSweep + extra);
        } else {
            const float extra = (left & hoSTEP_ON) ? std::max(0.0f, distance - edge->usableStart + kPastEnd) : 0.0f;
            SweepSide(*context, 0, -(kSweep + extra));
            acceptLeft = acceptLeft && !sideSweeps[0].Blocked();
        }
    }
    PutFlag(set, ids.acceptLeft, acceptLeft);
    PutFlag(set, ids.acceptRight, !sideSweeps[1].Blocked() && !blocked[1]);
    PutFlag(set, ids.extreme, (facing & hoSTEP_STOPPED) != 0);
    PutFlag(set, ids.runLeft, (left & kRun) != 0);
    PutFlag(set, ids.runRight, (right & kRun) != 0);
    PutFlag(set, ids.canFlip, (facing & kFlip) != 0);
    PutFlag(set, ids.isReached, m_reached);
    PutFlag(set, ids.wasReached, m_arrived);
    PutFlag(set, ids.rollLeft, (left & kRoll) != 0);
    PutFlag(set, ids.rollRight, (right & kRoll) != 0);
    PutFlag(set, ids.transition, (facing & hoSTEP_TRANSITION) != 0);
    PutFlag(set, ids.canLook, (facing & hoSTEP_ON) != 0);
    // At most one of the two look flags is set. When both sides can be looked round, the faced
    // side wins; when just one can, its flag is set whichever way the body faces.
    PutFlag(set, ids.lookRight, (right & hoSTEP_ON) && !(!facesRight && (left & hoSTEP_ON)));
    PutFlag(set, ids.lookLeft, (left & hoSTEP_ON) && !(facesRight && (right & hoSTEP_ON)));
    const hoGEOM_REC* record = edge->Owner();
    // Jumps are disabled on a fly-up edge unless its record has an owning entity that still
    // exists.
    PutFlag(set, ids.disableJumps, (edge->Flags() & hoEDGE_FLY_UP) && !(record && record->OwnerEntity()));
    PutFlag(set, ids.jumpOver, (edge->Flags() & hoEDGE_JUMP_OVER) != 0);
    PutFlag(set, ids.leftBlocked, sideSweeps[0].Blocked());
    PutFlag(set, ids.rightBlocked, sideSweeps[1].Blocked());
    if (CornerState() == hoLEAN_RIGHT || CornerState() == hoLEAN_LEFT)
        PutFlag(set, ids.minizoomCorner, true);
}

// --- the description --------------------------------------------------------------------------

dsCLASS_MASK& hoHIDEOUT_SYS_DESC::ClassMask() { return gHideoutSysMask; }

void hoHIDEOUT_SYS_DESC::GetClassMask(dsCLASS_MASK& out) const { out = ClassMask(); }

// The present values serve as defaults, so a key missing from the section keeps what was there.
// The three enter values are also copied into the system-wide settings, where the section declared
// last wins.
void hoHIDEOUT_SYS_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    hoReadHideoutList(section, hideouts);
    angleEnterHideout = section.GetFloatDef("angleEnterHideout", angleEnterHideout);
    angleEnterHideoutWide = section.GetFloatDef("angleEnterHideoutWide", angleEnterHideoutWide);
    coeffEnterHideoutWide = section.GetFloatDef("coeffEnterHideoutWide", coeffEnterHideoutWide);
    hoHIDEOUT_SYS::SETTINGS& settings = hoHIDEOUT_SYS::Settings();
    settings.angleEnterHideout = angleEnterHideout;
    settings.angleEnterHideoutWide = angleEnterHideoutWide;
    settings.coeffEnterHideoutWide = coeffEnterHideoutWide;
}

int32_t hoHIDEOUT_SYS_DESC::FindParamsIndex(dsSTRID name) const { return hoFindHideoutIndex(hideouts, name); }

// The pointer goes into the list itself and holds only until the list grows.
const hoPARAMS* hoHIDEOUT_SYS_DESC::FindParams(dsSTRID name) const
{
    const int32_t at = FindParamsIndex(name);
    return at >= 0 ? &hideouts[at] : nullptr;
}

int32_t hoFindHideoutIndex(const dsVECTOR<hoPARAMS>& list, dsSTRID name)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list[i].kindName == name)
            return i;
    return -1;
}

// Sections are merged by key name: a known name is read over its existing record and keeps its
// index, a new one is appended. WritePlace sends these indices, so the order of the list matters.
void hoReadHideoutList(const psSECTION& section, dsVECTOR<hoPARAMS>& list)
{
    for (psSECTION_ITERATOR it(section.GetSectionDef("hideouts"), PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
        const dsSTRID name = it.GetKeyName();
        const int32_t at = hoFindHideoutIndex(list, name);
        hoPARAMS& record = at >= 0 ? list[at] : list[list.Push(hoPARAMS{})];
        record.ReadParams(it.GetSection());
        // Set after ReadParams, so the section's key is the name that lookups find, whatever the
        // parameters contain.
        record.kindName = name;
    }
}

// --- hideout_sys -------------------------------------------------------------------------------

void hideout_sys::AdjustEnterRequest(hoEDGE_QUERY&) {}

void hideout_sys::EnableHideouts(const char* name, bool enable) { (void)EnableHideoutsOfKinds(name, enable); }

// The caller owns the result. Null means that no hideout could be made or that it found no place
// for the query.
hoEDGE_HIDEOUT* hideout_sys::FindByQuery(const hoEDGE_QUERY& query)
{
    hoEDGE_HIDEOUT* hideout = CloneHideout(query);
    if (!hideout || !hideout->PlaceForQuery()) {
        delete hideout;
        return nullptr;
    }
    return hideout;
}

// Compares the directions of two edges about the first one's y axis: 7 for a turn below -70
// degrees, 8 for one above 70, 6 for anything between and for a hideout without an edge. So -90
// gives 7, 45 gives 6 and 90 gives 8.
int32_t hideout_sys::Classify(const hoEDGE_HIDEOUT& hideout, const hoEDGE& other, const hoEDGE_QUERY&)
{
    const hoEDGE* edge = hideout.position.GetEdge();
    if (!edge)
        return 6;
    m3dMATR mine;
    m3dMATR theirs;
    edge->FrameAt(mine, 0.0f, nullptr);
    other.FrameAt(theirs, 0.0f, nullptr);
    const m3dV axis{mine.m[1][0], mine.m[1][1], mine.m[1][2]};
    const float angle = m3dV::SignedAngleDeg(axis, edge->Direction(), other.Direction());
    return angle < -kJointAngle ? 7 : angle > kJointAngle ? 8 : 6;
}

hoMOVER* hideout_sys::MakeTargetAt(const hoEDGE_QUERY& query, const hoEDGE_REF& position)
{
    hoEDGE_HIDEOUT* hideout = CloneHideout(query);
    if (!hideout)
        return nullptr;
    hideout->position = position;
    // Placement data depends on the position and has to be refreshed after it is set by hand.
    hideout->UpdatePlacement();
    // Ownership of the hideout passes to the mover, whose destructor deletes it.
    return MakeTarget(hideout);
}

hoMOVER* hideout_sys::MakeTarget(hoEDGE_HIDEOUT* hideout) { return new hoMOVER(hideout); }

hoEDGE_HIDEOUT* hideout_sys::CloneHideout(const hoEDGE_QUERY& query)
{
    return new hoEDGE_HIDEOUT(query, hoKIND_NORMAL);
}

hoGEOM_REC* hideout_sys::FindGeometryByName(const char* name, uint8_t kind)
{
    dsVECTOR<hoGEOM_REC*> found;
    hoFindRecordsByName(name, kind, found);
    return found.IsEmpty() ? nullptr : found[0];
}

void hideout_sys::RecordsOfObject(const m3dOBJECT* object, dsVECTOR<hoGEOM_REC*>& out)
{
    if (hoGEOM_DB* db = hoGetGeomDb())
        db->RecordsOfObject(object, out);
}

void hideout_sys::GetMeleePoints(const hoGEOM_REC*, entENTITY*, entENTITY*, dsVECTOR<dsSHARED_PTR<hoMOVER>>&, bool) {}

void hideout_sys::HighlightEdge(const hoEDGE_HIDEOUT&, entENTITY*, int32_t, int32_t, bool) {}

void hideout_sys::ClearEdgeHighlight(entENTITY*, int32_t, bool) {}

const char* hideout_sys::KindName(uint8_t kind) const
{
    switch (kind) {
    case hoKIND_INVALID: return "invalid";
    case hoKIND_NORMAL: return "floor";
    default: return "unknown";
    }
}

bool hideout_sys::FindPath3D(int16_t, int16_t, const m3dV&, int16_t, const dsVECTOR<int16_t>&, dsVECTOR<int16_t>&)
{
    return false;
}

bool hideout_sys::HideoutsBetween(entENTITY*, entENTITY*, int32_t, int32_t, bool, std::vector<hoPATH_DATA>&)
{
    return false;
}

bool hideout_sys::StraightenPath3D(const dsVECTOR<int16_t>&, dsVECTOR<int16_t>&, float) { return false; }

int32_t hideout_sys::SearchTypeForState(const void*) const { return 2; }

void hideout_sys::AskBodyForQuery(entENTITY*, hoEDGE_QUERY&) {}

hideout_sys::~hideout_sys()
{
    // Only this system's own search is taken down; one installed by another system stays in place.
    if (hoHIDEOUT_SYS::GetSearch() == &m_entrySearch)
        hoHIDEOUT_SYS::SetSearch(nullptr);
}

// The wall flag is set before MakeQuery, so that AskBodyForQuery already sees it. The distance
// comes after, because MakeQuery writes its default of 5 into the same field.
void hideout_sys::EntryQuery(const hoENTRY_QUERY& entry, hoEDGE_QUERY& query)
{
    auto* character = dynamic_cast<entENTITY*>(const_cast<iaIACTOR*>(entry.user));
    if (entry.flags & hoQUERY_WALL)
        query.flags |= hoQF_ZERO_GRAVITY;
    MakeQuery(character, entry.placement, query);
    query.RaiseToCoverHeight();
    query.flags |= hoQF_PLAYER;
    query.searchDistance = entry.distance;
    query.jumpCone = entry.divergence;
    query.angleLimit = entry.maxDirDiff;
    // A ray overrides the wanted position, axes and direction taken from the placement, so it must
    // be applied last.
    if (entry.hasRay) {
        query.wantedPosition = entry.rayStart;
        query.wantedUp = entry.rayUp;
        query.wantedForward = entry.rayDirection;
        query.direction = entry.rayDirection;
        query.directionCopy = entry.rayDirection;
    }
}

void hideout_sys::MakeQuery(entENTITY* character, const m3dMATR& matrix, hoEDGE_QUERY& query)
{
    AskBodyForQuery(character, query);
    query.SetFrame(matrix, matrix, 4);
    query.searchDistance = 5.0f;
}

void hideout_sys::WaypointMatrix(const m3dMATR& nodeFrame, int32_t, uint8_t, m3dMATR& out)
{
    out = nodeFrame;
    out.Orthonormalize();
}

// Returns how many records carry the name, including those already in the wanted state. Object
// flags are touched only for splinters whose state really changes.
int32_t hideout_sys::EnableHideoutsOfKinds(const char* name, bool enable)
{
    dsVECTOR<hoGEOM_REC*> found;
    hoFindRecordsByName(name, hoKIND_NORMAL, found);
    const hoGEOM_REC* lastSplinter = nullptr;
    for (hoGEOM_REC* record : found) {
        // Tested before enabled is written below; afterwards the change could no longer be seen.
        if ((record->enabled != 0) != enable && (record->flags & hoREC_SPLINTER)) {
            if (m3dOBJECT* object = record->Object())
                object->flags = enable ? object->flags | kObjectSolid : object->flags & ~(kObjectSolid | kObjectFlag);
            lastSplinter = record;
        }
        record->enabled = enable ? 1 : 0;
    }
    // The sides of the last switched splinter's group link anew over the
    // candidates they have (a scripted group keeps its own).
    hoGEOM_DB* db = hoGetGeomDb();
    if (lastSplinter && db) {
        dsVECTOR<hoGEOM_REC*> group;
        db->SplinterGroupOf(lastSplinter, group);
        hoReclassifySplinterGroup(group);
    }
    return found.Count();
}

// Layout: 3 bits of kind, then for a hideout 16 bits of preset index, the edge reference and 8
// bits of flags. ReadPlace must follow the same order, and both ends need the same preset list for
// the index to mean the same thing.
void hideout_sys::WritePlace(ds::BIT_STREAM& stream, const hoEDGE_HIDEOUT* place)
{
    if (!place || place->position.IsEmpty()) {
        stream.Write(kPlaceNone, kPlaceKindBits);
        return;
    }
    stream.Write(kPlaceHideout, kPlaceKindBits);
    const auto* desc = dynamic_cast<const hoHIDEOUT_SYS_DESC*>(GetClassDesc());
    const int32_t entry = desc ? desc->FindParamsIndex(place->query.kindName) : -1;
    // 0xFFFF stands for no preset; the reader finds it beyond its list and uses the default
    // parameters.
    stream.Write(entry >= 0 ? uint32_t(entry) : kDefaultParams, 16);
    hoWriteEdgeRef(stream, place->position);
    stream.Write(place->flags, 8);
}

// Returns null for any other kind, for a short stream and for an empty edge reference. Otherwise
// the caller owns the hideout.
hoEDGE_HIDEOUT* hideout_sys::ReadPlace(ds::BIT_STREAM& stream, entENTITY*)
{
    uint32_t kind = 0;
    if (!stream.Read(kind, kPlaceKindBits) || kind != kPlaceHideout)
        return nullptr;
    uint32_t entry = 0;
    hoEDGE_REF at;
    uint32_t state = 0;
    // The emptiness test comes after the flags are read, so an edge reference that turns out empty
    // still leaves the stream behind the whole place.
    if (!stream.Read(entry, 16) || !hoReadEdgeRef(stream, at) || !stream.Read(state, 8) || at.IsEmpty())
        return nullptr;
    const auto* desc = dynamic_cast<const hoHIDEOUT_SYS_DESC*>(GetClassDesc());
    const hoPARAMS defaults;
    const hoPARAMS& params =
        desc && entry < uint32_t(desc->hideouts.Count()) ? desc->hideouts[int32_t(entry)] : defaults;
    hoEDGE_HIDEOUT* hideout = CloneHideout(params);
    if (!hideout)
        return nullptr;
    hideout->position = at;
    hideout->UpdatePlacement();
    // Set after UpdatePlacement, so the flags that were sent are the ones that stand.
    hideout->flags = uint8_t(state);
    return hideout;
}

void hideout_sys::Update()
{
    iaIACTOR::Update();
    if (hoGEOM_DB* db = hoGetGeomDb())
        db->Update();
    hoOCCUPANCY_LIST::Get().RemoveGone();
}

void hideout_sys::OnLevelStarted()
{
    iaIACTOR::OnLevelStarted();
    hoHIDEOUT_GEOMETRY* geometry = hoGetHideoutGeometry();
    if (!geometry)
        return;
    // No cache read this level: built from the level's objects.
    if (!geometry->IsLoaded() && !geometry->IsBuilt())
        geometry->Build();
    // Runs for loaded geometry as well, to add objects of the level that are not yet present.
    geometry->CollectObjects();
    if (hoGEOM_DB* db = hoGetGeomDb()) {
        // From here on, edge references count on their records. Linking comes after building and
        // collecting, since it works on the records then in the database.
        db->SetReferenceFlag(true);
        // The jump links of the open ends, then the diagnostic line of the
        // level's static cover.
        dsVECTOR<hoGEOM_REC*> records;
        db->CollectRecords(records, hoKIND_NORMAL);
        hoLinkOpenEnds(records);
        records.Clear();
        db->AllRecords(records);
        int32_t geometries = 0;
        int32_t edges = 0;
        int32_t valid = 0;
        for (const hoGEOM_REC* record : records) {
            // Records of entities are left out of the count; the line covers static geometry only.
            if (record->hasOwner)
                continue;
            ++geometries;
            edges += record->EdgeCount();
            for (const hoEDGE* edge : record->edges)
                valid += (edge->flags & hoEDGE_VALID) != 0;
        }
        char line[96];
        std::snprintf(line, sizeof line, "cover: %d static geometries, %d edges, %d valid\n", int(geometries),
                      int(edges), int(valid));
        osDebugPrint(line);
    }
}

void hideout_sys::OnLevelEnded()
{
    hoSplintersGroupStart();   // its records go with the level
    if (hoGEOM_DB* db = hoGetGeomDb()) {
        // The flag goes off before the reset, so edge references released from then on no longer
        // change the records' counts.
        db->SetReferenceFlag(false);
        db->LevelReset(1);
    }
    m_regions.clear();
    iaIACTOR::OnLevelEnded();
}

// May be called again: an existing description is not registered twice. The result says whether
// the class is known afterwards, and is false without the actor brand.
bool hoRegisterHideoutSysClass()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return false;
    if (!brand->FindDesc("hideout_sys"))
        iaRegisterActorClass<hoHIDEOUT_SYS_DESC, hideout_sys>(brand, "hideout_sys", hoHIDEOUT_SYS_DESC::ClassMask());
    return brand->FindDesc("hideout_sys") != nullptr;
}

// Goes from the installed search to its system and on to the class description. Null if any link
// is absent, for instance after the system has been destroyed and its search cleared.
const hoPARAMS* hoFindHideoutParams(dsSTRID name)
{
    const auto* search = dynamic_cast<const hoSYS_ENTRY_SEARCH*>(hoHIDEOUT_SYS::GetSearch());
    const hideout_sys* system = search ? search->System() : nullptr;
    const auto* desc = system ? dynamic_cast<const hoHIDEOUT_SYS_DESC*>(system->GetClassDesc()) : nullptr;
    return desc ? desc->FindParams(name) : nullptr;
}

// The preset is looked up by the query's own kind name, or by the wall or floor default when it
// has none, first in the body's list and then in the system's. Without a preset the height, radii
// and edge offsets get fixed numbers, while body offsets and melee points keep what the query
// held.
void hoFillBodyCoverParams(hoEDGE_QUERY& query, bool localPlayer, const dsVECTOR<hoPARAMS>* own)
{
    if (localPlayer)
        query.flags |= hoQF_PLAYER;
    const bool wall = (query.flags & hoQF_ZERO_GRAVITY) != 0;
    static const dsSTRID kWallKind("wln");
    static const dsSTRID kFloorKind("floor");
    const bool named = query.kindName.IsValid() && !query.kindName.IsEmpty();
    const dsSTRID key = named ? query.kindName : (wall ? kWallKind : kFloorKind);
    const int32_t ownAt = own ? hoFindHideoutIndex(*own, key) : -1;
    if (const hoPARAMS* preset = ownAt >= 0 ? &(*own)[ownAt] : hoFindHideoutParams(key)) {
        query.centerBodyOffset = preset->centerBodyOffset;
        query.leftBodyOffset = preset->leftBodyOffset;
        query.rightBodyOffset = preset->rightBodyOffset;
        query.meleeUseLeftPoint = preset->meleeUseLeftPoint;
        query.meleeUseRightPoint = preset->meleeUseRightPoint;
        query.meleeUseCenterPoint = preset->meleeUseCenterPoint;
        query.cornerRadiusLow = preset->cornerRadiusLow;
        query.cornerRadius = preset->cornerRadius;
        query.coverHeight = preset->coverHeight;
        query.edgeOffsetLeft = preset->edgeOffsetLeft;
        query.edgeOffsetRight = preset->edgeOffsetRight;
        query.edgeOffsetLeftHigh = preset->edgeOffsetLeftHigh;
        query.edgeOffsetRightHigh = preset->edgeOffsetRightHigh;
    } else {
        query.coverHeight = 0.7f;
        query.cornerRadiusLow = wall ? 0.0f : 0.3f;
        query.cornerRadius = 0.4f;
        query.edgeOffsetLeft = 0.48f;
        query.edgeOffsetRight = 0.49f;
        query.edgeOffsetLeftHigh = 0.46f;
        query.edgeOffsetRightHigh = 0.49f;
    }
    // Applied after either branch, so it overrides presets too: an offset of 0.48 becomes 0.086 on
    // a wall.
    if (wall) {
        // A body on a wall keeps close to the ends and has no height over
        // the edge.
        query.edgeOffsetLeft = query.edgeOffsetRight = query.edgeOffsetLeftHigh = query.edgeOffsetRightHigh = 0.086f;
        query.coverHeight = 0.0f;
    }
}
