// The game's projectiles that pass their launcher's shield: "dro_pjl_tracer"
// (dro_pjl_tracer.h) and "dro_pjl_swarm_rocket" (dro_pjl_swarm_rocket.h).
//
// A shot fired from inside a personal energy shield must not hit that
// shield: once a projectile has launched, the shield the shield manager
// (engine/player/ws_shields.h) answers for its shooter joins the ignore
// list of its physics point (an entity in it already is not added twice).
// No shooter, no manager or no living shield for the shooter adds
// nothing; another character's shield is never added.
//
// Main thread only.
#pragma once

class pjlBASE;
struct pjlLAUNCH;

// Adds the launcher's shield to the projectile's ignore list (see the
// top); answers whether one was added. Nothing for a null launch.
bool droIgnoreLauncherShield(pjlBASE& projectile, const pjlLAUNCH* launch);

// "dro_pjl_tracer" under "ws_pjl_tracer", then "dro_pjl_swarm_rocket"
// under "ws_pjl_swarm_rocket", each registering its parent first when
// missing; true, nothing done, without the actor registry.
bool droRegisterProjectiles();
