// vidPASS_DISTORT_POSTPROC: the screen-distortion pass ("distort_postproc",
// index 2): one full-screen draw that applies the distortion buffer, which
// distorting objects and particles drew, to a copy of the frame,
// optionally blurring where the particle-edge mask marks edges.
//
// The pass loads the distortion buffer's texel size (vertex c20; 0 for a
// null buffer or one of size 0) and binds the buffer, the frame copy and,
// with blurPartEdges, the edge mask (samplers 3, 4, 5).
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// The pass's samplers: the distortion map, the frame it displaces and the
// particle edges.
inline constexpr uint32_t vidDISTORT_SAMPLER_MAP = 3;
inline constexpr uint32_t vidDISTORT_SAMPLER_FRAME = 4;
inline constexpr uint32_t vidDISTORT_SAMPLER_EDGES = 5;

// The pass's own defines (0-1).
enum : int32_t {
    vidDISTORT_POSTPROC_DEF_BLUR_PART_EDGES = 0,
    vidDISTORT_POSTPROC_DEF_SHOW_BUFFER = 1,
};

struct vidPASS_DISTORT_POSTPROC_PARAMS {
    uint8_t blurPartEdges = 0;       // blur where the edge mask marks particle edges
    uint8_t showDistortBuffer = 0;   // debug view of the buffer
    txmTEXTURE_REF texFramebuf;      // the copy of the frame
    txmTEXTURE_REF texDistort;       // the distortion buffer
    txmTEXTURE_REF texPartEdges;     // the particle-edge mask
};

class vidPASS_DISTORT_POSTPROC final : public vidPASS_SCREEN_KIND {
public:
    vidPASS_DISTORT_POSTPROC();

    // No depth or culling; opaque with gamma writes. Platform 2 sets
    // platformValue1 8.
    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Vertex c20 {1, 1, 1 / width, 1 / height of texDistort}; the edge mask
    // at sampler 5 with blurPartEdges only; texDistort at 3, texFramebuf at
    // 4; all without anisotropy, point mip filtered.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void* CreateParams() const override;
    // The two bools, then the three textures: a missing one answers false
    // at once, keeping what was read before it.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    // The three textures in field order; null ones skipped.
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassDistortPost();
