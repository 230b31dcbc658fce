// vidPASS_TREE: the define table, the shader key, the render state, the
// vertex streams and the render and extra flags of a draw.

#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_tree.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_platform.h"

namespace {

// Works out, for one draw of a tree, which shader variant, render state and vertex streams it
// uses, and in which blocks the object is drawn. BuildShaderKey is the centre: it gets the streams
// from GetStreamMask, sets the state, applies the rules shared with other passes and then adds the
// tree's own defines. Its inputs are the object's base texture, the block, the platform and the
// record. The constants code later tests bits of the same key, so key and constants must come from
// the same record.
constexpr int32_t kTreeBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;
constexpr int32_t kTreeVertex = vidDEFINE_VERTEX;
constexpr int32_t kTreePixel = vidDEFINE_PIXEL;

// Each row ties a key bit to its shader name and to the stages it concerns. "TREE_ANIMATE" is
// vertex only, as the sway is loaded into vertex registers 20, 30 and 31.
constexpr vidPASS_OWN_DEFINE kTreeDefines[] = {
    {vidTREE_SPRITE, "TREE_SPRITE", kTreeBoth},
    {vidTREE_ANIMATE, "TREE_ANIMATE", kTreeVertex},
    {vidTREE_NORM_MAP, "TREE_NORM_MAP", kTreeBoth},
    {vidTREE_SPEC_MAP, "TREE_SPEC_MAP", kTreePixel},
    {vidTREE_SPEC_IN_ALPHA, "TREE_SPECULAR_COLOR_IN_DIFFUSE_ALPHA", kTreePixel},
    {vidTREE_HEIGHT_MAP, "TREE_HEIGHT_MAP", kTreeBoth},
    {vidTREE_TRANSLUCENCY_MASK, "TREE_TRANSLUCENCY_MASK", kTreePixel},
    {vidTREE_DOUBLE_SIDE_LIGHTING_DEF, "TREE_DOUBLE_SIDE_LIGHTING", kTreePixel},
    {vidTREE_SPECULAR, "TREE_SPECULAR", kTreePixel},
    {vidTREE_WRITE_W, "TREE_WRITE_W", kTreeBoth},
    {vidTREE_WRITE_NORMAL, "TREE_WRITE_NORMAL", kTreePixel},
};

// The constants and samplers of vid_pass_tree_consts.cpp.
const vidPASS_ABI_CONSTANT kTreeConstants[] = {
    {vidDEFINE_VERTEX, 20, 1, "sway"},
    {vidDEFINE_VERTEX, 21, 1, "occlusion"},
    {vidDEFINE_VERTEX, 23, 7, "ambient"},
    {vidDEFINE_VERTEX, 30, 1, "bending"},
    {vidDEFINE_VERTEX, 31, 1, "bend_centre"},
    {vidDEFINE_PIXEL, 22, 1, "sprite_size"},
    {vidDEFINE_PIXEL, 37, 1, "tint"},
    {vidDEFINE_PIXEL, 40, 1, "back_light"},
    {vidDEFINE_PIXEL, 41, 1, "view_dependence"},
    {vidDEFINE_PIXEL, 42, 1, "lighting"},
    {vidDEFINE_PIXEL, 43, 1, "lod_fade"},
    {vidDEFINE_PIXEL, 44, 1, "sprite_box"},
};
// These numbers must agree with the samplers bound in the constants code; 0 and 9, the light
// buffer, are bound in the main block only.
const vidPASS_ABI_SAMPLER kTreeSamplers[] = {
    {0, "lbuf_col"},     {3, "base"},  {4, "nm"},     {5, "specular"},
    {6, "translucency"}, {7, "noise"}, {8, "height"}, {9, "lbuf_dir"},
};
// The counts follow from the array sizes, here 12 constants and 8 samplers, so a new row is
// counted by itself.
const vidPASS_ABI kTreeAbi = {kTreeConstants, int32_t(sizeof kTreeConstants / sizeof kTreeConstants[0]), kTreeSamplers,
                              int32_t(sizeof kTreeSamplers / sizeof kTreeSamplers[0])};

constexpr uint8_t kTreePs3 = 2;
constexpr int8_t kTreeDepthPlatformValue = 80;
// The depth bias of a swaying tree in the main block.
constexpr float kTreeSwayDepthBias = -5e-5f;
// Specular lighting is on above this intensity.
constexpr float kTreeSpecularThreshold = 0.1f;

// A null record stays null through the cast; BuildShaderKey tests for it before reading a field.
const vidPASS_TREE_PARAMS* TreeKeyRecord(const void* record) { return static_cast<const vidPASS_TREE_PARAMS*>(record); }

}   // namespace

vidPASS_TREE::vidPASS_TREE() : vidPASS_KIND(vidPASS_INDEX_TREE, kTreeAbi) { RegisterOwnDefines(kTreeDefines); }

vidPASS* vidGetPassTree()
{
    // The language makes this first construction happen once even when threads race to it. The
    // pass stays owned here, so callers must not delete it.
    static vidPASS_TREE pass;
    return &pass;
}

void vidPASS_TREE::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void*) const
{
    // Assigns rather than merges, so the caller's earlier flags are lost. A world-space object
    // without alpha kill gets 1 + 128 = 129; any other coordinate space adds 2 + 4 for 135, and an
    // alpha-killed base texture 16 more for 151.
    flags = vidRENDER_FLAG_MAIN | vidRENDER_FLAG_LIGHT_DATA;
    if (object.coordSpace != vidOBJ_COORD_WORLD)
        flags |= vidRENDER_FLAG_DEPTH | vidRENDER_FLAG_SHADOW_MAP;
    // Looks at the object's material, not the record's base texture, just as BuildShaderKey does,
    // so this flag and the alpha-kill state agree.
    if (vidPassHasUsage(object.mtl.base.tex.Get(), txmUSAGE_ALPHA_KILL))
        flags |= vidRENDER_FLAG_ALPHA_KILLED;
}

