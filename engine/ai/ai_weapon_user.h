// The unit's weapon user: one slot per strike its weapons offer (at most
// aiMAX_STRIKE_SLOTS), what decides whether a strike may be used (the slot's
// enable bits, its lock, the strike filter against the situation tags), its
// parameters reached by name, and the start and end of a strike.
//
// It executes one strike at a time, frame by frame (Update): phase 0
// prepares (the laser "pointer", then the weapon told to start), phase 1
// waits for the weapon to fire, phase 2 waits the throw delay drawn from
// "timeThrow" (mode 0: none, 1: its value, 2: a draw between its bounds from
// the component's own generator), phase 3 ends the strike. Ending a strike
// stores its sparse time ("timeSparse" by "typeSparse"), restores the weapon
// and tells the unit ("OnStrikeEnd"). It keeps each slot's aim points, aims
// lobbed projectiles (LobCorrection, the parabolic lead with "heightMax",
// "LowTrajectory", 45 degrees without a real solution) and answers range
// (IsInRange: strictly between "distMinUsing" and "distMaxUsing") and
// readiness questions. What it reads of the unit's body, weapons and AI
// system is aiWEAPON_HOST's; without a host every answer is neutral.
//
// A slot is valid when it has a weapon index, a strike descriptor and a
// usable object; it is usable when valid and its three enable bits are set
// (20 script, 21 zero gravity, 22 weapon user; a new slot has 20 and 21).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/actor/ia_actor.h"
#include "engine/ai/ai_cond_program.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_vector.h"

// The most strike slots a unit has; further strikes are refused.
inline constexpr int32_t aiMAX_STRIKE_SLOTS = 50;
// A phase timer that does not run.
inline constexpr float aiPHASE_STOPPED = 888888.0f;
// The strike phases.
enum : int32_t { aiPHASE_PREPARE = 0, aiPHASE_WAIT_WEAPON = 1, aiPHASE_THROW_DELAY = 2, aiPHASE_END = 3 };
// The weapon states the strike machine reads and sets.
enum : int32_t {
    aiWEAPON_READY = 0,
    aiWEAPON_FIRING = 1,
    aiWEAPON_PAUSED = 2,
    aiWEAPON_IDLE = 5,
    aiWEAPON_IDLE_ALT = 95,
};
// The body's strike bits (aiWEAPON_USER::GetStrikeBits).
enum : uint32_t {
    aiSTRIKE_BIT_ARMED = 0x2,
    aiSTRIKE_BIT_STARTING = 0x4,
    aiSTRIKE_BIT_AIM_FROZEN = 0x200,    // also: no look point
    aiSTRIKE_BIT_HELD = 0x400,          // the strike ended because the unit must hold
    aiSTRIKE_BITS_CLEARED = 0x300007,   // cleared when a strike ends
    aiSTRIKE_BIT_WAITING = 0x10000000,
};

// The slot's enable bits.
enum : uint32_t {
    aiSLOT_BY_SCRIPT = 0x100000,
    aiSLOT_IN_ZERO_G = 0x200000,
    aiSLOT_BY_USER = 0x400000,
    aiSLOT_ALL = aiSLOT_BY_SCRIPT | aiSLOT_IN_ZERO_G | aiSLOT_BY_USER,
    aiSLOT_START = aiSLOT_BY_SCRIPT | aiSLOT_IN_ZERO_G,
    // Status bits of the last choice.
    aiSLOT_UNAVAILABLE = 0x10,
    aiSLOT_SPARSED = 0x20,
    aiSLOT_NOT_IN_0G = 0x100,
    aiSLOT_NOT_IN_1G = 0x200,
    aiSLOT_TOO_FAR = 0x1000,
    aiSLOT_SPECIAL = 0x2000,
};

class aiUNIT;
class aiWPN_RUNTIME;

