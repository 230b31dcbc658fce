// "dro_gibs" (under "gibs", engine/world/ws_gibs.h): the gibs of a body
// that keep the body's gravity. Its keys are those of "gibs".
//
// Each gib that has a gravity property takes over the gravity state of the
// body's (the first gravity body of each, CopyStateFrom with the gravity
// applied) through a physics operation: at once inside the physics step,
// else from the next post-step pass. The operation holds both properties
// weakly and does nothing when either is gone by then, or when the body
// has none. A gib without a gravity property gets no operation.
//
// A cut's end effect ("ee_N" of a tear-off) starts with the entity's named
// flag "START_ZEROG" when the body is weightless (every gravity body of
// its gravity property under 1e-6), else "START_NORMAL"; none when the body
// has no gravity property.
//
// The gibs' throw is the base's: the first body of the gib's body set
// takes both velocities through physics operations, and a gib without a
// body takes none.
//
// Main thread only.
#pragma once

#include "engine/world/ws_gibs.h"

inline constexpr const char droGIBS_CLASS[] = "dro_gibs";
inline constexpr const char droGIBS_START_ZEROG[] = "START_ZEROG";
inline constexpr const char droGIBS_START_NORMAL[] = "START_NORMAL";

class droGIBS : public wsGIBS {
public:
    ~droGIBS() override;

    // The base's gib, then its gravity hand-over (see the top).
    entENTITY* SpawnGib(const wsGIB_RECORD& record, const dmgSIMPLE_DAMAGE& damage) override;
    // The cut effect's start flag by the body's gravity (see the top).
    void OnEndEffectCreated(entENTITY* effect) override;

private:
    class GRAVITY_HANDOVER;
};

// Registers "gibs" when missing, then "dro_gibs" under it with the gibs'
// description (once); true, nothing done, without the property registry.
bool droRegisterGibs();
