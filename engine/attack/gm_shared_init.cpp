#include "engine/attack/gm_shared_init.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("gmSharedInit", "the shared game registrations run by the module \"SYS::gmSharedInit\"");
bool gmSharedInit(const char*, const char*) { return true; }
