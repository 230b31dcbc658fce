// Player camera registration, entered by the shared-world registration at
// start-up (wsGameInit's list), before any class section is read.
//
// Main thread only.
#pragma once

class cdtFILTER;

// The camera names first (plr_names.h); then defines the parameter-script
// symbol "_WIDESCREEN", registers "plr_camera_base" under "prop_ent" (the
// class mask propFindPlayerCamera searches for) and "plr_camera" under it
// in the property registry, and the collision filter class
// "refine_camera_simple", the camera shakes' way to their owner's pad
// (camSetShakePadHook: wsGetPadVibration), and the camera controller "ctrl_plr_camera"
// under "ctrl_plain" in the controller registry and its six operations in
// "ctrl_triggers" (plr_camera_operators.h), where those registries exist
// (false when they lack "ctrl_plain" or "base"), and the rule actions
// "ShakeCamera" and "StopShakeCamera" (plr_camera_actions.h) unless the
// rule registry has them. A second call registers nothing again. Without
// the property registry or its "prop_ent" no class is registered (true);
// false when a class could not be.
bool plrRegisterCamera();

// The camera's default refine filter ("refine_camera_simple"): query flags
// 0, group mask 0xFFFF9777 (every group but bits 3, 7, 11, 13 and 14), type
// mask 0x04000000, no ignored instance. The caller owns it.
cdtFILTER* plrCreateRefineFilter();
