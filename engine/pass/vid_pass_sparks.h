// vidPASS_SPARKS: the sparks pass ("sparks", index 26, variants in the
// common cache). Instanced sprites: every instance is nVertPerInstance
// vertices that the vertex shader places with a table of trail constants
// the caller hands over with the record, optionally facing the camera and
// turning in view space. The rain effect draws its sparks with it (a record
// of its own, completed from an effect material's special-effects record);
// a material may also name "sparks". A record of 0 vertices per instance
// draws the rain's sprite strips, one instance a sprite (wfx_rain_strips.h).
//
// The trail constants are borrowed: the record points at the caller's
// table, which is never read from or written to a section, never compared
// (records differing only there share one pooled record) and, at a draw,
// loaded from the record the caller drew with. At most
// vidSPARKS_MAX_TRAIL_CONSTANTS of them load, from vertex register 40.
//
// vid_pass_sparks_params.cpp holds the record's slots, vid_pass_sparks_key.cpp
// the define table, key, state, streams and constants; those read the
// camera luminance and the bloom scale (engine/postproc's gsrHDR_STATE) for
// the camera the render driver draws.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_forcefield.h"
#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// blendMode: "blend", "add".
enum : uint8_t {
    vidSPARKS_BLEND_BLEND = 0,
    vidSPARKS_BLEND_ADD = 1,
};

// The first vertex register of the trail constants and how many fit above
// it in the interface's 256.
inline constexpr uint32_t vidSPARKS_TRAIL_REGISTER = 40;
inline constexpr int32_t vidSPARKS_MAX_TRAIL_CONSTANTS = 216;

// The record, in record order. Floats compare exactly, the texture by
// identity; trailConstants is not compared.
struct vidPASS_SPARKS_PARAMS {
    uint8_t blendMode = vidSPARKS_BLEND_BLEND;
    float animParam = 0.0f;        // the animation phase for the vertex shader
    float softZNearRange = 1.0f;   // "nearRange" of "softZ"
    vidFFIELD_EMISSIVE emissive;
    uint8_t particle = 0;   // drawn into the particle buffer
    uint8_t useBillboards = 0;
    float rotationSpeed = 0.0f;   // view-space turning; 0: none
    // The caller's table of numTrailsConstants float4 values (borrowed).
    const float* trailConstants = nullptr;
    int32_t numShapeSprites = 1;   // the shader gets its reciprocal
    int32_t numTrailsConstants = 0;
    uint8_t noCull = 0;
    txmTEXTURE_REF tex;
    int32_t nVertPerInstance = 0;   // "nVertPerInstance" of "instancing"
};

// The pass's own defines (0-4; 5-95 empty).
enum : int32_t {
    vidSPARKS_DEF_ALPHA_BLEND = 0,
    vidSPARKS_DEF_BLEND_ADD_NO_ALPHA = 1,
    vidSPARKS_DEF_PARTICLE_BUF = 2,
    vidSPARKS_DEF_BILLBOARDS = 3,
    vidSPARKS_DEF_VIEWSPACE_ROTATION = 4,
};

class vidPASS_SPARKS final : public vidPASS_KIND {
public:
    vidPASS_SPARKS();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Vertex c19 and the trail constants (one range from vertex c40) in
    // every block; in the main block also vertex c20, c21, pixel c40 and
    // the texture (or white) on sampler 3. A table that is null, or a
    // count of 0 or less, loads no trail constants; a larger count than
    // fits loads the first vidSPARKS_MAX_TRAIL_CONSTANTS.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    // 1: the main block only.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    // A fixed mask of instanced sprite streams, whatever the object.
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // A missing key reads false or 0 ("numShapeSprites" too); "tex" naming
    // nothing falls back on the base name. trailConstants stays.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassSparks();
