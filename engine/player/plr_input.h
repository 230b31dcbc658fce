// plr_input: the player input property, through which a player entity reads
// its controls (class "plr_input" under "prop_base", found with
// propFindPlrInput).
//
// Init binds the input context of the owner's user (the user manager's
// second user for the second local player, else its primary user): the one
// stored under the description's "defaultCtxName" ("input_ctx_game" when
// empty), and the user's "input_ctx_debug" as the debug context. Update
// reads the move commands into the move vector (strafe "move_left" -
// "move_right", 0, forward "move_forward" - "move_backward"); ReadLook the
// look commands into this frame's look deltas in degrees (vertical
// "look_down" - "look_up", horizontal "rotate_left" - "rotate_right";
// positive turns left and looks down), shaped by the game pad's default
// rate curves: horizontal (0, 0), (0.965, 70), (0.985, 105), vertical (0, 0),
// (1, 90) degrees a second by the deflection, times the frame time.
// Update of the first local player's input also ages the aim caches of
// every local player (plrAgeAimCaches). PostUpdate sets the deltas to 0, so they are seen only from ReadLook to
// the end of the frame's update pass. Term deactivates a custom context.
// Without a context every value is 0.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_strid.h"
#include "engine/input/gsi_context.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_stand_in.h"

class iaIACTOR;

class plrINPUT_DESC : public propDESC {
public:
    // The mask of "plr_input" (propKIND_PLR_INPUT).
    const dsCLASS_MASK& GetClassMask() const override;
    // "defaultCtxName".
    void ReadParams(const psSECTION& section, const char* context) override;

    dsSTRID defaultCtxName;
};

TVX_STAND_IN("plrINPUT", "the least player input: the bound contexts, the move vector and the look deltas on the "
                         "default game-pad curves; no input actions, curves from the description, acceleration, "
                         "the mouse and aim-assistance settings and the aim value are set by their owner, not "
                         "read; no simple camera rotation, control options, vibration or script methods");
class plrINPUT : public propBASE {
public:
    // Binds the contexts; true.
    bool Init() override;
    void Update() override;
    void PostUpdate() override;
    void Term() override;

    // This frame's look deltas from the context, times the look
    // sensitivity factor, which then returns to 1.
    void ReadLook();
    // Multiplies the look sensitivity factor (the controller operation
    // "set_cam_sensitivity" scales the pass it runs in).
    void ScaleSensitivity(float factor) { m_sensitivity *= factor; }
    float GetSensitivity() const { return m_sensitivity; }
    // (vertical delta, horizontal delta, 0) in degrees.
    m3dV GetLookDelta() const { return {m_vertical, m_horizontal, 0.0f}; }
    // (strafe, 0, forward).
    m3dV GetMoveVector() const { return {m_strafe, 0.0f, m_forward}; }
    gsiCONTEXT::REF GetContext() const { return m_context; }
    // The command's analog value in the bound context; 0 without one.
    float GetAnalog(dsSTRID command) const { return Analog(command); }
    // Whether the player plays with mouse and keyboard (no aim assistance
    // then).
    bool IsMouseAndKeyboard() const { return m_mouseAndKeyboard; }
    void SetMouseAndKeyboard(bool set) { m_mouseAndKeyboard = set; }
    // The factor on the aim assistance's search distance; 1 by default.
    float GetAimAssistScale() const { return m_aimAssistScale; }
    void SetAimAssistScale(float scale) { m_aimAssistScale = scale; }
    gsiCONTEXT::REF GetDebugContext() const { return m_debugContext; }
    void SetDebugContext(const gsiCONTEXT::REF& context) { m_debugContext = context; }
    // Binds the player entity's user's "input_ctx_fly_camera" context
    // (deactivated), or no context when the user has none.
    void BindFlyCameraContext(iaIACTOR* player);
    // Binds the context directly (tests, tools).
    void SetContext(const gsiCONTEXT::REF& context) { m_context = context; }
    // The aim value the floor move goals carry; 0 until the aim code sets it.
    float GetAimValue() const { return m_aimValue; }
    void SetAimValue(float value) { m_aimValue = value; }
    // The simple camera rotation of "use_action_rotate_camera_simple";
    // nothing yet (see the stand-in above).
    void RotateCameraSimple();

    // The user index of a player entity: the user manager's second user
    // for the second local player, else its primary user.
    static int UserIndexOf(const iaIACTOR* player);

private:
    float Analog(dsSTRID command) const;

    gsiCONTEXT::REF m_context;
    gsiCONTEXT::REF m_debugContext;
    float m_forward = 0.0f;
    float m_strafe = 0.0f;
    float m_horizontal = 0.0f;
    float m_vertical = 0.0f;
    float m_sensitivity = 1.0f;
    float m_aimAssistScale = 1.0f;
    bool m_mouseAndKeyboard = false;
    float m_aimValue = 0.0f;
};

// Registers "plr_input" under "prop_base" (kept when registered already).
bool plrRegisterInput();
// The owner's player input property; null without one.
plrINPUT* plrFindInput(iaIACTOR* owner);
