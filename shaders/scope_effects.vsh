// The scope and screen overlays, vertex stage: the screen quad's position and texture set.
#include "scope_effects_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;

vec4 scope_effects()
{
    vTexture = tvxInputTexture0();
    return tvxClipPosition();
}
