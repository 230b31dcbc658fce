#include "engine/env/env_startup.h"

#include "engine/env/env_flares.h"
#include "engine/env/env_light_domain.h"
#include "engine/env/env_light_zones.h"
#include "engine/env/fog_system.h"
#include "engine/env/vis_system.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("gsInitTimeMap", "creates the time map");
bool gsInitTimeMap() { return true; }

bool gsInitVisibilityDomains() { return visRegisterDomainType(); }

bool gsInitFog() { return fogRegisterDomainType(); }

TVX_STAND_IN("gsInitAmbient", "registers the ambient lighting data");
bool gsInitAmbient() { return true; }

bool gsInitFlares() { return gsFlareRegister(); }

bool gsInitLightZones() { return gsRegisterLightZones(); }

TVX_STAND_IN("gsInitPresets", "registers the preset system");
bool gsInitPresets() { return true; }

TVX_STAND_IN("gsInitCommonDomain", "registers the common domain");
bool gsInitCommonDomain() { return true; }

TVX_STAND_IN("gsInitCubemapDomain", "registers the cube-map builder domain");
bool gsInitCubemapDomain() { return true; }

// The manager itself comes with a level's first flare; the lock every
// flare is guarded by exists from here on.
bool gsStartFlareManager()
{
    gsFlareLock();
    return true;
}

TVX_STAND_IN("waterRegister", "registers the water entity \"water\"");
bool waterRegister() { return true; }

bool domLightRegister() { return gsRegisterLightDomain(); }

TVX_STAND_IN("grassRegister", "registers the grass entities \"grass\" and \"grass_anim\"");
bool grassRegister() { return true; }