void vidPASS_TREE::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                 const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_TREE::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                                 const vidPASS_PLATFORM& platform, const void*) const
{
    vidPassPositionStreams(streams, object, platform);
    const uint32_t geom = object.geom;
    const bool shadow = block.block == vidBLOCK_SHADOW_MAP;
    // Only ever adds a stream; a false condition leaves a bit set earlier in place.
    const auto add = [&streams](int32_t bit, bool on) {
        if (on)
            streams.Set(bit);
    };
    // Skin streams everywhere but on "PS3", where only a geometry with
    // normals outside the shadow-map block reads them.
    const bool skinStreams = platform.id != kTreePs3 || ((geom & vidPASS_GEOM_NORM) && !shadow);
    // Dual-quaternion skinning takes weights and indices, any other skin type only the indices,
    // and an unskinned object neither.
    add(vidSTREAM_WEIGHT4, skinStreams && object.skinType == vidOBJ_SKIN_DUAL_QUAT);
    add(vidSTREAM_COMPRESSED_WEIGHT, skinStreams && object.skinType == vidOBJ_SKIN_DUAL_QUAT);
    add(vidSTREAM_INDEX, skinStreams && object.skinType != vidOBJ_SKIN_NONE);
    // BuildShaderKey tests this stream to decide whether the tree may sway.
    add(30, geom & vidPASS_GEOM_COL0);
    add(vidSTREAM_TEX0, true);
    add(41, geom & vidPASS_GEOM_COMPR_TEX);
    if (!shadow) {
        // Stream 15 replaces 12 and 13, so a geometry with this flag never gets both kinds of
        // normal stream.
        const bool inVert4 = geom & vidPASS_GEOM_NORM_IN_VERT4;
        add(12, !inVert4 && (geom & vidPASS_GEOM_NORM));
        add(13, !inVert4 && (geom & vidPASS_GEOM_COMPR_NORM));
        add(15, inVert4);
    }
    if (block.block == vidBLOCK_MAIN) {
        add(16, true);
        add(21, geom & vidPASS_GEOM_COMPR_TANG);
    }
}

void vidPASS_TREE::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                  const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                  const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    // Must run first, because the sway test below reads stream 30 from the mask.
    GetStreamMask(streams, block, object, platform, record);
    const vidPASS_TREE_PARAMS* p = TreeKeyRecord(record);
    // Sway needs a record, its enable flag and stream 30. The one result drives both the depth
    // bias and "TREE_ANIMATE", which keeps them in step.
    const bool animate = p && p->animation.enable && streams.Test(30);
    const bool colour = block.block != vidBLOCK_SHADOW_MAP;
    state.colorWrite = colour ? 1 : 0;
    state.writeAlpha = colour ? 1 : 0;
    // Outside this case the bias keeps the value the caller passed in; the alpha-kill fields and
    // platformValue0 are likewise written only when their conditions hold.
    if (block.block == vidBLOCK_MAIN && animate)
        state.depthBias = kTreeSwayDepthBias;
    const txmTEXTURE* base = object.mtl.base.tex.Get();
    if (vidPassHasUsage(base, txmUSAGE_ALPHA_KILL)) {
        state.alphaKill = 1;
        state.alphaRef = vidPassAlphaKillReference(*base);
    }
    if (block.block == vidBLOCK_DEPTH)
        state.platformValue0 = kTreeDepthPlatformValue;

    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    // Takes the render state, so it has to follow the alpha-kill assignments above.
    ApplyAlphaKillRule(key, state);

    const auto set = [&key](int32_t bit, bool on) {
        if (on)
            key.Set(bit);
    };
    set(vidTREE_SPEC_IN_ALPHA, vidPassHasUsage(base, txmUSAGE_SPEC_IN_ALPHA));
    set(vidTREE_WRITE_W, platform.id != kTreePs3 && block.block == vidBLOCK_DEPTH && platform.z_sample_float != 0);
    // The depth block is the depth pre-pass: the normals as target 0, the
    // view depth (with "TREE_WRITE_W") as target 1, as the depth-fill pass
    // writes them.
    set(vidTREE_WRITE_NORMAL, block.block == vidBLOCK_DEPTH);
    // Without a record the key keeps the bits set so far, which depend only on texture, block and
    // platform. The specular test below is strict: an intensity equal to the threshold leaves
    // "TREE_SPECULAR" off.
    if (!p)
        return;
    set(vidTREE_SPRITE, p->sprite);
    set(vidTREE_ANIMATE, animate);
    set(vidTREE_NORM_MAP, static_cast<bool>(p->tex.NM));
    set(vidTREE_SPEC_MAP, static_cast<bool>(p->tex.specularMap));
    set(vidTREE_HEIGHT_MAP, static_cast<bool>(p->tex.heightMap));
    set(vidTREE_TRANSLUCENCY_MASK, static_cast<bool>(p->tex.translucencyMask));
    set(vidTREE_DOUBLE_SIDE_LIGHTING_DEF, p->doubleSideLighting.use);
    set(vidTREE_SPECULAR, p->specular.intensity > kTreeSpecularThreshold);
}
