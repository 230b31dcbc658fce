/*
 * Answers the wall-hideout registration call with success and does no work itself.
 */
#include "engine/cover/ho_wln_movement.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("hoRegisterWlnMovement", "registers the wall-hideout movement states, events and animations");
bool hoRegisterWlnMovement() { return true; }
