// vidPASS_SSAO: the define table, the record's slots, the shader key and
// the constants of an ambient-occlusion step.
#include "engine/pass/vid_pass_ssao.h"

#include "engine/env/services/gs_ssao_view.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_resource_collector.h"
#include "engine/video/vid_settings.h"

namespace {

using SSAO_OPS = vidPASS_RECORD_OPS<vidPASS_SSAO_PARAMS>;

// The order must follow vidSSAO_MASK (0) and vidSSAO_APPLY (1), since the position of a name is
// the value kept in the record.
constexpr const char* kSsaoPassNames[vidSSAO_SUB_PASS_COUNT] = {"mask", "apply"};

// Every bind: point filtering, anisotropy off.
constexpr uint32_t kSsaoSamplingFlags = 7;
// Both steps write this register with different layouts. The mask step puts the noise tiling in x
// and y and the half texel in z and w; the apply step puts the half texel in x and y.
constexpr uint32_t kSsaoTexelRegister = 20;      // vertex
constexpr uint32_t kSsaoVsFovRegister = 21;      // vertex
// Shared by the steps as well: the mask step loads its fixed terms here, the apply step the amount
// and ambient settings.
constexpr uint32_t kSsaoParamsRegister = 41;     // pixel
// Three rows fill registers 42, 43 and 44, so the next free one is 45, where the pixel
// field-of-view terms go.
constexpr uint32_t kSsaoViewRowsRegister = 42;   // pixel, three rows
constexpr uint32_t kSsaoPsFovRegister = 45;      // pixel

// The mask step's fixed terms: radius 0.4 units, 16 samples, strength 1
// (the occluded share itself). The term darkens the whole image, direct
// light included, so it is kept to the creases near contacts.
constexpr float kSsaoMaskTerms[4] = {0.4f, 16.0f, 1.0f, 1.0f};

// Each row gives the stage, first register, register count and input name. The registers and
// counts must agree with the Set calls in SsaoMaskConstants and SsaoApplyConstants.
const vidPASS_ABI_CONSTANT kSsaoConstants[] = {
    {vidDEFINE_VERTEX, kSsaoTexelRegister, 1, "texel"},  {vidDEFINE_VERTEX, kSsaoVsFovRegister, 1, "fov"},
    {vidDEFINE_PIXEL, kSsaoParamsRegister, 1, "params"}, {vidDEFINE_PIXEL, kSsaoViewRowsRegister, 3, "view"},
    {vidDEFINE_PIXEL, kSsaoPsFovRegister, 1, "fov"},
};
// Each sampler under the name of its input in either step.
const vidPASS_ABI_SAMPLER kSsaoSamplers[] = {
    {3, "mask_depth"}, {4, "mask_noise"},  {5, "mask_normals"}, {6, "mask_frame"},
    {3, "apply_mask"}, {4, "apply_depth"}, {5, "apply_frame"},
};
// Both counts come from the array sizes, here 5 constants and 7 samplers, so a row added to either
// table is counted without a change here.
const vidPASS_ABI kSsaoAbi = {kSsaoConstants, int32_t(sizeof kSsaoConstants / sizeof kSsaoConstants[0]), kSsaoSamplers,
                              int32_t(sizeof kSsaoSamplers / sizeof kSsaoSamplers[0])};

const vidPASS_SSAO_PARAMS& SsaoRecord(const void* record) { return *static_cast<const vidPASS_SSAO_PARAMS*>(record); }

void SsaoBind(vidDRIVER_INTERFACE& driver, const txmTEXTURE_REF& texture, uint32_t sampler)
{
    txmBindTexture(texture.Get(), driver, sampler, kSsaoSamplingFlags, -1, true);
}

void SsaoMaskConstants(vidDRIVER_INTERFACE& driver, const vidPASS_SSAO_PARAMS& p)
{
    SsaoBind(driver, p.texDepth, 3);
    SsaoBind(driver, p.texNoise, 4);
    // Without useNormals sampler 5 is left as it was. BuildShaderKey tests the same flag for
    // vidSSAO_DEF_USE_NORMALS, so the bind and the shader variant agree.
    if (p.useNormals)
        SsaoBind(driver, p.texNormals, 5);
    SsaoBind(driver, p.texFramebuf, 6);
    driver.SetPSConstants(kSsaoParamsRegister, kSsaoMaskTerms, 1);
    float noiseWidth = 0.0f;
    float noiseHeight = 0.0f;
    vidPassTextureSize(p.texNoise.Get(), noiseWidth, noiseHeight);
    // For a 960 x 540 mask target and a 64 x 64 noise texture this gives 15 and 8.4375 noise
    // repeats, then half texels of about 0.00052 and 0.00093.
    const float texel[4] = {vidPassRatio(p.viewSx, noiseWidth), vidPassRatio(p.viewSy, noiseHeight),
                            vidPassRatio(0.5f, p.viewSx), vidPassRatio(0.5f, p.viewSy)};
    driver.SetVSConstants(kSsaoTexelRegister, texel, 1);
    const gsSSAO_VIEW view = gsGetSsaoView();
    // The call gets the address of the first element and a count of three, so the rows must lie
    // one after another in memory.
    driver.SetPSConstants(kSsaoViewRowsRegister, &view.view[0][0], 3);
    // Twice the tangent of the half angle is the width of the view at distance 1. A half-angle
    // tangent of 1 gives tx2 = 2 and a reciprocal of 0.5.
    const float tx2 = 2.0f * view.tanHalfFovX;
    const float ty2 = 2.0f * view.tanHalfFovY;
    const float fov[4] = {tx2, ty2, vidPassRatio(1.0f, tx2), vidPassRatio(1.0f, ty2)};
    // The vertex and pixel stages have separate registers, so the same four values are loaded once
    // for each.
    driver.SetVSConstants(kSsaoVsFovRegister, fov, 1);
    driver.SetPSConstants(kSsaoPsFovRegister, fov, 1);
}

void SsaoApplyConstants(vidDRIVER_INTERFACE& driver, const vidPASS_SSAO_PARAMS& p)
{
    // The sampler numbers start again at 3 with other contents: depth is at 4 here but at 3 in the
    // mask step.
    SsaoBind(driver, p.texMask, 3);
    SsaoBind(driver, p.texDepth, 4);
    SsaoBind(driver, p.texFramebuf, 5);
    const float texel[4] = {vidPassRatio(0.5f, p.viewSx), vidPassRatio(0.5f, p.viewSy), 1.0f, 1.0f};
    driver.SetVSConstants(kSsaoTexelRegister, texel, 1);
    // Without a driver, the settings' defaults.
    const vidDRIVER* video = vidGetDriver();
    // The settings are fetched anew on each apply draw, so a changed amount or ambient takes
    // effect without touching the record.
    const vidSETTINGS settings = video ? video->GetCurrentSettings() : vidSETTINGS();
    const float params[4] = {settings.ssaoAmount, settings.ssaoAmbient, 0.0f, 0.0f};
    driver.SetPSConstants(kSsaoParamsRegister, params, 1);
}

}   // namespace

