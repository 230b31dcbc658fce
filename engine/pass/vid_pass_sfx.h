// vidPASS_SFX: the special-effects pass ("sfx", index 24, variants in the
// common cache). The translucent geometry of visual effects, effect meshes
// and streamers, drawn into the scene or into the particle buffer: a base
// texture tinted and made emissive, blended ("blend"), added ("add") or
// screened ("add_smooth") over the scene, premultiplied in the particle
// buffer. A record may switch on a soft fade against the scene depth and
// near the camera, a fresnel fade or edge highlight, flip-book frame
// blending, a second texture layer, a scrolling distortion texture and
// offsets into the screen-distortion buffer (the distortion-offset block).
// The emissive intensity may follow the adapted luminance of the camera
// being drawn (engine/postproc's gsrHDR_STATE).
//
// Records come from a material's "sfx" sub-section, with property-text
// overrides under "vid.sdr.sfx." (vid_pass_sfx_params.cpp); the streamer
// effects hand the render driver private copies. The define table, key,
// render state, streams and render flags are in vid_pass_sfx_key.cpp, the
// binds and constants in vid_pass_sfx_consts.cpp.
//
// The groups emissive, softZ, softFreshnel and distort reappear, whole or
// in part, in the force-field and sparks records; softZ and distort whole,
// with their readers, writers and comparisons.
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

class vidPASS_READER;
class vidPASS_WRITER;

// blendMode: "blend", "add", "add_smooth".
enum : uint8_t {
    vidSFX_BLEND_BLEND = 0,
    vidSFX_BLEND_ADD = 1,
    vidSFX_BLEND_ADD_SMOOTH = 2,
};
inline constexpr int32_t vidSFX_BLEND_COUNT = 3;
// layerSecond.blendMode: "mul", "add".
enum : uint8_t {
    vidSFX_LAYER_MUL = 0,
    vidSFX_LAYER_ADD = 1,
};
// layerSecond.alphaSource: "base_layer_inverse", "one".
enum : uint8_t {
    vidSFX_ALPHA_BASE_LAYER_INVERSE = 0,
    vidSFX_ALPHA_ONE = 1,
};

// The groups, each a sub-section of the same key. Floats compare exactly.
struct vidSFX_ALPHA_KILL_SMOOTH {   // read, written and compared only
    uint8_t enable = 0;
    float smoothness = 0.05f;
};
struct vidSFX_ADAPTIVE_INTENSITY {
    uint8_t enable = 0;             // scale the intensity by the camera's luminance
    float referenceAvgLum = 0.6f;   // the luminance at which the factor is 1
};
struct vidSFX_EMISSIVE {
    float intensity = 1.0f;
    float bloomIntensity = 0.0f;   // the share that feeds the bloom
    vidSFX_ADAPTIVE_INTENSITY adaptiveIntensity;
    uint8_t explicitBloom = 0;   // the HDR stage's bloom scale times bloomIntensity
};
struct vidSFX_SOFT_Z {
    uint8_t enabled = 0;   // fade against the scene depth
    float range = 1.0f;
    uint8_t nearEnabled = 0;   // fade near the camera
    float nearRange = 1.0f;
};
struct vidSFX_SOFT_FRESNEL {
    uint8_t enabled = 0;
    uint8_t edge = 0;   // an edge highlight instead of a fade
    float edgeHighlightIntensity = 2.0f;
    float power = 1.0f;
};
struct vidSFX_LAYER_SECOND {
    float speedScale = 1.0f;
    txmTEXTURE_REF texture;   // null: no second layer
    float textureScaleX = 1.0f;
    float textureScaleY = 1.0f;
    uint8_t blendMode = vidSFX_LAYER_MUL;
    uint8_t alphaSource = vidSFX_ALPHA_ONE;
};
struct vidSFX_DISTORT {
    float speedScale = 1.0f;
    txmTEXTURE_REF distortTexture;   // a normal map; null: no distortion
    float distortTextureScaleX = 1.0f;
    float distortTextureScaleY = 1.0f;
    float distortionScale = 1.0f;
};
struct vidSFX_DISTORT_BACKGROUND {
    uint8_t affectedBySelfDistortion = 0;   // the distortion-offset block uses the distort group
    float strength = 1.0f;
    txmTEXTURE_REF texture;
    float textureScaleX = 1.0f;
    float textureScaleY = 1.0f;
    float textureSpeedScale = 1.0f;
};

