#include "engine/fx/fx_decals.h"

#include "engine/os/os_stand_in.h"

namespace {
fxDECAL_OBSERVER gObserver = nullptr;
}   // namespace

fxDECAL_OBSERVER fxSetDecalObserver(fxDECAL_OBSERVER observer)
{
    const fxDECAL_OBSERVER previous = gObserver;
    gObserver = observer;
    return previous;
}

TVX_STAND_IN("fxPlaceDecal", "decals are not drawn: a placement reaches only the observer a test installed");
void fxPlaceDecal(const char* name, const m3dV& position, const m3dV& normal)
{
    if (gObserver)
        gObserver(name ? name : "", position, normal);
}
