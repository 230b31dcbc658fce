// vidPASS_HDR: the define table, the record's slots, the shader key and
// the constants of a high-dynamic-range step.
#include "engine/pass/vid_pass_hdr.h"

#include <cmath>

#include "engine/appstate/gs_frame_state.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/vid_driver_interface.h"

namespace {

using HDR_OPS = vidPASS_RECORD_OPS<vidPASS_HDR_PARAMS>;

// The index of a name is the sub-pass value kept in the record, so the order must match the
// sub-pass enum: "streak" stands at 9, the value of vidHDR_STREAK. ReadParams and WriteParams both
// translate through this table, and a name inserted in the middle would shift each later step to
// the wrong value.
constexpr const char* kHdrPassNames[vidHDR_SUB_PASS_COUNT] = {
    "copy",
    "copy_lum",
    "make_bloom",
    "add_blooms",
    "add_blooms_blend",
    "blur5_h",
    "blur5_v",
    "blur7_h",
    "blur7_v",
    "streak",
    "downsample_256_64",
    "downsample_64_16",
    "downsample_16_4",
    "downsample_4_1",
    "downsample_256_64_calc_max",
    "downsample_64_16_calc_max",
    "downsample_16_4_calc_max",
    "downsample_4_1_calc_max",
    "histogram",
    "lum_occ_query",
    "show_blue_shift",
    "show_white_point",
    "glue_flares",
};

constexpr int32_t kHdrBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;

// The first column is the key index that BuildShaderKey sets, so it must agree with the
// vidHDR_DEF_ values. Index 4 has no row because "add_blooms_blend" differs by its blend state and
// sets no define of its own.
constexpr vidPASS_OWN_DEFINE kHdrDefines[] = {
    {0, "HDR_COPY", kHdrBoth},
    {1, "HDR_COPY_LUM", kHdrBoth},
    {2, "HDR_MAKE_BLOOM", kHdrBoth},
    {3, "HDR_ADD_BLOOMS", kHdrBoth},
    {5, "HDR_BLUR5_H", kHdrBoth},
    {6, "HDR_BLUR5_V", kHdrBoth},
    {7, "HDR_BLUR7_H", kHdrBoth},
    {8, "HDR_BLUR7_V", kHdrBoth},
    {9, "HDR_STREAK", kHdrBoth},
    {10, "HDR_DOWNSAMPLE_256_64", kHdrBoth},
    {11, "HDR_DOWNSAMPLE_64_16", kHdrBoth},
    {12, "HDR_DOWNSAMPLE_16_4", kHdrBoth},
    {13, "HDR_DOWNSAMPLE_4_1", kHdrBoth},
    {14, "HDR_DOWNSAMPLE_CALC_MAX", vidDEFINE_PIXEL},
    {15, "HDR_HISTOGRAM", kHdrBoth},
    {16, "HDR_LUM_OCC_QUERY", vidDEFINE_PIXEL},
    {17, "HDR_SHOW_BLUE_SHIFT", vidDEFINE_PIXEL},
    {18, "HDR_SHOW_WHITE_POINT", vidDEFINE_PIXEL},
    {19, "HDR_GLUE_FLARES", vidDEFINE_PIXEL},
    {20, "HDR_DESATURATE_BB", vidDEFINE_PIXEL},
    {21, "HDR_APPLY_GAMMA_RGB", vidDEFINE_PIXEL},
    {22, "HDR_POST_THERMOVISION", vidDEFINE_PIXEL},
    {23, "HDR_SMOOTH_EDGES", vidDEFINE_PIXEL},
    {24, "HDR_SMOOTH_EDGES_FXAA", vidDEFINE_PIXEL},
    {25, "HDR_COPY_HALF_CELLS", vidDEFINE_PIXEL},
    {26, "HDR_BLACK_BLOOM", vidDEFINE_PIXEL},
    {27, "HDR_COPY_QUARTER_BOX", vidDEFINE_PIXEL},
    {28, "HDR_DOWNSAMPLE_WIDE", vidDEFINE_PIXEL},
};

constexpr uint32_t kGammaRegister = 45;
constexpr uint32_t kDesatRegister = 46;
constexpr uint32_t kTintRegister = 47;
constexpr uint32_t kPulseRegister = 48;
constexpr uint32_t kFocusRegister = 49;
// Lies apart from the run c45-c49, and SetConstants loads it only for a record that smooths edges.
constexpr uint32_t kEdgesRegister = 43;

// The blend code of "add_blooms_blend": additive with alpha.
constexpr uint8_t kBlendAddAlpha = 4;

// The scene pipeline loads the exposure (pixel c28-c30, gsrHDR's
// ExposureConstants) and binds each step's input at sampler 3 and the
// bloom (the final pass's second source) at sampler 4.
constexpr uint32_t kExposureRegister = 28;
// Each row gives the stage, the first register, the register count and a name. "exposure" is the
// one entry SetConstants does not load; a register moved in the constants above moves here with
// it.
const vidPASS_ABI_CONSTANT kHdrConstants[] = {
    {vidDEFINE_PIXEL, kExposureRegister, 3, "exposure"}, {vidDEFINE_PIXEL, kGammaRegister, 1, "gamma"},
    {vidDEFINE_PIXEL, kDesatRegister, 1, "desat"},       {vidDEFINE_PIXEL, kTintRegister, 1, "tint"},
    {vidDEFINE_PIXEL, kPulseRegister, 1, "pulse"},       {vidDEFINE_PIXEL, kFocusRegister, 1, "focus"},
    {vidDEFINE_PIXEL, kEdgesRegister, 1, "edges"},
};
const vidPASS_ABI_SAMPLER kHdrSamplers[] = {{3, "source"}, {4, "bloom"}};
// Both counts come from the array sizes, so a row added to either table is counted without a
// change here.
const vidPASS_ABI kHdrAbi = {kHdrConstants, int32_t(sizeof kHdrConstants / sizeof kHdrConstants[0]), kHdrSamplers,
                             int32_t(sizeof kHdrSamplers / sizeof kHdrSamplers[0])};

// The cast is unchecked: callers test the pointer for null first, and it must point to this pass's
// own record type.
const vidPASS_HDR_PARAMS& HdrRecord(const void* record) { return *static_cast<const vidPASS_HDR_PARAMS*>(record); }

// The sub-pass's own define: the same index for 0-3 and 5-13, the same
// size step for the four maximum-keeping steps, one each for 18-22; none
// (-1) for "add_blooms_blend" and values past the list.
int32_t SubPassDefine(uint8_t pass)
{
    // Value 4 falls between the two ranges and drops through to the -1 at the end.
    if (pass <= vidHDR_ADD_BLOOMS || (pass >= vidHDR_BLUR5_H && pass <= vidHDR_DOWNSAMPLE_4_1))
        return pass;
    // 14 becomes 10 and 17 becomes 13, the define of the plain step of the same size.
    // BuildShaderKey adds the define that tells the two variants apart.
    if (pass >= vidHDR_DOWNSAMPLE_256_64_CALC_MAX && pass <= vidHDR_DOWNSAMPLE_4_1_CALC_MAX)
        return pass - 4;
    // 18 becomes 15 and 22 becomes 19; the offset holds only while both enums list these five
    // steps in the same order.
    if (pass >= vidHDR_HISTOGRAM && pass <= vidHDR_GLUE_FLARES)
        return pass - 3;
    return -1;
}

// The pulse at game time `seconds`: x runs from 0 to 1.8 and starts again
// every 1.8 seconds; p is x squared below 1, (1.8 - x) squared from 1 on.
// The cycle count is truncated as a float, so that no game time (however
// long, or not a number) overflows an integer conversion.
void Pulse(float seconds, float& x, float& p)
{
    // The factor is 1 / 1.8, so this counts whole cycles. At 4.0 seconds the product is about 2.22
    // and cycles is 2, which gives x = 4.0 - 3.6 = 0.4 and p = 0.16.
    const float cycles = std::trunc(seconds * 0.5555556f);
    x = seconds - cycles * 1.8f;
    // On the falling branch x = 1.5 gives p = 0.3 squared, 0.09, and p reaches 0 as x nears 1.8,
    // where the next cycle starts from 0 again.
    p = x < 1.0f ? x * x : (1.8f - x) * (1.8f - x);
}

}   // namespace

