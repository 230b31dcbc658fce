/*
 * Starts the devices through the global input system and creates the user input manager
 * separately.
 */
#include "engine/input/inp_startup.h"

#include "engine/input/gsi_input_system.h"
#include "engine/input/gsi_user_input_mng.h"

bool inpInitDevices(pltWINDOW* mainWindow)
{
    gsiINPUT_SYSTEM* system = gsiGetInputSystem();
    return !system || system->Init(mainWindow);
}

bool gsInitUserInput() { return sslUserInputMng::Create(); }
