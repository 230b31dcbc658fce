// The gravity-link weapon: a weapon item (class "gravlink" under "weapon")
// whose energy is the amount in clip 0 of its attack list.
//
// Description keys (each read with the value already held as default):
//   refillNrgSpeed            float 10, clamped to 0..100: percent of the
//                             clip's capacity refilled per second
//   refillNrgLimit            float 1: energy up to which refilling runs
//                             (divided by the capacity: the refill limit)
//   refillNrgDelay            float 0: seconds of pause after a spend,
//                             times the difficulty value "gvlRechargeDelayCoeff"
//   grabRadius                float 0.7
//   manipulatorObjDistCoef    float 1: scales the hold distance
//   manipulatorObjSpeedCoef   float 1: scales the hold speed
//   manipulatorGrabAngle      float 90, clamped to 0..90
//   pushObjSpeedCoef          float 1: scales the push speed
//   sfxRayGravlinkManupulator_0g, sfxRayGravlinkManupulator  string: the
//                             ray effect's class (wall variant, normal)
//   isCheckManipObstacles, isPumpFriends  bool true
//
// The energy step (each Update, after the state machine's):
// - a recharge area (speed and energy both positive) gives speed percent of
//   the capacity per second until its energy is spent (then -1); what the
//   clip cannot take goes to the clip's reserve, what the reserve refuses
//   stays in the area;
// - otherwise a pending delay counts down;
// - otherwise, below the refill limit, a drop of the energy since the last
//   step starts the delay, else the clip refills at the refill speed up to
//   the limit.
//
// The weapon's user: SetUser subscribes "aiming__set" (an aimEVENT_PARAM,
// engine/player/plr_aim_event.h, whose aim matrix the weapon keeps; without
// one, the current tip's node) and "gvl__reset_manip_object" at the user's
// state-machine property and raises "gvl__init" (the weapon) in the user's
// weapon list; ClearUser removes the subscriptions.
//
// This machine drives the user (the hold and the releases, wpn_gravlink_manip)
// when no session runs, or in a session when the user's syncable entity is
// hosted here. With TVX_DEBUG_OUTPUT a grab that holds something and the
// end of a hold say so ("gravlink: USER holds TARGET", "gravlink: USER
// drops TARGET" or "... pushes TARGET").
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/attack/wpn_weapon.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "game/fx/dro_sfx_ray.h"
#include "game/gravlink/services/wpn_gravlink_globals.h"

// "gvl__init", "gvl__request_tgt", "gvl__request_tgt_ho",
// "gvl__request_tgt_push", "gvl__reset_manip_object", "aiming__set".
dsSTRID gvlInitEventId();
dsSTRID gvlRequestTargetEventId();
dsSTRID gvlRequestWallTargetEventId();
dsSTRID gvlRequestPushEventId();
dsSTRID gvlResetManipObjectEventId();
dsSTRID gvlAimingSetEventId();

class gravBODY;
class hoEDGE_HIDEOUT;
class droPHYS_CATEGORY;

// The hold distance of a grab `distance` away from the focus: at most the
// category's default distance, at least its minimum (each the AI's value
// for an AI user when that is positive), times the weapon's coefficient.
float gvlHoldDistance(float distance, const droPHYS_CATEGORY& category, bool aiUser, float coefficient);
// The hold point: on the aim line (origin, unit direction) `holdDist` away
// from the focus, beyond the point of the line closest to it (the square
// root of the absolute difference when the focus lies farther off).
m3dV gvlHoldPoint(const m3dV& focus, const m3dV& origin, const m3dV& direction, float holdDist);

// The hit a wall target stands for: the instance of the entity its edge's
// record belongs to (none for a record without one), the record's object
// index, distance 0, the edge's point at the target's distance, an object
// hit (cdtHIT | cdtKIND_OBJECT).
cdtRESULT gvlWallTargetResult(const hoEDGE_HIDEOUT& wall);

class wpnGRAVLINK_DESC : public wpnWEAPON_DESC {
public:
    // The mask of "gravlink" (with the bits of "weapon").
    const dsCLASS_MASK& GetClassMask() const override;
    // The weapon's keys, then the gravlink's (see the top).
    void ReadParams(const psSECTION& section, const char* context) override;
    // The weapon's scripts, then (unless skipNatives) the ten gravlink
    // functions (wpn_gravlink_natives.cpp).
    bool CompileScripts(const char* context) override;

