/*
 * Holds the exposure settings and adapts each camera slot's exposure to measured brightness. A
 * base section is loaded first, then scene instances add presets merged over it, and the selected
 * preset's block drives the adaptation. TakeMeasurement turns a pixel count into adapted luminance
 * and key, which ExposureConstants and ColourToExposure then read for the same slot. The free
 * functions at the end turn an exposed image back into scene colours packed as RGBE.
 */
#include "engine/render/gsr_hdr.h"

#include <cmath>
#include <cstring>

#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/postproc/gsr_hdr_state.h"
#include "engine/ps/ps_loader.h"

namespace {
constexpr const char* kParamsRecord = "hdr_data.ps";
constexpr const char* kPresetTag = "hdr_global";

// The luminance of a linear colour, with the guard that keeps it positive.
float Luminance(float r, float g, float b) { return 0.27f * r + 0.67f * g + 0.06f * b + 0.0001f; }

// A key at or below the threshold counts as 1 wherever it divides.
float UsableKey(float key) { return key <= gsrHDR::TINY ? 1.0f : key; }

bool PlatformAnswer(bool (*query)()) { return query && query(); }
}   // namespace

void gsrHDR::LoadParams()
{
    psLOADER* loader = psLOADER::Get();
    SetBaseSection(loader ? loader->LoadPakRecord(kParamsRecord, "", "") : psSECTION());
}

void gsrHDR::SetBaseSection(const psSECTION& section)
{
    m_base = section;
    SelectPreset(NO_PRESET);
}

void gsrHDR::ReleaseParams()
{
    m_presets.Clear();
    m_base.Release();
    m_currentSection.Release();
    m_block = gsrHDR_PARAMS();
    m_current = NO_PRESET;
    m_pending.store(NO_PENDING);
}

void gsrHDR::CollectPresets(const objSCENE* scene)
{
    // A pending request is an index into the old list, so it is dropped along with the presets.
    m_programsBuilt = false;
    m_presets.Clear();
    m_pending.store(NO_PENDING);
    if (scene) {
        for (const objINSTANCE* instance = scene->NextInstance(nullptr); instance;
             instance = scene->NextInstance(instance)) {
            if (std::strstr(instance->GetPropertyText().CStr(), kPresetTag))
                AddPreset(instance->GetParamSection(), instance->GetName().CStr());
        }
    }
    // With no presets collected, index 0 is out of range and SelectPreset falls back to the base
    // settings.
    SelectPreset(0);
}

void gsrHDR::AddPreset(const psSECTION& params, const char* name)
{
    gsrHDR_PRESET& preset = m_presets.PushDefault();
    // Each preset copies the base as it is now, and the instance's values replace those of the
    // same name. The base must therefore be set before presets are collected; setting it later
    // does not rebuild their blocks.
    preset.section = m_base.Clone();
    if (!params.IsNull()) {
        if (preset.section.IsNull())
            preset.section.Create();
        preset.section.Merge(params, PS_SET_REPLACE);
    }
    gsrHdrReadParams(preset.section, preset.block);
    preset.name = dsSTRING(name ? name : "");
}

void gsrHDR::SelectPreset(int32_t index)
{
    m_currentSection = m_base.Clone();
    if (index >= 0 && index < m_presets.Count()) {
        const gsrHDR_PRESET& preset = m_presets[index];
        if (!preset.section.IsNull()) {
            if (m_currentSection.IsNull())
                m_currentSection.Create();
            m_currentSection.Merge(preset.section, PS_SET_REPLACE);
        }
        m_block = preset.block;
        m_current = index;
        return;
    }
    gsrHdrReadParams(m_base, m_block);
    m_current = NO_PRESET;
}

void gsrHDR::RequestPresetByName(const char* name)
{
    if (!name)
        return;
    // The first of several presets with one name wins. An unknown name leaves an earlier request
    // pending.
    for (int32_t i = 0; i < m_presets.Count(); ++i) {
        if (m_presets[i].name.IsEqualCStr(name)) {
            m_pending.store(i);
            return;
        }
    }
}

void gsrHDR::ApplyPendingSelection()
{
    // The exchange reads and clears the request in one step, so each is applied once; of several
    // made in between, the last wins.
    const int32_t index = m_pending.exchange(NO_PENDING);
    if (index != NO_PENDING)
        SelectPreset(index);
}

// In stereo both eyes share slot 0, and so one exposure.
int32_t gsrHDR::CameraSlot(bool stereo, int32_t currentCamera) { return stereo ? 0 : ClampSlot(currentCamera); }

void gsrHDR::ResetExposure()
{
    for (gsrHDR_EXPOSURE& e : m_exposure) {
        e.adapted = 1.0f;
        // Makes the next measurement set the adapted value directly instead of easing towards it
        // from 1.
        e.reset = true;
        e.frameCounter = 0;
    }
}

void gsrHDR::CountFrame(int32_t slot) { ++m_exposure[ClampSlot(slot)].frameCounter; }

