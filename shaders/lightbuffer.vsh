// The light buffer pass, vertex stage: a tile's quad (positions in
// pixels, the screen's texture set) and, for depth read back as view
// depth ("_Z_SAMPLING_FLOAT"), the pixel's world-space offset from the
// camera per unit of view depth and the camera's position. The view ray
// per unit of depth comes from the scene pipeline's second light-buffer
// matrix (vertex c20-21, dotted with the screen coordinates), its world
// offset and the camera from the first one's rows 0-2 (vertex c22-24, the
// same rows as pixel c0-2): the ray is affine over the screen, so it
// interpolates exactly, and the pixel stage reads no matrix register.
//
// The shadow-mapped places (vertex c32-47, the blocks of pixel c10-25),
// their mask channel selectors (vertex c48-51, as pixel c4-7) and half the
// target's texel (vertex c6.zw, as pixel c9.zw) go on as flat inputs, and
// so do the tile's first lights (two, one with four shadow-mapped lights:
// pixel c26 on, which the vertex stage reads itself): a software rasteriser reads those at the price of one
// load a draw's block of pixels, a register at that of a gather a pixel. With
// "_Z_SAMPLING_FLOAT" a positioned light's place holds its position less
// the camera's, which is what the pixel stage's position is relative to.
#include "lightbuffer_abi.fxh"
#include "tvx_vertex.fxh"

// The shadow-mapped lights the variant reads, and the lights it takes as
// flat inputs: the inputs of the largest variant (four shadow-mapped
// lights read back as view depth) stay within 28 of the 32 four-component
// slots a software rasteriser gives.
#if defined(LIGHTBUFFER_4_SM_LIGHTS)
#define LB_SHADOW_LIGHTS 4
#define LB_FLAT_LIGHTS 1
#elif defined(LIGHTBUFFER_3_SM_LIGHTS)
#define LB_SHADOW_LIGHTS 3
#define LB_FLAT_LIGHTS 2
#elif defined(LIGHTBUFFER_2_SM_LIGHTS)
#define LB_SHADOW_LIGHTS 2
#define LB_FLAT_LIGHTS 2
#else
#define LB_SHADOW_LIGHTS 1
#define LB_FLAT_LIGHTS 2
#endif

noperspective out vec2 vTexture;
#if defined(_Z_SAMPLING_FLOAT)
noperspective out vec3 vRay;
flat out vec3 vEye;
#endif
flat out vec4 vShadowPlaces[4 * LB_SHADOW_LIGHTS];
flat out vec4 vShadowChannels[LB_SHADOW_LIGHTS];
flat out vec2 vHalfTexel;
flat out vec4 vLights[4 * LB_FLAT_LIGHTS];

vec4 lightbuffer()
{
    vec2 uv = tvxInputTexture0();
    vTexture = uv;
#if defined(_Z_SAMPLING_FLOAT)
    vec4 screen = vec4(uv, 0.0, 1.0);
    vec3 view = vec3(dot(vc[20], screen), dot(vc[21], screen), 1.0);
    vRay = vec3(dot(vc[22].xyz, view), dot(vc[23].xyz, view), dot(vc[24].xyz, view));
    vEye = vec3(vc[22].w, vc[23].w, vc[24].w);
#endif
    for (int i = 0; i < 4 * LB_SHADOW_LIGHTS; ++i)
        vShadowPlaces[i] = vc[32 + i];
#if defined(_Z_SAMPLING_FLOAT)
    for (int k = 0; k < LB_SHADOW_LIGHTS; ++k)
        if (vShadowPlaces[4 * k].w > 0.0)
            vShadowPlaces[4 * k].xyz -= vEye;
#endif
    for (int k = 0; k < LB_SHADOW_LIGHTS; ++k)
        vShadowChannels[k] = vc[48 + k];
    vHalfTexel = vc[6].zw;
    for (int i = 0; i < 4 * LB_FLAT_LIGHTS; ++i)
        vLights[i] = pc[LIGHTBUFFER_PC_LIGHTS_REG + i];
    return tvxClipPosition();
}
