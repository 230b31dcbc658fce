// The engine control's level loading and engine state: LoadLevel and the
// load sequence of its message 1245, InitEngine, the loading screen, the
// class-description reload for a mode, the pre-level-load function, the
// fatal-error timer and whether frames run while the window is inactive.
#include <strings.h>

#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_level_path.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/levelsys/gs_engine_control.h"
#include "engine/levelsys/gs_engine_control_events.h"
#include "engine/levelsys/gs_level_loader.h"
#include "engine/levelsys/gs_level_system.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_stand_in.h"
#include "engine/render/gsr_hdr.h"
#include "engine/sound/snd_system.h"
#include "engine/ui/ui_manager.h"

namespace {
// Frame mode bits: game paused, and the freeze that holds the level clock
// until the loading screen goes.
constexpr uint32_t kModePause = 0x2;
constexpr uint32_t kModeFreeze = 0x4;
constexpr float kFatalErrorDelayMs = 1000.0f;

const dsVAR_INDEX gEcIsMP("IsMP", false);
const dsVAR_INDEX gEcIsCoop("IsCoop", false);
const dsVAR_INDEX gIsSplitScreen("IsSplitScreen", false);
const dsEVENT_INDEX gStartLevelLoadingEvent("OnStartLevelLoading");
const dsEVENT_INDEX gOnLevelLoadedEvent("OnLevelLoaded");
const dsEVENT_INDEX gOnLevelLoadFailedEvent("OnLevelLoadFailed");
const dsEVENT_INDEX gFatalErrorEvent("OnFatalErrorTimerExpired");

// Reads a named variable as bool, registering it on first use. Unset and
// unregistrable variables read false.
bool ReadFlag(const dsVAR_INDEX& variable)
{
    const int32_t index = variable.Get();
    return index >= 0 && dsEVENT_MGR::GetVar(index).AsBool();
}

// A level's short name: the file-name part after the last folder
// separator or drive colon, cut at its first '.'.
dsSTRING ShortName(const char* path)
{
    const char* start = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            start = p + 1;
    return dsSTRING(start, int(std::strcspn(start, ".")));
}

bool UsesPackagesOrArchives()
{
    const gsPRELOAD_MNG* preload = gsGetPreloadMng();
    return preload && (preload->usePaks || preload->useArc);
}
}   // namespace

bool gsRunsWhileInactive()
{
    if (ReadFlag(gEcIsCoop) || ReadFlag(gEcIsMP))
        return true;
    return std::strstr(gsCurrentLevelPath(), "menu") != nullptr;
}

void gsENGINE_CONTROL::LoadLevel(const dsSTRING& level)
{
    gsENGINE_LEVEL_LOAD_MSG record;
    std::strncpy(record.level, level.CStr(), sizeof(record.level) - 1);
    const bool mp = ReadFlag(gEcIsMP);
    const bool coop = ReadFlag(gEcIsCoop);
    const bool split = ReadFlag(gIsSplitScreen);
    dsVECTOR<dsSTRING> macros;
    const char* postfix = "";
    if (mp) {
        macros.Push(dsSTRING("NETWORK"));
        macros.Push(dsSTRING(coop ? "COOP" : "MP"));
        if (!coop)
            postfix = "mp";
    } else if (split) {
        macros.Push(dsSTRING("COOP"));
    }
    BRAND_LIST::Instance()->SetReloadParams("", postfix, macros);
    if (!(GetFlags() & iaFLAG_TERM_QUEUED))
        iaMANAGER::Get().QueueMessageData(this, gsMSG_ENGINE_LEVEL_LOAD, &record, nullptr);
}

bool gsENGINE_CONTROL::IsLevelLoadQueued() const
{
    return iaMANAGER::Get().HasQueuedMessage(this, gsMSG_ENGINE_LEVEL_LOAD);
}

TVX_STAND_IN("gsENGINE_CONTROL::OnLevelLoadMessage",
             "the level-load sequence: the video driver's same-level flag 0x200000 and per-level scratch list "
             "are not there to be set or cleared");