    bool skipNatives = false;
    float refillNrgSpeed = 10.0f;
    float refillNrgLimit = 1.0f;
    float refillNrgDelay = 0.0f;
    float grabRadius = 0.7f;
    float manipulatorObjDistCoef = 1.0f;
    float manipulatorObjSpeedCoef = 1.0f;
    float manipulatorGrabAngle = 90.0f;
    float pushObjSpeedCoef = 1.0f;
    dsSTRING sfxRayWall;
    dsSTRING sfxRay;
    bool isCheckManipObstacles = true;
    bool isPumpFriends = true;

private:
    bool m_gravlinkNativesBound = false;
};

class wpnGRAVLINK : public wpnWEAPON, public wpnGRAVLINK_SYNC, public droRAY_SOURCE {
public:
    wpnGRAVLINK();
    // Removes the subscriptions still made at a user's state machine.
    ~wpnGRAVLINK() override;

    // The gravlink description; null for a weapon made without one.
    const wpnGRAVLINK_DESC* GetGravlinkDesc() const;

    // The weapon's LevelStart, then: no area (its energy kept), the default
    // refill limit and speed.
    void OnLevelStart() override;
    // The state machine's update, then the energy step of the frame time.
    void Update() override;
    // The energy step of `dt` seconds (see the top).
    void StepEnergy(float dt);

    void SetUser(iaIACTOR* user) override;
    void ClearUser() override;
    // The weapon's preparation, then that of a gravlink attack (push
    // strength and gravity, the shockwave, the pump-shot distance:
    // atk_gravlink.h); false outside the attack list.
    bool PrepareAttack(int32_t attack, atkSHOT_CONTEXT& context) override;

    // --- the script operations ---
    // Clamped to 0..1.
    void SetGravlinkRefillLimit(float limit);
    // "refillNrgLimit" / clip 0's capacity; 0 for a capacity of 0 or no clip.
    void SetGravlinkRefillLimitDefault();
    void SetGravlinkRefillSpeed(float speed) { m_refillSpeed = speed; }
    void SetGravlinkRefillSpeedDefault();
    void StartRechargeArea(float rechargeSpeed, float energyMax);
    void StopRechargeArea();
    // -1 when none was started or it ran dry.
    float GetRechargeAreaEnergy() const { return m_areaEnergy; }
    // With a live held object its category's "isDropable"; true with none.
    bool IsCanDropOpject() const;
    // A ray at the actor (at its node of that name; without a name at the
    // centre of its box): no object is taken and nothing is sent.
    void StartFakeManipulator(entENTITY* actor, const char* nodeName);
    void StopFakeManipulator();

    // --- the manipulator (the handlers of the weapon's own events) ---
    // "gvl_manipulator_start": the target "gvl__request_tgt" answers; its
    // gravity body held when it has one (then the start goes to the other
    // machines).
    void Grab();
    // "gvl_manipulator_update": the ray's slide; where this machine drives
    // the user, the held body moved toward the hold point on the aim line
    // and the hold reported to the AI (ai_object_reports.h).
    void Hold(float dt);
    // "gvl_manipulator_drop": the held body released with no velocity;
    // where this machine drives the user, the others told.
    void Drop();
    // "gvl_push": a push along what "gvl__request_tgt_push" fills, to every
    // machine this one included (outside a session carried out here at
    // once); a drop without a held body or while the user's health is in
    // state 2 or 4.
    void Push();
    // "gvl_wln": a ray at the wall target "gvl__request_tgt_ho" answers
    // (gvlWallTargetResult) when it is valid; without one the ray falls
    // back to the held body or none is made.
    void WallGrab();
    // A received push: the throw reported to the AI, the held body pushed
    // with the record's velocity.
    void Throw(const gvlPUSH_INFO& record);
    // A received start: the target resolved here, its body held.
    void StartFromNetwork(const gvlMANIP_START_DATA& start);
    void OnStartMessage(const gvlMANIP_START_DATA& start) override { StartFromNetwork(start); }
    // Drop for a zero direction, else Throw.
    void OnStopMessage(const gvlPUSH_INFO& record) override;
    // The hold ends: the ray removed, the instance flag and the gravity
    // link undone, nothing held.
    void ResetManipulation();