void gsrHDR::TakeMeasurement(int32_t slot, int32_t pixels, float dt)
{
    const int32_t s = ClampSlot(slot);
    gsrHDR_EXPOSURE& e = m_exposure[s];
    // A count of half the target or more is not trusted: the eye stays.
    float measured = e.adapted;
    // The result is a percentage: a tenth of the target's pixels gives 10. A negative count also
    // keeps the current value.
    if (pixels >= 0 && pixels < MEASURE_PIXELS / 2)
        measured = 100.0f * static_cast<float>(pixels) / static_cast<float>(MEASURE_PIXELS);
    if (measured < MIN_MEASURED)
        measured = MIN_MEASURED;
    e.measured = measured;

    const float tau = m_block.adaptationSpeed;
    if (e.reset || tau <= 0.0f) {
        e.adapted = measured;
        e.reset = false;
    } else {
        // Exponential easing, so the speed does not depend on the frame rate: with dt equal to tau
        // the step covers about 63 % of the gap, taking 10 to 16.3 when 20 is measured.
        e.adapted += (1.0f - std::exp(-dt / tau)) * (measured - e.adapted);
    }

    e.key = m_block.ExposureKey(e.adapted);
    // The inverse of the exposure factor key / adapted, which brings the block's points back to
    // scene luminance: adapted 20 and key 10 turn a white point of 3 into 6.
    const float ratio = e.adapted > TINY ? e.adapted / UsableKey(e.key) : 1.0f;
    e.whiteLuminance = ratio * m_block.whitePoint;
    e.bloomLuminance = ratio * m_block.bloomPoint;
    e.blueShiftLuminance = ratio * m_block.blueShiftPoint;

    gsrHDR_STATE state = gsrGetHdrState();
    state.cameraLuminance[s] = e.adapted;
    gsrSetHdrState(state);
}

void gsrHDR::ExposureConstants(int32_t slot, float out[12]) const
{
    const gsrHDR_EXPOSURE& e = m_exposure[ClampSlot(slot)];
    const float k = e.key;
    const float a = e.adapted;
    const float w2 = e.whiteLuminance * e.whiteLuminance;
    out[0] = k <= TINY ? 1.0f : a / k;
    out[1] = a <= TINY ? 1.0f : k / a;
    out[2] = w2 > 0.0f ? 1.0f / w2 : 0.0f;
    out[3] = w2;
    out[4] = e.blueShiftLuminance;
    out[5] = m_block.blueShiftAmount;
    out[6] = 4.0f * w2;
    out[7] = w2 * w2;
    out[8] = 0.0027f;
    out[9] = 0.0067f;
    out[10] = 0.0006f;
    // The constant part of the alpha in ColourToExposure, which expands to y / 100 - a / (100 k).
    out[11] = -a / (100.0f * UsableKey(k));
}

void gsrHDR::ColourToExposure(const float in[4], int32_t slot, float out[4]) const
{
    const gsrHDR_EXPOSURE& e = m_exposure[ClampSlot(slot)];
    const float factor = e.adapted <= TINY ? 1.0f : e.key / e.adapted;
    const float y = Luminance(in[0], in[1], in[2]);
    out[0] = in[0] * factor;
    out[1] = in[1] * factor;
    out[2] = in[2] * factor;
    // Alpha keeps the scene luminance above what exposes to 1, divided by 100. With factor 0.5 and
    // y 6, the exposed value is 3 and alpha is 2 / 50 = 0.04.
    out[3] = factor * y >= 1.0f ? (factor * y - 1.0f) / (100.0f * factor) : 0.0f;
}

void gsrHDR::UpdateBloomOffFlag(bool hasDriver, int32_t adapterFamily)
{
    if (!hasDriver)
        return;
    // A query that is not set counts as no, so the flag needs both queries present and answering
    // yes.
    m_bloomOff = adapterFamily >= 0 && adapterFamily <= 3 && PlatformAnswer(m_platform.isOldWindows) &&
                 PlatformAnswer(m_platform.storeDisablesBloom);
}

gsrHDR& gsrGetHdr()
{
    static gsrHDR module;
    return module;
}

uint32_t gsrEncodeRgbe(float r, float g, float b)
{
    float v = r > g ? r : g;
    if (b > v)
        v = b;
    // Written as a negated test so that a NaN maximum also gives 0.
    if (!(v >= 0.0000001f))
        return 0;
    int exponent = 0;
    const float mantissa = std::frexp(v, &exponent);
    // frexp gives a mantissa from 0.5 up to 1, so the largest channel fills the upper half of its
    // byte. For (1, 0.5, 0) the exponent is 1 and the scale 128, giving 0x81804000.
    const float scale = 256.0f * mantissa / v;
    const auto channel = [scale](float c) { return static_cast<uint32_t>(static_cast<int32_t>(c * scale)) & 0xffu; };
    return (static_cast<uint32_t>(exponent + 128) & 0xffu) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

void gsrHdrImageToRgbe(uint32_t* pixels, int32_t pixelCount, float key, float measured)
{
    if (!pixels || pixelCount <= 0)
        return;
    const float k = UsableKey(key);
    for (int32_t i = 0; i < pixelCount; ++i) {
        const uint32_t p = pixels[i];
        const float alpha = static_cast<float>(p >> 24 & 0xffu) / 255.0f;
        const float red = static_cast<float>(p >> 16 & 0xffu) / 255.0f;
        const float green = static_cast<float>(p >> 8 & 0xffu) / 255.0f;
        const float blue = static_cast<float>(p & 0xffu) / 255.0f;
        const float y = Luminance(red, green, blue);
        // Undoes ColourToExposure: alpha 0.04 with a stored luminance of 1, measured 20 and key 10
        // gives 4 + 2 = 6. Dividing by y makes this a colour scale, and Luminance's small offset
        // keeps black from dividing by zero.
        const float f = (100.0f * alpha + y * measured / k) / y;
        pixels[i] = gsrEncodeRgbe(red * f, green * f, blue * f);
    }
}
