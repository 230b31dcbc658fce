// vidPASS_SM_MASK: the shadow-map mask pass ("sm_mask", index 25). The scene
// pipeline draws one full-screen quad per shadow-mapped light; the pixel
// shader turns the depth buffer into light space, filters the light's
// shadow map and writes the shadow term into the light's channel of the
// screen mask that the light-buffer pass reads.
//
// Its record, vidPASS_SM_MASK_PARAMS, holds the light kind, six variant
// flags and a borrowed pointer to the light's 17 shadow registers, which
// the caller keeps alive until the draw is issued. The pointer is neither
// read, written nor compared: two records that differ only there are one
// pooled record, so a pooled copy holds the first caller's pointer, and a
// draw hands the pass the caller's own record (the render driver's one-off
// draw does).
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"

// lightType: "dir", "spot", "point".
enum : uint8_t {
    vidSM_MASK_LIGHT_DIR = 0,
    vidSM_MASK_LIGHT_SPOT = 1,
    vidSM_MASK_LIGHT_POINT = 2,
};
// The registers of a light's shadow constants.
inline constexpr int32_t vidSM_MASK_BLOCK_REGISTERS = 17;

struct vidPASS_SM_MASK_PARAMS {
    uint8_t lightType = vidSM_MASK_LIGHT_DIR;
    uint8_t smoothShadow = 0;
    uint8_t simpleFilter = 0;
    uint8_t hwPCF = 0;
    uint8_t bBlendSplits = 0;   // also loads the second split's registers
    uint8_t splitTransition = 0;
    // A point light's six cube faces in one draw from one map holding the
    // faces side by side; also loads the registers bBlendSplits loads.
    uint8_t cubeFaces = 0;
    // Set by the scene pipeline alone (neither read nor written): the term
    // goes to the second colour target, the mask bound there beside the
    // full-size particle buffer so that both are one set of targets; the
    // first output is written too, masked off.
    uint8_t inTarget1 = 0;
    // Borrowed: vidSM_MASK_BLOCK_REGISTERS float4 registers; null loads
    // none of them.
    const float (*constantBlock)[4] = nullptr;
};

// The pass's own defines (0-7), all for the pixel shader.
enum : int32_t {
    vidSM_MASK_SMOOTH_SHADOW = 0,
    vidSM_MASK_SIMPLE_FILTER = 1,
    vidSM_MASK_HW_PCF = 2,
    vidSM_MASK_SPLIT_TRANSITION = 3,
    vidSM_MASK_BLEND_SPLITS = 4,
    vidSM_MASK_LTYPE_DIR = 5,
    vidSM_MASK_CUBE_FACES = 6,
    vidSM_MASK_IN_TARGET1 = 7,
};

class vidPASS_SM_MASK final : public vidPASS_SCREEN_KIND {
public:
    vidPASS_SM_MASK();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // The block's registers, its pixel transform (block registers 4-7)
    // also to vertex c8-c11, then on hardware of vendor 1 the stereo
    // texture at sampler 5 and the stereo vector in pixel c57.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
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
vidPASS* vidGetPassSmMask();
