#include "engine/fx/sfx_least_kinds.h"

#include "engine/fx/sfx_color.h"
#include "engine/fx/sfx_flare.h"
#include "engine/fx/sfx_light.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/fx/sfx_tex_anim.h"
#include "engine/fx/sfx_trail.h"
#include "engine/fx/sfx_triangle_trail.h"

bool sfxRegisterTrails() { return sfxRegisterTriangleTrail(); }

bool sfxRegisterLightFlareColorTexAnim()
{
    return sfxRegisterLight() && sfxRegisterFlare() && sfxRegisterColor() && sfxRegisterTexAnim();
}
