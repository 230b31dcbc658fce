// The player camera: the property classes "plr_camera_base"
// (plrCAMERA_BASE, found by propFindPlayerCamera, actor/prop_find.h) and
// its child "plr_camera" (plrCAMERA), one on every local player's entity.
//
// Each frame, while active, the camera
// - pre-updates (PreUpdate): the rig steps its up frame, pivot, interest
//   point and distance; the user-hiding check sweeps the view against the
//   followed entity (flag 0x80 while the eye is too close to it) and hides
//   the near objects of its near-object filter in its view; the look
//   angles; the aim, while the input flag is set;
// - updates (UpdateView): it composes its rotation (the up frame times
//   Ry(yaw) Rx(pitch) Rz(roll) in modes 0 and 1, the locator's in mode 2;
//   then the look-at rotation of a scripted view, the rotation blend and the
//   mode blend factor), its focus (the followed entity's instance, or the
//   interest or locator transform), its field of view, its position (the
//   rig's, the locator's or the position track's, then the blends), and
//   writes them into the render camera of its view (gsGetCamera: one per
//   local player; view 0 for a camera that is no local player's), with the
//   field of view times the scale (times 1.2 in split screen,
//   plrSetSplitScreenQuery).
// Blends are eased by sin(progress x pi/2); a blend at speed s ends after
// 1/s seconds. Angles are degrees, rotations quaternions (w first).
//
// The camera's description is wsCAM_DESC (plr_cam_desc.h); a camera made
// without one (the gravity tests make one) keeps its defaults.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/gs_obj_path.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_base.h"
#include "engine/col/cdt_deferred.h"
#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fx/cam_shake_manager.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_stand_in.h"
#include "engine/player/plr_cam_blend.h"
#include "engine/player/plr_cam_desc.h"
#include "engine/player/plr_cam_mode.h"
#include "engine/player/plr_cam_rig.h"
#include "engine/player/plr_cam_state_info.h"

class entENTITY;
class m3dCAMERA;
class objINSTANCE;
class propFSM;
struct aimEVENT_PARAM;
class dmgTYPE;
struct dmgSIMPLE_DAMAGE;

// The record of "bfsm__set_pos_dir", the body's placement of its entity.
struct plrPOS_DIR {
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dV direction = {0.0f, 0.0f, 1.0f};
    m3dV up = {0.0f, 1.0f, 0.0f};
};

// The record of "bfsm__dmg_applied", the damage the owner's health took:
// the amount after its sensitivity, the damage type and the damage itself
// (null when the sender has none to show).
struct plrDMG_APPLIED {
    float amount = 0.0f;
    const dmgTYPE* type = nullptr;
    const dmgSIMPLE_DAMAGE* damage = nullptr;
};

// Whether the screen is split between two local players (the engine
// control's flag); the shell installs it at start-up, and without one the
// screen is not split.
using plrSPLIT_SCREEN_QUERY = bool (*)();
void plrSetSplitScreenQuery(plrSPLIT_SCREEN_QUERY query);

// The camera's look angles (degrees) as a rotation, and back: the one
// Euler order of every camera, Ry(yaw) Rx(pitch) Rz(roll) (pitch positive
// looking down). plrCamAngles gives pitch in [-90, 90], yaw and roll in
// [-180, 180]; looking straight up or down the roll is 0 and the yaw takes
// the whole turn about the up axis.
m3dQUAT camOrientationFromAngles(float pitch, float yaw, float roll);
// The same with the pitch's turn X(pitch) given (kept while the pitch stays).
m3dQUAT camOrientationFromAngles(const m3dQUAT& pitchTurn, float yaw, float roll);
void plrCamAngles(const m3dQUAT& rotation, float& pitch, float& yaw, float& roll);

// State flag bits.
enum : uint32_t {
    plrCAM_LOOK_AT = 0x2,            // a look-at target or look track is active
    plrCAM_POS_TRACK = 0x4,          // a scripted position track is active
    plrCAM_POS_BLEND = 0x8,          // a position blend runs
    plrCAM_ROT_BLEND = 0x10,         // a rotation blend runs
    plrCAM_LOOK_ANGLES = 0x40,       // look-angle integration is on
    plrCAM_USER_CLOSE = 0x80,        // the eye is too close to the followed body
    plrCAM_PITCH_RETURN = 0x200,     // the automatic pitch return runs
    plrCAM_YAW_CORRECTION = 0x400,   // the automatic yaw correction runs
};

