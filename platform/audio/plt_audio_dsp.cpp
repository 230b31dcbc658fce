// The DSP units of category chains: their settings (any thread) and the
// filters voices run them with, block by block on the stream thread.
#include <algorithm>
#include <cmath>

#include "platform/audio/plt_audio_internal.h"

namespace {

// One settable value of a DSP unit: its two limits, which SetParameter clamps to, and the value a
// new unit starts with.
struct PARAMETER_RANGE {
    float low, high, def;
};

// Ranges and defaults by type, in parameter order.
int Ranges(int type, const PARAMETER_RANGE** out)
{
    // The position of a row is the parameter index callers use, and the Run functions and Design
    // read the values by that same position, so rows cannot be reordered alone. The tables are
    // static because callers keep the pointer after the return. The count returned with each table
    // must match its rows.
    static const PARAMETER_RANGE kCompressor[] = {{-60, 0, 0}, {10, 200, 50}, {20, 1000, 50}, {0, 30, 0}};
    static const PARAMETER_RANGE kPass[] = {{10, 22000, 5000}, {1, 10, 1}};
    static const PARAMETER_RANGE kSimple[] = {{10, 22000, 5000}};
    static const PARAMETER_RANGE kNormalize[] = {{0, 20000, 5000}, {0, 1, 0.1f}, {1, 10000, 1}};
    static const PARAMETER_RANGE kEq[] = {{20, 22000, 8000}, {0.2f, 5, 1}, {0.05f, 3, 1}};
    switch (type) {
    case pltAUDIO_DSP_COMPRESSOR: *out = kCompressor; return 4;
    case pltAUDIO_DSP_LOWPASS:
    case pltAUDIO_DSP_HIGHPASS: *out = kPass; return 2;
    case pltAUDIO_DSP_LOWPASS_SIMPLE: *out = kSimple; return 1;
    case pltAUDIO_DSP_NORMALIZE: *out = kNormalize; return 3;
    case pltAUDIO_DSP_PARAMEQ: *out = kEq; return 3;
    default: *out = nullptr; return 0;
    }
}

constexpr float kPi = 3.14159265358979f;

// The defaults pass the signal through unchanged. There is no a0 because Design divides the other
// five by it.
struct BIQUAD {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// The cookbook filters (normalised by a0). Cut-offs are held below the
// Nyquist frequency of the rate.
BIQUAD Design(int type, const float* v, float rate)
{
    BIQUAD q;
    const float nyquist = rate * 0.49f;
    // At 44100 Hz the limit is 21609 Hz, so a cut-off of 22000 Hz is lowered to that. At or above
    // half the rate the sine would reach zero or turn negative and the filter would no longer be
    // stable.
    const float f = std::min(v[0], nyquist);
    const float w = 2 * kPi * f / rate;
    const float cw = std::cos(w), sw = std::sin(w);
    float a0 = 1;
    if (type == pltAUDIO_DSP_LOWPASS || type == pltAUDIO_DSP_HIGHPASS) {
        // Resonance 1 is the flat (Butterworth) response.
        const float alpha = sw / (2 * 0.70710678f * v[1]);
        // Both types share the denominator and differ only in the numerator. For the low-pass the
        // coefficients add up to a gain of one at 0 Hz, for the high-pass to zero.
        a0 = 1 + alpha;
        q.a1 = -2 * cw;
        q.a2 = 1 - alpha;
        if (type == pltAUDIO_DSP_LOWPASS) {
            q.b0 = q.b2 = (1 - cw) / 2;
            q.b1 = 1 - cw;
        } else {
            q.b0 = q.b2 = (1 + cw) / 2;
            q.b1 = -(1 + cw);
        }
    } else {   // peaking equaliser: bandwidth in octaves, gain linear
        // The gain at the centre works out as the square of this root, which is v[2] itself. With
        // v[2] at 1 numerator and denominator are equal and the filter changes nothing.
        const float a = std::sqrt(v[2]);
        const float alpha = sw * std::sinh(std::log(2.0f) / 2 * v[1] * w / std::max(sw, 1e-6f));
        a0 = 1 + alpha / a;
        q.b0 = 1 + alpha * a;
        q.b1 = -2 * cw;
        q.b2 = 1 - alpha * a;
        q.a1 = -2 * cw;
        q.a2 = 1 - alpha / a;
    }
    q.b0 /= a0;
    q.b1 /= a0;
    q.b2 /= a0;
    q.a1 /= a0;
    q.a2 /= a0;
    return q;
}

// Filters interleaved samples in place, one channel at a time. The two delay values per channel
// come from the run and go back into it, so consecutive blocks join without a click; run.z needs a
// row for each channel.
void RunBiquad(const BIQUAD& q, pltAUDIO_DSP_RUN& run, float* x, unsigned count, unsigned channels)
{
    for (unsigned c = 0; c < channels; ++c) {
        float z1 = run.z[c][0], z2 = run.z[c][1];
        for (unsigned i = 0; i < count; ++i) {
            float& s = x[size_t(i) * channels + c];
            // Transposed direct form II.
            const float in = s;
            const float out = q.b0 * in + z1;
            z1 = q.b1 * in - q.a1 * out + z2;
            z2 = q.b2 * in - q.a2 * out;
            s = out;
        }
        run.z[c][0] = z1;
        run.z[c][1] = z2;
    }
}

// Moves the output a fixed fraction of the way to each input sample, which gives a gentle slope
// without resonance. A cut-off of 5000 Hz at 48000 Hz gives a fraction of about 0.48. Only the
// first delay value of each channel is used.
void RunOnePole(float cutOff, float rate, pltAUDIO_DSP_RUN& run, float* x, unsigned count, unsigned channels)
{
    const float a = 1 - std::exp(-2 * kPi * std::min(cutOff, rate * 0.49f) / rate);
    for (unsigned c = 0; c < channels; ++c) {
        float y = run.z[c][0];
        for (unsigned i = 0; i < count; ++i) {
            float& s = x[size_t(i) * channels + c];
            y += a * (s - y);
            s = y;
        }
        run.z[c][0] = y;
    }
}

// Coefficient of a follower that covers 63 % of a step in ms milliseconds.
float Follow(float ms, float rate) { return ms <= 0 ? 1.0f : 1 - std::exp(-1000.0f / (ms * rate)); }

// Loudest absolute sample of one frame. The dynamics units take one gain from it for the whole
// frame, so the balance between channels is kept.
float FramePeak(const float* frame, unsigned channels)
{
    float peak = 0;
    for (unsigned c = 0; c < channels; ++c)
        peak = std::max(peak, std::fabs(frame[c]));
    return peak;
}

// Above the threshold the level is held to it (the attack and release
// smooth the follower), then the make-up gain applies.
void RunCompressor(const float* v, float rate, pltAUDIO_DSP_RUN& run, float* x, unsigned count, unsigned channels)
{
    // Decibels become linear factors here: a threshold of -20 gives 0.1 and a make-up gain of 6
    // gives about 2.
    const float threshold = std::pow(10.0f, v[0] / 20);
    const float attack = Follow(v[1], rate), release = Follow(v[2], rate);
    const float makeUp = std::pow(10.0f, v[3] / 20);
    float env = run.envelope;
    for (unsigned i = 0; i < count; ++i) {
        float* frame = x + size_t(i) * channels;
        const float peak = FramePeak(frame, channels);
        // The attack rate applies while the level rises and the release rate while it falls. With
        // the threshold at 0.1 and the follower at 0.5 the gain is 0.2 before make-up.
        env += (peak > env ? attack : release) * (peak - env);
        const float gain = (env > threshold ? threshold / env : 1.0f) * makeUp;
        for (unsigned c = 0; c < channels; ++c)
            frame[c] *= gain;
    }
    run.envelope = env;
}

// Raises quiet material towards full scale: the peak rises at once and
// falls over the fade time; below the threshold the gain stops growing;
// never above the largest gain.
void RunNormalize(const float* v, float rate, pltAUDIO_DSP_RUN& run, float* x, unsigned count, unsigned channels)
{
    const float fall = Follow(v[0], rate);
    // The lower bound keeps the division below finite when the threshold is set to 0 and the input
    // is silent.
    const float floor = std::max(v[1], 1e-6f);
    float peak = run.primed ? run.envelope : 0.0f;
    for (unsigned i = 0; i < count; ++i) {
        float* frame = x + size_t(i) * channels;
        const float p = FramePeak(frame, channels);
        peak = p > peak ? p : peak + fall * (p - peak);
        // With a threshold of 0.1 and a largest gain of 20, a peak of 0.25 gives a gain of 4, and
        // a peak of 0.01 gives 10, not 100. A peak above 1 gives a gain below 1.
        const float gain = std::min(v[2], 1.0f / std::max(peak, floor));
        for (unsigned c = 0; c < channels; ++c)
            frame[c] *= gain;
    }
    run.envelope = peak;
    run.primed = true;
}

}   // namespace

bool pltAudioDspTypeKnown(int type)
{
    const PARAMETER_RANGE* ranges = nullptr;
    return Ranges(type, &ranges) > 0;
}

pltAUDIO_DSP::pltAUDIO_DSP(int type) : m_type(type)
{
    const PARAMETER_RANGE* ranges = nullptr;
    const int n = Ranges(type, &ranges);
    for (int i = 0; i < n; ++i)
        m_settings.values[i] = ranges[i].def;
}

int pltAUDIO_DSP::NumParameters() const
{
    const PARAMETER_RANGE* ranges = nullptr;
    return Ranges(m_type, &ranges);
}

pltAUDIO_RESULT pltAUDIO_DSP::SetBypass(bool bypass)
{
    // The lock pairs with the one in Settings, through which the stream thread takes its copy.
    std::lock_guard<std::mutex> guard(m_lock);
    m_settings.bypass = bypass;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_DSP::GetBypass(bool* bypass) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    *bypass = m_settings.bypass;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_DSP::SetParameter(int index, float value)
{
    const PARAMETER_RANGE* ranges = nullptr;
    const int n = Ranges(m_type, &ranges);
    // A value that is not finite is refused because clamping would let NaN through into the
    // filters. A finite value out of range is accepted and clamped: a compressor threshold of 6 is
    // stored as 0.
    if (index < 0 || index >= n || !std::isfinite(value))
        return pltAUDIO_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(m_lock);
    m_settings.values[index] = std::clamp(value, ranges[index].low, ranges[index].high);
    return pltAUDIO_OK;
}

pltAUDIO_RESULT pltAUDIO_DSP::GetParameter(int index, float* value) const
{
    if (index < 0 || index >= NumParameters())
        return pltAUDIO_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(m_lock);
    *value = m_settings.values[index];
    return pltAUDIO_OK;
}

// Returns the whole set by value under one lock, so a block never runs with half of a change made
// by another thread.
pltAUDIO_DSP::SETTINGS pltAUDIO_DSP::Settings() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_settings;
}

pltAUDIO_RESULT pltAUDIO_SYSTEM::CreateDSPByType(int type, pltAUDIO_DSP** dsp)
{
    *dsp = nullptr;
    if (!pltAudioDspTypeKnown(type))
        return pltAUDIO_ERR_INVALID_PARAM;
    // The system owns the unit. It sits behind a unique_ptr, so the pointer handed out stays valid
    // while the list grows.
    m_dsps.push_back(std::make_unique<pltAUDIO_DSP>(type));
    *dsp = m_dsps.back().get();
    return pltAUDIO_OK;
}

void pltAudioDspProcess(std::vector<pltAUDIO_DSP_RUN>& chain, float* frames, unsigned count, unsigned channels,
                        unsigned rate)
{
    const float r = float(rate ? rate : 48000);
    for (pltAUDIO_DSP_RUN& run : chain) {
        // Settings are read once per unit and block, so a change is heard from the next block on.
        // Units run in chain order, each on the output of the one before.
        const pltAUDIO_DSP::SETTINGS s = run.dsp->Settings();
        // A bypassed unit keeps its filter memory as it was and resumes from there.
        if (s.bypass)
            continue;
        switch (run.dsp->Type()) {
        case pltAUDIO_DSP_LOWPASS:
        case pltAUDIO_DSP_HIGHPASS:
        case pltAUDIO_DSP_PARAMEQ: RunBiquad(Design(run.dsp->Type(), s.values, r), run, frames, count, channels); break;
        case pltAUDIO_DSP_LOWPASS_SIMPLE: RunOnePole(s.values[0], r, run, frames, count, channels); break;
        case pltAUDIO_DSP_COMPRESSOR: RunCompressor(s.values, r, run, frames, count, channels); break;
        case pltAUDIO_DSP_NORMALIZE: RunNormalize(s.values, r, run, frames, count, channels); break;
        default: break;
        }
    }
}
