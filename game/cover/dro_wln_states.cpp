/*
 * Registers the weightless state kinds with a state factory, reads and copies their descriptions,
 * and makes the choices the states ask for: push-off kind and direction, flight speed, arrival
 * phase, aim animation, flip and fall. Registration walks one table whose rows point at small
 * adder functions, each pairing a state type with its description type and copy function. The
 * choice functions work on plain values and touch no state object, so a caller gathers distances,
 * angles and flags first and acts on the result. The aim and side holders do keep a value between
 * calls.
 */
#include "game/cover/dro_wln_states.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/fsm/fsm_factory.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/ps/ps_section.h"
#include "game/cover/dro_wln_fall.h"
#include "game/cover/dro_wln_flip.h"
#include "game/cover/dro_wln_jump.h"
#include "game/cover/dro_wln_states_ho.h"
#include "game/cover/dro_wln_states_wln.h"

namespace {

// Tolerance for treating a counted-down timer as run out, and for a time range too narrow to
// divide by.
constexpr float kSlack = 0.000001f;

template <class STATE>
fsmSTATE* NewState()
{
    return new STATE();
}

template <class DESC>
fsmSTATE_DESC* NewDesc()
{
    return new DESC();
}

void CopyAction(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination) { bfsmACTION_DESC::Copy(source, destination); }

void AddWln(fsmSTATE_FACTORY& r)
{
    r.AddKind("wln", &NewState<bfsmWLN_STATE>, &NewDesc<bfsmWLN_PARAMS>, &bfsmWLN_PARAMS::Copy);
}
void AddWlnHo(fsmSTATE_FACTORY& r)
{
    // The created description must be a bfsmWLN_HO_PARAMS or derive from it, because the copy
    // function casts both sides to that type unchecked.
    r.AddKind("wln_ho", &NewState<bfsmWLN_HO_STATE>, &NewDesc<bfsmWLN_HO_DESC>, &bfsmWLN_HO_PARAMS::Copy);
}
void AddWlnJump(fsmSTATE_FACTORY& r)
{
    r.AddKind("wln_jump", &NewState<bfsmWLN_JUMP_STATE>, &NewDesc<bfsmWLN_JUMP_PARAMS>, &bfsmWLN_JUMP_PARAMS::Copy);
}
void AddWlnFlip(fsmSTATE_FACTORY& r)
{
    r.AddKind("wln_flip", &NewState<bfsmWLN_FLIP_STATE>, &NewDesc<bfsmWLN_FLIP_PARAMS>, &CopyAction);
}
void AddFlipHld(fsmSTATE_FACTORY& r)
{
    r.AddKind("flip_hld", &NewState<bfsmFLIP_HLD_STATE>, &NewDesc<bfsmFLIP_HLD_PARAMS>, &bfsmPLACE_HLD_DESC::Copy);
}
void AddWlnFallDown(fsmSTATE_FACTORY& r)
{
    r.AddKind("wln_fall_down", &NewState<bfsmWLN_FALL_DOWN_STATE>, &NewDesc<bfsmWLN_FALL_DOWN_PARAMS>,
              &bfsmANIM_DESC::Copy);
}
void AddWlnJumpShoot(fsmSTATE_FACTORY& r)
{
    // Shares the plain jump's description, so a parameter added there reaches both jump kinds
    // through one Load and one Copy.
    r.AddKind("wln_jump_shoot", &NewState<bfsmWLN_JUMP_SHOOT_STATE>, &NewDesc<bfsmWLN_JUMP_PARAMS>,
              &bfsmWLN_JUMP_PARAMS::Copy);
}

// The adder registers under its own literal, so renaming a kind means changing both the row and
// the adder.
constexpr bfsmWLN_STATE_ROW kRows[] = {
    {"wln", "action", &AddWln},
    {"wln_ho", "action", &AddWlnHo},
    {"wln_jump", "action", &AddWlnJump},
    {"wln_flip", "anim", &AddWlnFlip},
    {"flip_hld", "place_hld", &AddFlipHld},
    {"wln_fall_down", "anim", &AddWlnFallDown},
    {"wln_jump_shoot", "action", &AddWlnJumpShoot},
};

}   // namespace

std::span<const bfsmWLN_STATE_ROW> bfsmWlnStateRows() { return kRows; }

const fsmNAME_ID& bfsmWlnJumpStateName()
{
    static const fsmNAME_ID name(dsSTRID("wln_jump"));
    return name;
}

const fsmNAME_ID& bfsmWlnJumpEnterStateName()
{
    static const fsmNAME_ID name(dsSTRID("wln_jump_enter"));
    return name;
}