// The user-hiding sweep: a sphere swept along the view against one
// instance, queued on the collision world and read back a frame later. A
// camera destroyed while its sweep is queued takes it back (the world
// skips a destroyed item).
class plrCAM_HIDE_SWEEP : public cdtDEFERRED_ITEM {
public:
    // Sweeps at once, or queues on the collision world when there is one.
    void Submit(const m3dV& from, const m3dV& to, float radius, objINSTANCE* instance);
    void Execute() override;
    void Finish() override;
    // Whether a submitted sweep awaits its result.
    bool IsPending() const { return m_pending; }
    // Whether a finished result waits to be read; Take reads it (the
    // distance from the start of the first hit, 2,000,000 for none).
    bool HasResult() const { return m_hasResult; }
    float Take();

private:
    // Accepts the one instance only.
    class FILTER : public cdtFILTER {
    public:
        bool AcceptInstance(objINSTANCE* instance) override { return instance && instance == target; }
        objINSTANCE* target = nullptr;
    };

    FILTER m_filter;
    m3dV m_from = {0.0f, 0.0f, 0.0f};
    m3dV m_to = {0.0f, 0.0f, 0.0f};
    float m_radius = 0.0f;
    float m_distance = 2000000.0f;
    bool m_pending = false;
    bool m_executed = false;
    bool m_hasResult = false;
};

class plrCAMERA_BASE : public propENT {
public:
    // Aim distance and height of a camera without a weapon to ask.
    static constexpr float BASE_AIM_DISTANCE = 2000000.0f;
    // The most near objects one check collects.
    static constexpr int32_t MAX_NEAR_OBJECTS = 63;

    // Active, input on, view index -1, fov scale 1, no flags, angles 0, the
    // identity up frame and external look transform, mode "default" of the
    // built-in description values (fov 60).
    plrCAMERA_BASE();
    ~plrCAMERA_BASE() override;

    // --- property messages ---
    // The followed entity becomes the owner; the refine and near-object
    // filters from the description (ignoring the owner's instance); the
    // debug camera; the view index. True.
    bool Init() override;
    // Resets the modes and the look, places the camera behind the owner,
    // switches the input on.
    void OnLevelStart() override;
    // Nothing while inactive; else the camera's pre-update (above).
    void PreUpdate() override;
    // Nothing while inactive; else the aim-assistance pause counts down and
    // UpdateView runs.
    void Update() override;
    // Stops every shake.
    void Term() override;

    // --- the camera's own operations ---
    virtual void UpdateView();
    // The owner's local player index: 0, 1, or -1 when it is none.
    virtual int32_t GetViewIndex() const;
    // Places the camera: the up frame (current and target) becomes the
    // frame of forward and up (a degenerate up: (0, 1, 0)), the focus the
    // position; the look angles become 0 and the rig drops its smoothing.
    virtual void SetPosDir(const m3dV& position, const m3dV& forward, const m3dV& up);
    // The up frame's target for this frame; called by the mode selection:
    // in an interest mode (kind 1, no zero-gravity jump) the interest
    // transform's frame ("itrc_followUpOnly": only its up, keeping the
    // forward) at the mode's "itrc_speedFollowView" (negative: at once);
    // under "stopWorldRotation" the target holds the current frame.
    virtual void UpdateUpFrame();
    // The aim of the frame, while the input flag is set (PreUpdate): in a
    // mode of kind 1 or 0, to the owner's state machine ("fsm"; none:
    // nothing): along the view in the disaimed mode (SendAimAlongView),
    // else at the target (SendAimAtTarget). The view is the render camera's
    // while a look-at is active, else the up frame times the look angles at
    // the render camera's position (no render camera: the rig's).
    virtual void UpdateAim();
    // "aiming__set" to the machine's handlers: the state info's aim point
    // when it gives one, else the rig's pivot point plus the view's forward
    // times the aim distance and its up times the aim height
    // (GetAimDistance), the first flag the no-action flag; the matrix the
    // view times the effects' aim offset.
    virtual void SendAimAtTarget(propFSM& fsm, const m3dMATR& view);
    // "aiming__set" with the aim point 100 ahead of the owner's instance
    // along the look direction (GetLookDirection, turned by the up frame)
    // and 1.8 up its up axis, the second flag 1; nothing without a look
    // direction or an instance.
    virtual void SendAimAlongView(propFSM& fsm, const m3dMATR& view);
    // The aim distance and height: 2,000,000 and 0 here.
    virtual void GetAimDistance(float& distance, float& height) const;
    // The frame's look input of the owner's player input: x turns the
    // pitch (positive looking down), y the yaw (positive to the left; both
    // before the sensitivity curves).
    virtual m3dV ReadLookInput();
    // The look direction of the owner's player input; false when there is
    // none.
    virtual bool GetLookDirection(m3dV& out) const;

