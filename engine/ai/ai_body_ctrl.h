// The AI unit's body controller: how behaviours and unit commands reach the
// unit's character body.
//
// aiBODY is the neutral base controller (the class kind NULL): it answers
// every body question with the neutral value (no flags, the identity
// matrix, radius 1.0, shooting state 1) and sends nothing, but keeps the
// unit's per-frame hooks and its weapon user. aiBODY_CTRL (kind FULL) works
// on the body: the unit entity's first "body_fsm" property (the body state
// machine of engine/body, reached as a propFSM) and its use processor, whose
// context holds the body's state flags ("falling", "uncontrolled",
// "hideout", "idling" ...). It sends the body named events (to the active
// state) and event ids with records (to the body's handler table), keeps
// the unit's state bits in step with the body each frame (aiSTATE_BODY_
// FALLING, aiSTATE_UNCONTROLLED, aiSTATE_CANCEL_MOVEMENT), tells the top
// behaviour when the body goes out of control (TopSignal) and how long it
// was when it comes back (TopSignalF), and starts and stops idling.
//
// The controller reaches the body through engine/fsm only: the body
// library builds on the player and weapons libraries, which build on the AI.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_subsystems.h"
#include "engine/ai/ai_wpn_user_base.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class propFSM;
class smtOBJ;
struct cdtMOVE_PROCESSED;
class usePROCESSOR;
struct smtENTRY_ID;

// A body state flag as HasStateFlag asks it: its name and the name's number
// in the state machines' name list, taken as the record is made (a name
// keeps its number for the whole run). A caller that asks one flag every
// frame keeps a record of it, so that the test reads the number at once; a
// name given as it is asked is turned into its number then.
struct aiBODY_FLAG {
    // Implicit: a flag's name is asked where a record is.
    aiBODY_FLAG(dsSTRID flagName);
    dsSTRID name;
    // The name's number; the full list's refusal mark while the list
    // refuses it (asked again at each test).
    uint16_t number;
};

// The base body controller: neutral answers, the unit's frame hooks.
class aiBODY : public aiUNIT_SUBSYSTEM {
public:
    using aiUNIT_SUBSYSTEM::aiUNIT_SUBSYSTEM;
    int32_t GetKind() const override;
    // True for the base: it drives no body. A controller that drives one
    // says so as it is made (DrivesABody); a walk asks it every frame.
    bool IsNull() const { return !m_drivesBody; }

    // --- the unit's frame ---
    virtual void PreUpdate() {}
    virtual void PostUpdate() {}
    virtual void TimedUpdate(float dt) { (void)dt; }
    virtual void FinalStep() {}
    virtual void OnLevelStarted() {}

    // --- the weapon user ---
    // The unit's weapon user; the shared null one until SetWeaponUser.
    wpnUSER_BASE& GetWeaponUser() const { return *m_weaponUser; }
    // Installs the unit's weapon user (null keeps the one held).
    void SetWeaponUser(const dsSHARED_PTR<wpnUSER_BASE>& user)
    {
        if (user)
            m_weaponUser = user;
    }
    bool HasOwnWeaponUser() const { return m_weaponUser.Get() != wpnUSER_BASE::Null().Get(); }
    // The weapon user's Init.
    void InitWeaponUser() { m_weaponUser->Init(); }
    // Unless the unit is dead, the weapon user starts; it stops.
    void StartWeaponUse();
    void StopWeaponUse() { m_weaponUser->StopUse(); }