vidPASS_SSAO::vidPASS_SSAO() : vidPASS_SCREEN_KIND(vidPASS_INDEX_SSAO, kSsaoAbi, vidSCREEN_QUAD::TEXCOORDS)
{
    RegisterOwnDefine(vidSSAO_DEF_USE_NORMALS, "SSAO_USE_NORMALS", vidDEFINE_PIXEL);
    // The step defines cover the vertex stage too, because the two steps lay out vertex register
    // 20 differently.
    RegisterOwnDefine(vidSSAO_DEF_MASK, "SSAO_MASK", vidDEFINE_VERTEX | vidDEFINE_PIXEL);
    RegisterOwnDefine(vidSSAO_DEF_APPLY, "SSAO_APPLY", vidDEFINE_VERTEX | vidDEFINE_PIXEL);
}

vidPASS* vidGetPassSsao()
{
    // C++ builds a function-local static once even when several threads make the first call, and
    // the returned pointer is never null.
    static vidPASS_SSAO pass;
    return &pass;
}

void vidPASS_SSAO::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const { flags = 1; }

void vidPASS_SSAO::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                  const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                  const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    // The streams are filled first because ApplyCommonRules receives them. A null record still
    // gets streams, states and the common rules, but none of the pass's own defines.
    GetStreamMask(streams, block, object, platform, record);
    SetScreenStates(state);
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    if (!record)
        return;
    const vidPASS_SSAO_PARAMS& p = SsaoRecord(record);
    if (p.useNormals)
        key.Set(vidSSAO_DEF_USE_NORMALS);
    // At most one step define is set. A pass value other than 0 or 1 sets neither, and
    // SetConstants then loads nothing for it.
    if (p.pass == vidSSAO_MASK)
        key.Set(vidSSAO_DEF_MASK);
    else if (p.pass == vidSSAO_APPLY)
        key.Set(vidSSAO_DEF_APPLY);
}

