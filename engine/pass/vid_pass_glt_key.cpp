// vidPASS_GLT: the define table, the shader key, the render state, the
// vertex streams and the render and extra flags of a draw.
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_glt.h"
#include "engine/video/txm_desc.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"

namespace {

// A define marked with this mask reaches both shader stages, so toggling its key bit changes the
// vertex shader as well as the pixel shader.
constexpr int32_t kGltBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;
constexpr int32_t kGltPixel = vidDEFINE_PIXEL;

// Each row ties a key bit to the macro name the shader sources test and to the stages that see it.
// BuildShaderKey turns the bits on, and this table gives them their meaning, so a new bit needs a
// row here and a rule there. Constants ending in _DEF map to a macro without that ending:
// vidGLT_FRESNEL_DEF becomes GLT_FRESNEL. The ten combiner rows count up from
// vidGLT_FINAL_COMBINER_0 and must stay consecutive, because the key code adds the combiner number
// to that first bit.
constexpr vidPASS_OWN_DEFINE kGltDefines[] = {
    {vidGLT_USE_VERTEX_COLOR, "GLT_USE_VERTEX_COLOR", kGltBoth},
    {vidGLT_DIRT0_DIFF, "GLT_DIRT0_DIFF", kGltBoth},
    {vidGLT_DIRT0_OVERRIDE, "GLT_DIRT0_OVERRIDE", kGltBoth},
    {vidGLT_LAYER_DIFF, "GLT_LAYER_DIFF", kGltBoth},
    {vidGLT_LAYER_NM, "GLT_LAYER_NM", kGltBoth},
    {vidGLT_LAYER_UNIQUE_TANG, "GLT_LAYER_UNIQUE_TANG", kGltBoth},
    {vidGLT_LAYER_SPEC, "GLT_LAYER_SPEC", kGltPixel},
    {vidGLT_LAYER_SPEC_COLOR_IN_LAYER_DIFFUSE_ALPHA, "GLT_LAYER_SPEC_COLOR_IN_LAYER_DIFFUSE_ALPHA", kGltPixel},
    {vidGLT_LAYER_MASK_FROM_DIRT0, "GLT_LAYER_MASK_FROM_DIRT0", kGltPixel},
    {vidGLT_LAYER_OVERRIDE, "GLT_LAYER_OVERRIDE", kGltPixel},
    {vidGLT_DIRT1_DIFF, "GLT_DIRT1_DIFF", kGltBoth},
    {vidGLT_LM_SOURCE_VERTEX, "GLT_LM_SOURCE_VERTEX", kGltBoth},
    {vidGLT_LM_SOURCE_TEX, "GLT_LM_SOURCE_TEX", kGltBoth},
    {vidGLT_DIFFUSE_LAMBERT_DEF, "GLT_DIFFUSE_LAMBERT", kGltPixel},
    {vidGLT_DIFFUSE_MINHAERT, "GLT_DIFFUSE_MINHAERT", kGltBoth},
    {vidGLT_SPECULAR_PHONG_DEF, "GLT_SPECULAR_PHONG", kGltBoth},
    {vidGLT_SPECULAR_GLOSS_MAP, "GLT_SPECULAR_GLOSS_MAP", kGltPixel},
    {vidGLT_SPECULAR_ANISO_DEF, "GLT_SPECULAR_ANISO", kGltBoth},
    {vidGLT_SPECULAR_FADE_ALPHA, "GLT_SPECULAR_FADE_ALPHA", kGltPixel},
    {vidGLT_SPECULAR_COLOR_IN_DIFFUSE_ALPHA, "GLT_SPECULAR_COLOR_IN_DIFFUSE_ALPHA", kGltPixel},
    {vidGLT_SPECULAR_USE_DIFFUSE_COLOR, "GLT_SPECULAR_USE_DIFFUSE_COLOR", kGltPixel},
    {vidGLT_PARALLAX_BASIC, "GLT_PARALLAX_BASIC", kGltBoth},
    {vidGLT_PARALLAX_SHADOW, "GLT_PARALLAX_SHADOW", kGltBoth},
    {vidGLT_FRESNEL_DEF, "GLT_FRESNEL", kGltBoth},
    {vidGLT_FRESNEL_INVERTED, "GLT_FRESNEL_INVERTED", kGltPixel},
    {vidGLT_REFLECTION_PIXEL, "GLT_REFLECTION_PIXEL", kGltPixel},
    {vidGLT_REFLECTION_FADE_ALPHA, "GLT_REFLECTION_FADE_ALPHA", kGltPixel},
    {vidGLT_REFLECTION_MASK_FROM_LAYER_ALPHA, "GLT_REFLECTION_MASK_FROM_LAYER_ALPHA", kGltPixel},
    {vidGLT_REFLECTION_HDR, "GLT_REFLECTION_HDR", kGltPixel},
    {vidGLT_DETAIL_NM, "GLT_DETAIL_NM", kGltPixel},
    {vidGLT_MASK_DETAIL, "GLT_MASK_DETAIL", kGltPixel},
    {vidGLT_MASK_HEIGHT, "GLT_MASK_HEIGHT", kGltPixel},
    {vidGLT_MASK_BR_AMB_REF_FRE, "GLT_MASK_BR_AMB_REF_FRE", kGltPixel},
    {vidGLT_MASK_MP, "GLT_MASK_MP", kGltPixel},
    {vidGLT_FINAL_COMBINER_0 + 0, "GLT_FINAL_COMBINER_0", kGltPixel},
    {vidGLT_FINAL_COMBINER_0 + 1, "GLT_FINAL_COMBINER_1", kGltPixel},
    {vidGLT_FINAL_COMBINER_0 + 2, "GLT_FINAL_COMBINER_2", kGltPixel},
    {vidGLT_FINAL_COMBINER_0 + 3, "GLT_FINAL_COMBINER_3", kGltPixel},
    {vidGLT_FINAL_COMBINER_0 + 4, "GLT_FINAL_COMBINER_4", kGltPixel},
    {vidGLT_FINAL_COMBINER_0 + 5, "GLT_FINAL_COMBINER_5", kGltPixel},
    {vidGLT_FINAL_COMBINER_0 + 6, "GLT_FINAL_COMBINER_6", kGltPixel},
    {vidGLT_FINAL_COMBINER_0 + 7, "GLT_FINAL_COMBINER_7", kGltPixel},
    {vidGLT_FINAL_COMBINER_0 + 8, "GLT_FINAL_COMBINER_8", kGltPixel},
    {vidGLT_FINAL_COMBINER_0 + 9, "GLT_FINAL_COMBINER_9", kGltPixel},
    {vidGLT_BLEND_ADD_DEF, "GLT_BLEND_ADD", kGltPixel},
    {vidGLT_ALPHA_BLEND, "GLT_ALPHA_BLEND", kGltPixel},
    {vidGLT_SDR_LOD, "GLT_SDR_LOD", kGltPixel},
    {vidGLT_ADD_FAKE_LIGHT, "GLT_ADD_FAKE_LIGHT", kGltPixel},
    {vidGLT_FOG_USE_MASK, "GLT_FOG_USE_MASK", kGltBoth},
    {vidGLT_DISABLE_HDR_FOG_SSAO, "GLT_DISABLE_HDR_FOG_SSAO", kGltPixel},
    {vidGLT_LAYER0_DIF_DETAIL, "GLT_LAYER0_DIF_DETAIL", kGltPixel},
    {vidGLT_LAYER0_DIF_DETAIL_USE_MASK, "GLT_LAYER0_DIF_DETAIL_USE_MASK", kGltPixel},
    {vidGLT_SCREENMASK_NORMALS_OFFSET, "GLT_SCREENMASK_NORMALS_OFFSET", kGltPixel},
};

// The depth nudge of "z_func_less" (the float 0x3727C5AC).
constexpr float kGltLessDepthNudge = 0.00001f;
// Thresholds: strictly above.
constexpr float kGltIntensityThreshold = 0.01f;
constexpr float kGltParallaxThreshold = 0.001f;

// The streams of the geometry flags, word 0 then word 1.
struct GLT_STREAM {
    // With both masks 0 the combined requirement is 0, and (geom & 0) == 0 holds for any object,
    // which is how a row becomes unconditional.
    uint32_t geom;   // 0: always
    // A second flag that must be present together with geom; 0 adds no condition.
    uint32_t alsoGeom;
    // Index into vidSTREAM_MASK::words, 0 or 1 in this table.
    int32_t word;
    uint32_t bits;
};
// The flags for further tangent, colour and texture sets are reached by shifting the flag of set
// 0, so the flags of one family must sit on adjacent bits.
constexpr uint32_t kGltTang1 = vidPASS_GEOM_TANG0 << 1;
constexpr uint32_t kGltCol1 = vidPASS_GEOM_COL0 << 1;
constexpr uint32_t kGltCol2 = vidPASS_GEOM_COL0 << 2;
constexpr uint32_t kGltTexBit(int32_t i) { return vidPASS_GEOM_TEX0 << i; }
// Example: an object with TEX0, TEX1 and COMPR_TEX gets 0x10, 0x20, 0x200 and 0x400 in word 1,
// together 0x630. TEX0 itself is never tested, since the 0x10 row is unconditional. The compressed
// rows for sets 1 to 4 need both flags, so COMPR_TEX alone adds just 0x200.
constexpr GLT_STREAM kGltStreams[] = {
    {0, 0, 0, 0x10000},
    {kGltTang1, 0, 0, 0x20000},
    {vidPASS_GEOM_NORM, 0, 0, 0x1000},
    {vidPASS_GEOM_COMPR_NORM, 0, 0, 0x2000},
    {vidPASS_GEOM_NORM_IN_VERT4, 0, 0, 0x8000},
    {vidPASS_GEOM_COMPR_TANG, 0, 0, 0x200000},
    {kGltTang1, vidPASS_GEOM_COMPR_TANG, 0, 0x400000},
    {vidPASS_GEOM_COL0, 0, 0, 0x40000000},
    {kGltCol1, 0, 0, 0x80000000u},
    {kGltCol2, 0, 1, 0x1},
    {0, 0, 1, 0x10},
    {kGltTexBit(1), 0, 1, 0x20},
    {kGltTexBit(2), 0, 1, 0x40},
    {kGltTexBit(3), 0, 1, 0x80},
    {kGltTexBit(4), 0, 1, 0x100},
    {vidPASS_GEOM_COMPR_TEX, 0, 1, 0x200},
    {vidPASS_GEOM_COMPR_TEX, kGltTexBit(1), 1, 0x400},
    {vidPASS_GEOM_COMPR_TEX, kGltTexBit(2), 1, 0x800},
    {vidPASS_GEOM_COMPR_TEX, kGltTexBit(3), 1, 0x1000},
    {vidPASS_GEOM_COMPR_TEX, kGltTexBit(4), 1, 0x2000},
};

// The render states of each blend mode: blend, alpha blend (-1: default).
struct GLT_BLEND_STATE {
    // A negative value tells BuildShaderKey to leave both blend fields of the render state as the
    // caller set them.
    int32_t blend;
    int32_t alphaBlend;
};
// Indexed by the blend mode, so the row order must follow the mode values. Rows 1 and 3 share
// blend 3 and differ only in alphaBlend, 0 against 1.
constexpr GLT_BLEND_STATE kGltBlendStates[4] = {{-1, -1}, {3, 0}, {4, 0}, {3, 1}};

// The pass's shader ABI: the registers and samplers its constants step
// loads (vid_pass_glt_consts.cpp).
const vidPASS_ABI_CONSTANT kGltConstants[] = {
    {vidDEFINE_VERTEX, 20, 7, "ambient_light"}, {vidDEFINE_VERTEX, 27, 3, "layer_tex_sel"},
    {vidDEFINE_PIXEL, 37, 1, "tint"},           {vidDEFINE_PIXEL, 38, 1, "alpha_ref"},
    {vidDEFINE_PIXEL, 40, 1, "fresnel"},        {vidDEFINE_PIXEL, 41, 1, "aniso_refl"},
    {vidDEFINE_PIXEL, 42, 1, "ambient_colour"}, {vidDEFINE_PIXEL, 43, 1, "mp_colour"},
    {vidDEFINE_PIXEL, 44, 1, "material"},       {vidDEFINE_PIXEL, 45, 1, "specular"},
    {vidDEFINE_PIXEL, 46, 1, "detail"},         {vidDEFINE_PIXEL, 47, 7, "ambient_light"},
    {vidDEFINE_PIXEL, 54, 1, "parallax"},       {vidDEFINE_PIXEL, 55, 2, "layer_tiling"},
    {vidDEFINE_PIXEL, 57, 1, "lightmap"},       {vidDEFINE_PIXEL, 58, 5, "mask_channels"},
    {vidDEFINE_PIXEL, 63, 1, "fake_light"},     {vidDEFINE_PIXEL, 64, 1, "layer_tint"},
    {vidDEFINE_PIXEL, 65, 1, "specular_fit"},   {vidDEFINE_PIXEL, 66, 1, "fresnel_tint"},
    {vidDEFINE_PIXEL, 67, 1, "detail_diffuse"}, {vidDEFINE_PIXEL, 68, 1, "override"},
    {vidDEFINE_PIXEL, 69, 1, "object_params"},  {vidDEFINE_PIXEL, 70, 2, "light_buffer"},
};
// The first value is the sampler number, not the row position: "diffuse" is the second row but
// sampler 3. Numbers 1 and 2 have no row here.
const vidPASS_ABI_SAMPLER kGltSamplers[] = {
    {0, "light_buffer_col"}, {3, "diffuse"},     {4, "normal_map"},  {5, "specular"},    {6, "detail_nm"},
    {7, "lightmap_mp_mask"}, {8, "layer_diff"},  {9, "layer_nm"},    {10, "layer_spec"}, {11, "dirt0"},
    {12, "dirt1"},           {13, "height_det"}, {14, "bright_ref"}, {15, "reflection"},
};
// The counts come from the array sizes, so a row added to either table is picked up without a
// second edit. The arrays must outlive this struct, which points at them.
const vidPASS_ABI kGltAbi = {kGltConstants, int32_t(sizeof kGltConstants / sizeof kGltConstants[0]), kGltSamplers,
                             int32_t(sizeof kGltSamplers / sizeof kGltSamplers[0])};

// The pass interface hands records over as untyped pointers. The cast checks nothing: the caller
// must pass a non-null record of this pass, not one belonging to another pass.
const vidPASS_GLT_PARAMS& KeyRecord(const void* record) { return *static_cast<const vidPASS_GLT_PARAMS*>(record); }

}   // namespace

