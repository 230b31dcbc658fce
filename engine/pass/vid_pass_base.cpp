// vidPASS_BASE: the define table, the record's slots, the key, render
// state and streams, and the constants of a base-pass draw.
#include "engine/pass/vid_pass_base.h"

#include <emmintrin.h>

#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using BASE_OPS = vidPASS_RECORD_OPS<vidPASS_BASE_PARAMS>;

// The position in this list is the value kept in the record, so the order must match the
// vidBASE_SRC_ values. "tex_add_vert" is absent here, which leaves adding the vertex colour to
// alpha alone.
constexpr const char* kBaseRgbNames[] = {"tex", "tex_mul_vert"};
constexpr const char* kBaseAlphaNames[] = {"tex", "tex_mul_vert", "tex_add_vert"};
// The same index picks the entry in kBaseBlendCodes, so a new mode needs its enum value, its name
// and its code at the same position. With the size fixed by vidBASE_BLEND_COUNT, a surplus name
// does not compile, but a forgotten one leaves a null pointer at the end.
constexpr const char* kBaseBlendNames[vidBASE_BLEND_COUNT] = {"none",   "blend",    "add", "add_no_alpha", "lighten",
                                                              "darken", "subtract", "mul", "invert",       "premul_a"};
constexpr const char* kBaseAlphaBlendNames[] = {"none", "add"};

template <size_t N>
constexpr int32_t BaseNameCount(const char* const (&)[N])
{
    return int32_t(N);
}

// The colour blend code of each blend mode ("none": opaque, 2).
constexpr uint8_t kBaseBlendCodes[vidBASE_BLEND_COUNT] = {2, 3, 4, 5, 10, 11, 12, 8, 13, 7};
// Equals the code of "blend" in kBaseBlendCodes. BuildShaderKey uses it when the record says
// "none" but the object's base texture is translucent.
constexpr uint8_t kBaseBlendTranslucent = 3;
// The alpha blend code of "none" and "add".
constexpr uint8_t kBaseAlphaBlendCodes[2] = {1, 4};

constexpr int32_t kBaseBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;
constexpr int32_t kBaseColour0 = 30;          // stream bit of the first vertex colour
constexpr int32_t kBaseCompressedTex0 = 41;   // compressed first texture coordinates
constexpr uint32_t kBaseSampler = 3;
constexpr uint32_t kBaseColourRegister = 37;
// Sampling flags of a level-of-detail draw: anisotropy off, point mip
// filtering.
constexpr uint32_t kBaseLodFlags = 3;

const vidPASS_ABI_CONSTANT kBaseConstants[] = {{vidDEFINE_PIXEL, kBaseColourRegister, 1, "color_const"}};
const vidPASS_ABI_SAMPLER kBaseSamplers[] = {{kBaseSampler, "tex"}};
// The two counts are written by hand and must grow with the arrays above.
const vidPASS_ABI kBaseAbi = {kBaseConstants, 1, kBaseSamplers, 1};

const vidPASS_BASE_PARAMS& BaseRecord(const void* record)
{
    // Stands in for a null record: opaque, depth test and write on, no texture, constant colour
    // all zero. It is shared by all callers and therefore const; the language guarantees that it
    // is initialised once even when threads race to the first call.
    static const vidPASS_BASE_PARAMS kDefault;
    return record ? *static_cast<const vidPASS_BASE_PARAMS*>(record) : kDefault;
}

// A blend mode read from outside the name list (a copied record) draws as
// "none".
uint8_t BaseBlendMode(const vidPASS_BASE_PARAMS& p)
{
    // Keeps the index into kBaseBlendCodes inside its ten entries: 9 stays "premul_a", while 10 or
    // 200 becomes 0.
    return p.blendMode < vidBASE_BLEND_COUNT ? p.blendMode : uint8_t(vidBASE_BLEND_NONE);
}

}   // namespace

vidPASS_BASE::vidPASS_BASE() : vidPASS_KIND(vidPASS_INDEX_BASE, kBaseAbi)
{
    RegisterOwnDefine(vidBASE_RGB_MUL_VERTEX, "BBL_RGB_MUL_VERTEX", kBaseBoth);
    RegisterOwnDefine(vidBASE_ALPHA_MUL_VERTEX, "BBL_ALPHA_MUL_VERTEX", kBaseBoth);
    RegisterOwnDefine(vidBASE_ALPHA_ADD_VERTEX, "BBL_ALPHA_ADD_VERTEX", kBaseBoth);
    RegisterOwnDefine(vidBASE_OUTPUT_HDR, "OUTPUT_HDR", vidDEFINE_PIXEL);
}

