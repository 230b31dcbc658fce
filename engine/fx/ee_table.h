// End-effect tables: the impact effect a dispatcher shows for each surface
// material its shots hit (a decal, particles or a sound by effect name).
//
// A table is read from a dispatcher's "end_effect" section:
//
//   end_effect = { default = "ee_dust"
//                  materials = [ { material = 3  effect = "ee_sparks" } ] }
//
// "default" is the effect of every material without an entry of its own
// (a hit with no known material included, material id -1); "materials"
// gives effects by material id (a later entry of the same id replaces an
// earlier one; an entry without a name or with an empty one is skipped).
// A table without effects finds nothing.
//
// Playing an effect goes through the installed play function (eeSetPlayHook;
// tests record the calls); without one an effect is only written to the
// diagnostic output, the effects themselves are not built yet.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class psSECTION;
struct cdtRESULT;

struct eeEFFECT {
    dsSTRING name;

    // Plays the effect at the result for the entity (may be null), the
    // dispatcher that asked (opaque here), along the direction (null: none)
    // at the scale; true when it played.
    bool Play(const cdtRESULT& result, entENTITY* entity, const void* dispatcher, const m3dV* direction,
              float scale) const;
};

class eeTABLE {
public:
    // Replaces the table by the section's effects (a null section: none).
    void Read(const psSECTION& section);
    // The effect of the material; the default one when the material has
    // none; null when there is neither.
    const eeEFFECT* Find(int32_t material) const;
    // The effect of every material without one of its own (empty: none).
    void SetDefault(const char* effect) { m_default.name = dsSTRING(effect ? effect : ""); }
    bool IsEmpty() const { return m_byMaterial.empty() && m_default.name.IsEmpty(); }
    void Clear();

private:
    struct ENTRY {
        int32_t material;
        eeEFFECT effect;
    };
    std::vector<ENTRY> m_byMaterial;
    eeEFFECT m_default;
};

// The function that plays effects (null: the diagnostic line only).
using eePLAY_HOOK = bool (*)(const eeEFFECT& effect, const cdtRESULT& result, entENTITY* entity, const void* dispatcher,
                             const m3dV* direction, float scale);
void eeSetPlayHook(eePLAY_HOOK hook);
