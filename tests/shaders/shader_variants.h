// Test support of the shader tests: the passes whose shaders live in
// shaders/ and the variants tested, each a pass and the names of the
// defines set (the pass's own and the common block's).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/pass/vid_pass_base.h"
#include "engine/pass/vid_pass_decal.h"
#include "engine/pass/vid_pass_distort.h"
#include "engine/pass/vid_pass_distort_postproc.h"
#include "engine/pass/vid_pass_dof.h"
#include "engine/pass/vid_pass_edge_aa.h"
#include "engine/pass/vid_pass_fill.h"
#include "engine/pass/vid_pass_fog.h"
#include "engine/pass/vid_pass_forcefield.h"
#include "engine/pass/vid_pass_glt.h"
#include "engine/pass/vid_pass_glt_tess.h"
#include "engine/pass/vid_pass_grass.h"
#include "engine/pass/vid_pass_hdr.h"
#include "engine/pass/vid_pass_hologram.h"
#include "engine/pass/vid_pass_item_burnout.h"
#include "engine/pass/vid_pass_item_highlight.h"
#include "engine/pass/vid_pass_kind.h"
#include "engine/pass/vid_pass_lava.h"
#include "engine/pass/vid_pass_lava_flow.h"
#include "engine/pass/vid_pass_lightbuffer.h"
#include "engine/pass/vid_pass_motion_blur.h"
#include "engine/pass/vid_pass_particles.h"
#include "engine/pass/vid_pass_radial_blur.h"
#include "engine/pass/vid_pass_rain.h"
#include "engine/pass/vid_pass_scope_effects.h"
#include "engine/pass/vid_pass_sfx.h"
#include "engine/pass/vid_pass_sm_mask.h"
#include "engine/pass/vid_pass_sparks.h"
#include "engine/pass/vid_pass_ssao.h"
#include "engine/pass/vid_pass_stencil_fill.h"
#include "engine/pass/vid_pass_terrain.h"
#include "engine/pass/vid_pass_trail.h"
#include "engine/pass/vid_pass_tree.h"
#include "engine/pass/vid_pass_ui.h"
#include "engine/pass/vid_pass_water.h"
#include "engine/pass/vid_pass_zfill.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_sdrc.h"
#include "tests/support/source_path.h"

namespace tvxtest {

using SHADER_PASS = const vidPASS_KIND* (*)();

// These wrappers give the engine's pass getters one common signature, so that a variant can hold
// its pass as a plain SHADER_PASS function pointer. The getter runs only when the wrapper is
// called, so naming a wrapper in the table touches no pass. The static_cast makes no run-time
// check, so a getter wrapped this way must really return a vidPASS_KIND. As the functions are
// inline they have one address across all translation units, and ShaderPasses relies on that when
// it compares them.
inline const vidPASS_KIND* ShaderPassBase() { return static_cast<const vidPASS_KIND*>(vidGetPassBase()); }
// One of this wrapper's rows in the table has no defines at all, which asks for the pass with an
// empty mask; Name then gives the bare pass name.
inline const vidPASS_KIND* ShaderPassZfill() { return static_cast<const vidPASS_KIND*>(vidGetPassZfill()); }
inline const vidPASS_KIND* ShaderPassFill() { return static_cast<const vidPASS_KIND*>(vidGetPassFill()); }
inline const vidPASS_KIND* ShaderPassUi() { return static_cast<const vidPASS_KIND*>(vidGetPassUi()); }
inline const vidPASS_KIND* ShaderPassGlt() { return static_cast<const vidPASS_KIND*>(vidGetPassGlt()); }
inline const vidPASS_KIND* ShaderPassHdr() { return static_cast<const vidPASS_KIND*>(vidGetPassHdr()); }
inline const vidPASS_KIND* ShaderPassEdgeAa() { return static_cast<const vidPASS_KIND*>(vidGetPassEdgeAa()); }
// Not interchangeable with ShaderPassDistort: each wraps a different getter and is looked up in
// its own define table. DISTORTION_SHOW_BUFFER is listed with this one, DISTORTION_MASK_OFF with
// the other.
inline const vidPASS_KIND* ShaderPassDistortPost() { return static_cast<const vidPASS_KIND*>(vidGetPassDistortPost()); }
inline const vidPASS_KIND* ShaderPassParticles() { return static_cast<const vidPASS_KIND*>(vidGetPassParticles()); }
inline const vidPASS_KIND* ShaderPassLightBuffer() { return static_cast<const vidPASS_KIND*>(vidGetPassLightBuffer()); }
inline const vidPASS_KIND* ShaderPassSmMask() { return static_cast<const vidPASS_KIND*>(vidGetPassSmMask()); }
inline const vidPASS_KIND* ShaderPassDof() { return static_cast<const vidPASS_KIND*>(vidGetPassDof()); }
inline const vidPASS_KIND* ShaderPassMotionBlur() { return static_cast<const vidPASS_KIND*>(vidGetPassMotionBlur()); }
inline const vidPASS_KIND* ShaderPassRadialBlur() { return static_cast<const vidPASS_KIND*>(vidGetPassRadialBlur()); }
inline const vidPASS_KIND* ShaderPassScope() { return static_cast<const vidPASS_KIND*>(vidGetPassScope()); }
inline const vidPASS_KIND* ShaderPassFog() { return static_cast<const vidPASS_KIND*>(vidGetPassFog()); }
inline const vidPASS_KIND* ShaderPassSsao() { return static_cast<const vidPASS_KIND*>(vidGetPassSsao()); }
inline const vidPASS_KIND* ShaderPassDecal() { return static_cast<const vidPASS_KIND*>(vidGetPassDecal()); }
inline const vidPASS_KIND* ShaderPassWater() { return static_cast<const vidPASS_KIND*>(vidGetPassWater()); }
inline const vidPASS_KIND* ShaderPassTerrain() { return static_cast<const vidPASS_KIND*>(vidGetPassTerrain()); }
inline const vidPASS_KIND* ShaderPassTree() { return static_cast<const vidPASS_KIND*>(vidGetPassTree()); }
inline const vidPASS_KIND* ShaderPassGrass() { return static_cast<const vidPASS_KIND*>(vidGetPassGrass()); }
// A pass of its own beside ShaderPassGlt, with its own rows. Its defines carry the GLT_TESS_
// prefix or come from the BBL_ and COMMON_ names, so a row moved from one wrapper to the other has
// to have its names checked again.
inline const vidPASS_KIND* ShaderPassGltTess() { return static_cast<const vidPASS_KIND*>(vidGetPassGltTess()); }
inline const vidPASS_KIND* ShaderPassSfx() { return static_cast<const vidPASS_KIND*>(vidGetPassSfx()); }
inline const vidPASS_KIND* ShaderPassForcefield() { return static_cast<const vidPASS_KIND*>(vidGetPassForcefield()); }
inline const vidPASS_KIND* ShaderPassSparks() { return static_cast<const vidPASS_KIND*>(vidGetPassSparks()); }
inline const vidPASS_KIND* ShaderPassTrail() { return static_cast<const vidPASS_KIND*>(vidGetPassTrail()); }
inline const vidPASS_KIND* ShaderPassDistort() { return static_cast<const vidPASS_KIND*>(vidGetPassDistort()); }
inline const vidPASS_KIND* ShaderPassLava() { return static_cast<const vidPASS_KIND*>(vidGetPassLava()); }
// Separate from ShaderPassLava although the define prefixes overlap: LAVA_FLOW_ names are listed
// here, LAVA_EDGE_GLOW and LAVA_BLEND_ADD there. VariantMask compares whole names, so the shared
// beginning cannot cause a false match.
inline const vidPASS_KIND* ShaderPassLavaFlow() { return static_cast<const vidPASS_KIND*>(vidGetPassLavaFlow()); }
inline const vidPASS_KIND* ShaderPassRain() { return static_cast<const vidPASS_KIND*>(vidGetPassRain()); }
inline const vidPASS_KIND* ShaderPassHologram() { return static_cast<const vidPASS_KIND*>(vidGetPassHologram()); }
inline const vidPASS_KIND* ShaderPassItemHighlight()
{
    return static_cast<const vidPASS_KIND*>(vidGetPassItemHighlight());
}
inline const vidPASS_KIND* ShaderPassItemBurnout() { return static_cast<const vidPASS_KIND*>(vidGetPassItemBurnout()); }
// The one pass here whose sole row has no defines. That row still matters: without it the pass
// would drop out of ShaderPasses, and InstallShaderPasses would no longer set its slot.
inline const vidPASS_KIND* ShaderPassStencilFill() { return static_cast<const vidPASS_KIND*>(vidGetPassStencilFill()); }

// An aggregate without constructors, which lets the table write each row as {pass, {defines}}. The
// braces fill the members by position, so the order of the two members is part of the table's
// format. Nothing is checked when a row is built: a misspelt define compiles and shows up only
// when VariantMask returns false for it.
struct SHADER_VARIANT {
    // Holds the wrapper, not the pass, so rows can be built before any getter has run. It must not
    // be null, because Name and VariantMask call it without a test. Rows of the same pass share
    // the same pointer value, which is how ShaderPasses recognises them as one pass.
    SHADER_PASS pass;
    // The vector owns the pointers but not the characters behind them. String literals last for
    // the whole program; a name built at run time would have to outlive the variant. The order
    // shows in Name but makes no difference to the mask, and a repeated name would appear twice in
    // Name yet set just one bit. An empty list is valid.
    std::vector<const char*> defines;

