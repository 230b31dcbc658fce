// The radial blur pass, vertex stage: the screen quad's position and texture set.
#include "radial_blur_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;

vec4 radial_blur()
{
    vTexture = tvxInputTexture0();
    return tvxClipPosition();
}
