// The camera controller "ctrl_plr_camera" (plrCTRL_CAMERA, a plain
// controller): the link between a player's body and its camera.
//
// Attached (its initialisation), it finds the owner's camera and use
// processor, points the camera at the processor's flag sets (the state
// flags: what the owner's state machine reports; the controller flags: the
// processor context's effective flags) and answers the camera's state
// request "get_state_info_pre" (plrCAMERA_BASE::SubscribeStateInfo). Each
// frame (Update) it runs its operators, the camera's mode selection, and
// tells the user interface where the camera points ("uiSetCameraDirection"
// with "direction" in degrees and "player_id") while a screen that shows it
// is flagged ("objective_screen_active", "ally_bleeding", "scoped_zoom" in
// its own flags) and the direction moved by 0.001 degrees or more since the
// last one sent.
//
// The state answer reads the body through plrCAM_BODY: the current
// animation's camera and shake presets (each replaced by the override of
// "cam_mode_set" / "cam_shake_set" when the animation gives none or the
// override is forced), the interest transform, the zero-gravity jump's
// frame, the animation's camera locator (at a "cam_cut" event up to one time
// unit ahead, at the event's time) and the "cam_blend" marker with its blend
// factor over the rest of the animation.
//
// In the game the controller is one of the controllers of a usable inside
// the player's use processor ("use_processor" { "properties" { "usable" {
// "controllers" { ... { type = "ctrl_plr_camera" } } } } }), which runs
// it every frame (Process).
//
// Aim assistance (plr_aim_assist): a "perform_aim_assist" request in the use
// processor's flags, with "aim_assist_on" there, for a player without mouse
// and keyboard, outside a competitive match ("IsMP" and not "IsCoop"), while
// the camera allows it (no gravity-change pause, no look-at target, not a
// locator mode), searches a target ("aim_assist", "maxDist" times the
// input's aim-assistance scale) from the rig's target camera position and
// turns the camera to it for "aimingTime" at "aimingSpeed"; the player's own
// look input above "aimAssistSkipInputPower" ends it at once.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/player/plr_cam_body.h"
#include "engine/player/ws_aim_target.h"

struct fsmNAME_ID;
class plrCAMERA_BASE;
class usePROCESSOR;
struct wsCAM_STATE_INFO;

class plrCTRL_CAMERA_DESC : public ctrlPLAIN_DESC {
public:
    // The plain keys and the aim-assistance timing keys.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The mask of "ctrl_plr_camera".
    const dsCLASS_MASK& GetClassMask() const override;

    // The aim-target search parameters of "aim_assist".
    wsAIM_PARAMS aimAssist;
    float aimingTime = 0.5f;
    float aimingSpeed = 20.0f;
    float aimAssistSkipInputPower = 0.8f;
    float aimAssistCooldown = 0.0f;

    static dsCLASS_MASK s_classMask;
};

class plrCTRL_CAMERA : public ctrlPLAIN {
public:
    // The smallest change of direction (degrees) sent to the user interface.
    static constexpr float DIRECTION_STEP = 0.001f;

    plrCTRL_CAMERA();
    ~plrCTRL_CAMERA() override;

    // The plain attach, then the initialisation above. The actor must be
    // set first; without a camera nothing is subscribed.
    bool Attach(ctrlCONTEXT* parent) override;
    // Drops the state subscription and the camera's flag pointers.
    void Detach() override;
    // Run by the player's use processor (the controller of a usable of the
    // player's own): the frame (Update) in the main pass, the operators
    // alone in the others.
    void Process() override;
    // The frame (above): the operators (Process), the camera's mode
    // selection, the direction for the user interface, the aim marker.
    void Update();
    // The controller flag "hide_user" in the context: set while the camera
    // reports the user too close, else cleared.
    void RaiseHideUser();

    // Fills the camera's state info from the body.
    void AnswerStateInfo(wsCAM_STATE_INFO& info);

    // The overrides of "cam_mode_set" and "cam_shake_set"; force: used even
    // when the animation names a preset.
    void SetModeOverride(dsSTRID name, bool force);
    void SetShakeOverride(dsSTRID name, bool force);
    // The body to read; null: the owner's (its instance, and the rest
    // through the installed body link, plr_cam_body.h). Not owned.
    void SetBody(plrCAM_BODY* body) { m_body = body; }

    plrCAMERA_BASE* GetCamera() const;
    // The last direction sent to the user interface (degrees).
    float GetLastDirection() const { return m_lastDirection; }
    float GetAimAssistTimeLeft() const { return m_aimAssistLeft; }
    float GetAimAssistCooldown() const { return m_aimCooldown; }
    // The flag set of the owner's use processor that carries the requests
    // "perform_aim_assist" and "aim_assist_on" (not owned; null: none). Attach
    // points it at the processor's context flags.
    void SetUseFlags(STRID_FLAGS* flags) { m_useFlags = flags; }
    // Aim assistance, each frame of Update: a requested attempt, then the
    // hold and release of a running one (plr_aim_assist).
    void UpdateAimAssist(float dt);
    // One attempt (every test in turn); true when the camera was turned to a
    // target.
    bool TryAimAssist();
    // While the controller flags hold "set_aim_assisted_mode" (each frame of
    // Update): the current weapon's target point ("weapon__request_tgt")
    // becomes the aim point; without a weapon the last one stays. Valid for
    // the frame.
    void RequestAimPoint();
    bool IsAimPointValid() const { return m_aimPointValid; }
    const m3dV& GetAimPoint() const { return m_aimPoint; }

private:
    static void OnStateInfo(void* self, wsCAM_STATE_INFO& info);
    plrCAM_BODY& Body();
    bool HasFlag(const fsmNAME_ID& flag) const;
    void SendDirection();
    // The description as a plain and as a camera controller's (null when it
    // is not one), cast again only for another description.
    ctrlPLAIN_DESC* PlainDesc();
    const plrCTRL_CAMERA_DESC* CameraDesc();
    void SeeDesc();
    // The operators: the plain Process, with the description cast once.
    void RunOperators();

    dsWEAK_REF<plrCAMERA_BASE> m_camera;
    STRID_FLAGS* m_useFlags = nullptr;
    plrCAM_BODY* m_body = nullptr;
    plrCAM_BODY* m_ownBody = nullptr;   // owned
    dsSTRID m_modeOverride;
    dsSTRID m_shakeOverride;
    bool m_forceMode = false;
    bool m_forceShake = false;
    bool m_aimPointValid = false;
    m3dV m_aimPoint = {0.0f, 0.0f, 0.0f};
    float m_aimAssistLeft = 0.0f;
    float m_aimCooldown = 0.0f;
    float m_lastDirection = 0.0f;
    int32_t m_directionEvent = -1;
    // The description SeeDesc last cast, held so that no other can take its
    // address, and its two forms.
    dsREF_PTR<ctrlBASE_DESC> m_descSeen;
    ctrlPLAIN_DESC* m_plainDesc = nullptr;
    const plrCTRL_CAMERA_DESC* m_cameraDesc = nullptr;
};

// Registers "ctrl_plr_camera" under "ctrl_plain" (kept when registered).
// True without the controller registry; false when "ctrl_plain" is missing.
bool plrRegisterCameraController();
