/*
 * Keeps a unit near a stay point and walks it back when it strays. UpdateLate judges the distance
 * and leaves the verdict in tooFar; PoseStep acts on it by standing still or sending a move.
 * ComputeStayPoint takes the unit's position once it has settled, and RecomputeStayPoint puts that
 * off through a delay which Tick must run down. The snipe variant adds shooting flags and aiming.
 */
#include "engine/aibhv/ai_bhv_stay.h"

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_unit.h"

namespace {

constexpr float kStayTimeOut = 1e-6f;
// The move precision of the walk back.
constexpr float kStayReturnPrecision = 1e-6f;
// How far the look turns toward the stay point each frame of the walk back.
constexpr float kStayLookRate = 0.5f;

dsSTRID StayLocoFlag()
{
    static const dsSTRID flag("loco_stay");
    return flag;
}

// The move the unit walks back with: its navigation agent's mode for
// "AUTO" (the first usable one), its event the move event.
aiMOVE_RECORD StayReturnMove(aiUNIT& unit)
{
    aiMOVE_RECORD move;
    // Without a navigation agent the move stays as default-built.
    if (!unit.navAgent)
        return move;
    const navTRANSPORT_MODE mode = unit.navAgent->ModeByNameOrFirst("AUTO");
    move.TakeMode(mode);
    return move;
}

}   // namespace

bhvPARAMS& bhvSTAY::GetDefaultParams()
{
    static bhvSTAY_PARAMS params;
    params = bhvSTAY_PARAMS();
    return params;
}

void bhvSTAY::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    if (const auto* stay = dynamic_cast<const bhvSTAY_PARAMS*>(&params))
        holdPoint = stay->holdPoint;
}

void bhvSTAY::ComputeStayPoint()
{
    tooFar = false;
    aiUNIT* unit = GetOwner();
    if (!holdPoint || !unit)
        return;
    aiBODY* body = unit->GetBody();
    // Without a usable body the unit stops holding a point altogether, not just for this frame.
    if (!body || body->IsNull()) {
        holdPoint = false;
        return;
    }
    const aiSTATE& state = unit->GetState();
    const bool inNavSystem = unit->navAgent && unit->navAgent->System();
    // Inside a navigation system the position is taken only when the unit has come to rest and the
    // delay is out. Until then the point is merely marked invalid: its old coordinates survive,
    // and a fixed point goes on using them.
    if (inNavSystem && ((state.pathWord & aiPATH_MOVING_NAV_SYSTEM) || (state.stateWord & aiSTATE_INTEREST) ||
                        recomputeDelay > kStayTimeOut || !body->HasStateFlag(StayLocoFlag()))) {
        stayPointValid = false;
        return;
    }
    stayPoint = unit->GetPosition();
    stayPointValid = true;
}

void bhvSTAY::RecomputeStayPoint()
{
    if (!holdPoint)
        return;
    // Set before the call, so in a navigation system the call itself only invalidates the point.
    // UpdateLate takes the new one after Tick has counted the second down.
    recomputeDelay = 1.0f;
    ComputeStayPoint();
}

float bhvSTAY::AllowedDistanceSq() const
{
    // A fixed point has its own allowance until UpdateLate has seen the unit return to it once.
    if (fixedPoint && !registered)
        return returnPrecise ? bhvSTAY_ALLOWED_SQ : bhvSTAY_ALLOWED_FIXED_SQ;
    return bhvSTAY_ALLOWED_SQ;
}

void bhvSTAY::UpdateLate()
{
    bhvSIMPLE::UpdateLate();
    aiUNIT* unit = GetOwner();
    if (!unit || (unit->GetState().stateWord & aiSTATE_UNCONTROLLED))
        return;
    // When the period runs out even a fixed point is given up, and the unit settles for a newly
    // taken one.
    if (checkTimer < kStayTimeOut) {
        fixedPoint = false;
        RecomputeStayPoint();
        checkTimer = bhvSTAY_CHECK_PERIOD;
    }
    const aiSTATE& state = unit->GetState();
    if (!holdPoint || !(state.aimWord & aiAIMWORD_KEEP_POS))
        return;
    const bool ok = stayPointValid && !(state.stateWord & aiSTATE_INTEREST);
    // A fixed point skips the validity test; any other must be valid and free of interest, else it
    // is tried again and no walk back starts this frame.
    if (!(fixedPoint && !registered) && !ok) {
        ComputeStayPoint();
        tooFar = false;
        return;
    }
    tooFar = aiDistanceSqTo(*unit, stayPoint) > AllowedDistanceSq();
    // Back within the allowance after walking: the return was precise, and
    // from now on the wider allowance holds.
    if (!tooFar && (moveFlags & bhvMOVE_ACTIVE))
        returnPrecise = true;
}

// Relies on the tooFar left by the last late step.
void bhvSTAY::PoseStep()
{
    aiUNIT* unit = GetOwner();
    if (!holdPoint || !tooFar || !unit) {
        StandStill(*this);
        return;
    }
    bhvTurnLookToward(*unit, stayPoint, kStayLookRate);
    bool run = true;
    SendMove(*this, StayReturnMove(*unit), stayPoint, run, kStayReturnPrecision);
}

void bhvSTAY::OnTop()
{
    DropMoveRequest(*this);
    checkTimer = bhvSTAY_CHECK_PERIOD;
    // After giving way the old point is kept, so the unit can return to it; the flag covers one
    // return.
    if (steppedBack)
        steppedBack = false;
    else
        RecomputeStayPoint();
}

void bhvSTAY::TopSignalF(float time)
{
    (void)time;
    DropMoveRequest(*this);
    // Only a paused stay takes a new point here; otherwise just the move request is dropped.
    if (!paused)
        return;
    paused = false;
    fixedPoint = false;
    RecomputeStayPoint();
}

bool bhvSTAY::AnyQuery()
{
    RecomputeStayPoint();
    return false;
}

void bhvSTAY::Tick(float dt)
{
    // Both timers stop at exactly 0, so a long frame cannot make them negative.
    checkTimer = checkTimer > dt ? checkTimer - dt : 0.0f;
    recomputeDelay = recomputeDelay > dt ? recomputeDelay - dt : 0.0f;
}

// --- snipe ---------------------------------------------------------------------------------

bhvPARAMS& bhvSNIPE::GetDefaultParams()
{
    static bhvSNIPE_PARAMS params;
    params = bhvSNIPE_PARAMS();
    return params;
}

void bhvSNIPE::ApplyParams(const bhvPARAMS& params)
{
    bhvSTAY::ApplyParams(params);
    flags |= bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT;
}

void bhvSNIPE::OnStart() { bhvFireHook(*this, bhvMakeHookId(Tag(), "Init"), nullptr, 0, true); }

void bhvSNIPE::PoseStep()
{
    // The stay's pose comes first, standing or walking back; the aim is then applied in both
    // cases.
    bhvSTAY::PoseStep();
    ApplyAimMode(*this, EvaluateAimMode(1, *this));
}
