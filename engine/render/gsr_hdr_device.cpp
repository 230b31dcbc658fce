// gsrHDR on the video device: its targets and queries, and the frame
// operation with the luminance measurement and the bloom.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/appstate/gs_frame_state.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/render/gsr_hdr.h"
#include "engine/render/gsr_pp_draw.h"
#include "engine/render/gsr_screen_pass.h"
#include "engine/render/gsr_services.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_render_targets.h"
#include "engine/video/vid_visibility.h"

namespace {

constexpr int32_t kHdrArgb = 0;   // texture format 0, A8R8G8B8
constexpr uint32_t kHdrTargetFlags = 736;
constexpr int32_t kHdrLumSize = 256;
// The wide reductions' band of the first one's target: rows 188 to 195,
// 256 x 8 pixels in eight 64 x 64 tiles, each pixel the mean of 32 grid
// points of a row of the 256 x 256 grid.
constexpr gsrSCREEN_RECT kHdrLumBand{0, 188, kHdrLumSize, 196};
// The smallest mode (640 x 480) measures too: its half-screen target holds
// the band. The band lies below the quarter image of a 1280 x 720 screen
// and the copies of its edges up to a blur radius of 2 (SharesTargetWith).
static_assert(kHdrLumBand.y1 <= 480 / 2 && kHdrLumBand.x1 <= 640 / 2);

// The pass's steps by their sub-pass number.
enum : int32_t {
    kHdrCopy = 0,
    kHdrBright = 2,
    kHdrCombine = 3,
    kHdrBlurH = 5,
    kHdrBlurV = 6,
    kHdrWideBlurH = 7,
    kHdrWideBlurV = 8,
    kHdrLumQuery = 19,
};

constexpr uint32_t kHdrExposureRegister = 28;
// The pass's other constant registers, four floats each.
constexpr uint32_t kHdrVsTexelSize = 20;   // vertex: 1/width, 1/height of the first source
constexpr uint32_t kHdrVsRadius = 21;      // vertex: the blur radius
constexpr uint32_t kHdrPsTexelSize = 40;   // pixel: as vertex register 20
constexpr uint32_t kHdrPsWeight = 41;      // pixel: the blur or combine weight
constexpr uint32_t kHdrPsBright = 42;      // pixel: bloom point and offset
// Samplers of the sources.
constexpr uint32_t kHdrSampler0 = 3;
constexpr uint32_t kHdrSamplerCount = 3;
constexpr uint32_t kHdrSamplerCleared = 6;
// Sampling of a luminance source: point filters, point mip filter, no
// anisotropy.
constexpr uint32_t kHdrPointSampling = 7;
// Adapter families (vidCAPS::gpuClass) whose reduction targets are cleared
// before each reduction when the multi-GPU bit is set, and the one that
// always is.
constexpr int32_t kHdrClearFamilyFirst = 4;
constexpr int32_t kHdrClearFamilyLast = 7;

void HdrConstant(vidDRIVER& driver, bool vertex, uint32_t reg, float x, float y = 0.0f)
{
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    if (!device)
        return;
    const float value[4] = {x, y, 0.0f, 0.0f};
    if (vertex)
        device->SetVSConstants(reg, value, 1);
    else
        device->SetPSConstants(reg, value, 1);
}

// Sources on samplers 3, 4 and 5 (the first with `sampling`, the others
// with the default), sampler 6 cleared, and the first source's texel size
// in vertex register 20 and pixel register 40 (zeros without one).
void HdrBindTextures(vidDRIVER& driver, uint32_t sampling, txmTEXTURE* t0, txmTEXTURE* t1 = nullptr,
                     txmTEXTURE* t2 = nullptr, uint32_t sampling1 = 0)
{
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    if (!device)
        return;
    txmTEXTURE* const sources[kHdrSamplerCount] = {t0, t1, t2};
    const uint32_t modes[kHdrSamplerCount] = {sampling, sampling1, 0};
    for (uint32_t i = 0; i < kHdrSamplerCount; ++i)
        device->SetTexture(sources[i], kHdrSampler0 + i, modes[i], -1);
    device->SetTexture(nullptr, kHdrSamplerCleared, 0, -1);
    const bool sized = t0 && t0->GetWidth() > 0 && t0->GetHeight() > 0;
    const float w = sized ? 1.0f / float(t0->GetWidth()) : 0.0f;
    const float h = sized ? 1.0f / float(t0->GetHeight()) : 0.0f;
    HdrConstant(driver, true, kHdrVsTexelSize, w, h);
    HdrConstant(driver, false, kHdrPsTexelSize, w, h);
}

const char* const kHdrPyramidNames[4] = {"__AHDR_1_8_1", "__AHDR_1_8_2", "__AHDR_1_16_1", "__AHDR_1_16_2"};

txmTEXTURE* MakeHdrTarget(const char* name, int32_t width, int32_t height)
{
    txmMANAGER* textures = txmGetManager();
    txmTEXTURE* texture = textures ? textures->GetTexture(name, kHdrTargetFlags, true) : nullptr;
    if (texture && !texture->Create(width > 0 ? width : 1, height > 0 ? height : 1, 1, kHdrArgb, 1, 1))
        texture = nullptr;
    return texture;
}

}   // namespace