vidPASS* vidGetPassBase()
{
    // The caller gets a pointer to a static object and must not delete it.
    static vidPASS_BASE pass;
    return &pass;
}

// --- the record ---------------------------------------------------------------------------------

void* vidPASS_BASE::CreateParams() const { return BASE_OPS::Create(); }

bool vidPASS_BASE::ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides, const char*) const
{
    if (!record)
        return false;
    vidPASS_BASE_PARAMS& p = *static_cast<vidPASS_BASE_PARAMS*>(record);
    vidPASS_READER r(section, overrides, "vid.sdr.base");
    // Values go straight into the record, so a failure part way leaves it half read: if "alphaSrc"
    // fails, rgbSrc has already been handled while the colour, the blend modes, the switches and
    // the texture keep what they held before.
    if (!r.Enum("rgbSrc", kBaseRgbNames, BaseNameCount(kBaseRgbNames), p.rgbSrc))
        return false;
    if (!r.Enum("alphaSrc", kBaseAlphaNames, BaseNameCount(kBaseAlphaNames), p.alphaSrc))
        return false;
    // The result is not checked, so the colour cannot make the read fail, unlike the enums around
    // it.
    r.Colour("colorConst", p.colorConst);
    if (!r.Enum("blendMode", kBaseBlendNames, vidBASE_BLEND_COUNT, p.blendMode))
        return false;
    if (!r.Enum("blendModeAlpha", kBaseAlphaBlendNames, BaseNameCount(kBaseAlphaBlendNames), p.blendModeAlpha))
        return false;
    r.Bool("zWrite", p.zWrite, false);
    r.Bool("zTest", p.zTest, false);
    r.Bool("noCull", p.noCull, false);
    r.Bool("outputHDR", p.outputHDR, false);
    r.Bool("disableGamma", p.disableGamma, false);
    // The texture comes last and its result decides the whole read; by then all other fields have
    // been handled.
    return r.Texture("tex", p.tex);
}

bool vidPASS_BASE::WriteParams(psSECTION& section, const void* record) const
{
    // Tested before BaseRecord, which would otherwise turn null into the default record and write
    // that out as if it were real.
    if (!record)
        return false;
    const vidPASS_BASE_PARAMS& p = BaseRecord(record);
    vidPASS_WRITER w(section);
    // The results are joined with &= rather than &&, so a failed entry does not stop the later
    // ones. On false the section may therefore hold part of the record.
    bool ok = w.Enum("rgbSrc", kBaseRgbNames, BaseNameCount(kBaseRgbNames), p.rgbSrc);
    ok &= w.Enum("alphaSrc", kBaseAlphaNames, BaseNameCount(kBaseAlphaNames), p.alphaSrc);
    ok &= w.Colour("colorConst", p.colorConst);
    ok &= w.Enum("blendMode", kBaseBlendNames, vidBASE_BLEND_COUNT, p.blendMode);
    ok &= w.Enum("blendModeAlpha", kBaseAlphaBlendNames, BaseNameCount(kBaseAlphaBlendNames), p.blendModeAlpha);
    ok &= w.Bool("zWrite", p.zWrite != 0);
    ok &= w.Bool("zTest", p.zTest != 0);
    ok &= w.Bool("noCull", p.noCull != 0);
    ok &= w.Bool("outputHDR", p.outputHDR != 0);
    ok &= w.Bool("disableGamma", p.disableGamma != 0);
    ok &= w.Texture("tex", p.tex);
    return ok;
}

void vidPASS_BASE::CopyParams(void* destination, const void* source) const { BASE_OPS::Copy(destination, source); }

int32_t vidPASS_BASE::CompareParams(const void* a, const void* b) const
{
    return BASE_OPS::Compare(a, b, [](const vidPASS_BASE_PARAMS& x, const vidPASS_BASE_PARAMS& y) {
        // Gives 1 for equal and 0 for different. The colours may differ within the tolerance,
        // textures must be the same object, and blend modes are compared as stored, so an
        // out-of-range mode differs from "none" although both draw alike.
        return x.rgbSrc == y.rgbSrc && x.alphaSrc == y.alphaSrc &&
                       vidNearlyEqual4(x.colorConst, y.colorConst, vidCOLOUR_TOLERANCE) && x.blendMode == y.blendMode &&
                       x.blendModeAlpha == y.blendModeAlpha && x.zWrite == y.zWrite && x.zTest == y.zTest &&
                       x.noCull == y.noCull && x.outputHDR == y.outputHDR && x.disableGamma == y.disableGamma &&
                       x.tex.Get() == y.tex.Get()
                   ? 1
                   : 0;
    });
}

