// The effect property class "prop_sfx": gives each new entity of its class
// a little life when the entity initialises, and does nothing afterwards.
//
// Keys, after the property keys: sections "scaleRnd", "randRotX",
// "randRotY", "randRotZ", each {"value", "disp"} (a missing section or key
// keeps the current value; defaults scale 1 and 0, angles 0 and 0, in
// degrees), and "isSuspendOnDead" (bool, true; kept, read by nothing yet).
//
// Init, in this order: restarts the owner's effects declared "effect" and
// "light" (unless the owner is hidden); plays the class's sound "hit_def"
// (unless the owner's sounds are blocked, iaFLAG_SOUND_BLOCK); scales the
// owner's instance by s = scale value + a draw in [-disp, disp) and calls
// SetScale(s) on every effect of the owner; turns the instance's root
// object by value + a draw in [-disp, disp) degrees about X, Y and Z, each
// only when that angle is above 0. Four draws of the shared generator
// (m3dSharedRand) per Init, in the order scale, X, Y, Z, whatever the keys.
//
// sfxInstallPropClass hands the class's functions to the property registry
// (propSetEffectClassFuncs); the start-up calls it before the actor classes
// are registered.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_strid.h"

// A value and its dispersion: value + a draw in [-disp, disp).
struct sfxRAND_VALUE {
    float value = 0.0f;
    float disp = 0.0f;
};

class sfxPROP_DESC : public propENT_DESC {
public:
    // The mask of "prop_sfx".
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;

    sfxRAND_VALUE scale{1.0f, 0.0f};
    sfxRAND_VALUE rotation[3];   // X, Y, Z in degrees
    // Worked out at every Init from the owner's class: the indices of its
    // effect declarations "effect" and "light" (-1: none) and the id of its
    // sound "hit_def" (empty: none found).
    int32_t effectIndex = -1;
    int32_t lightIndex = -1;
    dsSTRID hitSound;
    bool isSuspendOnDead = true;
};

class sfxPROP : public propENT {
public:
    // See the top; false only when the property base refuses.
    bool Init() override;
};

// Installs the description and object functions of "prop_sfx".
void sfxInstallPropClass();
