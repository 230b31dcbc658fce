// The depth-fill pass, vertex stage: the position, the texture set of an
// alpha-killed base texture ("ZFILL_AKILL") and the world normal
// ("ZFILL_WRITE_NORMAL").
#include "zfill_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec3 vNormal;
out float vDepth;

vec4 zfill()
{
    vTexture = tvxInputTexture0();
    vNormal = tvxWorldDirection(tvxInputNormal());
    vec4 position = tvxClipPosition();
    vDepth = position.w;
    return position;
}