vidPASS_HDR::vidPASS_HDR() : vidPASS_SCREEN_KIND(vidPASS_INDEX_HDR, kHdrAbi, vidSCREEN_QUAD::TEXCOORDS)
{
    RegisterOwnDefines(kHdrDefines);
}

vidPASS* vidGetPassHdr()
{
    // A function-local static is constructed once even when several threads make the first call
    // together.
    static vidPASS_HDR pass;
    return &pass;
}

// Works in layers: streams, screen states and common rules first, then the changes the record asks
// for. Fields that a step does not use are ignored, so leftover values in a record do not split
// one step into several shader keys.
void vidPASS_HDR::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                 const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                 const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    GetStreamMask(streams, block, object, platform, record);
    // Must come before the assignments to state further down, which replace its depth-test, sRGB
    // and blend values for single steps.
    SetScreenStates(state);
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    // Without a record the key holds the common rules alone and names no step.
    if (!record)
        return;
    const vidPASS_HDR_PARAMS& p = HdrRecord(record);
    // Assigned for every step with a record, so it also turns the test off for the steps not named
    // here.
    state.zTest = p.pass == vidHDR_HISTOGRAM || p.pass == vidHDR_LUM_OCC_QUERY;
    // The query's pixels count and are drawn over (or into a target no one
    // reads): drawn without sRGB writes, it leaves a back buffer it shares
    // with the final image and the interface in their state.
    if (p.pass == vidHDR_LUM_OCC_QUERY)
        state.gammaWrite = 0;
    if (p.pass == vidHDR_ADD_BLOOMS_BLEND)
        state.blend = kBlendAddAlpha;
    const int32_t own = SubPassDefine(p.pass);
    if (own >= 0)
        key.Set(own);
    // Set beside the size define: "downsample_4_1_calc_max" ends up with both 13 and 14.
    if (p.pass >= vidHDR_DOWNSAMPLE_256_64_CALC_MAX && p.pass <= vidHDR_DOWNSAMPLE_4_1_CALC_MAX)
        key.Set(vidHDR_DEF_DOWNSAMPLE_CALC_MAX);
    // The range spans all eight reductions, 10 to 17, plain and maximum-keeping, and relies on
    // their values staying consecutive.
    if (p.pass >= vidHDR_DOWNSAMPLE_256_64 && p.pass <= vidHDR_DOWNSAMPLE_4_1_CALC_MAX && p.wideCells)
        key.Set(vidHDR_DEF_DOWNSAMPLE_WIDE);
    if (p.pass == vidHDR_GLUE_FLARES) {
        // An exact test: a factor of 0 picks the shader variant without the define, while
        // SetConstants still loads c46.
        if (p.desatFactor != 0.0f)
            key.Set(vidHDR_DEF_DESATURATE_BB);
        if (p.applyGammaRGB)
            key.Set(vidHDR_DEF_APPLY_GAMMA_RGB);
        if (p.smoothEdges != vidHDR_EDGES_NONE)
            key.Set(vidHDR_DEF_SMOOTH_EDGES);
        // FXAA sets both edge defines, 23 and 24; the plain filter sets 23 alone.
        if (p.smoothEdges == vidHDR_EDGES_FXAA)
            key.Set(vidHDR_DEF_SMOOTH_EDGES_FXAA);
        if (p.blackBloom)
            key.Set(vidHDR_DEF_BLACK_BLOOM);
    }
    // A plain "downsample_256_64" takes halfCells only together with wideCells; its
    // maximum-keeping variant never takes it.
    if ((p.pass == vidHDR_COPY || (p.pass == vidHDR_DOWNSAMPLE_256_64 && p.wideCells)) && p.halfCells)
        key.Set(vidHDR_DEF_COPY_HALF_CELLS);
    // In the glue step quarterBox counts only with blackBloom; set alone there, it changes nothing
    // in the key.
    if ((p.pass == vidHDR_COPY || (p.pass == vidHDR_GLUE_FLARES && p.blackBloom)) && p.quarterBox)
        key.Set(vidHDR_DEF_COPY_QUARTER_BOX);
    // The bloom-making step shares this define with the glue step, so its record must carry the
    // same thermoVisionFactor if both are to switch together.
    if ((p.pass == vidHDR_GLUE_FLARES || p.pass == vidHDR_MAKE_BLOOM) && p.thermoVisionFactor != 0.0f)
        key.Set(vidHDR_DEF_POST_THERMOVISION);
}

