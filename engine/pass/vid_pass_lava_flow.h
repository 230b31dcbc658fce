// vidPASS_LAVA_FLOW: the lava flow pass ("lava_flow", index 16). Flowing
// lava as an opaque surface of two layers: a base layer (a colour texture,
// a normal map, an optional colour gradient and a specular gradient,
// scrolled and tiled, bumped and lit with a specular term, distorted by a
// scrolling distortion map) and an optional dark layer with its own
// texture, normal map and distortion map, added to the base, multiplied
// with it or with its inverse. Drawn in the main block only.
//
// Its record, vidPASS_LAVA_FLOW_PARAMS, is read from a material's
// "lava_flow" sub-section (vid_pass_lava_flow_params.cpp); the define
// table, key, streams, binds and constants are in vid_pass_lava_flow.cpp.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// shading.secondLayer.blendMode: how the dark layer meets the base.
enum : uint8_t {
    vidLAVA_FLOW_BLEND_ADD = 0,
    vidLAVA_FLOW_BLEND_MULTIPLY = 1,
    vidLAVA_FLOW_BLEND_INVERSE_MULTIPLY = 2,
};
inline constexpr int32_t vidLAVA_FLOW_BLEND_COUNT = 3;

// A scrolling distortion normal map (one in each layer).
struct vidPASS_LAVA_FLOW_DISTORTION {
    float strength = 1.0f;
    float tileX = 1.0f;
    float tileY = 1.0f;
    float speedScale = 1.0f;
    txmTEXTURE_REF texture;
};
struct vidLAVA_FLOW_SECOND_LAYER {
    uint8_t blendMode = vidLAVA_FLOW_BLEND_ADD;
};
struct vidLAVA_FLOW_SHADING {
    float bumpNess = 1.0f;
    float specularPower = 0.0f;
    float specularIntensity = 2.0f;
    float intensity = 1.0f;
    vidLAVA_FLOW_SECOND_LAYER secondLayer;
};
struct vidLAVA_FLOW_BASE_LAYER {
    txmTEXTURE_REF tex;
    txmTEXTURE_REF texNM;
    txmTEXTURE_REF texColGrad;   // its presence selects the gradient variant
    txmTEXTURE_REF texSpecGrad;
    float tileX = 1.0f;
    float tileY = 1.0f;
    float speedScale = 1.0f;
    vidLAVA_FLOW_SHADING shading;
    vidPASS_LAVA_FLOW_DISTORTION distortion;
};
struct vidLAVA_FLOW_DARK_LAYER {
    uint8_t enabled = 0;
    txmTEXTURE_REF tex;
    txmTEXTURE_REF texNM;
    float tileX = 1.0f;
    float tileY = 1.0f;
    float speedScale = 1.0f;
    vidPASS_LAVA_FLOW_DISTORTION distortion;
};

// The specular power and the blend mode, which a material always gives,
// start at 0 so that a record whose read stopped early is still defined.
struct vidPASS_LAVA_FLOW_PARAMS {
    vidLAVA_FLOW_BASE_LAYER layer_base;
    vidLAVA_FLOW_DARK_LAYER layer_dark;
};

// The pass's own defines (0-3).
enum : int32_t {
    vidLAVA_FLOW_BASE_SECOND_LAYER_BLEND_MUL = 0,
    vidLAVA_FLOW_BASE_SECOND_LAYER_BLEND_INV_MUL = 1,
    vidLAVA_FLOW_DARK_LAYER_DEF = 2,
    vidLAVA_FLOW_USE_GRADIENT = 3,
};

class vidPASS_LAVA_FLOW final : public vidPASS_KIND {
public:
    vidPASS_LAVA_FLOW();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // The layers' textures at samplers 3-5 and 9-10 (the dark layer's at
    // 6-8 only when it is enabled; the colour gradient only when there is
    // one), vertex c20-c23 (tiling and speed of the layers and their
    // distortions), pixel c40 (shading, the intensity times the instance's
    // opacity) and c41 (distortion strengths).
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // Missing floats read 0 and bools false; every texture key and
    // "blendMode" are required. The property text is not read: the pass
    // has no overrides.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    // Every texture but null ones, the dark layer's whether or not it is
    // enabled.
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassLavaFlow();
