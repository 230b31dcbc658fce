// vidPASS_TRAIL: the trail pass ("trail", index 30, variants in the common
// cache): ribbons, volumetric tubes and billboard strips that follow moving
// effects, in three shader families (base, effect-style, distortion), drawn
// into the scene or into the particle buffer.
//
// The effect system's trail renderer keeps a record of this pass for each
// trail and draws its batches of trail points itself: per batch it applies
// the render state and shaders and calls SetConstants with no instance.
// vid_pass_trail_params.cpp holds the record's slots, vid_pass_trail_key.cpp
// the define table, key, state, streams and constants.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// rgbSrc "tex", "tex_mul_vert"; alphaSrc also "tex_add_vert".
enum : uint8_t {
    vidTRAIL_SRC_TEX = 0,
    vidTRAIL_SRC_TEX_MUL_VERT = 1,
    vidTRAIL_SRC_TEX_ADD_VERT = 2,
};
// blendMode "blend", "add".
enum : uint8_t {
    vidTRAIL_BLEND_BLEND = 0,
    vidTRAIL_BLEND_ADD = 1,
};
// shaderType "base", "sfx", "distort".
enum : uint8_t {
    vidTRAIL_SHADER_BASE = 0,
    vidTRAIL_SHADER_SFX = 1,
    vidTRAIL_SHADER_DISTORT = 2,
};
// geometryType "flat", "volumetric", "billboards".
enum : uint8_t {
    vidTRAIL_GEOMETRY_FLAT = 0,
    vidTRAIL_GEOMETRY_VOLUMETRIC = 1,
    vidTRAIL_GEOMETRY_BILLBOARDS = 2,
};

// The groups of the record (sub-sections of the same names).
struct vidTRAIL_EMISSIVE {
    float intensity = 1.0f;
    float bloomIntensity = 0.0f;
};
struct vidTRAIL_MAPPING {
    float tcDensityV = 1.0f;
    float tcOffsetV = 0.0f;
};
struct vidTRAIL_DEGRADATION {
    float radStart = 1.0f;
    float radEnd = 0.0f;
    float scaleSize = 1.0f;
};

// The record, in record order. Floats compare as numbers (0 equals -0, a
// NaN equals nothing); the tint (0-1 units) within vidCOLOUR_TOLERANCE.
struct vidPASS_TRAIL_PARAMS {
    uint8_t rgbSrc = vidTRAIL_SRC_TEX;
    uint8_t alphaSrc = vidTRAIL_SRC_TEX;
    uint8_t blendMode = vidTRAIL_BLEND_BLEND;
    vidTRAIL_EMISSIVE emissive;
    int32_t nVertPerInstance = 0;   // instancing.nVertPerInstance
    vidTRAIL_MAPPING mapping;
    vidTRAIL_DEGRADATION degNear;
    vidTRAIL_DEGRADATION degFar = {1.0f, 1.0f, 1.0f};
    float degradationRadius_2 = 0.0f;   // colorFadeoff.degradationRadius_2
    float tint[4] = {};
    uint8_t zTest = 1;
    uint8_t noCull = 0;
    uint8_t particle = 0;
    uint8_t shaderType = vidTRAIL_SHADER_BASE;
    uint8_t geometryType = vidTRAIL_GEOMETRY_FLAT;
    txmTEXTURE_REF tex;
};

// The pass's own defines (0-8; 9-95 empty).
enum : int32_t {
    vidTRAIL_DEF_BASE_SHADER = 0,
    vidTRAIL_DEF_SFX_SHADER = 1,
    vidTRAIL_DEF_DISTORT_SHADER = 2,
    vidTRAIL_DEF_FLAT = 3,
    vidTRAIL_DEF_VOLUMETRIC = 4,
    vidTRAIL_DEF_BILLBOARDS = 5,
    vidTRAIL_DEF_ALPHA_BLEND = 6,
    vidTRAIL_DEF_BLEND_ADD_NO_ALPHA = 7,
    vidTRAIL_DEF_PARTICLE_BUF = 8,
};

// The most vertices of one batch the trail renderer draws.
inline constexpr int32_t vidTRAIL_BATCH_VERTICES = 258;

class vidPASS_TRAIL final : public vidPASS_KIND {
public:
    vidPASS_TRAIL();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Vertex c19, c20, c22, c23 in every block; pixel c37 and, in the main
    // block only, c40; the texture (or the built-in white) on sampler 3. A
    // null instance draws at full opacity.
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
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassTrail();
