// vidPASS_TREE: the tree pass ("tree", index 31). A base texture with
// optional normal, specular, translucency-mask and height maps; sway in
// the vertex shader (a bending of the whole object plus noise); optional
// sprites; lit by the light buffer and the object's ambient light data,
// with light from behind showing through (double-side lighting) and a
// cross-fade between levels of detail. Its variants go to the level's own
// shader cache.
//
// Its record, vidPASS_TREE_PARAMS, is read from a material's "tree"
// sub-section (vid_pass_tree_params.cpp). The define table, key, render
// state and streams are in vid_pass_tree_key.cpp. The constants
// (vid_pass_tree_consts.cpp) come in two halves: the instance half reads
// the drawn object (its fade weight, light data, oriented box and owning
// instance), the material half the record, the key and the game time;
// SetConstants runs the instance half, then the material half. A draw
// without an object, like one of an object no instance places, loads the
// neutral values of an object without an owning instance.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// Colours are four floats read as 0-255 components and stored divided by
// 255; they compare within vidCOLOUR_TOLERANCE, the other floats exactly.
// Every field starts 0, false or null; a missing key reads the same.
struct vidTREE_DOUBLE_SIDE_LIGHTING {
    uint8_t use = 0;
    float translucencyAmount = 0.0f;
    float backLightTint[4] = {};
    float viewDependence = 0.0f;
};
struct vidTREE_BENDING {
    float centerOffsetY = 0.0f;
    float amplitude = 0.0f;
    float speed = 0.0f;
};
struct vidTREE_NOISE {
    float amplitude = 0.0f;
    float speed = 0.0f;
};
struct vidTREE_ANIMATION {
    uint8_t enable = 0;
    vidTREE_BENDING bending;
    vidTREE_NOISE noise;
};
struct vidTREE_AMBIENT {
    float intensity = 0.0f;
    uint8_t vertexAmbientOcclusion = 0;   // kept, written and compared; not drawn
    float occlusionAmount = 0.0f;
};
struct vidTREE_DIFFUSE {
    float intensity = 0.0f;
};
struct vidTREE_SPECULAR {
    float intensity = 0.0f;   // above 0.1 turns specular lighting on
    float power = 0.0f;
};
struct vidTREE_TEX {
    txmTEXTURE_REF base;
    txmTEXTURE_REF NM;
    txmTEXTURE_REF specularMap;
    txmTEXTURE_REF translucencyMask;
    txmTEXTURE_REF heightMap;
};

struct vidPASS_TREE_PARAMS {
    vidTREE_DOUBLE_SIDE_LIGHTING doubleSideLighting;
    vidTREE_ANIMATION animation;
    uint8_t sprite = 0;
    float tint[4] = {};
    vidTREE_AMBIENT ambient;
    vidTREE_DIFFUSE diffuse;
    vidTREE_SPECULAR specular;
    vidTREE_TEX tex;
};

// The pass's own defines (1-11).
enum : int32_t {
    vidTREE_SPRITE = 1,
    vidTREE_ANIMATE = 2,
    vidTREE_NORM_MAP = 3,
    vidTREE_SPEC_MAP = 4,
    vidTREE_SPEC_IN_ALPHA = 5,
    vidTREE_HEIGHT_MAP = 6,
    vidTREE_TRANSLUCENCY_MASK = 7,
    vidTREE_DOUBLE_SIDE_LIGHTING_DEF = 8,
    vidTREE_SPECULAR = 9,
    vidTREE_WRITE_W = 10,
    vidTREE_WRITE_NORMAL = 11,   // the depth block: the normal, the view depth beside it
};

class vidPASS_TREE final : public vidPASS_KIND {
public:
    vidPASS_TREE();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // The instance half, then the material half in the draw's block.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    // The fade (pixel c43), the sprite's size (pixel c22, c44), in the main
    // block the lighting (pixel c42, vertex c23-c29); then, for an object
    // without an owning instance (or none), the neutral values over them.
    // The object record is not read.
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    // The base, noise and height textures, the sway (vertex c20, c30, c31);
    // in the main block also the maps, the light buffer, the tint (pixel
    // c37), the back light (pixel c40, c41) and the occlusion (vertex c21).
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    // 1 (main), 2 and 4 (depth, shadow map) unless in world space, 16 with
    // an alpha-killed base texture, 128 (light data) always.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // The property text is not read: the pass has no overrides.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassTree();
