// The force-field pass, vertex stage. The pass loads no register: it draws
// with the effects' layout (tvx_effects.fxh) as the effect drawn before it
// left it. The position in the draw's space, the vertex colour, the
// scrolling texture sets; "FFIELD_ANIMATION" ripples the surface along its
// normal with the animation phase; "FFIELD_COMPUTE_FRESNEL" takes the
// fresnel of the normal.
#include "sfx_abi.fxh"
#include "tvx_vertex.fxh"
#include "tvx_effects.fxh"

out vec4 vSets;
out vec2 vLayer;
out vec4 vColour;
out float vFresnel;

vec4 forcefield()
{
    vec4 position = tvxInputPosition();
    vec3 normal = tvxInputNormal();
#if defined(FFIELD_ANIMATION)
    float phase = vc[SFX_VC_SCROLL_ANIM_LAYER_REG + 1].y;
    position.xyz += normal * 0.03 * sin(phase * 6.2831853 + dot(position.xyz, vec3(4.0, 5.0, 3.0)));
#endif
    vSets = tvxEffectSets(tvxInputTexture0(), vLayer);
    vColour = tvxInputColour();
#if defined(COMMON_VP_SCREEN_SPACE) || defined(COMMON_VP_PROJ_SPACE) || defined(COMMON_VP_WORLD_SPACE)
    vec4 world = position;
#else
    vec4 world = tvxWorldPosition(position);
    normal = tvxWorldDirection(normal);
#endif
#if defined(FFIELD_COMPUTE_FRESNEL)
    vFresnel = tvxEffectFresnel(normal, tvxCameraPosition() - world.xyz);
#else
    vFresnel = 0.0;
#endif
#if defined(COMMON_VP_SCREEN_SPACE) || defined(COMMON_VP_PROJ_SPACE)
    return tvxClipPosition();
#else
    return tvxProject(world);
#endif
}