struct aiWEAPON_SLOT {
    int32_t weaponIndex = -1;
    std::shared_ptr<const aiSTRIKE_DESC> strike;
    dsWEAK_REF<iaIACTOR> usable;
    int32_t secondIndex = -1;
    dsSTRID name;
    uint32_t enableFlags = aiSLOT_START;   // also the status bits aiSLOT_...
    float lockTime = 0.0f;                 // locked while above 1e-6
    // The path mark: clear, what blocked it, valid while above 1e-6.
    bool pathClear = false;
    dsWEAK_REF<iaIACTOR> pathHit;
    float pathValidity = 0.0f;
    float pathRefresh = 0.0f;
    // The per-target strike state: the lob (height to raise the aim, launch
    // speed), the sparse time before the strike may be used again, the
    // throw delay of phase 2 and the aim test's cosine.
    float lobHeight = 0.0f;
    float launchSpeed = 0.0f;
    float sparseTime = 0.0f;
    float throwDelay = 0.0f;
    float aimThreshold = 0.95f;
    // Bit 0: the aim points are valid.
    uint32_t aimFlags = 0;
    m3dV aimPoint = {0.0f, 0.0f, 0.0f};
    m3dV aimDirPoint = {0.0f, 0.0f, 0.0f};
    int32_t counter = 30;
    // The strike choice's last filter answer for the slot, kept under the
    // weapon user's filter number it was worked out with (0: none): whether
    // the strike passed, and the gravity marks (aiSLOT_NOT_IN_0G,
    // aiSLOT_NOT_IN_1G) it cleared and set.
    uint32_t filterEpoch = 0;
    bool filterPass = false;
    uint32_t filterClear = 0;
    uint32_t filterSet = 0;

    bool IsValid() const { return weaponIndex != -1 && strike && usable.Get() != nullptr; }
    bool IsUsable() const { return IsValid() && (enableFlags & aiSLOT_ALL) == aiSLOT_ALL; }
    // Appends "script-disabled, ", "zerog-disabled, ", "ctrl-disabled, "
    // for each clear bit.
    void DescribeFlags(dsSTRING& text) const;
};

// The clip fill (percent) at or below which a strike's weapon is reloaded
// as the strike starts.
inline constexpr int32_t aiRELOAD_PERCENT = 5;

// The unit's strike flags (aiSTATE::strikeFlags).
enum : uint32_t {
    aiSTRIKE_RUNNING = 0x2 | 0x4,   // set by StartStrike
    aiSTRIKE_ENDED = 0x100,
    aiSTRIKE_SWITCH_A = 0x20,
    aiSTRIKE_SWITCH_B = 0x200,
};

// A weapon the strikes use: enabled by its events, usable while it may be
// used now, and which aim-point routine refreshes its slots (kind).
struct aiWEAPON_ENTRY {
    dsWEAK_REF<iaIACTOR> weapon;
    bool enabled = true;
    bool usable = true;
    uint8_t kind = 0;
};

// The projectile data of a strike's weapon: launch speed and gravity (its
// magnitude), valid only when both are known.
struct aiPROJECTILE_DATA {
    bool valid = false;
    float speed = 0.0f;
    float gravity = 0.0f;
};

// The aim frame of the unit's body: where it aims from and its axes.
struct aiAIM_FRAME {
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dV up = {0.0f, 1.0f, 0.0f};
    m3dV side = {1.0f, 0.0f, 0.0f};
    m3dV forward = {0.0f, 0.0f, 1.0f};
};

// What the weapon-use component reads of its unit's body, its weapons and
// the AI system, and what it tells them. Every answer is neutral by
// default: a free body that never holds, weapons without states, nothing
// told.
class aiWEAPON_HOST {
public:
    virtual ~aiWEAPON_HOST() = default;

