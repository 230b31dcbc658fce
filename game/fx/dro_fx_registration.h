// Registrations of the game's effect entities, weapons, rigid-body props
// and projectiles, one per source file, each false on failure.
//
// Main thread only.
#pragma once

// "sfx_ray" under "entity" (dro_sfx_ray.h); true without an actor registry.
bool droRegisterSfxRay();
// "sfx_flush", "sfx_streamer", "sfx_flush_streamer".
bool droRegisterSfxFlush();
// "sfx_lightnings" under "entity" (sfx_lightnings.h); true without an actor
// registry.
bool droRegisterSfxLightnings();
// "sfx_blob" under "entity" (sfx_blob.h); true without an actor registry.
bool droRegisterSfxBlob();
// "butcher_jet_base" under "entity" (dro_jet_base.h); true without an actor
// registry.
bool droRegisterJet();
// The lava gun attack, property and effect.
bool droRegisterLavaGun();
// "grenade", "pjl_grenade", "sfx_grenade_curve" and the throw state
// "wpn_grenade_state_dro" (dro_grenade.h).
bool droRegisterGrenade();
// The blood end effect "dro_blood_base" (dro_blood_base.cpp).
bool droRegisterBlood();
// "main_rb_barrel" under "main_rb_hkx" (main_rb_barrel.h).
bool droRegisterRbProps();
// "main_rb_sd" under "main_rb" (main_rb_sd.h).
bool droRegisterRbPropsSd();
// "dro_gibs" under "gibs" (dro_gibs.h).
bool droRegisterGibs();
// "sfx_shockwave_hg" under "sfx_entity" (sfx_shockwave_hg.h); true without
// an actor registry.
bool droRegisterShockwave();
// The item spawner "dro_spawner" under "entity" (dro_spawner.h); true
// without an actor registry.
bool droRegisterSpawner();
// "dro_pjl_tracer" and "dro_pjl_swarm_rocket" (dro_pjl_shield.h).
bool droRegisterProjectiles();
