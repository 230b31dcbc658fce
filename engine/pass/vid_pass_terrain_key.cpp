// vidPASS_TERRAIN: the define table, the shader key, the render state, the
// vertex streams and the render and extra flags of a draw.
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_terrain.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_platform.h"

namespace {

constexpr int32_t kTerrainBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;
constexpr int32_t kTerrainPixel = vidDEFINE_PIXEL;

// The literals 0-5 in the layer rows have to agree with the vidTERRAIN_LAYER_ numbers that
// BuildShaderKey passes to vidTerrainLayerDefine. If they drift apart, a bit set for one feature
// of a layer switches on the define of another.
constexpr vidPASS_OWN_DEFINE kTerrainDefines[] = {
    {vidTERRAIN_LM_SRC_TEX, "TERR_LM_SRC_TEX", kTerrainBoth},
    {vidTERRAIN_LM_SRC_VERT, "TERR_LM_SRC_VERT", kTerrainBoth},
    {vidTERRAIN_BASE_NM, "BBL_BASE_NM", kTerrainPixel},
    {vidTERRAIN_BASE_SPEC_IN_ALPHA, "BBL_BASE_SPEC_COLOR_IN_DIFFUSE_ALPHA", kTerrainPixel},
    {vidTERRAIN_BASE_DETAIL, "BBL_BASE_DETAIL", kTerrainPixel},
    {vidTERRAIN_BASE_REFLECTION, "BBL_BASE_REFLECTION", kTerrainPixel},
    {vidTerrainLayerDefine(0, 0), "BBL_LAYER0_DIFF", kTerrainBoth},
    {vidTerrainLayerDefine(0, 1), "BBL_LAYER0_NM", kTerrainBoth},
    {vidTerrainLayerDefine(0, 2), "BBL_LAYER0_SPEC_COLOR_IN_DIFFUSE_ALPHA", kTerrainPixel},
    {vidTerrainLayerDefine(0, 3), "BBL_LAYER0_DETAIL", kTerrainPixel},
    {vidTerrainLayerDefine(0, 4), "BBL_LAYER0_REFLECTION", kTerrainPixel},
    {vidTerrainLayerDefine(0, 5), "BBL_LAYER0_MASK_VERTEX", kTerrainBoth},
    {vidTerrainLayerDefine(1, 0), "BBL_LAYER1_DIFF", kTerrainBoth},
    {vidTerrainLayerDefine(1, 1), "BBL_LAYER1_NM", kTerrainBoth},
    {vidTerrainLayerDefine(1, 2), "BBL_LAYER1_SPEC_COLOR_IN_DIFFUSE_ALPHA", kTerrainPixel},
    {vidTerrainLayerDefine(1, 3), "BBL_LAYER1_DETAIL", kTerrainPixel},
    {vidTerrainLayerDefine(1, 4), "BBL_LAYER1_REFLECTION", kTerrainPixel},
    {vidTerrainLayerDefine(1, 5), "BBL_LAYER1_MASK_VERTEX", kTerrainBoth},
    {vidTerrainLayerDefine(2, 0), "BBL_LAYER2_DIFF", kTerrainBoth},
    {vidTerrainLayerDefine(2, 1), "BBL_LAYER2_NM", kTerrainBoth},
    {vidTerrainLayerDefine(2, 2), "BBL_LAYER2_SPEC_COLOR_IN_DIFFUSE_ALPHA", kTerrainPixel},
    {vidTerrainLayerDefine(2, 3), "BBL_LAYER2_DETAIL", kTerrainPixel},
    {vidTerrainLayerDefine(2, 4), "BBL_LAYER2_REFLECTION", kTerrainPixel},
    {vidTerrainLayerDefine(2, 5), "BBL_LAYER2_MASK_VERTEX", kTerrainBoth},
    {vidTERRAIN_WRITE_W, "TERRAIN_WRITE_W", kTerrainPixel},
    {vidTERRAIN_WRITE_NORMAL, "TERRAIN_WRITE_NORMAL", kTerrainPixel},
};

// The constants and samplers of vid_pass_terrain_consts.cpp.
const vidPASS_ABI_CONSTANT kTerrainConstants[] = {
    {vidDEFINE_VERTEX, 20, 3, "mask_channels"},
    {vidDEFINE_VERTEX, 23, 3, "layer_sets"},
    {vidDEFINE_PIXEL, 37, 1, "tint"},
    // Strengths, the four tints, the specular fit, detail tilings, densities.
    {vidDEFINE_PIXEL, 40, 8, "material"},
};
// Layer n starts at sampler 6 + 3n, so layer 2 has its diffuse texture on 12, its normal map on 13
// and its third texture on 14. These numbers have to match kTerrainLayerSamplers and the literals
// in SetConstants. The samplers named as detail (5, 8, 11, 14) also carry the reflection texture,
// since a draw binds one or the other there.
const vidPASS_ABI_SAMPLER kTerrainSamplers[] = {
    {0, "lbuf_col"},       {3, "base"},      {4, "nm"},
    {5, "base_detail"},    {6, "layer0"},    {7, "layer0_nm"},
    {8, "layer0_detail"},  {9, "layer1"},    {10, "layer1_nm"},
    {11, "layer1_detail"}, {12, "layer2"},   {13, "layer2_nm"},
    {14, "layer2_detail"}, {15, "lightmap"},
};
// Both counts come from the array sizes, so a row added to either table is counted without a
// change here.
const vidPASS_ABI kTerrainAbi = {kTerrainConstants, int32_t(sizeof kTerrainConstants / sizeof kTerrainConstants[0]),
                                 kTerrainSamplers, int32_t(sizeof kTerrainSamplers / sizeof kTerrainSamplers[0])};

// The platform that keeps plain positions for skinned objects and writes
// no depth as a float.
constexpr uint8_t kTerrainPs3 = 2;
constexpr int8_t kTerrainDepthPlatformValue = 80;

}   // namespace

