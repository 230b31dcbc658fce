// The shadow mask pass, vertex stage: the position, and the screen
// position the pixel stage reads the scene at, as (u w, v w, w) so that it
// comes through the rasteriser's perspective interpolation as the screen's
// own u and v once divided by w. A draw in screen space takes u and v from
// its texture set (w = 1); one in world space ("COMMON_VP_WORLD_SPACE": a
// light volume's faces through the camera's view-projection) from its
// clip position plus its texture set, the offset from where the clip
// position lies on the screen to the u and v a pixel is read at (the half
// texel by which the device puts pixel centres off the clip grid). Every
// draw puts u and v on the centres of the pixels' texels, so that a
// point-sampled read of the scene depth takes each pixel's own texel
// (gsr_shadow_mask.h). With "_Z_SAMPLING_FLOAT" it also hands on the pixel
// transform (c8-c11, as the pixel stage's c52-c55) applied to (u w, v w, w,
// 0) and its constant column, so that the pixel stage goes from the view
// depth d to the world as d times the ray over w plus the column, without
// reading the transform's registers at every pixel.
#include "sm_mask_abi.fxh"
#include "tvx_vertex.fxh"

out vec3 vScreen;
#if defined(_Z_SAMPLING_FLOAT)
out vec3 vRay;
flat out vec3 vOrigin;
#endif
// The filter's terms (pixel c56) and the light transform's first row
// (c44: for a cube term its depth terms and drawn faces), read once here
// rather than at every pixel.
flat out vec4 vFilterTerms;
flat out vec4 vLightTerms;
// The light transform (c44-c47) and the split blend's registers (c48-c51,
// c58-c61), for the same reason (the stage has no define of the term's
// kind: every draw hands them on, a pixel stage reads those it uses).
flat out vec4 vLightRows[4];
flat out vec4 vSplitRows[4];
flat out vec4 vSplitData[3];
flat out vec4 vSplitBand;

vec4 sm_mask()
{
    vec4 clip = tvxClipPosition();
    vFilterTerms = pc[SM_MASK_PC_FILTER_REG];
    vLightTerms = pc[SM_MASK_PC_LIGHT_TRANSFORM_REG];
    for (int i = 0; i < 4; ++i) {
        vLightRows[i] = pc[SM_MASK_PC_LIGHT_TRANSFORM_REG + i];
        vSplitRows[i] = pc[SM_MASK_PC_SPLIT_TRANSFORM_REG + i];
    }
    for (int i = 0; i < 3; ++i)
        vSplitData[i] = pc[SM_MASK_PC_SPLIT_DATA_REG + i];
    vSplitBand = pc[SM_MASK_PC_SPLIT_BAND_REG];
#if defined(COMMON_VP_WORLD_SPACE)
    vec2 offset = tvxInputTexture0();
    vScreen = vec3((clip.x + clip.w) * 0.5 + offset.x * clip.w, (clip.w - clip.y) * 0.5 + offset.y * clip.w, clip.w);
#else
    vScreen = vec3(tvxInputTexture0(), 1.0);
#endif
#if defined(_Z_SAMPLING_FLOAT)
    // The pixel transform's part along the ray, of (u w, v w, w, 0): linear
    // in vScreen, so that it comes through the interpolation as the part
    // of (u, v, 1, 0) times w; and its constant column (x, y and z: the
    // world point's w is 1).
    const int at = SM_MASK_VC_PIXEL_TRANSFORM_REG;
    vRay = vec3(dot(vc[at].xyz, vScreen), dot(vc[at + 1].xyz, vScreen), dot(vc[at + 2].xyz, vScreen));
    vOrigin = vec3(vc[at].w, vc[at + 1].w, vc[at + 2].w);
#endif
    return clip;
}
