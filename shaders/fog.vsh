// The fog and sky pass, vertex stage, by sub-pass.
//
// "FOG_PASS_SKY" (and a record past the sub-passes, which defines none):
// the sky dome around the camera; its positions are directions from the
// camera, turned to world space by the world rows.
// "FOG_PASS_DISTANT_MASK", "FOG_PASS_DISTANT_APPLY" and
// "FOG_PASS_VOLUME_INSIDE_MASK": the full-screen quad, whose normal stream
// carries each corner's view ray (the world-space offset from the camera of
// the point at view depth 1); the inside mask turns it into the
// volume's axes (vc20-22) and density space (vc23, one over the density
// scale). "FOG_PASS_VOLUME_MASK": the volume's box, positions in the box's
// own space (-1 to 1 on each axis) carried to the world by the world rows.
// "FOG_PASS_APPLY": the full-screen quad.
#include "fog_abi.fxh"
#include "tvx_vertex.fxh"

out vec2 vTexture;
out vec3 vRay;

vec4 fog()
{
    vTexture = tvxInputTexture0();
#if defined(FOG_PASS_DISTANT_MASK) || defined(FOG_PASS_DISTANT_APPLY)
    vRay = tvxInputNormal();
#elif defined(FOG_PASS_VOLUME_INSIDE_MASK)
    vec3 ray = tvxInputNormal();
    const int axes = FOG_VC_VOLUME_AXES_REG;
    vRay = vec3(dot(vc[axes].xyz, ray), dot(vc[axes + 1].xyz, ray), dot(vc[axes + 2].xyz, ray)) *
           vc[FOG_VC_VOLUME_INV_SCALE_REG].xyz;
#elif defined(FOG_PASS_VOLUME_MASK)
    vRay = tvxInputPosition().xyz;
#elif !defined(FOG_PASS_APPLY)
    vRay = tvxWorldDirection(tvxInputPosition().xyz);
#else
    vRay = vec3(0.0);
#endif
    return tvxClipPosition();
}
