// vidPASS_GRASS: the define table, the record's slots, the key, render
// state and streams, and the binds and constants of a patch draw.
#include "engine/pass/vid_pass_grass.h"

#include <algorithm>

#include "engine/env/services/grs_system.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"

namespace {

using GRASS_OPS = vidPASS_RECORD_OPS<vidPASS_GRASS_PARAMS>;

// Sampling flags: the base texture with anisotropy off and point mip
// filtering, the light buffer with point filtering.
constexpr uint32_t kGrassBaseFlags = 3;
constexpr uint32_t kGrassPointFlags = 4;
constexpr uint32_t kGrassBaseSampler = 3;
constexpr uint32_t kGrassLightColSampler = 0;
constexpr uint32_t kGrassLightDirSampler = 5;
constexpr int32_t kGrassOwnWord = -1;
// The instance count sits in the register just below the patch rows, so the rows can grow upwards
// from c20 without touching it.
constexpr uint32_t kGrassInstanceCountRegister = 19;
constexpr uint32_t kGrassFirstPatchRegister = 20;

// Blend and alpha blend code 2: opaque, blending off.
constexpr uint8_t kGrassBlendOpaque = 2;
// The main block's depth bias (stored as -9.9999997e-06).
constexpr float kGrassDepthBias = -0.00001f;
// Platform values: the main block's and the other blocks', alpha-killed or
// not.
constexpr int8_t kGrassMainKilled = 30;
constexpr int8_t kGrassMainPlain = 64;
constexpr int8_t kGrassOtherKilled = 64;
constexpr int8_t kGrassOtherPlain = 100;

// Stream bits (the common assignment): the first texture-coordinate set
// and its compressed form, normals, and the instanced sets the shader reads
// in every block and in the main block.
constexpr int32_t kGrassCompressedTex0 = 41;
constexpr int32_t kGrassNormal = 12;
constexpr int32_t kGrassCompressedNormal = 13;
constexpr int32_t kGrassNormalInVert4 = 15;
constexpr int32_t kGrassAlwaysStreams[] = {37, 38, 42, 47, 48, 53, 57, 58};
constexpr int32_t kGrassMainStreams[] = {39, 49, 54, 59};

// The patch range is declared at its largest size. SetConstants cuts the row count to the same
// limit, so a draw stays inside the declared registers.
const vidPASS_ABI_CONSTANT kGrassConstants[] = {
    {vidDEFINE_VERTEX, int32_t(kGrassInstanceCountRegister), 1, "type"},
    {vidDEFINE_VERTEX, int32_t(kGrassFirstPatchRegister), vidGRASS_MAX_PATCH_ROWS, "patch"},
};
const vidPASS_ABI_SAMPLER kGrassSamplers[] = {
    {kGrassLightColSampler, "lbuf_col"},
    {kGrassBaseSampler, "diffuse"},
    {kGrassLightDirSampler, "lbuf_dir"},
};
const vidPASS_ABI kGrassAbi = {kGrassConstants, int32_t(sizeof kGrassConstants / sizeof kGrassConstants[0]),
                               kGrassSamplers, int32_t(sizeof kGrassSamplers / sizeof kGrassSamplers[0])};

// The record, or the defaults for none.
const vidPASS_GRASS_PARAMS& GrassRecord(const void* record)
{
    // One shared constant record stands in for a null one. It lives until the program ends, so the
    // returned reference stays valid.
    static const vidPASS_GRASS_PARAMS kDefault;
    return record ? *static_cast<const vidPASS_GRASS_PARAMS*>(record) : kDefault;
}

// The object's base texture when it is alpha-killed, else null.
const txmTEXTURE* GrassAlphaKilled(const vidPASS_OBJ& object)
{
    // The texture is returned, not a yes or no, because BuildShaderKey takes the alpha reference
    // from it; the other callers only test it for null.
    const txmTEXTURE* base = object.mtl.base.tex.Get();
    return vidPassHasUsage(base, txmUSAGE_ALPHA_KILL) ? base : nullptr;
}

}   // namespace

