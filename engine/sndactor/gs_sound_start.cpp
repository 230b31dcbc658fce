// The sound front end's start-up and shut-down (gsInitSoundFrontEnd,
// gsSoundStart, gsSoundShutdown).
#include <new>

#include "engine/actor/ia_manager.h"
#include "engine/filelist/fnm_sound_paths.h"
#include "engine/os/os_sysinfo.h"
#include "engine/ps/ap_config.h"
#include "engine/sndactor/gs_music_sys.h"
#include "engine/sndactor/gs_sound_domains.h"
#include "engine/sndactor/gs_sound_mgr.h"
#include "engine/sndactor/snd_subtitles.h"
#include "engine/sound/gs_sound_options.h"
#include "engine/sound/snd_startup.h"
#include "engine/sound/snd_system.h"
#include "engine/user/gs_user_mng.h"

namespace {

// Brings the sound front end up in two steps and takes it down in one. The first step makes the
// manager object; the second reads the options, initialises the sound system, hands the manager
// its zone system and music actor, and then starts it as an actor and attaches its events.
// Shutdown goes the other way: subtitles and events first, then the manager's own sounds, the
// zones, the music and the manager, with the sound system last. The steps find the manager through
// gsGetSoundMgr.
apCONFIG* ActiveUserConfig()
{
    sslUserMng* users = sslUserMng::Get();
    return sslUserMng::GetUserConfig(users ? users->GetPrimaryUserIdx() : 0);
}

// "Sound.HRTF" of the active user: 0 and 2 as given, anything else 1.
int32_t HrtfQuality(apCONFIG* config)
{
    int value = 1;
    if (!config || !config->GetInt("Sound", "HRTF", value))
        return 1;
    return value == 0 || value == 2 ? value : 1;
}

}   // namespace

bool gsInitSoundFrontEnd()
{
    if (sndSoundPathText.IsEmpty())
        gsSoundReadPathAndLanguage();
    if (!gsGetSoundMgr())
        gsSetSoundMgr(new (std::nothrow) gsSOUND_MGR);
    return gsGetSoundMgr() != nullptr;
}

bool gsSoundStart()
{
    gsSOUND_MGR* manager = gsGetSoundMgr();
    // 1. The machine's switch.
    int enabled = 1;
    apCONFIG* global = apConfigGetGlobal();
    // The result of GetInt decides, so a missing key gives 1 whatever the call left in the
    // variable.
    if (global && !global->GetInt("Sound", "Sound1", enabled))
        enabled = 1;
    if (manager)
        manager->SetStateFlags(gsSOUND_MGR::SOUND_DISABLED, enabled == 0);
    // 2 to 7. The folder and the localisation, the sound system, initialised
    // unless sound is off; "Sound.EAX" and "Sound.HWMixing" go in a word the
    // system does not read.
    apCONFIG* user = ActiveUserConfig();
    gsInitSound(HrtfQuality(user), enabled != 0);
    snd::SYSTEM* system = snd::GetSystem();
    // Asked after gsInitSound, because the speaker mode comes from the system. Either reason is
    // enough: a surround machine with a low score loses the option too.
    if (enabled != 0 && system && user &&
        (system->GetSpeakerMode() <= snd::SPEAKER_MODE_STEREO || osCpuBenchmark() < gsSOUND_MIN_SCORE_FOR_EFFECTS))
        user->SetBool("Sound.Music_5_1", false, true);
    // The sound system is up by now, so a missing manager still counts as success.
    if (!manager)
        return true;
    iaMANAGER& actors = iaMANAGER::Get();
    // 8. The sound zones and their system.
    if (gsSOUND_DOMAIN_SYS* domains =
            gsCreateDomainSystem(dsSTRING(gsSOUND_ZONE_CLASS), dsSTRING("domain"), dsSTRING(gsSOUND_ZONE_KIND))) {
        if (domains->Start())
            manager->SetSoundDomains(domains);
    }
    // 9 to 11. The music actor "music" and the music option.
    if (gsMUSIC_SYS* music = gsCreateMusicSystem()) {
        manager->SetMusic(music);
        bool on = true;
        if (global && !global->GetBool("Sound", "Music", on))
            on = true;
        music->EnableMusic(on);
    }
    // Must follow SetMusic, as the options also reach the music through the manager.
    manager->ApplyOptions();
    // 12.
    actors.StartObject(manager, 0);
    actors.AddListener(gsMSG_APP_REACTIVATED, manager);
    // Attached last, so that an event finds the zones and the music already set.
    manager->AttachEvents();
    return true;
}

void gsSoundShutdown()
{
    sndSubtitlesStop();
    if (gsSOUND_MGR* manager = gsGetSoundMgr()) {
        manager->DetachEvents();
        manager->StopOwnSounds();
        iaMANAGER& actors = iaMANAGER::Get();
        if (gsSOUND_DOMAIN_SYS* domains = manager->GetSoundDomains())
            actors.RemoveObject(domains, nullptr);
        manager->SetSoundDomains(nullptr);
        if (gsMUSIC_SYS* music = manager->GetMusic()) {
            mpSYNC_STATE& sync = music->GetSyncObject();
            // Done while the music actor still exists, since the state is reached through it.
            if (!sync.IsReleased())
                sync.Unregister();
            actors.RemoveObject(music, nullptr);
        }
        manager->SetMusic(nullptr);
        // A manager that never started is not held by the actor manager; gsReleaseSoundMgr deletes
        // that one.
        if (manager->GetFlags() & iaFLAG_STARTED)
            actors.RemoveObject(manager, nullptr);
    }
    // Runs without a manager too, because gsSoundStart initialises the system even then.
    gsShutdownSound();
}