// Builds both shared jump names up front instead of at their first use, and returns the number of
// rows added.
int32_t bfsmRegisterWlnStates(fsmSTATE_FACTORY& registry)
{
    (void)bfsmWlnJumpStateName();
    (void)bfsmWlnJumpEnterStateName();
    for (const bfsmWLN_STATE_ROW& row : kRows)
        row.add(registry);
    return int32_t(std::size(kRows));
}

void bfsmWLN_PARAMS::Load(psSECTION section, const char* label)
{
    bfsmBASE_ACTION_DESC::Load(section, label);
    timeAiming.Read(section, "timeAiming");
    animation.Load(section);
}

// Both descriptions must really be bfsmWLN_PARAMS, since the casts are unchecked.
void bfsmWLN_PARAMS::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    bfsmBASE_ACTION_DESC::Copy(source, destination);
    auto& to = static_cast<bfsmWLN_PARAMS&>(destination);
    const auto& from = static_cast<const bfsmWLN_PARAMS&>(source);
    to.timeAiming = from.timeAiming;
    to.animation.Copy(from.animation);
}

void bfsmWLN_HO_PARAMS::Load(psSECTION section, const char* label)
{
    bfsmBASE_ACTION_DESC::Load(section, label);
    animation.Load(section);
}

void bfsmWLN_HO_PARAMS::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    bfsmBASE_ACTION_DESC::Copy(source, destination);
    static_cast<bfsmWLN_HO_PARAMS&>(destination)
        .animation.Copy(static_cast<const bfsmWLN_HO_PARAMS&>(source).animation);
}

// Each plain value is read with the field's current value as its default, so a key absent from the
// section leaves the field as it was.
void bfsmWLN_JUMP_PARAMS::Load(psSECTION section, const char* label)
{
    bfsmBASE_ACTION_DESC::Load(section, label);
    distAction = section.GetFloatDef("distAction", distAction);
    distJumpLong = section.GetFloatDef("distJumpLong", distJumpLong);
    const dsSTRING attach = section.GetStringDef("nameEventHoAttach", dsSTRING());
    // An empty name keeps the event id already set instead of replacing it with the id of an empty
    // string.
    if (!attach.IsEmpty())
        nameEventHoAttach = dsSTRID(attach.CStr());
    const dsSTRING detach = section.GetStringDef("nameEventHoDetach", dsSTRING());
    if (!detach.IsEmpty())
        nameEventHoDetach = dsSTRID(detach.CStr());
    const dsSTRING phase = section.GetStringDef("phaseEnd", dsSTRING());
    // The position in this list plus one is the phase number, so "fly" gives 2. Any other text,
    // including none, leaves phaseEnd unchanged, and reordering the names would change the phases.
    static constexpr const char* kPhases[] = {"start", "fly", "stop"};
    for (int32_t i = 0; i < 3; ++i)
        if (std::strcmp(phase.CStr(), kPhases[i]) == 0)
            phaseEnd = i + 1;
    isScanSmt = section.GetBoolDef("isScanSmt", isScanSmt ? 1 : 0) != 0;
    isStayOnEachHo = section.GetBoolDef("isStayOnEachHo", isStayOnEachHo ? 1 : 0) != 0;
    offFastJump = section.GetBoolDef("offFastJump", offFastJump ? 1 : 0) != 0;
    isClearShared = section.GetBoolDef("isClearShared", isClearShared ? 1 : 0) != 0;
    distEnableShooting = section.GetFloatDef("distEnableShooting", distEnableShooting);
    speed360AngleTurn = section.GetFloatDef("speed360AngleTurn", speed360AngleTurn);
    timeFlyLong = section.GetFloatDef("timeFlyLong", timeFlyLong);
    coefMax.Read(section, "coefMax");
    coefMin.Read(section, "coefMin");
    timeMax.Read(section, "timeMax");
    timeMin.Read(section, "timeMin");
    animation.Load(section);
}

// Fields are copied by hand: one added to Load must be added here too, or a copied description
// keeps its old value for it.
void bfsmWLN_JUMP_PARAMS::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    bfsmBASE_ACTION_DESC::Copy(source, destination);
    const auto& from = static_cast<const bfsmWLN_JUMP_PARAMS&>(source);
    auto& to = static_cast<bfsmWLN_JUMP_PARAMS&>(destination);
    to.distAction = from.distAction;
    to.distJumpLong = from.distJumpLong;
    to.nameEventHoAttach = from.nameEventHoAttach;
    to.nameEventHoDetach = from.nameEventHoDetach;
    to.phaseEnd = from.phaseEnd;
    to.isScanSmt = from.isScanSmt;
    to.isStayOnEachHo = from.isStayOnEachHo;
    to.offFastJump = from.offFastJump;
    to.isClearShared = from.isClearShared;
    to.distEnableShooting = from.distEnableShooting;
    to.speed360AngleTurn = from.speed360AngleTurn;
    to.timeFlyLong = from.timeFlyLong;
    to.coefMax = from.coefMax;
    to.coefMin = from.coefMin;
    to.timeMax = from.timeMax;
    to.timeMin = from.timeMin;
    to.animation.Copy(from.animation);
}

