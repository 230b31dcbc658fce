// vidPASS_BASE: the plain textured pass ("base", index 0): one texture,
// multiplied or added with the vertex colour, tinted by a constant colour,
// with a free choice of blending, depth and culling. Materials use it for
// simple unlit surfaces (a "base" sub-section of a material's "shaders"
// section); the scene pipeline, the post-processing and the UI draw
// textured screen quads with records of their own.
//
// Its record, vidPASS_BASE_PARAMS, reads with property-text overrides
// under "vid.sdr.base."; the material's base-texture name is not used. The
// object record's base texture takes part: "MAK" turns alpha kill on, "MT"
// (translucent) blends an otherwise opaque record and stops its depth
// writes. Constants load only in the main block.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// rgbSrc: "tex", "tex_mul_vert"; alphaSrc also "tex_add_vert".
enum : uint8_t {
    vidBASE_SRC_TEX = 0,
    vidBASE_SRC_TEX_MUL_VERT = 1,
    vidBASE_SRC_TEX_ADD_VERT = 2,
};
// blendMode, in name order.
enum : uint8_t {
    vidBASE_BLEND_NONE = 0,
    vidBASE_BLEND_BLEND = 1,
    vidBASE_BLEND_ADD = 2,
    vidBASE_BLEND_ADD_NO_ALPHA = 3,
    vidBASE_BLEND_LIGHTEN = 4,
    vidBASE_BLEND_DARKEN = 5,
    vidBASE_BLEND_SUBTRACT = 6,
    vidBASE_BLEND_MUL = 7,
    vidBASE_BLEND_INVERT = 8,
    vidBASE_BLEND_PREMUL_A = 9,
    vidBASE_BLEND_COUNT = 10,
};
// blendModeAlpha: "none", "add".
enum : uint8_t {
    vidBASE_ALPHA_BLEND_NONE = 0,
    vidBASE_ALPHA_BLEND_ADD = 1,
};

// The record, in field order. colorConst is the text's 0-255 components
// divided by 255; a non-null tex holds one use.
struct vidPASS_BASE_PARAMS {
    uint8_t rgbSrc = vidBASE_SRC_TEX;
    uint8_t alphaSrc = vidBASE_SRC_TEX;
    float colorConst[4] = {};
    uint8_t blendMode = vidBASE_BLEND_NONE;
    uint8_t blendModeAlpha = vidBASE_ALPHA_BLEND_NONE;
    uint8_t zWrite = 1;
    uint8_t zTest = 1;
    uint8_t noCull = 0;
    uint8_t outputHDR = 0;
    uint8_t disableGamma = 0;
    txmTEXTURE_REF tex;
};

// The pass's own defines (0-3; 4-95 empty).
enum : int32_t {
    vidBASE_RGB_MUL_VERTEX = 0,
    vidBASE_ALPHA_MUL_VERTEX = 1,
    vidBASE_ALPHA_ADD_VERTEX = 2,
    vidBASE_OUTPUT_HDR = 3,
};

class vidPASS_BASE final : public vidPASS_KIND {
public:
    vidPASS_BASE();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // In the main block only: pixel c37 the constant colour (with an
    // instance, its opacity scales the colour of "add" and the alpha of
    // "blend"), and the texture (the record's, else the object's base
    // texture, else the built-in white) at sampler 3.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    // SetConstants.
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    // Nothing.
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // The four enums and "tex" are required; the five bools read false
    // when missing (unlike CreateParams, which has both depth switches on).
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassBase();
