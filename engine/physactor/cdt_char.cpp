/*
 * Moves a character's collision sphere through the world and keeps what each move left behind. A
 * request is copied and checked first, then the mover runs on that copy, either at once or as a
 * deferred item, and last its result is written into the centre, radius, flag word and support
 * tracker. Until that last step the part still shows the state before the move. Ride is meant to
 * come before the next request, since it shifts the centre and the matrices that the request is
 * then read from. The owner's filters are changed in place, so some of these steps undo what
 * others did.
 */
#include "engine/physactor/cdt_char.h"

#include <cmath>
#include <cstring>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_log_output.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/cdt_char_ahead.h"
#include "engine/physactor/cdt_dyn_constraints.h"

namespace {

// A "wpnPointDistMin" below this counts as none.
constexpr float kNoDistance = 1e-6f;
// Held still this long (seconds) before a hold is honoured.
constexpr float kStuckHold = 0.5f;
// A squared length: moves shorter than 1e-6 count as standing still. Ride holds the support's
// squared velocity against the same limit.
constexpr float kTinyMoveSq = 1e-12f;
// The ground ray's interval while moving, seconds.
constexpr float kGroundRayLeast = 0.5f;
constexpr float kGroundRayMost = 0.999f;
// The body centre stays this much more than "radCdt" over the position.
constexpr float kAboveFloor = 0.2f;
// Added to the lift so that rounding does not leave the centre just under the least height.
constexpr float kAboveFloorSlack = 1e-6f;

// The character components' shared object (slot 17's question).
const void* gComponentsObject = nullptr;

// Rows 0 to 2 of a matrix are its axes and row 3 its position; the fourth column is not read.
m3dV Row(const m3dMATR& matrix, int row) { return m3dV{matrix.m[row][0], matrix.m[row][1], matrix.m[row][2]}; }

// The step flags are the mover's capability bits of the same answers.
static_assert(uint32_t(cdtCHAR_STEP_FLOOR) == cdtCAP_FLOOR && uint32_t(cdtCHAR_STEP_SPHERE) == cdtCAP_SPHERE &&
              uint32_t(cdtCHAR_STEP_BODIES) == cdtCAP_PUSH && uint32_t(cdtCHAR_STEP_GLASS) == cdtCAP_WEAPON_UNLIMITED &&
              uint32_t(cdtCHAR_STEP_FLAG40) == cdtCAP_NO_AI_PUSH);

}   // namespace

// The owner is kept by reference and asked for its parameters right here, so it must be able to
// answer already and must outlive the part.
cdtCHAR::cdtCHAR(cdtCHAR_OWNER& owner) : m_owner(owner), m_params(owner.GetCdtParams())
{
    m_working = m_params;
    m_radius = m_params.radCdt;
}

cdtCHAR::~cdtCHAR() = default;

// The pointer is only compared with null here; setting null makes the question answer true again.
void cdtSetComponentsObject(const void* object) { gComponentsObject = object; }

bool cdtCHAR::HasNoComponentsObject() const { return gComponentsObject == nullptr; }

// The part remembers the switch itself, so that MoveStep turns back on only what was turned off
// through here.
void cdtCHAR::SwitchBodyCollisionOff()
{
    m_owner.SetBodyCollisionOff(true);
    m_bodyCollisionOff = true;
}

void cdtCHAR::SwitchBodyCollisionOn()
{
    m_owner.SetBodyCollisionOff(false);
    m_bodyCollisionOff = false;
}

cdtFILTER* cdtCHAR::FilterOf(int32_t slot) const
{
    switch (slot) {
    case cdtCHAR_FILTER_FLOOR: return GetFloorFilter();
    case cdtCHAR_FILTER_SPHERE: return GetSphereFilter();
    case cdtCHAR_FILTER_BODIES: return GetBodiesFilter();
    case cdtCHAR_FILTER_COLOUR: return GetColourFilter();
    default: return nullptr;
    }
}

