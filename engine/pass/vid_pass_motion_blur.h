// vidPASS_MOTION_BLUR: the camera motion-blur pass ("motion_blur", index
// 19), two steps at low resolution: "lowres_prepare" builds the image the
// blur reads, "lowres_blur" blurs along the camera's motion (with a debug
// view, "visualise").
//
// The pass loads and binds nothing: the scene pipeline binds the frame, the
// normal and scene buffers (samplers 3-4) and loads the camera's motion
// values into pixel c40-c42 before each draw; "lowres_blur" is drawn with
// the pipeline's own quad (stream word 0xC030).
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"

// pass: the step, by its position in the names of "pass".
enum : uint8_t {
    vidMOTION_BLUR_LOWRES_PREPARE = 0,
    vidMOTION_BLUR_LOWRES_BLUR = 1,
};
inline constexpr int32_t vidMOTION_BLUR_SUB_PASS_COUNT = 2;

// The pass's own defines (0-2).
enum : int32_t {
    vidMOTION_BLUR_DEF_LOWRES_PREPARE = 0,
    vidMOTION_BLUR_DEF_LOWRES_BLUR = 1,
    vidMOTION_BLUR_DEF_VISUALISE = 2,
};

struct vidPASS_MOTION_BLUR_PARAMS {
    uint8_t pass = vidMOTION_BLUR_LOWRES_PREPARE;
    uint8_t visualise = 0;   // the blur step's debug view
};

class vidPASS_MOTION_BLUR final : public vidPASS_SCREEN_KIND {
public:
    vidPASS_MOTION_BLUR();

    // No depth, culling or gamma writes; opaque.
    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Nothing (each of the three): the pipeline loads and binds.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    // Positions; the second word 0xC030 for "lowres_blur", else 0x10.
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void* CreateParams() const override;
    // "pass" is required (false, the record unchanged, without it).
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassMotionBlur();
