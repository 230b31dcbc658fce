#include "body/bsm_commands.h"

void bsmRegisterCommands()
{
}
