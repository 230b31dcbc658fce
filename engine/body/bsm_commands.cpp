#include "engine/body/bsm_commands.h"

void bsmRegisterCommands() {}
