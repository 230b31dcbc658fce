// The sound front end's start-up and shut-down (gsSoundStart,
// gsSoundShutdown).
#include "engine/actor/ia_manager.h"
#include "engine/ps/ap_config.h"
#include "engine/sndactor/gs_sound_mgr.h"
#include "engine/sndactor/snd_subtitles.h"
#include "engine/sound/snd_startup.h"
#include "engine/sound/snd_system.h"
#include "engine/user/gs_user_mng.h"

namespace {

// "Sound.HRTF" of the active user: 0 and 2 as given, anything else 1.
int32_t HrtfQuality()
{
    sslUserMng* users = sslUserMng::Get();
    apCONFIG* config = sslUserMng::GetUserConfig(users ? users->GetPrimaryUserIdx() : 0);
    int value = 1;
    if (!config || !config->GetInt("Sound", "HRTF", value))
        return 1;
    return value == 0 || value == 2 ? value : 1;
}

}   // namespace

bool gsSoundStart()
{
    gsSOUND_MGR* manager = gsGetSoundMgr();
    // 1. The machine's switch.
    int enabled = 1;
    if (apCONFIG* config = apConfigGetGlobal())
        if (!config->GetInt("Sound", "Sound1", enabled))
            enabled = 1;
    if (manager)
        manager->SetStateFlags(gsSOUND_MGR::SOUND_DISABLED, enabled == 0);
    // 2 to 6. The sound system, initialised unless sound is off.
    gsInitSound(HrtfQuality(), enabled != 0);
    if (!manager)
        return true;
    // 11, 12.
    manager->ApplyOptions();
    iaMANAGER& actors = iaMANAGER::Get();
    actors.StartObject(manager, 0);
    actors.AddListener(gsMSG_APP_REACTIVATED, manager);
    manager->AttachEvents();
    return true;
}

void gsSoundShutdown()
{
    sndSubtitlesStop();
    if (gsSOUND_MGR* manager = gsGetSoundMgr()) {
        manager->DetachEvents();
        manager->StopOwnSounds();
        if (manager->GetFlags() & iaFLAG_STARTED)
            iaMANAGER::Get().RemoveObject(manager, nullptr);
    }
    gsShutdownSound();
}
