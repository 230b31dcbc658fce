#include "game/fx/dro_pjl_shield.h"

#include "engine/attack/atk_disp.h"
#include "engine/attack/pjl_base.h"
#include "engine/physactor/phys_point_mover.h"
#include "engine/player/ws_shields.h"
#include "game/fx/dro_pjl_swarm_rocket.h"
#include "game/fx/dro_pjl_tracer.h"

bool droIgnoreLauncherShield(pjlBASE& projectile, const pjlLAUNCH* launch)
{
    // The manager also answers a null user, with the shields whose user is
    // gone: a shot without a shooter passes none of them.
    if (!launch || !launch->shooter)
        return false;
    wsSHIELDS_MANAGER* shields = wsGetShieldsManager();
    entENTITY* shield = shields ? shields->GetShieldOfUser(launch->shooter) : nullptr;
    physPOINT_MOVER* mover = projectile.GetMover();
    return shield && mover && mover->AddIgnored(shield);
}

bool droRegisterProjectiles() { return droRegisterPjlTracer() && droRegisterPjlSwarmRocket(); }
