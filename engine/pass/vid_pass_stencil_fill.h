// vidPASS_STENCIL_FILL: the stencil-fill pass ("stencil_fill", index 28):
// geometry that only marks the stencil buffer. It writes neither colour
// nor depth and tests depth; the caller sets the stencil test and
// operations itself through the driver interface (the shadow-map mask
// stage draws a light's volume or a screen quad with it).
//
// Its one-byte record means nothing: every record compares equal to every
// other, so all stencil-fill draws share one pooled record. The pass loads
// no constants.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"

// The record: one byte without meaning (zero when made).
struct vidPASS_STENCIL_FILL_PARAMS {
    uint8_t unused = 0;
};

class vidPASS_STENCIL_FILL final : public vidPASS_KIND {
public:
    vidPASS_STENCIL_FILL();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Nothing (each of the three).
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    // 0: the pass draws no object.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    // Positions only.
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // True without reading or writing the section.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    // Nothing: the byte means nothing.
    void CopyParams(void* destination, const void* source) const override;
    // Always equal.
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassStencilFill();