    // --- the unit and its body ---
    // Whether the unit does nothing this frame (Update does nothing).
    virtual bool IsInactive() const { return false; }
    // The body's hold mark: the strike must end.
    virtual bool IsHeld() const { return false; }
    // The body lets strikes run whatever its movement (no movement test).
    virtual bool IsBodyFree() const { return false; }
    // The unit's movement state (1: standing, 2: moving).
    virtual int32_t MovementState() const { return 1; }
    // The unit walks a path (IsInRange then needs "mayUseOnPath").
    virtual bool IsOnPath() const { return false; }
    virtual bool ForbidsStrikes() const { return false; }
    virtual bool MovementAllowsStrike() const { return true; }
    virtual bool AsksToWait() const { return false; }
    // The body's permission to start a strike (the aim override aside).
    virtual bool PermitsStrike() const { return true; }
    virtual bool BlocksAimOverride() const { return false; }
    // Every aim test passes.
    virtual bool AimAlwaysPasses() const { return false; }
    virtual bool ForbidsAiming() const { return false; }
    virtual bool IsCrouched() const { return false; }
    // Whether the aim scale's factor applies.
    virtual bool UsesAimFactor() const { return false; }
    // The body's aim value (a frozen aim waits for it to reach 0).
    virtual float AimValue() const { return 1.0f; }
    // 0: no start option; 1: start at once; 2: never start by the timer.
    virtual int32_t StartOption() const { return 0; }
    virtual float TargetDistance() const { return 0.0f; }
    virtual m3dV TargetOffset() const { return {0.0f, 0.0f, 0.0f}; }
    // The target point of the aim-point type (0 the target, 1 and 2 the
    // body's two other target points).
    virtual m3dV TargetPoint(int32_t type) const
    {
        (void)type;
        return {0.0f, 0.0f, 0.0f};
    }
    virtual aiAIM_FRAME AimFrame() const { return aiAIM_FRAME(); }
    virtual bool AimControllerBusy() const { return false; }
    virtual bool AimControllerAccepts(const m3dV& point) const
    {
        (void)point;
        return true;
    }
    // Whether the unit aims by itself (the look point is left alone).
    virtual bool HandlesOwnAim() const { return true; }
    virtual m3dV LookTarget() const { return {0.0f, 0.0f, 0.0f}; }
    virtual void SetLookTarget(const m3dV& point) { (void)point; }
    // The body value the laser sets (0.2 on, 0.3 off).
    virtual void SetLaserValue(float value) { (void)value; }

    // --- the weapons ---
    // The weapon's state (aiWEAPON_...); -1 without a weapon.
    virtual int32_t WeaponState(const aiWEAPON_SLOT& slot) const
    {
        (void)slot;
        return -1;
    }
    // Tells the weapon to start the strike; false when there is no weapon.
    virtual bool StartWeapon(const aiWEAPON_SLOT& slot)
    {
        (void)slot;
        return false;
    }
    virtual void StopWeapon(const aiWEAPON_SLOT& slot) { (void)slot; }
    // Puts the weapon back into aiWEAPON_IDLE (or aiWEAPON_IDLE_ALT).
    virtual void RestoreWeapon(const aiWEAPON_SLOT& slot) { (void)slot; }
    virtual void ReleaseWeapon(const aiWEAPON_SLOT& slot) { (void)slot; }
    virtual bool IsWeaponBusy(const iaIACTOR* weapon) const
    {
        (void)weapon;
        return false;
    }
    // The weapon's "pointer" sequence: whether it has one; on or off.
    virtual bool HasPointer(const aiWEAPON_SLOT& slot) const
    {
        (void)slot;
        return false;
    }
    virtual void SetPointer(const aiWEAPON_SLOT& slot, bool on)
    {
        (void)slot;
        (void)on;
    }
    // The weapon's shooting point and direction; false without them.
    virtual bool ShootingPoint(const aiWEAPON_SLOT& slot, m3dV& point, m3dV& direction) const
    {
        (void)slot;
        (void)point;
        (void)direction;
        return false;
    }
    // The weapon's holder offsets along the body's up, side and forward axes.
    virtual m3dV HolderOffsets(const aiWEAPON_SLOT& slot) const
    {
        (void)slot;
        return {0.0f, 0.0f, 0.0f};
    }
    virtual aiPROJECTILE_DATA ProjectileData(const aiWEAPON_SLOT& slot) const
    {
        (void)slot;
        return aiPROJECTILE_DATA();
    }
    // The launch speed of the slot's weapon's shots, which the aim's
    // flight-time lead uses; 0 when unknown or when they hit at once. Here
    // the projectile data's speed when that is valid.
    virtual float ProjectileSpeed(const aiWEAPON_SLOT& slot) const
    {
        const aiPROJECTILE_DATA data = ProjectileData(slot);
        return data.valid ? data.speed : 0.0f;
    }
    // Where a lobbed projectile starts.
    virtual m3dV LaunchPoint() const { return AimFrame().position; }

