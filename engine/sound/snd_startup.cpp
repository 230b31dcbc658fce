/*
 * Brings the process-wide sound system up and takes it down again. gsInitSound builds a kit
 * system, publishes it through snd::SetSystem, optionally initialises it and logs the outcome;
 * gsShutdownSound undoes this in reverse. The two share gMade, which marks the instance that this
 * code must delete.
 */
#include "engine/sound/snd_startup.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/filelist/fnm_sound_paths.h"
#include "engine/os/os_crash.h"
#include "engine/sound/gs_sound_options.h"
#include "engine/sound/snd_capture.h"
#include "engine/sound/snd_system_kit.h"

namespace {
// The system gsInitSound made (one set by someone else is theirs).
snd::SYSTEM_KIT* gMade = nullptr;
}   // namespace

bool gsInitSound(int32_t hrtfQuality, bool initialise)
{
    // An existing system, whoever set it, is kept, and gMade is left alone, so a repeated call
    // creates nothing.
    if (snd::GetSystem())
        return true;
    if (sndSoundPathText.IsEmpty())
        gsSoundReadPathAndLanguage();
    // A capture renders the loopback device into its file.
    using OUTPUT = snd::SYSTEM_KIT::OUTPUT;
    auto* system = new snd::SYSTEM_KIT(sndCaptureRequested() ? OUTPUT::LOOPBACK : OUTPUT::DEVICE);
    if (sndCaptureRequested())
        system->SetClock(&sndCapturedMs);
    // Recorded and published before Init, so that a switched-off or failed system is still found
    // and deleted at shutdown.
    gMade = system;
    snd::SetSystem(system);
    if (!initialise) {
        osDebugPrint("sound: sound is switched off (\"Sound1\" of section \"Sound\")\n");
        return true;
    }
    snd::INIT_SETTINGS settings;
    settings.hrtfQuality = hrtfQuality;
    if (!system->Init(settings)) {
        osDebugPrint("sound: the sound system did not start; the game runs without sound\n");
        return true;
    }
    if (system->GetOutput() == OUTPUT::SILENT)
        std::fprintf(stderr, "sound: no sound device (%s); the game runs silent\n", system->NoDeviceReason().c_str());
    // The diagnostic output names the output and the sounds, in name order.
    std::vector<std::string> sounds;
    if (snd::ITERATOR_IMPL* it = system->GetInfoIter()) {
        for (; !it->IsEnd(); it->Next())
            sounds.emplace_back(it->GetId().GetStr());
        // The iterator is the caller's to delete.
        delete it;
    }
    std::sort(sounds.begin(), sounds.end());
    std::string line = std::string("sound: speaker mode ") +
                       snd::SYSTEM_KIT::SpeakerModeName(system->GetSpeakerMode()) + ", " +
                       std::to_string(sounds.size()) + " sounds:";
    for (const std::string& name : sounds)
        line += " " + name;
    osDebugPrint((line + "\n").c_str());
    return true;
}

void gsShutdownSound()
{
    if (!gMade)
        return;
    // The capture is finished while the system still exists, before Term.
    sndFinishCapture();
    gMade->Term();
    // Another system may have been published since; that one stays in place.
    if (snd::GetSystem() == gMade)
        snd::SetSystem(nullptr);
    delete gMade;
    gMade = nullptr;
}
