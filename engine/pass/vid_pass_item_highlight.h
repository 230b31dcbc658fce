// vidPASS_ITEM_HIGHLIGHT: the item highlight pass ("item_highlight", index
// 15, variants in the common shader cache). An additive, pulsing glow in
// the item's highlight colour over the item, with a bright band sweeping
// along the longest axis of its oriented box. An extra main-block pass of a
// material, drawn only in the object variant whose mark has bit 0 set.
//
// The animation runs on the game time and the instance's third object
// parameter, the game time at which the highlight started; the colour
// shifts towards red by the highlight shift of the camera being drawn
// (engine/postproc's gsr_hdr_state). A draw without an object instance
// loads as an instance without object data: start time 0 and no box (the
// sweep plane zero).
//
// Its record is read from a material's "item_highlight" sub-section (no
// property-text overrides).
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// The colour compares within vidCOLOUR_TOLERANCE, the floats exactly, the
// texture by identity.
struct vidPASS_ITEM_HIGHLIGHT_PARAMS {
    float highlightColor[4] = {};   // 0-1; the fourth component is not loaded
    float highlightIntensity = 1.0f;
    float highlightSpeed = 1.0f;   // the animation's time scale
    txmTEXTURE_REF NM;             // the item's normal map
};

// The pass's own define (0; 1-95 empty).
enum : int32_t {
    vidITEM_HIGHLIGHT_DEF_USE_DIFFUSE_ALPHA = 0,
};

// The animation's time in milliseconds since the highlight started, scaled
// by the speed: trunc(-1000 x start) - trunc(-1000 x game time) as an
// unsigned count, times the speed, truncated. Computed in 64 bits and
// reduced modulo 2^32, so that a start time in the future or a game time
// past 24.8 days gives a defined (wrapped) count; products beyond the
// 64-bit range, and not-a-number, count as the range's end and 0.
uint32_t vidItemHighlightElapsed(float startTime, float gameTime, float speed);

class vidPASS_ITEM_HIGHLIGHT final : public vidPASS_KIND {
public:
    vidPASS_ITEM_HIGHLIGHT();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Vertex c20 the sweep plane, pixel c40 {brightness, sweep strength,
    // sweep position, 2}, c41 the colour {r, g, b, 0.12}; the base texture
    // on sampler 3, the normal map on 4.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    // 1 (main block); 17 with the first object mark over an alpha-killed
    // ("MAK") base texture.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    // vidEXTRA_FLAG_SKIP unless bit 0 of the block's variant is set.
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // Missing floats read 0 and the colour {0, 0, 0, 0}; "NM" is required
    // and naming nothing falls back on the base name with "_nm".
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassItemHighlight();
