// The effects subsystem's start-up calls: the end-effect types and the
// steps the effect registration (sfxRegister) runs around the registry:
// the effect actions, the particle texture aliases, the particle set-up
// and the particle system.
//
// The end-effect types read their record, the effect actions are
// registered (sfx_action.cpp) and the particle system is made; the other
// steps around the registry answer success and do nothing else yet
// (docs/stand-ins.md): the owning subsystem builds each in place.
//
// Main thread only.
#pragma once

// Reads "bones_ee_types.ps" into the bone registry (ee_bone_registry.h);
// true, also without the record.
bool gsInitEndEffectTypes();
// Registers the actions "StartSfx", "RestartSfx", "StopSfx", "ShowObj",
// "HideObj", "ShowSfx" and "HideSfx" (sfx_action.h) in the rule registry;
// true (a name registered before keeps its first handler).
bool sfxRegisterActions();
// Registers the action "StartCompSfx"; true.
bool sfxRegisterCompActions();
// Loads "sfx_part_aliases", the particles' texture aliases.
void sfxLoadPartAliases();
// The particle set-up that follows the registry.
void sfxPartSetup();
// Makes and deletes the particle system (partSYSTEM, part_system.h).
void sfxCreatePartSystem();
void sfxDeletePartSystem();
