/*
 * Sets up draws for the DUDV render flag from a record of one normal map, a scale, a fade distance
 * and a mask switch. BuildShaderKey first has GetStreamMask pick the vertex streams, then fixes
 * the render state, lets ApplyCommonRules derive the common defines and adds the pass's own.
 * SetConstants later loads one vertex constant row and the normal map from the record, and the
 * per-instance method forwards to it. The record methods create, read, write, copy, compare and
 * destroy that record, so a new field has to be carried through them too.
 */
#include "engine/pass/vid_pass_distort.h"

#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using OFFSET_OPS = vidPASS_RECORD_OPS<vidPASS_DISTORT_PARAMS>;

// Blend codes: 3 alpha blend; alpha blend codes 1 alpha cleared, 2 source
// alpha written.
constexpr uint8_t kOffsetBlendAlpha = 3;
constexpr uint8_t kOffsetAlphaCleared = 1;
constexpr uint8_t kOffsetAlphaWritten = 2;
// The normal map's sampling flags: anisotropy off, point mip filter.
constexpr uint32_t kOffsetNoAnisoPointMip = 3;

const vidPASS_ABI_CONSTANT kOffsetConstants[] = {{vidDEFINE_VERTEX, 20, 1, "offsets"}};
const vidPASS_ABI_SAMPLER kOffsetSamplers[] = {{3, "nm"}};
// The two 1s are the row counts of the tables above and must grow with them. Register 20 and
// sampler 3 are the numbers SetConstants uses.
const vidPASS_ABI kOffsetAbi = {kOffsetConstants, 1, kOffsetSamplers, 1};

const vidPASS_DISTORT_PARAMS& OffsetRecord(const void* record)
{
    return *static_cast<const vidPASS_DISTORT_PARAMS*>(record);
}

}   // namespace

vidPASS_DISTORT::vidPASS_DISTORT() : vidPASS_KIND(vidPASS_INDEX_DISTORT, kOffsetAbi)
{
    RegisterOwnDefine(vidDISTORT_DEF_UNCOMPRESSED_NM, "DISTORTION_UNCOMPRESSED_NM", vidDEFINE_PIXEL);
    // Vertex stage, because the offsets row it scales is a vertex constant.
    RegisterOwnDefine(vidDISTORT_DEF_SCALE_CONST_MUL_VC_ALPHA, "DISTORTION_SCALE_CONST_MUL_VC_ALPHA", vidDEFINE_VERTEX);
    RegisterOwnDefine(vidDISTORT_DEF_MASK_OFF, "DISTORTION_MASK_OFF", vidDEFINE_PIXEL);
}

vidPASS* vidGetPassDistort()
{
    static vidPASS_DISTORT pass;
    return &pass;
}

void vidPASS_DISTORT::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const
{
    flags = vidRENDER_FLAG_DUDV;
}

void vidPASS_DISTORT::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                    const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_DISTORT::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ& object,
                                    const vidPASS_PLATFORM& platform, const void*) const
{
    // Comes first because it starts the mask and the others add to it. An unskinned object with
    // compressed positions, a first vertex colour and plain texture coordinates ends with the
    // words 0x40000009 and 0x10: bits 0, 3, 30 and 36.
    vidPassPositionStreams(streams, object, platform);
    vidPassSkinStreams(streams, object);
    if (object.geom & vidPASS_GEOM_COL0)
        streams.Set(30);
    vidPassTexStreams(streams, object);
}

