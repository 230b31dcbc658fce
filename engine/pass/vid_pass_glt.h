// vidPASS_GLT: the general lit-object pass ("glt", index 9): the lit,
// textured geometry of the scene (static and skinned objects with their
// lightmaps, detail, layer, dirt, reflection, fresnel, parallax and
// specular effects). Its variants go to the per-level shader cache.
//
// Its parameter record, vidPASS_GLT_PARAMS, is the sub-section "glt" of a
// material's "shaders" section (vid_pass_glt_params.cpp reads, writes,
// copies, compares and lists it). For each draw the pass turns the record,
// the object record and the driver's settings into the shader key over its
// define table, the render state and the vertex streams
// (vid_pass_glt_key.cpp), and when the draw is issued loads its constants
// and binds its textures in two halves (vid_pass_glt_consts.cpp): the
// instance half for every draw item, the material half when the record,
// the shader or the block changes.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// blendMode: "none", "blend", "add", "blend_zero_alpha".
enum : uint8_t {
    vidGLT_BLEND_NONE = 0,
    vidGLT_BLEND_BLEND = 1,
    vidGLT_BLEND_ADD = 2,
    vidGLT_BLEND_ZERO_ALPHA = 3,
};
// diffuse.model "lambert", "minnaert"; specular.model "phong", "aniso";
// reflection.source "automatic", "custom".
enum : uint8_t {
    vidGLT_DIFFUSE_LAMBERT = 0,
    vidGLT_DIFFUSE_MINNAERT = 1,
    vidGLT_SPECULAR_PHONG = 0,
    vidGLT_SPECULAR_ANISO = 1,
    vidGLT_REFLECTION_AUTOMATIC = 0,
    vidGLT_REFLECTION_CUSTOM = 1,
};
inline constexpr int32_t vidGLT_COMBINERS = 10;   // "combiner_0" .. "combiner_9"

// The texture set, in set order; the first seven have a name suffix for
// their default texture ("_nm", "_spec", "_det", "_cube", "_hdetm", "_br",
// "_mpmask").
enum : int32_t {
    vidGLT_TEX_NM = 0,
    vidGLT_TEX_SPEC = 1,
    vidGLT_TEX_DET = 2,
    vidGLT_TEX_REF_CUBE = 3,
    vidGLT_TEX_HEIGHT_DET_MASK = 4,
    vidGLT_TEX_BRIGHT_REF_MASK = 5,
    vidGLT_TEX_MP_MASK = 6,
    vidGLT_TEX_REF_CUBE_AUTO = 7,
    vidGLT_TEX_DETAIL_DIFFUSE = 8,
    vidGLT_TEX_DIFF_OVERRIDE = 9,
    vidGLT_TEX_LAYER_OVERRIDE = 10,
    vidGLT_TEX_DIRT0_OVERRIDE = 11,
    vidGLT_TEX_COUNT = 12,
    vidGLT_TEX_WITH_SUFFIX = 7,
};

// The groups of the record; floats compare exactly, colours (0-1 units)
// within vidCOLOUR_TOLERANCE.
struct vidGLT_DIFFUSE {
    uint8_t model = 0;
    float intensity = 0.0f;
    float minnCoeff = 0.0f;
    bool operator==(const vidGLT_DIFFUSE&) const = default;
};
struct vidGLT_SPECULAR {
    uint8_t model = 0;
    float intensity = 0.0f;
    float tint[4] = {};
    uint8_t useDiffuseColor = 0;
    int32_t power = 0;
    uint8_t fadeAlpha = 0;
    float anisoAngle = 0.0f;
    float anisoRoughnessX = 0.0f;
    float anisoRoughnessY = 0.0f;
    bool operator==(const vidGLT_SPECULAR& other) const;
};
struct vidGLT_INTENSITY {
    float intensity = 0.0f;
    bool operator==(const vidGLT_INTENSITY&) const = default;
};
struct vidGLT_DETAIL {
    float density = 0.0f;   // 0: the detail texture's own density
    float scale = 0.0f;
    bool operator==(const vidGLT_DETAIL&) const = default;
};
struct vidGLT_DETAIL_DIFFUSE {
    float density = 0.0f;
    float scale = 0.0f;
    uint8_t useDetailMask = 0;
    bool operator==(const vidGLT_DETAIL_DIFFUSE&) const = default;
};
struct vidGLT_REFLECTION {
    uint8_t source = 0;
    float intensity = 0.0f;
    float fadeStart = 0.0f;   // kept, written and compared; not drawn with
    float fadeEnd = 0.0f;     // likewise
    uint8_t fadeAlpha = 0;
    uint8_t overrideReflectionMaskWithWhite = 0;
    uint8_t maskFromLayerAlpha = 0;
    uint8_t maskFromDiffuseAlpha = 0;   // likewise
    bool operator==(const vidGLT_REFLECTION&) const = default;
};
struct vidGLT_FRESNEL {
    float intensity = 0.0f;
    float power = 0.0f;
    float tint[4] = {};
    float bias = 0.0f;
    uint8_t inverted = 0;
    bool operator==(const vidGLT_FRESNEL& other) const;
};
struct vidGLT_PARALLAX {
    float scale = 0.0f;
    uint8_t shadow = 0;
    bool operator==(const vidGLT_PARALLAX&) const = default;
};