    // The yaw turns by amount on its own (speed 5), and the player's
    // horizontal input ends that only after 0.5 s.
    void RequestLookCorrection(float amount);
    // The pitch returns to 0 on its own (speed 3) until the player's
    // vertical input ends it.
    void ResetPitch();

    // --- what other code calls ---
    void SetCameraActive(bool active) { m_active = active; }
    bool IsCameraActive() const { return m_active; }
    void SetDisaimedCameraMode(bool set) { m_disaimed = set; }
    bool IsDisaimed() const { return m_disaimed; }
    void StartCameraInterest() { m_input = true; }
    void StopCameraInterest() { m_input = false; }
    bool IsInputOn() const { return m_input; }
    void SetCamMode(dsSTRID mode) { m_externalMode = mode; }
    dsSTRID GetExternalMode() const { return m_externalMode; }
    // The target scale; a negative speed sets the scale at once, another
    // gives the scale's controller that speed.
    void SetFovScale(float scale, float speed);
    // The named instance's entity becomes the followed entity; an unknown
    // name or an instance without an entity changes nothing. False then.
    bool AttachCamera(const char* instanceName);
    void SetFollowedEntity(iaIACTOR* entity);
    iaIACTOR* GetFollowedEntity() const { return m_followed.Get(); }
    // A scripted view along a position track (and look track), or toward a
    // look-at target; a speed above 1e-6 blends into it.
    void StartScriptedView(const gsOBJ_PATH& positionTrack, const gsOBJ_PATH& lookTrack, float speed);
    // Ends it; unless keepAngles the look angles come from the view.
    void StopScriptedView(float speed, bool keepAngles);
    // Starts a position and/or rotation blend from the rig's current values.
    void StartBlend(bool position, bool rotation, float speed);
    // The transform the up frame turns to in a zero-gravity jump; a
    // negative delay takes the description's "timeBeforeBlend0gJumpCam".
    void SetExternalLookTransform(const m3dMATR& transform, float delay);
    // Turns the target up frame so that its up axis becomes up (a unit
    // vector; one that does not normalise changes nothing): the shortest
    // arc from the current frame's up, or about its side axis for the
    // opposite up (half a turn). The camera's up-frame transition gets the
    // speed and becomes the rig's; a negative speed turns at once.
    void SetUpVector(const m3dV& up, float speed);
    // The gravity code's name of SetUpVector.
    void TurnUpAxis(const m3dV& up, float speed) { SetUpVector(up, speed); }
    // Applies the mode of that name ("default" when unknown): the rig's
    // targets at the current pitch every time; on a change of name also the
    // transitions by the previous mode, the angle limits and the fov target.
    void SetMode(dsSTRID name);
    // The state request "get_state_info_pre": each handler is called with
    // the camera's state info, in the order they subscribed (the camera
    // controller fills it). A context subscribes once.
    using STATE_INFO_HANDLER = void (*)(void* context, wsCAM_STATE_INFO& info);
    void SubscribeStateInfo(STATE_INFO_HANDLER handler, void* context);
    void UnsubscribeStateInfo(void* context);
    // The frame's mode selection: the state request, then by the state
    // info: the external mode name, else the requested one; the mode
    // kind by its status preset ("anim_camloc": the locator, "normal_itrc":
    // the interest, "auto": the locator unless it is the animation's root,
    // then the interest; else 0); the zero-gravity jump's delayed turn to
    // the external look transform (kind 0 while it lasts); the blends on
    // entering and leaving kinds 1 and 2; look-angle integration; the up
    // frame (UpdateUpFrame); a scripted view whose objects are gone ends.
    void SelectMode();
    // Starts the preset shake of the description's library by name, with
    // the preset's own limits (default limits) or the given ones; false when
    // the library has no such preset.
    bool StartShake(dsSTRID name, dsSTRID label, float scale, const camSHAKE_TIME_LIMITS& limits = {});
    // The animation shake of the state info (its "animShake"), once per
    // change of name: the last one ends when its preset is unknown or stops
    // on its own ("isAutoStop"); the new one starts with the label
    // "shake_by_anim_" + its name. Called by SelectMode.
    void UpdateAnimationShake();
    dsSTRID GetLastAnimationShake() const { return m_lastAnimShake; }
    // The damage shake (the owner's "bfsm__dmg_applied"): the type's
    // "shakeType" with an empty label, scaled by the amount mapped from
    // [0, 100] onto [0, "shakeScale"] (clamped; a NaN amount counts as 0).
    // A receiver of the owner that keeps accumulated damage (the player's
    // health) must have gathered the type's "shakeOnDmgAccumulated" first.
    // False when nothing started (no type, or the table has no such preset).
    bool StartDamageShake(float amount, const dmgTYPE* type);
    // The world turn: the up frame (current and target) becomes the
    // transform's rotation at once while the view keeps its world
    // direction: the look angles are rebuilt in the new frame, their pitch
    // and yaw targets become them and the roll's target 0. A negative speed
    // drops the roll at once; another eases it out through the shared
    // world-turn transition (proportional) at that speed. The rig drops its
    // smoothing on its next update. Used by the mode selection and
    // SetWorldByObj.
    void TurnWorldTo(const m3dMATR& transform, float speed);
    // Looks along the view's rotation: the look-angle targets take the
    // change of pitch and yaw (in the current up frame) that turns the
    // rig's rotation into it, the roll's 0, and the shared look-along
    // transition (proportional) at the speed becomes the roll transition.
    // A negative speed takes the targets at once, the rig's rotation the
    // view's; otherwise the pitch and yaw move there by the automatic
    // movements (the pitch return and yaw correction at that speed).
    void LookAlong(const m3dMATR& view, float speed);
    // Looks along the view from the rig's camera position toward the point,
    // the up frame's up made perpendicular to it. A point on the up axis
    // through the camera turns only the pitch (straight up or down), the
    // yaw kept; the camera position itself changes nothing.
    void LookAtPoint(const m3dV& point, float speed);

