// vidPASS_GRASS: the grass pass ("grass", index 11). The instanced grass
// patches of the scene environment in the main, depth and shadow-map
// blocks: the vertex shader bends the blades by wind or by gravity (or
// treats the patch as a volume) from the patch's rows, which the grass
// system supplies (grs_system.h); the pixel shader lights the grass from
// the light buffer and may apply the ambient-occlusion term.
//
// The pass registers no object-space, skinning or billboard defines
// (164-168, 173, 174) of the common block; its key takes the platform,
// stream, block and alpha-kill rules only.
//
// The object's base texture is "alpha-killed" when it exists and its
// description's usage has "MAK"; its "akill_ref" is then the reference.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"

// One byte each; the grass system builds a record per patch.
struct vidPASS_GRASS_PARAMS {
    uint8_t isAffectedByGravity = 0;
    uint8_t isAffectedByWind = 0;
    uint8_t isVolume = 0;
    uint8_t isDoubleSided = 0;
    uint8_t isApplySSAO = 1;
};

// The pass's own defines (0-4).
enum : int32_t {
    vidGRASS_IS_AFFECTED_BY_GRAVITY = 0,   // gravity, not a volume
    vidGRASS_IS_AFFECTED_BY_WIND = 1,      // wind, neither gravity nor a volume
    vidGRASS_IS_VOLUME = 2,
    vidGRASS_APPLY_SSAO = 3,     // main block only
    vidGRASS_WRITE_NORMAL = 4,   // the depth block: the normal, the view depth beside it
};

// The most patch rows a draw loads: vertex c20 up to c255.
inline constexpr int32_t vidGRASS_MAX_PATCH_ROWS = 236;

class vidPASS_GRASS final : public vidPASS_KIND {
public:
    vidPASS_GRASS();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // The base texture (or "__white__") at sampler 3 in the main block or
    // when alpha-killed, the light buffer at samplers 0 and 5 in the main
    // block; for an instance with patch rows (grs_system.h), its rows from
    // c20 on (at most vidGRASS_MAX_PATCH_ROWS) and vertex c19 = {instance
    // count, 0, 0, 0}. Without an instance or rows no register is loaded.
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
    // The five booleans, each false when missing (so "isApplySSAO" reads
    // false where a fresh record holds true); the property text and the
    // base name are not read.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassGrass();