bool gsrHDR::UseProgram(vidDRIVER& driver, int32_t index)
{
    // Without the pass (a video layer started without its passes) there is
    // nothing to build.
    if (index < 0 || index >= PROGRAM_COUNT || !vidGetPass(vidPASS_INDEX_HDR))
        return false;
    BuildPrograms();
    return gsrUseScreenProgram(driver, m_programs[index]);
}

bool gsrHDR::UseMeasureProgram(vidDRIVER& driver, int32_t index)
{
    if (index < 0 || index >= MEASURE_PROGRAM_COUNT || !vidGetPass(vidPASS_INDEX_HDR))
        return false;
    BuildPrograms();
    return gsrUseScreenProgram(driver, m_measurePrograms[index]);
}

void gsrHDR::BuildPrograms()
{
    if (m_programsBuilt)
        return;
    bool all = true;
    for (int32_t i = 0; i < PROGRAM_COUNT; ++i) {
        m_programRecords[i] = vidPASS_HDR_PARAMS{};
        m_programRecords[i].pass = uint8_t(i);
        all &= gsrBuildScreenProgram(m_programs[i], vidPASS_INDEX_HDR, &m_programRecords[i]);
    }
    for (vidPASS_HDR_PARAMS& record : m_measureRecords)
        record = vidPASS_HDR_PARAMS{};
    m_measureRecords[MEASURE_REDUCE_TO_BAND].pass = vidHDR_DOWNSAMPLE_256_64;
    m_measureRecords[MEASURE_REDUCE_TO_BAND].wideCells = 1;
    m_measureRecords[MEASURE_REDUCE_TO_BAND].halfCells = 1;
    m_measureRecords[MEASURE_REDUCE_TO_ONE].pass = vidHDR_DOWNSAMPLE_16_4;
    m_measureRecords[MEASURE_REDUCE_TO_ONE].wideCells = 1;
    for (int32_t i = 0; i < MEASURE_PROGRAM_COUNT; ++i)
        all &= gsrBuildScreenProgram(m_measurePrograms[i], vidPASS_INDEX_HDR, &m_measureRecords[i]);
    m_programsBuilt = all;
}

void gsrHDR::ToneMapRecord(int32_t slot, vidPASS_HDR_PARAMS& out) const
{
    const gsrPP_OUTPUTS outputs = gsrGetPostProc().GetOutputs(slot);
    out = vidPASS_HDR_PARAMS{};
    out.pass = vidHDR_GLUE_FLARES;
    for (int32_t c = 0; c < 3; ++c)
        out.gamma_rgb[c] = m_block.gamma[c];
    out.applyGammaRGB = (gsFRAME_STATE::GetMode() & gsMODE_CINEMATIC) != 0 ? 1 : 0;
    out.desatFactor = outputs.desaturation;
    for (int32_t c = 0; c < 4; ++c)
        out.desatTint[c] = outputs.tint[c];
    out.desatTintIntensity = outputs.tintIntensity;
    out.thermoVisionFactor = outputs.thermoVision;
    out.dofDistFocus = outputs.dofFocusStart;
    out.dofDistNear = outputs.dofNear;
}