vidPASS_TERRAIN::vidPASS_TERRAIN() : vidPASS_KIND(vidPASS_INDEX_TERRAIN, kTerrainAbi)
{
    RegisterOwnDefines(kTerrainDefines);
}

vidPASS* vidGetPassTerrain()
{
    // A function-local static is built once, on the first call, even when several threads arrive
    // together. Each caller gets the same pointer and must not delete it.
    static vidPASS_TERRAIN pass;
    return &pass;
}

void vidPASS_TERRAIN::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const
{
    // The flags are assigned, not merged, so whatever the caller had in them is lost. Neither the
    // object nor the record has a say: a terrain draw takes part in these three in each case.
    flags = vidRENDER_FLAG_MAIN | vidRENDER_FLAG_DEPTH | vidRENDER_FLAG_SHADOW_MAP;
}

void vidPASS_TERRAIN::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                    const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_TERRAIN::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                                    const vidPASS_PLATFORM& platform, const void*) const
{
    // The position streams go in first; everything after this adds bits and takes none away.
    vidPassPositionStreams(streams, object, platform);
    const uint32_t geom = object.geom;
    const bool main = block.block == vidBLOCK_MAIN;
    const bool shadow = block.block == vidBLOCK_SHADOW_MAP;
    // A false condition leaves the bit as it was and does not clear it.
    const auto add = [&streams](int32_t bit, bool on) {
        if (on)
            streams.Set(bit);
    };
    if (main) {
        // Colour sets (30-32), texture coordinates 0 always and 1-4 (36-40),
        // tangent set 0 always and 1-3 (16-19), each compressed form with
        // the compression flag of its kind.
        for (int32_t i = 0; i < 3; ++i)
            add(30 + i, geom & (vidPASS_GEOM_COL0 << i));
        // The masked bits collapse to a bool, so the loops below can combine them with the
        // presence of each set.
        const bool comprTex = geom & vidPASS_GEOM_COMPR_TEX;
        const bool comprTang = geom & vidPASS_GEOM_COMPR_TANG;
        // Set 0 is requested even if the geometry doesn't flag it. With compressed coordinates and
        // flags for sets 0 and 2, the loop adds 36 and 38 for the sets and 41 and 43 for their
        // compressed forms.
        for (int32_t i = 0; i < 5; ++i) {
            const bool has = i == 0 || (geom & (vidPASS_GEOM_TEX0 << i));
            add(36 + i, has);
            add(41 + i, has && comprTex);
        }
        // Works as the loop above: a geometry that flags just tangent set 1 gets 16 and 17, and 21
        // and 22 as well if its tangents are compressed.
        for (int32_t i = 0; i < 4; ++i) {
            const bool has = i == 0 || (geom & (vidPASS_GEOM_TANG0 << i));
            add(16 + i, has);
            add(21 + i, has && comprTang);
        }
    }
    // The depth block needs normals too, because BuildShaderKey makes it write them; the
    // shadow-map block does without. The two packed forms, 13 and 15, follow their own geometry
    // flags and don't depend on bit 12.
    if (!shadow) {
        add(12, geom & vidPASS_GEOM_NORM);
        add(13, geom & vidPASS_GEOM_COMPR_NORM);
        add(15, geom & vidPASS_GEOM_NORM_IN_VERT4);
    }
    // Bone indices in every block; the pass reads no weights.
    add(vidSTREAM_INDEX, object.skinType != vidOBJ_SKIN_NONE);
}

