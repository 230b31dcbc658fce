/*
 * Writes the default sound options, works out the sound folder and localisation from the global
 * configuration, and maps script volume types to control names. The path and language go into the
 * global texts sndSoundPathText and sndSoundLocaleText, which the rest of the sound code shares.
 */
#include "engine/sound/gs_sound_options.h"

#include "engine/filelist/fnm_sound_paths.h"
#include "engine/ps/ap_config.h"
#include "engine/sound/snd_config.h"
#include "engine/sound/snd_system.h"

void gsSoundResetOptions(apCONFIG* userOptions, apCONFIG* appConfig, double machineScore)
{
    const bool fastEnough = machineScore >= gsSOUND_MIN_SCORE_FOR_EFFECTS;
    const snd::SYSTEM* system = snd::GetSystem();
    // Without a sound system the output counts as wide, so the score alone decides on 5.1 music.
    const bool wideOutput = !system || system->GetSpeakerMode() > snd::SPEAKER_MODE_STEREO;
    if (userOptions) {
        // A score of 20.0 turns EAX on and 19.9 leaves it off; the volumes do not depend on the
        // score.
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

bool gsSoundReadPathAndLanguage()
{
    apCONFIG* config = apConfigGetGlobal();
    dsSTRING folder;
    if (!config || !config->GetString("Sound", "Path", folder) || folder.IsEmpty())
        return false;
    // Set before the configuration is read, because "sound_config.ps" is looked for in this
    // folder. A "Path" of "snd" gives "snd\pc".
    sndSoundPathText = folder + "\\pc";
    snd::CONFIG sound;
    if (!snd::ReadSoundConfig(sound)) {
        sndSoundLocaleText = dsSTRING("en");
        return false;
    }
    dsSTRING language;
    if (!config->GetString("Language", "LangShort", language) || language.IsEmpty())
        language = dsSTRING("en");
    sndSoundLocaleText = snd::SelectLocalization(language.CStr(), sound);
    return true;
}

dsSTRID gsSoundVolumeCategory(const dsSTRING& type)
{
    // "sfx" gives "mod_sfx", while "Master" gives "mod_Master", since the comparison is exact.
    if (type == "master")
        return dsSTRID("master");
    return dsSTRID(dsSTRING("mod_") + type);
}