// The axes are only turned; the position is turned about the pivot and then shifted. With pivot
// (1,0,0), position (3,0,0), a half turn about y and translation (0,0,1), the offset (2,0,0)
// becomes (-2,0,0) and the position ends at (-1,0,1).
void cdtApplyMotion(m3dMATR& matrix, const m3dV& pivot, const m3dV& translation, const m3dQUAT& rotation)
{
    for (int row = 0; row < 3; ++row) {
        m3dV axis = Row(matrix, row);
        rotation.Rotate(axis, axis);
        matrix.m[row][0] = axis.x;
        matrix.m[row][1] = axis.y;
        matrix.m[row][2] = axis.z;
    }
    m3dV offset = Row(matrix, 3) - pivot;
    rotation.Rotate(offset, offset);
    const m3dV position = pivot + offset + translation;
    matrix.m[3][0] = position.x;
    matrix.m[3][1] = position.y;
    matrix.m[3][2] = position.z;
}

// The pointer is kept, not the matrices, so the source must live until another or null is set. The
// owner's answer is not looked at.
void cdtCHAR::SetMatrixSource(cdtMATRIX_SOURCE* source)
{
    m_source = source;
    if (m_source)
        m_owner.GetMatrices(m_source->character, m_source->collision);
}

bool cdtCHAR::IsMovingSupport(const objINSTANCE* instance) const
{
    if (!instance)
        return false;
    const physBODY_SET* bodies = physGetBodySet(instance);
    // Only the first body decides, even when the set has more. An empty set counts like none and
    // leaves the answer to the group test.
    if (const physBODY* body = bodies && bodies->Count() > 0 ? bodies->At(0) : nullptr)
        return (body->GetFlags() & (physBODY_KEYFRAMED | physBODY_AWAKE)) != 0;
    return (instance->GetGroups() & cdtGROUP_PHYS_REGULAR) == 0;
}

bool cdtCHAR::IsSupportValid(const cdtSUPPORT_TRACKER& tracker) const
{
    return tracker.IsValid() && IsMovingSupport(tracker.GetInstance());
}

// The direction is normalised first because the height is measured along it, also for kinds that
// skip the lift.
void cdtCHAR::PreMove()
{
    m_request.downDir.Normalize();
    if (!KeepsAboveFloor())
        return;
    // The body centre at least "radCdt" + 0.2 over the position, so the
    // body sphere clears the floor the position stands on and the floor
    // probe starts from above it.
    const float least = m_request.params.radCdt + kAboveFloor;
    // Positive while the centre is above the position. With "radCdt" 0.3 the least is 0.5; a
    // centre 0.4 above the position is lifted by 0.100001, and one below it by more than 0.5.
    const float height = m3dV::Dot(m_request.position - m_centre, m_request.downDir);
    if (height < least) {
        const m3dV lift = m_request.downDir * -(least - height + kAboveFloorSlack);
        m_centre += lift;
        m_request.centre += lift;
        // The collision matrix stays on the centre it moves with.
        if (m_source) {
            m_source->collision.m[3][0] += lift.x;
            m_source->collision.m[3][1] += lift.y;
            m_source->collision.m[3][2] += lift.z;
        }
    }
}

// The mode bits are asked from the owner each time, so a change takes effect at the next Step.
bool cdtCHAR::UsesFloor() const { return (m_owner.GetCollisionMode() & cdtCHAR_MODE_FLOOR) != 0; }
bool cdtCHAR::UsesSphere() const { return (m_owner.GetCollisionMode() & cdtCHAR_MODE_SPHERE) != 0; }
bool cdtCHAR::UsesBodies() const { return (m_owner.GetCollisionMode() & cdtCHAR_MODE_BODIES) != 0; }
bool cdtCHAR::AppliesParamRadius() const { return true; }
bool cdtCHAR::BreaksGlass() const { return false; }
bool cdtCHAR::RestoresParamRadius() const { return true; }
bool cdtCHAR::UsesStepFlag40() const { return false; }
const cdtCHAR_PARAMS& cdtCHAR::GetParams() { return m_params; }

