#include "engine/attack/gm_shared_init.h"

bool gmSharedInit(const char*, const char*) { return true; }
