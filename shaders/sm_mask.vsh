// The shadow mask pass, vertex stage: the screen quad's position and texture set.
#include "sm_mask_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;

vec4 sm_mask()
{
    vTexture = tvxInputTexture0();
    return tvxClipPosition();
}
