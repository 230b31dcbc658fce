// The sky's published sun: one value behind a lock, so that a render job
// never reads a half-written sun.
#include "engine/env/services/env_sky_sun.h"

#include "engine/os/os_lock.h"

namespace {

osCRITICAL_SECTION gSunLock;
envSKY_SUN gSun;

}   // namespace

envSKY_SUN envGetSkySun()
{
    gSunLock.Enter();
    const envSKY_SUN sun = gSun;
    gSunLock.Leave();
    return sun;
}

void envSetSkySun(const envSKY_SUN& sun)
{
    gSunLock.Enter();
    gSun = sun;
    gSunLock.Leave();
}
