// vidPASS_RAIN: the rain pass ("rain", index 22). Falling rain drops, whose
// geometry the rain effect supplies and draws itself: blended, their look
// from a normal map, tinted, optionally lit by the light buffer, reflecting
// a cube map, and also drawn into the distortion-offset block so that each
// drop refracts the scene behind it. The effect points the pooled record's
// normal map at its own texture before it draws.
//
// Its record, vidPASS_RAIN_PARAMS, is read from a material's "rain"
// sub-section; the record's slots, key, streams, binds and constants are in
// vid_pass_rain.cpp.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

struct vidRAIN_COLOR {
    float intensity = 5.0f;
    float tint[4] = {};   // read as 0-255 components, stored divided by 255
};
struct vidRAIN_DISTORTION {
    float strength = 1.0f;
    float fade = 0.1f;
};

// Colours compare within vidCOLOUR_TOLERANCE, floats exactly.
struct vidPASS_RAIN_PARAMS {
    vidRAIN_COLOR color;
    vidRAIN_DISTORTION distortion;
    uint8_t applyLighting = 0;
    txmTEXTURE_REF texNM;
    txmTEXTURE_REF refCube;
};

// The pass's own define.
enum : int32_t {
    vidRAIN_APPLY_LIGHTING = 0,
};

class vidPASS_RAIN final : public vidPASS_KIND {
public:
    vidPASS_RAIN();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Every block: vertex c18 the instance's object colour ({1, 1, 1, 1}
    // without one) and the normal map at sampler 3. The main block also
    // the cube map, pixel c40 and vertex c20 (the tint) and the light
    // buffer; the distortion-offset block vertex c21 (strength, inverse
    // fade).
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    // 57: the main and distortion-offset blocks and both object marks.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // Missing floats read 0 and bools false; "texNM" and "refCube" are
    // required, a cube-map name that gives none is retried as the base
    // name with "_cube". The property text is not read.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassRain();