// The ABI goes to the base class first and the define table is registered afterwards, in the
// constructor body, so the pass is fully described before anyone can ask it for a key.
vidPASS_GLT::vidPASS_GLT() : vidPASS_KIND(vidPASS_INDEX_GLT, kGltAbi) { RegisterOwnDefines(kGltDefines); }

// The pass is built on the first call and every later call returns the same object. C++ makes that
// first construction happen once even with several threads. The caller gets a borrowed pointer and
// must not delete it.
vidPASS* vidGetPassGlt()
{
    static vidPASS_GLT pass;
    return &pass;
}

// Sorts a draw into its render categories. The categories can overlap: an unblended decal whose
// base texture has the alpha kill usage gets MAIN, ALPHA_KILLED and TRANSLUCENT at once. With any
// blend mode the alpha kill flag is dropped, matching BuildShaderKey, which enables alpha kill
// only without blending.
void vidPASS_GLT::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const
{
    const vidPASS_GLT_PARAMS& p = KeyRecord(record);
    // This assigns rather than ORs, so whatever the caller had in flags is discarded.
    flags = vidRENDER_FLAG_MAIN;
    if (vidPassHasUsage(object.mtl.base.tex.Get(), txmUSAGE_ALPHA_KILL) && p.blendMode == vidGLT_BLEND_NONE)
        flags |= vidRENDER_FLAG_ALPHA_KILLED;
    if (p.blendMode != vidGLT_BLEND_NONE || object.decal)
        flags |= vidRENDER_FLAG_TRANSLUCENT;
    // An object with no lightmap source at all is the one that asks for the light data flag.
    if (object.mtl.lm.source == vidLM_SOURCE_NONE)
        flags |= vidRENDER_FLAG_LIGHT_DATA;
}

