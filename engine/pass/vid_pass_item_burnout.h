// vidPASS_ITEM_BURNOUT: the item burnout pass ("item_burnout", index 14,
// variants in the common shader cache). The burn-out of an item in the
// main block: the item's base texture and a burn mask handed to the pixel
// shader with a tiling factor and the values of one of two types, "blend"
// (premultiplied alpha: intensity, fire and burnt widths) or "add"
// (additive: bloom and fire width). The pass feeds no time of its own.
//
// Its record is read from a material's "item_burnout" sub-section (no
// property-text overrides, no texture fallbacks). A draw without an object
// instance, or with one without object data, adds no alpha-reference
// increment.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// type: the blending and which group of values the shader gets.
enum : uint8_t {
    vidBURNOUT_TYPE_BLEND = 0,
    vidBURNOUT_TYPE_ADD = 1,
};

struct vidBURNOUT_BLEND_PARAMS {
    float intensity = 8.0f;
    float deltaFire = 0.1f;
    float deltaBurnt = 0.4f;
};
struct vidBURNOUT_ADD_PARAMS {
    float bloom = 0.8f;
    float deltaFire = 0.2f;
};

// Every field compares exactly (the texture by identity), both groups
// whatever the type. A record whose "type" was never read is of type
// "blend".
struct vidPASS_ITEM_BURNOUT_PARAMS {
    uint8_t type = vidBURNOUT_TYPE_BLEND;
    txmTEXTURE_REF burnMask;
    float uvTiling = 2.0f;
    uint8_t localAnimation = 0;
    vidBURNOUT_BLEND_PARAMS blendParams;
    vidBURNOUT_ADD_PARAMS addParams;
};

// The pass's own defines (0-2; 3-95 empty).
enum : int32_t {
    vidBURNOUT_DEF_TYPE_BLEND = 0,
    vidBURNOUT_DEF_TYPE_ADD = 1,
    vidBURNOUT_DEF_LOCAL_ANIMATION = 2,
};

class vidPASS_ITEM_BURNOUT final : public vidPASS_KIND {
public:
    vidPASS_ITEM_BURNOUT();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // The base texture on sampler 3, the burn mask on 4; pixel c40 the
    // type's values, c38 the alpha-kill reference (the instance's increment
    // plus an alpha-killed base texture's reference, at most 255).
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    // 17: the main block and the object's first mark.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // "type" and "burnMask" are required; missing floats read 0, a missing
    // group as an empty one.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassItemBurnout();
