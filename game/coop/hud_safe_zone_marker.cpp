/*
 * Adds an observable kind whose start reads one optional offset, and registers its factory when
 * the kind is not yet known.
 */
#include "game/coop/hud_safe_zone_marker.h"

#include <memory>

#include "engine/ds/ds_param_list.h"

namespace {

plrOBSERVABLE* HudCreateSafeZoneMarker() { return new hudSAFE_ZONE_MARKER(); }

}   // namespace

bool hudSAFE_ZONE_MARKER::Init(const dsPARAM_LIST_VIEW& params)
{
    if (!plrOBSERVABLE::Init(params))
        return false;
    // Without the entry customOffset keeps its value.
    if (const dsPARAM* entry = params.FindByName("customOffset"))
        customOffset = entry->value.AsFloat();
    return true;
}

bool hudRegisterSafeZoneMarker()
{
    // The probe makes a real object; the unique_ptr deletes it.
    const std::unique_ptr<plrOBSERVABLE> existing(plrCreateObservable(hudSAFE_ZONE_KIND));
    if (!existing)
        plrRegisterObservableKind(hudSAFE_ZONE_KIND, &HudCreateSafeZoneMarker);
    return true;
}
