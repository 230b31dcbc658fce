// The fog and sky pass, vertex stage, by sub-pass.
//
// "FOG_PASS_SKY" (and a record past the sub-passes, which defines none):
// the sky dome around the camera; its positions are directions from the
// camera, turned to world space by the world rows; "FOG_SKY_FAR_PLANE"
// moves it onto the far plane (depth 1) where it lies on screen.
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

#if defined(FOG_PASS_DISTANT_MASK) || defined(FOG_PASS_DISTANT_APPLY)
layout(binding = FOG_S_TEX3_UNIT) uniform sampler2D tex3;
#endif
#if !defined(FOG_PASS_DISTANT_MASK) && !defined(FOG_PASS_DISTANT_APPLY) && !defined(FOG_PASS_VOLUME_MASK) && \
    !defined(FOG_PASS_VOLUME_INSIDE_MASK) && !defined(FOG_PASS_APPLY)
// The Rayleigh table, for its size (the Mie table's is the same).
layout(binding = FOG_S_TEX1_UNIT) uniform sampler2D tex1;
#endif

// The full-screen quads of the distant fog and the apply (w = 1 at each
// corner) interpolate linearly; the sky dome and the volumes with the
// perspective.
#if defined(FOG_PASS_DISTANT_MASK) || defined(FOG_PASS_DISTANT_APPLY) || defined(FOG_PASS_APPLY)
#define FOG_INTERPOLATION noperspective
#else
#define FOG_INTERPOLATION
#endif
FOG_INTERPOLATION out vec2 vTexture;
FOG_INTERPOLATION out vec3 vRay;
FOG_INTERPOLATION out vec2 vNoise;
#if defined(FOG_PASS_DISTANT_MASK) || defined(FOG_PASS_DISTANT_APPLY)
// The distant fog's terms (pixel c40) and colour (c41), read once here
// rather than at every pixel.
flat out vec4 vTerms;
flat out vec3 vFogColour;
#endif
#if defined(FOG_PASS_VOLUME_MASK) || defined(FOG_PASS_VOLUME_INSIDE_MASK)
// The volume's pixel registers (c48-c50, c54, c55) and the fog colour
// (c41), read once a draw here rather than at every pixel.
flat out vec4 vVolumeView[3];
flat out vec3 vVolumeSize;
flat out vec3 vVolumeInverseScale;
flat out vec3 vVolumeColour;
#endif
#if !defined(FOG_PASS_DISTANT_MASK) && !defined(FOG_PASS_DISTANT_APPLY) && !defined(FOG_PASS_VOLUME_MASK) && \
    !defined(FOG_PASS_VOLUME_INSIDE_MASK) && !defined(FOG_PASS_APPLY)
// The sky's pixel registers (c40-46, c57-59) and the target's texel size
// (c24), read once a draw here rather than at every pixel: the direction
// towards the sun, the Rayleigh factors overhead and towards the horizon,
// the Mie phase terms and factors, the sun's disc and flare, the sky
// texture's amount and the fog density and colour at the camera.
flat out vec3 vToSun;
flat out vec3 vRayleigh;
flat out vec3 vRayleighHorizon;
flat out vec3 vMiePhase;
flat out vec3 vMieFactor;
flat out vec4 vSunDisc;
flat out vec4 vSunFlare;
flat out vec2 vSkyAmounts;   // the sky texture's amount, -8 times the fog density at the camera
flat out vec3 vSkyFogColour;
flat out vec2 vScreenTexel;
// Where the scattering tables hold this vertex's direction: the dome's
// texture coordinates (azimuth, angle from the zenith) from 0 to 1 over
// the table's first to last texel centre.
out vec2 vTable;
#endif

