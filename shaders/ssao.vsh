// The ambient-occlusion pass, vertex stage: the screen quad; for "SSAO_MASK"
// the noise's texture set (the quad's set times the tiling in vc20.xy) and
// the view ray per unit of view depth from the field of view (vc21.xy: two
// tangents of the half angles).
#include "ssao_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec2 vNoise;
out vec2 vRay;
out vec2 vHalfTexel;

vec4 ssao()
{
    vec2 uv = tvxInputTexture0();
    vTexture = uv;
    vNoise = uv * vc[SSAO_VC_TEXEL_REG].xy;
    vRay = vec2(uv.x - 0.5, 0.5 - uv.y) * vc[SSAO_VC_FOV_REG].xy;
    vHalfTexel = vc[SSAO_VC_TEXEL_REG].zw;
    return tvxClipPosition();
}