    // --- the body ---
    virtual void AttachToBody() {}
    // Performs a reaction by name (a dodge); the body keeps the last one.
    virtual void PerformReaction(dsSTRID reaction) { m_lastReaction = reaction; }
    dsSTRID GetLastReaction() const { return m_lastReaction; }
    // A state-machine event by name, with or without a record; whether the
    // controller has a body to send it to. The base has none.
    // The record of a named event is the sender's (the attack code's hit
    // records are const to it); the body's handlers read it.
    bool SendEvent(dsSTRID event, const void* record = nullptr)
    {
        return SendEventArg(event, const_cast<void*>(record));
    }
    virtual bool SendEventArg(dsSTRID event, void* record)
    {
        (void)event;
        (void)record;
        return false;
    }
    // An event id with a record through the body's handler table.
    virtual bool SendEventIdArg(dsSTRID id, void* record)
    {
        (void)id;
        (void)record;
        return false;
    }
    // The body looks at the point on the named channel ("HEAD", "HEAD_STEP",
    // "TORSO", "FULL"); asked to, it switches idling off while it looks.
    // Whether the body took the look; *idlingOff whether idling went off
    // with it. The base has no body: false, idling untouched.
    virtual bool LookAt(const m3dV& point, dsSTRID channel, bool disableIdling, bool* idlingOff)
    {
        (void)point;
        (void)channel;
        (void)disableIdling;
        if (idlingOff)
            *idlingOff = false;
        return false;
    }
    // The body stops looking; whether it took the request.
    virtual bool EndLookAt() { return false; }
    // The body's state flags; the base's are all clear.
    virtual const STRID_FLAGS& BodyFlags() const;
    // Whether the body state machine's flag is set: never for the base,
    // whose flags are all clear (a walk asks it every frame).
    virtual bool HasStateFlag(const aiBODY_FLAG& flag) const
    {
        (void)flag;
        return false;
    }
    // Whether the body's state machine has the flag (34: the zero-gravity
    // shooting pose, 35: a zero-gravity hideout); none without one.
    virtual bool HasFlag(int32_t flag) const
    {
        (void)flag;
        return false;
    }
    // --- the unit's gravity notices (events of ai_event_ids.h) ---
    // Zero gravity began for the unit: "ai_body__zero_g_start" with a bool
    // record, whether the unit was in its cover behaviour; or (started
    // false) a stay in it goes on: "ai_body__zero_g_hold" with false.
    virtual void NoticeZeroGravity(bool started, bool inHideout);
    // Normal gravity is back: "gravity__normal" without a record (the body
    // goes back under its own gravity), then, with returnToNormal,
    // "ai_body__normal_g_return" (the body takes its normal-gravity poses
    // again).
    virtual void NoticeNormalGravity(bool returnToNormal);
    // 1 while the body plays a shooting animation, 2 while that is
    // disabled, else 0; the base answers 1.
    virtual int32_t ShootingAnimState() const { return 1; }
    virtual void BodyMatrix(m3dMATR& out) const { out.SetIdentity(); }
    // The matrix of the body the controller drives (its owner's instance);
    // false without one (the base drives none).
    virtual bool GetBodyFrame(m3dMATR& out) const
    {
        (void)out;
        return false;
    }
    virtual float BodyRadius() const { return 1.0f; }
    // The body's current aim point into *out; false without one.
    virtual bool GetAimPoint(m3dV* out) const
    {
        (void)out;
        return false;
    }
    virtual bool IsAimNotClamped() const { return false; }
    // The named text the body's navigation side gives for a name the unit's
    // GetString does not find on its behaviour stack; empty for a name it
    // does not know (the neutral controller knows none).
    virtual dsSTRING NamedText(dsSTRID name) const
    {
        (void)name;
        return dsSTRING();
    }
    // The unit's switches in its state word ("isForceAim", "isForceNoAim",
    // "isSendNoAimEvent": above 0.5 is on; true for them); any other name
    // goes to the weapon user.
    bool SetSwitch(dsSTRID name, float value);
    virtual void SetMoveTarget(const m3dV& point, float value)
    {
        (void)point;
        (void)value;
    }
    virtual void SetAimTarget(const m3dV& point) { (void)point; }
    // The aim target, then the event "alert".
    void Alert(const m3dV& point);
    // Unless the state word has bit 4: the out-of-control timer at 2 s, so
    // the next update reports a loss of that length.
    virtual void ShortLoss() {}
    // With hop set and a draw of the global generator above 0.5: the body
    // moving on the floor at a run (its move kind 1) hears "move__move_up",
    // stopping (3) "move__move_down"; any other kind nothing. The base
    // drives no body.
    virtual void RandomHop(bool hop) { (void)hop; }
    // The body placed at the position, with the unit's forward and up.
    virtual bool ResetToPlacement(const m3dV& position)
    {
        (void)position;
        return false;
    }