void vidPASS_TERRAIN::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                     const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                     const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform, const void* record,
                                     uint8_t renderFlags) const
{
    // The mask has to be filled before ApplyCommonRules, which receives the same streams below.
    GetStreamMask(streams, block, object, platform, record);
    if (block.block == vidBLOCK_DEPTH || block.block == vidBLOCK_SHADOW_MAP)
        state.platformValue0 = kTerrainDepthPlatformValue;
    // This flag is written for every block, so a reused state can't carry a shadow-map 1 into
    // another block. platformValue0 above is different: outside the depth and shadow-map blocks it
    // keeps the caller's value.
    state.platformShaderFlag = block.block == vidBLOCK_SHADOW_MAP ? 1 : 0;
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);

    // Bits are only ever turned on here, so a key that comes in with terrain bits already set
    // keeps them.
    const auto set = [&key](int32_t bit, bool on) {
        if (on)
            key.Set(bit);
    };
    const vidPASS_OBJ_BASE& base = object.mtl.base;
    set(vidTERRAIN_LM_SRC_TEX, object.mtl.lm.source == vidLM_SOURCE_TEX);
    set(vidTERRAIN_LM_SRC_VERT, object.mtl.lm.source == vidLM_SOURCE_VERTEX);
    // "blend" is what lets the layers' normal maps in; with "baseonly" they stay off even when the
    // layers have them. The base normal map depends on the record's NM alone. Without a record
    // both are off.
    const bool blendNormals =
        record && static_cast<const vidPASS_TERRAIN_PARAMS*>(record)->normal_map_source == vidTERRAIN_NM_BLEND;
    set(vidTERRAIN_BASE_NM, record && static_cast<const vidPASS_TERRAIN_PARAMS*>(record)->NM);
    set(vidTERRAIN_BASE_SPEC_IN_ALPHA, vidPassHasUsage(base.tex.Get(), txmUSAGE_SPEC_IN_ALPHA));
    // Detail and reflection of one layer exclude each other; reflection wins.
    set(vidTERRAIN_BASE_DETAIL, base.texDet && !base.texRef);
    set(vidTERRAIN_BASE_REFLECTION, static_cast<bool>(base.texRef));
    // The normal map, detail and reflection bits follow their own textures and don't ask for a
    // diffuse texture, while the vertex mask does. SetConstants skips the binds of a layer whose
    // diffuse bit is off. For layer 1 with diffuse, detail and reflection textures, the reflection
    // bit is set, the detail bit is not, and sampler 11 gets the reflection texture.
    for (int32_t n = 0; n < vidTERRAIN_LAYERS; ++n) {
        const vidPASS_OBJ_LAYER& layer = object.mtl.layer[n];
        const bool diffuse = static_cast<bool>(layer.texDiff);
        set(vidTerrainLayerDefine(n, vidTERRAIN_LAYER_DIFF), diffuse);
        set(vidTerrainLayerDefine(n, vidTERRAIN_LAYER_NM), layer.texNM && blendNormals);
        set(vidTerrainLayerDefine(n, vidTERRAIN_LAYER_SPEC_IN_ALPHA),
            vidPassHasUsage(layer.texDiff.Get(), txmUSAGE_SPEC_IN_ALPHA));
        set(vidTerrainLayerDefine(n, vidTERRAIN_LAYER_DETAIL), layer.texDet && !layer.texRef);
        set(vidTerrainLayerDefine(n, vidTERRAIN_LAYER_REFLECTION), static_cast<bool>(layer.texRef));
        set(vidTerrainLayerDefine(n, vidTERRAIN_LAYER_MASK_VERTEX), diffuse && layer.mask == vidLAYER_MASK_VERTEX);
    }
    set(vidTERRAIN_WRITE_W,
        platform.id != kTerrainPs3 && block.block == vidBLOCK_DEPTH && platform.z_sample_float != 0);
    // The depth block is the depth pre-pass: the normals as target 0, the
    // view depth (with "TERRAIN_WRITE_W") as target 1, as the depth-fill
    // pass writes them.
    set(vidTERRAIN_WRITE_NORMAL, block.block == vidBLOCK_DEPTH);
}
