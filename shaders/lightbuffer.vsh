// The light buffer pass, vertex stage: a tile's quad (positions in
// pixels, the screen's texture set) and, for depth read back as view
// depth ("_Z_SAMPLING_FLOAT"), the pixel's view ray per unit of depth from
// the scene pipeline's second light-buffer matrix (vertex c20-21, dotted
// with the screen coordinates).
#include "lightbuffer_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec2 vRay;

vec4 lightbuffer()
{
    vec2 uv = tvxInputTexture0();
    vTexture = uv;
    vec4 screen = vec4(uv, 0.0, 1.0);
    vRay = vec2(dot(vc[20], screen), dot(vc[21], screen));
    return tvxClipPosition();
}