// The material settings of one lit-object material, in record order.
// Colours are the text's 0-255 components divided by 255; each non-null
// texture holds one use.
struct vidPASS_GLT_PARAMS {
    float tint[4] = {};
    uint8_t z_func_less = 0;
    uint8_t blendMode = 0;
    uint8_t takeFogFromBackground = 0;
    vidGLT_DIFFUSE diffuse;
    vidGLT_SPECULAR specular;
    vidGLT_INTENSITY ambient;
    vidGLT_INTENSITY emissive;
    vidGLT_DETAIL detail;
    vidGLT_DETAIL_DIFFUSE detailDiffuse;
    vidGLT_REFLECTION reflection;
    vidGLT_FRESNEL fresnel;
    vidGLT_PARALLAX parallax;
    vidGLT_INTENSITY fakeLight;
    uint8_t finalCombiner = 0;
    float nmScale = 0.0f;
    txmTEXTURE_REF tex[vidGLT_TEX_COUNT];
};

// The pass's own defines (0-53; 22 and 54-95 empty).
enum : int32_t {
    vidGLT_USE_VERTEX_COLOR = 0,
    vidGLT_DIRT0_DIFF = 1,
    vidGLT_DIRT0_OVERRIDE = 2,
    vidGLT_LAYER_DIFF = 3,
    vidGLT_LAYER_NM = 4,
    vidGLT_LAYER_UNIQUE_TANG = 5,
    vidGLT_LAYER_SPEC = 6,
    vidGLT_LAYER_SPEC_COLOR_IN_LAYER_DIFFUSE_ALPHA = 7,
    vidGLT_LAYER_MASK_FROM_DIRT0 = 8,
    vidGLT_LAYER_OVERRIDE = 9,
    vidGLT_DIRT1_DIFF = 10,
    vidGLT_LM_SOURCE_VERTEX = 11,
    vidGLT_LM_SOURCE_TEX = 12,
    vidGLT_DIFFUSE_LAMBERT_DEF = 13,
    vidGLT_DIFFUSE_MINHAERT = 14,
    vidGLT_SPECULAR_PHONG_DEF = 15,
    vidGLT_SPECULAR_GLOSS_MAP = 16,
    vidGLT_SPECULAR_ANISO_DEF = 17,
    vidGLT_SPECULAR_FADE_ALPHA = 18,
    vidGLT_SPECULAR_COLOR_IN_DIFFUSE_ALPHA = 19,
    vidGLT_SPECULAR_USE_DIFFUSE_COLOR = 20,
    vidGLT_PARALLAX_BASIC = 21,
    vidGLT_PARALLAX_SHADOW = 23,
    vidGLT_FRESNEL_DEF = 24,
    vidGLT_FRESNEL_INVERTED = 25,
    vidGLT_REFLECTION_PIXEL = 26,
    vidGLT_REFLECTION_FADE_ALPHA = 27,
    vidGLT_REFLECTION_MASK_FROM_LAYER_ALPHA = 28,
    vidGLT_REFLECTION_HDR = 29,
    vidGLT_DETAIL_NM = 30,
    vidGLT_MASK_DETAIL = 31,
    vidGLT_MASK_HEIGHT = 32,
    vidGLT_MASK_BR_AMB_REF_FRE = 33,
    vidGLT_MASK_MP = 34,
    vidGLT_FINAL_COMBINER_0 = 35,   // + n for "combiner_n"
    vidGLT_BLEND_ADD_DEF = 45,
    vidGLT_ALPHA_BLEND = 46,
    vidGLT_SDR_LOD = 47,
    vidGLT_ADD_FAKE_LIGHT = 48,
    vidGLT_FOG_USE_MASK = 49,
    vidGLT_DISABLE_HDR_FOG_SSAO = 50,
    vidGLT_LAYER0_DIF_DETAIL = 51,
    vidGLT_LAYER0_DIF_DETAIL_USE_MASK = 52,
    vidGLT_SCREENMASK_NORMALS_OFFSET = 53,
};

// The fake-light constant is left at zero while this bit of the current
// video mode's request flags is set (vidREQUEST_SWITCHED).
class vidPASS_GLT final : public vidPASS_KIND {
public:
    vidPASS_GLT();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // The instance half, then the material half.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    // What depends on the drawn object. A null instance, or one without
    // object data, loads as an object without object data: colour
    // 0xFFFFFFFF, no multiplayer colour, parameters 0, opacity 1,
    // increment 0, no light data.
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    // What depends only on the record and the key.
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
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
vidPASS* vidGetPassGlt();
