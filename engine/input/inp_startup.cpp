#include "engine/input/inp_startup.h"

bool inpInitDevices() { return true; }

bool gsInitUserInput() { return true; }
