// The sound front end (gs_sound_mgr.h).
#include "engine/sndactor/gs_sound_mgr.h"

#include "engine/sndactor/snd_actor_sync.h"

#include "engine/sndactor/gs_music_sys.h"
#include "engine/sndactor/gs_sound_domains.h"

#include <cmath>
#include <cstring>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/level/gs_level.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/os/os_sysinfo.h"
#include "engine/ps/ap_config.h"
#include "engine/sound/gs_sound_options.h"
#include "engine/sound/snd_capture.h"
#include "engine/sound/snd_player_effects.h"
#include "engine/sound/snd_sound_desc.h"
#include "engine/sound/snd_sound_list.h"
#include "engine/sound/snd_startup.h"
#include "engine/sound/snd_system.h"
#include "engine/user/gs_user_mng.h"

namespace {

// The manager that gsGetSoundMgr hands out. It is held apart from gHookedManager, which follows
// construction, so the two can differ.
gsSOUND_MGR* gManager = nullptr;

// The front end's events, in the order of their handlers.
enum { kUserPrimaryChanged, kUserConfigChanged, kCfgVarChanged, kUpdateLoadingScreen, kEventCount };
// Each name must stand at the position of its enum value, since one index serves this table,
// gEventIndex and the switch in HandleEvent.
const char* const kEventNames[kEventCount] = {"gsUserPrimaryChanged", "gsUserConfigChanged", "gsCfgVarChanged",
                                              "UPDATE_LOADING_SCREEN"};
// -1 marks an event that is not registered; DetachEvents skips it.
int32_t gEventIndex[kEventCount] = {-1, -1, -1, -1};

int ActiveUser()
{
    sslUserMng* users = sslUserMng::Get();
    return users ? users->GetPrimaryUserIdx() : 0;
}

// A bool of section "Sound" of the active user's options.
bool UserSoundBool(const char* key, bool def)
{
    bool value = def;
    if (apCONFIG* config = sslUserMng::GetUserConfig(ActiveUser()))
        if (!config->GetBool("Sound", key, value))
            value = def;
    // Falls back to the default both without a configuration and when the key does not read.
    return value;
}

// A volume of section "Sound" of the active user's options: 1 when missing,
// not finite or below 0.
float UserSoundVolume(apCONFIG* config, const char* key)
{
    float value = 1.0f;
    // Zero is accepted and mutes the control. There is no upper limit here.
    if (!config || !config->GetFloat((dsSTRING("Sound.") + key).CStr(), value) || !std::isfinite(value) || value < 0.0f)
        return 1.0f;
    return value;
}

// The handlers pass -1 as the default, so an event without "userID" is not mistaken for one about
// user 0.
int IntParam(const dsEVENT* event, const char* name, int def)
{
    const dsDATA* value = event->FindParam(dsSTRID(name));
    return value ? value->AsInt() : def;
}

}   // namespace

gsSOUND_MGR* gsGetSoundMgr() { return gManager; }
// Only replaces the pointer; a manager set before is not deleted.
void gsSetSoundMgr(gsSOUND_MGR* manager) { gManager = manager; }

void gsReleaseSoundMgr()
{
    // Only a manager that was never started is deleted here; a started one is merely forgotten.
    // The destructor clears gManager itself, so the assignment below matters for the started case.
    if (gManager && !(gManager->GetFlags() & iaFLAG_STARTED))
        delete gManager;
    gManager = nullptr;
}

