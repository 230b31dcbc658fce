// The edge smoothing pass, vertex stage: the screen quad's position and texture set.
#include "edge_aa_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;

vec4 edge_aa()
{
    vTexture = tvxInputTexture0();
    return tvxClipPosition();
}
