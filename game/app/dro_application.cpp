#include "app/dro_application.h"

#include <new>

#include "app/dro_registration.h"
#include "env/env_grass.h"
#include "gravity/dro_phys_system.h"

void droAPPLICATION::CreateSingletons(const dsSTRING& commandLine)
{
    wsAPPLICATION::CreateSingletons(commandLine);
    delete physGetSystem();
    // The physics system makes itself the global one.
    new (std::nothrow) droPHYS_SYSTEM;
}

namespace {
dsSTRID gClassPrefix;
} // namespace

dsSTRID droGetClassPrefix()
{
    return gClassPrefix;
}

bool droAPPLICATION::GameInit()
{
    if (!gClassPrefix.IsValid())
        gClassPrefix = dsSTRID("dro");
    droRegisterGrass();
    wsAPPLICATION::GameInit();
    int count = 0;
    const droREGISTRATION* list = droGetRegistrations(count);
    return droRunRegistrations(list, count);
}
