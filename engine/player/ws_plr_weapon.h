// The player's weapon states: eight conductor state types, registered in
// the conductor registry "fsm_conductor" (fsm/fsm_conductor.h) by
// plrRegisterWeaponStates.
//
// Every type is a composer state with the weapon it serves: BindContext
// ("conductor__set_ctrl_context") keeps the controller context and finds
// the first weapon of the context item "ent_usable" (wpnFindWeapon). The
// requests a state answers are subscriptions on that weapon's event list,
// all removed when the state goes; a state bound without a weapon answers
// nothing.
//
//   wpn_ctrl_state              the binding alone
//   wpn_zooming_state           a fixed zoom: "enter_minizoom" zooms to the
//                               weapon type's zoom upgrade, "exit_minizoom"
//                               back to 1 (speed 3; HUD ratio 2 x zoom)
//   wpn_zooming_state_sniper    the scope: "weapon__zoom_in"/"_out" step the
//                               zoom (a wheel notch 0.5, or straight to the
//                               ends with "zoomSensMouse" above 10; analog
//                               input frame time x "zoomSens" x (in - out),
//                               at once) between 1 and the maximum
//                               "zoomMax" x the zoom upgrade; "exit_minizoom"
//                               closes it remembering the zoom, which the
//                               next "enter_minizoom" reopens at;
//                               "clear_minizoom" closes it forgetting nothing.
//                               While entered it answers
//                               "weapon__request_orgtip" with the eye; its
//                               Update sets "max_zoom" and "min_zoom"
//   wpn_aiming_cam_correction   answers "weapon__request_cam_corr" with
//                               "corrY", "corrYUp", "corrYDown", "corrDist"
//   wpn_spread_state            the crosshair spread by stance, blended up
//                               while "wpn_shooting"; "asSetWeaponShotSpread"
//   wpn_shooting_state          the aim target ("weapon__request_tgt"), the
//                               shot origin and the ammunition report after
//                               each "weapon__shoot" ("uiAmmoChanged",
//                               "uiOnLowAmmo", "uiOnLowAmmoInClip"); marks
//                               "wpn_shot_happened" in the next refresh of
//                               the modify-context pass
//   wpn_grenade_state           where and how hard a grenade is thrown
//                               ("grenade__get_tgt",
//                               "grenade__get_throw_params")
//   wpn_grenade_state_shooting  the shooting state of a thrown weapon: its
//                               target request asks "grenade__get_tgt"
//
// A zoom change fires "onZoomRatioChanged" {"ratio", "player_id"} and sets
// the camera's field-of-view scale to 1 / zoom, when both items "ent_user"
// and "plr_camera_base" are there. The zoom commands come from the input
// context of the item "plr_input"; the zoom flags and "wpn_shot_happened"
// go into the controller context's pending flags, and the states read the
// body and machine flags from its effective flags.
//
// Main thread only.
#pragma once

#include "engine/attack/atk_desc.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_ref.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_conductor.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_action.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/player/ws_aim_target.h"

class plrCAMERA_BASE;
class plrCURSOR;

// --- descriptions ---------------------------------------------------------------------

// The description every weapon state type starts from.
class wsWPN_STATE_DESC : public fsmCOMPOSER_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap() { return fsmCOMPOSER_DESC::ClassEventMap(); }
};

class wsZOOMING_DESC : public wsWPN_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class wsZOOMING_SNIPER_DESC : public wsWPN_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;

    float zoomMax = 4.0f;
    float zoomSens = 1.0f;
    float zoomSensMouse = 1.0f;
    float zoomTranSpeedMouse = 3.0f;
};

class wsCAM_CORRECTION_DESC : public wsWPN_STATE_DESC {
public:
    void Load(psSECTION section, const char* label) override;

    wpnCAM_CORRECTION correction = {0.0f, 0.0f, 0.0f, 4.0f};
};

// The stance spreads of "spreadScale", in reading order.
struct wsSPREAD_SCALE {
    float zoomInWalk = 1.0f, zoomInRun = 1.0f, zoomInSprint = 1.0f, zoomInIdle = 1.0f, zoomInIdle0g = 1.0f;
    float zoomInLay = 1.0f, zoomInCrouch = 1.0f, zoomInCrouchMove = 1.0f;
    float zoomOutWalk = 1.0f, zoomOutRun = 1.0f, zoomOutSprint = 1.0f, zoomOutIdle = 1.0f, zoomOutIdle0g = 1.0f;
    float zoomOutHO = 1.0f, zoomOutHO0g = 1.0f, zoomOutLay = 1.0f, zoomOutCrouch = 1.0f, zoomOutCrouchMove = 1.0f;
    float leftRange = 0.0f, rightRange = 1.0f;

