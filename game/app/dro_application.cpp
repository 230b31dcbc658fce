#include "app/dro_application.h"

#include <new>

#include "gravity/dro_phys_system.h"

void droAPPLICATION::CreateSingletons(const dsSTRING& commandLine)
{
    wsAPPLICATION::CreateSingletons(commandLine);
    delete physGetSystem();
    // The physics system makes itself the global one.
    new (std::nothrow) droPHYS_SYSTEM;
}

// The game's module registrations come with the game-initialisation issue;
// until then there is nothing to register.
bool droAPPLICATION::GameInit()
{
    return true;
}
