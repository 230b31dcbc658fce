// vidPASS_RADIAL_BLUR: the radial-blur pass ("radial_blur", index 21), a
// zoom blur toward a point of the screen, optionally tinted, in two steps:
// "prepare" builds the blurred image in a target of its own, "overlay" lays
// it over the frame with alpha blending.
//
// The pass loads the centre and strength (pixel c40) and the tint with its
// weight (pixel c41) and binds the step's source image (sampler 3). The
// tint is kept as the script gives it, in 0-255.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// pass: the step, by its position in the names of "pass".
enum : uint8_t {
    vidRADIAL_BLUR_PREPARE = 0,
    vidRADIAL_BLUR_OVERLAY = 1,
};
inline constexpr int32_t vidRADIAL_BLUR_SUB_PASS_COUNT = 2;

// The pass's own defines (0-2), all for the pixel shader.
enum : int32_t {
    vidRADIAL_BLUR_DEF_PASS_PREPARE = 0,
    vidRADIAL_BLUR_DEF_PASS_OVERLAY = 1,
    vidRADIAL_BLUR_DEF_TINT = 2,
};

struct vidPASS_RADIAL_BLUR_PARAMS {
    uint8_t pass = vidRADIAL_BLUR_PREPARE;
    float center_x = 0.5f;          // 0 left to 1 right
    float center_y = 0.5f;          // 0 top to 1 bottom
    float scale = 0.5f;             // the blur's strength
    txmTEXTURE_REF tex_lowres_4x;   // the step's source image
    float tintColor[4] = {};        // red, green, blue, alpha in 0-255 (alpha unused)
    float tintIntensity = 1.0f;     // 0 or less: no tint (the reader's default is 0)
};

class vidPASS_RADIAL_BLUR final : public vidPASS_SCREEN_KIND {
public:
    vidPASS_RADIAL_BLUR();

    // No depth, culling or gamma writes; alpha blending (3), the target's
    // alpha kept.
    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Pixel c40 {center_x, center_y, scale, 0}; the source at sampler 3;
    // pixel c41 {r, g, b, w}: the tint over 255 times the intensity, and w
    // ten times (its mean distance from white less 0.001), limited to 0-0.4.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void* CreateParams() const override;
    // "pass" and "tex_lowres_4x" are required (false at once, keeping what
    // was read before); the floats default to 0, the tint to zero.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    // The tint within 1e-6, the rest exactly, the texture by identity.
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassRadialBlur();