uint32_t cdtCHAR::Step(const cdtCHAR_STEP_INPUT& input)
{
    uint32_t flags = 0;
    if (UsesFloor())
        flags |= cdtCHAR_STEP_FLOOR;
    if (UsesSphere())
        flags |= cdtCHAR_STEP_SPHERE;
    if (input.wantsBodies && !m_owner.KeepsBodiesOut() && UsesBodies())
        flags |= cdtCHAR_STEP_BODIES;
    if (UsesStepFlag40())
        flags |= cdtCHAR_STEP_FLAG40;
    // Refreshed before the weapon-point test, which must see this step's distance. The test takes
    // the absolute value, so a negative distance counts as well.
    m_working = GetParams();
    if (std::fabs(m_working.wpnPointDistMin) >= kNoDistance && BreaksGlass())
        flags |= cdtCHAR_STEP_GLASS;
    m_stepFlags = flags;
    return flags;
}

void cdtCHAR::Reset()
{
    if (AppliesParamRadius())
        m_radius = GetParams().radCdt;
}

// The radius is restored on a contact with any surface, glass or not. The material name must match
// exactly, and a null name is no glass.
bool cdtCHAR::OnContact(const cdtCHAR_CONTACT& contact)
{
    if (RestoresParamRadius() && !m_radiusLocked) {
        const float radius = GetParams().radCdt;
        if (m_radius != radius)
            m_radius = radius;
    }
    const bool glass = contact.material && std::strcmp(contact.material, "glass") == 0;
    return glass && (BreaksGlass() || contact.stepBreaks);
}

void cdtCHAR::Place(const m3dV& centre, bool keep)
{
    m_centre = centre;
    // Until a move has run, FillPushRecord without a matrix source takes this as the place where
    // the character stands.
    m_lastPosition = centre;
    m_flags |= keep ? (cdtRES_PLACED | cdtRES_PLACED_KEEP) : cdtRES_PLACED;
    m_flags &= ~cdtRES_FLOOR_PROBED;   // a new place has its floor probed again
    m_radius = GetParams().radCdtSafe;
    // Let go before the early return below, so that a part without a floor filter is not carried
    // on by the support it left.
    m_support.Detach();
    // Standing on what lies under the new place from the start, so a
    // character placed on a moving support is carried before its first move.
    cdtFILTER* floor = UsesFloor() ? GetFloorFilter() : nullptr;
    // A copy is normalised, so the last request stays as it was.
    m3dV down = m_request.downDir;
    if (!floor || !down.Normalize())
        return;
    cdtRESULT under;
    under.Clear();
    if (cdtWORLD::CastRay(centre, down, cdtPLACE_PROBE_LENGTH, floor, &under) && under.GetInstance()) {
        objINSTANCE* instance = under.GetInstance();
        m_support.Attach(instance, under.point, IsMovingSupport(instance));
    }
}

