// vidPASS_WATER: the water pass ("water", index 33). Oceans and lakes with
// a scrolling wave normal map, rivers with a flowing one: tinted by depth
// between a shallow and a deep colour, a cube-map reflection through a
// fresnel term, the light buffer and a sun highlight, soft edges against
// the ground and vertex waves. Water without a sun highlight also draws
// into the distortion-offset block, refracting the scene behind it.
//
// Its record, vidPASS_WATER_PARAMS, is read from a material's "water"
// sub-section (vid_pass_water_params.cpp). The define table, key, render
// state and streams are in vid_pass_water_key.cpp, the binds and constants
// in vid_pass_water_consts.cpp; those read the game time, the camera of the
// view the render driver draws and the sky's sun (env_sky_sun.h).
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// uvs.animationType: "ocean", "river".
enum : uint8_t {
    vidWATER_ANIMATION_OCEAN = 0,
    vidWATER_ANIMATION_RIVER = 1,
};
inline constexpr int32_t vidWATER_ANIMATION_COUNT = 2;

// Colours are four floats read as 0-255 components and stored divided by
// 255; they compare within vidCOLOUR_TOLERANCE, floats exactly. The groups
// are the record's sub-sections.
struct vidWATER_UVS {
    float uvScale = 1.0f;
    float scrollSpeedScale = 1.0f;
    uint8_t generateByXZ = 0;   // coordinates from the world position's x and z
    float originX = 0.0f;
    float originZ = 0.0f;
    uint8_t animationType = vidWATER_ANIMATION_OCEAN;
    float animationSpeed = 1.0f;
};
struct vidWATER_NORMAL_MAP {
    txmTEXTURE_REF texWaves;
    float scale = 0.3f;
};
struct vidWATER_SUN_SPECULAR {
    float intensity = 0.0f;   // 0: no highlight, blended as refraction instead
    float color[4] = {};
};
struct vidWATER_DISTORTION {
    float multiplier = 0.6f;
    float fadeDistance = 8.0f;
};
struct vidWATER_GLOBAL_COLOR {
    txmTEXTURE_REF texTint;
    float texSize = 0.0f;   // 0: the mesh's first texture coordinates
};
struct vidWATER_DIFFUSE {
    float waterColorShallow[4] = {};
    float waterColorDeep[4] = {};
    vidWATER_GLOBAL_COLOR globalColor;
    float waterDensity = 0.8f;
    float minOpacity = 0.4f;
    uint8_t softClipping = 1;
};
struct vidWATER_FRESNEL {
    float bias = 0.0f;
    float multiplier = 1.0f;
    float power = 2.0f;
};
struct vidWATER_REFLECTIONS {
    txmTEXTURE_REF texCube;
    float multiplier = 1.0f;
    uint8_t isHDR = 0;
    vidWATER_FRESNEL fresnel;
};
struct vidWATER_VERTEX_ANIMATION {
    float magnitudeY = 0.0f;
    float magnitudeXZ = 0.0f;
    float speed = 1.0f;
    float frequency = 1.0f;
};

struct vidPASS_WATER_PARAMS {
    vidWATER_UVS uvs;
    vidWATER_NORMAL_MAP normalMap;
    vidWATER_SUN_SPECULAR sunSpecular;
    vidWATER_DISTORTION distortion;
    vidWATER_DIFFUSE diffuse;
    vidWATER_REFLECTIONS reflections;
    vidWATER_VERTEX_ANIMATION vertexAnimation;
    uint8_t useVertexColor = 0;
    uint8_t useFog = 1;
    uint8_t showFresnel = 0;   // debug output: the fresnel term
    uint8_t showDiffuse = 0;   // debug output: the diffuse colour
};

// The pass's own defines (0-11).
enum : int32_t {
    vidWATER_RENDERBLOCK_DUDV = 0,
    vidWATER_USE_VERTEXCOLOR = 1,
    vidWATER_USE_GLOBAL_COLOR = 2,
    vidWATER_GLOBAL_COLOR_USE_TEX0 = 3,
    vidWATER_GENERATE_UV_BY_XZ = 4,
    vidWATER_USE_FOG = 5,
    vidWATER_SUN_SPECULAR = 6,
    vidWATER_HDR_REFLECTIONS = 7,
    vidWATER_SOFT_CLIPPING = 8,
    vidWATER_ANIMATION_RIVER_DEF = 9,
    vidWATER_SHOW_FRESNEL = 10,
    vidWATER_SHOW_DIFFUSE = 11,
};

class vidPASS_WATER final : public vidPASS_KIND {
public:
    vidPASS_WATER();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // The record's textures, the scene depth and the light buffer; vertex
    // c20-c26 (waves, coordinates, the view matrix), pixel c40-c46 in one
    // block. Only the driver interface and the record are read.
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
vidPASS* vidGetPassWater();