vidPASS_GRASS::vidPASS_GRASS() : vidPASS_KIND(vidPASS_INDEX_GRASS, kGrassAbi)
{
    // Four of the record's five switches have a define. The double-sided one has none, since it
    // acts through the cull state, and the normal-writing define is chosen by the block instead of
    // the record.
    RegisterOwnDefine(vidGRASS_IS_AFFECTED_BY_GRAVITY, "GRASS_IS_AFFECTED_BY_GRAVITY", vidDEFINE_VERTEX);
    RegisterOwnDefine(vidGRASS_IS_AFFECTED_BY_WIND, "GRASS_IS_AFFECTED_BY_WIND", vidDEFINE_VERTEX);
    RegisterOwnDefine(vidGRASS_IS_VOLUME, "GRASS_IS_VOLUME", vidDEFINE_VERTEX);
    RegisterOwnDefine(vidGRASS_APPLY_SSAO, "GRASS_APPLY_SSAO", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidGRASS_WRITE_NORMAL, "GRASS_WRITE_NORMAL", vidDEFINE_PIXEL);
}

vidPASS* vidGetPassGrass()
{
    static vidPASS_GRASS pass;
    return &pass;
}

// --- the record ---------------------------------------------------------------------------------

void* vidPASS_GRASS::CreateParams() const { return GRASS_OPS::Create(); }

// The property overrides and the base name are ignored. The record names no textures that could
// fail to load, so any non-null record gives true.
bool vidPASS_GRASS::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_GRASS_PARAMS& p = *static_cast<vidPASS_GRASS_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.grass");
    r.Bool("isAffectedByGravity", p.isAffectedByGravity, false);
    r.Bool("isAffectedByWind", p.isAffectedByWind, false);
    r.Bool("isVolume", p.isVolume, false);
    r.Bool("isDoubleSided", p.isDoubleSided, false);
    r.Bool("isApplySSAO", p.isApplySSAO, false);
    return true;
}

bool vidPASS_GRASS::WriteParams(psSECTION& section, const void* record) const
{
    // This test has to come before GrassRecord, which would turn a null record into the defaults
    // and write those out as if they were real.
    if (!record)
        return false;
    const vidPASS_GRASS_PARAMS& p = GrassRecord(record);
    vidPASS_WRITER w(section);
    // Comparing with 0 turns any non-zero field into true.
    bool ok = w.Bool("isAffectedByGravity", p.isAffectedByGravity != 0);
    ok &= w.Bool("isAffectedByWind", p.isAffectedByWind != 0);
    ok &= w.Bool("isVolume", p.isVolume != 0);
    ok &= w.Bool("isDoubleSided", p.isDoubleSided != 0);
    ok &= w.Bool("isApplySSAO", p.isApplySSAO != 0);
    return ok;
}

void vidPASS_GRASS::CopyParams(void* destination, const void* source) const { GRASS_OPS::Copy(destination, source); }

int32_t vidPASS_GRASS::CompareParams(const void* a, const void* b) const
{
    // All five fields count, even where the key would not show a difference. Two volume records
    // that differ only in the wind switch compare as different, although BuildShaderKey sets the
    // same own defines for both.
    return GRASS_OPS::Compare(a, b, [](const vidPASS_GRASS_PARAMS& x, const vidPASS_GRASS_PARAMS& y) {
        return x.isAffectedByGravity == y.isAffectedByGravity && x.isAffectedByWind == y.isAffectedByWind &&
               x.isVolume == y.isVolume && x.isDoubleSided == y.isDoubleSided && x.isApplySSAO == y.isApplySSAO;
    });
}

// The record holds only switches. The base texture belongs to the object, so there is nothing to
// report here.
void vidPASS_GRASS::CollectResources(vidRESOURCE_COLLECTOR&, const void*) const {}

void vidPASS_GRASS::DestroyParams(void* record) const { GRASS_OPS::Destroy(record); }