    void Read(const psSECTION& section);
    // The stance spread for the flag set: the first matching row (cover
    // unless zoomed, zero gravity, then the locomotion flags); 0 for none.
    float StanceValue(const STRID_FLAGS& flags) const;
    // The spread as the HUD's ratio: 0 at "leftRange", 1 at "rightRange"
    // (falling for a range given backwards); an empty range gives 0, or 1
    // when given backwards.
    float Ratio(float spread) const;
};

class wsSPREAD_DESC : public wsWPN_STATE_DESC {
public:
    void Load(psSECTION section, const char* label) override;
    wsSPREAD_SCALE scale;
};

class wsSHOOTING_DESC : public wsWPN_STATE_DESC {
public:
    void Load(psSECTION section, const char* label) override;
    wsAIM_PARAMS aim;
};

class wsGRENADE_DESC : public wsWPN_STATE_DESC {
public:
    void Load(psSECTION section, const char* label) override;

    float destrStrengthMult = 1.0f;
    m3dV startPosOffset = {0.0f, 0.0f, 0.0f};
    m3dV startPosOffset0g = {0.0f, 0.0f, 0.0f};
    // Aiming angle and throw-speed factor by camera pitch; null when none.
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> aimingAngle;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> speedScale;
};

// --- run-time states ---------------------------------------------------------------------

// wpn_ctrl_state, and the base of the others.
class wsWPN_STATE : public fsmCOMPOSER_STATE {
public:
    ~wsWPN_STATE() override;
    void BindContext(fsmCONDUCTOR_CONTEXT* record) override;

    wpnWEAPON* GetWeapon() const { return m_weapon.Get(); }

protected:
    // The item of the controller context; null without one.
    void* Item(const ctrlCONTEXT_KEY& key) const;
    iaIACTOR* User() const;
    plrCAMERA_BASE* Camera() const;
    // Subscribes this state to the weapon's event (nothing without one).
    void Subscribe(dsSTRID eventId, void (*handler)(void* self, void* data));
    void UnsubscribeAll();
    // Fires "onZoomRatioChanged".
    void SendZoomRatio(float ratio) const;
    // The zoom upgrade of the weapon's type: the zoom of its current grade
    // in its holder's weapon list; 1 without one.
    float ZoomUpgrade() const;

private:
    dsWEAK_REF<wpnWEAPON> m_weapon;
    dsWEAK_REF<wpnWEAPON> m_subscribed;   // the weapon whose event list holds our handlers
};

class wsZOOMING_STATE : public wsWPN_STATE {
public:
    void SetZoom(float zoom);
    float GetZoom() const { return m_zoom; }
    void OnEnterMinizoom();
    void OnExitMinizoom();

private:
    float m_zoom = 1.0f;
};

class wsZOOMING_SNIPER_STATE : public wsWPN_STATE {
public:
    void Update(float dt) override;
    void Enter() override;
    void Exit() override;

    void SetZoom(float zoom, bool instant);
    void OnZoomCommand();
    void OnEnterMinizoom();
    void OnExitMinizoom();
    void OnClearMinizoom();

    float GetZoom() const { return m_zoom; }
    float GetRememberedZoom() const { return m_remembered; }
    float GetMaxZoom() const { return m_maxZoom; }

private:
    const wsZOOMING_SNIPER_DESC& Desc() const;
    static void AnswerOrigin(void* self, void* data);

    float m_zoom = 1.0f;
    float m_remembered = 1.0f;
    float m_maxZoom = 1.0f;   // until the first "enter_minizoom"
};

class wsCAM_CORRECTION_STATE : public wsWPN_STATE {
public:
    void BindContext(fsmCONDUCTOR_CONTEXT* record) override;
    virtual void AnswerCorrection(wpnCAM_CORRECTION& out) const;

private:
    static void OnRequest(void* self, void* data);
};

class wsSPREAD_STATE : public wsWPN_STATE {
public:
    void BindContext(fsmCONDUCTOR_CONTEXT* record) override;
    void Update(float dt) override;
    void OnReset() override { m_spread = 0.0f; }
    virtual void AnswerSpread(float& out) const { out = m_spread; }

