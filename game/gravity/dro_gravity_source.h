// droGRAVITY_SOURCE: what defines the gravity at a place (the level's default
// gravity, a gravity domain, a gravity zone). Holders keep weak references:
// a source that is destroyed reads as null to them.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

struct m3dOBOX;

class droGRAVITY_SOURCE : public dsWEAK_TARGET {
public:
    droGRAVITY_SOURCE() = default;
    virtual ~droGRAVITY_SOURCE() = default;

    // Whether the source applies to an oriented box [true].
    virtual bool Accepts(const m3dOBOX& box) const;
    virtual float GetPlayerRiseHeight() const { return 2.0f; }
    virtual float GetPlayerRiseTime() const { return 1.0f; }
    virtual bool IsSmoothChange() const { return false; }
    virtual float GetSmoothChangeTime() const { return 0.0f; }
    virtual bool IsDirectionFromObject() const { return false; }
    virtual int32_t GetOwnerNetId() const { return -1; }
    // [the empty string]
    virtual void GetName(dsSTRING& out) const { out.Clear(); }

    // Direction and strength: the gravity vector is direction x strength; a
    // strength of 0 is zero gravity.
    m3dV direction = {0.0f, 0.0f, 0.0f};
    float strength = 0.0f;
    // 1 for a gravity zone, 0 for the default source and for domains.
    int32_t zoneMarker = 0;
    // Domains only: the direction came from a "<domain>_gravdir" entity.
    bool directionFromObject = false;
};

// The default source (no domain, no zone): made by the gravity domain
// registration, null before it and after the release.
droGRAVITY_SOURCE* droGetDefaultGravitySource();