namespace {
// What the actors' sound lists and sound sets ask of the front end reaches
// the newest manager.
gsSOUND_MGR* gHookedManager = nullptr;
// Without a manager no state bit is set, so the sound lists see no pause.
uint32_t HookFlags() { return gHookedManager ? gHookedManager->GetStateFlags() : 0u; }
void HookAddOwn(snd::BUFFER* sound, sndSOUND_DESC* desc)
{
    // The references to the sound and its description pass to the manager. With no manager they
    // are given up on the spot, since nobody would be left to release them later.
    if (gHookedManager) {
        gHookedManager->AddOwnSound(sound, desc);
        return;
    }
    sound->Stop(false);
    sound->ReleaseBufferRef();
    if (desc)
        desc->Release();
}
bool HookIsMusic(const void* owner)
{
    const iaIACTOR* music = gHookedManager ? gHookedManager->GetMusic() : nullptr;
    // The null test comes first so that a null owner does not match a missing music actor. The
    // comparison is by address, so the owner must have been passed as an iaIACTOR pointer.
    return music && owner == static_cast<const void*>(music);
}
sndSOUND_DESC* HookDesc(dsSTRID id) { return gHookedManager ? gHookedManager->GetSoundDesc(id) : nullptr; }
void HookListener(int32_t index, const float* position)
{
    if (gHookedManager)
        gHookedManager->SetListenerPosition(index, position);
}

// Every live actor but the music actor.
template <class FN>
void ForEachActor(const iaIACTOR* music, FN fn)
{
    // Passing null for the music leaves no actor out, which ResumeAll relies on.
    iaIACTOR_ITERATOR it;
    for (it.Start(); it.Get(); it.Next())
        if (it.Get() != music)
            fn(it.Get());
}
}   // namespace

gsSOUND_MGR::gsSOUND_MGR() : iaOBJECT(UPDATE_PRIORITY)
{
    // The last manager constructed takes the hooks over from any earlier one.
    gHookedManager = this;
    sndFRONT_END_HOOKS hooks;
    hooks.stateFlags = &HookFlags;
    hooks.addOwnSound = &HookAddOwn;
    hooks.isMusicOwner = &HookIsMusic;
    sndSetFrontEndHooks(hooks);
    sndSetDescSource(&HookDesc);
    sndSetListenerPosHook(&HookListener);
    // The actors' co-op messages: built before the dispatchers register.
    iaIACTOR_SYNC::Instance();
}

gsSOUND_MGR::~gsSOUND_MGR()
{
    // The events go first, so that none can start the loading music or reapply options while the
    // rest is taken down.
    DetachEvents();
    StopOwnSounds();
    ClearDescCache();
    if (m_loadingMusic) {
        m_loadingMusic->Stop(true);
        m_loadingMusic->ReleaseBufferRef();
        m_loadingMusic = nullptr;
    }
    if (gManager == this)
        gManager = nullptr;
    // An older manager destroyed after a newer one was made must leave the newer one's hooks in
    // place.
    if (gHookedManager == this) {
        gHookedManager = nullptr;
        sndSetFrontEndHooks(sndFRONT_END_HOOKS());
        sndSetDescSource(nullptr);
        sndSetListenerPosHook(nullptr);
    }
}

// The cast is unchecked; it holds because SetMusic accepts nothing but a gsMUSIC_SYS.
gsMUSIC_SYS* gsSOUND_MGR::GetMusic() const { return static_cast<gsMUSIC_SYS*>(m_music.Get()); }
void gsSOUND_MGR::SetMusic(gsMUSIC_SYS* music) { m_music.Set(music); }
gsSOUND_DOMAIN_SYS* gsSOUND_MGR::GetSoundDomains() const
{
    return static_cast<gsSOUND_DOMAIN_SYS*>(m_soundDomains.Get());
}
void gsSOUND_MGR::SetSoundDomains(gsSOUND_DOMAIN_SYS* domains) { m_soundDomains.Set(domains); }

// ---- events

void gsSOUND_MGR::AttachEvents()
{
    // Registered anew each time: an event manager made again numbers anew.
    for (int i = 0; i < kEventCount; ++i) {
        gEventIndex[i] = dsEVENT_MGR::RegisterEventByText(kEventNames[i]);
        if (gEventIndex[i] >= 0)
            dsEVENT_MGR::Subscribe(gEventIndex[i], &m_events, 0);
    }
    // HandleEvent drops every event while the owner is null, so handling begins once all
    // subscriptions are made.
    m_events.owner = this;
}

void gsSOUND_MGR::DetachEvents()
{
    // The owner doubles as the mark of being attached, which lets the destructor call this safely
    // after an earlier detach or when nothing was ever attached.
    if (!m_events.owner)
        return;
    m_events.owner = nullptr;
    for (int32_t index : gEventIndex)
        if (index >= 0)
            dsEVENT_MGR::Unsubscribe(index, &m_events, 0);
}

