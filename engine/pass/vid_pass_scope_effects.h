// vidPASS_SCOPE_EFFECTS: the screen effects of weapon scopes and damage
// ("scope_effects", index 23): stripes, film grain, a distortion mask and
// its blur, the two steps of a damage halo, the two steps that make the
// sniper scope's screen image (edges, compose) and a colour-channel
// separation. The sub-pass selector chooses the effect; each blends in its
// own way.
//
// The pass loads the two textures' texel sizes (vertex c20; 0 for a null
// texture or one of size 0) and the effect's opacity and parameters (pixel
// c40), and binds both textures (samplers 3 and 4). The scene pipeline
// loads the sniper screen's colour values into pixel c41-c43 before the
// edges step.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// pass: the effect, by its position in the names of "pass"; each sets the
// define of its own value.
enum : uint8_t {
    vidSCOPE_STRIPES = 0,
    vidSCOPE_FILM_GRAIN = 1,
    vidSCOPE_DISTORT_MASK = 2,
    vidSCOPE_DISTORT_BLUR = 3,
    vidSCOPE_HALO_DAMAGE_PREPARE = 4,
    vidSCOPE_HALO_DAMAGE_APPLY = 5,
    vidSCOPE_SNIPER_SCREEN_EDGES = 6,
    vidSCOPE_SNIPER_SCREEN_COMPOSE = 7,
    vidSCOPE_RGB_SEPARATION = 8,
};
inline constexpr int32_t vidSCOPE_SUB_PASS_COUNT = 9;
// The define of the colour separation with a mask (texMask2).
inline constexpr int32_t vidSCOPE_DEF_RGB_SEPARATION_MASK = 9;

struct vidPASS_SCOPE_EFFECTS_PARAMS {
    uint8_t pass = vidSCOPE_STRIPES;
    float effectOpacity = 1.0f;   // the reader's defaults are 0
    float effectParam1 = 1.0f;
    float effectParam2 = 1.0f;
    txmTEXTURE_REF texMask1;   // the effect's source or mask
    txmTEXTURE_REF texMask2;
};

class vidPASS_SCOPE_EFFECTS final : public vidPASS_SCREEN_KIND {
public:
    vidPASS_SCOPE_EFFECTS();

    // No depth, culling or gamma writes; the colour and alpha blending of
    // the effect (a value past the list opaque, the target's alpha kept).
    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Vertex c20 {1 / width, 1 / height of texMask1, the same of texMask2};
    // pixel c40 {effectOpacity, effectParam1, effectParam2, 0}; texMask1 at
    // sampler 3 (point filtered for "sniper_screen_edges", else point mip
    // filtered) and texMask2 at 4 (point mip filtered), without anisotropy.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    // Positions; the second word 0x30 for the steps drawn with the
    // pipeline's own quads (stripes, film grain, distortion blur), else 0x10.
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void* CreateParams() const override;
    // "pass", the floats, "texMask1", "texMask2": a missing text key
    // answers false at once, keeping what was read before it.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    // Every field exactly, textures by identity.
    int32_t CompareParams(const void* a, const void* b) const override;
    // texMask1, texMask2; null ones skipped.
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassScope();