// Keeps the aiming pose for a while after shooting or forced aim ends. With a timeAiming value of
// 2.0, "idle_aim" goes on for about two seconds after the last shooting update, then "idle"
// returns. A grenade stops the timer from being refilled but does not clear it.
dsSTRID bfsmWLN_AIM_HOLD::Choose(int32_t shootState, int32_t aimKind, bool grenade, float dt,
                                 const fsmRAND_VALUE& timeAiming)
{
    constexpr int32_t kShooting = 1;
    constexpr int32_t kForcedAim = 3;
    // Counting down before the refill lets an update that shoots leave the full time on the timer.
    m3dCountDown(timer, dt);
    if ((shootState == kShooting || aimKind == kForcedAim) && !grenade)
        timer = timeAiming.Value();
    if (shootState != kShooting && aimKind == 0 && timer <= kSlack)
        return dsSTRID("idle");
    // A nonzero aim kind also lands here with the timer run out, so it holds the aiming pose by
    // itself.
    return dsSTRID(shootState == kShooting ? "shoot_aim" : "idle_aim");
}

// Returns the aim kind to use. Shooting without an aim counts as aimed, and for a character that
// is not an AI unit it also starts a random hold of 0.9 to 1.2, so the aim outlasts the shot. A
// nonzero incoming kind passes through unchanged.
int32_t bfsmWLN_HO_AIM_HOLD::Update(int32_t shootState, int32_t aimKind, bool grenade, bool aiUnit, float dt)
{
    constexpr int32_t kShooting = 1;
    constexpr int32_t kAimEnded = 2;
    constexpr int32_t kAimed = 2;
    constexpr float kHoldLeast = 0.9f;
    constexpr float kHoldMost = 1.2f;
    if (shootState == kShooting && aimKind == 0 && !grenade) {
        aimKind = kAimed;
        if (!aiUnit)
            timer = m3dSharedRand().NextFloatRange(kHoldLeast, kHoldMost);
    }
    // The ended shoot state cancels a hold at once; the 2 here is a shoot state, not the aim kind
    // of the same value.
    if (shootState == kAimEnded)
        timer = 0.0f;
    m3dCountDown(timer, dt);
    if (aimKind == 0 && timer > kSlack)
        aimKind = kAimed;
    return aimKind;
}

// True only when the side really changes; a value above 2 is refused and the old side stays.
bool bfsmWLN_HO_SIDE::Set(uint32_t next)
{
    constexpr uint32_t kMostSide = 2;
    if (next > kMostSide || next == side)
        return false;
    side = next;
    return true;
}

// The leave event needs a single target, on an edge point, of a hideout with the fly-up flag. A
// received record gets the plain event whatever its targets are.
dsSTRID bfsmWlnGrapplerEvent(int32_t targets, bool edgePoint, uint32_t hideoutFlags, bool received)
{
    constexpr uint32_t kFlyUp = 0x10;
    const bool leave = !received && targets == 1 && edgePoint && (hideoutFlags & kFlyUp);
    return dsSTRID(leave ? "wln_ho__jump_grappler_leave" : "wln_ho__jump_grappler");
}

// Later tests overwrite earlier ones, so their order is the priority. With distJumpLong 10, a
// distance of 12 first picks a long start, which an attack then replaces with the shooting one.
// The short start is for distances under 1.5 and not for a start from the body.
dsSTRID bfsmWlnJumpStartKind(float distance, float distJumpLong, uint32_t bodyFlags, bool fromBody, bool attack,
                             bool lowSource, bool attackPlayer)
{
    constexpr float kShort = 1.5f;
    const char* kind = fromBody ? "jump_start_fast" : "jump_start";
    if (!(bodyFlags & bfsmHO_GRAPPLER) && distance > distJumpLong)
        kind = fromBody ? "jump_start_fast_long" : "jump_start_long";
    if (attack)
        kind = "jump_start_fast_shooting";
    else if (!fromBody && distance < kShort)
        kind = "jump_start_short";
    // Tested last, so it wins even over the shooting start.
    if ((bodyFlags & bfsmHO_ATTACK) && fromBody && lowSource)
        kind = attackPlayer ? "jump_start_attack_player" : "jump_start_attack";
    return dsSTRID(kind);
}

