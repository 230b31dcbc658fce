// The names the player camera, the player weapon and the player's state
// and controls compare: interned once, at start-up before the game's
// initialisation (plrGetNames, which the camera registration calls first),
// and shared by every user, so that two users hold the same id and compare
// by identity.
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
#include "engine/player/plr_cam_blend.h"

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
    // The rigs' collision smoothing (camCollisionSmoothing): proportional,
    // speed 14, maximum speed 2,000,000.
    camBLEND_PTR collisionSmoothing;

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

    // --- the player's state and controls ---
    // The camera entries of a state-machine description (the camera, the
    // weapon, the pain effects and the health look them up).
    ctrlCONTEXT_KEY descCamera;       // "plr_camera"
    ctrlCONTEXT_KEY descCameraBase;   // "plr_camera_base"
    // The cover controls' caches and query state.
    ctrlCONTEXT_KEY hoInteraction;          // "ho_itrc"
    ctrlCONTEXT_KEY infoLocator;            // "infoLocator"
    ctrlCONTEXT_KEY hoEnterQueryRefine;     // "hoEnterQueryRefine"
    ctrlCONTEXT_KEY straightDetector;       // "straightDetector"
    ctrlCONTEXT_KEY hoChangeCtrlCache;      // "hoChangeCtrlCache"
    ctrlCONTEXT_KEY hoCdtQuery;             // "hoCdtQuery"
    ctrlCONTEXT_KEY hoChangeOutCtrlCache;   // "hoChangeOutCtrlCache"
    ctrlCONTEXT_KEY storedInput;            // "storedInput"
    ctrlCONTEXT_KEY moveStickyData;         // "moveStickyData"
    // The health's script callbacks.
    dsSTRID cbHealthChanged;   // "cb_health_changed"
    dsSTRID cbDmgModifier;     // "cb_dmg_modifier"
    // The movement actions: a direction of the movement frame each.
    dsSTRID moveForward;    // "move_forward"
    dsSTRID moveBackward;   // "move_backward"
    dsSTRID moveLeft;       // "move_left"
    dsSTRID moveRight;      // "move_right"
    // The sprint and rest timing's state names.
    fsmNAME_ID sprintOn;        // "sprint_on"
    fsmNAME_ID disableSprint;   // "disable_sprint"
    fsmNAME_ID forceWalk;       // "force_walk"
    fsmNAME_ID crouchOn;        // "crouch_on"
    fsmNAME_ID falling;         // "falling"
    // The debug commands of the controls.
    dsSTRID dbgWpnChange;        // "dbg_wpn_change"
    dsSTRID dbgUnlimitedAmmo;    // "dbg_unlimited_ammo"
    dsSTRID dbgGodMode;          // "dbg_god_mode"
    dsSTRID dbgSwitchPathHint;   // "dbg_switch_path_hint"
    // The entity markers: the navigation indicator, the UI movie and its
    // two marker calls.
    dsSTRID navObjIndicator;        // "NavObjIndicator"
    dsSTRID hud;                    // "hud"
    dsSTRID uiEntityMarkerAdd;      // "uiEntityMarkerAdd"
    dsSTRID uiEntityMarkerUpdate;   // "uiEntityMarkerUpdate"
};

// The names, built on the first call and kept until exit.
const plrNAMES& plrGetNames();
