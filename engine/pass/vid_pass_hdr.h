// vidPASS_HDR: the pass of the high-dynamic-range stage's full-screen steps
// ("hdr", index 12). One field, the sub-pass selector, chooses the step:
// copies, the luminance chain that shrinks the image 256 to 64 to 16 to 4
// to 1 (optionally keeping the maximum), the histogram and occlusion-query
// draws over the luminance, the bloom steps, two debug views and the glue
// step that puts the final image together with desaturation, tint, gamma
// and thermal vision.
//
// Only the glue step takes values from its record; for the other steps the
// scene pipeline binds the textures and loads its own registers (its ABI
// marks them: the step's input at sampler 3, the bloom at sampler 4, the
// exposure in pixel c28-c30). The pass
// binds no texture and loads pixel c46-c49 on every draw (c45 too when the
// record applies its gamma); c48 pulses with the game time.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"

// pass: the sub-pass, by its position in the names of "pass".
enum : uint8_t {
    vidHDR_COPY = 0,
    vidHDR_COPY_LUM = 1,
    vidHDR_MAKE_BLOOM = 2,
    vidHDR_ADD_BLOOMS = 3,
    vidHDR_ADD_BLOOMS_BLEND = 4,
    vidHDR_BLUR5_H = 5,
    vidHDR_BLUR5_V = 6,
    vidHDR_BLUR7_H = 7,
    vidHDR_BLUR7_V = 8,
    vidHDR_STREAK = 9,
    vidHDR_DOWNSAMPLE_256_64 = 10,
    vidHDR_DOWNSAMPLE_64_16 = 11,
    vidHDR_DOWNSAMPLE_16_4 = 12,
    vidHDR_DOWNSAMPLE_4_1 = 13,
    vidHDR_DOWNSAMPLE_256_64_CALC_MAX = 14,
    vidHDR_DOWNSAMPLE_64_16_CALC_MAX = 15,
    vidHDR_DOWNSAMPLE_16_4_CALC_MAX = 16,
    vidHDR_DOWNSAMPLE_4_1_CALC_MAX = 17,
    vidHDR_HISTOGRAM = 18,
    vidHDR_LUM_OCC_QUERY = 19,
    vidHDR_SHOW_BLUE_SHIFT = 20,
    vidHDR_SHOW_WHITE_POINT = 21,
    vidHDR_GLUE_FLARES = 22,
};
inline constexpr int32_t vidHDR_SUB_PASS_COUNT = 23;

// The pass's own defines (0-28; 4 is empty).
enum : int32_t {
    vidHDR_DEF_COPY = 0,
    vidHDR_DEF_COPY_LUM = 1,
    vidHDR_DEF_MAKE_BLOOM = 2,
    vidHDR_DEF_ADD_BLOOMS = 3,
    vidHDR_DEF_BLUR5_H = 5,
    vidHDR_DEF_STREAK = 9,
    vidHDR_DEF_DOWNSAMPLE_256_64 = 10,
    vidHDR_DEF_DOWNSAMPLE_4_1 = 13,
    vidHDR_DEF_DOWNSAMPLE_CALC_MAX = 14,
    vidHDR_DEF_HISTOGRAM = 15,
    vidHDR_DEF_LUM_OCC_QUERY = 16,
    vidHDR_DEF_SHOW_BLUE_SHIFT = 17,
    vidHDR_DEF_SHOW_WHITE_POINT = 18,
    vidHDR_DEF_GLUE_FLARES = 19,
    vidHDR_DEF_DESATURATE_BB = 20,
    vidHDR_DEF_APPLY_GAMMA_RGB = 21,
    vidHDR_DEF_POST_THERMOVISION = 22,
    vidHDR_DEF_SMOOTH_EDGES = 23,        // the glue step smooths the scene's edges as it reads it
    vidHDR_DEF_SMOOTH_EDGES_FXAA = 24,   // with the FXAA taps, else the plain filter
    vidHDR_DEF_COPY_HALF_CELLS = 25,     // the copy reads its source as a half-size image of it
    vidHDR_DEF_BLACK_BLOOM = 26,         // the glue step adds no bloom (it would be black)
    vidHDR_DEF_COPY_QUARTER_BOX = 27,    // the copy averages 4 x 4 texels of its source into each pixel
    vidHDR_DEF_DOWNSAMPLE_WIDE = 28,     // 256_64 averages 32 texels of a row, 16_4 a band of 256 x 8
};

