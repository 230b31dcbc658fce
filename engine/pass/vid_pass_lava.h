// vidPASS_LAVA: the lava pass ("lava", index 17). Glowing lava pools: a
// surface texture mixed with a noise texture that the game time animates,
// made emissive, with an optional glow along the edges where the lava
// meets the ground (from the scene depth), drawn opaque or additively in
// the main block.
//
// Its record, vidPASS_LAVA_PARAMS, is read from a material's "lava"
// sub-section; the record's slots, key, streams, binds and constants are in
// vid_pass_lava.cpp.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// blend_mode.
enum : uint8_t {
    vidLAVA_BLEND_OPAQUE = 0,
    vidLAVA_BLEND_ADDITIVE = 1,
};
inline constexpr int32_t vidLAVA_BLEND_COUNT = 2;

struct vidLAVA_NOISE {
    txmTEXTURE_REF tex;
    float tile = 10.5f;
    float scale = 20.0f;
    float speed = 0.5f;   // per second of game time
};
struct vidLAVA_SURFACE {
    txmTEXTURE_REF tex;
    float intensity = 20.0f;
    float tile = 4.2f;
};
struct vidLAVA_EDGE_GLOW {
    float depth = 4.0f;   // the depth range over which the edge glows
};

// The blend mode, which a material always gives, starts at 0 (opaque) so
// that a record whose read stopped early is still defined.
struct vidPASS_LAVA_PARAMS {
    vidLAVA_NOISE noise;
    vidLAVA_SURFACE surface;
    uint8_t edge_glow_enabled = 1;
    vidLAVA_EDGE_GLOW edge_glow_params;
    float emissive = 10.0f;
    uint8_t blend_mode = vidLAVA_BLEND_OPAQUE;
};

// The pass's own defines (0-2).
enum : int32_t {
    vidLAVA_DEF_EDGE_GLOW = 0,
    vidLAVA_DEF_BLEND_ADD = 1,
    vidLAVA_DEF_DISABLE_HDR_FOG_SSAO = 2,   // "PS3", without the second object mark
};

class vidPASS_LAVA final : public vidPASS_KIND {
public:
    vidPASS_LAVA();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Pixel c41-c42 in one call (noise, its time offset, tiling; emissive
    // times the instance's opacity, the edge depth's inverse, the surface
    // intensity), the noise texture (or the object's base texture, or
    // "__white__") at sampler 3, the scene depth at 4, the surface (or
    // "__white__") at 5.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    // 33 (the second object mark) with edge glow or an additive blend,
    // else 1.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // Missing floats read 0 and bools false; both "tex" keys and
    // "blend_mode" are required, a texture name that gives none is retried
    // as the base name itself. The property text is not read.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassLava();
