/*
 * Supplies a springsRegister that returns true without touching the property registry.
 */
#include "engine/props/prop_registration.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("springsRegister", "registers the springs property \"springs\" (its push is built, its class is not)");
bool springsRegister() { return true; }
