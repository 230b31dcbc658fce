// The rain pass, vertex stage: a plain object draw (tvx_object.fxh) of the
// rain's drops, their colour the vertex colour times the object colour
// (vc18) and, in the main block, the tint's alpha (vc20.w); in the
// distortion-offset block the strength (vc21.x) faded over the view depth
// by vc21.y (one over the fade distance).
#include "rain_abi.fxh"
#include "tvx_vertex.fxh"
#include "tvx_object.fxh"

out float vStrength;

vec4 rain()
{
    vec4 clip = tvxObject();
    vColour *= vc[RAIN_VC_COLOUR_REG];
#if defined(COMMON_RENDERBLOCK_DUDV)
    vec4 distortion = vc[RAIN_VC_DISTORTION_REG];
    vStrength = distortion.x * clamp(1.0 - clip.w * distortion.y, 0.0, 1.0);
#else
    vColour.a *= vc[RAIN_VC_ALPHA_REG].w;
    vStrength = 0.0;
#endif
    return clip;
}
