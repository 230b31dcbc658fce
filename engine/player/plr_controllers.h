// The player's controllers, in the registry "controllers" under
// "ctrl_plain": "plr_ctrl_common_simple", "plr_ctrl_common",
// "plr_ctrl_debug", "plr_ctrl_wpn_list" and "plr_ctrl_listener".
//
// "plr_ctrl_common" (its description adds the damage-sensitivity table
// "damageSensitivity", plr_pain_effects.h) publishes the player's cameras,
// render camera and input in its use processor's context (plr_ctrl_keys.h;
// cleared when it detaches), sets flag 0x1000 of the
// player's instance when it attaches and binds the pain effects to the
// player's "fsm" callbacks: the damage scaling in cover only outside a
// multiplayer level ("IsMP"), the health and injury handlers always; it
// unbinds them when it detaches. "plr_ctrl_listener" puts the sound
// listener of the player's index in the player table at the player's
// position each pass (not in cinematic frames). "plr_ctrl_wpn_list":
// plr_ui_events.h.
//
// Main thread only.
#pragma once

#include "engine/fsm/ctrl_base.h"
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
    const plrPAIN_EFFECTS& GetPainEffects() const { return m_pain; }

private:
    plrPAIN_EFFECTS m_pain;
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