// smoothEdges: the edge smoothing the glue step applies to the scene it
// reads (the edge-smoothing pass's methods, tvx_edge.fxh).
enum : uint8_t {
    vidHDR_EDGES_NONE = 0,
    vidHDR_EDGES_FILTER = 1,
    vidHDR_EDGES_FXAA = 2,
};

// Colours hold the script's 0-255 components divided by 255.
struct vidPASS_HDR_PARAMS {
    uint8_t pass = vidHDR_COPY;
    float color_correction[4] = {};   // carried, compared, read and written; no constant takes it
    float gamma_rgb[4] = {};          // the glue step's gamma of red, green and blue
    uint8_t applyGammaRGB = 0;
    float desatFactor = 0.0f;
    float desatTint[4] = {};
    float desatTintIntensity = 1.0f;   // scales the tint's red, green and blue
    float thermoVisionFactor = 0.0f;
    float dofDistFocus = 0.0f;
    float dofDistNear = 0.0f;
    // Set by the scene pipeline alone (never read from or written to a
    // record file): the glue step smooths the scene's edges as it reads
    // it, where the edge-smoothing pass's output would reach nothing but
    // the glue step, with that pass's threshold and scale.
    uint8_t smoothEdges = vidHDR_EDGES_NONE;
    float edgeThreshold = 0.0f;
    float edgeScale = 0.0f;
    // Set by the scene pipeline alone, like smoothEdges. halfCells: the
    // copy step reads its source on its target's grid as a half-size image
    // of the source would be read there with point filtering (each point
    // the mean of the 2 x 2 texels of the source's cell), for a copy that
    // stands for the half-size image where none was made; with wideCells
    // the first wide reduction reads its source so (the measurement's
    // reduction straight from the scene). blackBloom: the
    // glue step adds no bloom and reads none, where the bloom would be
    // black.
    uint8_t halfCells = 0;
    uint8_t blackBloom = 0;
    // Set by the scene pipeline alone, like smoothEdges: the copy step
    // writes each pixel as the mean of the 4 x 4 source texels it covers
    // (four filtered taps), the quarter-size image the half-size one would
    // give when shrunk again, made straight from the frame where nothing
    // reads a half-size image of it. With the glue step and blackBloom:
    // the quarter-size image of the glue step's output, each tap
    // tone-mapped (for a final image the depth-of-field composite tone-maps
    // itself).
    uint8_t quarterBox = 0;
    // Set by the scene pipeline alone, like smoothEdges: two reductions in
    // one step each, the first pixel by pixel 32 texels of a row of its
    // source's 256 x 256 corner in place of 4 x 4 (to a band of 256 x 8
    // pixels, rows 252 to 259 of its target, in eight 64 x 64 tiles), the
    // third the band's 256 x 8 texels (to 1).
    uint8_t wideCells = 0;
};

class vidPASS_HDR final : public vidPASS_SCREEN_KIND {
public:
    vidPASS_HDR();

    // No depth writes or culling; depth tested only by the histogram and
    // occlusion-query steps; "add_blooms_blend" blends additively with
    // alpha, every other step draws opaque.
    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Pixel c45 (the inverse gamma, only when applied), c46 the
    // desaturation, c47 the scaled tint, c48 the pulse {x, p, 0, 0} of the
    // game time's 1.8-second cycle, c49 the focus terms; c43 {edgeThreshold,
    // edgeScale, 0, 0} when the record smooths edges.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void* CreateParams() const override;
    // "pass" is required (false, the record unchanged, without it); the
    // reader's default of "desatTintIntensity" is 0, not the made record's 1.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    // Colours within 1e-6, the other floats exactly.
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassHdr();