bool cdtCHAR::CopyRequest(const cdtMOVE_REQUEST& request)
{
    cdtMOVER_SETUP setup;
    // All filters are looked up before any other state is written; a refused request changes
    // nothing but the log mark.
    for (int32_t slot = 0; slot < cdtCHAR_FILTER_COUNT; ++slot) {
        setup.filters[slot] = FilterOf(slot);
        if (!setup.filters[slot]) {
            if (!m_refusalLogged)
                osLogOutput("character collision: the owner gives no filter %d; its moves are refused\n", int(slot));
            m_refusalLogged = true;
            return false;
        }
    }
    // Must come before Step: GetParams answers this record unless a kind overrides it, so the step
    // would otherwise work with the previous request's parameters.
    m_params = request.params;
    m_request = request;
    if (m_source) {
        m_request.position = Row(m_source->character, 3);
        m_request.centre = Row(m_source->collision, 3);
        m_request.sideX = Row(m_source->collision, 0);
        m_request.up = Row(m_source->collision, 1);
        m_request.sideZ = Row(m_source->collision, 2);
    }
    // Drops an earlier submission that has not run; if its item is still queued, Execute finds the
    // mark clear and does nothing.
    m_pending = false;
    m_requestApplied = true;

    // Holding requests add up and a single one without it starts again from zero. At a dt of 0.2
    // the time goes 0.2, 0.4, 0.6, so the third request in a row is the first over the 0.5 limit.
    m_stuckTime = request.holdStill ? m_stuckTime + request.dt : 0.0f;

    cdtCHAR_STEP_INPUT step;
    step.wantsBodies = request.mayPushCharacters;
    setup.capabilities = Step(step);   // floor, sphere, push, unlimited weapon point, no AI push
    // The mover works with the parameters the part answers (a kind may
    // change some of them).
    const cdtCHAR_PARAMS& params = GetWorking();
    m_request.params = params;
    PreMove();
    // The radius must equal "radCdt" exactly, so a sphere still shrunk is not held, however long
    // the requests ask for it.
    m_request.holdStill = m_stuckTime > kStuckHold && m_radius == params.radCdt;
    if (MarksOnFloorUnprobed())
        setup.capabilities |= cdtCAP_ON_FLOOR_UNPROBED;
    if (params.wpnPointDistMin != 0.0f && TestsWeaponPoint())
        setup.capabilities |= cdtCAP_WEAPON_POINT;
    setup.moveFlags = m_flags | request.moveFlags;
    setup.centre = m_centre;
    setup.radius = m_radius;
    setup.steepDir = m_steepDir;

    // The filters are the owner's and keep their flags between moves, so the bit has to be cleared
    // as well as set.
    for (cdtFILTER* filter : {setup.filters[cdtCHAR_FILTER_SPHERE], setup.filters[cdtCHAR_FILTER_FLOOR]}) {
        if (request.honourSpecialConstraints)
            filter->queryFlags |= CDTQ_SKIP_MARKED;
        else
            filter->queryFlags &= ~CDTQ_SKIP_MARKED;
    }
    // A change of an earlier request that no mover has undone yet goes
    // first, so the mask saved below is the owner's own.
    if (m_physicsFloor)
        setup.filters[cdtCHAR_FILTER_FLOOR]->typeMask = m_floorTypeMask;
    m_physicsFloor = request.moveAsPhysicsObject;
    if (m_physicsFloor) {
        cdtFILTER* floor = setup.filters[cdtCHAR_FILTER_FLOOR];
        m_floorTypeMask = floor->typeMask;
        // The owner's filter stays changed until RunMover puts the mask back, which for a
        // submitted request can be later than this call.
        floor->typeMask = (floor->typeMask & ~uint64_t(cdtTYPE_AI_MOVE | cdtTYPE_AI_FLY)) | cdtTYPE_PHYS_MOVE;
    }
    // The ground ray runs now and then while the character moves: every
    // 0.5 to 1.0 s (drawn afresh each time).
    if (request.displacement.LengthSq() >= kTinyMoveSq) {
        // The timer starts at zero, so the first moving request with a positive dt forces a ray.
        // Time spent standing does not count.
        m_groundRayTimer -= request.dt;
        if (m_groundRayTimer < 0.0f) {
            m_groundRayTimer = m_mover.GetRandom().NextFloatRange(kGroundRayLeast, kGroundRayMost);
            m_request.forceGroundRay = true;
        }
    }
    // A hold is lifted inside a dynamic constraint, so that its push can move the character.
    if (cdtIsInDynConstraint(m_centre)) {
        m_request.holdStill = false;
        cdtDynConstraintPush(setup.dynamicPush, m_centre, m_request.downDir, request.dt);
    }

    // The request as the move takes it (a matrix source's points).
    MakePushRecord(m_request.position, params, setup.self);
    // Kept in the part because a deferred run reads it after this call has returned.
    m_setup = setup;
    return true;
}