    // --- the scripted camera's script functions ---
    // "StartCamera": an empty position text and a look text that parses as
    // an object path: a look-at target only (the player keeps the
    // position); else each non-empty text is parsed into the position and
    // the look track (a text that does not parse stops there) and the view
    // starts on what the two tracks hold (nothing after StopScriptedView).
    void StartCamera(const char* positionText, const char* lookText, float speed);
    // "SetLookAt": looks at the object path's position at speed 1; a text
    // that does not parse does nothing.
    void SetLookAt(const char* pointText);
    // "SetWorldByObj": the world turn to the object's matrix, and with a
    // speed above 0 aim assistance pauses 3 s. Nothing when the owner's use
    // processor exists and its flags do not hold "wln", or when the object
    // does not resolve. False then.
    bool SetWorldByObj(const char* objectText, float speed);
    // The controlling player's state flags (tested for
    // "smart_obj_finishing_move"); null: none.
    void SetStateFlags(const STRID_FLAGS* flags) { m_stateFlags = flags; }
    const STRID_FLAGS* GetStateFlags() const { return m_stateFlags; }
    // The controlling player's controller flags ("no_action" ...); null:
    // none. The camera controller points both at the player's use
    // processor's sets.
    void SetControllerFlags(const STRID_FLAGS* flags) { m_controllerFlags = flags; }
    const STRID_FLAGS* GetControllerFlags() const { return m_controllerFlags; }
    // Whether the state flags or the controller flags hold the flag.
    bool HasStateFlag(const fsmNAME_ID& flag) const;
    bool HasControllerFlag(const fsmNAME_ID& flag) const;
    // The no-action flag: set while the controller flags hold "no_action"
    // (no aim is sent then).
    bool IsNoAction() const { return m_noAction; }
    void SetNoAction(bool set) { m_noAction = set; }
    // The point of the last aim record sent ("aiming__set"); false before
    // the first.
    bool GetLastAimPoint(m3dV& out) const
    {
        if (m_hasLastAim)
            out = m_lastAimPoint;
        return m_hasLastAim;
    }
    void SetLastAimPoint(const m3dV& point)
    {
        m_lastAimPoint = point;
        m_hasLastAim = true;
    }

