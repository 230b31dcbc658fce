// The attack dispatcher `dsp_sfx_entity` (registry "dispatchers", under
// `dsp_base`): a shot creates an effect entity of the class "nameClass" at
// the shot's origin, heading along its direction, with the firing weapon's
// entity as its creation data, the way a weapon spawns its shock wave
// "sfx_shockwave_hg" of the game. The entity is queued for removal "timeLife" seconds
// (5 by default; 0 or less: never) after the shot. A shot without a
// weapon's entity, or of a class that is not registered, makes nothing and
// says so on stderr.
//
// Main thread only.
#pragma once

#include "engine/damage/dsp_desc.h"
#include "engine/ds/ds_string.h"

inline constexpr const char* dspSFX_ENTITY_CLASS = "dsp_sfx_entity";

class dspSFX_ENTITY final : public dspDESC {
public:
    void ReadParams(const psSECTION& section) override;
    void Dispatch(atkSHOT_CONTEXT& context) override;

    dsSTRING nameClass;
    float timeLife = 5.0f;
};

// Registers `dsp_sfx_entity` (dspRegisterDispatchers does); true without a
// dispatcher registry.
bool dspRegisterSfxEntityDispatcher();