void gsrHDR::ToneMap(vidDRIVER& driver, int32_t slot, bool blackBloom)
{
    vidPASS_HDR_PARAMS record;
    ToneMapRecord(slot, record);
    record.blackBloom = blackBloom ? 1 : 0;
    // The program stands for every record of its shader variant: the
    // values that only reach constants are left out of it, so that values
    // changing from frame to frame (a fading desaturation) do not add a
    // pooled record each frame. The constants are the frame's own.
    vidPASS_HDR_PARAMS variant = record;
    variant.desatFactor = record.desatFactor != 0.0f ? 1.0f : 0.0f;
    variant.thermoVisionFactor = record.thermoVisionFactor != 0.0f ? 1.0f : 0.0f;
    for (float& c : variant.desatTint)
        c = 0.0f;
    variant.desatTintIntensity = 1.0f;
    variant.dofDistFocus = 0.0f;
    variant.dofDistNear = 0.0f;
    // A handed edge smoothing: its method is the variant's, its threshold
    // and scale only constants.
    record.smoothEdges = variant.smoothEdges = m_edgeMethod;
    record.edgeThreshold = m_edgeThreshold;
    record.edgeScale = m_edgeScale;
    m_edgeMethod = vidHDR_EDGES_NONE;
    gsrDrawScreenRecord(driver, vidPASS_INDEX_HDR, &variant, &record);
}

void gsrHDR::SmoothEdgesInFinalPass(uint8_t method, float threshold, float scale)
{
    m_edgeMethod = method;
    m_edgeThreshold = threshold;
    m_edgeScale = scale;
}

bool gsrHDR::TakeBackEdgeSmoothing()
{
    const bool pending = m_edgeMethod != vidHDR_EDGES_NONE;
    m_edgeMethod = vidHDR_EDGES_NONE;
    return pending;
}

void gsrHDR::Step(vidDRIVER& driver, txmTEXTURE* target, int32_t program, const char* trace, int32_t w, int32_t h)
{
    if (!target)
        return;
    driver.SetTargets(target, nullptr, 0);
    if (UseProgram(driver, program))
        gsrDrawScreenQuad(driver, w, h);
    gsrTraceTarget(trace, -1, target);
}

// Two passes, texture into temporary and back, with the radius in vertex
// register 21 and the square root of the weight in pixel register 41.
void gsrHDR::Blur(vidDRIVER& driver, txmTEXTURE* temporary, txmTEXTURE* texture, bool wide, float radius, float weight)
{
    if (!temporary || !texture)
        return;
    HdrConstant(driver, true, kHdrVsRadius, radius);
    HdrConstant(driver, false, kHdrPsWeight, std::sqrt(std::max(weight, 0.0f)));
    HdrBindTextures(driver, 0, texture);
    Step(driver, temporary, wide ? kHdrWideBlurH : kHdrBlurH, "hdr_blur");
    HdrBindTextures(driver, 0, temporary);
    Step(driver, texture, wide ? kHdrWideBlurV : kHdrBlurV, "hdr_blur");
}

// a + b x weight into target.
void gsrHDR::Combine(vidDRIVER& driver, txmTEXTURE* target, txmTEXTURE* a, txmTEXTURE* b, float weight)
{
    HdrConstant(driver, true, kHdrVsRadius, 0.0f);
    HdrConstant(driver, false, kHdrPsWeight, weight);
    HdrBindTextures(driver, 0, a, b);
    Step(driver, target, kHdrCombine, "hdr_combine");
}

void gsrHDR::Downsample(vidDRIVER& driver, txmTEXTURE* source, txmTEXTURE* target)
{
    HdrBindTextures(driver, 0, source);
    Step(driver, target, kHdrCopy, "hdr_down");
}