void cdtCHAR::MakePushRecord(const m3dV& base, const cdtCHAR_PARAMS& params, cdtPUSH_BODY& out) const
{
    out.base = base;
    if (m_source) {
        out.sideX = Row(m_source->collision, 0);
        out.sideZ = Row(m_source->collision, 2);
    } else {
        out.sideX = m_request.sideX;
        out.sideZ = m_request.sideZ;
    }
    out.team = m_owner.GetTeamId();
    out.radius = params.radCdtAnim;
    out.height = params.heightCdtAnim;
    out.owner = nullptr;
}

void cdtCHAR::FillPushRecord(cdtPUSH_BODY& out) const
{
    // Where the character stands now: its last move already advanced a
    // matrix source, and the position it left is the request's.
    MakePushRecord(m_source ? Row(m_source->character, 3) : m_lastPosition, m_working, out);
}

// Writes only the result and the floor filter's mask; centre, radius and flags wait for MoveStep.
void cdtCHAR::RunMover()
{
    m_mover.Run(m_request, m_setup, m_result);
    if (m_physicsFloor) {   // the owner's floor filter back as it was
        m_setup.filters[cdtCHAR_FILTER_FLOOR]->typeMask = m_floorTypeMask;
        m_physicsFloor = false;
    }
}

void cdtCHAR::MoveStep()
{
    const cdtMOVE_RESULT& result = m_result;
    m_centre = result.lastFree;
    m_radius = result.newRadius;
    // The sphere has its full radius again: bodies collide with the
    // character again.
    if (TestsBodyCollision() && m_bodyCollisionOff && m_radius == m_request.params.radCdt)
        SwitchBodyCollisionOn();
    m_wallDir = result.contactNormal;
    m_steepDir = result.floorNormal;
    // Replaces the whole word. The old flags went in with the setup, so the bits that last are
    // those the mover hands back.
    m_flags = result.flags;
    m_lastPosition = result.newPosition;
    const m3dV moved = m_request.position + result.displacement;
    // Measured from the last noted place, not from the last move, so short moves add up. With a
    // skip of 0.5 and moves of 0.2, the mark outlasts 0.2 and 0.4 and is cleared at 0.6, which
    // becomes the new place to measure from.
    const float skip = m_request.params.distSkipFloor;
    const bool hasMoved =
        skip != 0.0f ? (moved - m_probedAt).Length() > skip : result.displacement.LengthSq() >= kTinyMoveSq;
    if (hasMoved)
        m_flags &= ~cdtRES_FLOOR_PROBED;
    if (!(m_flags & cdtRES_FLOOR_PROBED))
        m_probedAt = moved;
    // Comes before the tracker is updated below, so the tracker still holds the support from
    // before this move.
    ApplyContacts();
    ReportMove();
    if (m_source) {
        // Both matrices turn about the position before the move; a shared pivot keeps the sphere's
        // centre in its place relative to the character.
        cdtApplyMotion(m_source->character, m_request.position, result.displacement, result.rotation);
        cdtApplyMotion(m_source->collision, m_request.position, result.displacement, result.rotation);
    }
    if (!result.floorNotProbed) {
        // Only a moving support is told that the character stands on it.
        objINSTANCE* floor = result.floorHit.GetInstance();
        m_support.Attach(floor, result.floorHit.point, IsMovingSupport(floor));
    } else if (m_support.IsValid()) {
        // Standing still on the support: it is counted while it moves.
        m_support.Recount(IsMovingSupport(m_support.GetInstance()));
    }
}