void vidPASS_DISTORT::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                     const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                     const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform, const void* record,
                                     uint8_t renderFlags) const
{
    GetStreamMask(streams, block, object, platform, record);
    // A null record is allowed here and leaves the mask on, whereas SetConstants does nothing
    // without one.
    const bool maskOff = record && OffsetRecord(record).maskOffDistortion;
    // Depth is tested but not written, so these draws leave the scene's depth as it was.
    state.zWrite = 0;
    state.zTest = 1;
    state.cull = 0;
    state.blend = kOffsetBlendAlpha;
    state.alphaBlend = maskOff ? kOffsetAlphaWritten : kOffsetAlphaCleared;
    // Runs after GetStreamMask, as the stream defines come from its result.
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    // Vertex colours scale the offsets by their alpha.
    if (object.geom & vidPASS_GEOM_COL0)
        key.Set(vidDISTORT_DEF_SCALE_CONST_MUL_VC_ALPHA);
    if (maskOff)
        key.Set(vidDISTORT_DEF_MASK_OFF);
}

void vidPASS_DISTORT::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY&,
                                   const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                   const void* record) const
{
    if (!record)
        return;
    const vidPASS_DISTORT_PARAMS& p = OffsetRecord(record);
    // Without an instance or its geometry the scale applies in full.
    const float opacity = instance && instance->geom ? instance->geom->opacity : 1.0f;
    // A distance below the shortest, or not a number, loads the shortest.
    const float fade = p.fadeDist >= vidDISTORT_MIN_FADE ? p.fadeDist : vidDISTORT_MIN_FADE;
    // With opacity 0.5, scale 0.2 and a fade of 4 the row is {0.1, 0.25, 0, 0}. A fadeDist below
    // vidDISTORT_MIN_FADE never reaches this division.
    const float offsets[4] = {opacity * p.scale, 1.0f / fade, 0.0f, 0.0f};
    driver.SetVSConstants(20, offsets, 1);
    txmBindTexture(p.texNM.Get(), driver, 3, kOffsetNoAnisoPointMip, -1, true);
}

void vidPASS_DISTORT::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                           const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                           const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                           const void* record) const
{
    // Opacity belongs to the instance, so the row has to be loaded again for each one.
    SetConstants(driver, instance, key, block, object, features, record);
}

void vidPASS_DISTORT::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                           const void*) const
{
}

void* vidPASS_DISTORT::CreateParams() const { return OFFSET_OPS::Create(); }

bool vidPASS_DISTORT::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_DISTORT_PARAMS& p = *static_cast<vidPASS_DISTORT_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.distort");
    // The first three values are optional; only the normal map decides the result. As it is read
    // last, a failure leaves the others already changed.
    r.Float("fadeDist", p.fadeDist, 0.0f);
    r.Float("scale", p.scale, 0.0f);
    r.Bool("maskOffDistortion", p.maskOffDistortion, false);
    return r.Texture("texNM", p.texNM, baseName, "_nm");
}

bool vidPASS_DISTORT::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_DISTORT_PARAMS& p = OffsetRecord(record);
    vidPASS_WRITER w(section);
    bool ok = w.Float("fadeDist", p.fadeDist);
    // The &= keeps writing after a failure; the result is true only if all four writes succeed.
    ok &= w.Float("scale", p.scale);
    ok &= w.Bool("maskOffDistortion", p.maskOffDistortion != 0);
    ok &= w.Texture("texNM", p.texNM);
    return ok;
}

void vidPASS_DISTORT::CopyParams(void* destination, const void* source) const { OFFSET_OPS::Copy(destination, source); }

int32_t vidPASS_DISTORT::CompareParams(const void* a, const void* b) const
{
    // Textures match by pointer, not by content, and a NaN in either float makes two records
    // differ.
    return OFFSET_OPS::Compare(a, b, [](const vidPASS_DISTORT_PARAMS& x, const vidPASS_DISTORT_PARAMS& y) {
        return x.fadeDist == y.fadeDist && x.scale == y.scale && x.maskOffDistortion == y.maskOffDistortion &&
               x.texNM.Get() == y.texNM.Get();
    });
}

void vidPASS_DISTORT::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    // A record without a normal map adds no entry, so the collector is not handed a null texture.
    if (record && OffsetRecord(record).texNM)
        collector.Append(OffsetRecord(record).texNM.Get());
}

void vidPASS_DISTORT::DestroyParams(void* record) const { OFFSET_OPS::Destroy(record); }
