// vidPASS_FOG: the fog and sky pass ("fog", index 7). Six sub-passes, the
// record's `pass`: "sky" (the sky dome: scattering, sky texture, sun disc
// and flare), "dist_mask" (a full-screen quad writing the distant height
// fog into the fog mask, with the ambient-occlusion term baked in when it
// has one), "volume_mask" (a fog volume's box seen from outside, adding its
// fog into the mask), "volume_inside_mask" (a full-screen quad for a
// volume around the camera), "apply" (the mask applied to the scene
// colour) and "dist_apply" (the distant height fog blended straight over
// the scene colour: "dist_mask" and "apply" in one draw, for a view whose
// mask would hold nothing else, neither volumes nor ambient occlusion).
//
// Its record, vidPASS_FOG_PARAMS, is built by the scene pipeline on the
// stack or read from a section (vid_pass_fog_params.cpp). The define
// table, key, render state and streams are in vid_pass_fog_key.cpp, the
// constants and binds in vid_pass_fog_consts.cpp; the volume sub-passes
// read the camera of the view the render driver is drawing.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// pass: "sky", "dist_mask", "volume_mask", "volume_inside_mask", "apply",
// "dist_apply".
enum : uint8_t {
    vidFOG_PASS_SKY = 0,
    vidFOG_PASS_DIST_MASK = 1,
    vidFOG_PASS_VOLUME_MASK = 2,
    vidFOG_PASS_VOLUME_INSIDE_MASK = 3,
    vidFOG_PASS_APPLY = 4,
    vidFOG_PASS_DIST_APPLY = 5,
};
inline constexpr int32_t vidFOG_PASS_COUNT = 6;

// Vectors are four floats x, y, z, w, read as 0-255 components and stored
// divided by 255; they compare within vidCOLOUR_TOLERANCE, floats exactly.
struct vidFOG_SUN_FLARE {
    float discColor[4] = {};
    float discIntens = 0.0f;
    float discSize = 0.0f;   // 0: no disc
    float flareColor[4] = {};
    float flareIntens = 0.0f;
    float flareSize = 0.0f;   // 0: no flare
    bool operator==(const vidFOG_SUN_FLARE& other) const;
};
struct vidFOG_VOLUME {
    float vx[4] = {};   // the volume's axes
    float vy[4] = {};
    float vz[4] = {};
    float density = 0.0f;
    float densityOffset = 0.0f;
    float center[4] = {};
    float divHalfSize[4] = {};   // reciprocal half extents along the axes
    float densityScale[4] = {};
    uint8_t localColor = 0;   // writes the mask's second channel instead of its first
    bool operator==(const vidFOG_VOLUME& other) const;
};

struct vidPASS_FOG_PARAMS {
    uint8_t pass = vidFOG_PASS_SKY;
    uint8_t skyOutscatterFromFog = 0;
    uint8_t fogInscatterFromSky = 0;   // kept, written and compared; not drawn with
    uint8_t fogUseVolFog = 0;
    uint8_t skyShaderFilter = 0;   // the samplers then use point filtering
    // A volume sub-pass blends its fog straight over the scene colour in
    // `fogColor` (the scene's alpha fading with it), as "dist_apply" does
    // the distant fog, instead of into a mask channel.
    uint8_t volumeOverImage = 0;
    // Set by the scene pipeline alone (never read from or written to a
    // record file): the sky's dome is drawn on the far plane, so that the
    // depth test against the main depth alone (which then holds the scene)
    // keeps it off the geometry, and the scene depth is not read.
    uint8_t skyOnFarPlane = 0;
    // Set by the scene pipeline alone, as skyOnFarPlane: the sky is drawn
    // before the opaque scene, whose draws then cover it where there is
    // geometry, so the dome is drawn with no depth test.
    uint8_t skyUnderScene = 0;
    // Set by the scene pipeline alone, as skyOnFarPlane: the share of the
    // volume sub-passes' back-face target (tex2) across and down that its
    // image takes, from the top left (an image drawn at the top left of a
    // larger target beside other draws); {1, 1}, the default, for one that
    // fills it.
    float backShare[2] = {1.0f, 1.0f};
    float fogMaskScale = 0.0f;   // kept, written and compared; not drawn with
    vidFOG_SUN_FLARE sunFlare;
    vidFOG_VOLUME fogVolume;
    float fogColor[4] = {};
    float fogColor2[4] = {};
    float fogParams[4] = {};
    float skySunDir[4] = {};
    float skyRayleighFactor[4] = {};
    float skyRayleighFactor2[4] = {};
    float skyMieFactor[4] = {};
    float skyMiePhase[4] = {};
    float skyTextureIntensity = 0.0f;
    // By sub-pass: "sky" the Rayleigh and Mie lookups and the sky texture
    // (may be null); "dist_mask" the float depth target and the ambient
    // occlusion (or null); "dist_apply" the float depth target; the volumes the float depth target, the back
    // faces' depth and the fog integral; "apply" the scene colour and the
    // fog mask.
    txmTEXTURE_REF tex1;
    txmTEXTURE_REF tex2;
    txmTEXTURE_REF tex3;
};

// The pass's own defines (1-13; 0 empty).
enum : int32_t {
    vidFOG_PASS_SKY_DEF = 1,
    vidFOG_SKY_TEXTURE = 2,
    vidFOG_PASS_SKY_OUTSCATTER_FROM_FOG = 3,
    vidFOG_PASS_DISTANT_MASK = 4,
    vidFOG_PASS_VOLUME_MASK_DEF = 5,
    vidFOG_PASS_VOLUME_INSIDE_MASK_DEF = 6,
    vidFOG_PASS_APPLY_DEF = 7,
    vidFOG_USE_FOG_VOLUMES = 8,
    vidFOG_MASK_BAKE_SSAO = 9,
    vidFOG_SKY_SHADER_FILTER = 10,
    vidFOG_PASS_DISTANT_APPLY_DEF = 11,
    vidFOG_VOLUME_OVER_IMAGE = 12,
    vidFOG_SKY_FAR_PLANE = 13,
};

class vidPASS_FOG final : public vidPASS_KIND {
public:
    vidPASS_FOG();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // The sub-pass's textures, pixel c40 the fog terms, then the
    // sub-pass's registers. A `pass` above 5 draws as "sky" with point
    // filtering.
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
vidPASS* vidGetPassFog();
