// The particle buffer's screen steps, vertex stage: the screen quad's position and texture set.
#include "particles_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;

vec4 particles()
{
    vTexture = tvxInputTexture0();
    return tvxClipPosition();
}
