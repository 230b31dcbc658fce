#include "engine/os/dbg_debug.h"

int dbgGetSwitch(const char* /*path*/, int /*defaultValue*/) { return 0; }

void dbgPrint(const char* /*format*/, ...) {}
