// The fill pass (screen copies, gamma, depth downsampling), vertex stage:
// the screen quad's position and texture set.
#include "fill_abi.fxh"
#include "tvx_vertex.fxh"

noperspective out vec2 vTexture;

vec4 fill()
{
    vTexture = tvxInputTexture0();
    return tvxClipPosition();
}
