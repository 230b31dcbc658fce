// The screen distortion pass, vertex stage: the screen quad's position and texture set.
#include "distort_postproc_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;

vec4 distort_postproc()
{
    vTexture = tvxInputTexture0();
    return tvxClipPosition();
}
