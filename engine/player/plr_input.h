// plr_input: the player input property, through which a player entity reads
// its controls (class "plr_input" under "prop_base", found with
// propFindPlrInput / plrFindInput).
//
// The description reads "input_ctrl" (input-action descriptions, emptied by
// "clearInputCtrl"), the game-pad curves "gamepadSensSplineHor" (default
// (0, 0), (0.965, 70), (0.985, 105)), "gamepadSensSplineVert" ((0, 0),
// (1, 90)) and "gamepadSpeedKoefByTotalPower" ((0, 1), (1, 1)), the five
// keys of "accelSettingsHor" (only when the section exists), "aimAssist"
// (wsAIM_PARAMS) and "defaultCtxName" ("input_ctx_game" when empty).
//
// Init binds the input context of the owner's user (the user manager's
// second user for the second local player, else its primary user) and the
// user's "input_ctx_debug", makes the input actions over the context, reads
// the options "Controls.InvertLook", "Controls.LookSensitivity",
// "Controls.InvertLookPC", "Controls.LookSensitivityPC" and
// "Controls.JoyVibration" (the pad's vibration gate), applies
// "GameOpt.ConstReticle" / "GameOpt.AutoAim" to the use processor's option
// flags "sticky_minizoom" / "aim_assist_on", and follows
// "gsUserConfigChanged" and "gsCfgVarChanged" of its user (section
// "Controls" compared exactly). A sensitivity that is not finite or below 0
// reads as 1 (logged once).
//
// Update sets mouse mode (a mouse device and the last-used device kind
// "mouse" or "keyboard"), updates the actions, reads the move vector
// (strafe "move_left" - "move_right", 0, forward "move_forward" -
// "move_backward") and ages both aim caches by the frame time (each local
// player's input does, so two players age them twice a frame). ReadLook
// turns the look commands (vertical "look_down" - "look_up", horizontal
// "rotate_left" - "rotate_right"; positive looks down and turns left) into
// this frame's deltas in degrees:
//   mouse: 10 x input x sensitivity PC (vertical inverted by InvertLookPC);
//   pad:   dt x sign x power(|stick|) x curve(|input|) x sensitivity, the
//          horizontal one times (1 + the acceleration factor of the frame
//          before), the vertical one inverted by InvertLook.
// The horizontal acceleration (not in mouse mode nor while the use
// processor reports "loco_sprint", when the strafe input also turns):
// above the trigger (strictly) for longer than timeBeforeAccel the factor
// grows by accelValue a second up to maxKoefValue; below it for longer than
// accelRelaxTime it is 0. Pad deltas with a squared length above 0.02 of a
// local player go through the aim slow-down. PostUpdate sets the deltas to
// 0, so they are seen only from ReadLook to the end of the update pass.
// Term deactivates a custom context and stops every vibration.
//
// The script methods (their signature texts below) reach the property on
// the calling entity; without one they do nothing and give 0 or false.
// Without a context every value is 0 and every edge false.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/input/gsi_context.h"
#include "engine/input/gsi_context_vibration.h"
#include "engine/input/inp_action.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/player/ws_aim_target.h"

class iaIACTOR;

// The horizontal acceleration of "accelSettingsHor".
struct plrINPUT_ACCEL {
    float timeBeforeAccel = 0.0f;
    float accelValue = 0.0f;
    float maxKoefValue = 0.0f;
    float accelTriggerValue = 0.0f;
    float accelRelaxTime = 0.0f;
};

class plrINPUT_DESC : public propDESC {
public:
    using CURVE = dsREF_COUNT_PTR<m3dSPL_LINEAR1D>;

    // The default curves.
    plrINPUT_DESC();

    // The mask of "plr_input" (propKIND_PLR_INPUT).
    const dsCLASS_MASK& GetClassMask() const override;
    // The keys above; a missing key keeps the value held.
    void ReadParams(const psSECTION& section, const char* context) override;
    // The propDESC build, then RegisterNatives on the class built.
    bool BuildClass(bool argument, bool force) override;
    // The base step, then (once) the eight script methods.
    int RegisterNatives(const sslCLASS_REF& cls) override;
    bool HasScriptInterface() const override { return true; }