    // The rig's rotation at its position, times the effects' view offset.
    void GetViewMatrix(m3dMATR& out) const;
    // The render camera of the view (view 0 for -1); null when none.
    m3dCAMERA* GetRenderCamera() const;
    // The y axis of the rig's target up frame.
    m3dV GetTargetUp() const;
    // Shows every object of the hidden list again and empties it.
    void ShowHiddenObjects();
    // Hides, shows and drops the listed objects by their distance from the
    // point to the entity's instance's centre: beyond 2.5 an object is shown
    // and dropped, below 0.8 hidden, beyond 1.0 shown. An instance with
    // objVIS_NEAR_BODY hides below 0.2 and shows beyond 0.3, measured to
    // its animated collision body (cdtBOX_SET) when a sphere of radius 1
    // swept 10 from the point toward the centre meets it.
    void UpdateHiddenObjects(const m3dV& eye);
    // The user-hiding sweep's result: the distance from its start of the
    // first hit on the followed body (2,000,000 for none). Beyond
    // "distCheckShow" the too-close flag clears, below "distCheckHide" it
    // is set; between them it stays.
    void OnUserDistance(float distance);
    // Adds an entity to the hidden list (once).
    void AddHiddenObject(iaIACTOR* entity);
    int32_t GetHiddenCount() const { return m_hidden.Count(); }

    // --- state, for the later camera parts and tests ---
    // Asked several times a frame: the cast runs again only for another
    // description.
    const wsCAM_DESC* Desc() const { return GetDesc() == m_descSeen.Get() ? m_descTyped : SeeDesc(); }
    camRIG& GetRig() { return m_rig; }
    const camRIG& GetRig() const { return m_rig; }
    camSHAKE_MANAGER& GetShakeManager() { return m_shakes; }
    // The description's shake presets (an empty library without one).
    const camSHAKE_LIBRARY& GetShakeLibrary() const;
    wsCAM_STATE_INFO& GetStateInfo() { return m_state; }
    const wsCAM_MODE& GetMode() const { return m_mode; }
    dsSTRID GetModeName() const { return m_modeName; }
    dsSTRID GetPreviousModeName() const { return m_previousModeName; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags |= flags; }
    void ClearFlags(uint32_t flags) { m_flags &= ~flags; }
    // Look angles (degrees) and their soft limits.
    float pitch = 0.0f;
    float yaw = 0.0f;
    float roll = 0.0f;
    float targetPitch = 0.0f;
    float targetYaw = 0.0f;
    float targetRoll = 0.0f;
    float GetYawLimit() const { return m_yawLimit; }
    float GetPitchUpLimit() const { return m_pitchUpLimit; }
    float GetPitchDownLimit() const { return m_pitchDownLimit; }
    float GetFov() const { return m_fov; }
    float GetTargetFov() const { return m_targetFov; }
    camBLEND* GetFovTransition() const { return m_fovTransition.Get(); }
    float GetFovScale() const { return m_fovScale; }
    float GetTargetFovScale() const { return m_targetFovScale; }
    // The speed of the camera's up-frame transition (0 until SetUpVector set
    // one).
    float GetUpSpeed() const { return m_upTransition->GetSpeed(); }
    // Seconds aim assistance stays paused; 0 at the start.
    float GetAimPauseTimer() const { return m_aimPause; }
    void SetAimPauseTimer(float seconds) { m_aimPause = seconds; }
    // The up of the last gravity: the world up at the start.
    const m3dV& GetStoredUp() const { return m_storedUp; }
    void SetStoredUp(const m3dV& up) { m_storedUp = up; }
    cdtFILTER* GetRefineFilter() const { return m_refineFilter; }
    cdtFILTER* GetNearObjectFilter() const { return m_nearFilter; }
    iaIACTOR* GetDebugCamera() const { return m_debugCamera.Get(); }
    // Makes the entity this player's debug camera: its fly camera flies
    // this player's view, its input reads the user's fly-camera context.
    void LinkDebugCamera(iaIACTOR* camera);

protected:
    // The user-hiding check (each PreUpdate), from the render camera of the
    // view (null: nothing).
    void CheckUserHiding(const m3dCAMERA* camera);
    // The look angles' update of the frame: the look input (x negated, the
    // sensitivity curves at the render camera's field of view, the pending
    // extra yaw), the roll toward its target, the automatic pitch return and
    // yaw correction (their axis's input replaced), else the pull back into
    // the soft limits (speed 3), then, with integration on, the angles:
    // clamped to the limits that are on (above 0), else wrapped into
    // [-180, 180). The curves read the render camera's field of view (null:
    // the camera's own).
    void UpdateLookAngles(const m3dCAMERA* camera);
    // Rebuilds the look angles from the current view rotation (relative to
    // the up frame, plrCamAngles); the caller zeroes roll or pitch.
    void AnglesFromView();
    // "aiming__set" to the machine's handlers; the point is kept as the
    // last aim (GetLastAimPoint).
    void SendAim(propFSM& fsm, aimEVENT_PARAM& record);

private:
    // Ry(yaw) Rx(pitch) Rz(roll) after the rig's up frame.
    m3dQUAT AngleRotation() const;
    m3dQUAT LookAtRotation() const;
    m3dQUAT ComposeRotation();
    m3dV ComposePosition();
    void ComposeFocus();
    void UpdateRenderCamera(m3dCAMERA* camera);
    // The followed entity as an entity (null when it is gone or is none).
    entENTITY* FollowedAsEntity() const { return m_followed.Get() ? m_followedEntity : nullptr; }
    void CreateFilters();
    void CreateDebugCamera();
    // Hears "bfsm__set_pos_dir" and "move__ride_processed" on the owner's
    // state machine (again after a change of machine).
    void SubscribeToOwner();
    void UnsubscribeFromOwner();
    static void OnSetPosDir(void* self, void* data);
    static void OnRideProcessed(void* self, void* data);
    static void OnDamageApplied(void* self, void* data);

