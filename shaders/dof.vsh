// The depth-of-field pass, vertex stage: the screen quad's position and texture set.
#include "dof_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;

vec4 dof()
{
    vTexture = tvxInputTexture0();
    return tvxClipPosition();
}
