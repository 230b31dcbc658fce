// The HUD marker kind "MPSafeZone" (hudSAFE_ZONE_MARKER): the marker of a
// multiplayer safe zone, a HUD marker (engine/player/plr_ui_observer.h)
// with a word of its own (0 when made) and "customOffset" (float, 0 when
// made), read after the marker's own keys. The game's HUD markers
// (dro_hud_markers.h) enter it under its kind.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/player/plr_ui_observer.h"

inline constexpr const char hudSAFE_ZONE_KIND[] = "MPSafeZone";

class hudSAFE_ZONE_MARKER : public plrOBSERVABLE {
public:
    const char* GetKindName() const override { return hudSAFE_ZONE_KIND; }
    // The marker's keys (a missing target refuses), then "customOffset".
    bool Init(const dsPARAM_LIST_VIEW& params) override;

    uint32_t word = 0;
    float customOffset = 0.0f;
};

// A new safe-zone marker (the kind's factory).
plrOBSERVABLE* hudCreateSafeZoneMarker();
