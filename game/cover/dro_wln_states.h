// The weightless body states: a character in zero gravity floating free
// ("wln"), holding a weightless hideout ("wln_ho"), jumping between
// hideouts ("wln_jump", and "wln_jump_shoot" that shoots in flight),
// flipping round a hideout ("wln_flip", "flip_hld") and falling when
// gravity returns ("wln_fall_down").
//
// bfsmRegisterWlnStates enters the seven types in a body state registry in
// the order of bfsmWlnStateRows, over an entry of the same name. Each type
// is a state class over its base kind with a description of its own keys
// (bfsmWLN_STATE in dro_wln_states_wln.h, bfsmWLN_HO_STATE in
// dro_wln_states_ho.h, the jumps in dro_wln_jump.h, the flips in
// dro_wln_flip.h, the fall in dro_wln_fall.h); "wln", "wln_ho" and the
// jumps also read an "animation" table:
// - "wln": "timeAiming" (none, one value or a range: how long the aimed
//   pose stays after shooting stops);
// - "wln_jump", "wln_jump_shoot": "distAction" (18), "distJumpLong" (9),
//   "nameEventHoAttach", "nameEventHoDetach", "phaseEnd" ("start", "fly"
//   or "stop"; another text keeps the value), "isScanSmt",
//   "isStayOnEachHo", "offFastJump", "isClearShared",
//   "distEnableShooting" (2.5), "speed360AngleTurn" (3), "timeFlyLong"
//   (2,000,000), "coefMax" (1), "coefMin" (0.6), "timeMax" (0),
//   "timeMin" (4);
// - "wln_flip": "isForceStopChannelSeqOnExit" true by default.
// The choices the states make (the aim hold, the start and stop of a
// jump, the chain, the flip and the fall) are the functions below.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_base_action.h"
#include "engine/body/bsm_holders.h"
#include "engine/ds/ds_strid.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_rand_value.h"
#include "game/cover/dro_wln_states_data.h"

class fsmSTATE_FACTORY;

// Body hideout flags (the weightless states' notes in the body record).
inline constexpr uint32_t bfsmHO_ATTACK = 0x2;      // an attack or flip variant
inline constexpr uint32_t bfsmHO_STOP_EACH = 0x4;   // stop at each hideout
inline constexpr uint32_t bfsmHO_GRAPPLER = 0x10;   // a grappler jump
// Hideout point flags a jump reads: the point ends the jump; a transit
// point the flight passes through.
inline constexpr uint32_t bfsmPOINT_LAST = 0x4;
inline constexpr uint32_t bfsmPOINT_TRANSIT = 0x40;

// One row of the registration: the type, its base kind and its entry.
struct bfsmWLN_STATE_ROW {
    const char* name;
    const char* base;
    void (*add)(fsmSTATE_FACTORY& registry);
};
// "wln", "wln_ho", "wln_jump", "wln_flip", "flip_hld", "wln_fall_down",
// "wln_jump_shoot".
std::span<const bfsmWLN_STATE_ROW> bfsmWlnStateRows();
// Enters the seven types; their count. The names the descriptions give
// the jump states, "wln_jump" and "wln_jump_enter", are interned then
// (the AI and the player's controller test them).
int32_t bfsmRegisterWlnStates(fsmSTATE_FACTORY& registry);
const fsmNAME_ID& bfsmWlnJumpStateName();
const fsmNAME_ID& bfsmWlnJumpEnterStateName();

// "wln"'s record; its event map is bfsmWLN_STATE's (dro_wln_states_wln.h).
class bfsmWLN_PARAMS : public bfsmBASE_ACTION_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    fsmRAND_VALUE timeAiming;
    bfsmWLN_ANIM_TABLE animation;
};

class bfsmWLN_HO_PARAMS : public bfsmBASE_ACTION_DESC {
public:
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    bfsmWLN_ANIM_TABLE animation;
};

// The jump phases: none, start, flight, arrival, landing, failed.
enum : int32_t {
    bfsmJUMP_NONE = 0,
    bfsmJUMP_START = 1,
    bfsmJUMP_FLY = 2,
    bfsmJUMP_STOP = 3,
    bfsmJUMP_LANDED = 4,
    bfsmJUMP_FAILED = 5,
};

// The record of "wln_jump" and "wln_jump_shoot"; its event map is
// bfsmWLN_JUMP_STATE's (dro_wln_jump.h).
class bfsmWLN_JUMP_PARAMS : public bfsmBASE_ACTION_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    float distAction = 18.0f;
    float distJumpLong = 9.0f;
    dsSTRID nameEventHoAttach;
    dsSTRID nameEventHoDetach;
    int32_t phaseEnd = bfsmJUMP_NONE;   // the phase the jump is interrupted at
    bool isScanSmt = false;
    bool isStayOnEachHo = false;
    bool offFastJump = false;
    bool isClearShared = false;
    float distEnableShooting = 2.5f;
    float speed360AngleTurn = 3.0f;
    float timeFlyLong = 2000000.0f;
    fsmRAND_VALUE coefMax{1, 1.0f, 0.0f};
    fsmRAND_VALUE coefMin{1, 0.6f, 0.0f};
    fsmRAND_VALUE timeMax{1, 0.0f, 0.0f};
    fsmRAND_VALUE timeMin{1, 4.0f, 0.0f};
    bfsmWLN_ANIM_TABLE animation;
};

