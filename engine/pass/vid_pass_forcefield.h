// vidPASS_FORCEFIELD: the force-field pass ("forcefield", index 8, variants
// in the level's shader cache). A reduced relative of the special-effects
// pass (vid_pass_sfx.h) for force-field surfaces: blended or additive, in
// the scene or the particle buffer, with the soft depth fade, the fresnel
// fade or edge, animation and a distortion texture choosing the variant.
//
// Its record is read from a material's "forcefield" sub-section (no
// property-text overrides). The pass loads no constants and binds no
// textures: its shaders find the registers and samplers as earlier draws
// left them, so of the record only what the key, the streams and the render
// flags read changes a draw; the rest is read, written, copied and
// compared. vid_pass_forcefield_params.cpp holds the record's slots,
// vid_pass_forcefield_key.cpp the define table, key, state and streams.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/pass/vid_pass_sfx.h"
#include "engine/video/txm_texture.h"

// blendMode: "blend", "add".
enum : uint8_t {
    vidFFIELD_BLEND_BLEND = 0,
    vidFFIELD_BLEND_ADD = 1,
};

// The emissive group without the adaptive intensity (the force-field and
// sparks records).
struct vidFFIELD_EMISSIVE {
    float intensity = 1.0f;
    float bloomIntensity = 0.0f;
    uint8_t explicitBloom = 0;
};
// The fresnel group without the edge highlight's intensity.
struct vidFFIELD_SOFT_FRESNEL {
    uint8_t enabled = 0;
    uint8_t edge = 0;
    float power = 1.0f;
};

// The record, in record order. The tint (0-1 units) compares within
// vidCOLOUR_TOLERANCE, the floats exactly, the textures by identity.
struct vidPASS_FORCEFIELD_PARAMS {
    uint8_t blendMode = vidFFIELD_BLEND_BLEND;
    vidFFIELD_EMISSIVE emissive;
    float tint[4] = {};
    vidSFX_SOFT_Z softZ;
    vidFFIELD_SOFT_FRESNEL softFreshnel;
    float animPeriod = 0.0f;   // above 0: animated
    float scrollSpeedScale = 1.0f;
    vidSFX_DISTORT distort;
    uint8_t zTest = 1;
    uint8_t noCull = 0;
    uint8_t particle = 0;   // drawn into the particle buffer
    txmTEXTURE_REF tex;
    uint8_t noVertexColor = 0;
};

// The pass's own defines (0-10; 11-95 empty).
enum : int32_t {
    vidFFIELD_DEF_ALPHA_BLEND = 0,
    vidFFIELD_DEF_BLEND_ADD_NO_ALPHA = 1,
    vidFFIELD_DEF_HAVE_ALPHA = 2,
    vidFFIELD_DEF_SOFT_Z = 3,
    vidFFIELD_DEF_SOFT_Z_NEAR = 4,
    vidFFIELD_DEF_COMPUTE_FRESNEL = 5,
    vidFFIELD_DEF_SOFT_FRESNEL = 6,
    vidFFIELD_DEF_EDGE_FRESNEL = 7,
    vidFFIELD_DEF_ANIMATION = 8,
    vidFFIELD_DEF_DISTORT = 9,
    vidFFIELD_DEF_PARTICLE_BUF = 10,
};

class vidPASS_FORCEFIELD final : public vidPASS_KIND {
public:
    vidPASS_FORCEFIELD();

    // The blend from the record's texture, "HAVE_ALPHA" from the object's
    // base texture; the same bits in every block.
    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Loads and binds nothing.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    // 33 in the scene, 65 in the particle buffer.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    // Plain positions whatever the geometry (no position rule), the skin
    // rule, texture coordinates only with a texture, normals only for the
    // fresnel term.
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // A missing bool, float or colour reads false, 0 or zeros; "tex"
    // naming nothing falls back on the base name, the distortion texture on
    // the base name with "_nm".
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassForcefield();