    inpACTION_DESC_LIST actions;
    CURVE sensHor;
    CURVE sensVert;
    CURVE powerKoef;
    plrINPUT_ACCEL accel;
    dsSTRID defaultCtxName;
    wsAIM_PARAMS aimAssist;

private:
    bool m_nativesBound = false;
};

class plrINPUT : public propBASE {
public:
    plrINPUT();
    ~plrINPUT() override;

    // Binds the contexts, makes the actions, reads the options, subscribes;
    // true.
    bool Init() override;
    void Update() override;
    void PostUpdate() override;
    void Term() override;

    // This frame's look deltas from the context (see the top); advances the
    // acceleration by one frame time. The sensitivity scale then returns
    // to 1.
    void ReadLook();
    // Multiplies the look deltas of the next ReadLook (the controller
    // operation "set_cam_sensitivity" scales the pass it runs in).
    void ScaleSensitivity(float factor) { m_scale *= factor; }
    float GetSensitivity() const { return m_scale; }
    // (vertical delta, horizontal delta, 0) in degrees.
    m3dV GetLookDelta() const { return {m_vertical, m_horizontal, 0.0f}; }
    // (strafe, 0, forward).
    m3dV GetMoveVector() const { return {m_strafe, 0.0f, m_forward}; }
    // The actions made from the description over the context; null before
    // Init.
    inpACTION_LIST* GetActionList() const { return m_actions; }
    gsiCONTEXT::REF GetContext() const { return m_context; }
    gsiCONTEXT::REF GetDebugContext() const { return m_debugContext; }
    void SetDebugContext(const gsiCONTEXT::REF& context) { m_debugContext = context; }
    // The command's analog value in the bound context; 0 without one.
    float GetAnalog(dsSTRID command) const;
    // Mouse mode: no curves, acceleration or aim assistance.
    bool IsMouseAndKeyboard() const { return m_mouseMode; }
    void SetMouseAndKeyboard(bool set) { m_mouseMode = set; }
    float GetAccelFactor() const { return m_accelFactor; }
    // The options as read.
    bool IsInvertLook() const { return m_invertLook; }
    float GetLookSensitivity() const { return m_lookSensitivity; }
    bool IsInvertLookPC() const { return m_invertLookPC; }
    float GetLookSensitivityPC() const { return m_lookSensitivityPC; }
    // Binds the player entity's user's "input_ctx_fly_camera" context
    // (deactivated), or no context when the user has none.
    void BindFlyCameraContext(iaIACTOR* player);
    // Binds the context directly (tests, tools); the actions are bound
    // again over it.
    void SetContext(const gsiCONTEXT::REF& context);
    // The aim value the floor move goals carry; 0 until the aim code sets it.
    float GetAimValue() const { return m_aimValue; }
    void SetAimValue(float value) { m_aimValue = value; }
    // The aim point in the camera's frame (zero: straight along the view)
    // and the aim range factor (the cursor's targeting ray runs 100 times
    // it); both set by the owner's code, (0, 0, 0) and 1 until then.
    const m3dV& GetAimPoint() const { return m_aimPoint; }
    void SetAimPoint(const m3dV& point) { m_aimPoint = point; }
    float GetAimRangeFactor() const { return m_aimRangeFactor; }
    void SetAimRangeFactor(float factor) { m_aimRangeFactor = factor; }
    // The simple camera rotation ("use_action_rotate_camera_simple"): this
    // frame's look deltas (ReadLook) turn the input's own look angles as
    // they turn the camera's (pitch by minus the vertical delta, held within
    // SIMPLE_PITCH_LIMIT either way; yaw by the horizontal delta, kept in
    // [-180, 180)), so the look can move while the camera stays.
    void RotateCameraSimple();
    static constexpr float SIMPLE_PITCH_LIMIT = 89.0f;
    // The look direction of those angles in the camera's offset frame
    // (camOrientationFromAngles applied to (0, 0, 1)); straight ahead,
    // (0, 0, 1), until the simple rotation turns it.
    m3dV GetLookDirection() const;
    float GetSimplePitch() const { return m_simplePitch; }
    float GetSimpleYaw() const { return m_simpleYaw; }

    // The options from the owner's user's configuration.
    void ReadControlOptions();
    void ApplyAimOptions();