bool gsrHDR::ClearsReductionTargets(int32_t adapterFamily, uint32_t stateFlags)
{
    if (adapterFamily < kHdrClearFamilyFirst || adapterFamily > kHdrClearFamilyLast)
        return false;
    return adapterFamily == kHdrClearFamilyLast || (stateFlags & vidSTATE_MULTI_GPU) != 0;
}

bool gsrHDR::CreateTargets(vidDRIVER& driver)
{
    ReleaseTargets(driver);
    bool complete = true;
    for (int32_t s = 0; s < SLOT_COUNT; ++s)
        for (int32_t k = 0; k < 4; ++k) {
            char name[32];
            snprintf(name, sizeof name, "__AHDR_ADAPT_%d/%d", int(s), int(k));
            m_adapt[s][k].Assign(MakeHdrTarget(name, 1, 1));
            complete &= bool(m_adapt[s][k]);
        }
    m_luminance.Assign(MakeHdrTarget("__AHDR_LUM_256x256", kHdrLumSize, kHdrLumSize));
    complete &= bool(m_luminance);
    // Every half-screen target has the one size (every mode is at least
    // 640 wide, so this holds but for a test's small screen).
    txmMANAGER* textures = txmGetManager();
    const txmTEXTURE* half = textures ? textures->FindRenderTarget(TXM_RTMGR_HALFSCREEN_TARGET) : nullptr;
    m_reductionFits = half && half->GetWidth() >= kHdrLumBand.x1 && half->GetHeight() >= kHdrLumBand.y1;
    const vidMODE_INFO* mode = driver.GetCurrentModeInfo();
    const int32_t w = mode ? mode->width : 0;
    const int32_t h = mode ? mode->height : 0;
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t div = i < 2 ? 8 : 16;
        m_pyramid[i].Assign(MakeHdrTarget(kHdrPyramidNames[i], w / div, h / div));
        complete &= bool(m_pyramid[i]);
    }
    ResetExposure();
    m_programsBuilt = false;
    for (int32_t s = 0; s < SLOT_COUNT; ++s) {
        m_query[s] = driver.CreateOcclusionQuery();
        m_queryIssued[s] = false;
        m_deferred[s] = DEFERRED{};
        complete &= m_query[s] != nullptr;
    }
    UpdateBloomOffFlag(true, driver.GetCaps().gpuClass);
    return complete;
}

void gsrHDR::ReleaseTargets(vidDRIVER& driver)
{
    for (int32_t s = 0; s < SLOT_COUNT; ++s) {
        if (m_query[s])
            driver.DestroyOcclusionQuery(m_query[s]);
        m_query[s] = nullptr;
        m_queryIssued[s] = false;
        m_deferred[s] = DEFERRED{};
        for (txmTEXTURE_REF& ref : m_adapt[s])
            ref.Release();
    }
    m_luminance.Release();
    m_reductionFits = false;
    for (txmTEXTURE_REF& ref : m_pyramid)
        ref.Release();
}

txmTEXTURE* gsrHDR::GetLuminanceTarget() const { return m_luminance.Get(); }

txmTEXTURE* gsrHDR::GetAdaptTarget(int32_t slot, int32_t ring) const
{
    return ring >= 0 && ring < 4 ? m_adapt[ClampSlot(slot)][ring].Get() : nullptr;
}

txmTEXTURE* gsrHDR::GetPyramidTarget(int32_t index) const
{
    return index >= 0 && index < 4 ? m_pyramid[index].Get() : nullptr;
}

bool gsrHDR::ToneMapFolds(int32_t slot)
{
    ApplyPendingSelection();
    if (!BloomIsBlack() || m_edgeMethod != vidHDR_EDGES_NONE)
        return false;
    vidPASS_HDR_PARAMS record;
    ToneMapRecord(ClampSlot(slot), record);
    return !record.applyGammaRGB && record.desatFactor == 0.0f && record.thermoVisionFactor == 0.0f;
}

