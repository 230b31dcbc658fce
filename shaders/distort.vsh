// The distortion-offset pass, vertex stage: the position in the draw's
// space, texture set 0, and the offsets' scale (vc20.x: the object's
// opacity times the record's scale; times the vertex colour's alpha with
// "DISTORTION_SCALE_CONST_MUL_VC_ALPHA") faded over the view depth by
// vc20.y (one over the fade distance).
#include "distort_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out float vScale;

vec4 distort()
{
    vec4 position = tvxClipPosition();
    vTexture = tvxInputTexture0();
    vec4 offsets = vc[DISTORT_VC_OFFSETS_REG];
    float scale = offsets.x;
#if defined(DISTORTION_SCALE_CONST_MUL_VC_ALPHA)
    scale *= tvxInputColour().a;
#endif
    vScale = scale * clamp(1.0 - position.w * offsets.y, 0.0, 1.0);
    return position;
}
