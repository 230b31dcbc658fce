// vidPASS_FILL: the screen-fill pass ("fill", index 6): full-screen quads
// for the small jobs around the main render. Its record's `pass` chooses
// the job: filling a target with a constant colour, converting the final
// image to gamma space (optionally with bicubic upsampling), resolving and
// remapping multisampled targets, downsampling the depth buffer (minimum
// or maximum depth, optionally with normals), and writing, converting or
// restoring depth. Callers build its records on their own (CreateParams'
// defaults, then the fields they need) and draw them through the render
// driver's one-off draw.
//
// The record reads from a parameter-script section without property-text
// overrides (vid_pass_fill_params.cpp); the key, render state, streams and
// constants are vid_pass_fill.cpp's.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// The jobs of `pass`, in name order; the define of job n is own define n
// (none for "fill").
enum : uint8_t {
    vidFILL_GAMMA = 0,
    vidFILL_GAMMA_BICUBIC0 = 1,
    vidFILL_GAMMA_BICUBIC1 = 2,
    vidFILL_MSAA_RESOLVE = 3,
    vidFILL_MSAA_REMAP = 4,
    vidFILL_MSAA_RESOLVE_AND_REMAP = 5,
    vidFILL_DEPTH_DOWNSAMPLE = 6,
    vidFILL_FILL = 7,
    vidFILL_FILL_MAX_Z = 8,
    vidFILL_FILL_CONV_Z = 9,
    vidFILL_RESTORE_HIGH_Z = 10,
    vidFILL_JOB_COUNT = 11,
};
// xenonMSAAResolveType: "one_x", "two_x", "four_x"; the depth choices of
// xenonMSAAResolveFlags and depthDownsampleFlags: "min_depth", "max_depth".
enum : uint8_t {
    vidFILL_RESOLVE_ONE_X = 0,
    vidFILL_RESOLVE_TWO_X = 1,
    vidFILL_RESOLVE_FOUR_X = 2,
    vidFILL_MIN_DEPTH = 0,
    vidFILL_MAX_DEPTH = 1,
};
// The texture references, in field order.
enum : int32_t {
    vidFILL_TEX_COLOR = 0,
    vidFILL_TEX_COLOR1 = 1,
    vidFILL_TEX_DEPTH = 2,
    vidFILL_TEX_DEPTH1 = 3,   // kept with the record (the resolve's per-sample sources); not bound
    vidFILL_TEX_DEPTH2 = 4,   // likewise
    vidFILL_TEX_DEPTH3 = 5,   // likewise
    vidFILL_TEX_GAMMA = 6,
    vidFILL_TEX_BICUBIC_LOOKUP = 7,   // kept with the record; not bound
    vidFILL_TEX_COUNT = 8,
};

// The record, in field order; CreateParams gives every field zero, false or
// null. colorConst is the text's 0-255 components divided by 255; each
// non-null texture holds one use.
struct vidPASS_FILL_PARAMS {
    uint8_t pass = vidFILL_GAMMA;
    uint8_t writeColor = 0;
    float colorConst[4] = {};
    uint8_t writeDepth = 0;
    uint8_t xenonMSAAResolveType = vidFILL_RESOLVE_ONE_X;
    uint8_t xenonMSAAResolveFlags = vidFILL_MIN_DEPTH;
    uint8_t depthDownsampleFlags = vidFILL_MIN_DEPTH;
    uint8_t depthDownsampleNormals = 0;
    txmTEXTURE_REF tex[vidFILL_TEX_COUNT];
};

// The pass's own defines beside the jobs' 0-10 (7, 18 and 20-95 empty).
enum : int32_t {
    vidFILL_WRITE_COLOR = 11,
    vidFILL_WRITE_DEPTH = 12,
    vidFILL_MSAA_RESOLVE_MIN_DEPTH = 13,
    vidFILL_MSAA_RESOLVE_MAX_DEPTH = 14,
    vidFILL_MSAA_RESOLVE_TWO_X = 15,
    vidFILL_MSAA_RESOLVE_FOUR_X = 16,
    vidFILL_DEPTH_DOWNSAMPLE_MIN_DEPTH = 17,
    vidFILL_DEPTH_DOWNSAMPLE_NORMALS = 19,
};

class vidPASS_FILL final : public vidPASS_KIND {
public:
    vidPASS_FILL();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // The job's textures (sampling flags 7, stamped) and its pixel constant:
    // c40 the colour for the gamma jobs, c37 for "fill".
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
    // 0: the pass draws no object.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    // Positions and the first texture-coordinate set.
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // "pass", then the fields in order; "pass", the three enums and the
    // eight texture keys are required. No overrides; the base name is
    // not used.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassFill();
