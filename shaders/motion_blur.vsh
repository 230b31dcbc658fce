// The motion blur pass, vertex stage: the screen quad's position and texture set.
#include "motion_blur_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;

vec4 motion_blur()
{
    vTexture = tvxInputTexture0();
    return tvxClipPosition();
}
