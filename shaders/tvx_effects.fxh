// The effects' common part (the special-effects pass and the force field,
// which draws with the registers an effect left): the vertex stage's
// texture sets and fresnel, the pixel stage's soft fades (each half for
// the stage whose common part, tvx_vertex.fxh or tvx_pixel.fxh, was
// included before). The register layout is the special-effects pass's
// (sfx_abi.fxh):
// vc18 the object colour, vc20 the distortion texture's {scale x, y,
// scroll, speed}, vc21 {emissive, animation phase, fog, fresnel power},
// vc22 the second layer's {scale x, y, speed, animated}; c37 the tint, c40
// {emissive, 1 / soft range, 1 / near range, fresnel power}, c41
// {distortion, bloom share, edge highlight}, c42.x 1 for a texture without
// an alpha of its own; samplers 3 the texture, 4 the depth, 5 the
// distortion texture, 6 the second layer.
#ifndef TVX_EFFECTS_FXH
#define TVX_EFFECTS_FXH

#include "sfx_abi.fxh"

#if defined(TVX_VERTEX_FXH)
// The texture sets: x y the base, z w the distortion texture; the second
// layer's in `layer`; all scroll with the animation phase.
vec4 tvxEffectSets(vec2 uv, out vec2 layer)
{
    vec4 distort = vc[SFX_VC_SCROLL_ANIM_LAYER_REG];
    vec4 animation = vc[SFX_VC_SCROLL_ANIM_LAYER_REG + 1];
    vec4 second = vc[SFX_VC_SCROLL_ANIM_LAYER_REG + 2];
    float phase = animation.y;
    layer = uv * second.xy + vec2(0.0, phase * second.z);
    return vec4(uv, uv * distort.xy + vec2(0.0, phase * distort.z * distort.w));
}

// 1 where the surface is seen edge-on, 0 facing the camera, to the power.
float tvxEffectFresnel(vec3 normal, vec3 toCamera)
{
    float facing = abs(dot(normalize(normal), normalize(toCamera)));
    return pow(clamp(1.0 - facing, 0.0, 1.0), max(vc[SFX_VC_SCROLL_ANIM_LAYER_REG + 1].w, 0.01));
}
#endif

#if defined(TVX_PIXEL_FXH)
// The fades against the scene's depth at sampler 4 (the pixel's own view
// depth from its position): `soft` behind, `near` at the camera.
float tvxEffectSoftFade(sampler2D depth, bool soft, bool near)
{
    float w = 1.0 / gl_FragCoord.w;
    float fade = 1.0;
    vec4 terms = pc[SFX_PC_EMISSIVE_SOFT_BASE_REG];
    if (soft) {
        float scene = texture(depth, tvxScreenUv()).r;
        if (scene > 0.0)
            fade *= clamp((scene - w) * terms.y, 0.0, 1.0);
    }
    if (near)
        fade *= clamp(w * terms.z, 0.0, 1.0);
    return fade;
}
#endif

#endif