// Position and skin streams come from the shared helpers, then the table adds the streams chosen
// by the geometry flags. The block and the record play no part, so two draws of the same object on
// the same platform differ in nothing this pass adds.
void vidPASS_GLT::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ& object,
                                const vidPASS_PLATFORM& platform, const void*) const
{
    vidPassPositionStreams(streams, object, platform);
    vidPassSkinStreams(streams, object);
    for (const GLT_STREAM& s : kGltStreams) {
        const uint32_t needs = s.geom | s.alsoGeom;
        // Every required flag must be present; testing for a non-zero result instead would accept
        // a row when only one of its two flags is set, and would reject the unconditional rows.
        if ((object.geom & needs) == needs)
            streams.words[s.word] |= s.bits;
    }
}

// This pass has no extra flags, but it still writes 0 so that the caller never reads a stale
// value.
void vidPASS_GLT::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

// Fills the streams, the render state and the key for one draw, in that order. The order matters:
// the common rules take the finished stream mask, and the alpha kill rule takes the state written
// just before it. Several state fields are written only when their condition holds, so the caller
// must pass a state that already contains its defaults.
void vidPASS_GLT::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                 const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                 const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    const vidPASS_GLT_PARAMS& p = KeyRecord(record);
    GetStreamMask(streams, block, object, platform, record);

    // Render states.
    const txmTEXTURE* base = object.mtl.base.tex.Get();
    // The blend table has four rows, so a mode of 4 or more is treated as no blending instead of
    // indexing past the end. The rest of this method uses the clamped value, not p.blendMode.
    const uint8_t blendMode = p.blendMode < 4 ? p.blendMode : uint8_t(vidGLT_BLEND_NONE);
    const GLT_BLEND_STATE& blend = kGltBlendStates[blendMode];
    // Blended draws leave depth untouched so that they do not hide what is drawn behind them
    // later.
    if (blend.blend >= 0) {
        state.blend = uint8_t(blend.blend);
        state.alphaBlend = uint8_t(blend.alphaBlend);
        state.zWrite = 0;
    } else {
        // An unblended decal also skips depth writes; it lies on a surface that has its own depth.
        state.zWrite = object.decal ? 0 : 1;
    }
    // The reference value is taken from the base texture itself, and only once the usage test has
    // passed, since the call dereferences the pointer.
    if (vidPassHasUsage(base, txmUSAGE_ALPHA_KILL) && blendMode == vidGLT_BLEND_NONE) {
        state.alphaKill = 1;
        state.alphaRef = vidPassAlphaKillReference(*base);
    }
    if (p.z_func_less)
        state.zFunc = 2;
    // The nudge is added to the object's own bias rather than replacing it: a z_bias of 0 with
    // z_func_less set gives 0.00001.
    state.depthBias = object.z_bias + (p.z_func_less ? kGltLessDepthNudge : 0.0f);
    state.slopeBias = object.z_bias_ss;

    // The common bits, then the alpha kill from the state.
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    ApplyAlphaKillRule(key, state);

    // The pass's own bits.
    const bool lod = block.lod != 0;
    const vidPASS_OBJ_LM& lm = object.mtl.lm;
    // The material's layer slots are told apart by position alone: 0 and 2 are the dirt layers and
    // 1 is the main layer.
    const vidPASS_OBJ_LAYER& dirt0 = object.mtl.layer[0];
    const vidPASS_OBJ_LAYER& layer = object.mtl.layer[1];
    const vidPASS_OBJ_LAYER& dirt1 = object.mtl.layer[2];
    // Textures come from two places: tex reads the pass record, while has tests references held by
    // the object's material. The pointers are borrowed for the length of this call.
    const auto tex = [&p](int32_t i) { return p.tex[i].Get(); };
    // A false condition leaves the bit as it was instead of clearing it, so the key must arrive
    // without this pass's bits set.
    const auto set = [&key](int32_t bit, bool on) {
        if (on)
            key.Set(bit);
    };
    const auto has = [](const txmTEXTURE_REF& texture) { return texture.Get() != nullptr; };
    // Under a vertex lightmap the vertex colour bit looks at the third colour set instead of the
    // first, so COL0 alone does not turn it on.
    const bool vertexLm = lm.source == vidLM_SOURCE_VERTEX;
    set(vidGLT_USE_VERTEX_COLOR, vertexLm ? (object.geom & kGltCol2) != 0 : (object.geom & vidPASS_GEOM_COL0) != 0);
    set(vidGLT_DIRT0_DIFF, has(dirt0.texDiff));
    set(vidGLT_DIRT0_OVERRIDE, tex(vidGLT_TEX_DIRT0_OVERRIDE));
    set(vidGLT_LAYER_DIFF, has(layer.texDiff));
    set(vidGLT_LAYER_NM, has(layer.texNM));
    set(vidGLT_LAYER_UNIQUE_TANG, !lod && (object.geom & kGltTang1));
    set(vidGLT_LAYER_SPEC, !lod && has(layer.texSpec));
    set(vidGLT_LAYER_SPEC_COLOR_IN_LAYER_DIFFUSE_ALPHA, vidPassHasUsage(layer.texDiff.Get(), txmUSAGE_SPEC_IN_ALPHA));
    set(vidGLT_LAYER_MASK_FROM_DIRT0, layer.texDiff && layer.mask == vidLAYER_MASK_MASK_MUL_VERTEX);
    set(vidGLT_LAYER_OVERRIDE, tex(vidGLT_TEX_LAYER_OVERRIDE));
    set(vidGLT_DIRT1_DIFF, has(dirt1.texDiff));
    set(vidGLT_LM_SOURCE_VERTEX, vertexLm);
    set(vidGLT_LM_SOURCE_TEX, lm.source == vidLM_SOURCE_TEX);
    set(vidGLT_DIFFUSE_LAMBERT_DEF, p.diffuse.model == vidGLT_DIFFUSE_LAMBERT);
    set(vidGLT_DIFFUSE_MINHAERT, p.diffuse.model == vidGLT_DIFFUSE_MINNAERT);
    set(vidGLT_SPECULAR_PHONG_DEF, p.specular.model == vidGLT_SPECULAR_PHONG);
    set(vidGLT_SPECULAR_GLOSS_MAP, vidPassHasUsage(tex(vidGLT_TEX_SPEC), txmUSAGE_SPECULAR_POWER));
    set(vidGLT_SPECULAR_ANISO_DEF, p.specular.model == vidGLT_SPECULAR_ANISO);
    set(vidGLT_SPECULAR_FADE_ALPHA, p.specular.fadeAlpha);
    set(vidGLT_SPECULAR_COLOR_IN_DIFFUSE_ALPHA, vidPassHasUsage(base, txmUSAGE_SPEC_IN_ALPHA));
    set(vidGLT_SPECULAR_USE_DIFFUSE_COLOR, p.specular.useDiffuseColor);

    // One texture serves two purposes: its usage flags say whether it holds a height, a detail
    // mask or both, and each gets its own key bit below.
    const txmTEXTURE* heightMask = tex(vidGLT_TEX_HEIGHT_DET_MASK);
    // All four conditions must hold, and a lower-detail block drops parallax whatever the material
    // says. A scale of 0.001 is still off, while 0.002 passes. The shadow bit depends on this
    // result, so it never appears without the basic one.
    const bool parallax = !lod && vidPassHasUsage(heightMask, txmUSAGE_HEIGHT) &&
                          p.parallax.scale > kGltParallaxThreshold && (features & vidFEATURE_PARALLAX);
    set(vidGLT_PARALLAX_BASIC, parallax);
    set(vidGLT_PARALLAX_SHADOW, parallax && p.parallax.shadow);

    // The inverted variant is tied to this test, so a material with zero intensity does not
    // produce a separate shader just because its inverted flag is set.
    const bool fresnel = p.fresnel.intensity > kGltIntensityThreshold;
    set(vidGLT_FRESNEL_DEF, fresnel);
    set(vidGLT_FRESNEL_INVERTED, fresnel && p.fresnel.inverted);

    // A custom source accepts only refCube. An automatic source accepts either cube, and for the
    // HDR bit refCubeAuto takes precedence: refCube's usage is consulted only when refCubeAuto is
    // empty.
    const txmTEXTURE* cube = tex(vidGLT_TEX_REF_CUBE);
    const txmTEXTURE* cubeAuto = tex(vidGLT_TEX_REF_CUBE_AUTO);
    const bool custom = p.reflection.source == vidGLT_REFLECTION_CUSTOM;
    const bool automatic = p.reflection.source == vidGLT_REFLECTION_AUTOMATIC;
    const bool reflecting = p.reflection.intensity > kGltIntensityThreshold;
    // A source without a usable cube turns reflection off even at full intensity, so the shader
    // does not sample an empty slot.
    const bool hasCube = (custom && cube) || (automatic && (cube || cubeAuto));
    set(vidGLT_REFLECTION_PIXEL, reflecting && hasCube);
    set(vidGLT_REFLECTION_FADE_ALPHA, reflecting && hasCube && p.reflection.fadeAlpha);
    set(vidGLT_REFLECTION_MASK_FROM_LAYER_ALPHA, layer.texDiff && reflecting && p.reflection.maskFromLayerAlpha);
    set(vidGLT_REFLECTION_HDR, ((custom || !cubeAuto) && vidPassHasUsage(cube, txmUSAGE_HDR)) ||
                                   (automatic && vidPassHasUsage(cubeAuto, txmUSAGE_HDR)));

    set(vidGLT_DETAIL_NM, !lod && tex(vidGLT_TEX_DET));
    set(vidGLT_MASK_DETAIL, !lod && vidPassHasUsage(heightMask, txmUSAGE_DETAIL_MASK));
    set(vidGLT_MASK_HEIGHT, !lod && vidPassHasUsage(heightMask, txmUSAGE_HEIGHT));
    set(vidGLT_MASK_BR_AMB_REF_FRE, tex(vidGLT_TEX_BRIGHT_REF_MASK));
    set(vidGLT_MASK_MP, vidPassHasUsage(tex(vidGLT_TEX_MP_MASK), txmUSAGE_MP_MASK));

    // At most one combiner bit is set. Combiners 3, 4 and 6 exist only at full detail: with a
    // non-zero lod, combiner 4 sets no bit, while combiner 5 still sets vidGLT_FINAL_COMBINER_0 +
    // 5. A number beyond the last combiner also sets none.
    const int32_t combiner = p.finalCombiner;
    const bool fullOnly = combiner == 3 || combiner == 4 || combiner == 6;
    if (combiner < vidGLT_COMBINERS && !(lod && fullOnly))
        key.Set(vidGLT_FINAL_COMBINER_0 + combiner);

    set(vidGLT_BLEND_ADD_DEF, blendMode == vidGLT_BLEND_ADD);
    set(vidGLT_ALPHA_BLEND, blendMode != vidGLT_BLEND_NONE);
    set(vidGLT_SDR_LOD, lod);
    set(vidGLT_ADD_FAKE_LIGHT, p.fakeLight.intensity > kGltIntensityThreshold);
    set(vidGLT_FOG_USE_MASK, blendMode == vidGLT_BLEND_NONE || p.takeFogFromBackground);
    set(vidGLT_DISABLE_HDR_FOG_SSAO, platform.id == vidPLATFORM_PS3 && blendMode == vidGLT_BLEND_NONE && !object.decal);
    // A layer diffuse texture on the object rules out the detail diffuse, and with it the mask
    // variant, which needs both this result and useDetailMask.
    const bool detailDiffuse = tex(vidGLT_TEX_DETAIL_DIFFUSE) && !layer.texDiff;
    set(vidGLT_LAYER0_DIF_DETAIL, detailDiffuse);
    set(vidGLT_LAYER0_DIF_DETAIL_USE_MASK, detailDiffuse && p.detailDiffuse.useDetailMask);
    set(vidGLT_SCREENMASK_NORMALS_OFFSET, blendMode == vidGLT_BLEND_ZERO_ALPHA);
}
