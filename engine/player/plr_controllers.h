// The player's controllers, in the registry "controllers" under
// "ctrl_plain": "plr_ctrl_common_simple", "plr_ctrl_common",
// "plr_ctrl_debug", "plr_ctrl_wpn_list" and "plr_ctrl_listener".
//
// "plr_ctrl_common" (its description adds the damage-sensitivity table
// "damageSensitivity", plr_pain_effects.h) publishes the player's cameras,
// render camera, input and input controller ("input_ctrl", also the user
// record's input table) in its use processor's context (plr_ctrl_keys.h;
// cleared when it detaches), sets flag 0x1000 of the
// player's instance when it attaches and binds the pain effects to the
// player's "fsm" callbacks: the damage scaling in cover only outside a
// multiplayer level ("IsMP"), the health and injury handlers always; it
// unbinds them when it detaches. Attaching also makes the cursor
// targeting's queries for the player's instance (none without one) and
// puts the input controller and the cursor in the processor's aim slots.
// Each pass it writes its camera's view direction as the body's look
// direction (plr_body_link.h) and fills the aim slots (the input's aim
// point turned by the camera's rotation, its direction, the render
// camera's forward axis, the body's forward axis) and runs the cursor
// targeting (plr_cursor_target.h) along a ray from the render camera's
// position moved forward by the camera's distance, 100 times the input's
// aim range factor long. Its first pass of a frame also steps its
// navigation-aid watch with the player's position (plr_navaid_notify.h:
// entering and leaving the active aid's area); detaching leaves it.
// "plr_ctrl_common_simple" publishes the input and its controller, then
// attaches as a plain controller. "plr_ctrl_listener" puts the sound
// listener of the player's index in the player table at the player's
// position each pass (not in cinematic frames). "plr_ctrl_wpn_list":
// plr_ui_events.h. "plr_ctrl_debug" runs the debug commands on the frame
// they switch on, from the player's input context: "dbg_switch_path_hint"
// (shows or hides the scene instance "path_hint"), "dbg_god_mode" (revives
// a dead player, then turns god mode over), "dbg_wpn_change" (the next
// weapon of the slot "right_hand"), "dbg_unlimited_ammo" (turns unlimited
// ammunition over); from the global one "dbg_revitalize" (every weapon
// restocked, the player revived, "onDbgRevitalize" with player_id 0).
//
// Main thread only.
#pragma once

#include "engine/fsm/ctrl_base.h"
#include "engine/player/plr_cursor_target.h"
#include "engine/player/plr_navaid_notify.h"
#include "engine/player/plr_pain_effects.h"

class plrCTRL_COMMON_DESC : public ctrlPLAIN_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // The plain keys, then "damageSensitivity".
    void DeclareFields(const psSECTION& section, const char* context) override;

    plrDMG_SENS_TABLE damageSensitivity;
    static dsCLASS_MASK s_classMask;
};

class plrCTRL_COMMON : public ctrlPLAIN {
public:
    bool Attach(ctrlCONTEXT* parent) override;
    void Detach() override;
    void Process() override;
    const plrPAIN_EFFECTS& GetPainEffects() const { return m_pain; }
    plrCURSOR_TARGETING& GetTargeting() { return m_targeting; }

private:
    // The diagnostic line of where the player stands, once a second.
    void Report(iaIACTOR* player);

    plrPAIN_EFFECTS m_pain;
    plrCURSOR_TARGETING m_targeting;
    // Whether the player stands in the active navigation aid's area.
    plrNAVAID_WATCH m_navaid;
    float m_reportTimer = 0.0f;
};

class plrCTRL_COMMON_SIMPLE : public ctrlPLAIN {
public:
    bool Attach(ctrlCONTEXT* parent) override;
    void Detach() override;
};

class plrCTRL_DEBUG : public ctrlPLAIN {
public:
    void Process() override;
    bool IsUnlimitedAmmo() const { return m_unlimitedAmmo; }

private:
    bool m_unlimitedAmmo = false;
};

class plrCTRL_LISTENER : public ctrlPLAIN {
public:
    void Process() override;
};

// Registers the five classes (once each; none without the registry), the
// sprint controller and conditions (plr_sprint.h), the use actions and goal
// triggers (plr_move_goals.h), the camera-effect and pain triggers
// (plr_cam_triggers.h, plr_pain_triggers.h), then the player weapon's classes
// (RegisterPlayerWeapon); false without "ctrl_plain" or a parent.
bool plrRegisterControllers();