void gsrHDR::ToneMapQuarter(vidDRIVER& driver, int32_t slot, txmTEXTURE* scene, txmTEXTURE* quarter, int32_t copies)
{
    if (!scene || !quarter)
        return;
    vidPASS_HDR_PARAMS record;
    ToneMapRecord(ClampSlot(slot), record);
    record.blackBloom = 1;
    record.quarterBox = 1;
    driver.PushRenderTargets();
    // Its 4 x 4 texels read one by one, each at its centre: point reads.
    HdrBindTextures(driver, kHdrPointSampling, scene);
    gsrPpQuad(driver, quarter->GetWidth(), quarter->GetHeight());
    driver.SetTargets(quarter, nullptr, 0);
    const int32_t w = scene->GetWidth() / 4, h = scene->GetHeight() / 4;
    if (quarter->GetWidth() > w || quarter->GetHeight() > h)
        gsrDrawScreenRecord(driver, vidPASS_INDEX_HDR, &record, nullptr,
                            gsrWrappedImageRects(w, h, quarter->GetWidth(), quarter->GetHeight(), copies));
    else
        gsrDrawScreenRecord(driver, vidPASS_INDEX_HDR, &record);
    gsrTraceTarget("pp_downsample_quarter", slot, quarter);
    driver.PopRenderTargets();
}

bool gsrHDR::SharesTargetWith(const txmTEXTURE* target, int32_t width, int32_t height, int32_t copies) const
{
    if (!m_reductionFits || !target || width <= 0 || height <= 0 || target->GetWidth() < kHdrLumBand.x1 ||
        target->GetHeight() < kHdrLumBand.y1)
        return false;
    // The caller's image with its copies past it and at the target's end
    // (gsrWrappedImageRects) clear of the band.
    auto meets = [](const gsrSCREEN_RECT& a, const gsrSCREEN_RECT& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    };
    for (const gsrSCREEN_RECT& r : gsrWrappedImageRects(width, height, target->GetWidth(), target->GetHeight(), copies))
        if (meets(r, kHdrLumBand))
            return false;
    return true;
}

void gsrHDR::Process(vidDRIVER& driver, int32_t slot, txmTEXTURE* scene, txmTEXTURE* half, bool finalPass,
                     const std::function<bool()>& alongside, txmTEXTURE* shared)
{
    if (!scene)
        return;
    const int32_t s = ClampSlot(slot);
    CountFrame(s);
    ApplyPendingSelection();
    driver.PushRenderTargets();
    if (vidDRIVER_INTERFACE* device = driver.GetInterface()) {
        float registers[12];
        ExposureConstants(s, registers);
        device->SetPSConstants(kHdrExposureRegister, registers, 3);
    }
    // A black bloom (the bloom-off flag, or no level that reaches the
    // picture) the final pass neither reads nor adds. With the flag the
    // half buffer is cleared all the same, so that it reaches the final
    // pass black; without a level it is left as it is (black is what the
    // bloom's steps would leave there, and nothing reads it). The
    // measurement reads the scene alone, so the clear goes first: a
    // software rasteriser then finishes it within the wait the
    // measurement's first read makes.
    const bool blackBloom = BloomIsBlack();
    if (half) {
        half->SetUserFlag(false);
        if (m_bloomOff) {
            driver.SetTargets(half, nullptr, 0);
            driver.Clear(vidCLEAR_TARGET, vidCLEAR_RECORD{});
            gsrTraceTarget("hdr_bloom_off", s, half);
        }
    }
    if (!m_frozen)
        MeasureLuminance(driver, s, scene, alongside, shared);
    while (alongside && alongside()) {
    }
    if (half && !blackBloom)
        Bloom(driver, half);
    driver.PopRenderTargets();
    if (!finalPass) {
        if (half)
            half->SetUserFlag(true);
        return;
    }
    // The tone map reads the scene texel for texel where it draws at the
    // scene's size: point reads then give the same picture, and a software
    // rasteriser filters a read at several times a point read's cost. A
    // black bloom it does not read at all (its variant adds none).
    // (The target's size is the back buffer's where that is bound.)
    const bool sceneSize =
        driver.GetTargetWidth() == scene->GetWidth() && driver.GetTargetHeight() == scene->GetHeight();
    // Sampler 5 stays empty: the tone map reads the scene and the bloom only.
    HdrBindTextures(driver, sceneSize ? kHdrPointSampling : 0, scene, half, nullptr,
                    blackBloom ? kHdrPointSampling : 0);
    ToneMap(driver, s, blackBloom);
    gsrTraceStep("hdr_tone_map", s);
    if (half)
        half->SetUserFlag(true);
}