// What is loaded follows the record's fields and not the sub-pass: a copy step's record also loads
// c46-c49.
void vidPASS_HDR::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&,
                               const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES, const void* record) const
{
    if (!record)
        return;
    const vidPASS_HDR_PARAMS& p = HdrRecord(record);
    // A fresh record holds zeros in gamma_rgb, so the division is made only on request, and the
    // record must then have three non-zero gammas. A gamma of 0.5 is loaded as 2.0.
    if (p.applyGammaRGB) {
        const float gamma[4] = {1.0f / p.gamma_rgb[0], 1.0f / p.gamma_rgb[1], 1.0f / p.gamma_rgb[2], 0.0f};
        driver.SetPSConstants(kGammaRegister, gamma, 1);
    }
    const float desat[4] = {p.desatFactor, 0.0f, 0.0f, 0.0f};
    driver.SetPSConstants(kDesatRegister, desat, 1);
    const float i = p.desatTintIntensity;
    // The intensity scales red, green and blue only; the fourth component goes through unchanged.
    const float tint[4] = {p.desatTint[0] * i, p.desatTint[1] * i, p.desatTint[2] * i, p.desatTint[3]};
    driver.SetPSConstants(kTintRegister, tint, 1);
    // Cleared first because Pulse fills x and p only, and all four components are loaded.
    float pulse[4] = {};
    Pulse(gsFRAME_STATE::GetGameTime(), pulse[0], pulse[1]);
    driver.SetPSConstants(kPulseRegister, pulse, 1);
    // The third term is the inverse of the distance between near and focus. The 0.001 keeps it
    // finite when the two are equal, as in a fresh record, where it comes to 1000; a focus of 10
    // and a near of 6 give about 0.25.
    const float focus[4] = {p.dofDistFocus, p.dofDistNear, 1.0f / (p.dofDistFocus - p.dofDistNear + 0.001f), 0.0f};
    driver.SetPSConstants(kFocusRegister, focus, 1);
    if (p.smoothEdges != vidHDR_EDGES_NONE) {
        const float edges[4] = {p.edgeThreshold, p.edgeScale, 0.0f, 0.0f};
        driver.SetPSConstants(kEdgesRegister, edges, 1);
    }
}

