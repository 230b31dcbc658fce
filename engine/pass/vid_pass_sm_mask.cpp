// vidPASS_SM_MASK: the define table, the record's slots, the shader key and
// the constants of a shadow-mask draw.
#include "engine/pass/vid_pass_sm_mask.h"

#include "engine/pass/vid_pass_params.h"
#include "engine/pass/vid_pass_stereo.h"
#include "engine/video/vid_driver_interface.h"

namespace {

using SM_MASK_OPS = vidPASS_RECORD_OPS<vidPASS_SM_MASK_PARAMS>;

constexpr const char* kSmMaskLightNames[] = {"dir", "spot", "point"};
constexpr int32_t kSmMaskLightCount = 3;

constexpr vidPASS_OWN_DEFINE kSmMaskDefines[] = {
    {vidSM_MASK_SMOOTH_SHADOW, "SMMASK_SMOOTH_SHADOW", vidDEFINE_PIXEL},
    {vidSM_MASK_SIMPLE_FILTER, "SMMASK_SIMPLE_FILTER", vidDEFINE_PIXEL},
    {vidSM_MASK_HW_PCF, "SMMASK_HW_PCF", vidDEFINE_PIXEL},
    {vidSM_MASK_SPLIT_TRANSITION, "SMMASK_SPLIT_TRANSITION", vidDEFINE_PIXEL},
    {vidSM_MASK_BLEND_SPLITS, "SMMASK_BLEND_SPLITS", vidDEFINE_PIXEL},
    {vidSM_MASK_LTYPE_DIR, "SMMASK_LTYPE_DIR", vidDEFINE_PIXEL},
    {vidSM_MASK_CUBE_FACES, "SMMASK_CUBE_FACES", vidDEFINE_PIXEL},
    {vidSM_MASK_IN_TARGET1, "SMMASK_IN_TARGET1", vidDEFINE_PIXEL},
};

// Block registers to pixel registers: first block register, first pixel
// register, count, and whether only with bBlendSplits (or cubeFaces).
struct SM_MASK_RANGE {
    int32_t block;
    uint32_t pixel;
    uint32_t count;
    bool blendSplits;
};
constexpr SM_MASK_RANGE kSmMaskRanges[] = {
    {4, 52, 4, false}, {8, 44, 4, false}, {12, 56, 1, false}, {0, 48, 4, true}, {13, 58, 3, true}, {16, 61, 1, true},
};

// The block's pixel transform and the vertex registers it also goes to.
constexpr int32_t kSmMaskPixelTransformBlock = 4;
constexpr uint32_t kSmMaskVertexPixelTransform = 8;
constexpr uint32_t kSmMaskStereoSampler = 5;
constexpr uint32_t kSmMaskStereoRegister = 57;

const vidPASS_ABI_CONSTANT kSmMaskConstants[] = {
    {vidDEFINE_VERTEX, 8, 4, "pixel_transform"}, {vidDEFINE_PIXEL, 44, 4, "light_transform"},
    {vidDEFINE_PIXEL, 48, 4, "split_transform"}, {vidDEFINE_PIXEL, 52, 4, "pixel_transform"},
    {vidDEFINE_PIXEL, 56, 1, "filter"},          {vidDEFINE_PIXEL, 57, 1, "stereo"},
    {vidDEFINE_PIXEL, 58, 3, "split_data"},      {vidDEFINE_PIXEL, 61, 1, "split_band"},
};
// The scene pipeline binds the light view's map, the scene depth and the
// shadow system's random rotations; the pass binds only the stereo texture.
const vidPASS_ABI_SAMPLER kSmMaskSamplers[] = {
    {0, "shadow_map"}, {3, "depth"}, {4, "random"}, {kSmMaskStereoSampler, "stereo"}};
const vidPASS_ABI kSmMaskAbi = {kSmMaskConstants, int32_t(sizeof kSmMaskConstants / sizeof kSmMaskConstants[0]),
                                kSmMaskSamplers, int32_t(sizeof kSmMaskSamplers / sizeof kSmMaskSamplers[0])};

const vidPASS_SM_MASK_PARAMS& SmRecord(const void* record)
{
    return *static_cast<const vidPASS_SM_MASK_PARAMS*>(record);
}

}   // namespace

vidPASS_SM_MASK::vidPASS_SM_MASK() : vidPASS_SCREEN_KIND(vidPASS_INDEX_SM_MASK, kSmMaskAbi, vidSCREEN_QUAD::TEXCOORDS)
{
    RegisterOwnDefines(kSmMaskDefines);
}

vidPASS* vidGetPassSmMask()
{
    static vidPASS_SM_MASK pass;
    return &pass;
}

