// Shared-world gameplay registrations that the shared-world layer enters,
// in its order; each is defined with its class (ws_vehicle.h,
// ws_look_trigger.h, ws_save_load_mng.h, ws_pjl_phys.h, ws_shotgun.h,
// ws_pjl_tracer.h, ws_pjl_swarm_rocket.h, ws_gibs.h). The navigation aids'
// module callback is wsNavAidInit (ws_navaid_mng.h).
//
// Main thread only.
#pragma once

// The tracer projectile "ws_pjl_tracer".
bool wsRegisterPjlTracer();
// The swarm rocket "ws_pjl_swarm_rocket" and its replicators.
bool wsRegisterSwarmRocket();
// The physical projectile "pjl_phys".
bool wsRegisterPjlPhys();
// The shotgun attack "atk_shotgun".
bool wsRegisterShotgun();
// The look trigger "ws_look_trigger".
bool wsRegisterLookTrigger();
// The vehicle "ws_vehicle".
bool wsRegisterVehicle();
// The save-point manager "sl_manager" and the level class "sl_points".
bool wsRegisterSaveLoadMng();
// The gibs "gibs".
bool wsRegisterGibs();