void vidPASS_BASE::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    // Only the record's own texture is reported; the object's base texture, which SetConstants may
    // bind in its place, is not added here.
    if (record && BaseRecord(record).tex)
        collector.Append(BaseRecord(record).tex.Get());
}

void vidPASS_BASE::DestroyParams(void* record) const { BASE_OPS::Destroy(record); }

// --- flags, streams and key ---------------------------------------------------------------------

void vidPASS_BASE::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const
{
    // The flags look at the object's base texture even when the record has a texture of its own,
    // as BuildShaderKey does, so that both agree on what is translucent or alpha killed.
    const txmTEXTURE* base = object.mtl.base.tex.Get();
    flags = vidRENDER_FLAG_MAIN;
    if (vidPassHasUsage(base, txmUSAGE_ALPHA_KILL))
        flags |= vidRENDER_FLAG_ALPHA_KILLED;
    // Either source is enough: a "none" record over a translucent base texture gives MAIN and
    // TRANSLUCENT, and so does an "add" record over an opaque one.
    if (BaseBlendMode(BaseRecord(record)) != vidBASE_BLEND_NONE || vidPassHasUsage(base, txmUSAGE_TRANSLUCENT))
        flags |= vidRENDER_FLAG_TRANSLUCENT;
}

void vidPASS_BASE::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                 const vidPASS_PLATFORM&, const void*) const
{
    // Assigned, not merged, so whatever the caller had in flags is cleared.
    flags = 0;
}

void vidPASS_BASE::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ& object,
                                 const vidPASS_PLATFORM& platform, const void* record) const
{
    const vidPASS_BASE_PARAMS& p = BaseRecord(record);
    // Must come first: it overwrites both words of the mask, and any stream set before it would be
    // lost.
    vidPassPositionStreams(streams, object, platform);
    vidPassSkinStreams(streams, object);
    // One colour stream serves both sources, so it is requested if either of them uses the vertex
    // colour.
    if (p.rgbSrc == vidBASE_SRC_TEX_MUL_VERT || p.alphaSrc == vidBASE_SRC_TEX_MUL_VERT ||
        p.alphaSrc == vidBASE_SRC_TEX_ADD_VERT)
        streams.Set(kBaseColour0);
    // Texture coordinates are asked for only if the mesh has them and there is a texture to
    // sample. A draw that falls back to the built-in white therefore goes without them.
    if ((object.geom & vidPASS_GEOM_TEX0) && (p.tex || object.mtl.base.tex)) {
        streams.Set(vidSTREAM_TEX0);
        if (object.geom & vidPASS_GEOM_COMPR_TEX)
            streams.Set(kBaseCompressedTex0);
    }
}

void vidPASS_BASE::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                  const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                  const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    const vidPASS_BASE_PARAMS& p = BaseRecord(record);
    // The streams must be complete before ApplyCommonRules below, which receives them to derive
    // the key.
    GetStreamMask(streams, block, object, platform, record);

    const txmTEXTURE* base = object.mtl.base.tex.Get();
    const bool translucentTexture = vidPassHasUsage(base, txmUSAGE_TRANSLUCENT);
    const uint8_t blendMode = BaseBlendMode(p);
    const bool opaque = blendMode == vidBASE_BLEND_NONE;
    // Only "none" gives way to a translucent texture, going from 2 to 3. Other modes keep their
    // own code: "add" stays 4 and "mul", index 7, stays 8.
    state.blend = opaque && translucentTexture ? kBaseBlendTranslucent : kBaseBlendCodes[blendMode];
    // A value other than "add" counts as "none", which keeps the index at 0 or 1 for a damaged
    // record as well.
    state.alphaBlend = kBaseAlphaBlendCodes[p.blendModeAlpha == vidBASE_ALPHA_BLEND_ADD ? 1 : 0];
    // The record's switch is only a permission: with zWrite 1, an "add" record or a translucent
    // base texture still gives 0.
    state.zWrite = p.zWrite && opaque && !translucentTexture ? 1 : 0;
    state.zTest = p.zTest ? 1 : 0;
    // There is no else branch: without the usage, alphaKill and alphaRef keep the values the
    // caller passed in, so the state has to arrive initialised.
    if (vidPassHasUsage(base, txmUSAGE_ALPHA_KILL)) {
        state.alphaKill = 1;
        state.alphaRef = vidPassAlphaKillReference(*base);
    }
    state.cull = p.noCull ? 0 : 2;
    state.depthBias = object.z_bias;
    state.slopeBias = object.z_bias_ss;
    state.gammaWrite = p.disableGamma ? 0 : 1;

    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    // Reads state.alphaKill, so it has to follow the block above that sets it.
    ApplyAlphaKillRule(key, state);

    // The pass's own defines are only ever switched on here, never off; the key must not carry
    // bits from an earlier draw.
    if (p.rgbSrc == vidBASE_SRC_TEX_MUL_VERT)
        key.Set(vidBASE_RGB_MUL_VERTEX);
    if (p.alphaSrc == vidBASE_SRC_TEX_MUL_VERT)
        key.Set(vidBASE_ALPHA_MUL_VERTEX);
    if (p.alphaSrc == vidBASE_SRC_TEX_ADD_VERT)
        key.Set(vidBASE_ALPHA_ADD_VERTEX);
    if (p.outputHDR)
        key.Set(vidBASE_OUTPUT_HDR);
}

