// The screen-distortion pass, vertex stage: the screen quad's position and
// texture set, and the distortion target's texel size (vc20.zw).
#include "distort_postproc_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec2 vTexel;

vec4 distort_postproc()
{
    vTexture = tvxInputTexture0();
    vTexel = vc[DISTORT_POSTPROC_VC_TEXEL_REG].zw;
    return tvxClipPosition();
}
