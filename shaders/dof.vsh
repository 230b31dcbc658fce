// The depth-of-field pass, vertex stage: the screen quad's position and
// texture set; for the blur steps the step between taps, the radius
// (vc20.x) in texels of the target (vc6) along x ("DOF_PASS_BLUR_H"), y
// ("DOF_PASS_BLUR_V") or both ("DOF_PASS_BLUR"), and the bound of its
// image (vc20.yzw). The merge's pixel registers (c40-42, c28) are handed
// on as flat inputs, worked into the forms the pixel stage uses once a
// draw rather than at every pixel, with the share of the blurred image's
// target it reads (c41.yw) (the stage has no define of the step: every
// step hands them all on, each leaves the others' unread).
#include "dof_abi.fxh"
#include "tvx_vertex.fxh"
#include "tvx_tone_map.fxh"

// Every step draws a screen quad (w = 1 at each corner): its texture set
// interpolates linearly, and the step between taps is the same at each.
noperspective out vec2 vTexture;
flat out vec2 vStep;
flat out float vFar;
flat out vec4 vCircle;
flat out vec4 vVignette;
flat out vec4 vExposure;
flat out vec3 vSourceEnd;
flat out vec2 vBlurredScale;

vec4 dof()
{
    vTexture = tvxInputTexture0();
    vec4 merge = pc[DOF_PC_MERGE_REG], terms = pc[DOF_PC_MERGE_REG + 1];
    // The circle max(clamp((far - a) g, 0, 1), full-screen blur) times the
    // blend, held to 0-1, as one clamp of a line in the depth: for a blur
    // of at most 1, max(clamp(t, 0, 1), z) w = clamp(t w, z w, w) wherever
    // w >= 0 (z below 0 counts as 0), and holding that to 0-1 holds its
    // bounds to 0-1 (a blend below 0 gives 0, as the product held does).
    float blend = merge.w, scale = terms.x * blend;
    vFar = merge.x;
    vCircle = vec4(scale, -merge.y * scale, clamp(max(terms.z, 0.0) * blend, 0.0, 1.0), clamp(blend, 0.0, 1.0));
    vVignette = pc[DOF_PC_VIGNETTE_REG];
    vExposure = tvxToneMapRow(pc[DOF_PC_EXPOSURE_REG]);
    vBlurredScale = terms.yw;
    float radius = vc[DOF_VC_RADIUS_REG].x;
    vSourceEnd = vc[DOF_VC_RADIUS_REG].yzw;
#if defined(DOF_PASS_BLUR_V)
    vStep = vec2(0.0, radius * vc[6].y);
#elif defined(DOF_PASS_BLUR)
    vStep = radius * vc[6].xy;
#else
    vStep = vec2(radius * vc[6].x, 0.0);
#endif
    return tvxClipPosition();
}
