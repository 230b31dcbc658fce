// vidPASS_DISTORT: the distortion-offset pass ("distort", index 3, variants
// in the level's shader cache). Distorting objects drawn into the
// screen-distortion buffer, only in the distortion-offset block: the
// record's normal map gives the offsets, scaled by the record and the
// object's opacity and faded with distance; the screen-distortion
// post-process later shifts the frame by the buffer.
//
// Its record is read from a material's "distort" sub-section (no
// property-text overrides). A draw without an object instance, or with one
// without object data, counts the opacity as 1.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// The record, in record order. Floats compare exactly, the texture by
// identity.
struct vidPASS_DISTORT_PARAMS {
    float fadeDist = 10.0f;          // the fade's distance; the shader gets its reciprocal
    float scale = 1.0f;              // the offsets' strength
    uint8_t maskOffDistortion = 0;   // the masking variant: source alpha written
    txmTEXTURE_REF texNM;            // the offsets' normal map
};

// The pass's own defines (0-2; 3-95 empty). 0 is registered for the
// sources but set by no rule.
enum : int32_t {
    vidDISTORT_DEF_UNCOMPRESSED_NM = 0,
    vidDISTORT_DEF_SCALE_CONST_MUL_VC_ALPHA = 1,
    vidDISTORT_DEF_MASK_OFF = 2,
};

// The shortest fade distance loaded: its reciprocal is at most 1000.
inline constexpr float vidDISTORT_MIN_FADE = 0.001f;

class vidPASS_DISTORT final : public vidPASS_KIND {
public:
    vidPASS_DISTORT();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Vertex c20 = {opacity x scale, 1 / fade distance (at least
    // vidDISTORT_MIN_FADE), 0, 0}; the normal map on sampler 3.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    // 8: the distortion-offset block only.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // A missing float or bool reads 0 or false; "texNM" naming nothing
    // falls back on the base name with "_nm".
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassDistort();
