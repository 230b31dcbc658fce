#include "engine/body/bsm_commands.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("bsmRegisterCommands", "registers the body state machine's commands");
void bsmRegisterCommands() {}