    // --- what the component tells ---
    virtual void StrikeStarted(dsSTRID name, bool melee)
    {
        (void)name;
        (void)melee;
    }
    virtual void StrikeEnded(dsSTRID name) { (void)name; }
    // The AI system's shooting record: the unit shoots with the load for
    // the time.
    virtual void RecordShooting(float load, float time)
    {
        (void)load;
        (void)time;
    }
    // The AI system's shared sparse table of the strike: the unit holds it
    // from its strike's start; at the end its rest time (below 1e-6: its
    // entry removed) or, without a rest, only the hold goes; whether a unit
    // holds it or a time of it still runs.
    virtual void StartSharedSparse(const aiSTRIKE_DESC& strike) { (void)strike; }
    virtual void SetSharedSparse(const aiSTRIKE_DESC& strike, float time)
    {
        (void)strike;
        (void)time;
    }
    virtual void EndSharedSparse(const aiSTRIKE_DESC& strike) { (void)strike; }
    virtual bool SharedSparseRuns(const aiSTRIKE_DESC& strike) const
    {
        (void)strike;
        return false;
    }
};

// The host of an AI unit's component: the weapons' AI runtimes (ai_strike.h)
// start, stop and report the strikes (not running: aiWEAPON_IDLE; its
// machines stopped: aiWEAPON_READY; paused: aiWEAPON_PAUSED; else
// aiWEAPON_FIRING), the unit hears of their start and end ("OnStrikeStart",
// "OnStrikeEnd"), and it is inactive while dead or suspended. The body's
// questions keep their neutral answers.
class aiUNIT_WEAPON_HOST final : public aiWEAPON_HOST {
public:
    explicit aiUNIT_WEAPON_HOST(aiUNIT& unit) : m_unit(unit) {}
    bool IsInactive() const override;
    int32_t WeaponState(const aiWEAPON_SLOT& slot) const override;
    bool StartWeapon(const aiWEAPON_SLOT& slot) override;
    void StopWeapon(const aiWEAPON_SLOT& slot) override;
    void RestoreWeapon(const aiWEAPON_SLOT& slot) override;
    bool IsWeaponBusy(const iaIACTOR* weapon) const override;
    void StrikeStarted(dsSTRID name, bool melee) override;
    void StrikeEnded(dsSTRID name) override;
    // The AI system's strike locks (nothing and false without a system).
    void StartSharedSparse(const aiSTRIKE_DESC& strike) override;
    void SetSharedSparse(const aiSTRIKE_DESC& strike, float time) override;
    void EndSharedSparse(const aiSTRIKE_DESC& strike) override;
    bool SharedSparseRuns(const aiSTRIKE_DESC& strike) const override;
    // The weapon shoots from its instance's position (the unit's position
    // raised by its high aim height without one) towards the point the
    // unit aims at (its forward before it has aimed): the shot goes where
    // the unit's aim put it (engine/wpn answers the weapon's target request
    // with that point).
    bool ShootingPoint(const aiWEAPON_SLOT& slot, m3dV& point, m3dV& direction) const override;
    // The unit's look target (aiUNIT::SetLookTarget, value 0).
    m3dV LookTarget() const override;
    void SetLookTarget(const m3dV& point) override;
    // What the held weapon's machines say of its shots
    // (aiSTRIKE_MACHINES::ProjectileSpeed); 0 for a weapon it does not hold.
    float ProjectileSpeed(const aiWEAPON_SLOT& slot) const override;

private:
    aiWPN_RUNTIME* RuntimeOf(const iaIACTOR* weapon) const;

