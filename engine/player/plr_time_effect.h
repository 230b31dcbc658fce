// Time effects: named curves that drive the game's global time scale
// (gsFRAME_STATE::SetTimeScale) over real time: slow motion for a kill, a
// pause, a speed-up.
//
// The class "time_effect" (under "iactor") reads one effect a key of its
// section, in section order: the key's name is the effect's, its curve the
// key "spline" of the key's sub-section (x: real seconds since the start,
// y: the time scale); a key that is no section, or has no "spline", is an
// effect without a curve. Reading a section replaces the list.
//
// One actor "timeEffect" (update priority 70) runs for the program run.
// "StartEffect(nameEffect : string)" starts the first effect of that name
// (case-sensitive) at the millisecond clock's now; a name that matches none
// makes the actor idle and leaves the scale as it last wrote it; an effect
// without a curve ends at once. While one runs, each update writes its
// curve at the real time since the start (held at the end values); past
// its last key the scale goes back to 1 and the actor is idle. The clock's
// difference is taken as unsigned 32 bits, so a wrap still counts forward.
// "GetIngameEffectTime(nameEffect : string) : float" is the game time the
// effect spans: its curve's integral by the trapezoid rule over its keys (0
// for an unknown name, no curve, or fewer than two keys). A call without
// its argument does nothing. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_spline.h"

inline constexpr const char plrTIME_EFFECT_CLASS[] = "time_effect";

class wsTIME_EFFECT_DESC : public iactor {
public:
    struct EFFECT {
        dsSTRING name;
        dsREF_COUNT_PTR<m3dSPL_LINEAR1D> curve;   // may be null
    };

    void DeclareFields(const psSECTION& section, const char* context) override;
    // Replaces the list with one effect a key of the section (see the top).
    void ReadEffects(const psSECTION& section);
    // The index of the first effect of that name; -1 when none.
    int32_t Find(const char* name) const;
    // The game time effect `index` spans (see the top); 0 for an index out
    // of range.
    float GetIngameEffectTime(int32_t index) const;
    const std::vector<EFFECT>& GetEffects() const { return m_effects; }

private:
    std::vector<EFFECT> m_effects;
    uint8_t m_bound = 0;
};

class wsTIME_EFFECT : public iaIACTOR {
public:
    void StartEffect(const char* name);
    float GetIngameEffectTime(const char* name) const;
    // The running effect's index; -1 when idle.
    int32_t GetCurrentEffect() const { return m_current; }
    void Update() override;

    const wsTIME_EFFECT_DESC* GetEffectDesc() const;

private:
    int32_t m_current = -1;
    uint32_t m_start = 0;
};

// The millisecond clock the effects run on: the platform's monotonic clock,
// or the function a test installs (null: the platform's again).
using plrTIME_EFFECT_CLOCK = uint32_t (*)();
void plrSetTimeEffectClock(plrTIME_EFFECT_CLOCK clock);

// Registers "time_effect" and starts its one actor "timeEffect"; true
// without the actor registry (nothing to register in yet) or when it runs
// already; false when the actor does not start.
bool plrRegisterTimeEffect();
// Removes the actor; nothing when there is none.
void plrReleaseTimeEffect();
wsTIME_EFFECT* plrGetTimeEffect();