// The flip, the flip's holder and the fall; their event maps are their
// states' (dro_wln_flip.h, dro_wln_fall.h).
class bfsmWLN_FLIP_PARAMS : public bfsmACTION_DESC {
public:
    bfsmWLN_FLIP_PARAMS() { isForceStopChannelSeqOnExit = true; }
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};
class bfsmFLIP_HLD_PARAMS : public bfsmPLACE_HLD_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};
class bfsmWLN_FALL_DOWN_PARAMS : public bfsmANIM_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

// The aim hold of "wln": each frame the timer counts down by dt; shooting
// (shoot state 1) or a forced aim (aim kind 3) restarts it from a sample
// of timeAiming unless the weapon is a grenade. The kind played: "idle"
// while neither shooting, aiming at something nor holding, else
// "shoot_aim" while shooting, else "idle_aim".
struct bfsmWLN_AIM_HOLD {
    float timer = 0.0f;

    dsSTRID Choose(int32_t shootState, int32_t aimKind, bool grenade, float dt, const fsmRAND_VALUE& timeAiming);
};
// The aim hold of "wln_ho": a shot of a player (not a grenade, no aim
// target) holds the aimed pose for 0.9 to 1.2 s, an AI unit's none; shoot
// state 2 ends the hold. The aim kind afterwards: 2 (aimed) while held.
struct bfsmWLN_HO_AIM_HOLD {
    float timer = 0.0f;

    int32_t Update(int32_t shootState, int32_t aimKind, bool grenade, bool aiUnit, float dt);
};

// The side "wln_ho" moves to (0 still, 1 left, 2 right): Set answers
// whether it changed, the one case in which the change goes to the other
// machines (bfsmWLN_HO_SYNC); a side above 2 is refused.
struct bfsmWLN_HO_SIDE {
    uint32_t side = 0;

    bool Set(uint32_t next);
};
// The event a grappler request sends: "wln_ho__jump_grappler_leave" on the
// machine that made it when its one target is an edge point whose hideout
// is flagged 0x10 (a fly-up edge), else "wln_ho__jump_grappler" (always on
// a machine that received it).
dsSTRID bfsmWlnGrapplerEvent(int32_t targets, bool edgePoint, uint32_t hideoutFlags, bool received);

// The start kind of a jump of distance d: "jump_start" ("_fast" from the
// body), the long forms beyond distJumpLong unless a grappler jump, the
// shooting start for an attack, "jump_start_short" below 1.5 off the
// body, and the attack starts for an attack variant from a low point
// (attackPlayer: the source point flagged 0x4).
dsSTRID bfsmWlnJumpStartKind(float distance, float distJumpLong, uint32_t bodyFlags, bool fromBody, bool attack,
                             bool lowSource, bool attackPlayer);
// The direction of a start: elevation e (degrees from the start's up to
// the way), the signed turn a from its forward about its up, the angle
// between its forward and the way; "up", "down", "front", "back", "left"
// or "right" (beyond 130 degrees of turn "back").
dsSTRID bfsmWlnJumpDirection(float elevation, float turn, float forwardAngle, float distance, bool fromBody,
                             bool localPlayer);
// Whether an arrival stops (plays a stop) rather than chaining on.
bool bfsmWlnJumpStops(uint32_t bodyFlags, const bfsmWLN_JUMP_PARAMS& params, int32_t pendingTargets);
// The phase after the flight reached a point flagged pointFlags: failed
// for a last point (0x4) with nothing after it; landed without a stop for
// a shot jump with nothing after it (unless the point is a leave-jump
// target, 0x80, or an attach event is named); stop with nothing after it;
// flight on through a transit point (0x40); else stop.
int32_t bfsmWlnArrivalPhase(uint32_t pointFlags, int32_t pendingTargets, bool shotDuringJump, bool attachEvent);
// The flight's speed factor after time seconds: 1 for a grappler flight,
// else time mapped from [timeMax, timeMin] onto [coefMax, coefMin],
// clamped to the ends.
float bfsmWlnFlightSpeed(float time, bool grappler, float timeMax, float timeMin, float coefMax, float coefMin);
// The flip of a change kind 0-4 ("ZG_HO_FLIP_LEFT_DOWN", "..._RIGHT_DOWN",
// "ZG_HO_FLIP_LEFT", "..._RIGHT", "ZG_HO_FLIP_BACKWARD"); null otherwise.
const char* bfsmWlnFlipAnimation(int32_t changeKind);
// The fall sequence when gravity returns: -1 (keep the animation) for a
// machine gun, rocket launcher or big lava thrower or fewer than two
// sequences; else 1 when gravity pulls along the character's up axis,
// 0 otherwise.
int32_t bfsmWlnFallSequence(dsSTRID weaponKind, int32_t sequences, bool alongUp);