    aiUNIT& m_unit;
};

// The height by which to raise the aim point of a lobbed projectile from
// start to target with the launch speed under gravity g (its magnitude,
// below 1e-6: 0): the offset d scaled by `scale`, h its part along up, x the
// length of the rest plus 0.01, u = v^4 - g(g x^2 + 2 h v^2); u below -1e-6
// (no real solution): x - h, a 45-degree shot; |u| below 1e-6: v^2/g - h;
// else (v^2 + s sqrt(u))/g - h, s -1 for the low trajectory, +1 for the high.
float aiLobHeight(const m3dV& start, const m3dV& target, const m3dV& up, float speed, float gravity, float scale,
                  bool lowTrajectory);
// The parabolic lead over a height: A the target's height over the start
// along up, B = max(heightMax, A), the rise speed sqrt(2 g B), the fall
// speed sqrt(2 g (B - A)), the flight time t = (rise + fall) / g; the lob
// height t x rise - A and the launch speed sqrt((horizontal / t)^2 + rise^2).
// Both 0 for a target at the origin, a gravity or heightMax below 1e-6.
void aiParabolicLead(const m3dV& start, const m3dV& target, const m3dV& up, float gravity, float heightMax,
                     float& lobHeight, float& launchSpeed);

// What the strike choice's filters read of the unit and its request, other
// than the aim angle (ai_strike_choice.cpp): while it stays the same, so do
// the filter answers of the unit's strikes (whose descriptors never change
// while a slot holds them).
struct aiFILTER_KEY {
    uint64_t tags = 0;        // the request's tags as condition words
    uint64_t enemyTags = 0;   // the enemy's tags as condition words
    dsSTRID side;             // the side the unit stands on, seen from its enemy
    uint32_t bits = 0;        // the unit's and its enemy's states

    bool operator==(const aiFILTER_KEY& other) const = default;
};

// The request that starts a strike.
struct aiSTRIKE_REQUEST {
    int32_t slot = -1;
    int32_t words[4] = {0, 0, 0, 0};
};

class aiWEAPON_USER {
public:
    // The host (not owned; null: neutral answers) and the seed of the
    // component's generator (the throw delays).
    void SetHost(aiWEAPON_HOST* host) { m_host = host; }
    aiWEAPON_HOST* GetHost() const { return m_host; }
    void SetSeed(uint32_t seed) { m_random.state = seed; }

    // "spreadScale", "spreadWln", "mayShoot" (value > 0.5): true; any other
    // name false (for the next handler).
    bool SetParam(const char* name, float value);
    // "CUR_STRIKE_NAME": the current strike's name, "none" without one;
    // empty for other names.
    dsSTRING GetParam(const char* name) const;
    // The current strike's name; null without one.
    dsSTRID CurrentStrikeName() const;

