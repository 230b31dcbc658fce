// vidPASS_HOLOGRAM: the hologram pass ("hologram", index 13, variants in
// the level's shader cache). Translucent hologram-like objects in the main
// block: a lit base layer (diffuse and normal map, specular, fake-light
// contrast, emissive glow, bloom, scrolling) under two texture layers, each
// mapped in object or screen space, scrolled, scaled, multiplied or added,
// its alpha from the base or its own; the first layer can emboss. A fresnel
// term and an optional HDR output complete it; the depth-only variant
// (depthPath) lays down depth without colour.
//
// Its record, vidPASS_HOLOGRAM_PARAMS, is read from a material's
// "hologram" sub-section (vid_pass_hologram_params.cpp); the define table,
// key, streams, binds and constants are in vid_pass_hologram.cpp. A draw
// without an object instance, or with one without object data, counts the
// object colour as white.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// blendMode: how the hologram meets the scene.
enum : uint8_t {
    vidHOLOGRAM_BLEND_ADD = 0,
    vidHOLOGRAM_BLEND_BLEND = 1,
};
// A layer's uv_source.
enum : uint8_t {
    vidHOLOGRAM_UV_OBJECT = 0,
    vidHOLOGRAM_UV_SCREEN = 1,
};
// A layer's blendMode over the base.
enum : uint8_t {
    vidHOLOGRAM_LAYER_MUL = 0,
    vidHOLOGRAM_LAYER_ADD = 1,
};
// A layer's alphaSource: the base layer's alpha or the layer's own.
enum : uint8_t {
    vidHOLOGRAM_ALPHA_BASE = 0,
    vidHOLOGRAM_ALPHA_OWN = 1,
};

struct vidHOLOGRAM_LAYER_BASE {
    txmTEXTURE_REF tex_diffuse;     // null: the object's base texture
    txmTEXTURE_REF tex_normalmap;   // null: the flat normal map
    float fake_light_contrast = 1.0f;
    float specular_intensity = 1.0f;
    float specular_power = 50.0f;
    float emissive = 1.0f;
    float add_bloom = 0.0f;
    float tint[4] = {};
    float uv_scroll_speed_x = 1.0f;
    float uv_scroll_speed_y = 1.0f;
};

// layer1 and layer2; the embossment fields are layer1's only (layer2's are
// neither read, written nor compared).
struct vidHOLOGRAM_LAYER {
    txmTEXTURE_REF texture;   // null: black
    float emissive = 1.0f;
    float add_bloom = 0.0f;
    float tint[4] = {};
    uint8_t enable_embossment = 1;
    float embossment_depth = 0.15f;
    uint8_t uv_source = vidHOLOGRAM_UV_OBJECT;
    float uv_scroll_speed_x = 1.0f;
    float uv_scroll_speed_y = 1.0f;
    float uv_scale_x = 1.0f;
    float uv_scale_y = 1.0f;
    uint8_t blendMode = vidHOLOGRAM_LAYER_MUL;
    uint8_t alphaSource = vidHOLOGRAM_ALPHA_OWN;
};

// Tints compare within vidCOLOUR_TOLERANCE, other floats exactly,
// textures by identity.
struct vidPASS_HOLOGRAM_PARAMS {
    uint8_t depthPath = 0;
    uint8_t blendMode = vidHOLOGRAM_BLEND_ADD;
    uint8_t useHDR = 1;
    float fresnel_power = 1.0f;
    float fresnel_intensity = 1.0f;
    vidHOLOGRAM_LAYER_BASE layerBase;
    vidHOLOGRAM_LAYER layer1;
    vidHOLOGRAM_LAYER layer2;
};

// The pass's own defines (0-7, all pixel; 8-95 empty).
enum : int32_t {
    vidHOLOGRAM_DEF_LAYER1_SCREEN_MAPPING = 0,
    vidHOLOGRAM_DEF_LAYER1_BLEND_ADD = 1,
    vidHOLOGRAM_DEF_LAYER1_ALPHA_SRC_BASE = 2,
    vidHOLOGRAM_DEF_LAYER1_EMBOSSMENT = 3,
    vidHOLOGRAM_DEF_LAYER2_SCREEN_MAPPING = 4,
    vidHOLOGRAM_DEF_LAYER2_BLEND_ADD = 5,
    vidHOLOGRAM_DEF_LAYER2_ALPHA_SRC_BASE = 6,
    vidHOLOGRAM_DEF_USE_HDR = 7,
};

class vidPASS_HOLOGRAM final : public vidPASS_KIND {
public:
    vidPASS_HOLOGRAM();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Vertex c20-c23 and pixel c40-c43 (scroll speeds and scales), pixel
    // c44-c47 (emissive, bloom, fresnel and contrast, specular), c48-c50
    // (the tints, layer1's by the object colour); samplers 3-6 (diffuse,
    // normal map, the two layers).
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    // 33: the main block and the object's second mark.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // Missing floats and bools read 0 and false; "blendMode", the three
    // groups' textures, uv_source, blendMode and alphaSource are required.
    // "tex_normalmap" naming nothing falls back on the base name with
    // "_nm". The property text is not read.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassHologram();