void gsSOUND_MGR::EVENTS::HandleEvent(const dsEVENT* event)
{
    if (!owner || !event)
        return;
    // Event indices are handed out at run time and cannot be case labels, so the index is first
    // turned back into its enum value. An unknown one stays -1 and reaches the default case.
    int which = -1;
    for (int i = 0; i < kEventCount; ++i)
        if (gEventIndex[i] == event->eventIndex)
            which = i;
    switch (which) {
    case kUserPrimaryChanged: owner->RefreshOptions(); break;
    case kUserConfigChanged:
        if (IntParam(event, "userID", -1) == ActiveUser())
            owner->RefreshOptions();
        break;
    case kCfgVarChanged: {
        const dsDATA* section = event->FindParam(dsSTRID("section"));
        // Three conditions must hold: the variable belongs to the active user, the section is
        // given, and it is "Sound". Changes in other sections do not touch the sound system.
        if (IntParam(event, "userID", -1) == ActiveUser() && section && section->AsString() == "Sound")
            owner->RefreshOptions();
        break;
    }
    case kUpdateLoadingScreen: owner->OnLoadingScreen(); break;
    default: break;
    }
}

void gsSOUND_MGR::RefreshOptions()
{
    Pause(false, 2);
    ApplyOptions();
}

void gsSOUND_MGR::ResetOptions()
{
    // This call works on the configurations only; RefreshOptions then carries the new values to
    // the sound system and the music actor.
    gsSoundResetOptions(sslUserMng::GetUserConfig(ActiveUser()), apConfigGetGlobal(), osCpuBenchmark());
    RefreshOptions();
}

void gsSOUND_MGR::OnLoadingScreen()
{
    // The event itself is not asked whether the screen is shown; the event manager's variable
    // tells. A variable that does not exist counts as not loading.
    const int32_t var = dsEVENT_MGR::RegisterVarByText("LOADING_SCREEN", false);
    const bool loading = var >= 0 && dsEVENT_MGR::GetVar(var).AsBool();
    // A music already held goes first: a second start would lose it.
    if (m_loadingMusic) {
        m_loadingMusic->Stop(false);
        m_loadingMusic->ReleaseBufferRef();
        m_loadingMusic = nullptr;
    }
    // Set even if the music cannot be had afterwards. While it is set, Update holds the resume
    // countdown, so the actors stay silent behind the loading screen.
    SetStateFlags(LOADING_MUSIC, loading);
    if (!loading)
        return;
    snd::SYSTEM* system = snd::GetSystem();
    snd::PLAY_PARAMS params;
    params.blocking = 1;
    // The reference is held in m_loadingMusic until the next loading screen event or the
    // destructor releases it.
    m_loadingMusic = system ? system->GetBuffer(dsSTRID("loading_screen_music"), &params) : nullptr;
    if (m_loadingMusic)
        m_loadingMusic->Play();
}

// ---- options and pauses

int gsSOUND_MGR::ApplyOptions()
{
    // Every path returns 1, so the result does not tell whether anything was applied.
    if (m_state & SOUND_DISABLED)
        return 1;
    snd::SYSTEM* system = snd::GetSystem();
    if (!system)
        return 1;
    apCONFIG* user = sslUserMng::GetUserConfig(ActiveUser());
    static const struct {
        const char* key;
        const char* control;
    } kVolumes[] = {
        {"Volume", "master"},
        {"Sfx_Volume", "menu_sfx"},
        {"Music_Volume", "menu_music"},
        {"Voice_Volume", "menu_voice"},
    };
    // Each key is read as "Sound." plus its name, so "Sound.Volume" drives "master". A missing or
    // invalid value puts the control back to 1 rather than leaving it as it was.
    for (const auto& volume : kVolumes)
        system->SetCategoryVolume(dsSTRID(volume.control), UserSoundVolume(user, volume.key));
    // The music switch comes from the global configuration, unlike the volumes and "EAX", which
    // belong to the active user. Music counts as on when nothing is configured.
    bool music = true;
    if (apCONFIG* global = apConfigGetGlobal())
        if (!global->GetBool("Sound", "Music", music))
            music = true;
    if (gsMUSIC_SYS* actor = GetMusic())
        actor->EnableMusic(music);
    system->EnableEAX(UserSoundBool("EAX", true));
    // "Sound.HWMixing" and "Sound.Music_5_1" change no behaviour.
    return 1;
}

