/*
 * Answers the routing start-up call with success; the function itself does no work.
 */
#include "engine/net/net_routing.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("netInitRouting", "creates the relay's routing blocks and registers the relay's messages");
bool netInitRouting() { return true; }
