// The effect kinds that draw nothing yet: the triangle trail
// "sfx_triangle_trail" and the emitter property "obj_emitter" of the
// property registry. The registration of "sfx_trail", "sfx_light",
// "sfx_flare", "sfx_color" and "sfx_tex_anim" (sfx_trail.h, sfx_light.h,
// sfx_flare.h, sfx_color.h, sfx_tex_anim.h) keeps its place in the
// registry's order here.
//
// Their descriptions read the base keys (sfxDESC); their effects keep the
// base state and draw nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_string.h"
#include "engine/fx/sfx_entity_effects.h"

// An effect of a kind that draws nothing yet.
class sfxLEAST_EFFECT : public sfxEFFECT {
public:
    sfxLEAST_EFFECT(sfxDESC* desc, dsSTRID name);
};

// The description of one such kind (KIND tells the kinds' masks apart).
template <int KIND>
class sfxLEAST_DESC : public sfxDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    sfxEFFECT* CreateEffect(dsSTRID name) override { return new sfxLEAST_EFFECT(this, name); }
    static dsCLASS_MASK& ClassMask()
    {
        static dsCLASS_MASK mask;
        return mask;
    }
};

using sfxTRIANGLE_TRAIL_DESC = sfxLEAST_DESC<1>;

// The emitter property's description: a flag, three strings, a scale and
// six words, read by nothing yet.
class sfxEMITTER_PROP_DESC : public propENT_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return s_classMask; }

    bool flag = false;
    dsSTRING names[3];
    float scale = 1.0f;
    uint32_t words[6] = {};
    static dsCLASS_MASK s_classMask;
};

class sfxEMITTER_PROP : public propENT {};

// Registers the least kinds in the order of the registry's list (see
// sfx_entity_effects.h), each under its parent ("sfx_trail", sfx_trail.h,
// before the triangle trail); false when one fails.
bool sfxRegisterTrails();
bool sfxRegisterLightFlareColorTexAnim();
// "obj_emitter" under "prop_ent" in the property registry; true without
// that registry (nothing to register into) or once registered.
bool sfxRegisterEmitterProp();