void gsSOUND_MGR::Pause(bool pause, int32_t reason)
{
    if (m_state & SOUND_DISABLED)
        return;
    // Reasons are counted for the music actor alone, which resumes when the last one is cleared.
    // The own sounds keep no reasons and follow the latest call.
    if (gsMUSIC_SYS* music = GetMusic())
        music->SetPauseReason(reason, pause);
    for (OWN_SOUND& own : m_own)
        own.sound->Pause(pause);
    // Reasons 1 and 2, once cleared, bring the options up to date again; reasons 0 and 3 do not.
    if (!pause && (reason == 1 || reason == 2))
        ApplyOptions();
}

void gsSOUND_MGR::PauseAll(bool stopFlag, bool pauseMusic)
{
    // Already paused: the actors are not paused a second time, but a stopping pause still takes
    // over the state and cancels a running countdown, which would otherwise end it.
    if (m_state & ALL_PAUSED) {
        if (stopFlag) {
            m_state |= STOPPING_PAUSE;
            m_resumeCountdown = -1;
        }
        return;
    }
    m_state |= ALL_PAUSED | (stopFlag ? STOPPING_PAUSE : 0u);
    PauseActors(stopFlag ? sndPAUSE_STOPPING : sndPAUSE_ALL);
    if (pauseMusic)
        if (gsMUSIC_SYS* music = GetMusic())
            music->SetPauseReason(3, true);
    // Own sounds are stopped and released, not paused, so ResumeAll does not bring them back.
    StopOwnSounds();
}

void gsSOUND_MGR::PauseActors(int mode)
{
    // The music actor is left out because its track is paused through its reason bits instead.
    ForEachActor(GetMusic(), [mode](iaIACTOR* actor) { actor->GetSoundList().Pause(mode); });
}

void gsSOUND_MGR::ResumeAll()
{
    if (!(m_state & ALL_PAUSED))
        return;
    m_state &= ~STOPPING_PAUSE;
    ForEachActor(nullptr, [](iaIACTOR* actor) { actor->GetSoundList().Resume(); });
    // Clearing the reason resumes the track once no reason is left.
    if (gsMUSIC_SYS* music = GetMusic())
        music->SetPauseReason(3, false);
    // Cleared last, so a hook that asks for the state while the actors resume still sees
    // ALL_PAUSED, though no longer STOPPING_PAUSE.
    m_state &= ~ALL_PAUSED;
}

void gsSOUND_MGR::PauseForMinimise()
{
    // The music is left out here because the next call pauses it under reason 1.
    // ResumeAfterRestore can then clear that reason at once, while the actors wait for the
    // countdown in Update.
    PauseAll(false, false);
    Pause(true, 1);
}

void gsSOUND_MGR::ResumeAfterRestore()
{
    iaSendMessage(this, gsMSG_APP_REACTIVATED, 0, nullptr);
    Pause(false, 1);
}

// ---- own sounds

void gsSOUND_MGR::AddOwnSound(snd::BUFFER* sound, sndSOUND_DESC* desc)
{
    if (sound)
        m_own.Push({sound, desc});
}

void gsSOUND_MGR::ReleaseOwn(OWN_SOUND& own)
{
    // Stopped while our reference still keeps the buffer alive; after the release the pointer must
    // not be used.
    own.sound->Stop(false);
    own.sound->ReleaseBufferRef();
    if (own.desc)
        own.desc->Release();
}

void gsSOUND_MGR::UpdateOwnSounds()
{
    // Runs from the end so that Erase only moves entries already looked at; going forward would
    // skip the one after each removal.
    for (int32_t i = m_own.Count() - 1; i >= 0; --i) {
        snd::BUFFER* sound = m_own[i].sound;
        if (sound->TestFlags(snd::BUFFER_PLAYING) && !sound->TestFlags(snd::BUFFER_FINISHED))
            continue;
        ReleaseOwn(m_own[i]);
        m_own.Erase(i);
    }
}

void gsSOUND_MGR::StopOwnSounds()
{
    for (OWN_SOUND& own : m_own)
        ReleaseOwn(own);
    m_own.Clear();
}

// ---- descriptions