    // --- smart objects (the base drives no body: it refuses) ---
    // Whether this unit may use the entry of the smart object now: it may
    // enter there and the entry is not occupied for it.
    virtual bool MayUseSmartEntry(const smtOBJ& smt, const smtENTRY_ID& entry) const
    {
        (void)smt;
        (void)entry;
        return false;
    }
    // Hands the unit to the smart object at the entry (from a behaviour or
    // directly); false when the entry is not set or the object refuses.
    virtual bool AttachToSmartEntry(smtOBJ& smt, const smtENTRY_ID& entry, bool fromBehaviour)
    {
        (void)smt;
        (void)entry;
        (void)fromBehaviour;
        return false;
    }
    virtual void DetachFromSmartObject(smtOBJ& smt) { (void)smt; }
    // Clears the blocked bits and time of the unit's movement (ai_move_
    // blocking.h) and the controller's own blocked count.
    virtual void ResetBlocked();
    // The goal line test's ray (ai_move_blocking.h): the first thing the
    // segment from `from` to `to` meets, into `hit`; false for a free way.
    // This casts through the collision world with the unit's own instances
    // refused and the level's geometry counted; a body that walks a world
    // of its own answers from that. (Defined beside the test, in
    // ai_move_blocking.cpp.)
    virtual bool GoalLineHit(const m3dV& from, const m3dV& to, m3dV& hit) const;
    int32_t GetBlockedCount() const { return m_blockedCount; }
    void CountBlocked() { ++m_blockedCount; }

    // Whether the body has a cover part (a null one counts as none).
    bool HasCoverPart() const { return m_coverPart; }
    void SetCoverPart(bool cover) { m_coverPart = cover; }

protected:
    // For a controller that drives a body: IsNull answers false from then on.
    void DrivesABody() { m_drivesBody = true; }

private:
    dsSHARED_PTR<wpnUSER_BASE> m_weaponUser = wpnUSER_BASE::Null();
    bool m_drivesBody = false;
    bool m_coverPart = false;
    dsSTRID m_lastReaction;
    int32_t m_blockedCount = 0;
};

// The radius of the default body block, for a body without parameters.
inline constexpr float aiDEFAULT_BODY_RADIUS = 0.5f;

// Reads the body's own collision radius ("radCdt" of its parameters) into
// `radius`; false when the body has no parameters. The body library builds
// on the AI, so whoever links both installs the reader (the game's AI
// registration); null: none installed.
using aiBODY_RADIUS_READER = bool (*)(const propFSM& body, float& radius);
void aiSetBodyRadiusReader(aiBODY_RADIUS_READER reader);

// The full body controller over the unit's body state machine.
class aiBODY_CTRL : public aiBODY {
public:
    // Finds the body (the entity's first body state-machine property) and
    // its use processor.
    explicit aiBODY_CTRL(aiUNIT* unit);
    // Lets the body's notices go.
    ~aiBODY_CTRL() override;
    aiBODY_CTRL(const aiBODY_CTRL&) = delete;
    aiBODY_CTRL& operator=(const aiBODY_CTRL&) = delete;
    int32_t GetKind() const override;

