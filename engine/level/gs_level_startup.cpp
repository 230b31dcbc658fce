#include "engine/level/gs_level_startup.h"

#include "engine/level/gs_package_sys.h"
#include "engine/level/loc_localization.h"
#include "engine/os/os_stand_in.h"

bool gsResetPackageSystem()
{
    gsSetPackageSys(nullptr);
    return true;
}

bool locLoadLanguages()
{
    // A missing string file is no start-up failure: the texts come out empty.
    if (locSTRING_TABLE* table = locGetLocalization())
        if (!table->HoldsLoadedStrings())
            table->LoadStringFile("");
    return true;
}

TVX_STAND_IN("gsInitLevelCompounds", "registers the level compounds");
bool gsInitLevelCompounds() { return true; }
