#include "engine/level/gs_level_startup.h"

#include <new>

#include "engine/level/gs_package_sys.h"
#include "engine/level/loc_localization.h"
#include "engine/os/os_stand_in.h"
#include "platform/plt_content_packs.h"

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

TVX_STAND_IN("gsStartPackageSysActor",
             "registers the actor class gs_package_sys (parent iactor, script class gs_package) with its script "
             "method IsBusy, creates and starts the actor, which hands its update (message 1000) and the level "
             "start (message 1012) to the package system");
bool gsStartPackageSysActor(gsPACKAGE_SYS&) { return true; }

bool gsInitPackages()
{
    pltCONTENT_PACKS* service = pltGetContentPacks();
    if (!service)
        return true;
    auto* system = new (std::nothrow) gsPACKAGE_SYS(*service);
    if (!system)
        return false;
    gsSetPackageSys(system);
    return gsStartPackageSysActor(*system);
}

TVX_STAND_IN("gsInitLevelCompounds", "registers the level compounds");
bool gsInitLevelCompounds() { return true; }