    // Adds a slot for the strike of the weapon (its index in the weapon
    // array, grown as needed) and its usable object; the slot's index, -1
    // once aiMAX_STRIKE_SLOTS are used. The slot's aim threshold is the
    // strike's "coeffAim".
    int32_t AddSlot(int32_t weaponIndex, std::shared_ptr<const aiSTRIKE_DESC> strike, iaIACTOR* usable);
    // The first weapon whose usable object is the one given; -1.
    int32_t FindWeapon(const iaIACTOR* usable) const;
    // False while the weapon list holds the slot's weapon disabled or
    // unusable; a slot whose weapon the list does not hold is ready.
    bool IsWeaponReady(const aiWEAPON_SLOT& slot) const
    {
        const int32_t at = slot.weaponIndex;
        return at < 0 || at >= m_weapons.Count() || (m_weapons[at].enabled && m_weapons[at].usable);
    }
    // The first slot of the name; -1.
    int32_t FindSlot(dsSTRID name) const;
    // Bit 20 of the first slot of the name; false without one.
    bool SetSlotEnabledByScript(dsSTRID name, bool on);
    // Bit 21 of every slot whose filter holds for the tags; whether one did.
    bool SetZeroGravityEnable(const aiSTRIKE_TAGS& tags, bool on);
    // Bit 22 of every slot (the weapon user's own readiness).
    void SetUserEnable(bool on);
    // Whether some usable, unlocked slot's filter holds for the
    // situation's tags (built here).
    bool HasUsableStrike(aiSTRIKE_SITUATION& situation) const;
    // Whether a usable, unlocked slot has the name.
    bool HasUsableStrikeNamed(dsSTRID name) const;
    // A time below -1e-6 unlocks the slot of the strike, any other locks it
    // for that long; false without such a slot.
    bool LockSlot(dsSTRID name, float time);
    // One frame: nothing while the host's unit is inactive; otherwise the
    // timers, the strike machine of the current strike (the top) and the
    // look point: while a strike is current, the aim not frozen and the aim
    // test failing for the host's look target, the look target becomes the
    // aim point plus 10 times the aim direction.
    void Update(float dt);
    // Counts down every slot's four timers (its lock, path validity and
    // refresh, sparse time) and the aim timer; while the strike-starting bit
    // is set the start-event timer, which at zero clears the bit and, with
    // the armed bit, tells the host the strike started ("OnStrikeStart").
    void UpdateTimers(float dt);
    // Ends the current strike: the phase back to the initial one, the
    // sparse bookkeeping (skipped when the strike ended held and
    // "isSparsedOnWounded" is clear), the pointer off, with restart the
    // weapon back to its idle state, the weapon released, the strike bits
    // cleared and the host told ("OnStrikeEnd").
    void EndStrike(bool restart);
    // The current strike has a weapon that is not idle.
    bool IsWeaponActive() const;
    // A current strike in phase 0 or 1.
    bool HasPreparedStrike() const;
    // HasPreparedStrike for a strike whose filter holds for "melee".
    bool IsMeleeReady() const;
    // No current strike, enabled, the body allows it and none of the
    // enabled, usable weapons is busy: the body's permission (or the aim
    // override the body does not block). Sets or clears the waiting bit.
    bool CanStartStrike();
    // The aim point and direction point of the current strike, else of the
    // first enabled and usable weapon's slot: stored ones when valid, else
    // by "typeIsAimedCheck" (4: the weapon's): 0 and 3 the weapon's
    // shooting point, 1 and 2 the body's aim position moved by the holder
    // offsets (up raised by 1 when crouched). False without a slot.
    bool GetAimPoint(const m3dV& point, m3dV& aimPoint, m3dV& directionPoint) const;
    // With a current strike its aim test (the body or the override may pass
    // it; kinds 0 and 1 by the angle to the point against the slot's aim
    // threshold, 1 in the horizontal plane; 2 the aim controller; 3 always);
    // without, whether some enabled and usable weapon's slot can.
    bool CanHitPoint(const m3dV& point) const;
    // The slot's aim test at the point (CanHitPoint's, for any slot), with
    // the points where its weapon aims now.
    bool AimTest(const aiWEAPON_SLOT& slot, const m3dV& point) const;
    // The aim-point refresh: for every weapon entry, each of its slots'
    // points recomputed, marked valid when both are finite. Reset: every
    // slot's points (0,0,0), not valid.
    void RefreshAimPoints();
    void ResetAimPoints();
    // The height by which to raise the aim point for the current strike
    // (for the slot): 0 while the body forbids aiming or without the
    // strike's trajectory mark; the slot's lob height when the strike has a
    // "heightMax" and the height is above 1e-6; else aiLobHeight to the
    // body's target with the weapon's projectile data.
    float LobCorrection() const;
    float LobCorrectionFor(int32_t slot) const;
    // The host's projectile speed of the current strike's weapon
    // (aiWEAPON_HOST::ProjectileSpeed); 0 without a current strike.
    float CurrentProjectileSpeed() const;
    // The slot of the name: false on a path without "mayUseOnPath"; else
    // whether the target distance lies strictly between "distMinUsing" and
    // "distMaxUsing" and its height (along up) below "heightDiffMax".
    bool IsInRange(dsSTRID name) const;
    // The slot of the name holds its three readiness bits and its sparse
    // time has run out ("typeSparse" 2: the shared table's).
    bool IsReadyAgainst(dsSTRID name);
    // The sparse part of IsReadyAgainst for the slot: "typeSparse" 2 the
    // shared table; else its sparse time below 1e-6 (aiSLOT_SPARSED set
    // while the time is above 0.2, cleared otherwise). False for no strike.
    bool SparseOver(int32_t slot);
    // The weapon list's events: a weapon added (an entry, enabled), enabled
    // or disabled (its entry's byte); each by its usable object.
    void WeaponAdded(iaIACTOR* weapon);
    void WeaponEnabled(iaIACTOR* weapon);
    void WeaponDisabled(iaIACTOR* weapon);
    // The aim scale the weapon reads: the base value, times its factor when
    // the body asks for it.
    float AimScale() const;
    void SetAimScale(float base, float factor);
    void SetAimOverride(bool on) { m_aimOverride = on; }
    void SetEnabled(bool on) { m_enabled = on; }
    bool IsEnabled() const { return m_enabled; }
    // "base weapon class".
    static const char* BaseWeaponClass() { return "base weapon class"; }