// Angles are in degrees, with a small elevation meaning up. At distance 5, elevation 120 and turn
// 0, the limit drops from 155 to 130 for a local player, giving "front", and to 110 for others,
// giving "down". With turn 90 the limit stays 155 and the result is "left".
dsSTRID bfsmWlnJumpDirection(float elevation, float turn, float forwardAngle, float distance, bool fromBody,
                             bool localPlayer)
{
    float limit = distance < 2.0f ? 100.0f : 155.0f;
    if (elevation > 25.0f && elevation < limit && std::fabs(turn) < 80.0f)
        limit = localPlayer ? 130.0f : 110.0f;
    if (elevation <= 25.0f)
        return dsSTRID("up");
    if (elevation >= limit)
        return dsSTRID(fromBody && forwardAngle < 110.0f ? "front" : "down");
    if (std::fabs(turn) < 80.0f)
        return dsSTRID("front");
    // Turns from 80 to 130 either way fall through to the sides, a positive one being left.
    if (std::fabs(turn) > 130.0f)
        return dsSTRID("back");
    return dsSTRID(turn > 0.0f ? "left" : "right");
}

// With no pending target there is nothing to chain into, so the jump stops whatever the flags say.
bool bfsmWlnJumpStops(uint32_t bodyFlags, const bfsmWLN_JUMP_PARAMS& params, int32_t pendingTargets)
{
    return (bodyFlags & bfsmHO_STOP_EACH) || params.isStayOnEachHo || params.offFastJump || pendingTargets <= 0;
}

// The order matters: a last point with nothing pending fails the jump even if the character shot.
// A shot jump with nothing pending may skip the stop and land directly. With targets pending, only
// a transit point chains into the next flight.
int32_t bfsmWlnArrivalPhase(uint32_t pointFlags, int32_t pendingTargets, bool shotDuringJump, bool attachEvent)
{
    constexpr uint32_t kLeaveTarget = 0x80;
    const bool more = pendingTargets > 0;
    if ((pointFlags & bfsmPOINT_LAST) && !more)
        return bfsmJUMP_FAILED;
    if (shotDuringJump && !more && !(pointFlags & kLeaveTarget) && !attachEvent)
        return bfsmJUMP_LANDED;
    if (!more)
        return bfsmJUMP_STOP;
    return (pointFlags & bfsmPOINT_TRANSIT) ? bfsmJUMP_FLY : bfsmJUMP_STOP;
}

// timeMax is the lower end of the range, the time up to which coefMax applies. With timeMax 1,
// timeMin 3, coefMax 2 and coefMin 1, a time of 2 gives 1.5.
float bfsmWlnFlightSpeed(float time, bool grappler, float timeMax, float timeMin, float coefMax, float coefMin)
{
    if (grappler)
        return 1.0f;
    if (time <= timeMax)
        return coefMax;
    // The width test also guards the division below against a zero or reversed range.
    if (time >= timeMin || timeMin - timeMax <= kSlack)
        return coefMin;
    return coefMax + (coefMin - coefMax) * (time - timeMax) / (timeMin - timeMax);
}

// The change kind indexes this table, so the order is fixed by its callers' values. A kind outside
// 0 to 4 gives null, which the caller must expect.
const char* bfsmWlnFlipAnimation(int32_t changeKind)
{
    static constexpr const char* kFlips[] = {"ZG_HO_FLIP_LEFT_DOWN", "ZG_HO_FLIP_RIGHT_DOWN", "ZG_HO_FLIP_LEFT",
                                             "ZG_HO_FLIP_RIGHT", "ZG_HO_FLIP_BACKWARD"};
    return changeKind >= 0 && changeKind < int32_t(std::size(kFlips)) ? kFlips[changeKind] : nullptr;
}

// Returns -1 when no sequence is to be picked: for the listed weapon kinds, or with fewer than two
// sequences, which keeps both 0 and 1 valid indices.
int32_t bfsmWlnFallSequence(dsSTRID weaponKind, int32_t sequences, bool alongUp)
{
    static const dsSTRID kKeeps[] = {dsSTRID("MACHINEGUN"), dsSTRID("ROCKETLAUNCHER"), dsSTRID("LAVA_THROWER_BIG")};
    if (sequences < 2 || std::find(std::begin(kKeeps), std::end(kKeeps), weaponKind) != std::end(kKeeps))
        return -1;
    return alongUp ? 1 : 0;
}