vec4 fog()
{
    vTexture = tvxInputTexture0();
    vNoise = vec2(0.0);
#if defined(FOG_PASS_VOLUME_MASK) || defined(FOG_PASS_VOLUME_INSIDE_MASK)
    for (int i = 0; i < 3; ++i)
        vVolumeView[i] = pc[FOG_PC_VOLUME_VIEW_REG + i];
    vVolumeSize = pc[FOG_PC_VOLUME_SIZE_REG].xyz;
    vVolumeInverseScale = pc[FOG_PC_VOLUME_INV_SCALE_REG].xyz;
    vVolumeColour = pc[FOG_PC_FOG_COLOUR_REG].rgb;
#endif
#if defined(FOG_PASS_DISTANT_MASK) || defined(FOG_PASS_DISTANT_APPLY)
    vRay = tvxInputNormal();
    vTerms = pc[FOG_PC_FOG_PARAMS_REG];
    // No cap (w of 0 or less) as a cap of 2, above any amount (at most 1):
    // the pixel stage takes the smaller with no test.
    if (!(vTerms.w > 0.0))
        vTerms.w = 2.0;
    vFogColour = pc[FOG_PC_FOG_COLOUR_REG].rgb;
    // The noise tiles the target texel for texel from its top left: the
    // quad's positions are the target's pixels, which at a pixel's centre
    // interpolate to the pixel's own position or half a pixel past it (as
    // the device centres pixels); a quarter pixel more keeps either well
    // inside the pixel's noise texel.
    vNoise = (tvxInputPosition().xy + 0.25) / vec2(textureSize(tex3, 0));
#elif defined(FOG_PASS_VOLUME_INSIDE_MASK)
    vec3 ray = tvxInputNormal();
    const int axes = FOG_VC_VOLUME_AXES_REG;
    vRay = vec3(dot(vc[axes].xyz, ray), dot(vc[axes + 1].xyz, ray), dot(vc[axes + 2].xyz, ray)) *
           vc[FOG_VC_VOLUME_INV_SCALE_REG].xyz;
#elif defined(FOG_PASS_VOLUME_MASK)
    vRay = tvxInputPosition().xyz;
#elif !defined(FOG_PASS_APPLY)
    vRay = tvxWorldDirection(tvxInputPosition().xyz);
    vToSun = -normalize(pc[FOG_PC_SUN_DIR_REG].xyz);
    vRayleigh = pc[FOG_PC_RAYLEIGH_REG].rgb;
    vRayleighHorizon = pc[FOG_PC_RAYLEIGH_REG + 1].rgb;
    vMiePhase = pc[FOG_PC_MIE_PHASE_REG].xyz;
    vMieFactor = pc[FOG_PC_MIE_FACTOR_REG].rgb;
    // The disc's and the flare's exponents (100 and 10 times their
    // sharpness) and the horizon fog's factor (-8 times the density).
    vSunDisc = vec4(pc[FOG_PC_SUN_DISC_REG].rgb, 100.0 * pc[FOG_PC_SUN_DISC_REG].w);
    vSunFlare = vec4(pc[FOG_PC_SUN_FLARE_REG].rgb, 10.0 * pc[FOG_PC_SUN_FLARE_REG].w);
    vSkyAmounts = vec2(pc[FOG_PC_SKY_TEXTURE_REG].x, -pc[FOG_PC_FOG_PARAMS_REG].x * 8.0);
    vSkyFogColour = pc[FOG_PC_FOG_COLOUR_REG].rgb;
    vScreenTexel = pc[24].xy;
    // At least a texel: no table bound gives a size of 0.
    vec2 tableSize = max(vec2(textureSize(tex1, 0)), vec2(1.0));
    vTable = (vTexture * (tableSize - 1.0) + 0.5) / tableSize;
#else
    vRay = vec3(0.0);
#endif
#if defined(FOG_SKY_FAR_PLANE)
    // On the far plane (depth 1, where the main depth is cleared to) at the
    // same place on screen: only pixels without geometry pass the test.
    vec4 clip = tvxClipPosition();
    return vec4(clip.xy, clip.w, clip.w);
#else
    return tvxClipPosition();
#endif
}
