// vidPASS_RADIAL_BLUR: the define table, the record's slots, the shader key
// and the constants of a radial-blur step.
#include "engine/pass/vid_pass_radial_blur.h"

#include <cmath>

#include "engine/m3d/m3d_vector.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using RADIAL_BLUR_OPS = vidPASS_RECORD_OPS<vidPASS_RADIAL_BLUR_PARAMS>;

// The position of a name is the value stored in pass, so the order must follow the sub-pass
// values. The array is sized by the count: a name too many does not compile, while a raised count
// without a new name leaves a null entry.
constexpr const char* kRadialBlurPassNames[vidRADIAL_BLUR_SUB_PASS_COUNT] = {"prepare", "overlay"};

// These numbers serve both the ABI table and SetConstants, so the declared and the loaded
// registers cannot drift apart.
constexpr uint32_t kRadialBlurCenterRegister = 40;
constexpr uint32_t kRadialBlurTintRegister = 41;
constexpr uint32_t kRadialBlurSourceSampler = 3;

// Alpha blending (source alpha, one minus source alpha), the target's
// alpha kept.
constexpr uint8_t kRadialBlurBlendAlpha = 3;
constexpr uint8_t kRadialBlurAlphaKeepTarget = 0;

// The tint's weight: ten times its mean distance from white less 0.001,
// at most 0.4.
constexpr float kRadialBlurTintWeightMax = 0.4f;

const vidPASS_ABI_CONSTANT kRadialBlurConstants[] = {
    {vidDEFINE_PIXEL, kRadialBlurCenterRegister, 1, "center"},
    {vidDEFINE_PIXEL, kRadialBlurTintRegister, 1, "tint"},
};
const vidPASS_ABI_SAMPLER kRadialBlurSamplers[] = {{kRadialBlurSourceSampler, "source"}};
// The counts 2 and 1 are written by hand and must follow the two arrays.
const vidPASS_ABI kRadialBlurAbi = {kRadialBlurConstants, 2, kRadialBlurSamplers, 1};

// Callers test for null before this cast.
const vidPASS_RADIAL_BLUR_PARAMS& RadialBlurRecord(const void* record)
{
    return *static_cast<const vidPASS_RADIAL_BLUR_PARAMS*>(record);
}

}   // namespace

vidPASS_RADIAL_BLUR::vidPASS_RADIAL_BLUR()
    : vidPASS_SCREEN_KIND(vidPASS_INDEX_RADIAL_BLUR, kRadialBlurAbi, vidSCREEN_QUAD::POSITIONS_TEXCOORDS)
{
    // All three defines are for the pixel stage; BuildShaderKey chooses among them from pass and
    // tintIntensity.
    RegisterOwnDefine(vidRADIAL_BLUR_DEF_PASS_PREPARE, "RADIAL_BLUR_PASS_PREPARE", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidRADIAL_BLUR_DEF_PASS_OVERLAY, "RADIAL_BLUR_PASS_OVERLAY", vidDEFINE_PIXEL);
    RegisterOwnDefine(vidRADIAL_BLUR_DEF_TINT, "RADIAL_BLUR_TINT", vidDEFINE_PIXEL);
}

vidPASS* vidGetPassRadialBlur()
{
    // Constructed once, even if threads race on the first call; the pointer stays owned by this
    // function.
    static vidPASS_RADIAL_BLUR pass;
    return &pass;
}

// Streams, state and common rules are set even for a null record; only the bits that depend on its
// fields are then left out.
void vidPASS_RADIAL_BLUR::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                         const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                         const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                                         const void* record, uint8_t renderFlags) const
{
    GetStreamMask(streams, block, object, platform, record);
    SetScreenStates(state);
    // These overrides come after SetScreenStates so that they have the last word over the states
    // it sets.
    state.blend = kRadialBlurBlendAlpha;
    state.alphaBlend = kRadialBlurAlphaKeepTarget;
    state.gammaWrite = 0;
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    if (!record)
        return;
    const vidPASS_RADIAL_BLUR_PARAMS& p = RadialBlurRecord(record);
    if (p.pass == vidRADIAL_BLUR_PREPARE)
        key.Set(vidRADIAL_BLUR_DEF_PASS_PREPARE);
    else if (p.pass == vidRADIAL_BLUR_OVERLAY)
        key.Set(vidRADIAL_BLUR_DEF_PASS_OVERLAY);
    // Zero or negative intensity selects the variant without tint.
    if (p.tintIntensity > 0.0f)
        key.Set(vidRADIAL_BLUR_DEF_TINT);
}

