// The effect property class "prop_sfx": its description and its property.
//
// The description is a "prop_ent" description followed by twelve words of
// effect parameters, copied word for word with the rest; the property is a
// "prop_ent" property whose Init is the effect code's. The least the
// property registry needs so far: the parameters are kept (nothing reads
// them yet) and Init succeeds; the effects subsystem completes both.
//
// sfxInstallPropClass hands the class's functions to the property registry
// (propSetEffectClassFuncs); the start-up calls it before the actor classes
// are registered.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/prop_base.h"

class sfxPROP_DESC : public propENT_DESC {
public:
    // The mask of "prop_sfx".
    const dsCLASS_MASK& GetClassMask() const override;

    uint32_t effectParams[12] = {};
};

class sfxPROP : public propENT {
public:
    // The effect code's initialisation: succeeds.
    bool Init() override;
};

// Installs the description and object functions of "prop_sfx".
void sfxInstallPropClass();
