/*
 * Both functions only answer true; they keep no state and need no call order.
 */
#include "engine/phys/phys_startup.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("physRegisterPoint", "registers \"phys_point\"");
bool physRegisterPoint() { return true; }

TVX_STAND_IN("physRegisterShard", "registers \"phys_shard\"");
bool physRegisterShard() { return true; }
