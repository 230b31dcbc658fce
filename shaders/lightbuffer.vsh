// The light buffer pass, vertex stage: the screen quad's position and texture set.
#include "lightbuffer_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;

vec4 lightbuffer()
{
    vTexture = tvxInputTexture0();
    return tvxClipPosition();
}
