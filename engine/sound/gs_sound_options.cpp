#include "engine/sound/gs_sound_options.h"

#include "engine/ps/ap_config.h"
#include "engine/sound/snd_system.h"

void gsSoundResetOptions(apCONFIG* userOptions, apCONFIG* appConfig, double machineScore)
{
    const bool fastEnough = machineScore >= gsSOUND_MIN_SCORE_FOR_EFFECTS;
    const bool wideOutput = snd::GetSystem() == nullptr;
    if (userOptions) {
        for (const char* volume : {"Sound.Volume", "Sound.Music_Volume", "Sound.Voice_Volume", "Sound.Sfx_Volume"})
            userOptions->SetFloat(volume, 1.0f, true);
        userOptions->SetBool("Sound.SwitchChn", false, true);
        userOptions->SetInt("Sound.HRTF", 2, true);
        userOptions->SetBool("Sound.HWMixing", true, true);
        userOptions->SetBool("Sound.EAX", fastEnough, true);
        userOptions->SetBool("Sound.Music_5_1", fastEnough && wideOutput, true);
    }
    if (appConfig) {
        appConfig->SetInt("Sound.SupportEAX", 1, false);
        appConfig->SetInt("Sound.EAX_UseDebugPreset", 0, false);
        appConfig->SetInt("Sound.OffStreaming", 0, false);
        appConfig->SetInt("Sound.Sound", 1, false);
        appConfig->SetInt("Sound.Music", 1, false);
        appConfig->SetInt("Sound.Voice", 1, false);
    }
}