void vidPASS_RADIAL_BLUR::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&,
                                       const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                       const void* record) const
{
    if (!record)
        return;
    const vidPASS_RADIAL_BLUR_PARAMS& p = RadialBlurRecord(record);
    // The scale travels in the third component of the centre's register; the fourth is unused and
    // zero.
    const float center[4] = {p.center_x, p.center_y, p.scale, 0.0f};
    driver.SetPSConstants(kRadialBlurCenterRegister, center, 1);
    txmBindTexture(p.tex_lowres_4x.Get(), driver, kRadialBlurSourceSampler, 0, -1, true);
    const float i = p.tintIntensity;
    // The record keeps the tint in the script's 0-255 range, so the division by 255 happens here,
    // together with the intensity. The tint's fourth component is not used.
    const float r = p.tintColor[0] * i * 0.003921569f;
    const float g = p.tintColor[1] * i * 0.003921569f;
    const float b = p.tintColor[2] * i * 0.003921569f;
    // Mean distance of the scaled tint from white, where values above 1 count as distance too. A
    // tint of 255 255 240 at intensity 1 gives about (0 + 0 + 0.0588) / 3 = 0.0196, so w = (0.0196
    // - 0.001) * 10 = 0.186. Pure white ends at 0 after the clamp, and any mean from 0.041 up
    // reaches the limit of 0.4.
    const float s = (std::fabs(1.0f - g) + std::fabs(1.0f - r) + std::fabs(1.0f - b)) * 0.33333334f;
    float w = (s - 0.001f) * 10.0f;
    if (w <= 0.0f)
        w = 0.0f;
    else if (w >= kRadialBlurTintWeightMax)
        w = kRadialBlurTintWeightMax;
    const float tint[4] = {r, g, b, w};
    // Loaded whatever the intensity: at 0 the colour is black with weight 0.4, but the key then
    // lacks RADIAL_BLUR_TINT.
    driver.SetPSConstants(kRadialBlurTintRegister, tint, 1);
}

// Gives null when memory runs out instead of throwing, so the caller has to test the result.
void* vidPASS_RADIAL_BLUR::CreateParams() const { return RADIAL_BLUR_OPS::Create(); }

// Reads from the section alone; the property text and base name are ignored.
bool vidPASS_RADIAL_BLUR::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_RADIAL_BLUR_PARAMS& p = *static_cast<vidPASS_RADIAL_BLUR_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.radial_blur");
    if (!r.Enum("pass", kRadialBlurPassNames, vidRADIAL_BLUR_SUB_PASS_COUNT, p.pass))
        return false;
    r.Float("center_x", p.center_x, 0.0f);
    r.Float("center_y", p.center_y, 0.0f);
    r.Float("scale", p.scale, 0.0f);
    // A missing texture key ends the read with centre and scale already stored and both tint
    // fields untouched. An empty name passes and gives null.
    if (!r.Texture("tex_lowres_4x", p.tex_lowres_4x))
        return false;
    // The tint as the script gives it, not divided by 255.
    const m3dCOLOR tint = section.GetVector4Def("tintColor", m3dCOLOR{0.0f, 0.0f, 0.0f, 0.0f});
    // Read past the reader on purpose: its Colour would divide by 255, and SetConstants divides
    // again.
    p.tintColor[0] = tint.r;
    p.tintColor[1] = tint.g;
    p.tintColor[2] = tint.b;
    p.tintColor[3] = tint.a;
    // A missing key stores 0, which turns the tint off.
    r.Float("tintIntensity", p.tintIntensity, 0.0f);
    return true;
}

bool vidPASS_RADIAL_BLUR::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_RADIAL_BLUR_PARAMS& p = RadialBlurRecord(record);
    vidPASS_WRITER w(section);
    bool ok = w.Enum("pass", kRadialBlurPassNames, vidRADIAL_BLUR_SUB_PASS_COUNT, p.pass);
    ok &= w.Float("center_x", p.center_x);
    ok &= w.Float("center_y", p.center_y);
    ok &= w.Float("scale", p.scale);
    ok &= w.Texture("tex_lowres_4x", p.tex_lowres_4x);
    // Writes the components as stored, so 0-255 values come back unchanged through ReadParams.
    ok &= w.Colour("tintColor", p.tintColor);
    ok &= w.Float("tintIntensity", p.tintIntensity);
    return ok;
}

void vidPASS_RADIAL_BLUR::CopyParams(void* destination, const void* source) const
{
    RADIAL_BLUR_OPS::Copy(destination, source);
}

int32_t vidPASS_RADIAL_BLUR::CompareParams(const void* a, const void* b) const
{
    return RADIAL_BLUR_OPS::Compare(a, b, [](const vidPASS_RADIAL_BLUR_PARAMS& x, const vidPASS_RADIAL_BLUR_PARAMS& y) {
        // Only the tint colour is compared with a tolerance; the other floats must match exactly,
        // and the texture by pointer. A NaN makes two separate records differ, yet a record
        // compared with itself still gives 1.
        return x.pass == y.pass && x.center_x == y.center_x && x.center_y == y.center_y && x.scale == y.scale &&
               x.tex_lowres_4x.Get() == y.tex_lowres_4x.Get() &&
               vidNearlyEqual4(x.tintColor, y.tintColor, vidCOLOUR_TOLERANCE) && x.tintIntensity == y.tintIntensity;
    });
}

void vidPASS_RADIAL_BLUR::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    // The null record is tested first, then the reference, so no null texture is appended.
    if (record && RadialBlurRecord(record).tex_lowres_4x)
        collector.Append(RadialBlurRecord(record).tex_lowres_4x.Get());
}

// The record must come from CreateParams of this same pass, because the void pointer is deleted as
// this record type.
void vidPASS_RADIAL_BLUR::DestroyParams(void* record) const { RADIAL_BLUR_OPS::Destroy(record); }
