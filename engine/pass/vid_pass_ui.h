// vidPASS_UI: the pass of the UI layer's batches ("ui", index 32, common
// cache): filled shapes, line strips and bitmaps (images, glyphs of text,
// frames of video). The UI layer builds one record per batch, draws it
// through the render driver's one-off path and releases the record's
// texture uses; records read from parameter scripts take no property-text
// overrides.
//
// A record picks a colour source, a blend mode (mapped onto the driver's
// blend codes; "blend" is the pre-multiplied one, so its pixel shader
// multiplies its colour by its alpha) and a primitive kind; it carries the 2-D vertex transform
// and the texture-coordinate generation as pairs of constant rows, a
// colour transform, the video planes of a YUV frame and the batch's stereo
// depth. A mask batch writes neither colour nor alpha. No UI draw tests or
// writes depth. Constants load only in the main block, with the gamma
// lookup texture bound for every draw.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// colorMode, in name order.
enum : uint8_t {
    vidUI_COLOR_CONSTANT = 0,
    vidUI_COLOR_TEXTURE = 1,
    vidUI_COLOR_TEXT_TEXTURE = 2,
    vidUI_COLOR_GOURAUD = 3,
    vidUI_COLOR_GOURAUD_NO_SEPARATE_ALPHA = 4,
    vidUI_COLOR_GOURAUD_TEXTURE = 5,
    vidUI_COLOR_COUNT = 6,
};
// blendMode, in name order.
enum : uint8_t {
    vidUI_BLEND_OPAQUE = 0,
    vidUI_BLEND_BLEND = 1,
    vidUI_BLEND_ADD = 2,
    vidUI_BLEND_LIGHTEN = 3,
    vidUI_BLEND_DARKEN = 4,
    vidUI_BLEND_SUBTRACT = 5,
    vidUI_BLEND_MUL = 6,
    vidUI_BLEND_INVERT = 7,
    vidUI_BLEND_COUNT = 8,
};
// renderType, in name order.
enum : uint8_t {
    vidUI_RENDER_DIP = 0,
    vidUI_RENDER_BITMAP = 1,
    vidUI_RENDER_LINE = 2,
    vidUI_RENDER_COUNT = 3,
};

// The record, in field order. A parameter script gives the seven
// four-component groups in 0-255 units (read divided by 255); cxformAdd is
// stored in 0-255 units and loaded divided by 255. Each non-null texture
// holds one use; tex4 is released first, tex last.
struct vidPASS_UI_PARAMS {
    uint8_t colorMode = vidUI_COLOR_TEXTURE;
    uint8_t blendMode = vidUI_BLEND_BLEND;
    uint8_t renderType = vidUI_RENDER_DIP;
    txmTEXTURE_REF tex;    // the base texture; a video frame's first plane
    txmTEXTURE_REF tex2;   // the other three planes of a video frame
    txmTEXTURE_REF tex3;
    txmTEXTURE_REF tex4;
    uint8_t convertColors = 1;
    uint8_t yuvToRgb = 0;
    uint8_t yuvToRgbNew = 0;
    float transformMatrixRow1[4] = {};
    float transformMatrixRow2[4] = {};
    float texgenMatrixRow1[4] = {};
    float texgenMatrixRow2[4] = {};
    float colorConst[4] = {};
    float cxformMul[4] = {};
    float cxformAdd[4] = {};
    float stereoDepth = 0.0f;   // 0: none
    uint8_t stencilMask = 0;
};

// The pass's own defines (0-11; 12-95 empty).
enum : int32_t {
    vidUI_SOURCE_CONSTANT_COLOR = 0,
    vidUI_SOURCE_DIFFUSE = 1,
    vidUI_SOURCE_TEXTURE = 2,
    vidUI_SOURCE_DIFFUSE_TEXTURE_MIX = 3,
    vidUI_RENDER_BITMAPS = 4,
    vidUI_CONVERT_RGB_COLORS = 5,
    vidUI_CONVERT_YUV_TO_RGB = 6,
    vidUI_CONVERT_YUV_TO_RGB_NEW = 7,
    vidUI_APPLY_CXFORM = 8,
    vidUI_ALPHA_MOD_TEX = 9,
    vidUI_ALPHA_MOD_SPECULAR = 10,
    // Blend mode "blend": the colour leaves the pixel shader pre-multiplied
    // by its alpha, as the blend code (source + destination x (1 - source
    // alpha)) takes it; the other modes take the colour as it is.
    vidUI_PREMULTIPLY_ALPHA = 11,
};

class vidPASS_UI final : public vidPASS_KIND {
public:
    vidPASS_UI();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // In the main block only: the gamma lookup at sampler 4; vertex c20-21
    // the transform rows; pixel c37 the constant colour, or c40-41 the
    // colour transform; vertex c24 the stereo depth (1 for none) and c8 the
    // published stereo-eye vector (zero for none); for a texture source
    // vertex c22-23 the texgen rows and the texture (else "__white__") at
    // sampler 3; for a new-style YUV frame the planes at samplers 5-7.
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
    // 0.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    // 0.
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // The three enums and the four textures are required, in that order:
    // a missing one answers false, keeping what was read before it. The
    // bools read false when missing.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassUi();
