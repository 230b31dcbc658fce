#include "engine/sound/snd_startup.h"

#include "engine/filelist/fnm_sound_paths.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ap_config.h"
#include "engine/sound/snd_system_kit.h"

namespace {
// The system gsInitSound made (one set by someone else is theirs).
snd::SYSTEM_KIT* gMade = nullptr;
}   // namespace

TVX_STAND_IN("gsInitSoundFrontEnd", "reads the sound paths and creates the sound lists");
bool gsInitSoundFrontEnd() { return true; }

bool gsInitSound()
{
    if (snd::GetSystem())
        return true;
    if (sndSoundPathText.IsEmpty())
        if (apCONFIG* config = apConfigGetGlobal())
            config->GetString("Sound", "Path", sndSoundPathText);
    auto* system = new snd::SYSTEM_KIT(snd::SYSTEM_KIT::OUTPUT::DEVICE);
    gMade = system;
    snd::SetSystem(system);
    snd::INIT_SETTINGS settings;
    settings.hrtfQuality = 2;
    if (!system->Init(settings)) {
        osLogOutput("sound: the sound system did not start; the game runs without sound\n");
        return true;
    }
    dsVECTOR<dsSTRING> sounds;
    if (snd::ITERATOR_IMPL* it = system->GetInfoIter()) {
        for (; !it->IsEnd(); it->Next())
            sounds.Push(dsSTRING(it->GetId().GetStr()));
        delete it;
    }
    dsSTRING names;
    for (const dsSTRING& name : sounds) {
        if (!names.IsEmpty())
            names += ", ";
        names += name;
    }
    osLogOutput("sound: %d sounds: %s\n", sounds.Count(), names.CStr());
    return true;
}

void gsShutdownSound()
{
    if (!gMade)
        return;
    gMade->Term();
    if (snd::GetSystem() == gMade)
        snd::SetSystem(nullptr);
    delete gMade;
    gMade = nullptr;
}

TVX_STAND_IN("gsInitSubtitles", "reads \"subtitles.ps\"");
bool gsInitSubtitles() { return true; }