void gsENGINE_CONTROL::OnLevelLoadMessage(const char* level)
{
    // 1. Shown at once: the loading thread draws it when this returns.
    if (ui_new::UI_MANAGER* ui = ui_new::UI_GetManager())
        ui->ShowLoadingScreen(true);
    gsrHdrLoadingScreenShown();
    // 2, 3.
    gsEngineControlFire(gStartLevelLoadingEvent);
    snd::SYSTEM* sound = snd::GetSystem();
    if (sound)
        sound->LoadWavebankEvents("music_loading", true);
    // 4. The same level again, compared by short names ignoring case.
    if (UsesPackagesOrArchives()) {
        if (strcasecmp(ShortName(level).CStr(), ShortName(gsCurrentLevelPath()).CStr()) == 0)
            apSetState2(APP_SAME_LEVEL);
        else
            apClearState2(APP_SAME_LEVEL);
    }
    // 5. The world stops synchronising (no announcements of the entities
    // that go now), then the running level is torn down.
    mpENTITY_MAP::Get().Stop();
    if (apTestState(APP_LEVEL_RUNNING)) {
        gsSendToEveryLiveActor(iaMSG_PLAY_STOPPED);
        gsSendToEveryLiveActor(iaMSG_PLAY_ENDED);
    }
    // 6, 7.
    gsLEVEL* levelObject = gsGetLevel();
    gsLEVEL_REQUEST request;
    if (levelObject)
        levelObject->UnloadLevel(&request);
    apClearState(APP_LEVEL_RUNNING);
    // 8. Without a track the load goes on without music.
    const snd::PLAY_PARAMS trackParams;
    snd::BUFFER* track = sound ? sound->GetBuffer(dsSTRID("music_loading_track"), &trackParams) : nullptr;
    if (track)
        track->Play();
    // 9. A function whose target went is not valid and is skipped.
    if (m_preLevelLoad.Get() && m_preLevelLoad->IsValid()) {
        dsDATA ignored;
        m_preLevelLoad->Call(nullptr, 0, &ignored);
    }
    // 10. The level loads inside this delivery.
    request.SetLevelPath(level);
    gsLEVEL_REQUEST_MSG message;
    message.request = &request;
    if (levelObject)
        iaSendMessageIfLive(levelObject, gsMSG_LEVEL_LOAD, reinterpret_cast<intptr_t>(&message), this);
    // 11. The freeze holds the level clock until the loading screen goes;
    // a level that did not load is not reported as running.
    gsFRAME_STATE::SetPendingMode(kModeFreeze);
    const bool loaded = gsIsLevelLoaded();
    if (loaded)
        apSetState(APP_LEVEL_RUNNING);
    // 12. Scripts hide the loading screen on either event. A level that did
    // not load says why on the error output (stderr in every build) and
    // the scripts are told so, with the name and the reason, never that it
    // loaded.
    if (loaded) {
        gsEngineControlFire(gOnLevelLoadedEvent);
    } else {
        dsSTRING reason = levelObject ? levelObject->GetLoadError() : dsSTRING("no level object");
        if (reason.IsEmpty())
            reason = "the level object did not take the request";
        osErrorOutput("level \"%s\" did not load: %s\n", level, reason.CStr());
        dsFIXED_PARAM_LIST<2> params;
        params.Add(dsSTRID("level"), dsDATA::FromString(dsSTRING(level)));
        params.Add(dsSTRID("reason"), dsDATA::FromString(reason));
        gsEngineControlFire(gOnLevelLoadFailedEvent, &params);
    }
    // 13.
    if (track) {
        track->Stop(true);
        sound->DropBuffer(track);
    }
    // 14. The next loading screen is the ordinary one.
    if (ui_new::UI_MANAGER* ui = ui_new::UI_GetManager())
        ui->SetBootMode(false);
}

TVX_STAND_IN("gsENGINE_CONTROL::InitEngine",
             "prepares the engine for a first level: the sound front end is not there to be prepared");
void gsENGINE_CONTROL::InitEngine()
{
    iaMANAGER& manager = iaMANAGER::Get();
    iaPOSITION position;
    for (manager.First(position); position.object; manager.Next(position))
        if (auto* entity = dynamic_cast<entENTITY*>(position.object))
            entity->ClearEntityFlags(entFLAG_KEEP_ON_RELOAD);
    gsFRAME_STATE::ClearPendingMode(kModePause);
    apSetState(APP_LEVEL_RUNNING);
}

void gsENGINE_CONTROL::ShowLoadingScreen(const dsSTRING& name)
{
    (void)name;
    if (ui_new::UI_MANAGER* ui = ui_new::UI_GetManager())
        ui->ShowLoadingScreen(false);
    gsrHdrLoadingScreenShown();
}

void gsENGINE_CONTROL::HideLoadingScreen()
{
    if (ui_new::UI_MANAGER* ui = ui_new::UI_GetManager())
        ui->SwitchLoadingScreen(false);
    gsFRAME_STATE::ClearPendingMode(kModeFreeze);
}

dsSTRING gsENGINE_CONTROL::GetLevelName() const { return dsSTRING(gsCurrentLevelPath()); }

bool gsENGINE_CONTROL::IsMenuLevel() const { return std::strstr(gsCurrentLevelPath(), "menu") != nullptr; }

void gsENGINE_CONTROL::ReloadBrands(const dsSTRING& prefix, const dsSTRING& postfix, const dsSTRING& macro)
{
    dsVECTOR<dsSTRING> macros;
    macros.Push(macro);
    BRAND_LIST* brands = BRAND_LIST::Instance();
    brands->SetReloadParams(prefix.CStr(), postfix.CStr(), macros);
    brands->Reload();
}

void gsENGINE_CONTROL::SetOnPreLevelLoad(const dsFUNC_PTR_BASE::REF& function) { m_preLevelLoad = function; }

void gsENGINE_CONTROL::SetFatalErrorTimer()
{
    m_fatalTimerStart = gsFRAME_STATE::GetClock().getTicks();
    m_fatalTimerArmed = true;
}

void gsENGINE_CONTROL::CheckFatalErrorTimer()
{
    if (!m_fatalTimerArmed)
        return;
    const gsFRAME_CLOCK& clock = gsFRAME_STATE::GetClock();
    const int64_t frequency = clock.getTickFrequency();
    if (frequency <= 0)
        return;
    const uint64_t ticks = clock.getTicks() - m_fatalTimerStart;
    const float elapsedMs = float(double(ticks) * 1000.0 / double(frequency));
    if (elapsedMs > kFatalErrorDelayMs) {
        m_fatalTimerArmed = false;
        gsEngineControlFire(gFatalErrorEvent);
    }
}
