// The shock wave "sfx_shockwave_hg" (an effect entity under "sfx_entity"):
// a cylinder pushed forward from where a weapon spawns it, hitting each
// object inside once as its front passes.
//
// Start (Init): the creation data is the weapon's entity (an iaIACTOR*);
// without a "weapon" property on it the wave does not start. The holder
// is the weapon's (the weapon's entity when nobody holds it). The wave's
// direction F is the holder's view: a local player's camera forward
// flattened against the holder's up, an AI unit's look point, else the
// holder's own z row. The wave turns to face it (forward -F, its own scale
// kept). One ray from S = origin + up * cylinderRad along F over
// radMaxSpread (level geometry and solid objects, not characters) gives
// the reach; one collection of at most 150 damage receivers on the segment
// from S over the reach with radius cylinderRad gives the victims, leaving
// out the holder, whatever lies behind the origin plane and whatever lies
// past the reach along the axis (the front never gets there).
//
// Each frame (Update): the front grows by velSpread * dt up to the reach.
// A victim whose distance along the axis u is within the front is hit once
// with strength = clamp(1 - d / cylinderRad, 0, 1) * spline(u /
// radMaxSpread), d its distance from the axis (the spline is 1 everywhere
// when the class gives none). Damage and impulse are Min + (Max - Min) *
// strength of the type dmgTypeName (the registry's default type when the
// name is empty). A victim with no strength yet, an
// unknown type or no receiver stays listed and is tried again; one gone is
// dropped. Nothing more happens once the front has reached the reach, the
// holder is gone or dead, or the wave has no size.
//
// A class whose velSpread, cylinderRad or radMaxSpread is not above 0 (or
// not finite) is warned about on stderr when read; its waves do nothing.
// Nothing here removes the wave: its effects or its creator do.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/ds_class_mask.h"

class iaIACTOR;
class objINSTANCE;

inline constexpr const char* droSFX_SHOCKWAVE_CLASS = "sfx_shockwave_hg";
// The most objects one wave collects.
inline constexpr int32_t droSHOCKWAVE_MAX_VICTIMS = 150;

class droSFX_SHOCKWAVE_DESC : public entity {
public:
    float velSpread = 2.0f;
    float radMaxSpread = 10.0f;
    float cylinderRad = 2.0f;
    float damageAmountMax = 500.0f;
    float damageAmountMin = 0.0f;
    float impulseAmountMax = 200.0f;
    float impulseAmountMin = 0.0f;
    dsSTRING dmgTypeName;
    // Null when the class gives no "dist_attenuation_spline".
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> distAttenuation;

    // velSpread, cylinderRad and radMaxSpread are all finite and above 0.
    bool IsUsable() const;
    // The spline at x; 1 without one.
    float Attenuation(float x) const;

protected:
    bool ParseFields(const psSECTION& section, const char* context) override;
};

class droSFX_SHOCKWAVE : public entENTITY {
public:
    // `data`: the spawning weapon's entity (iaIACTOR*); false without a
    // weapon on it.
    bool Init(intptr_t data) override;
    void Update() override;

    // The reach and the victims measured again (the start's ray and
    // collection) from the wave's origin, axis and up; the victim count.
    int32_t CollectVictims();

    float GetFront() const { return m_front; }
    float GetReach() const { return m_reach; }
    const m3dV& GetOrigin() const { return m_origin; }
    const m3dV& GetAxis() const { return m_axis; }
    iaIACTOR* GetHolder() const { return m_holder.Get(); }
    // The entities still to be hit, in collection order (gone ones are
    // dropped at the next update).
    int32_t GetVictimCount() const { return m_victims.Count(); }
    entENTITY* GetVictim(int32_t i) const { return m_victims[i].Get(); }

    static dsCLASS_MASK s_classMask;

private:
    const droSFX_SHOCKWAVE_DESC& Keys() const;
    // F, U and R from the holder's view (see the top); false without a
    // usable direction.
    bool ViewAxes(iaIACTOR* holder, m3dV& forward, m3dV& up, m3dV& right) const;
    // True when the victim was hit (and is to be dropped).
    bool TryHit(const droSFX_SHOCKWAVE_DESC& keys, entENTITY& victim);

    float m_front = 0.0f;
    float m_reach = 0.0f;
    m3dV m_origin{0.0f, 0.0f, 0.0f};
    m3dV m_axis{0.0f, 0.0f, 1.0f};
    m3dV m_up{0.0f, 1.0f, 0.0f};
    dsWEAK_REF<iaIACTOR> m_holder;
    dsVECTOR<dsWEAK_REF<entENTITY>> m_victims;
};