    const entHIT_INFO& GetManipTarget() const { return m_manipTarget; }
    // The ray effect entity; null without one.
    entENTITY* GetRayEffect() const;
    gravBODY* GetHeldObject() const;
    float GetHoldDistance() const { return m_holdDist; }
    // "pushObjSpeedCoef" times the held category's "pushSpeed" (0 without
    // a held category).
    float GetPushStrength() const;
    // The user: the weapon's holder as an entity.
    entENTITY* GetUserEntity() const;

    float GetRefillLimit() const { return m_refillLimit; }
    float GetRefillSpeed() const { return m_refillSpeed; }
    float GetRefillDelay() const { return m_refillDelayTimer; }
    float GetAreaRechargeSpeed() const { return m_areaRechargeSpeed; }
    // The energy: clip 0's amount and capacity (0 without the clip).
    float GetEnergy() const;
    float GetCapacity() const;
    // The last aim matrix "aiming__set" gave.
    const m3dMATR& GetAimMatrix() const { return m_aimMatrix; }
    // The beam starts at the focus of attack 0 and leaves along the aim.
    void GetRayStart(m3dV& start, m3dV& direction) const override;

    // The five manipulator handlers to the weapon's own events.
    bool Init() override;
    // Drops what it holds.
    void Term() override;

private:
    void AttachHeldObject();
    void BeginHold();
    // The ray of the class from the focus of attack 0 to the target's node
    // (its first node with geometry); that node (null: no ray).
    m3dOBJECT* CreateRay(const dsSTRING& className);
    void MoveRayTarget(const m3dV& offset);
    void CorrectRay(m3dOBJECT* node);
    // Whether this machine drives the user (see the top).
    bool ControlsUser() const;
    // The diagnostic line of the held body: "gravlink: USER VERB TARGET at
    // (X, Y, Z)", its position; nothing while nothing is held.
    void ReportHold(const char* verb) const;
    // The physics system keeps held objects (droPHYS_FLAG_KEEP_HELD), or
    // the owner or the user is queued for removal.
    bool IsSuspended() const;
    static void OnAim(void* self, void* data);
    static void OnResetManipObject(void* self, void* data);
    void RemoveSubscriptions();

    float m_areaRechargeSpeed = -1.0f;
    float m_areaEnergy = -1.0f;
    float m_refillSpeed = 0.0f;
    float m_refillDelayTimer = 0.0f;
    float m_refillLimit = 0.0f;
    float m_lastEnergy = 0.0f;
    uint8_t m_manipFlags = 0;
    entHIT_INFO m_manipTarget;
    dsWEAK_REF<gravBODY> m_heldObject;
    dsWEAK_REF<entENTITY> m_rayEffect;
    float m_holdDist = 0.0f;
    dsREF_PTR<droPHYS_CATEGORY> m_heldCategory;
    m3dMATR m_aimMatrix;
    m3dMATR m_holdRotation;
    m3dV m_rayOffset{0.0f, 0.0f, 0.0f};
    float m_rayOffsetTime = 0.0f;
    // The state machine of the user the subscriptions were made at.
    dsWEAK_REF<propFSM> m_subscribedFsm;
};

// The first "gravlink" of the tree (children first, then the root itself);
// null when none.
wpnGRAVLINK* propFindGravlink(propBASE* root);
// "MP_START_MANIPULATOR" to every other machine (none while a session gives
// this machine no client index).
void wpnGravlinkSendStart(wpnGRAVLINK& weapon, const gvlMANIP_START_DATA& start);
// "MP_STOP_MANIPULATOR" to every other machine, and to this one too for a
// push (`includeSelf`); without a client index a push goes to client 0
// alone and a drop nowhere.
void wpnGravlinkSendStop(wpnGRAVLINK& weapon, const gvlPUSH_INFO& record, bool includeSelf);
// Registers "gravlink" under "weapon"; true when it is registered (or there
// is no property registry to register in).
bool wpnRegisterGravlink();
