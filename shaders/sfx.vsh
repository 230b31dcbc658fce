// The special-effects pass, vertex stage: the position in the draw's
// space, the vertex colour times the object colour (vc18), the scrolling
// texture sets (tvx_effects.fxh) and the fresnel of the normal.
#include "sfx_abi.fxh"
#include "tvx_vertex.fxh"
#include "tvx_effects.fxh"

out vec4 vSets;
out vec2 vLayer;
out vec4 vColour;
out float vFresnel;

vec4 sfx()
{
    vSets = tvxEffectSets(tvxInputTexture0(), vLayer);
    vColour = tvxInputColour() * vc[SFX_VC_OBJECT_COLOUR_REG];
#if defined(COMMON_VP_SCREEN_SPACE) || defined(COMMON_VP_PROJ_SPACE) || defined(COMMON_VP_WORLD_SPACE)
    vec3 normal = tvxInputNormal();
#else
    vec3 normal = tvxWorldDirection(tvxInputNormal());
#endif
    vFresnel = tvxEffectFresnel(normal, tvxCameraPosition() - tvxInputWorldPosition().xyz);
    return tvxClipPosition();
}