bool gsrHDR::ReadsHalfImage()
{
    ApplyPendingSelection();
    return !BloomIsBlack();
}

bool gsrHDR::BloomIsBlack() const { return m_bloomOff || !BloomLevels(m_block).any; }

void gsrHDR::MeasureLuminance(vidDRIVER& driver, int32_t slot, txmTEXTURE* scene,
                              const std::function<bool()>& alongside, txmTEXTURE* shared)
{
    txmTEXTURE* lum = m_luminance.Get();
    txmMANAGER* textures = txmGetManager();
    if (!lum || !scene || !textures)
        return;
    // The scene read on a 256 x 256 grid as its half-size image read
    // there with point filtering would give it (each point the mean of the
    // 2 x 2 texels of its cell: no half-size image is drawn for it), and
    // the four reductions 256 to 64, 16, 4 and 1 folded into two wide
    // steps: each step is a round trip to the rasteriser (the next reads
    // what it wrote) for few pixels. The first reads the scene itself, so
    // no copy of the grid is drawn (one round trip less), and writes a
    // band of 256 x 8 pixels, each the mean of 32 grid points of a row:
    // a software rasteriser shades each 64 x 64 tile of a target on one
    // thread, and the band's rows straddle a tile edge so that its reads
    // spread over eight tiles (a band at the top would lie in four). The
    // second averages the band's 2,048 texels into the one texel. The mean
    // is the same; it is packed into 8-bit channels (to 1/65025 of the
    // scale) at two levels in place of four, so the rounding between steps
    // differs by less than that.
    // The last step writes this frame's adapted-luminance texel (a 1 x 1
    // copy after it would be one more draw of the same texel). Some
    // adapters leave stale texels beside the reduced corner, so their
    // reduction targets are cleared first.
    //
    // The occlusion query's draw is the one reader of that texel, and a new
    // query is issued only once the previous one answered: a frame whose
    // query is still out draws none of the chain (its texel would reach
    // nothing), and takes its measurement from the newest count as any
    // frame does.
    vidOCCLUSION_QUERY* query = m_query[slot];
    const bool issue = query && (!m_queryIssued[slot] || query->IsReady());
    gsrHDR_EXPOSURE& e = m_exposure[slot];
    txmTEXTURE* adapt = m_adapt[slot][e.frameCounter % 3].Get();
    // A target shared with the caller holds the band.
    txmTEXTURE* other = shared;
    if (!other && issue && m_reductionFits)
        other = textures->AcquireScratchTarget(TXM_RTMGR_HALFSCREEN_TARGET, "HDR_LUM2");
    if (!issue)
        other = nullptr;
    const bool clearFirst = ClearsReductionTargets(driver.GetCaps().gpuClass, driver.GetCaps().stateFlags);
    if (other) {
        for (int32_t i = 0; i < 2; ++i) {
            txmTEXTURE* target = i == 1 ? adapt : other;
            // The scene filtered (the grid's points are means of 2 x 2
            // cells), the band point by point.
            if (i == 0)
                HdrBindTextures(driver, 0, scene);
            else
                HdrBindTextures(driver, kHdrPointSampling, other);
            if (clearFirst) {
                driver.SetTargets(target, nullptr, 0);
                driver.Clear(vidCLEAR_TARGET, vidCLEAR_RECORD{});
                gsrTraceTarget("hdr_lum_clear", slot, target);
            }
            driver.SetTargets(target, nullptr, 0);
            if (UseMeasureProgram(driver, MEASURE_REDUCE_TO_BAND + i)) {
                if (i == 0)
                    gsrDrawScreenRect(driver, kHdrLumBand);
                else
                    gsrDrawScreenQuad(driver, 1, 1);
            }
            gsrTraceTarget("hdr_lum_reduce", i == 0 ? slot : -1, target);
            if (alongside)
                alongside();
        }
    }
    if (other && other != shared)
        textures->ReleaseScratchTarget(other);
    // With a shared target the caller queues its draws first
    // (FinishMeasurement).
    if (shared) {
        m_deferred[slot] = {true, issue, adapt};
        return;
    }
    QueryAndMeasure(driver, slot, issue, adapt, lum, {});
}