// --- constants ----------------------------------------------------------------------------------

void vidPASS_BASE::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY&,
                                const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES,
                                const void* record) const
{
    // A null record loads nothing here, whereas the key and stream methods fall back to the
    // default record.
    if (block.block != vidBLOCK_MAIN || !record)
        return;
    const vidPASS_BASE_PARAMS& p = BaseRecord(record);

    // 1. The constant colour, the instance's opacity by blend mode. The
    // row is made in one vector and stored whole: the interface reads it
    // back at once to compare, which a row stored one float at a time
    // would hold up.
    const __m128 stored = _mm_loadu_ps(p.colorConst);
    // The load above is the unaligned form because colorConst follows two single bytes in the
    // record and so need not start on a 16-byte boundary.
    __m128 colour = stored;
    // Other modes ignore the instance's opacity. With the colour (1, 0.5, 0.25, 1) and opacity
    // 0.5, "add" gives (0.5, 0.25, 0.125, 1) and "blend" gives (1, 0.5, 0.25, 0.5).
    if (instance && (p.blendMode == vidBASE_BLEND_ADD || p.blendMode == vidBASE_BLEND_BLEND)) {
        const float opacity = instance->geom ? instance->geom->opacity : 1.0f;
        const __m128 scaled = _mm_mul_ps(stored, _mm_set1_ps(opacity));
        // "add" scales red, green and blue, "blend" alpha.
        const __m128 lanes = p.blendMode == vidBASE_BLEND_ADD ? _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))
                                                              : _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
        // Selects per lane without a branch: where the mask is all ones the scaled value passes,
        // where it is zero the stored one does.
        colour = _mm_or_ps(_mm_and_ps(lanes, scaled), _mm_andnot_ps(lanes, stored));
    }
    // When the driver hands out a register pointer, the row is written in place and then
    // committed. On null, the same row goes through SetPSConstants instead.
    if (float* registers = driver.BeginPSBlock(kBaseColourRegister, 1)) {
        _mm_storeu_ps(registers, colour);
        driver.CommitPSBlock();
    } else {
        // _mm_store_ps faults on an address that is not a multiple of 16, hence the alignas.
        alignas(16) float row[4];
        _mm_store_ps(row, colour);
        driver.SetPSConstants(kBaseColourRegister, row, 1);
    }

    // 2. The texture.
    txmTEXTURE* texture = p.tex ? p.tex.Get() : object.mtl.base.tex.Get();
    // Without a texture manager the pointer stays null and is passed to txmBindTexture as it is.
    if (!texture) {
        const txmMANAGER* manager = txmGetManager();
        texture = manager ? manager->GetBuiltIn(txmBUILT_IN_WHITE) : nullptr;
    }
    txmBindTexture(texture, driver, kBaseSampler, block.lod > 0 ? kBaseLodFlags : 0, -1, true);
}

void vidPASS_BASE::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                        const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                        const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                        const void* record) const
{
    // Repeats the full load, texture binding included, because the opacity in the colour row can
    // change with each instance.
    SetConstants(driver, instance, key, block, object, features, record);
}

// Neither the instance nor the object is passed in, and the colour row and the choice of texture
// depend on them; SetConstants loads both.
void vidPASS_BASE::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                        const void*) const
{
}
