/*
 * Gives each part of the scene environment a start-up call with the same shape, a bool without
 * arguments, by forwarding to the function that does the registering.
 */
#include "engine/env/env_startup.h"

#include "engine/env/env_ambient.h"
#include "engine/env/env_common_domain.h"
#include "engine/env/env_cubemap.h"
#include "engine/env/env_flares.h"
#include "engine/env/env_light_domain.h"
#include "engine/env/env_light_zones.h"
#include "engine/env/env_preset_sys.h"
#include "engine/env/env_time_map.h"
#include "engine/env/fog_system.h"
#include "engine/env/vis_system.h"

bool gsInitTimeMap() { return gsTIME_MAP::Create(); }

bool gsInitVisibilityDomains() { return visRegisterDomainType(); }

bool gsInitFog() { return fogRegisterDomainType(); }

bool gsInitAmbient() { return gsRegisterAmbient(); }

bool gsInitFlares() { return gsFlareRegister(); }

bool gsInitLightZones() { return gsRegisterLightZones(); }

// Creating the actor is the registration here. A repeated call finds the existing actor and
// succeeds again without making another.
bool gsInitPresets() { return gsGetPresetSystem() != nullptr; }

bool gsInitCommonDomain() { return gsRegisterCommonDomain(); }

bool gsInitCubemapDomain() { return cubeRegisterDomains(); }

// The manager itself comes with a level's first flare; the lock every
// flare is guarded by exists from here on.
bool gsStartFlareManager()
{
    gsFlareLock();
    return true;
}

bool domLightRegister() { return gsRegisterLightDomain(); }