// The record, in record order. The tint (0-1 units: red, green, blue,
// alpha) compares within vidCOLOUR_TOLERANCE, the textures by identity.
struct vidPASS_SFX_PARAMS {
    uint8_t blendMode = vidSFX_BLEND_ADD;
    vidSFX_ALPHA_KILL_SMOOTH alphaKillSmooth;
    uint8_t animationFrameBlend = 0;   // blend between flip-book frames
    vidSFX_EMISSIVE emissive;
    float tint[4] = {};
    vidSFX_SOFT_Z softZ;
    vidSFX_SOFT_FRESNEL softFreshnel;
    float animPeriod = 0.0f;   // frame-animation rate; above 0 marks the effect animated
    float scrollSpeedScale = 1.0f;
    vidSFX_LAYER_SECOND layerSecond;
    vidSFX_DISTORT distort;
    vidSFX_DISTORT_BACKGROUND distortBackground;
    uint8_t zTest = 1;
    uint8_t noCull = 0;
    uint8_t particle = 0;     // drawn into the particle buffer
    uint8_t disableFog = 0;   // key "disable_fog"
    txmTEXTURE_REF tex;
    uint8_t noVertexColor = 0;
};

// The pass's own defines (0-11, all of the pixel stage; 12-95 empty).
enum : int32_t {
    vidSFX_DEF_ALPHA_BLEND = 0,
    vidSFX_DEF_BLEND_ADD_NO_ALPHA = 1,
    vidSFX_DEF_SOFT_Z = 2,
    vidSFX_DEF_SOFT_Z_NEAR = 3,
    vidSFX_DEF_SOFT_FRESNEL = 4,
    vidSFX_DEF_EDGE_FRESNEL = 5,
    vidSFX_DEF_DISTORT = 6,
    vidSFX_DEF_SECOND_LAYER = 7,
    vidSFX_DEF_SECOND_LAYER_ADD = 8,
    vidSFX_DEF_SECOND_LAYER_ALPHA_SRC_INV_BASE = 9,
    vidSFX_DEF_PARTICLE_BUF = 10,
    vidSFX_DEF_BLEND_FRAMES = 11,
};

// The soft-fade and distortion groups as the effect passes read, write and
// compare them (the sub-sections "softZ" and "distort"): a missing float or
// bool reads 0 or false; the distortion texture is required and falls back
// on the base name with "_nm" (false when its key is missing).
void vidSfxReadSoftZ(vidPASS_READER& group, vidSFX_SOFT_Z& softZ);
bool vidSfxReadDistort(vidPASS_READER& group, vidSFX_DISTORT& distort, const char* baseName);
bool vidSfxWriteSoftZ(vidPASS_WRITER& writer, const vidSFX_SOFT_Z& softZ);
bool vidSfxWriteDistort(vidPASS_WRITER& writer, const vidSFX_DISTORT& distort);
bool vidSfxSoftZEqual(const vidSFX_SOFT_Z& a, const vidSFX_SOFT_Z& b);
bool vidSfxDistortEqual(const vidSFX_DISTORT& a, const vidSFX_DISTORT& b);

// An emissive intensity factor limited to 0.25-4: one not above 0.25 gives
// 0.25 (a NaN, as from 0 over 0, too), one not below 4 gives 4. The adaptive
// intensity's factor is the camera's luminance over the reference.
float vidSfxLimitIntensityFactor(float factor);

class vidPASS_SFX final : public vidPASS_KIND {
public:
    vidPASS_SFX();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Pixel c37 (the tint, with the instance's opacity and colour), c40-c42,
    // vertex c18, c20-c22; the base texture on sampler 3, the depth for the
    // soft fade on 4, the distortion texture on 5, the second layer on 6. A
    // null instance leaves the opacity and colour out.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    // 1, plus 8 with offsets into the distortion buffer, plus 64 in the
    // particle buffer or else 32.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       const vidPASS_PLATFORM& platform, const void* record) const override;
    void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                       vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                       const void* record) const override;
    void* CreateParams() const override;
    // Each field from its override under "vid.sdr.sfx." or else the
    // section; a missing bool, float or colour reads false, 0 or zeros. A
    // texture naming nothing falls back on the base name ("tex") or the
    // base name and "_nm" (the two distortion textures).
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassSfx();