    int32_t GetPhase() const { return m_phase; }
    float GetPhaseTimer() const { return m_phaseTimer; }
    float GetAimTimer() const { return m_aimTimer; }
    uint32_t GetStrikeBits() const { return m_strikeBits; }
    const dsVECTOR<aiWEAPON_ENTRY>& GetWeapons() const { return m_weapons; }

    // The request becomes the current strike (a slot that is not valid is
    // refused: false); the slot's weapon is reloaded when its clip is
    // filled no more than aiRELOAD_PERCENT; the strike flags get aiSTRIKE_RUNNING; the shooting
    // time is drawn from the strike's timeShooting; the elapsed time 0, the
    // re-aim timer 0.3. The strike machine starts in phase 0 with its timer
    // run out (the weapon is told on the next Update) and the start-event
    // timer at the strike's "timeForAiming". A "typeSparse" "global" strike
    // holds its shared sparse table until it ends.
    bool StartStrike(const aiSTRIKE_REQUEST& request, uint32_t& strikeFlags);
    // The current strike is dropped (the unit went down); a hold of its
    // shared sparse table goes with it.
    void CancelCurrent();
    // The current strike keeps the user busy for the time longer; nothing
    // without one.
    void ExtendCurrent(float time)
    {
        if (m_current.slot >= 0)
            m_shootingTime += time;
    }
    // Clears the current strike (a hold of its shared sparse table goes);
    // aiSTRIKE_ENDED set, the two switches cleared.
    void EndStrike(uint32_t& strikeFlags);