void vidPASS_SSAO::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&,
                                const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                const void* record) const
{
    if (!record)
        return;
    const vidPASS_SSAO_PARAMS& p = SsaoRecord(record);
    // The same test on p.pass as in BuildShaderKey, so the constants loaded belong to the variant
    // chosen there.
    if (p.pass == vidSSAO_MASK)
        SsaoMaskConstants(driver, p);
    else if (p.pass == vidSSAO_APPLY)
        SsaoApplyConstants(driver, p);
}

void* vidPASS_SSAO::CreateParams() const { return SSAO_OPS::Create(); }

bool vidPASS_SSAO::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_SSAO_PARAMS& p = *static_cast<vidPASS_SSAO_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.ssao");
    if (!r.Enum("pass", kSsaoPassNames, vidSSAO_SUB_PASS_COUNT, p.pass))
        return false;
    r.Bool("useNormals", p.useNormals, false);
    r.Float("viewSx", p.viewSx, 0.0f);
    r.Float("viewSy", p.viewSy, 0.0f);
    // The chain stops at the first failure: if texDepth fails, texFramebuf is already set while
    // texMask, texNoise and texNormals keep their earlier values. All five reads must succeed
    // whichever step the record names.
    return r.Texture("texFramebuf", p.texFramebuf) && r.Texture("texDepth", p.texDepth) &&
           r.Texture("texMask", p.texMask) && r.Texture("texNoise", p.texNoise) &&
           r.Texture("texNormals", p.texNormals);
}

bool vidPASS_SSAO::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_SSAO_PARAMS& p = SsaoRecord(record);
    vidPASS_WRITER w(section);
    // The &= form keeps writing after a failure, unlike the && chain in ReadParams, and the result
    // reports whether any step failed.
    bool ok = w.Enum("pass", kSsaoPassNames, vidSSAO_SUB_PASS_COUNT, p.pass);
    ok &= w.Bool("useNormals", p.useNormals != 0);
    ok &= w.Float("viewSx", p.viewSx);
    ok &= w.Float("viewSy", p.viewSy);
    ok &= w.Texture("texFramebuf", p.texFramebuf);
    ok &= w.Texture("texDepth", p.texDepth);
    ok &= w.Texture("texMask", p.texMask);
    ok &= w.Texture("texNoise", p.texNoise);
    ok &= w.Texture("texNormals", p.texNormals);
    return ok;
}

void vidPASS_SSAO::CopyParams(void* destination, const void* source) const { SSAO_OPS::Copy(destination, source); }

int32_t vidPASS_SSAO::CompareParams(const void* a, const void* b) const
{
    // The lambda compares textures by pointer and sizes exactly. It also compares fields the
    // chosen step does not use, so two apply records with different noise textures are unequal.
    return SSAO_OPS::Compare(a, b, [](const vidPASS_SSAO_PARAMS& x, const vidPASS_SSAO_PARAMS& y) {
        return x.pass == y.pass && x.useNormals == y.useNormals && x.viewSx == y.viewSx && x.viewSy == y.viewSy &&
               x.texFramebuf.Get() == y.texFramebuf.Get() && x.texDepth.Get() == y.texDepth.Get() &&
               x.texMask.Get() == y.texMask.Get() && x.texNoise.Get() == y.texNoise.Get() &&
               x.texNormals.Get() == y.texNormals.Get();
    });
}

void vidPASS_SSAO::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_SSAO_PARAMS& p = SsaoRecord(record);
    // All five are handed over whatever the step or useNormals says, so a texture the step does
    // not bind is collected too.
    vidPassCollectTextures(collector, {&p.texFramebuf, &p.texDepth, &p.texMask, &p.texNoise, &p.texNormals});
}

void vidPASS_SSAO::DestroyParams(void* record) const { SSAO_OPS::Destroy(record); }
