#include "game/app/dro_application.h"

#include <new>

#include "engine/actor/brand.h"
#include "engine/app/gs_shared_init.h"
#include "game/app/dro_registration.h"
#include "game/cinematics/dro_vavozu_actor.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/env/dro_env_registration.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_phys_system.h"
#include "game/player/dro_grenade_indicator.h"
#include "game/player/dro_kill_stats.h"

void droAPPLICATION::CreateSingletons(const dsSTRING& commandLine)
{
    wsAPPLICATION::CreateSingletons(commandLine);
    delete physGetSystem();
    // The physics system makes itself the global one.
    new (std::nothrow) droPHYS_SYSTEM;
}

namespace {
dsSTRID gClassPrefix;
}   // namespace

dsSTRID droGetClassPrefix() { return gClassPrefix; }

bool droAPPLICATION::GameInit()
{
    if (!gClassPrefix.IsValid())
        gClassPrefix = dsSTRID("dro");
    // The game's macros, which its class descriptions read as
    // "#drovanet_macro.<path>". They are the first of the game's data: a
    // file that is missing (no data folder) or faulty ends start-up, its
    // fault reported on the error output by the loader.
    if (!BRAND_LIST::Instance()->LoadMacroFile("drovanet_macro.ps"))
        return false;
    droRegisterGrass();
    // The cinematic actor is registered in the shared gameplay's order.
    gsSetCinematicActorRegistration(&droRegisterVavozuActor);
    // A module that did not start ends start-up, as the later ones did not
    // start either.
    if (!wsAPPLICATION::GameInit())
        return false;
    int count = 0;
    const wsREGISTRATION* list = droGetRegistrations(count);
    return wsRunRegistrations(list, count);
}

void droAPPLICATION::ReleaseGameManagers()
{
    droReleaseCoverSystem();
    droReleaseGrenadeIndicator();
    droReleaseKillStatMgr();
    droReleaseGravity();
    droReleaseGravityDomains();
    wsAPPLICATION::ReleaseGameManagers();
}
