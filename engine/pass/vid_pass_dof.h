// vidPASS_DOF: the depth-of-field pass ("dof", index 4) of the scene
// pipeline's post-processing. The sub-pass selector chooses the step: a
// horizontal and a vertical blur ("blur_h", "blur_v"), the blur in both
// directions at once in one step ("blur") and the "merge" that
// mixes the blurred image with the frame by the depth distances, optionally
// blending onto the frame, merging the motion-blur image and applying the
// fading or the blurring vignette.
//
// The blur steps load the radius into vertex c20; the merge loads the
// distances into pixel c40-c41. The scene pipeline binds the depth buffer
// and the images (samplers 3-6) and loads the vignette pairs into pixel c42
// itself (and, for a merge that tone-maps, the exposure into c28).
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"

// pass: the step, by its position in the names of "pass".
enum : uint8_t {
    vidDOF_BLUR_H = 0,
    vidDOF_BLUR_V = 1,
    vidDOF_MERGE = 2,
    vidDOF_BLUR = 3,
};
inline constexpr int32_t vidDOF_SUB_PASS_COUNT = 4;

// The pass's own defines (0-11).
enum : int32_t {
    vidDOF_DEF_PASS_BLUR_H = 0,
    vidDOF_DEF_PASS_BLUR_V = 1,
    vidDOF_DEF_PASS_MERGE = 2,
    vidDOF_DEF_MERGE_BY_BLEND = 3,
    vidDOF_DEF_MERGE_MOTION_BLUR = 4,
    vidDOF_DEF_APPLY_VIGNETTE_FADE = 5,
    vidDOF_DEF_APPLY_VIGNETTE_BLUR = 6,
    vidDOF_DEF_TONE_MAP_FRAME = 7,     // the merge tone-maps the frame it reads
    vidDOF_DEF_BLUR_TEXEL_PAIRS = 8,   // a blur of radius 1 reads its neighbouring taps in filtered pairs
    vidDOF_DEF_DECODE_BLURRED = 9,     // the merge decodes the sRGB blurred image after filtering it
    vidDOF_DEF_PASS_BLUR = 10,
    vidDOF_DEF_ENCODE_SRGB = 11,   // the tone-mapped merge encodes its output itself (sRGB writes off)
};

// Whether a blur step of the radius takes the texel-pair variant: at radius
// 1 its taps lie on neighbouring texel centres, so two of them weigh the
// same as one filtered tap between them. That holds only where the step
// reads a source of its target's size with linear filtering (as the
// quarter-size blur chain does); another source must not take the variant.
inline bool vidDofBlurTakesTexelPairs(float radius) { return radius == 1.0f; }

struct vidPASS_DOF_PARAMS {
    uint8_t pass = vidDOF_BLUR_H;
    float dist_far = 10000.0f;
    float dist_focus = 200.0f;
    float dist_near = -1000.0f;   // carried and compared; no constant takes it
    float range_focus = 0.0f;     // added to the focus distance in the merge
    float blendFactor = 0.8f;
    float radius = 1.0f;           // the blur steps' radius
    float fullscreenBlur = 0.0f;   // the merge's blur over the whole screen
    uint8_t mergeByBlend = 0;
    uint8_t mergeMotionBlur = 0;
    uint8_t applyVignetteFade = 0;
    uint8_t applyVignetteBlur = 0;
    // Set by the scene pipeline alone (never read from or written to a
    // record file): the frame the merge reads is the high-dynamic-range
    // scene, which it tone-maps as the final pass of the high dynamic range
    // would without a bloom (the exposure rows at pixel c28, which that
    // stage loaded), held to 0-1; the final image then needs no tone-mapped
    // copy of the frame. Not with mergeByBlend.
    uint8_t toneMapFrame = 0;
    // Set by the scene pipeline alone, with toneMapFrame: the blurred image
    // holds sRGB values and is bound raw (vidSAMPLER_RAW); the merge
    // filters the stored values and decodes once, where a decoding sampler
    // would decode each of the four texels it filters (on a software
    // rasteriser far slower for an image stretched over the view).
    uint8_t decodeBlurred = 0;
    // Set by the scene pipeline alone, with toneMapFrame on a target that
    // takes sRGB writes: the merge encodes its output itself and draws with
    // sRGB writes off, as the interface drawn after it does, so that the
    // target's state stays the same between them (a rasteriser that batches
    // a target's draws ends a batch where it changes). Its sources are read
    // as before: the frame decoded by its sampler (vidSAMPLER_DECODE), the
    // blurred image raw (decodeBlurred), the depth in float.
    uint8_t encodeOutput = 0;
    // Set by the scene pipeline alone: a blur step's source may be an image
    // at the top left of a larger target, which it then writes at the top
    // left of another target of that size, with copies of the image's
    // first and last three columns and rows past it and at the target's
    // end (which its wrapping taps then read as on a target of the image's
    // size): a pixel past these texture coordinates (the image's right and
    // bottom edges) is drawn as the one `sourceShare` (the image's share of
    // the target, the same each way) before it. At 2 (the default) none is.
    float sourceEnd[2] = {2.0f, 2.0f};
    float sourceShare = 0.0f;
    // Set by the scene pipeline alone: the share of the blurred image's
    // target, from the top left, that the merge stretches over the view
    // (1 x 1: all of it).
    float blurredScale[2] = {1.0f, 1.0f};
};

class vidPASS_DOF final : public vidPASS_SCREEN_KIND {
public:
    vidPASS_DOF();

    // No depth, culling or gamma writes; the merge with mergeByBlend blends
    // premultiplied (7) and keeps the target's alpha, the rest draw opaque.
    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // The blur steps: vertex c20 {radius, sourceEnd, sourceShare}. The merge, with a the
    // smaller of dist_far and dist_focus + range_focus: pixel c40 {dist_far,
    // a, 0, blendFactor}, c41 {1 / (dist_far - a + 0.001), blurredScale.x,
    // fullscreenBlur, blurredScale.y}.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void* CreateParams() const override;
    // "pass" is required (false, the record unchanged, without it); the
    // reader's defaults are 0 and false, not the made record's.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    // Every field exactly.
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassDof();
