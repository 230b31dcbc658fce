#include "engine/level/gs_level_startup.h"

#include "engine/level/gs_package_sys.h"
#include "engine/os/os_stand_in.h"

bool gsResetPackageSystem()
{
    gsSetPackageSys(nullptr);
    return true;
}

TVX_STAND_IN("locLoadLanguages", "loads the language list");
bool locLoadLanguages() { return true; }

TVX_STAND_IN("gsInitPackages", "creates the package system");
bool gsInitPackages() { return true; }

TVX_STAND_IN("gsInitLevelCompounds", "registers the level compounds");
bool gsInitLevelCompounds() { return true; }
