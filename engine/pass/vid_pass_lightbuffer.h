// vidPASS_LIGHTBUFFER: the deferred light-buffer pass ("lightbuffer", index
// 18). The scene pipeline cuts the screen into tiles of 64 x 64 pixels and
// draws one quad per tile; the pixel shader reads the normal and depth
// buffers, sums the lights of the tile and applies the shadow terms of up
// to four shadow-mapped lights from the shadow-map mask. The light count is
// part of the variant, so a tile with few lights runs a short shader.
//
// The pass loads only the three buffers, the stereo step and the target's
// texel size; the scene pipeline loads the lights themselves before each
// tile's draw: light k in pixel c26 + 4k (the first four with their light
// textures at samplers 7-10), shadow light k in c10 + 4k with its mask
// channel selector in c4 + k, the lights between the tile's count and the
// variant's count loaded as empty lights.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

struct vidPASS_LIGHTBUFFER_PARAMS {
    txmTEXTURE_REF texNorm;     // the normal buffer
    txmTEXTURE_REF texDepth;    // the depth buffer
    txmTEXTURE_REF texSMMask;   // the shadow-map mask (a shadow term per channel)
    int32_t nLights = 0;        // lights of the tile: picks the variant
    int32_t nLightsSM = 0;      // shadow-mapped lights among them
    uint8_t useSMBlur = 1;      // the reader's default is false
    uint8_t swapOutput = 0;
    // Set by the scene pipeline alone (never read from or written to a
    // record file): the frame reads no light direction, so only the colour
    // is drawn, into target 0 whatever swapOutput says.
    uint8_t colourOnly = 0;
    // Set by the scene pipeline alone, as colourOnly: every light the
    // tile's places hold is a point light (a position, no cone) or an empty
    // place, so the pixel stage leaves out the cone and the directional
    // light's terms.
    uint8_t pointLights = 0;
    // Set by the scene pipeline alone, as colourOnly: the tile's one
    // shadow-mapped light takes its shadow from this channel of the mask
    // (0-3: red, green, blue, alpha), so the pixel stage reads that channel
    // alone where it dots all four with the channel selector; -1 for the
    // selector's read. Keyed only with one shadow-mapped light (nLightsSM 1).
    int8_t shadowChannel = -1;
    // Set by the scene pipeline alone, as colourOnly: the targets store
    // sRGB-encoded values, which the pixel stage encodes itself and the
    // device writes as they are (a software rasteriser's own encode on its
    // store costs more than the shader's).
    uint8_t encodeSrgb = 0;
};

// The pass's own defines (0-31), all for the pixel shader.
enum : int32_t {
    vidLIGHTBUFFER_1_LIGHTS = 0,   // + n - 1 for n lights, n 1-16
    vidLIGHTBUFFER_20_LIGHTS = 16,
    vidLIGHTBUFFER_24_LIGHTS = 17,
    vidLIGHTBUFFER_28_LIGHTS = 18,
    vidLIGHTBUFFER_50_LIGHTS = 19,
    vidLIGHTBUFFER_2_SM_LIGHTS = 20,   // + m - 2 for m shadow lights, m 2-4
    vidLIGHTBUFFER_USE_SM_BLUR = 23,
    vidLIGHTBUFFER_SWAP_OUTPUT = 24,
    vidLIGHTBUFFER_COLOUR_ONLY = 25,    // one target: the colour, no direction
    vidLIGHTBUFFER_POINT_LIGHTS = 26,   // every light a point light: no cone terms
    vidLIGHTBUFFER_SM_CHANNEL_R = 27,   // + c for the one shadow light's mask channel c, c 0-3
    vidLIGHTBUFFER_ENCODE_SRGB = 31,    // the outputs sRGB-encoded by the shader, written raw
};

// Whether the pass of registry index `pass` reads the light buffer's
// direction target (its pixel stage takes the light's direction at the
// pixel: decals, grass, rain, trees, water). Every other pass reads the
// colour alone, so a frame without an item of these passes needs no
// direction drawn.
bool vidPassReadsLightDirection(int32_t pass);

// The light-count define of n lights; -1 for none (n below 1 or above 50).
int32_t vidLightBufferCountDefine(int32_t lights);
// The shadow-light define of m shadow lights; -1 for none (m not 2-4).
int32_t vidLightBufferShadowDefine(int32_t shadowLights);
// The one-channel define of a record's shadow channel with its count of
// shadow lights; -1 for none (the channel not 0-3, or not one shadow light).
int32_t vidLightBufferChannelDefine(int32_t shadowLights, int32_t channel);

class vidPASS_LIGHTBUFFER final : public vidPASS_SCREEN_KIND {
public:
    vidPASS_LIGHTBUFFER();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // The normal, depth and mask buffers at samplers 3-5; on hardware of
    // vendor 1 the stereo texture at sampler 6 and the stereo vector in
    // pixel c8; the driver's texel size of the current target in pixel c9.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void* CreateParams() const override;
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassLightBuffer();
