// The high-dynamic-range steps, vertex stage: the screen quad's position
// and texture set; for the blur and streak steps the step between taps in
// texture space, the source's texel size (vc20, which the scene pipeline
// loads) times the radius in texels (vc21.x) along the step's axis.
#include "hdr_abi.fxh"
#include "tvx_vertex.fxh"
#include "tvx_tone_map.fxh"

// Every step draws a screen quad (w = 1 at each corner): its texture set
// interpolates linearly, and the step between taps is the same at each.
noperspective out vec2 vTexture;
flat out vec2 vStep;
// The exposure register (pixel c28), read once here rather than at every
// pixel.
flat out vec4 vExposure;
// The same row as the tone map without a bloom takes it (tvx_tone_map.fxh).
flat out vec4 vToneMap;

vec4 hdr()
{
    vTexture = tvxInputTexture0();
    vStep = vec2(0.0);
    vExposure = pc[HDR_PC_EXPOSURE_REG];
    vToneMap = tvxToneMapRow(vExposure);
#if defined(HDR_BLUR5_H) || defined(HDR_BLUR7_H) || defined(HDR_STREAK)
    vStep = vec2(vc[20].x * vc[21].x, 0.0);
#elif defined(HDR_BLUR5_V) || defined(HDR_BLUR7_V)
    vStep = vec2(0.0, vc[20].y * vc[21].x);
#endif
    return tvxClipPosition();
}
