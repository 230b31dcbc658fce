#include "engine/level/gs_level_startup.h"

#include "engine/level/gs_package_sys.h"

bool gsResetPackageSystem()
{
    gsSetPackageSys(nullptr);
    return true;
}

bool locLoadLanguages() { return true; }

bool gsRegisterStreamingScripts() { return true; }

bool gsInitPackages() { return true; }

bool gsInitLevelServices() { return true; }

bool gsInitLevelCompounds() { return true; }

bool gsInitLevelControl() { return true; }

bool gsInitEngineControl() { return true; }
