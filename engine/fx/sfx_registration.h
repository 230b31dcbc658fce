// Effects registrations the shared-world layer enters: the shared effect
// entity "sfx_entity" and the end-effect base classes ("ee_base",
// "ee_blood_base", "ee_shared").
//
// The least the shell needs: each function below answers success and
// registers nothing yet; the owning subsystem builds it in place.
//
// Main thread only.
#pragma once

// Registers "sfx_entity"; false on failure.
bool sfxRegisterEntity();
// Enters the end-effect base classes.
bool sfxRegisterEndEffectBases();

// The scorch marks "scr_base" (parent "null") and the actor
// "scorch_manager". A stand-in: true, nothing
// registered yet.
bool scorchRegister();
// The effects "effect" (parent "iactor"). A stand-in: true, nothing
// registered yet.
bool effectRegister();

// The rain "wfx_rain". A stand-in: true, nothing
// registered yet.
bool rainRegister();
