// vidPASS_TERRAIN: the terrain pass ("terrain", index 29). A base layer and
// up to three blend layers mixed over it by masks in vertex colours or
// textures, each layer with its own diffuse, normal, detail or reflection
// texture and tiling; lit by a lightmap texture or lightmap values in the
// vertex colours, and by the light buffer. Its variants go to the level's
// own shader cache.
//
// The layers, their textures, masks and tilings are the object's material
// (vidPASS_OBJ); the record, vidPASS_TERRAIN_PARAMS, read from a material's
// "terrain" sub-section (vid_pass_terrain_params.cpp), adds a tint, the
// diffuse and specular strengths, the base normal map and whether the
// layers' own normal maps are used. The define table, key, render state
// and streams are in vid_pass_terrain_key.cpp; the binds and constants, in
// the main block only, in vid_pass_terrain_consts.cpp.
//
// The pass draws in the main, depth and shadow-map blocks whatever the
// record; it holds no state besides its tables: any thread may call it.
#pragma once

#include <cstdint>

#include "engine/pass/vid_pass_kind.h"
#include "engine/video/txm_texture.h"

// normal_map_source: "baseonly" (only the record's NM), "blend" (the
// layers' normal maps too).
enum : uint8_t {
    vidTERRAIN_NM_BASE_ONLY = 0,
    vidTERRAIN_NM_BLEND = 1,
};
inline constexpr int32_t vidTERRAIN_NM_SOURCE_COUNT = 2;

struct vidTERRAIN_DIFFUSE {
    float intensity = 0.0f;
};
struct vidTERRAIN_SPECULAR {
    float intensity = 0.0f;
    int32_t power = 0;
};

// The tint is four floats read as 0-255 components and stored divided by
// 255; it compares within vidCOLOUR_TOLERANCE, the other floats exactly.
// Only NM of the four textures is drawn; specular, det and ref are read,
// written, compared and collected like it.
struct vidPASS_TERRAIN_PARAMS {
    uint8_t normal_map_source = vidTERRAIN_NM_BLEND;
    float tint[4] = {};
    vidTERRAIN_DIFFUSE diffuse;
    vidTERRAIN_SPECULAR specular;
    txmTEXTURE_REF NM;
    txmTEXTURE_REF specularMap;
    txmTEXTURE_REF det;
    txmTEXTURE_REF ref;
};

// The pass's own defines (0-25). A layer's block starts at
// vidTERRAIN_LAYER0_DIFF + 6 x layer and holds, in order, DIFF, NM,
// SPEC_COLOR_IN_DIFFUSE_ALPHA, DETAIL, REFLECTION and MASK_VERTEX.
enum : int32_t {
    vidTERRAIN_LM_SRC_TEX = 0,
    vidTERRAIN_LM_SRC_VERT = 1,
    vidTERRAIN_BASE_NM = 2,
    vidTERRAIN_BASE_SPEC_IN_ALPHA = 3,
    vidTERRAIN_BASE_DETAIL = 4,
    vidTERRAIN_BASE_REFLECTION = 5,
    vidTERRAIN_LAYER0_DIFF = 6,
    vidTERRAIN_WRITE_W = 24,
    vidTERRAIN_WRITE_NORMAL = 25,   // the depth block: the normal, the view depth beside it
};
// Offsets inside a layer's block.
enum : int32_t {
    vidTERRAIN_LAYER_DIFF = 0,
    vidTERRAIN_LAYER_NM = 1,
    vidTERRAIN_LAYER_SPEC_IN_ALPHA = 2,
    vidTERRAIN_LAYER_DETAIL = 3,
    vidTERRAIN_LAYER_REFLECTION = 4,
    vidTERRAIN_LAYER_MASK_VERTEX = 5,
    vidTERRAIN_LAYER_DEFINES = 6,
};
inline constexpr int32_t vidTERRAIN_LAYERS = 3;

// The define of a layer (0-2) at an offset of its block.
constexpr int32_t vidTerrainLayerDefine(int32_t layer, int32_t offset)
{
    return vidTERRAIN_LAYER0_DIFF + vidTERRAIN_LAYER_DEFINES * layer + offset;
}

class vidPASS_TERRAIN final : public vidPASS_KIND {
public:
    vidPASS_TERRAIN();

    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                        vidSHADER_FEATURES features, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                        const void* record, uint8_t renderFlags) const override;
    // Main block only: the lightmap, base and layer textures, the light
    // buffer; pixel c37 (tint), c40-c47 in one write (strengths, tints,
    // specular fit, detail tilings and densities), vertex c20-c22 (mask
    // channels) and c23-c25 (layer coordinate sets). Reads the key, the
    // object and the record; not the instance.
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
    // The property text is not read: the pass has no overrides.
    bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                    const char* baseName) const override;
    bool WriteParams(psSECTION& section, const void* record) const override;
    void CopyParams(void* destination, const void* source) const override;
    int32_t CompareParams(const void* a, const void* b) const override;
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override;
    void DestroyParams(void* record) const override;
};

// The pass's one object, built on the first call (the registry's singleton).
vidPASS* vidGetPassTerrain();
