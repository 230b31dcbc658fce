// gsrHDR on the video device: its targets and queries, and the frame
// operation with the luminance measurement and the bloom.
#include <cstdio>

#include "engine/appstate/gs_frame_state.h"
#include "engine/render/gsr_hdr.h"
#include "engine/render/gsr_pipeline_steps.h"
#include "engine/render/gsr_services.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_render_targets.h"
#include "engine/video/vid_visibility.h"

namespace {

constexpr int32_t kHdrDevPass = 12;   // the render driver's high-dynamic-range pass
constexpr int32_t kHdrArgb = 0;       // texture format 0, A8R8G8B8
constexpr uint32_t kHdrTargetFlags = 736;
constexpr int32_t kHdrLumSize = 256;

// The pass's steps by their sub-pass number.
enum : int32_t {
    kHdrCopy = 0,
    kHdrCopyLum = 1,
    kHdrBright = 2,
    kHdrCombine = 3,
    kHdrBlurH = 5,
    kHdrBlurV = 6,
    kHdrWideBlurH = 7,
    kHdrWideBlurV = 8,
    kHdrReduce64 = 10,
    kHdrLumQuery = 19,
    kHdrToneMap = 22,
};

constexpr uint32_t kHdrExposureRegister = 28;

const char* const kHdrPyramidNames[4] = {"__AHDR_1_8_1", "__AHDR_1_8_2", "__AHDR_1_16_1", "__AHDR_1_16_2"};

txmTEXTURE* MakeHdrTarget(const char* name, int32_t width, int32_t height)
{
    txmMANAGER* textures = txmGetManager();
    txmTEXTURE* texture = textures ? textures->GetTexture(name, kHdrTargetFlags, true) : nullptr;
    if (texture && !texture->Create(width > 0 ? width : 1, height > 0 ? height : 1, 1, kHdrArgb, 1, 1))
        texture = nullptr;
    return texture;
}

// One step of the pass into a target (nothing without one).
void HdrStep(vidDRIVER& driver, txmTEXTURE* target, int32_t step, const char* trace)
{
    if (!target)
        return;
    driver.SetTargets(target, nullptr, 0);
    gsrDrawScreenPass(driver, kHdrDevPass, step);
    gsrTraceTarget(trace, -1, target);
}

void HdrBlur(vidDRIVER& driver, txmTEXTURE* temporary, txmTEXTURE* texture, bool wide)
{
    if (!temporary || !texture)
        return;
    HdrStep(driver, temporary, wide ? kHdrWideBlurH : kHdrBlurH, "hdr_blur");
    HdrStep(driver, texture, wide ? kHdrWideBlurV : kHdrBlurV, "hdr_blur");
}

}   // namespace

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
    const vidMODE_INFO* mode = driver.GetCurrentModeInfo();
    const int32_t w = mode ? mode->width : 0;
    const int32_t h = mode ? mode->height : 0;
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t div = i < 2 ? 8 : 16;
        m_pyramid[i].Assign(MakeHdrTarget(kHdrPyramidNames[i], w / div, h / div));
        complete &= bool(m_pyramid[i]);
    }
    ResetExposure();
    for (int32_t s = 0; s < SLOT_COUNT; ++s) {
        m_query[s] = driver.CreateOcclusionQuery();
        m_queryIssued[s] = false;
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
        for (txmTEXTURE_REF& ref : m_adapt[s])
            ref.Release();
    }
    m_luminance.Release();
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

void gsrHDR::Process(vidDRIVER& driver, int32_t slot, txmTEXTURE* scene, txmTEXTURE* half)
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
    if (!m_frozen)
        MeasureLuminance(driver, s, half);
    if (half) {
        half->SetUserFlag(false);
        if (m_bloomOff) {
            driver.SetTargets(half, nullptr, 0);
            driver.Clear(vidCLEAR_TARGET, vidCLEAR_RECORD{});
            gsrTraceTarget("hdr_bloom_off", s, half);
        } else {
            Bloom(driver, half);
        }
    }
    driver.PopRenderTargets();
    gsrDrawScreenPass(driver, kHdrDevPass, kHdrToneMap);
    gsrTraceStep("hdr_tone_map", s);
    if (half)
        half->SetUserFlag(true);
}

void gsrHDR::MeasureLuminance(vidDRIVER& driver, int32_t slot, txmTEXTURE* half)
{
    txmTEXTURE* lum = m_luminance.Get();
    txmMANAGER* textures = txmGetManager();
    if (!lum || !half || !textures)
        return;
    HdrStep(driver, lum, kHdrCopy, "hdr_lum_256");
    // Four reductions, 256 to 64, 16, 4 and 1, between the two targets; the
    // last ends in the luminance target.
    txmTEXTURE* other = textures->AcquireScratchTarget(TXM_RTMGR_HALFSCREEN_TARGET, "HDR_LUM2");
    if (other)
        for (int32_t i = 0; i < 4; ++i)
            HdrStep(driver, i % 2 == 0 ? other : lum, kHdrReduce64 + i, "hdr_lum_reduce");
    gsrHDR_EXPOSURE& e = m_exposure[slot];
    HdrStep(driver, m_adapt[slot][e.frameCounter % 3].Get(), kHdrCopyLum, "hdr_adapt");
    vidOCCLUSION_QUERY* query = m_query[slot];
    // A new query only once the previous one answered; the count read
    // without waiting is the newest that arrived (a failed read counts 0).
    if (query && (!m_queryIssued[slot] || query->IsReady())) {
        driver.SetTargets(lum, nullptr, vidTARGET_MAIN_DEPTH);
        driver.Clear(vidCLEAR_TARGET | vidCLEAR_DEPTH | vidCLEAR_STENCIL, vidCLEAR_RECORD{});
        query->Begin();
        gsrDrawScreenPass(driver, kHdrDevPass, kHdrLumQuery);
        query->End();
        gsrTraceTarget("hdr_lum_query", slot, lum);
        m_queryIssued[slot] = true;
    }
    const uint32_t count = query ? query->GetResult() : 0;
    const int32_t pixels = int32_t(count > uint32_t(MEASURE_PIXELS) ? uint32_t(MEASURE_PIXELS) : count);
    TakeMeasurement(slot, pixels, gsFRAME_STATE::GetFrameTime() * gsFRAME_STATE::GetTimeScale());
    if (other)
        textures->ReleaseScratchTarget(other);
}

void gsrHDR::Bloom(vidDRIVER& driver, txmTEXTURE* half)
{
    txmMANAGER* textures = txmGetManager();
    if (!textures)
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
        HdrStep(driver, bloom2, kHdrBright, "hdr_bright");
        HdrStep(driver, low1, kHdrCopy, "hdr_down");
        HdrBlur(driver, low2, low1, false);
        HdrStep(driver, p81, kHdrCopy, "hdr_down");
        HdrBlur(driver, p82, p81, false);
        HdrStep(driver, p161, kHdrCopy, "hdr_down");
        HdrBlur(driver, p162, p161, true);
        HdrStep(driver, p82, kHdrCombine, "hdr_combine");
        HdrBlur(driver, p81, p82, true);
        HdrStep(driver, low2, kHdrCombine, "hdr_combine");
        HdrBlur(driver, low1, low2, false);
        HdrStep(driver, half, kHdrCombine, "hdr_combine");
        HdrBlur(driver, bloom2, half, false);
    }
    for (txmTEXTURE* t : {bloom2, low1, low2})
        if (t)
            textures->ReleaseScratchTarget(t);
}
