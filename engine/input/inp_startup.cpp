#include "engine/input/inp_startup.h"

#include "engine/input/gsi_input_system.h"
#include "engine/os/os_stand_in.h"

bool inpInitDevices(pltWINDOW* mainWindow)
{
    gsiINPUT_SYSTEM* system = gsiGetInputSystem();
    return !system || system->Init(mainWindow);
}

TVX_STAND_IN("gsInitUserInput", "creates the user input manager \"sslUserInputMng\"");
bool gsInitUserInput() { return true; }
