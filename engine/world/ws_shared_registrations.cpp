#include "engine/world/ws_shared_registrations.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("wsRegisterPjlTracer", "registers the tracer projectile \"ws_pjl_tracer\"");
bool wsRegisterPjlTracer() { return true; }

TVX_STAND_IN("wsRegisterSwarmRocket", "registers the swarm rocket \"ws_pjl_swarm_rocket\" and its replicators");
bool wsRegisterSwarmRocket() { return true; }

TVX_STAND_IN("wsRegisterPjlPhys", "registers the physical projectile \"pjl_phys\"");
bool wsRegisterPjlPhys() { return true; }

TVX_STAND_IN("wsRegisterShotgun", "registers the shotgun attack \"atk_shotgun\"");
bool wsRegisterShotgun() { return true; }

TVX_STAND_IN("wsRegisterGibs", "registers the gibs \"gibs\"");
bool wsRegisterGibs() { return true; }

TVX_STAND_IN("wsNavAidInit", "the navigation aids, started by the module \"SYS::wsNavAidInit\"");
bool wsNavAidInit(const char*, const char*) { return true; }
