// The gamma lookup texture: one row of texels that shaders read to apply
// the display's gamma, contrast and brightness. The driver refills it from
// its settings at the start of every scene once they have changed.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"

namespace {
// Raised by whoever changes gamma, brightness or contrast.
std::atomic<bool> gGammaSettingsChanged{false};
constexpr int16_t kGammaRampFormatArgb8888 = 0;
constexpr int16_t kFormatXrgb8888 = 22;

// The ramp's values for the last settings and size this thread filled:
// the texture is refilled every scene, the settings change rarely, and
// each value costs a power.
struct GAMMA_RAMP_VALUES {
    uint32_t bits[3] = {};   // exponent, multiplier and offset, as stored
    int32_t count = -1;
    std::vector<uint8_t> values;
};

const std::vector<uint8_t>& RampValues(int32_t count, float exponent, float multiplier, float offset)
{
    thread_local GAMMA_RAMP_VALUES held;
    uint32_t bits[3];
    std::memcpy(&bits[0], &exponent, 4);
    std::memcpy(&bits[1], &multiplier, 4);
    std::memcpy(&bits[2], &offset, 4);
    if (held.count != count || std::memcmp(held.bits, bits, sizeof bits) != 0) {
        held.values.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            held.values[size_t(i)] = vidGammaRampValue(i, count, exponent, multiplier, offset);
        std::memcpy(held.bits, bits, sizeof bits);
        held.count = count;
    }
    return held.values;
}
}   // namespace

void vidRaiseGammaSettingsChanged() { gGammaSettingsChanged.store(true, std::memory_order_release); }

uint8_t vidGammaRampValue(int32_t index, int32_t count, float exponent, float multiplier, float offset)
{
    // A one-texel ramp has no step between its ends: its texel is x = 0.
    const float x = count > 1 ? float(index) / float(count - 1) : 0.0f;
    float v = (std::pow(x, exponent) * multiplier + offset) * 255.0f;
    // NaN (an infinite exponent at x = 0) counts as the low end.
    if (!(v >= 0.0f))
        v = 0.0f;
    v = std::min(v, 255.0f);
    return uint8_t(v);
}

void vidDRIVER::UpdateGammaRamp()
{
    const float exponent = 1.0f / m_modeSettings.gamma;
    const float multiplier = m_modeSettings.contrast;
    const float offset = m_modeSettings.brightness;
    if (gGammaSettingsChanged.exchange(false, std::memory_order_acq_rel))
        m_settingsChanged = true;
    // Once set the flag stays: the ramp follows the settings every scene.
    if (!m_settingsChanged)
        return;
    txmMANAGER* manager = txmGetManager();
    txmTEXTURE* texture = manager ? manager->FindTexture(vidGAMMA_LOOKUP_NAME) : nullptr;
    // Four bytes a texel ("ARGB8888" or "XRGB8888"); another format would
    // be written past its row.
    if (!texture || (texture->format != kGammaRampFormatArgb8888 && texture->format != kFormatXrgb8888))
        return;
    const int32_t count = texture->GetWidth();
    int32_t pitch = 0;
    uint8_t* texels = count > 0 ? texture->Lock(0, 0, pitch) : nullptr;
    if (!texels)
        return;
    const std::vector<uint8_t>& values = RampValues(count, exponent, multiplier, offset);
    for (int32_t i = 0; i < count; ++i)
        std::fill_n(texels + size_t(i) * 4, 4, values[size_t(i)]);
    texture->Unlock(0);
}