void gsrHDR::QueryAndMeasure(vidDRIVER& driver, int32_t slot, bool issue, txmTEXTURE* adapt, txmTEXTURE* target,
                             const std::function<void()>& next)
{
    vidOCCLUSION_QUERY* query = m_query[slot];
    // The count read without waiting is the newest that arrived (a failed
    // read counts 0), after the caller's next draw. The query's target is
    // bound without a depth buffer (its test then passes every pixel the
    // step does not discard, as the cleared depth did) and nothing reads
    // its colour: nothing is cleared.
    if (issue && query) {
        if (target)
            driver.SetTargets(target, nullptr, 0);
        // The adaptation texel is read point-sampled: one texel, which a
        // filtered read of a 1 x 1 target gives alike at four times the
        // fetches for each of the step's 65,536 pixels. Nothing else is
        // read: the target is not bound as a source beside it.
        HdrBindTextures(driver, 0, nullptr, adapt, nullptr, kHdrPointSampling);
        query->Begin();
        // The query's step tests depth (its pass asks for it), which the
        // driver allows only while its mode bit 0x80 is on: on for this
        // draw, then as it was.
        const bool allowed = driver.HasModeRequest(0, vidREQUEST2_DEPTH_TESTS);
        if (!allowed)
            driver.SetModeFlags(0, vidREQUEST2_DEPTH_TESTS, true);
        // The step passes the target's first L / 100 of its pixels row by
        // row, and a count of half of them or more is not trusted
        // (TakeMeasurement): the top half of the rows gives every count
        // the whole target would, and half of them where it would give more.
        if (UseProgram(driver, kHdrLumQuery))
            gsrDrawScreenQuad(driver, kHdrLumSize, kHdrLumSize / 2);
        if (!allowed)
            driver.SetModeFlags(0, vidREQUEST2_DEPTH_TESTS, false);
        query->End();
        gsrTraceTarget("hdr_lum_query", slot, driver.GetCurrentTargets().color0);
        m_queryIssued[slot] = true;
    }
    if (next)
        next();
    const uint32_t count = query ? query->GetResult() : 0;
    const int32_t pixels = int32_t(count > uint32_t(MEASURE_PIXELS) ? uint32_t(MEASURE_PIXELS) : count);
    TakeMeasurement(slot, pixels, gsFRAME_STATE::GetFrameTime() * gsFRAME_STATE::GetTimeScale());
}

void gsrHDR::FinishMeasurement(vidDRIVER& driver, int32_t slot, bool intoBound, const std::function<void()>& next)
{
    const int32_t s = ClampSlot(slot);
    const DEFERRED deferred = m_deferred[s];
    m_deferred[s] = DEFERRED{};
    if (!deferred.pending) {
        if (next)
            next();
        return;
    }
    driver.PushRenderTargets();
    const bool bound =
        intoBound && driver.GetTargetWidth() >= kHdrLumSize && driver.GetTargetHeight() >= kHdrLumSize / 2;
    QueryAndMeasure(driver, s, deferred.issue, deferred.adapt, bound ? nullptr : m_luminance.Get(), [&] {
        driver.PopRenderTargets();
        if (next)
            next();
    });
}

