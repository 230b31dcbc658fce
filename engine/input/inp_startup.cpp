#include "engine/input/inp_startup.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("inpInitDevices", "reads \"inp_devices.ps\" and creates the input devices and contexts");
bool inpInitDevices() { return true; }

TVX_STAND_IN("gsInitUserInput", "creates the user input manager \"sslUserInputMng\"");
bool gsInitUserInput() { return true; }
