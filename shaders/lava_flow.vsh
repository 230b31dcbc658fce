// The lava flow pass, vertex stage: a plain object draw (tvx_object.fxh)
// with the layers' texture sets: texture set 0 tiled by vc20 (the base),
// vc21 (its distortion), vc22 and vc23 (the dark layer's,
// "LAVA_FLOW_DARK_LAYER"), each flowing along v by its speed.
#include "lava_flow_abi.fxh"
#include "tvx_vertex.fxh"
#include "tvx_object.fxh"

out vec4 vBaseSets;
out vec4 vDarkSets;

vec4 lava_flow()
{
    vec4 clip = tvxObject();
    vec2 uv = vTexture;
    vec4 base = vc[LAVA_FLOW_VC_BASE_REG], baseDistortion = vc[LAVA_FLOW_VC_BASE_DISTORTION_REG];
    vBaseSets = vec4(uv * base.xy + vec2(0.0, base.z * 0.1), uv * baseDistortion.xy + vec2(0.0, baseDistortion.z * 0.1));
#if defined(LAVA_FLOW_DARK_LAYER)
    vec4 dark = vc[LAVA_FLOW_VC_DARK_REG], darkDistortion = vc[LAVA_FLOW_VC_DARK_DISTORTION_REG];
    vDarkSets = vec4(uv * dark.xy + vec2(0.0, dark.z * 0.1), uv * darkDistortion.xy + vec2(0.0, darkDistortion.z * 0.1));
#else
    vDarkSets = vec4(0.0);
#endif
    return clip;
}