gsrHDR::BLOOM_LEVELS gsrHDR::BloomLevels(const gsrHDR_PARAMS& p)
{
    BLOOM_LEVELS levels;
    levels.any = p.bloomIntensity0Bl > 0.0f;
    levels.quarter = levels.any && p.bloomIntensity0 != 0.0f && p.bloomIntensity1Bl > 0.0f;
    levels.eighth = levels.quarter && p.bloomIntensity1 != 0.0f && p.bloomIntensity2Bl > 0.0f;
    levels.sixteenth = levels.eighth && p.bloomIntensity2 != 0.0f && p.bloomIntensity3 > 0.0f;
    return levels;
}

// The steps of a level that cannot reach the half buffer are left out
// (BloomLevels): a combine over such a level becomes the copy of its first
// source that its weight-0 form is (a black bloom, Process's clear, never
// comes here).
void gsrHDR::Bloom(vidDRIVER& driver, txmTEXTURE* half)
{
    txmMANAGER* textures = txmGetManager();
    if (!textures)
        return;
    const gsrHDR_PARAMS& p = m_block;
    const BLOOM_LEVELS levels = BloomLevels(p);
    if (!levels.any)
        return;
    txmTEXTURE* bloom2 = textures->AcquireScratchTarget(TXM_RTMGR_HALFSCREEN_TARGET, "HDR_BLOOM_2");
    txmTEXTURE* low1 = textures->AcquireScratchTarget(TXM_RTMGR_QUATERSCREEN_TARGET, "HDR_LOW_BLOOM_1");
    txmTEXTURE* low2 = textures->AcquireScratchTarget(TXM_RTMGR_QUATERSCREEN_TARGET, "HDR_LOW_BLOOM_2");
    txmTEXTURE* p81 = m_pyramid[0].Get();
    txmTEXTURE* p82 = m_pyramid[1].Get();
    txmTEXTURE* p161 = m_pyramid[2].Get();
    txmTEXTURE* p162 = m_pyramid[3].Get();
    // Every working texture is there, or the bloom is left out whole (the
    // half buffer keeps the scene).
    if (bloom2 && low1 && low2 && p81 && p82 && p161 && p162) {
        HdrConstant(driver, false, kHdrPsBright, p.bloomPoint, p.bloomOffset);
        HdrBindTextures(driver, 0, half);
        Step(driver, bloom2, kHdrBright, "hdr_bright");
        if (levels.quarter) {
            Downsample(driver, bloom2, low1);
            Blur(driver, low2, low1, false, p.bloomRadius1Dscl, 1.0f);
            if (levels.eighth) {
                Downsample(driver, low1, p81);
                Blur(driver, p82, p81, false, p.bloomRadius2Dscl, 1.0f);
                if (levels.sixteenth) {
                    Downsample(driver, p81, p161);
                    Blur(driver, p162, p161, true, p.bloomRadius3, p.bloomIntensity3);
                    Combine(driver, p82, p81, p161, p.bloomIntensity2);
                } else {
                    Combine(driver, p82, p81, nullptr, 0.0f);
                }
                Blur(driver, p81, p82, true, p.bloomRadius2, p.bloomIntensity2Bl);
                Combine(driver, low2, low1, p82, p.bloomIntensity1);
            } else {
                Combine(driver, low2, low1, nullptr, 0.0f);
            }
            Blur(driver, low1, low2, false, p.bloomRadius1, p.bloomIntensity1Bl);
            Combine(driver, half, bloom2, low2, p.bloomIntensity0);
        } else {
            Combine(driver, half, bloom2, nullptr, 0.0f);
        }
        Blur(driver, bloom2, half, false, p.bloomRadius0, p.bloomIntensity0Bl);
    }
    for (txmTEXTURE* t : {bloom2, low1, low2})
        if (t)
            textures->ReleaseScratchTarget(t);
}

void gsrHdrLoadingScreenShown()
{
    const vidDRIVER* driver = vidGetDriver();
    gsrGetHdr().UpdateBloomOffFlag(driver != nullptr, driver ? driver->GetCaps().gpuClass : 0);
}