void* vidPASS_HDR::CreateParams() const { return HDR_OPS::Create(); }

// The fields that the scene pipeline sets (smoothEdges to wideCells) are not touched, so a record
// that is read again keeps their earlier values.
bool vidPASS_HDR::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_HDR_PARAMS& p = *static_cast<vidPASS_HDR_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.hdr");
    // Read before all other fields, so that a failure can return with nothing else changed.
    if (!r.Enum("pass", kHdrPassNames, vidHDR_SUB_PASS_COUNT, p.pass))
        return false;
    r.Colour("color_correction", p.color_correction);
    r.Colour("gamma_rgb", p.gamma_rgb);
    r.Bool("applyGammaRGB", p.applyGammaRGB, false);
    r.Float("desatFactor", p.desatFactor, 0.0f);
    r.Colour("desatTint", p.desatTint);
    r.Float("desatTintIntensity", p.desatTintIntensity, 0.0f);
    r.Float("thermoVisionFactor", p.thermoVisionFactor, 0.0f);
    r.Float("dofDistFocus", p.dofDistFocus, 0.0f);
    r.Float("dofDistNear", p.dofDistNear, 0.0f);
    // Only "pass" decides the result; the outcome of the optional fields is not checked.
    return true;
}

bool vidPASS_HDR::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_HDR_PARAMS& p = HdrRecord(record);
    vidPASS_WRITER w(section);
    // The &= below does not short-circuit: after one failed write the remaining fields are still
    // written, and false may leave a partly filled section.
    bool ok = w.Enum("pass", kHdrPassNames, vidHDR_SUB_PASS_COUNT, p.pass);
    ok &= w.Colour("color_correction", p.color_correction);
    ok &= w.Colour("gamma_rgb", p.gamma_rgb);
    ok &= w.Bool("applyGammaRGB", p.applyGammaRGB != 0);
    ok &= w.Float("desatFactor", p.desatFactor);
    ok &= w.Colour("desatTint", p.desatTint);
    ok &= w.Float("desatTintIntensity", p.desatTintIntensity);
    ok &= w.Float("thermoVisionFactor", p.thermoVisionFactor);
    ok &= w.Float("dofDistFocus", p.dofDistFocus);
    ok &= w.Float("dofDistNear", p.dofDistNear);
    return ok;
}

void vidPASS_HDR::CopyParams(void* destination, const void* source) const { HDR_OPS::Copy(destination, source); }

// The lambda only answers whether two records are equal; HDR_OPS::Compare turns that into the
// result.
int32_t vidPASS_HDR::CompareParams(const void* a, const void* b) const
{
    return HDR_OPS::Compare(a, b, [](const vidPASS_HDR_PARAMS& x, const vidPASS_HDR_PARAMS& y) {
        constexpr float kTol = vidCOLOUR_TOLERANCE;
        // The pipeline-set fields count too, though no file carries them, because they change the
        // shader key or the constants. A field added to the record must be added here, or records
        // that differ only in it would compare equal.
        return x.pass == y.pass && vidNearlyEqual4(x.color_correction, y.color_correction, kTol) &&
               vidNearlyEqual4(x.gamma_rgb, y.gamma_rgb, kTol) && x.applyGammaRGB == y.applyGammaRGB &&
               x.desatFactor == y.desatFactor && vidNearlyEqual4(x.desatTint, y.desatTint, kTol) &&
               x.desatTintIntensity == y.desatTintIntensity && x.thermoVisionFactor == y.thermoVisionFactor &&
               x.dofDistFocus == y.dofDistFocus && x.dofDistNear == y.dofDistNear && x.smoothEdges == y.smoothEdges &&
               x.edgeThreshold == y.edgeThreshold && x.edgeScale == y.edgeScale && x.halfCells == y.halfCells &&
               x.blackBloom == y.blackBloom && x.quarterBox == y.quarterBox && x.wideCells == y.wideCells;
    });
}

// The record holds numbers and flags but no texture, so there is nothing to report.
void vidPASS_HDR::CollectResources(vidRESOURCE_COLLECTOR&, const void*) const {}

void vidPASS_HDR::DestroyParams(void* record) const { HDR_OPS::Destroy(record); }