    // Builds a readable label by appending each define after a space, in the order listed. For the
    // row {ShaderPassZfill, {"_TEX0", "ZFILL_AKILL"}} the result is the pass's name followed by "
    // _TEX0 ZFILL_AKILL". Two rows of one pass with the same defines in the same order would get
    // the same label, so the label is unique only as long as the rows are.
    std::string Name() const
    {
        // The copy into a local string lets the loop append to it without touching the name the
        // pass holds. This is also where the getter behind the wrapper runs.
        std::string name = pass()->GetName();
        for (const char* define : defines)
            name += std::string(" ") + define;
        return name;
    }
};

// Object draws (positions in the object's space, the world rows and the
// camera), screen quads (clip or pixel positions) and the passes' own
// branches.
inline const std::vector<SHADER_VARIANT>& ShaderVariants()
{
    // Built on the first call and kept until the program ends; later calls return the same vector.
    // A row names only what is switched on, and every name must be in the define table of that
    // row's pass, or VariantMask rejects the row. Row order matters in one way: the first row of
    // each pass fixes that pass's place in ShaderPasses. Adding a row for a new pass is enough to
    // have it listed there and installed by InstallShaderPasses. A pass's rows need not be next to
    // each other.
    static const std::vector<SHADER_VARIANT> variants = {
        {ShaderPassBase, {"_TEX0"}},
        {ShaderPassBase, {"_TEX0", "_COL0", "BBL_RGB_MUL_VERTEX", "BBL_ALPHA_MUL_VERTEX"}},
        {ShaderPassBase, {"_TEX0", "_COL0", "BBL_ALPHA_ADD_VERTEX", "COMMON_ALPHA_KILL"}},
        {ShaderPassBase, {"_VERT_4D", "_TEX0", "_COL0", "COMMON_VP_PROJ_SPACE", "OUTPUT_HDR"}},
        {ShaderPassBase, {"_VERT_2D", "_TEX0", "COMMON_VP_SCREEN_SPACE"}},
        {ShaderPassBase, {"_NORM", "_TEX0", "COMMON_VP_WORLD_SPACE"}},
        {ShaderPassZfill, {}},
        {ShaderPassZfill, {"_TEX0", "ZFILL_AKILL"}},
        {ShaderPassZfill, {"_NORM", "ZFILL_WRITE_NORMAL"}},
        {ShaderPassZfill, {"_COMPRESSED_NORM", "ZFILL_WRITE_W"}},
        {ShaderPassZfill, {"ZFILL_WRITE_W", "ZFILL_W_IN_TARGET2"}},
        {ShaderPassFill, {"_TEX0", "WRITE_COLOR", "MSAA_RESOLVE_MIN_DEPTH"}},
        {ShaderPassFill, {"_TEX0", "GAMMA"}},
        {ShaderPassFill, {"_TEX0", "GAMMA_BICUBIC0"}},
        {ShaderPassFill, {"_TEX0", "DEPTH_DOWNSAMPLE", "WRITE_COLOR"}},
        {ShaderPassFill, {"_TEX0", "DEPTH_DOWNSAMPLE", "DEPTH_DOWNSAMPLE_MIN_DEPTH", "WRITE_COLOR"}},
        {ShaderPassFill,
         {"_TEX0", "DEPTH_DOWNSAMPLE", "DEPTH_DOWNSAMPLE_MIN_DEPTH", "DEPTH_DOWNSAMPLE_NORMALS", "WRITE_COLOR"}},
        {ShaderPassFill, {"_TEX0", "FILL_MAX_Z", "WRITE_DEPTH"}},
        {ShaderPassFill, {"_TEX0", "DEPTH_DOWNSAMPLE_NORMALS", "COMMON_VP_PROJ_SPACE"}},
        {ShaderPassUi, {"_VERT_2D", "SOURCE_CONSTANT_COLOR"}},
        {ShaderPassUi, {"_VERT_2D", "_COL0", "SOURCE_DIFFUSE", "CONVERT_RGB_COLORS"}},
        {ShaderPassUi, {"_VERT_2D", "SOURCE_TEXTURE", "APPLY_CXFORM"}},
        {ShaderPassUi, {"_VERT_2D", "_COL0", "SOURCE_DIFFUSE_TEXTURE_MIX", "ALPHA_MOD_TEX"}},
        {ShaderPassUi, {"_VERT_2D", "_COL0", "RENDER_BITMAPS"}},
        {ShaderPassUi,
         {"_VERT_2D", "_COL0", "_TEX0", "SOURCE_DIFFUSE", "RENDER_BITMAPS", "APPLY_CXFORM", "ALPHA_MOD_TEX",
          "PREMULTIPLY_ALPHA"}},
        {ShaderPassUi, {"_VERT_2D", "SOURCE_TEXTURE", "CONVERT_YUV_TO_RGB_NEW"}},
        {ShaderPassGlt, {"_NORM", "_TEX0", "GLT_DIFFUSE_LAMBERT"}},
        {ShaderPassGlt, {"_NORM", "_TEX0", "_COL0", "GLT_USE_VERTEX_COLOR", "COMMON_ALPHA_KILL"}},
        {ShaderPassGlt, {"_COMPRESSED_NORM", "_TEX0", "GLT_ALPHA_BLEND", "COMMON_VP_WORLD_SPACE"}},
        {ShaderPassGlt, {"_COMPRESSED_NORM", "_TEX0", "_COMPRESSED_TEX_0", "GLT_DIFFUSE_LAMBERT"}},
        {ShaderPassHdr, {"_TEX0", "HDR_COPY"}},
        {ShaderPassHdr, {"_TEX0", "HDR_COPY", "HDR_COPY_HALF_CELLS"}},
        {ShaderPassHdr, {"_TEX0", "HDR_COPY", "HDR_COPY_QUARTER_BOX"}},
        {ShaderPassHdr, {"_TEX0", "HDR_MAKE_BLOOM"}},
        {ShaderPassHdr, {"_TEX0", "HDR_MAKE_BLOOM", "HDR_POST_THERMOVISION"}},
        {ShaderPassHdr, {"_TEX0", "HDR_ADD_BLOOMS"}},
        {ShaderPassHdr, {"_TEX0", "HDR_BLUR5_H"}},
        {ShaderPassHdr, {"_TEX0", "HDR_BLUR5_V"}},
        {ShaderPassHdr, {"_TEX0", "HDR_BLUR7_H"}},
        {ShaderPassHdr, {"_TEX0", "HDR_BLUR7_V"}},
        {ShaderPassHdr, {"_TEX0", "HDR_STREAK"}},
        {ShaderPassHdr, {"_TEX0", "HDR_DOWNSAMPLE_256_64"}},
        {ShaderPassHdr, {"_TEX0", "HDR_DOWNSAMPLE_64_16"}},
        {ShaderPassHdr, {"_TEX0", "HDR_DOWNSAMPLE_4_1", "HDR_DOWNSAMPLE_CALC_MAX"}},
        {ShaderPassHdr, {"_TEX0", "HDR_HISTOGRAM"}},
        {ShaderPassHdr, {"_TEX0", "HDR_SHOW_BLUE_SHIFT"}},
        {ShaderPassHdr, {"_TEX0", "HDR_SHOW_WHITE_POINT"}},
        {ShaderPassHdr, {"_TEX0", "HDR_DOWNSAMPLE_256_64", "HDR_DOWNSAMPLE_CALC_MAX"}},
        {ShaderPassHdr, {"_TEX0", "HDR_DOWNSAMPLE_256_64", "HDR_DOWNSAMPLE_WIDE"}},
        {ShaderPassHdr, {"_TEX0", "HDR_DOWNSAMPLE_16_4", "HDR_DOWNSAMPLE_WIDE"}},
        {ShaderPassHdr, {"_TEX0", "HDR_LUM_OCC_QUERY"}},
        {ShaderPassHdr, {"_TEX0", "HDR_GLUE_FLARES"}},
        {ShaderPassHdr, {"_TEX0", "HDR_GLUE_FLARES", "HDR_DESATURATE_BB", "HDR_APPLY_GAMMA_RGB"}},
        {ShaderPassHdr, {"_TEX0", "HDR_GLUE_FLARES", "HDR_POST_THERMOVISION"}},
        {ShaderPassHdr, {"_TEX0", "HDR_GLUE_FLARES", "HDR_BLACK_BLOOM", "HDR_SMOOTH_EDGES", "HDR_SMOOTH_EDGES_FXAA"}},
        {ShaderPassHdr, {"_TEX0", "HDR_GLUE_FLARES", "HDR_BLACK_BLOOM", "HDR_COPY_QUARTER_BOX"}},
        {ShaderPassEdgeAa, {"_TEX0"}},
        {ShaderPassEdgeAa, {"_TEX0", "EDGE_AA_USE_FXAA", "EDGE_AA_SHOW_DIFF"}},
        {ShaderPassEdgeAa, {"_TEX0", "EDGE_AA_USE_MLAA", "EDGE_AA_MLAA_PASS_EDGEDETECT"}},
        {ShaderPassEdgeAa, {"_TEX0", "EDGE_AA_USE_MLAA", "EDGE_AA_MLAA_PASS_WEIGHTS"}},
        {ShaderPassEdgeAa, {"_TEX0", "EDGE_AA_USE_MLAA", "EDGE_AA_DEBUG_SHOW_EDGES"}},
        {ShaderPassDistortPost, {"_TEX0"}},
        {ShaderPassDistortPost, {"_TEX0", "DISTORTION_BLUR_PART_EDGES"}},
        {ShaderPassDistortPost, {"_TEX0", "DISTORTION_SHOW_BUFFER"}},
        {ShaderPassParticles, {"_TEX0", "PASS_MERGE"}},
        {ShaderPassParticles, {"_TEX0", "PASS_MERGE", "BLUR_PARTICLES_EDGES"}},
        {ShaderPassParticles, {"_TEX0", "PASS_MERGE", "PARTICLES_MERGE_IN_PLACE"}},
        {ShaderPassParticles, {"_TEX0", "PASS_MERGE", "BLUR_PARTICLES_EDGES", "PARTICLES_MERGE_IN_PLACE"}},
        {ShaderPassParticles, {"_TEX0", "PASS_COMPRESS_FP16"}},
        {ShaderPassParticles, {"_TEX0", "PASS_DETECT_EDGES"}},
        {ShaderPassParticles, {"_TEX0", "_COL0", "PASS_PARTICLE", "SOFT_PARTICLES", "PARTICLE_AKILL", "HDR_PARTICLES"}},
        {ShaderPassParticles, {"_TEX0", "_COL0", "PASS_PARTICLE", "PALETTE_PARTICLES", "ACLIP_PARTICLES"}},
        {ShaderPassParticles, {"_TEX0", "_COL0", "PASS_PARTICLE", "PARTICLE_DISTORTION"}},
        {ShaderPassParticles, {"_TEX0", "_COL0", "PASS_PARTICLE", "SOFT_PARTICLES", "ADD_PARTICLES"}},
        {ShaderPassLightBuffer, {"_TEX0", "LIGHTBUFFER_1_LIGHTS"}},
        {ShaderPassLightBuffer, {"_TEX0"}},
        {ShaderPassLightBuffer, {"_TEX0", "LIGHTBUFFER_4_LIGHTS", "_Z_SAMPLING_FLOAT", "LIGHTBUFFER_USE_SM_BLUR"}},
        {ShaderPassLightBuffer,
         {"_TEX0", "LIGHTBUFFER_50_LIGHTS", "LIGHTBUFFER_4_SM_LIGHTS", "LIGHTBUFFER_SWAP_OUTPUT", "_Z_SAMPLING_FLOAT"}},
        {ShaderPassLightBuffer,
         {"_TEX0", "LIGHTBUFFER_1_LIGHTS", "LIGHTBUFFER_COLOUR_ONLY", "LIGHTBUFFER_SM_CHANNEL_R",
          "LIGHTBUFFER_ENCODE_SRGB"}},
        {ShaderPassLightBuffer, {"_TEX0", "LIGHTBUFFER_2_LIGHTS", "LIGHTBUFFER_ENCODE_SRGB"}},
        {ShaderPassSmMask, {"_TEX0", "SMMASK_LTYPE_DIR"}},
        {ShaderPassSmMask, {"_TEX0", "SMMASK_LTYPE_DIR", "SMMASK_SMOOTH_SHADOW", "SMMASK_HW_PCF"}},
        {ShaderPassSmMask, {"_TEX0", "SMMASK_LTYPE_DIR", "SMMASK_BLEND_SPLITS", "SMMASK_SPLIT_TRANSITION"}},
        {ShaderPassSmMask, {"_TEX0", "SMMASK_SIMPLE_FILTER", "SMMASK_BLEND_SPLITS"}},
        {ShaderPassSmMask, {"_TEX0", "SMMASK_SIMPLE_FILTER", "SMMASK_HW_PCF"}},
        {ShaderPassSmMask, {"_TEX0", "COMMON_VP_WORLD_SPACE", "SMMASK_SMOOTH_SHADOW", "SMMASK_HW_PCF"}},
        {ShaderPassSmMask, {"COMMON_VP_WORLD_SPACE", "SMMASK_CUBE_FACES", "SMMASK_SIMPLE_FILTER", "SMMASK_HW_PCF"}},
        {ShaderPassSmMask, {"COMMON_VP_WORLD_SPACE", "SMMASK_CUBE_FACES", "SMMASK_SMOOTH_SHADOW"}},
        {ShaderPassSmMask, {"_TEX0", "SMMASK_CUBE_FACES", "SMMASK_HW_PCF", "_Z_SAMPLING_FLOAT"}},
        {ShaderPassSmMask, {"_TEX0", "SMMASK_CUBE_FACES", "SMMASK_HW_PCF", "_Z_SAMPLING_FLOAT", "SMMASK_IN_TARGET1"}},
        {ShaderPassDof, {"_TEX0", "DOF_PASS_BLUR_H"}},
        {ShaderPassDof, {"_TEX0", "DOF_PASS_BLUR_V"}},
        {ShaderPassDof, {"_TEX0", "DOF_PASS_BLUR_H", "DOF_BLUR_TEXEL_PAIRS"}},
        {ShaderPassDof, {"_TEX0", "DOF_PASS_BLUR_V", "DOF_BLUR_TEXEL_PAIRS"}},
        {ShaderPassDof, {"_TEX0", "DOF_PASS_BLUR"}},
        {ShaderPassDof, {"_TEX0", "DOF_PASS_BLUR", "DOF_BLUR_TEXEL_PAIRS"}},
        {ShaderPassDof, {"_TEX0", "DOF_PASS_MERGE"}},
        {ShaderPassDof, {"_TEX0", "DOF_PASS_MERGE", "DOF_TONE_MAP_FRAME", "DOF_APPLY_VIGNETTE_BLUR"}},
        {ShaderPassDof, {"_TEX0", "DOF_PASS_MERGE", "DOF_TONE_MAP_FRAME", "DOF_DECODE_BLURRED"}},
        {ShaderPassDof,
         {"_TEX0", "DOF_PASS_MERGE", "DOF_MERGE_BY_BLEND", "DOF_MERGE_MOTION_BLUR", "DOF_APPLY_VIGNETTE_FADE",
          "DOF_APPLY_VIGNETTE_BLUR"}},
        {ShaderPassMotionBlur, {"_TEX0", "MOTION_BLUR_PASS_LOWRES_PREPARE"}},
        {ShaderPassMotionBlur, {"_TEX0", "_TEX1", "_TEX0_4D", "_TEX1_4D", "MOTION_BLUR_PASS_LOWRES_BLUR"}},
        {ShaderPassMotionBlur,
         {"_TEX0", "_TEX1", "_TEX0_4D", "_TEX1_4D", "MOTION_BLUR_PASS_LOWRES_BLUR", "MOTION_BLUR_VISUALISE"}},
        {ShaderPassRadialBlur, {"_TEX0", "RADIAL_BLUR_PASS_PREPARE"}},
        {ShaderPassRadialBlur, {"_TEX0", "RADIAL_BLUR_PASS_OVERLAY", "RADIAL_BLUR_TINT"}},
        {ShaderPassScope, {"_TEX0"}},
        {ShaderPassScope, {"_TEX0", "SCOPE_STRIPES"}},
        {ShaderPassScope, {"_TEX0", "SCOPE_FILM_GRAIN"}},
        {ShaderPassScope, {"_TEX0", "SCOPE_DISTORT_MASK"}},
        {ShaderPassScope, {"_TEX0", "SCOPE_DISTORT_BLUR"}},
        {ShaderPassScope, {"_TEX0", "SCOPE_HALO_DAMAGE_PREPARE"}},
        {ShaderPassScope, {"_TEX0", "SCOPE_HALO_DAMAGE_APPLY"}},
        {ShaderPassScope, {"_TEX0", "SCOPE_SNIPER_SCREEN_EDGES"}},
        {ShaderPassScope, {"_TEX0", "SCOPE_SNIPER_SCREEN_COMPOSE"}},
        {ShaderPassScope, {"_TEX0", "SCOPE_RGB_SEPARATION", "SCOPE_RGB_SEPARATION_MASK"}},
        {ShaderPassFog, {"_TEX0", "FOG_PASS_SKY"}},
        {ShaderPassFog,
         {"_TEX0", "FOG_PASS_SKY", "FOG_SKY_TEXTURE", "FOG_PASS_SKY_OUTSCATTER_FROM_FOG", "FOG_SKY_SHADER_FILTER"}},
        {ShaderPassFog, {"_TEX0"}},
        {ShaderPassFog, {"_NORM", "_TEX0", "FOG_PASS_DISTANT_MASK"}},
        {ShaderPassFog, {"_NORM", "_TEX0", "FOG_PASS_DISTANT_MASK", "FOG_MASK_BAKE_SSAO"}},
        {ShaderPassFog, {"_NORM", "_TEX0", "FOG_PASS_DISTANT_APPLY"}},
        {ShaderPassFog, {"_COL0", "FOG_PASS_VOLUME_MASK"}},
        {ShaderPassFog, {"_NORM", "_TEX0", "FOG_PASS_VOLUME_INSIDE_MASK"}},
        {ShaderPassFog, {"_COL0", "FOG_PASS_VOLUME_MASK", "FOG_VOLUME_OVER_IMAGE"}},
        {ShaderPassFog, {"_NORM", "_TEX0", "FOG_PASS_VOLUME_INSIDE_MASK", "FOG_VOLUME_OVER_IMAGE"}},
        {ShaderPassFog, {"_TEX0", "FOG_PASS_APPLY"}},
        {ShaderPassFog, {"_TEX0", "FOG_PASS_APPLY", "FOG_USE_FOG_VOLUMES"}},
        {ShaderPassSsao, {"_TEX0", "SSAO_MASK"}},
        {ShaderPassSsao, {"_TEX0", "SSAO_MASK", "SSAO_USE_NORMALS"}},
        {ShaderPassSsao, {"_TEX0", "SSAO_APPLY"}},
        {ShaderPassSsao, {"_TEX0"}},
        // The decal system's streams: both normal and tangent forms, both
        // colours, four texture sets.
        {ShaderPassDecal,
         {"_NORM", "_COMPRESSED_NORM", "_TANG0", "_COMPRESSED_TANG_0", "_COL0", "_COL1", "_TEX0", "_TEX1", "_TEX2",
          "_TEX3", "COMMON_VP_WORLD_SPACE", "DECAL_ALPHA_BLEND"}},
        {ShaderPassDecal,
         {"_NORM", "_TANG0", "_COL0", "_TEX0", "_TEX1", "PTE_DECAL_PARALLAX_BASIC", "PTE_DECAL_AKILL_BASE",
          "PTE_DECAL_USE_LIGHTSET"}},
        {ShaderPassDecal,
         {"_NORM", "_TANG0", "_TEX0", "PTE_DECAL_REFLECTION", "PTE_DECAL_IS_GLOWING", "DECAL_BLEND_ADD",
          "DECAL_ALPHA_BLEND"}},
        {ShaderPassDecal, {"_NORM", "_TANG0", "_TEX0", "DECAL_BLEND_MUL", "DECAL_ALPHA_BLEND"}},
        {ShaderPassWater, {"_NORM", "_TANG0", "_TEX0", "WATER_USE_FOG", "WATER_SOFT_CLIPPING"}},
        {ShaderPassWater,
         {"_NORM", "_TANG0", "_TEX0", "_COL0", "WATER_USE_VERTEXCOLOR", "WATER_USE_GLOBAL_COLOR",
          "WATER_GLOBAL_COLOR_USE_TEX0", "WATER_SUN_SPECULAR", "WATER_HDR_REFLECTIONS", "WATER_ANIMATION_RIVER"}},
        {ShaderPassWater,
         {"_COMPRESSED_NORM", "_COMPRESSED_TANG_0", "_TANG0", "_TEX0", "WATER_GENERATE_UV_BY_XZ",
          "WATER_USE_GLOBAL_COLOR", "COMMON_VP_WORLD_SPACE"}},
        {ShaderPassWater, {"_NORM", "_TANG0", "_TEX0", "WATER_RENDERBLOCK_DUDV", "COMMON_RENDERBLOCK_DUDV"}},
        {ShaderPassWater, {"_NORM", "_TANG0", "_TEX0", "WATER_SHOW_FRESNEL"}},
        {ShaderPassWater, {"_NORM", "_TANG0", "_TEX0", "WATER_SHOW_DIFFUSE"}},
        {ShaderPassTerrain, {"_NORM", "_TANG0", "_TEX0"}},
        {ShaderPassTerrain,
         {"_NORM", "_TANG0", "_TEX0", "_TEX1", "_COL0", "_COL1", "TERR_LM_SRC_VERT", "BBL_BASE_NM", "BBL_BASE_DETAIL",
          "BBL_LAYER0_DIFF", "BBL_LAYER0_NM", "BBL_LAYER0_MASK_VERTEX", "BBL_LAYER1_DIFF", "BBL_LAYER1_DETAIL",
          "BBL_LAYER1_SPEC_COLOR_IN_DIFFUSE_ALPHA", "BBL_LAYER2_DIFF", "BBL_LAYER2_REFLECTION",
          "BBL_LAYER2_MASK_VERTEX"}},
        {ShaderPassTerrain,
         {"_COMPRESSED_NORM", "_TANG0", "_COMPRESSED_TANG_0", "_TEX0", "_COMPRESSED_TEX_0", "_TEX1", "TERR_LM_SRC_TEX",
          "BBL_BASE_REFLECTION", "BBL_BASE_SPEC_COLOR_IN_DIFFUSE_ALPHA"}},
        {ShaderPassTerrain, {"_NORM", "TERRAIN_WRITE_W", "COMMON_RENDERBLOCK_DEPTH"}},
        {ShaderPassTerrain, {"_NORM", "TERRAIN_WRITE_W", "TERRAIN_WRITE_NORMAL", "COMMON_RENDERBLOCK_DEPTH"}},
        {ShaderPassTerrain, {"_NORM", "TERRAIN_WRITE_NORMAL", "COMMON_RENDERBLOCK_DEPTH"}},
        {ShaderPassTerrain, {"COMMON_RENDERBLOCK_SM"}},
        {ShaderPassTree, {"_NORM", "_TEX0", "_COL0"}},
        {ShaderPassTree,
         {"_NORM", "_TANG0", "_TEX0", "_COL0", "TREE_ANIMATE", "TREE_NORM_MAP", "TREE_SPEC_MAP", "TREE_SPECULAR",
          "TREE_HEIGHT_MAP", "TREE_TRANSLUCENCY_MASK", "TREE_DOUBLE_SIDE_LIGHTING", "COMMON_ALPHA_KILL"}},
        {ShaderPassTree,
         {"_NORM", "_TEX0", "TREE_SPRITE", "TREE_SPECULAR", "TREE_SPECULAR_COLOR_IN_DIFFUSE_ALPHA",
          "COMMON_VP_WORLD_SPACE"}},
        {ShaderPassTree, {"_TEX0", "TREE_ANIMATE", "TREE_WRITE_W", "COMMON_RENDERBLOCK_DEPTH"}},
        {ShaderPassTree,
         {"_NORM", "_TEX0", "TREE_ANIMATE", "TREE_WRITE_W", "TREE_WRITE_NORMAL", "COMMON_ALPHA_KILL",
          "COMMON_RENDERBLOCK_DEPTH"}},
        {ShaderPassTree, {"_NORM", "_TEX0", "TREE_SPRITE", "TREE_WRITE_NORMAL", "COMMON_RENDERBLOCK_DEPTH"}},
        {ShaderPassGrass, {"_NORM", "_TEX0", "_TEX1", "_COL0", "GRASS_IS_AFFECTED_BY_WIND"}},
        {ShaderPassGrass,
         {"_NORM", "_TEX0", "_TEX1", "_COL0", "GRASS_IS_AFFECTED_BY_GRAVITY", "GRASS_APPLY_SSAO", "COMMON_ALPHA_KILL"}},
        {ShaderPassGrass, {"_TEX0", "GRASS_IS_VOLUME", "COMMON_RENDERBLOCK_DEPTH"}},
        {ShaderPassGrass,
         {"_NORM", "_TEX0", "_TEX1", "GRASS_IS_AFFECTED_BY_WIND", "GRASS_WRITE_NORMAL", "COMMON_ALPHA_KILL",
          "COMMON_RENDERBLOCK_DEPTH"}},
        {ShaderPassGltTess, {"_NORM", "_TANG0", "_TEX0"}},
        {ShaderPassGltTess,
         {"_NORM", "_TANG0", "_TEX0", "_TEX1", "GLT_TESS_LM_SRC_TEX", "GLT_TESS_DISPLACEMENT", "GLT_TESS_TESSELLATION",
          "BBL_BASE_NM"}},
        {ShaderPassGltTess,
         {"_NORM", "_TANG0", "_TEX0", "_COL1", "GLT_TESS_LM_SRC_VERT", "BBL_BASE_SPEC_COLOR_IN_DIFFUSE_ALPHA"}},
        {ShaderPassGltTess, {"_NORM", "_TEX0", "GLT_TESS_DISPLACEMENT", "COMMON_RENDERBLOCK_SM"}},
        {ShaderPassSfx, {"_TEX0", "_COL0"}},
        {ShaderPassSfx,
         {"_NORM", "_TEX0", "_COL0", "SFX_ALPHA_BLEND", "SFX_SOFT_Z", "SFX_SOFT_Z_NEAR", "SFX_SOFT_FRESNEL",
          "SFX_DISTORT", "SFX_SECOND_LAYER", "COMMON_ALPHA_KILL"}},
        {ShaderPassSfx,
         {"_NORM", "_TEX0", "SFX_BLEND_ADD_NO_ALPHA", "SFX_EDGE_FRESNEL", "SFX_SECOND_LAYER_ADD",
          "SFX_SECOND_LAYER_ALPHA_SRC_INV_BASE", "SFX_BLEND_FRAMES", "SFX_PARTICLE_BUF"}},
        {ShaderPassSfx, {"_TEX0", "SFX_DISTORT", "COMMON_RENDERBLOCK_DUDV"}},
        {ShaderPassForcefield, {"_NORM", "_TEX0", "_COL0"}},
        {ShaderPassForcefield,
         {"_NORM", "_TEX0", "_COL0", "FFIELD_ALPHA_BLEND", "HAVE_ALPHA", "FFIELD_SOFT_Z", "FFIELD_SOFT_Z_NEAR",
          "FFIELD_COMPUTE_FRESNEL", "FFIELD_SOFT_FRESNEL", "FFIELD_ANIMATION", "FFIELD_DISTORT", "COMMON_ALPHA_KILL"}},
        {ShaderPassForcefield,
         {"_NORM", "_TEX0", "FFIELD_BLEND_ADD_NO_ALPHA", "FFIELD_COMPUTE_FRESNEL", "FFIELD_EDGE_FRESNEL",
          "FFIELD_PARTICLE_BUF"}},
        {ShaderPassSparks, {"_TEX0", "_COL0", "SPARKS_BILLBOARDS", "SPARKS_VIEWSPACE_ROTATION", "SPARKS_ALPHA_BLEND"}},
        {ShaderPassSparks, {"_TEX0", "_COL0", "SPARKS_BLEND_ADD_NO_ALPHA", "COMMON_ALPHA_KILL"}},
        {ShaderPassSparks, {"_TEX0", "SPARKS_PARTICLE_BUF"}},
        {ShaderPassTrail, {"_NORM", "_TEX0", "_COL0", "TRAIL_BASE_SHADER", "TRAIL_FLAT", "TRAIL_ALPHA_BLEND"}},
        {ShaderPassTrail,
         {"_NORM", "_TEX0", "_COL0", "TRAIL_SFX_SHADER", "TRAIL_BILLBOARDS", "TRAIL_BLEND_ADD_NO_ALPHA",
          "COMMON_ALPHA_KILL", "COMMON_VP_WORLD_SPACE"}},
        {ShaderPassTrail, {"_NORM", "_TEX0", "TRAIL_DISTORT_SHADER", "TRAIL_VOLUMETRIC", "TRAIL_PARTICLE_BUF"}},
        {ShaderPassDistort, {"_TEX0"}},
        {ShaderPassDistort,
         {"_TEX0", "_COL0", "DISTORTION_UNCOMPRESSED_NM", "DISTORTION_SCALE_CONST_MUL_VC_ALPHA",
          "DISTORTION_MASK_OFF"}},
        {ShaderPassLava, {"_NORM", "_TEX0"}},
        {ShaderPassLava, {"_NORM", "_TEX0", "_COL0", "LAVA_EDGE_GLOW", "LAVA_BLEND_ADD", "LAVA_DISABLE_HDR_FOG_SSAO"}},
        {ShaderPassLavaFlow, {"_NORM", "_TANG0", "_TEX0"}},
        {ShaderPassLavaFlow,
         {"_NORM", "_TANG0", "_TEX0", "_COL0", "LAVA_FLOW_DARK_LAYER", "LAVA_FLOW_BASE_SECOND_LAYER_BLEND_MUL",
          "LAVA_FLOW_USE_GRADIENT"}},
        {ShaderPassLavaFlow,
         {"_NORM", "_TANG0", "_TEX0", "LAVA_FLOW_DARK_LAYER", "LAVA_FLOW_BASE_SECOND_LAYER_BLEND_INV_MUL"}},
        {ShaderPassRain, {"_NORM", "_TANG0", "_TEX0", "_COL0"}},
        {ShaderPassRain, {"_NORM", "_TANG0", "_TEX0", "_COL0", "RAIN_APPLY_LIGHTING"}},
        {ShaderPassRain, {"_NORM", "_TANG0", "_TEX0", "COMMON_RENDERBLOCK_DUDV"}},
        {ShaderPassHologram, {"_NORM", "_TANG0", "_TEX0"}},
        {ShaderPassHologram,
         {"_NORM", "_TANG0", "_TEX0", "HOLOGRAM_LAYER1_SCREEN_MAPPING", "HOLOGRAM_LAYER1_BLEND_ADD",
          "HOLOGRAM_LAYER1_EMBOSSMENT", "HOLOGRAM_LAYER2_ALPHA_SRC_BASE", "HOLOGRAM_USE_HDR"}},
        {ShaderPassHologram,
         {"_NORM", "_TANG0", "_TEX0", "HOLOGRAM_LAYER1_ALPHA_SRC_BASE", "HOLOGRAM_LAYER2_SCREEN_MAPPING",
          "HOLOGRAM_LAYER2_BLEND_ADD"}},
        {ShaderPassItemHighlight, {"_NORM", "_TANG0", "_TEX0"}},
        {ShaderPassItemHighlight, {"_NORM", "_TANG0", "_TEX0", "USE_DIFFUSE_ALPHA", "COMMON_ALPHA_KILL"}},
        {ShaderPassItemBurnout, {"_TEX0", "BURNOUT_TYPE_BLEND"}},
        {ShaderPassItemBurnout, {"_TEX0", "BURNOUT_TYPE_ADD", "LOCAL_ANIMATION"}},
        {ShaderPassStencilFill, {}},
    };
    // A reference to the static vector, so callers can keep it, or pointers to its rows, without
    // copying. The vector is const and never grows, so such pointers stay valid.
    return variants;
}

// The passes whose shaders live in shaders/: those of the variant table,
// in its order.
inline const std::vector<SHADER_PASS>& ShaderPasses()
{
    // The lambda is called on the spot, which lets a const static be filled by a loop and makes
    // the work happen once, on the first call. It calls ShaderVariants itself, so the table is
    // complete before the list is derived from it, whichever of the two functions a test calls
    // first.
    static const std::vector<SHADER_PASS> passes = [] {
        // A vector searched linearly keeps the order of first appearance; a sorted set would order
        // the passes by function address, which can change from build to build. The search costs
        // little, since the list holds one entry per pass and is built once.
        std::vector<SHADER_PASS> list;
        // A pass is appended only when its wrapper is not in the list yet. The table opens with
        // six ShaderPassBase rows: the first adds the wrapper, the other five find it and add
        // nothing, and the next row makes ShaderPassZfill the second entry. The comparison is
        // between wrapper addresses, not the passes they return, so two wrappers around one getter
        // would both be listed. No getter runs here.
        for (const SHADER_VARIANT& variant : ShaderVariants())
            if (std::find(list.begin(), list.end(), variant.pass) == list.end())
                list.push_back(variant.pass);
        return list;
    }();
    // Each entry appears once and has at least one row in the variant table, so a loop over this
    // list and a loop over ShaderVariants cover the same passes.
    return passes;
}

// The passes of shaders/ in their registry slots (vidClearPasses empties
// them again).
inline void InstallShaderPasses()
{
    // Each pass goes into the slot given by its own GetIndex, so the order of the list has no
    // bearing on where passes land. The wrapper is called twice per pass, once for the index and
    // once for the pointer, which relies on the getter returning the same object both times. The
    // const_cast is there because the wrappers return const pointers while vidSetPass is given a
    // non-const one. The registry is shared state that outlives this call, so a test that installs
    // the passes should clear them afterwards to keep them from reaching the next test.
    for (const SHADER_PASS& pass : ShaderPasses())
        vidSetPass(pass()->GetIndex(), const_cast<vidPASS_KIND*>(pass()));
}

// The compiler's settings over shaders/ with the shader platform's profiles.
inline vid_sdrc::COMPILE_SETTINGS ShaderSourceSettings()
{
    // Only the source directory and the first two profiles are set below; everything else stays as
    // the type's own construction leaves it. Each call returns a fresh object, so a test can
    // change its settings without affecting another test.
    vid_sdrc::COMPILE_SETTINGS settings;
    // The slash is added by hand so that the directory ends in a separator and a file name can
    // follow it directly. The joined path is a temporary string that is destroyed at the end of
    // this statement, so sourceDirectory has to take over the characters here and not merely keep
    // the pointer.
    settings.sourceDirectory = (SourcePath("shaders").string() + "/").c_str();
    // The position selects the shader stage: index 0 gets the vertex profile and index 1 the pixel
    // profile, both of shader model 3.0. Swapping them would compile each stage's source against
    // the other stage's profile.
    settings.profiles[0] = "vs_3_0";
    settings.profiles[1] = "ps_3_0";
    return settings;
}

// The variant's mask over its pass's define table; false when a name is
// not in the table.
inline bool VariantMask(const SHADER_VARIANT& variant, uint32_t* mask)
{
    // The bit for a define is its index in this table, so a mask has meaning only for the pass it
    // was made from. The function sets bits and never clears any, so the caller must pass in a
    // zeroed mask, with room for vidPASS_MAX_DEFINES bits in 32-bit words, rounded up. A mask
    // reused from an earlier variant would keep that variant's defines switched on.
    const vidPASS_DEFINES& table = variant.pass()->GetDefines();
    // Each name is looked up from the start of the table, so the variant may list its defines in
    // any order. A variant without defines skips the loop, leaves the mask as it was and counts as
    // a success.
    for (const char* define : variant.defines) {
        // Reset for every name. It serves twice: it ends the scan at the first match, and after
        // the scan it tells a match from a table that ran out.
        bool found = false;
        // The scan runs over the table's full capacity and does not stop at the first nameless
        // entry, so it makes no assumption that the used entries are packed at the front. Were a
        // name in the table twice, the lower index would get the bit.
        for (int32_t j = 0; j < vidPASS_MAX_DEFINES && !found; ++j) {
            // The null test has to come first, because building a std::string from a null pointer
            // is undefined. The std::string makes == compare characters; comparing the two raw
            // pointers would compare addresses, and equal literals from different translation
            // units need not share one. The match is on the whole name, so "GAMMA" does not pick
            // up "GAMMA_BICUBIC0", nor "HDR_COPY" "HDR_COPY_HALF_CELLS".
            if (table.entries[j].name && std::string(table.entries[j].name) == define) {
                // The quotient picks the word and the remainder the bit within it. Index 5 sets
                // 0x20 in mask[0], index 31 sets 0x80000000 in mask[0], and index 37 gives 37 / 32
                // = 1 and 37 % 32 = 5, so it sets 0x20 in mask[1]. The literal is unsigned so that
                // the shift by 31 stays within its type. Because the bit is or-ed in, a define
                // listed twice does no harm, where adding it would carry into the next bit.
                mask[j / 32] |= 1u << (j % 32);
                found = true;
            }
        }
        // The first unknown name ends the lookup, and the bits of the names before it stay set.
        // For {"_TEX0", "NO_SUCH_NAME"} with only the first in the table, the mask holds the bit
        // of _TEX0 and the result is false. After a false result the mask is therefore incomplete
        // and must not be used to pick a shader. The return value does not say which name failed;
        // the variant's Name lists them all for a test message.
        if (!found)
            return false;
    }
    // Reached only when every name was found, so the bits set here stand for exactly the variant's
    // defines, provided the mask came in zeroed.
    return true;
}

}   // namespace tvxtest
