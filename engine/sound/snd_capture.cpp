/*
 * Collects the sound system's rendered output in memory and writes it to a WAV file at the end.
 * The functions share one capture record, and a non-empty path in it means a capture is on. Each
 * step appends stereo samples, from which the frame count and the clock are derived; finishing
 * encodes them and resets the record.
 */
#include "engine/sound/snd_capture.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/os/os_crash.h"
#include "engine/sound/snd_system_kit.h"
#include "platform/audio/plt_audio.h"

namespace {

constexpr double kRate = 48000.0;
constexpr size_t kMaxFrames = size_t(kRate) * 600;

struct CAPTURE {
    dsSTRING path;
    std::vector<float> samples;   // interleaved stereo
    double carry = 0.0;
};
CAPTURE gCapture;

}   // namespace

void sndSetSoundCapture(const dsSTRING& path)
{
    gCapture = CAPTURE();
    gCapture.path = path;
}

bool sndCaptureRequested() { return !gCapture.path.IsEmpty(); }

size_t sndCapturedFrames() { return gCapture.samples.size() / 2; }

uint64_t sndCapturedMs() { return uint64_t(sndCapturedFrames()) * 1000 / uint64_t(kRate); }

void sndCaptureStep(float frameTime)
{
    if (!sndCaptureRequested() || !std::isfinite(frameTime) || frameTime <= 0.0f)
        return;
    auto* system = dynamic_cast<snd::SYSTEM_KIT*>(snd::GetSystem());
    if (!system || !system->IsLoopback() || !system->TestFlags(snd::SYSTEM_INITIALISED))
        return;
    // At 0.0167 seconds a step is worth about 801.6 frames: 801 are rendered and 0.6 is carried,
    // so rounding does not build up into drift.
    gCapture.carry += double(frameTime) * kRate;
    size_t frames = size_t(gCapture.carry);
    gCapture.carry -= double(frames);
    if (sndCapturedFrames() + frames > kMaxFrames)
        frames = kMaxFrames - sndCapturedFrames();
    if (frames == 0)
        return;
    const size_t at = gCapture.samples.size();
    gCapture.samples.resize(at + 2 * frames);
    // A failed render takes its space back, so no silent gap is stored and the clock stands still.
    if (system->GetKitSystem()->Render(gCapture.samples.data() + at, int(frames)) != pltAUDIO_OK)
        gCapture.samples.resize(at);
}

bool sndFinishCapture()
{
    if (!sndCaptureRequested())
        return true;
    // Copied because the reset below clears the path that both messages print.
    const dsSTRING path = gCapture.path;
    const size_t frames = sndCapturedFrames();
    std::vector<uint8_t> wav;
    bool written =
        pltAudioEncode(gCapture.samples.data(), unsigned(frames), 2, unsigned(kRate), pltAUDIO_CODEC_WAV, &wav);
    if (written) {
        std::FILE* file = std::fopen(path.CStr(), "wb");
        written = file && std::fwrite(wav.data(), 1, wav.size(), file) == wav.size();
        // Buffered data may be written only on closing, so a failed close counts as a failed
        // write.
        if (file && std::fclose(file) != 0)
            written = false;
    }
    gCapture = CAPTURE();
    if (!written) {
        std::fprintf(stderr, "torvexion: the sound capture %s cannot be written\n", path.CStr());
        return false;
    }
    osDebugPrint(dsStrFormat("sound: %zu frames captured to %s\n", frames, path.CStr()).CStr());
    return true;
}