    camRIG m_rig;
    camSHAKE_MANAGER m_shakes;
    uint32_t m_flags = 0;
    wsCAM_STATE_INFO m_state;
    wsCAM_MODE m_mode;
    dsSTRID m_modeName;
    dsSTRID m_previousModeName;
    float m_fov = 60.0f;
    float m_targetFov = 60.0f;
    camBLEND_PTR m_fovTransition;
    float m_yawLimit = 0.0f;
    float m_pitchUpLimit = 0.0f;
    float m_pitchDownLimit = 0.0f;
    camBLEND_PTR m_rollTransition;
    dsWEAK_REF<iaIACTOR> m_followed;
    // m_followed's entity, cast once when it is set (read only while the
    // reference still holds it).
    entENTITY* m_followedEntity = nullptr;
    gsOBJ_PATH m_positionTrack;
    gsOBJ_PATH m_lookTrack;
    gsOBJ_PATH m_lookAt;
    float m_savedPitch = 0.0f;
    float m_savedYaw = 0.0f;
    float m_savedRoll = 0.0f;
    // The blends: a linear controller each blend references, the start and
    // the progress of each.
    camBLEND_PTR m_blendTransition;
    camBLEND_PTR m_positionBlend;
    camBLEND_PTR m_rotationBlend;
    m3dV m_blendStartPosition = {0.0f, 0.0f, 0.0f};
    m3dQUAT m_blendStartRotation;
    float m_positionProgress = 0.0f;
    float m_rotationProgress = 0.0f;
    float m_pendingYaw = 0.0f;
    float m_autoPitchSpeed = 0.0f;
    float m_autoYawSpeed = 0.0f;
    float m_yawHold = 0.0f;
    dsSTRID m_externalMode;
    dsSTRID m_lastAnimShake;
    bool m_active = true;
    bool m_disaimed = false;
    bool m_input = true;
    bool m_noAction = false;
    bool m_hasLastAim = false;
    m3dV m_lastAimPoint = {0.0f, 0.0f, 0.0f};
    dsVECTOR<dsWEAK_REF<iaIACTOR>> m_hidden;
    struct STATE_INFO_SUBSCRIBER {
        STATE_INFO_HANDLER handler;
        void* context;
    };
    dsVECTOR<STATE_INFO_SUBSCRIBER> m_stateInfoHandlers;
    plrCAM_HIDE_SWEEP m_hideSweep;
    cdtFILTER* m_refineFilter = nullptr;   // owned
    cdtFILTER* m_nearFilter = nullptr;     // owned; null for none
    float m_externalDelay = 0.0f;
    int32_t m_viewIndex = -1;
    float m_fovScale = 1.0f;
    float m_targetFovScale = 1.0f;
    camBLEND_PTR m_fovScaleTransition;
    // The scale controller's prototype (proportional, speed 3 until
    // SetFovScale changes it).
    camBLEND_PTR m_fovScalePrototype;
    m3dMATR m_externalLook;
    const STRID_FLAGS* m_stateFlags = nullptr;
    const STRID_FLAGS* m_controllerFlags = nullptr;
    dsWEAK_REF<propFSM> m_ownerFsm;
    // The up frame's transitions: SetUpVector's, and the prototype that
    // UpdateUpFrame hands the rig (speed 1 at creation).
    camBLEND_PTR m_upTransition;
    camBLEND_PTR m_upPrototype;
    float m_aimPause = 0.0f;
    m3dV m_storedUp = {0.0f, 1.0f, 0.0f};
    dsWEAK_REF<iaIACTOR> m_debugCamera;
    // The last angle rotation and what it was made of (the pre-update's aim
    // and the update's composition ask for it with the same values).
    struct ANGLE_MEMO {
        float pitch, yaw, roll;
        m3dQUAT upFrame;
        m3dQUAT rotation;
        m3dQUAT pitchTurn;   // X(pitch) of the memo's pitch
        bool valid = false;
    };
    mutable ANGLE_MEMO m_angleMemo;
    // The last turn SetUpVector computed: the up it turned to and the up
    // frame it turned, and the target frame that gave (the free camera
    // turns to its stored up every frame).
    struct UP_MEMO {
        m3dV up;
        m3dQUAT upFrame;
        m3dQUAT target;
        bool valid = false;
    };
    UP_MEMO m_upMemo;
    // Holds the description and its camera form for Desc().
    const wsCAM_DESC* SeeDesc() const;
    // The description Desc() last looked at, held so that no other can
    // take its address, and its camera form.
    mutable dsREF_PTR<propDESC> m_descSeen;
    mutable const wsCAM_DESC* m_descTyped = nullptr;
    // Whether m_mode is the copy of the mode m_modeName found in that
    // description (cleared when the description changes).
    mutable bool m_modeCopied = false;
};