void vidPASS_SM_MASK::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                     const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                     const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform, const void* record,
                                     uint8_t renderFlags) const
{
    GetStreamMask(streams, block, object, platform, record);
    SetScreenStates(state);
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    if (!record)
        return;
    const vidPASS_SM_MASK_PARAMS& p = SmRecord(record);
    const auto set = [&key](int32_t bit, bool on) {
        if (on)
            key.Set(bit);
    };
    set(vidSM_MASK_SMOOTH_SHADOW, p.smoothShadow);
    set(vidSM_MASK_SIMPLE_FILTER, p.simpleFilter);
    set(vidSM_MASK_HW_PCF, p.hwPCF);
    set(vidSM_MASK_SPLIT_TRANSITION, p.splitTransition);
    set(vidSM_MASK_BLEND_SPLITS, p.bBlendSplits);
    set(vidSM_MASK_LTYPE_DIR, p.lightType == vidSM_MASK_LIGHT_DIR);
    set(vidSM_MASK_CUBE_FACES, p.cubeFaces);
    set(vidSM_MASK_IN_TARGET1, p.inTarget1);
}

void vidPASS_SM_MASK::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&,
                                   const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                   const void* record) const
{
    if (!record)
        return;
    const vidPASS_SM_MASK_PARAMS& p = SmRecord(record);
    if (p.constantBlock) {
        for (const SM_MASK_RANGE& r : kSmMaskRanges)
            if (!r.blendSplits || p.bBlendSplits || p.cubeFaces)
                driver.SetPSConstants(r.pixel, p.constantBlock[r.block], r.count);
        // The pixel transform also to the vertex stage, which hands the
        // pixel stage its linear part along the ray as a varying (a register
        // read costs a software rasteriser more per pixel than a varying).
        driver.SetVSConstants(kSmMaskVertexPixelTransform, p.constantBlock[kSmMaskPixelTransformBlock], 4);
    }
    vidPassLoadStereo(driver, kSmMaskStereoSampler, kSmMaskStereoRegister);
}

// The flags start cleared (not left unset): a record read before a copy
// into it then holds defined values.
void* vidPASS_SM_MASK::CreateParams() const { return SM_MASK_OPS::Create(); }

bool vidPASS_SM_MASK::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_SM_MASK_PARAMS& p = *static_cast<vidPASS_SM_MASK_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.sm_mask");
    if (!r.Enum("lightType", kSmMaskLightNames, kSmMaskLightCount, p.lightType))
        return false;
    r.Bool("smoothShadow", p.smoothShadow, false);
    r.Bool("simpleFilter", p.simpleFilter, false);
    r.Bool("hwPCF", p.hwPCF, false);
    r.Bool("bBlendSplits", p.bBlendSplits, false);
    r.Bool("splitTransition", p.splitTransition, false);
    r.Bool("cubeFaces", p.cubeFaces, false);
    return true;
}

bool vidPASS_SM_MASK::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_SM_MASK_PARAMS& p = SmRecord(record);
    vidPASS_WRITER w(section);
    bool ok = w.Enum("lightType", kSmMaskLightNames, kSmMaskLightCount, p.lightType);
    ok &= w.Bool("smoothShadow", p.smoothShadow != 0);
    ok &= w.Bool("simpleFilter", p.simpleFilter != 0);
    ok &= w.Bool("hwPCF", p.hwPCF != 0);
    ok &= w.Bool("bBlendSplits", p.bBlendSplits != 0);
    ok &= w.Bool("splitTransition", p.splitTransition != 0);
    ok &= w.Bool("cubeFaces", p.cubeFaces != 0);
    return ok;
}

void vidPASS_SM_MASK::CopyParams(void* destination, const void* source) const
{
    SM_MASK_OPS::Copy(destination, source);
}

int32_t vidPASS_SM_MASK::CompareParams(const void* a, const void* b) const
{
    return SM_MASK_OPS::Compare(a, b, [](const vidPASS_SM_MASK_PARAMS& x, const vidPASS_SM_MASK_PARAMS& y) {
        return x.lightType == y.lightType && x.smoothShadow == y.smoothShadow && x.simpleFilter == y.simpleFilter &&
               x.hwPCF == y.hwPCF && x.bBlendSplits == y.bBlendSplits && x.splitTransition == y.splitTransition &&
               x.cubeFaces == y.cubeFaces && x.inTarget1 == y.inTarget1;
    });
}

void vidPASS_SM_MASK::CollectResources(vidRESOURCE_COLLECTOR&, const void*) const {}

void vidPASS_SM_MASK::DestroyParams(void* record) const { SM_MASK_OPS::Destroy(record); }
