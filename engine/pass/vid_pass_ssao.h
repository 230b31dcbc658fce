// vidPASS_SSAO: the screen-space ambient-occlusion pass ("ssao", index 27),
// two steps: "mask" draws the occlusion into the mask target from the depth
// buffer, a noise texture and, optionally, a normal buffer; "apply" turns
// the mask into the term the scene uses, scaled by the video settings'
// amount and ambient.
//
// The mask step loads the noise tiling and half texel of the mask target
// (vertex c20), its fixed terms (pixel c41) and, from the view the scene
// publishes before the mask draw (gsSSAO_VIEW, engine/env/services), the
// view matrix's first three rows (pixel c42-c44) and the field-of-view
// terms (vertex c21, pixel c45). The apply step loads the half texel
// (vertex c20) and the settings' terms (pixel c41). A term divided by a
// zero size or tangent (a null noise texture, a record without a size)
// loads 0.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// pass: the step, by its position in the names of "pass".
enum : uint8_t {
    vidSSAO_MASK = 0,
    vidSSAO_APPLY = 1,
};
inline constexpr int32_t vidSSAO_SUB_PASS_COUNT = 2;

// The pass's own defines (0-2).
enum : int32_t {
    vidSSAO_DEF_USE_NORMALS = 0,
    vidSSAO_DEF_MASK = 1,
    vidSSAO_DEF_APPLY = 2,
};

struct vidPASS_SSAO_PARAMS {
    uint8_t pass = vidSSAO_MASK;
    uint8_t useNormals = 0;   // the mask step reads texNormals
    float viewSx = 0.0f;      // the mask target's size in pixels
    float viewSy = 0.0f;
    txmTEXTURE_REF texFramebuf;
    txmTEXTURE_REF texDepth;
    txmTEXTURE_REF texMask;      // the apply step's mask
    txmTEXTURE_REF texNoise;     // the mask step's noise
    txmTEXTURE_REF texNormals;   // the mask step's normal buffer
};

class vidPASS_SSAO final : public vidPASS_SCREEN_KIND {
public:
    vidPASS_SSAO();

    // No depth or culling; opaque.
    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Point-filtered binds: the mask step texDepth, texNoise, texNormals
    // (only with useNormals) and texFramebuf at samplers 3-6; the apply step
    // texMask, texDepth and texFramebuf at 3-5. Then the registers of the
    // file comment; another step value loads and binds nothing.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    // 1: the pass draws in the main block.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    void* CreateParams() const override;
    // In order: "pass", "useNormals", the sizes (default 0), the five
    // textures. A missing text key answers false at once, keeping what was
    // read before it.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    // Every field exactly, textures by identity.
    int32_t CompareParams(const void* a, const void* b) const override;
    // The five textures in field order; null ones skipped.
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassSsao();