    float GetSpread() const { return m_spread; }
    float GetBlend() const { return m_blend; }
    // The last spread sent to the HUD, shared by every spread state; -1 at
    // start.
    static float LastSentSpread();
    static void ResetLastSentSpread();

private:
    static void OnRequest(void* self, void* data);

    float m_stance = 1.0f;
    float m_spread = 0.0f;
    float m_blend = 0.0f;
};

class wsSHOOTING_STATE : public wsWPN_STATE {
public:
    void BindContext(fsmCONDUCTOR_CONTEXT* record) override;
    void Update(float dt) override;
    void Refresh() override;
    void Enter() override;
    void Exit() override;

    virtual void AnswerTarget(wpnTARGET_REQUEST& request);
    virtual void AnswerOrigin(m3dV& origin);
    virtual void ReportShot(const wpnSHOT_REPORT& report);

    bool IsAimAssistOn() const { return m_aimAssist; }
    bool IsShotPending() const { return m_shotPending; }

protected:
    const wsAIM_PARAMS& AimParams() const;

private:
    static void OnTarget(void* self, void* data);
    static void OnOrigin(void* self, void* data);
    static void OnShoot(void* self, void* data);
    static void OnAimParams(void* self, void* data);

    dsWEAK_REF<plrCURSOR> m_cursor;
    bool m_cursorLooked = false;
    bool m_aimAssist = false;
    bool m_shotPending = false;
};

class wsGRENADE_SHOOTING_STATE : public wsSHOOTING_STATE {
public:
    // Asks "grenade__get_tgt" on the weapon with the same record.
    void AnswerTarget(wpnTARGET_REQUEST& request) override;
};

// The throw: where from, which way, how hard.
struct wsTHROW_PARAMS {
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dV direction = {0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
};

class wsGRENADE_STATE : public wsWPN_STATE {
public:
    void BindContext(fsmCONDUCTOR_CONTEXT* record) override;
    // Position, direction and speed of a throw now (the speed is left
    // alone without the holder's camera).
    void ComputeThrow(wsTHROW_PARAMS& out);
    // The target of the throw: the aim point (AimPoint) from the requested
    // origin, or one unit ahead of the throw's position.
    void AnswerTarget(wpnTARGET_REQUEST& request);
    // Where a throw computed as `throwParams` aims from `origin`: 1000
    // along its direction here.
    virtual m3dV AimPoint(const m3dV& origin, const wsTHROW_PARAMS& throwParams) const;
    float GetThrowSpeed() const { return m_throwSpeed; }

protected:
    // Overridable parts: the start offset in the holder's frame (zero
    // here), and the direction (the camera's forward, turned by the aiming
    // curve).
    virtual m3dV StartOffset() const { return {0.0f, 0.0f, 0.0f}; }
    virtual m3dV ThrowDirection(const m3dV& forward, const m3dV& side, float pitch) const;
    const wsGRENADE_DESC& Desc() const;

private:
    static void OnTarget(void* self, void* data);
    static void OnThrowParams(void* self, void* data);

    float m_throwSpeed = 0.0f;
};

// --- use actions --------------------------------------------------------------------------

// "use_action_wpn_melee": after the base's step, the user's weapon (the
// first weapon property of the user's tree) runs "shoot" with {"atkId"
// (default 1), 0, 0, 0}; a user without one: nothing.
class wsUSE_ACTION_WPN_MELEE : public useACTION_BASE {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    void Apply(useUSER* user, ctrlBASE* controller) override;

    int32_t atkId = 1;
};

// "use_action_sml_state": after the base's step, the user's state request
// bit of "stateName" is set when the user's class lists the name at 0-63;
// another name or index does nothing (nothing is added to the list).
class wsUSE_ACTION_SML_STATE : public useACTION_BASE {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    void Apply(useUSER* user, ctrlBASE* controller) override;

    dsSTRID stateName;
};

// --- the player attack -------------------------------------------------------------------

// The filter of a player shot's wall test: query flags 0, every collision
// group but 0x2000, collision type 32; it refuses the shooter's instance
// and the instance of one more entity (his shield). Built per shot, so a
// shot prepared inside another keeps its own ignored instances.
class wsPLR_SHOT_FILTER final : public cdtFILTER {
public:
    static constexpr uint32_t GROUP_MASK = 0xFFFFDFFFu;
    static constexpr uint64_t TYPE_MASK = 32;

