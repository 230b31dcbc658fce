// Effects registrations the shared-world layer enters: the shared effect
// entity "sfx_entity" (an entity class: its effects come from its "sfx"
// list), the end-effect base classes ("ee_base", "ee_blood_base",
// "ee_shared") and the scorch marks (the rain: wfx_rain.h; the effect actor
// "effect": cam_effect_actor.h).
//
// Main thread only.
#pragma once

// Registers "sfx_entity" under "entity" in the actor registry; true (and
// nothing registered) without the registry or "entity".
bool sfxRegisterEntity();
// Registers the end-effect classes "ee_base", "none", "ee_blood_base" and
// "ee_shared" in the registry "end_effects" (ee_base.h); false without it.
bool sfxRegisterEndEffectBases();

// Makes the decal-type registry "scorch_marks" with "scr_base" (parent
// "null", scr_registry.h), registers the actor class "scorch_manager" and
// starts the one decal manager (fx_scorch_manager.h; none without the actor
// registry). True once both exist.
bool scorchRegister();
// Stops the decal manager and deletes the decal-type registry (at
// shut-down).
void scorchRelease();