    // --- the script methods ---
    // "SetVibration(nameEffect : string, left : float, right : float,
    // duration : float = -1.0)": a request of kind 5, duration -1 below 0,
    // else seconds x 1000 truncated (held to the int range).
    virtual void SetVibration(const dsSTRING& effect, float left, float right, float duration);
    // The request SetVibration sends.
    static gsiVIBRATION_REQUEST VibrationRequest(const dsSTRING& effect, float left, float right, float duration);
    // "StartVibration(nameEffect : string)": gated by "Controls.JoyVibration".
    virtual void StartVibration(dsSTRID effect);
    // "PauseAllVibration(isPause : bool)".
    virtual void PauseAllVibration(bool pause);
    // "StopVibration(nameEffect : string)".
    virtual void StopVibration(dsSTRID effect);
    // "StopVibrationAll()".
    virtual void StopVibrationAll();
    // "GetPlayerId() : int": the owner's slot in the player list; -1.
    virtual int GetPlayerId() const;
    // "IsJustOn(nameCmd : string) : bool": looked up without interning.
    virtual bool IsJustOn(const char* command) const;
    // "SetAimAssistDistanceScale(scale : float)": the factor on the aim
    // assistance's search distance; 1 by default.
    virtual void SetAimAssistDistanceScale(float scale) { m_aimAssistScale = scale; }
    float GetAimAssistScale() const { return m_aimAssistScale; }
    void SetAimAssistScale(float scale) { m_aimAssistScale = scale; }

    // The user index of a player entity: the user manager's secondary user
    // for the second local player, else its primary user; -1 (no user, so
    // no contexts and no options) without a manager or while the index is
    // -1.
    static int UserIndexOf(const iaIACTOR* player);

private:
    struct EVENTS : dsEVENT_HANDLER {
        void HandleEvent(const dsEVENT* event) override;
        plrINPUT* owner = nullptr;
        int32_t userConfigChanged = -1;
        int32_t cfgVarChanged = -1;
    };

    static constexpr int LOOK_COMMANDS = 8;

    // The description as its own class (null without one or of another).
    const plrINPUT_DESC* InputDesc() const { return m_inputDesc; }
    void OnDescSet() override;
    // The records of the look and move commands in the bound context (null
    // entries for commands it lacks); null without a context.
    gsiCOMMAND* const* LookCommands() const;
    // Every change of the bound context goes through here.
    void BindContext(const gsiCONTEXT::REF& context);
    // The diagnostic line of Init: the context bound, or why none.
    void ReportBinding(int user, dsSTRID name) const;
    void Subscribe(bool on);
    void OnUserConfigChanged(const dsEVENT& event);
    void OnCfgVarChanged(const dsEVENT& event);
    void Accelerate(const plrINPUT_ACCEL& accel, float b, float dt);

    EVENTS m_events;
    float m_forward = 0.0f;
    float m_strafe = 0.0f;
    float m_horizontal = 0.0f;
    float m_vertical = 0.0f;
    gsiCONTEXT::REF m_context;
    gsiCONTEXT::REF m_debugContext;
    inpACTION_LIST* m_actions = nullptr;
    bool m_mouseMode = false;
    bool m_invertLook = false;
    float m_lookSensitivity = 1.0f;
    bool m_invertLookPC = false;
    float m_lookSensitivityPC = 1.0f;
    float m_timeAbove = 0.0f;
    float m_timeBelow = 0.0f;
    float m_accelFactor = 0.0f;
    float m_aimAssistScale = 1.0f;
    float m_scale = 1.0f;
    float m_aimValue = 0.0f;
    m3dV m_aimPoint{0.0f, 0.0f, 0.0f};
    float m_aimRangeFactor = 1.0f;
    float m_simplePitch = 0.0f;
    float m_simpleYaw = 0.0f;
    mutable gsiCOMMAND* m_commands[LOOK_COMMANDS] = {};
    mutable bool m_commandsBound = false;
    mutable int32_t m_commandCount = -1;
    const plrINPUT_DESC* m_inputDesc = nullptr;   // cast once in OnDescSet
};

// Registers "plr_input" under "prop_base" (kept when registered already).
bool plrRegisterInput();
// The owner's player input property; null without one.
plrINPUT* plrFindInput(iaIACTOR* owner);