// --- flags, streams and key ---------------------------------------------------------------------

void vidPASS_GRASS::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void*) const
{
    // Assigned first and extended afterwards, so the caller's old flags are lost and the
    // alpha-killed bit comes on top of the three blocks.
    flags = vidRENDER_FLAG_MAIN | vidRENDER_FLAG_DEPTH | vidRENDER_FLAG_SHADOW_MAP;
    if (GrassAlphaKilled(object))
        flags |= vidRENDER_FLAG_ALPHA_KILLED;
}

void vidPASS_GRASS::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                  const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_GRASS::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                                  const vidPASS_PLATFORM&, const void*) const
{
    const uint32_t geom = object.geom;
    const bool main = block.block == vidBLOCK_MAIN;
    // Compressed positions beside plain ones whatever the skin or platform.
    streams.words[0] = (geom & vidPASS_GEOM_COMPR_VERT) ? 9u : 1u;
    // Both words are assigned before the first Set call, which clears any bits the caller left. In
    // the word above, 9 is binary 1001, so bits 0 and 3 are set, while 1 is bit 0 alone.
    streams.words[1] = 0;
    // Outside the main block texture coordinates are needed only to sample the base texture for
    // the alpha kill. SetConstants binds that texture under the same condition, and the two tests
    // have to stay in step.
    if (main || GrassAlphaKilled(object)) {
        streams.Set(vidSTREAM_TEX0);
        if (geom & vidPASS_GEOM_COMPR_TEX)
            streams.Set(kGrassCompressedTex0);
    }
    // The depth block needs normals too, because its shader writes them out. A normal stored in
    // the fourth vertex component replaces the other forms: geometry with all three bits sets only
    // 15, and without that bit it sets 12 and 13.
    if (block.block != vidBLOCK_SHADOW_MAP) {
        const bool inVert4 = (geom & vidPASS_GEOM_NORM_IN_VERT4) != 0;
        if ((geom & vidPASS_GEOM_NORM) && !inVert4)
            streams.Set(kGrassNormal);
        if ((geom & vidPASS_GEOM_COMPR_NORM) && !inVert4)
            streams.Set(kGrassCompressedNormal);
        if (inVert4)
            streams.Set(kGrassNormalInVert4);
    }
    for (int32_t bit : kGrassAlwaysStreams)
        streams.Set(bit);
    if (main)
        for (int32_t bit : kGrassMainStreams)
            streams.Set(bit);
}

void vidPASS_GRASS::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                   const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                   const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    // The mask must be complete before ApplyCommonRules below, which takes it as input.
    GetStreamMask(streams, block, object, platform, record);
    const vidPASS_GRASS_PARAMS& p = GrassRecord(record);
    const txmTEXTURE* killed = GrassAlphaKilled(object);
    const bool main = block.block == vidBLOCK_MAIN;
    const bool shadow = block.block == vidBLOCK_SHADOW_MAP;

    state.blend = kGrassBlendOpaque;
    state.alphaBlend = kGrassBlendOpaque;
    // Shadow-map draws write depth alone. The depth block keeps colour writes on, since it outputs
    // normals and view depth to targets.
    state.colorWrite = shadow ? 0 : 1;
    state.writeAlpha = shadow ? 0 : 1;
    // Only the main block assigns a bias; in the other blocks the value already in the state
    // stays. The alpha reference below is likewise left alone when nothing is alpha-killed.
    if (main)
        state.depthBias = kGrassDepthBias;
    state.alphaKill = killed ? 1 : 0;
    if (killed)
        state.alphaRef = vidPassAlphaKillReference(*killed);
    state.cull = p.isDoubleSided ? 0 : 2;
    // Set only for shadow-map draws without alpha kill. A killed texture in the shadow map, or any
    // draw in another block, gives 0.
    state.platformShaderFlag = (!killed && shadow) ? 1 : 0;
    // An alpha-killed object gets 30 in the main block and 64 elsewhere; a plain one gets 64 and
    // 100.
    if (main)
        state.platformValue0 = killed ? kGrassMainKilled : kGrassMainPlain;
    else
        state.platformValue0 = killed ? kGrassOtherKilled : kGrassOtherPlain;

    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    // Takes the state as input, so it has to follow the lines that fill in the alpha-kill fields.
    ApplyAlphaKillRule(key, state);

    // At most one of the three is set, in a fixed order of preference. Volume with gravity and
    // wind gives only the volume define, and gravity with wind gives only gravity.
    if (p.isVolume)
        key.Set(vidGRASS_IS_VOLUME);
    else if (p.isAffectedByGravity)
        key.Set(vidGRASS_IS_AFFECTED_BY_GRAVITY);
    else if (p.isAffectedByWind)
        key.Set(vidGRASS_IS_AFFECTED_BY_WIND);
    // The switch has an effect in the main block alone; depth and shadow-map keys are the same
    // with or without it.
    if (p.isApplySSAO && main)
        key.Set(vidGRASS_APPLY_SSAO);
    // The depth block is the depth pre-pass: the normals as target 0, the
    // view depth as target 1, as the depth-fill pass writes them.
    if (block.block == vidBLOCK_DEPTH)
        key.Set(vidGRASS_WRITE_NORMAL);
}