class plrCAMERA : public plrCAMERA_BASE {
public:
    // The speed of the up axis's turn after a change of gravity, and how
    // long aim assistance then pauses (seconds).
    static constexpr float GRAVITY_UP_SPEED = 2.0f;
    static constexpr float GRAVITY_AIM_PAUSE = 3.0f;

    // The gravity handler of the player's body ("gravity__normal" and
    // "gravity__high"; game/gravity's player body hands them over): `record`
    // starts with the new gravity vector, whose negation is the new up. When
    // it normalises the up axis turns to it at GRAVITY_UP_SPEED, it becomes
    // the stored up and aim assistance pauses for GRAVITY_AIM_PAUSE; nothing
    // for a null record or a vector too short to normalise.
    void OnGravityChange(const void* record);

    // With "no_action" in the controller flags the no-action flag is set
    // and nothing is sent; else the base aim, and the flag clears.
    void UpdateAim() override;
    // In zero gravity ("wln") 50,000 and 0; holding cover or shooting
    // ("ua_ho_pos_low", "hideout", "body_shooting") the cursor's hit
    // distance and 0 (20 without a cursor); without a current weapon (the
    // owner's "wpn_list") 20 and 0; else the weapon's answer to
    // "weapon__request_cam_corr" (preset {0, 0, 0, 5}): its distance, and
    // the height mapped from the
    // pitch (0 to 90 down: the pitch-0 height to the looking-down one; 0 to
    // -90: to the looking-up one).
    void GetAimDistance(float& distance, float& height) const override;

    // The base placement, then the stored up becomes the target frame's up.
    void SetPosDir(const m3dV& position, const m3dV& forward, const m3dV& up) override;
    // The base, then, unless the player is in zero gravity ("wln" in its
    // state flags, SetStateFlags), in a zero-gravity jump, in a mode of kind 1 or 2 or under
    // "stopWorldRotation": the up turns back to the stored up at
    // GRAVITY_UP_SPEED.
    void UpdateUpFrame() override;
};
