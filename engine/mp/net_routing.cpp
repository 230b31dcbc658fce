/*
 * Passes start-up on to the relay's message registration and returns its result.
 */
#include "engine/mp/net_routing.h"

#include "engine/mp/net_relay.h"

bool netInitRouting() { return net::RegisterRelayMessages(); }
