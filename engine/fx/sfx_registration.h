// Effects registrations the shared-world layer enters: the shared effect
// entity "sfx_entity" (an entity class: its effects come from its "sfx"
// list), the effect actor "effect", the end-effect base classes ("ee_base",
// "ee_blood_base", "ee_shared") and the scorch marks (the rain: wfx_rain.h).
//
// The end effects and scorch marks are the least the shell needs:
// they answer success and register nothing yet.
//
// Main thread only.
#pragma once

// Registers "sfx_entity" under "entity" in the actor registry; true (and
// nothing registered) without the registry or "entity".
bool sfxRegisterEntity();
// Enters the end-effect base classes.
bool sfxRegisterEndEffectBases();

// The scorch marks "scr_base" (parent "null") and the actor
// "scorch_manager". A stand-in: true, nothing
// registered yet.
bool scorchRegister();
// Registers the actor "effect" under "iactor"; true without the actor
// registry, false without "iactor".
bool effectRegister();