    // A weapon's AI runtime took the unit as its user, or left it (false
    // when it was not attached).
    bool UsableAttached(aiWPN_RUNTIME* runtime);
    bool UsableDetached(aiWPN_RUNTIME* runtime);
    int32_t CountRuntimes() const { return m_runtimes.Count(); }
    const dsVECTOR<aiWPN_RUNTIME*>& GetRuntimes() const { return m_runtimes; }
    // The strike the last choice selected (aiChooseStrike, ShootNow);
    // false, nothing changed, for a slot that is not valid.
    bool SelectStrike(const aiSTRIKE_REQUEST& request);
    // The first slot of the strike name becomes the selected one.
    bool SelectStrikeOf(dsSTRID name);
    // The number under which the strike choice keeps its slots' filter
    // answers: the last one while the key stays the same, else a new one
    // (never 0). `exact` false (the key does not hold every input the
    // filters read) always gives a new one.
    uint32_t FilterEpoch(const aiFILTER_KEY& key, bool exact);
    int32_t GetSelectedSlot() const { return m_selected.slot; }

    const dsVECTOR<aiWEAPON_SLOT>& GetSlots() const { return m_slots; }
    dsVECTOR<aiWEAPON_SLOT>& GetSlots() { return m_slots; }
    float GetSpreadScale() const { return m_spreadScale; }
    float GetSpreadWln() const { return m_spreadWln; }
    bool MayShoot() const { return m_mayShoot; }
    float GetShootingTime() const { return m_shootingTime; }
    float GetElapsed() const { return m_elapsed; }
    float GetReaimTimer() const { return m_reaimTimer; }
    int32_t GetCurrentSlot() const { return m_current.slot; }

private:
    const aiWEAPON_SLOT* Current() const;
    aiWEAPON_SLOT* Current() { return const_cast<aiWEAPON_SLOT*>(std::as_const(*this).Current()); }
    void RunStrike(float dt);
    void UpdateLead(aiWEAPON_SLOT& slot) const;
    void UpdatePointer(const aiWEAPON_SLOT& slot, bool on);
    void StoreSparse(const aiWEAPON_SLOT& slot);
    // The current strike's hold of its shared sparse table, when it has one,
    // given back.
    void EndSharedSparse();
    float Draw(const aiVALUE_RANGE& range);
    bool ComputeAimPoints(const aiWEAPON_SLOT& slot, m3dV& aimPoint, m3dV& directionPoint) const;
    // ComputeAimPoints without the stored points: where the weapon aims now.
    bool LiveAimPoints(const aiWEAPON_SLOT& slot, m3dV& aimPoint, m3dV& directionPoint) const;
    int32_t AimKind(const aiWEAPON_SLOT& slot) const;
    // The first slot of an enabled, usable weapon; -1.
    int32_t FirstUsableSlot() const;
    bool IsWeaponUsable(int32_t weaponIndex) const;

    dsVECTOR<aiWEAPON_SLOT> m_slots;
    dsVECTOR<aiWEAPON_ENTRY> m_weapons;
    dsVECTOR<aiWPN_RUNTIME*> m_runtimes;   // not owned; each detaches itself
    aiSTRIKE_REQUEST m_current;
    aiSTRIKE_REQUEST m_selected;
    float m_spreadScale = 1.0f;
    float m_spreadWln = 1.0f;
    bool m_mayShoot = true;
    float m_shootingTime = 0.0f;
    float m_elapsed = 0.0f;
    float m_reaimTimer = 0.0f;

    aiWEAPON_HOST* m_host = nullptr;
    m3dRAND m_random{0x5eed};
    bool m_aimOverride = false;
    bool m_enabled = true;
    float m_aimScale = 1.0f;
    float m_aimFactor = 1.0f;
    int32_t m_phase = aiPHASE_END;
    int32_t m_initialPhase = aiPHASE_END;
    float m_phaseTimer = 0.0f;
    float m_aimTimer = 0.0f;
    float m_startEventTimer = 0.0f;
    uint32_t m_strikeBits = 0;
    bool m_pointerOn = false;
    aiFILTER_KEY m_filterKey;
    uint32_t m_filterEpoch = 0;
};
