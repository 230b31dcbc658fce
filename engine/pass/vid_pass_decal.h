// vidPASS_DECAL: the decal pass ("decal", index 1, variants in the common
// cache): textured patches laid over scene surfaces, lit by the light
// buffer and optionally by the ambient light data of the surface they lie
// on, with parallax from a height map, a cube-map reflection and a glow.
//
// The decal system fills one record per decal batch and draws it through
// the render driver's one-off draw; a record can also come from a
// material's parameter script. vid_pass_decal_params.cpp holds the
// record's slots, vid_pass_decal_key.cpp the define table, key, state,
// streams and constants.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

struct m3dLIGHT_DATA;

// blendMode: "blend", "add", "opaque", "mul".
enum : uint8_t {
    vidDECAL_BLEND_BLEND = 0,
    vidDECAL_BLEND_ADD = 1,
    vidDECAL_BLEND_OPAQUE = 2,
    vidDECAL_BLEND_MUL = 3,
};

// The record. The six textures each hold one use; lightData is borrowed
// (it must outlive the draws of the record), never read, written or
// compared: two records differing only in it intern as one, so a draw
// reads it from the caller's own record (the render driver's one-off
// draw does).
struct vidPASS_DECAL_PARAMS {
    txmTEXTURE_REF dif;
    txmTEXTURE_REF base;   // "MAK" turns on alpha kill from it
    txmTEXTURE_REF nm;
    txmTEXTURE_REF detnm;
    txmTEXTURE_REF hm;   // parallax height map
    txmTEXTURE_REF cube;
    float squaredDistToCam = 0.0f;   // parallax only below 100
    uint8_t blendMode = vidDECAL_BLEND_BLEND;
    float glowIntensity = 0.0f;   // glowing above 0.001
    const m3dLIGHT_DATA* lightData = nullptr;
};

// The pass's own defines (0-7; 8-95 empty).
enum : int32_t {
    vidDECAL_DEF_PARALLAX_BASIC = 0,
    vidDECAL_DEF_AKILL_BASE = 1,
    vidDECAL_DEF_REFLECTION = 2,
    vidDECAL_DEF_USE_LIGHTSET = 3,
    vidDECAL_DEF_IS_GLOWING = 4,
    vidDECAL_DEF_BLEND_ADD = 5,
    vidDECAL_DEF_BLEND_MUL = 6,
    vidDECAL_DEF_ALPHA_BLEND = 7,
};

class vidPASS_DECAL final : public vidPASS_KIND {
public:
    vidPASS_DECAL();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Main block: the textures, c40 with parallax ({0, the larger side of
    // dif (0 without dif), 0, 0}), c41, c47-c53 with light data; depth
    // block: dif and base; every block: the light buffer on 0 and 9.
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
vidPASS* vidGetPassDecal();
