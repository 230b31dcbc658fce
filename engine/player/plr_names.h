// The names the player camera and the player weapon compare: interned once,
// at start-up (plrGetNames, which the camera registration calls first), and
// shared by every user, so that two users hold the same id and compare by
// identity.
//
// Kinds: string ids (dsSTRID), context item ids ({id, slot index} of the
// controller context, ctrlCONTEXT_KEY), flag names (fsmNAME_ID: the bit
// number in STRID_FLAGS sets), texts (the constant text itself) and shared
// objects built at start-up (the rig's proportional transition).
//
// Main thread only.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/fsm/fsm_names.h"
#include "engine/player/plr_cam_transition.h"

struct plrNAMES {
    // --- the camera ---
    dsSTRID modeDefault;          // "default": the mode every camera falls back to
    dsSTRID getStateInfoPre;      // "get_state_info_pre": the camera's per-frame state request
    dsSTRID presetAuto;           // "auto": status preset, every mode's default
    dsSTRID presetAnimCamloc;     // "anim_camloc"
    dsSTRID presetNormalItrc;     // "normal_itrc"
    dsSTRID performAimAssist;     // "perform_aim_assist": request flag of the camera controller
    dsSTRID setAimAssistedMode;   // "set_aim_assisted_mode": controller flag
    ctrlCONTEXT_KEY stateHide;    // "stateHide": the user's hide state in the controller context
    ctrlCONTEXT_KEY plrInput;     // "plr_input": the player-input item of the controller context
    ctrlCONTEXT_KEY cameraItem;   // "plr_camera_base": the player camera item of the controller context
    fsmNAME_ID aimAssistOn;       // "aim_assist_on"
    fsmNAME_ID stickyMinizoom;    // "sticky_minizoom"
    // The player's state and controller flags the camera tests.
    fsmNAME_ID zeroGravity;     // "wln"
    fsmNAME_ID hideout;         // "hideout"
    fsmNAME_ID hideoutLow;      // "ua_ho_pos_low"
    fsmNAME_ID bodyShooting;    // "body_shooting"
    fsmNAME_ID uncontrolled;    // "uncontrolled"
    fsmNAME_ID enableCamMove;   // "enable_cam_move"
    fsmNAME_ID noAction;        // "no_action"
    dsSTRID aimingSet;          // "aiming__set": the aim record to the body
    dsSTRID setPosDir;          // "bfsm__set_pos_dir": the body's placement
    dsSTRID dmgApplied;         // "bfsm__dmg_applied": the damage the health took
    // The rig's shared proportional transition: speed 14, maximum speed
    // 2,000,000; parameters only.
    wsCAM_TRANSITION_PTR rigTransition;

    // --- the weapon ---
    fsmNAME_ID wpnShooting;                  // "wpn_shooting"
    fsmNAME_ID maxZoom;                      // "max_zoom"
    fsmNAME_ID minZoom;                      // "min_zoom"
    const char* aimAssistedMode = nullptr;   // "aim_assisted_mode"
    const char* enterMinizoom = nullptr;     // "enter_minizoom"
    const char* exitMinizoom = nullptr;      // "exit_minizoom"
    const char* clearMinizoom = nullptr;     // "clear_minizoom"
    dsSTRID grenadeGetTgt;                   // "grenade__get_tgt"
    dsSTRID grenadeGetThrowParams;           // "grenade__get_throw_params"
    fsmNAME_ID disableWpnReload;             // "disable_wpn_reload"
    fsmNAME_ID disableShoot;                 // "disable_shoot"
};

// The names, built on the first call and kept until exit.
const plrNAMES& plrGetNames();
