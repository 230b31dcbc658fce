// The depth-of-field pass, vertex stage: the screen quad's position and
// texture set; for the blur steps the step between taps, the radius
// (vc20.x) in texels of the target (vc6) along x ("DOF_PASS_BLUR_H") or y
// ("DOF_PASS_BLUR_V"). The merge's pixel registers (c40-42, c28) are handed on
// as flat inputs, read once a draw rather than at every pixel (the stage
// has no define of the step: every step hands them on, the blurs leave
// them unread).
#include "dof_abi.fxh"
#include "tvx_vertex.fxh"

// Every step draws a screen quad (w = 1 at each corner): its texture set
// interpolates linearly, and the step between taps is the same at each.
noperspective out vec2 vTexture;
flat out vec2 vStep;
flat out vec4 vMerge;
flat out vec4 vTerms;
flat out vec4 vVignette;
flat out vec4 vExposure;

vec4 dof()
{
    vTexture = tvxInputTexture0();
    vMerge = pc[DOF_PC_MERGE_REG];
    vTerms = pc[DOF_PC_MERGE_REG + 1];
    vVignette = pc[DOF_PC_VIGNETTE_REG];
    vExposure = pc[DOF_PC_EXPOSURE_REG];
    float radius = vc[DOF_VC_RADIUS_REG].x;
#if defined(DOF_PASS_BLUR_V)
    vStep = vec2(0.0, radius * vc[6].y);
#else
    vStep = vec2(radius * vc[6].x, 0.0);
#endif
    return tvxClipPosition();
}