sndSOUND_DESC* gsSOUND_MGR::GetSoundDesc(dsSTRID id)
{
    // The cache is sorted by the address of the interned text.
    const auto key = reinterpret_cast<uintptr_t>(id.GetStr());
    // Binary search that leaves the insertion place in lo. With keys 10, 20, 40 and a search for
    // 30, the middle 20 moves lo to 2, the middle 40 moves hi to 2, and the new entry goes in
    // before 40.
    int32_t lo = 0, hi = m_descs.Count();
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        const auto at = reinterpret_cast<uintptr_t>(m_descs[mid]->GetId().GetStr());
        if (at == key) {
            // The caller gets a reference of its own and must release it; the cache keeps the one
            // from creation.
            m_descs[mid]->AddRef();
            return m_descs[mid];
        }
        if (at < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    snd::SYSTEM* system = snd::GetSystem();
    snd::SOUND_INFO info;
    // A failure is not remembered, so a sound that becomes known later is found by the next
    // request.
    if (!system || !system->GetInfo(id, &info, nullptr))
        return nullptr;
    auto* desc = new sndSOUND_DESC(id);
    if (id.IsValid() && !desc->Bind()) {
        desc->Release();
        return nullptr;
    }
    // No other insertion may happen between the search and this line, or lo would no longer keep
    // the order.
    m_descs.Insert(lo, desc);
    desc->AddRef();
    return desc;
}

void gsSOUND_MGR::ClearDescCache()
{
    // Gives up the cache's references only; a description still held by an own sound or a caller
    // lives on.
    for (sndSOUND_DESC* desc : m_descs)
        desc->Release();
    m_descs.Clear();
}

// ---- messages and the frame

int gsSOUND_MGR::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    switch (id) {
    case iaMSG_INIT:
        // The manager starts out paused, and a started level lifts this through ResumeAll. The
        // flag test avoids pausing the actors twice.
        if (!(m_state & ALL_PAUSED)) {
            m_state |= ALL_PAUSED;
            PauseActors(sndPAUSE_ALL);
            StopOwnSounds();
        }
        m_resumeCountdown = -1;
        return iaREPLY_CONTINUE;
    case iaMSG_MODE_CHANGE:
        // The data is a pointer in integer form, so it is checked before being read; a bad one is
        // dropped and the message still counts as handled.
        if (iaValidMessageData(reinterpret_cast<const void*>(data)) && data) {
            const auto* change = reinterpret_cast<const iaMODE_CHANGE_DATA*>(data);
            ChangeSuspendMask(change->previousMode, change->newMode);
        }
        return iaREPLY_DONE;
    case iaMSG_UPDATE: Update(); return iaREPLY_CONTINUE;
    case iaMSG_LEVEL_STARTED:
        m_resumeCountdown = -1;
        ResumeAll();
        // ResumeAll returns early when ALL_PAUSED is not set, so this bit has to be cleared here
        // as well.
        m_state &= ~STOPPING_PAUSE;
        return iaREPLY_CONTINUE;
    case iaMSG_LEVEL_ENDED:
        // Needed ahead of the test because the own sounds must go even when everything is already
        // paused. The second call below releases anything handed to AddOwnSound while the actors
        // were being paused.
        StopOwnSounds();
        if (!(m_state & ALL_PAUSED)) {
            m_state |= ALL_PAUSED;
            PauseActors(sndPAUSE_ALL);
            StopOwnSounds();
        }
        ClearDescCache();
        if (snd::SYSTEM* system = snd::GetSystem())
            system->StopAll();
        return iaREPLY_CONTINUE;
    case gsMSG_APP_REACTIVATED:
        // A countdown already running is not started over by a second reactivation.
        if (m_resumeCountdown == -1) {
            const unsigned level = gsGetLevelState();
            if (!(level & 0xa6))
                m_resumeCountdown = 0;
            else if (level & 0x2)
                m_state &= ~(ALL_PAUSED | STOPPING_PAUSE);
        }
        return iaREPLY_CONTINUE;
    default: return iaOBJECT::DefaultMessage(id, data, sender) == iaREPLY_REFUSED ? iaREPLY_REFUSED : iaREPLY_CONTINUE;
    }
}

