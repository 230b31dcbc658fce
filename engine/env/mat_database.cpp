#include "engine/env/mat_database.h"

#include "engine/col/cdt_result.h"
#include "engine/os/os_stand_in.h"

namespace {

matSURFACE_LOOKUP gSurfaceLookup = nullptr;

}   // namespace

void matSetSurfaceLookup(matSURFACE_LOOKUP lookup) { gSurfaceLookup = lookup; }

TVX_STAND_IN("matDATABASE::GetMaterialsAtHit", "adds the ids of the material domains containing the hit point");
void matDATABASE::GetMaterialsAtHit(const cdtRESULT& hit, dsVECTOR<int32_t>& out)
{
    if (!hit.IsHit() || !hit.FaceObject())
        return;
    out.Clear();
    const int32_t surface = gSurfaceLookup ? gSurfaceLookup(hit) : -1;
    if (surface != -1)
        out.Push(surface);
}
