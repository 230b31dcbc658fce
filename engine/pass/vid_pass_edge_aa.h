// vidPASS_EDGE_AA: the edge-antialiasing pass ("edge_aa", index 5), run
// over the finished frame: one full-screen draw with FXAA or with the
// pass's plain edge filter, or the three steps of MLAA (edge detection,
// weights, blending), each a draw of its own.
//
// The pass binds the step's two inputs (samplers 3 and 4) and loads the
// edge threshold and scale into pixel c40. On the Xbox 360 and PS3 platform
// records the render state carries the platform's values.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// The pass's samplers: the image to smooth and the scene depth.
inline constexpr uint32_t vidEDGE_AA_SAMPLER_FRAME = 3;
inline constexpr uint32_t vidEDGE_AA_SAMPLER_DEPTH = 4;

// algorithm: the method, by its position in the names of "algorithm".
enum : uint8_t {
    vidEDGE_AA_FILTER = 0,   // "edge_aa"
    vidEDGE_AA_FXAA = 1,
    vidEDGE_AA_MLAA = 2,
};
// mlaa_pass: the MLAA step.
enum : uint8_t {
    vidEDGE_AA_MLAA_EDGE_DETECT = 0,
    vidEDGE_AA_MLAA_WEIGHTS = 1,
    vidEDGE_AA_MLAA_BLEND = 2,
};

// The pass's own defines (0-5), all for the pixel shader but USE_MLAA.
enum : int32_t {
    vidEDGE_AA_DEF_USE_FXAA = 0,
    vidEDGE_AA_DEF_USE_MLAA = 1,
    vidEDGE_AA_DEF_MLAA_PASS_EDGEDETECT = 2,
    vidEDGE_AA_DEF_MLAA_PASS_WEIGHTS = 3,
    vidEDGE_AA_DEF_DEBUG_SHOW_EDGES = 4,
    vidEDGE_AA_DEF_SHOW_DIFF = 5,
};

struct vidPASS_EDGE_AA_PARAMS {
    txmTEXTURE_REF texFramebuf;   // the image to smooth (the MLAA step's first input)
    txmTEXTURE_REF texDepth;      // the depth buffer (the MLAA step's second input)
    float scale = 1.0f;
    float edgeTreshold = 0.1f;
    uint8_t algorithm = vidEDGE_AA_FILTER;
    uint8_t mlaa_pass = vidEDGE_AA_MLAA_EDGE_DETECT;
    uint8_t showEdges = 0;   // debug views
    uint8_t showDiff = 0;
};

class vidPASS_EDGE_AA final : public vidPASS_SCREEN_KIND {
public:
    vidPASS_EDGE_AA();

    // No depth or culling; opaque. Platform 1 sets platformValue0 16,
    // platform 2 platformValue1 13.
    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // texFramebuf at sampler 3 (its own filtering), texDepth at 4 (point
    // filtering); pixel c40 {edgeTreshold, scale, 0, 0}.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void* CreateParams() const override;
    // In order: the two textures, the floats (default 0), "algorithm" and
    // "mlaa_pass", the bools. A missing text key answers false at once,
    // keeping what was read before it.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    // Every field exactly, textures by identity.
    int32_t CompareParams(const void* a, const void* b) const override;
    // texFramebuf, texDepth; null ones skipped.
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassEdgeAa();
