/*
 * Provides the navigation aids' module callback, which reports success without doing work.
 */
#include "engine/world/ws_shared_registrations.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("wsNavAidInit", "the navigation aids, started by the module \"SYS::wsNavAidInit\"");
bool wsNavAidInit(const char*, const char*) { return true; }
