#include "engine/net/net_routing.h"

bool netInitRouting() { return true; }
