// The plain textured pass, vertex stage: the position in the draw's space,
// the first texture set and the vertex colour.
#include "base_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec4 vColour;

vec4 base()
{
    vTexture = tvxInputTexture0();
    vColour = tvxInputColour();
    return tvxClipPosition();
}
