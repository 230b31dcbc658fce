// The general lit-object pass, vertex stage: the position, the world
// normal, the first texture set and the vertex colour
// ("GLT_USE_VERTEX_COLOR"). Skinning, tangents and the effects' extra
// sets are not read yet.
#include "glt_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec3 vNormal;
out vec4 vColour;

vec4 glt()
{
    vTexture = tvxInputTexture0();
    vNormal = tvxWorldDirection(tvxInputNormal());
#if defined(GLT_USE_VERTEX_COLOR)
    vColour = tvxInputColour();
#else
    vColour = vec4(1.0);
#endif
    return tvxClipPosition();
}