// --- constants ----------------------------------------------------------------------------------

void vidPASS_GRASS::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY&,
                                 const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES,
                                 const void*) const
{
    const bool main = block.block == vidBLOCK_MAIN;
    if (main || GrassAlphaKilled(object)) {
        txmTEXTURE* base = object.mtl.base.tex.Get();
        // Only a main-block draw can get here without a texture, because an alpha-killed object
        // has one by definition.
        if (!base)
            if (txmMANAGER* manager = txmGetManager())
                base = manager->GetBuiltIn(txmBUILT_IN_WHITE);
        // The last argument is false for the depth block and true for the others.
        txmBindTexture(base, driver, kGrassBaseSampler, kGrassBaseFlags, kGrassOwnWord, block.block != vidBLOCK_DEPTH);
    }
    if (main) {
        // Without driver settings both light-buffer samplers are bound with null instead of being
        // skipped.
        const vidINTERFACE_SETTINGS* shared = driver.GetSettings();
        txmBindTexture(shared ? shared->lightBufferCol : nullptr, driver, kGrassLightColSampler, kGrassPointFlags,
                       kGrassOwnWord, true);
        txmBindTexture(shared ? shared->lightBufferDir : nullptr, driver, kGrassLightDirSampler, kGrassPointFlags,
                       kGrassOwnWord, true);
    }
    // A draw that is no patch's (the driver's own draws, a batch that left
    // the active list) loads no registers.
    if (!instance)
        return;
    int32_t count = 0, instanceCount = 0;
    // Looks the patch up by its instance and reports the number of rows and of instances through
    // the two counters, which start at 0.
    const float* rows = grsSYSTEM::GetPatchConstants(instance, count, &instanceCount);
    count = std::min(count, vidGRASS_MAX_PATCH_ROWS);
    // The texture binds above have already happened at this point; only the registers c19 and up
    // keep their earlier contents.
    if (!rows || count <= 0)
        return;
    driver.SetVSConstants(kGrassFirstPatchRegister, rows, uint32_t(count));
    // The count goes into x as a float: 12 instances load c19 as (12, 0, 0, 0). The limit on rows
    // is not applied to it.
    const float instances[4] = {float(instanceCount), 0.0f, 0.0f, 0.0f};
    driver.SetVSConstants(kGrassInstanceCountRegister, instances, 1);
}

void vidPASS_GRASS::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                         const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                         const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                         const void* record) const
{
    // The instance must be passed on, since the patch rows are found through it.
    SetConstants(driver, instance, key, block, object, features, record);
}

// Nothing to load per material: the record acts through the key and the render state, and
// SetConstants does not read it.
void vidPASS_GRASS::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                         const void*) const
{
}