void gsSOUND_MGR::ChangeSuspendMask(uint32_t previousMode, uint32_t newMode)
{
    snd::SYSTEM* system = snd::GetSystem();
    if (!system)
        return;
    // Only transitions count: going from 0x80 to 0x02 sets 0x02, which pauses for reason 0, and
    // clears 0x80, which starts the resume countdown.
    const uint32_t set = newMode & ~previousMode;
    const uint32_t cleared = previousMode & ~newMode;
    if (set & 0x22)
        Pause(true, 0);
    else if (cleared & 0x22)
        Pause(false, 0);
    if (cleared & 0x80)
        m_resumeCountdown = 0;
    if (set & 0x2c) {
        system->SetPreset(m_savedPreset.CStr());
    } else if (cleared & 0x2c) {
        m_savedPreset = system->GetPreset();
        system->SetPreset("Off");
    }
}

void gsSOUND_MGR::Update()
{
    // 1. The resume countdown.
    if ((m_state & ALL_PAUSED) && m_resumeCountdown > 10) {
        // The countdown rises by one per update from 0 and must exceed 10, so eleven updates count
        // and the twelfth resumes the actors. Updates during which the level state or the loading
        // music holds it back are not counted.
        ResumeAll();
        m_resumeCountdown = -1;
    } else if (m_resumeCountdown != -1 && !(gsGetLevelState() & 0x20) && !(m_state & LOADING_MUSIC)) {
        ++m_resumeCountdown;
    }
    // 2, 3.
    UpdateListeners();
    // Comes after UpdateListeners so that positions set since the last update are used first; from
    // here on SetListenerPosition accepts a new one for the next frame.
    for (LISTENER_STATE& listener : m_listeners)
        listener.setThisFrame = false;
    // 4.
    UpdateOwnSounds();
    sndCaptureStep(gsFRAME_STATE::GetFrameTime());
}

const float* gsSOUND_MGR::SetListenerPosition(int32_t index, const float* position)
{
    if (index < 0 || index > 1 || !position)
        return nullptr;
    LISTENER_STATE& state = m_listeners[index];
    // The first position given in a frame wins; later calls change nothing and get that first one
    // back. Shifting twice in a frame would also spoil the previous position that the velocity is
    // taken from.
    if (!state.setThisFrame) {
        std::memcpy(state.previous, state.current, sizeof(state.current));
        std::memcpy(state.current, position, sizeof(state.current));
        state.setThisFrame = true;
    }
    return state.current;
}

void gsSOUND_MGR::UpdateListeners()
{
    snd::SYSTEM* system = snd::GetSystem();
    if (!system)
        return;
    const int count = gsGetCameraCount();
    // The sound system is told only when the number changes. With three cameras the first call
    // receives 2 and the second receives 3; with none, the last setup stays.
    if (count != m_listenerCount) {
        m_listenerCount = count;
        if (count > 0) {
            system->SetListenersCount(count < 2 ? count : 2);
            system->UpdateListenersCount(count);
        }
    }
    const float frameTime = gsFRAME_STATE::GetFrameTime();
    const bool switchChannels = UserSoundBool("SwitchChn", false);
    for (int i = 0; i < count && i < 2; ++i) {
        const m3dCAMERA* camera = gsGetCamera(i);
        if (!camera)
            continue;
        const m3dMATR& m = camera->GetPlacement();
        LISTENER_STATE& state = m_listeners[i];
        // The camera's position is a fallback for when nobody called SetListenerPosition this
        // frame; the orientation below comes from the camera either way.
        if (!state.setThisFrame) {
            std::memcpy(state.previous, state.current, sizeof(state.current));
            for (int k = 0; k < 3; ++k)
                state.current[k] = m.m[3][k];
            state.setThisFrame = true;
        }
        snd::LISTENER listener;
        listener.index = i;
        for (int k = 0; k < 3; ++k) {
            listener.position[k] = state.current[k];
            // Moving 0.5 units in a frame of 0.05 s gives a velocity of 10 units per second. A
            // frame time near zero gives no velocity instead of a division by zero.
            listener.velocity[k] = frameTime > 0.000001f ? (state.current[k] - state.previous[k]) / frameTime : 0.0f;
            listener.forward[k] = m.m[2][k];
            // Turning the up vector round while forward stays the same reverses the listener's
            // sideways axis, which swaps left and right.
            listener.up[k] = switchChannels ? m.m[1][k] : -m.m[1][k];
        }
        system->SetListener(listener);
    }
}
