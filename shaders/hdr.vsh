// The high-dynamic-range steps, vertex stage: the screen quad's position and texture set.
#include "hdr_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;

vec4 hdr()
{
    vTexture = tvxInputTexture0();
    return tvxClipPosition();
}
