// The kinds registered in the registry's order here: "sfx_trail" and the
// triangle trail "sfx_triangle_trail" (sfx_trail.h, sfx_triangle_trail.h),
// "sfx_light", "sfx_flare", "sfx_color" and "sfx_tex_anim" (sfx_light.h,
// sfx_flare.h, sfx_color.h, sfx_tex_anim.h), and the emitter property
// "obj_emitter" of the property registry, which reads its keys and emits
// nothing yet.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_string.h"
#include "engine/fx/sfx_entity_effects.h"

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