m3dV cdtCHAR::Ride(float dt, bool moveCentre)
{
    m_flags &= ~RIDING;
    m3dV displacement = m3dVZero;
    if (IsSupportValid(m_support)) {
        // Set before the rotation and velocity are chosen below, which depend on it.
        m_flags |= RIDING;
        displacement = m_support.Motion(dt, -m_request.downDir);
    } else if (!m_support.IsValid()) {
        // Only a tracker that lost its instance is detached. One whose support merely stands still
        // stays attached, so the ride resumes when that support moves again.
        m_support.Detach();
    }
    const m3dQUAT rotation = (m_flags & RIDING) ? m_support.GetRotation() : m3dQUAT{1.0f, 0.0f, 0.0f, 0.0f};
    cdtRIDE_PROCESSED ride;
    ride.displacement = displacement;
    ride.rotation = rotation;
    ride.velocity = (m_flags & RIDING) ? m_support.GetVelocity() : m3dVZero;
    ride.dt = dt;
    ride.riding = (m_flags & RIDING) != 0;
    // Told on every call, also without a support (no displacement, no turn), and before the centre
    // moves. The velocity is read from the record again below; the displacement and turn applied
    // are the local ones.
    m_owner.NotifyStateMachine(cdtRideProcessedId(), &ride);
    if (moveCentre) {
        m_centre += displacement;
        if (m_source) {
            // Read before the first call moves the character matrix, since the collision matrix
            // must turn about the same old position.
            const m3dV position = Row(m_source->character, 3);
            cdtApplyMotion(m_source->character, position, displacement, rotation);
            cdtApplyMotion(m_source->collision, position, displacement, rotation);
        }
    }
    if (ride.velocity.LengthSq() >= kTinyMoveSq)
        m_flags |= SUPPORT_MOVING;
    else
        m_flags &= ~SUPPORT_MOVING;
    return displacement;
}

// The result is kept at once, so no CompleteMove is needed for it.
bool cdtCHAR::MoveNow(const cdtMOVE_REQUEST& request)
{
    if (!CopyRequest(request))
        return false;
    RunMover();
    MoveStep();
    return true;
}

bool cdtCHAR::SubmitRequest(const cdtMOVE_REQUEST& request)
{
    if (!CopyRequest(request))
        return false;
    // Must be set before the item is queued or run, since Execute does nothing without it. Even
    // when it runs right here, the result waits for CompleteMove.
    m_pending = true;
    if (cdtWORLD* world = cdtGetWorld())
        world->AddDeferred(&m_item, true);
    else
        m_item.Execute();
    return true;
}

// Called by the world or by CompleteMove, whichever comes first; clearing the mark keeps the
// second call from running the mover again.
void cdtCHAR::MOVE_ITEM::Execute()
{
    if (!m_part.m_pending)
        return;
    m_part.m_pending = false;
    m_part.RunMover();
    m_part.m_ran = true;
}

// A request still pending is run here, one already run only has its result kept, and with neither
// there is nothing to complete. The ran mark is cleared, so each result is kept once.
bool cdtCHAR::CompleteMove()
{
    if (m_pending) {
        m_item.Execute();
    } else if (!m_ran) {
        return false;
    }
    m_ran = false;
    m_requestApplied = false;
    MoveStep();
    return true;
}

// The query answers whether something blocks the sweep, hence the negation. The hit is written in
// both cases.
bool cdtCHAR::SphereQuery(const m3dV& from, const m3dV& to, float radius, cdtFILTER& filter, cdtSWEEP_RESULT& hit,
                          cdtQUERY_HOLDER* context)
{
    cdtSPHERE_REQUEST request;
    request.from = from;
    request.to = to;
    request.radius = radius;
    request.filter = dsWEAK_REF<cdtFILTER>(&filter);
    cdtSPHERE_ANSWER answer;
    const bool blocked = cdtSPHERE_QUERY_REC::Query(context ? context->GetRecord() : nullptr, request, answer);
    hit = answer.hit;
    return !blocked;
}
