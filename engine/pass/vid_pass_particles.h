// vidPASS_PARTICLES: the particles pass ("particles", index 20, variants in
// the common cache). One record field, `pass`, picks the job of a draw:
// "particle" draws the effect system's particles into the particle buffer;
// "compress_fp16", "detect_edges" and "merge" are the scene pipeline's
// screen quads that compress that buffer, mark its edges and merge it over
// the back buffer. Both callers build their records in code and draw them
// through the render driver's one-off draw.
//
// The pass loads no constants: SetConstants binds the textures of the
// sub-pass; the particle drawing sets the emitters' registers itself. It holds no state besides its tables: any thread
// may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// The pass's samplers: the image under the particles, the particle buffer,
// the particle edges and the scene depth.
inline constexpr uint32_t vidPARTICLES_SAMPLER_BACK_BUFFER = 3;
inline constexpr uint32_t vidPARTICLES_SAMPLER_PART_BUFFER = 4;
inline constexpr uint32_t vidPARTICLES_SAMPLER_PART_EDGES = 5;
inline constexpr uint32_t vidPARTICLES_SAMPLER_DEPTH = 6;

// The vertex registers of "particle": the constants of the nine emitters
// of a batch, 19 registers each (the effect system's
// partEMITTER_CONSTANTS).
inline constexpr int32_t vidPARTICLES_VC_EMITTERS = 40;
inline constexpr int32_t vidPARTICLES_VC_EMITTERS_COUNT = 9 * 19;

// pass: "particle", "compress_fp16", "detect_edges", "merge".
enum : uint8_t {
    vidPARTICLES_PASS_PARTICLE = 0,
    vidPARTICLES_PASS_COMPRESS_FP16 = 1,
    vidPARTICLES_PASS_DETECT_EDGES = 2,
    vidPARTICLES_PASS_MERGE = 3,
};

// The record, in record order; each non-null texture holds one use. In
// "particle" texBackBuffer is the particles' texture (the sampler of the
// image under them) and texDepth the scene depth of soft particles; `add`
// adds the particles' light over what lies behind them, covering nothing.
struct vidPASS_PARTICLES_PARAMS {
    uint8_t pass = vidPARTICLES_PASS_PARTICLE;
    uint8_t soft = 0;
    uint8_t blurEdges = 0;
    uint8_t akill = 0;
    uint8_t aclip = 0;
    uint8_t distortion = 0;
    uint8_t hdr = 0;
    uint8_t palette = 0;
    uint8_t add = 0;
    // "merge" blends the buffer over the bound target itself (colour "one,
    // inverse source alpha", the target's alpha kept) instead of reading
    // the back buffer and writing the other buffer of the pair.
    uint8_t inPlace = 0;
    txmTEXTURE_REF texPartBuffer;
    txmTEXTURE_REF texPartEdges;
    txmTEXTURE_REF texDepth;
    txmTEXTURE_REF texBackBuffer;
};

// The pass's own defines (0-12; 13-95 empty).
enum : int32_t {
    vidPARTICLES_DEF_PASS_PARTICLE = 0,
    vidPARTICLES_DEF_DISTORTION = 1,
    vidPARTICLES_DEF_AKILL = 2,
    vidPARTICLES_DEF_PALETTE = 3,
    vidPARTICLES_DEF_ACLIP = 4,
    vidPARTICLES_DEF_SOFT = 5,
    vidPARTICLES_DEF_HDR = 6,
    vidPARTICLES_DEF_PASS_COMPRESS_FP16 = 7,
    vidPARTICLES_DEF_PASS_DETECT_EDGES = 8,
    vidPARTICLES_DEF_PASS_MERGE = 9,
    vidPARTICLES_DEF_BLUR_EDGES = 10,
    vidPARTICLES_DEF_ADD = 11,
    vidPARTICLES_DEF_MERGE_IN_PLACE = 12,
};

class vidPASS_PARTICLES final : public vidPASS_KIND {
public:
    vidPASS_PARTICLES();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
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
vidPASS* vidGetPassParticles();
