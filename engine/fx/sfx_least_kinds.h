// The kinds registered in the registry's order here: "sfx_trail" and the
// triangle trail "sfx_triangle_trail" (sfx_trail.h, sfx_triangle_trail.h),
// "sfx_light", "sfx_flare", "sfx_color" and "sfx_tex_anim" (sfx_light.h,
// sfx_flare.h, sfx_color.h, sfx_tex_anim.h), and the object emitter
// "obj_emitter" of the property registry (sfx_emitter_prop.h).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/fx/sfx_emitter_prop.h"
#include "engine/fx/sfx_entity_effects.h"

// Registers the least kinds in the order of the registry's list (see
// sfx_entity_effects.h), each under its parent ("sfx_trail", sfx_trail.h,
// before the triangle trail); false when one fails.
bool sfxRegisterTrails();
bool sfxRegisterLightFlareColorTexAnim();
