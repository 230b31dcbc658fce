// vidPASS_GLT_TESS: the tessellated lit-object pass ("glt_tess", index 10,
// variants in the level's shader cache). Objects whose material names it
// draw with hardware tessellation where the platform has it and are
// displaced in the vertex stage by a height map, lit with a plain diffuse
// and specular model. It draws its own depth and shadow-map blocks.
//
// Its record is read from a material's "glt_tess" sub-section (no property
// text overrides) and keeps three textures: the normal map, the specular map
// and the height map, which goes to the first vertex-texture sampler (257)
// as well as to sampler 6. The object record gives the base texture, the
// lightmap and the layers' masks (vertex colours).
//
// The pass holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// The record, in record order. The tint (0-1 units) compares within
// vidCOLOUR_TOLERANCE, the floats exactly, the textures by identity.
struct vidPASS_GLT_TESS_PARAMS {
    float tint[4] = {};
    float diffuseIntensity = 0.0f;    // "intensity" of "diffuse"
    float specularIntensity = 0.0f;   // "intensity" of "specular"
    float specularPower = 0.0f;       // "power" of "specular"
    float heightScale = 0.0f;         // "height_scale": the displacement's scale
    // The sub-section "tex"; a name that gives no texture falls back on the
    // base name with "_nm", "_spec" or "_hdetm".
    struct {
        txmTEXTURE_REF nm;            // "NM"
        txmTEXTURE_REF specularMap;   // "specular"
        txmTEXTURE_REF hdetm;         // "hdetm": the height map
    } tex;
};

// The pass's own defines (0-3, 6-7; the rest of 0-95 empty).
enum : int32_t {
    vidGLT_TESS_DEF_LM_SRC_TEX = 0,
    vidGLT_TESS_DEF_LM_SRC_VERT = 1,
    vidGLT_TESS_DEF_TESSELLATION = 2,
    vidGLT_TESS_DEF_DISPLACEMENT = 3,
    vidGLT_TESS_DEF_BASE_NM = 6,
    vidGLT_TESS_DEF_BASE_SPEC_COLOR_IN_DIFFUSE_ALPHA = 7,
};

class vidPASS_GLT_TESS final : public vidPASS_KIND {
public:
    vidPASS_GLT_TESS();

    // The render state stays the driver's; tessellation only where the
    // platform supports it, displacement always.
    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // The base texture on sampler 3, the normal map (or "flat_nm") on 4,
    // the specular map (or white) on 5, the height map on 257 and 6, the
    // lightmap on 13 for a texture lightmap; pixel c37, c40-c42, vertex c20.
    void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                      const void* record) const override;
    void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const override;
    void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                              vidSHADER_FEATURES features, const void* record) const override;
    // 7 (main, depth and shadow-map blocks) for every object and record.
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const override;
    // The position rule, not the skin rule: a skinned object adds only its
    // bone indices.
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
vidPASS* vidGetPassGltTess();