    // Null for either: that one is not refused.
    wsPLR_SHOT_FILTER(objINSTANCE* shooter, entENTITY* extra);
    bool AcceptInstance(objINSTANCE* instance) override;

private:
    dsWEAK_REF<entENTITY> m_extra;
};

// "atk_plr" (under "atk_base"): the attack of the player's guns. Its aim
// step first moves a local player's shot onto the camera's view ray, then
// scatters it as the base does. Keys after the base's:
//   "isCastFromCamera" (false)  always start shots on the view ray
//   "noCastFromCamera" (false)  never (wins over the other key)
// The cast (CastFromCamera): only for a context with a weapon and a
// shooter that is a local player with a camera. S is the view ray's point
// at the rig's camera distance; unless "noCastFromCamera", with
// "isCastFromCamera" or the shooter's body flag "minizoom" the origin
// becomes the point of the view ray (from S, 2,000,000 long) nearest to
// it, the direction the view's, and the context gets FROM_CAMERA. Then,
// always, the segment S -> origin is tested (wsPLR_SHOT_FILTER, ignoring
// the shooter and his shield): at a hit H the shot starts 0.1 in front of
// H toward S and flies from S toward H.
//
// Pellets: an attack that fires several (GetPelletCount above 0, the
// shotgun's) hands each shot's prepared context, count and seed to
// BroadcastBuckshot; the other machines replay them through the weapon
// sync (ws_plr_weapon_sync.h) as display projectiles of the dispatcher,
// at most GetPelletCount of the attacks with that dispatcher.
class wsATK_PLR : public atkDESC {
public:
    // The context flag of a shot moved onto the view ray.
    static constexpr uint32_t FROM_CAMERA = atkSHOT_CONTEXT::FLAG_LAUNCH_MARK;
    static constexpr float VIEW_RAY_LENGTH = 2000000.0f;
    static constexpr float WALL_OFFSET = 0.1f;

    wsATK_PLR();
    wsATK_PLR(const wsATK_PLR& other);
    wsATK_PLR& operator=(const wsATK_PLR&) = default;
    ~wsATK_PLR() override;

    void ReadParams(const psSECTION& section) override;
    // The camera cast, then the base's spread.
    void ApplySpread(atkSHOT_CONTEXT& context) override;
    virtual void CastFromCamera(atkSHOT_CONTEXT& context);
    // Sends the shot's pellets to every other client ("MP_BUCKSHOT": the
    // dispatcher's name, origin, direction, the spread for the context,
    // count (held to 0-255) and seed); false when nothing was sent (no
    // session).
    virtual bool BroadcastBuckshot(const atkSHOT_CONTEXT& context, int32_t count, uint8_t seed);
    // How many pellets one shot fires: 0, a single shot, here.
    virtual int32_t GetPelletCount() const { return 0; }
    // The dispatcher's name; empty without one.
    dsSTRID GetDispatcherName() const;

    bool isCastFromCamera = false;
    bool noCastFromCamera = false;
};

// The most pellets a live player attack with the dispatcher fires; 0 when
// none does.
int32_t wsFindPelletCount(dsSTRID dispatcherName);

// "is_can_shoot" (condition under "base"): the weapon of the context item
// "wpn_prop" has ammunition for attack "atkId" (0): its clip holds at least
// "shootAmmoMin" (-1; 0 or less: the attack's "shootAmmo"), or, with
// "checkReservedAmmo" (false), its reserve does. False for a missing
// weapon, attack or clip.
class wsCOND_CAN_SHOOT : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    int32_t atkId = 0;
    bool checkReservedAmmo = false;
    float shootAmmoMin = -1.0f;
};

// The context item the condition reads.
const ctrlCONTEXT_KEY& wsWeaponPropKey();

// Enters the eight types in the conductor registry (again over existing
// entries of the same names); true.
bool plrRegisterWeaponStates();
// The player weapon's registration, the end of the player controls', in
// this order: "atk_plr" under "atk_base" (when the attack registry runs),
// the two use actions under "use_action_base", "is_can_shoot" under
// "base" (when the controller registries run), the vibration actions, the
// eight state types, the sniper pointer under "sfx_pointer" and the shield
// manager with its one actor; then the targets of the weapon sync. A
// class registered already keeps its first entry (a second run changes
// nothing). False when a step fails.
bool RegisterPlayerWeapon();
