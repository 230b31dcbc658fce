// The particles pass, vertex stage: the particles of "PASS_PARTICLE" in
// the draw's space with their colour and texture set, or the scene
// pipeline's screen quads of the other steps.
#include "particles_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec4 vColour;

vec4 particles()
{
    vTexture = tvxInputTexture0();
    vColour = tvxInputColour();
    return tvxClipPosition();
}
