// The scope and screen overlays, vertex stage: the screen quad's position
// and texture set, and the texel sizes of the two masks (vc20: x y the
// first's, z w the second's).
#include "scope_effects_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec4 vTexels;

vec4 scope_effects()
{
    vTexture = tvxInputTexture0();
    vTexels = vc[SCOPE_EFFECTS_VC_MASK_TEXEL_REG];
    return tvxClipPosition();
}
