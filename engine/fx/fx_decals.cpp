/*
 * Passes decal requests between game code, the type registry and the decal manager, reporting them
 * to an optional observer. The observer and the source-effects resolver are plain globals that
 * start null and are tested before use. A missing registry or manager is a normal state in which
 * no decal is made.
 */
#include "engine/fx/fx_decals.h"

#include "engine/appstate/gs_frame_state.h"
#include "engine/fx/fx_scorch_manager.h"
#include "engine/fx/scr_registry.h"

namespace {
fxDECAL_OBSERVER gObserver = nullptr;
fxDECAL_SOURCE_EFFECTS gSourceEffects = nullptr;
}   // namespace

fxDECAL_OBSERVER fxSetDecalObserver(fxDECAL_OBSERVER observer)
{
    const fxDECAL_OBSERVER previous = gObserver;
    gObserver = observer;
    return previous;
}

void fxPlaceDecal(const char* name, const cdtRESULT& hit, const m3dV& normal)
{
    scrSCORCH_MARKS* registry = scrGetRegistry();
    if (!registry) {
        // With a registry the report comes from fxAddDecal instead, so one placement is not
        // reported twice.
        if (gObserver)
            gObserver(name ? name : "", *hit.GetPoint(), normal);
        return;
    }
    scrREQUEST request;
    request.typeName = name ? name : "";
    request.hit = hit;
    request.direction = normal;
    registry->CreateScorch(request);
}

void fxSetDecalSourceEffects(fxDECAL_SOURCE_EFFECTS resolve) { gSourceEffects = resolve; }

bool fxAddDecal(const scrREQUEST& mark, const scrBASE& type)
{
    // Reported before the manager is looked up, so the observer also sees marks that end up
    // refused.
    if (gObserver)
        gObserver(mark.typeName.CStr(), *mark.hit.GetPoint(), mark.direction);
    DecalManager* decals = fxGetDecalManager();
    if (!decals)
        return false;
    DecalRequest request;
    request.typeName = mark.typeName;
    request.hit = mark.hit;
    request.created = gsFRAME_STATE::GetGameTime();
    request.size = mark.size;
    request.rotation = mark.rotation;
    request.alias = mark.textureIndex;
    request.direction = mark.direction;
    // The resolver fills the owner along with the raw pointer, and the request carries both.
    if (mark.source && gSourceEffects)
        request.endEffects = gSourceEffects(mark.source, request.endEffectsOwner);
    return decals->AddDecal(request, type);
}

bool fxDecalSpotCovered(const scrBASE& type, const m3dV& centre, float size)
{
    DecalManager* decals = fxGetDecalManager();
    return decals && decals->RemoveCoveredDecals(type.classId, centre, size, -1.0f);
}
