#include "player/plr_shared_registration.h"

bool plrRegisterFireableProps()
{
    return true;
}

bool plrRegisterControls()
{
    return true;
}

bool plrRegisterFlyCamera()
{
    return true;
}

bool plrRegisterCursor()
{
    return true;
}

bool plrRegisterDbgLastCreatedEnt()
{
    return true;
}

bool plrRegisterTimeEffect()
{
    return true;
}

bool plrRegisterUiObservers()
{
    return true;
}

bool plrRegisterInstConstructor()
{
    return true;
}
