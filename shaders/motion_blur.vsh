// The camera motion-blur pass, vertex stage: the quad's position and
// texture set; for "MOTION_BLUR_PASS_LOWRES_BLUR" the pipeline's quad also
// carries each corner's view ray (texture set 1: the world-space offset
// from the camera of the point at view depth 1).
#include "motion_blur_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec3 vRay;

vec4 motion_blur()
{
    vTexture = tvxInputTexture0();
    vRay = tvxInputTexture1().xyz;
    return tvxClipPosition();
}
