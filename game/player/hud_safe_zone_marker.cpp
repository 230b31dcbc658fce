/*
 * Makes safe-zone markers and reads their extra key once the base class accepts the list; without
 * that key customOffset keeps its value.
 */
#include "game/player/hud_safe_zone_marker.h"

#include "engine/ds/ds_param_list.h"

plrOBSERVABLE* hudCreateSafeZoneMarker() { return new hudSAFE_ZONE_MARKER(); }

bool hudSAFE_ZONE_MARKER::Init(const dsPARAM_LIST_VIEW& params)
{
    if (!plrOBSERVABLE::Init(params))
        return false;
    if (const dsPARAM* entry = params.FindByName("customOffset"))
        customOffset = entry->value.AsFloat();
    return true;
}