    // The weapon user's frame; the movement's blocked time from the unit's
    // velocity (UpdateBlocked), and while the unit lives its blocker search
    // and goal line test; then UpdateBody and the idling.
    void Update(float dt) override;
    // Falling and out-of-control bookkeeping against the body's flags:
    // the unit's bits follow "falling" and "uncontrolled"; while the body
    // falls or has been out of control for more than 0.5 s (and the
    // movement is not cancelled) the top behaviour hears TopSignal once and
    // the timer runs; on the first good frame it hears TopSignalF with the
    // time the timer reached.
    void UpdateBody(float dt);
    // "stop_idling" while idling and asked to stop, "start_idling" when
    // asked to start and not idling; nothing while the body is on a smart
    // object, on a wall, in the mini-zoom, in a hideout, dead or
    // uncontrolled.
    void UpdateIdling();
    void TimedUpdate(float dt) override { (void)dt; }

    // Subscribes the collision-result handler (OnMoveProcessed) to the
    // body's "move__cdt_processed" (once, however often it runs); with
    // "towerManStrength" above 1e-6, or "isSmtDeathEnabled" with
    // "smtDeathMaxDist" not negative, sends "bfsm__disable_hits".
    void AttachToBody() override;
    // The unit's collision-result handler: the state record takes the
    // move's position and displacement; aiSTATE_TRIES_TO_MOVE is set when
    // the move ran into bodies or its sphere hit, else cleared. Null: nothing.
    void OnMoveProcessed(const cdtMOVE_PROCESSED* processed);
    bool SendEventArg(dsSTRID event, void* record) override;
    bool SendEventIdArg(dsSTRID id, void* record) override;
    // "aiming__look_at" with the point, channel and hold to the body's
    // active state (its aim manager is one of the states); taken when the
    // manager knew the channel, idling off when it took a held look.
    bool LookAt(const m3dV& point, dsSTRID channel, bool disableIdling, bool* idlingOff) override;
    // "aiming__off_look_at" to the active state; taken when the body has one.
    bool EndLookAt() override;
    const STRID_FLAGS& BodyFlags() const override;
    bool HasStateFlag(const aiBODY_FLAG& flag) const override;
    int32_t ShootingAnimState() const override;
    bool GetAimPoint(m3dV* out) const override;
    bool IsAimNotClamped() const override;
    // The body's frame (GetBodyFrame); the identity without a body.
    void BodyMatrix(m3dMATR& out) const override;
    // The instance matrix of the body's owner.
    bool GetBodyFrame(m3dMATR& out) const override;
    // The body's collision radius through the installed reader; without a
    // body, a reader or parameters (or for a radius that is negative or
    // not finite) the default block's, 0.5.
    float BodyRadius() const override;
    // "move__set" with {point, value (the stop byte: held to 0 .. 255, NaN
    // and negative values 0), forward}.
    void SetMoveTarget(const m3dV& point, float value) override;
    void SetAimTarget(const m3dV& point) override;
    void ShortLoss() override;
    // The move kind is the body's answer to bfsmMOVE_MODE_QUERY.
    void RandomHop(bool hop) override;
    bool ResetToPlacement(const m3dV& position) override;
    bool MayUseSmartEntry(const smtOBJ& smt, const smtENTRY_ID& entry) const override;
    // The smart object takes the unit at the entry; the body is placed at
    // the entry's placement (the group's reset event) and hears the
    // state-machine event "smart_obj", whose state holds the body there.
    bool AttachToSmartEntry(smtOBJ& smt, const smtENTRY_ID& entry, bool fromBehaviour) override;
    // The smart object lets the unit go.
    void DetachFromSmartObject(smtOBJ& smt) override;

    propFSM* GetBodyFsm() const { return m_body; }
    // The out-of-control timer (-1 while not running).
    float GetOutOfControlTime() const { return m_outOfControl; }

private:
    void LetBodyGo();

    propFSM* m_body = nullptr;   // owned by the entity's property tree
    // The body the notices were subscribed on; weak, as the entity's
    // properties may go before the controller.
    dsWEAK_REF<propFSM> m_subscribed;
    usePROCESSOR* m_use = nullptr;   // likewise
    float m_outOfControl = -1.0f;
    float m_uncontrolledTime = 0.0f;
};
