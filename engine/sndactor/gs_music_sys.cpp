// The music system actor (gs_music_sys.h).
#include "engine/sndactor/gs_music_sys.h"
#include "engine/actor/ia_actor_class.h"

#include <cmath>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_section.h"
#include "engine/sndactor/gs_sound_mgr.h"
#include "engine/sound/gs_sound_options.h"
#include "engine/sound/snd_config.h"
#include "engine/sound/snd_sound_list.h"
#include "engine/sound/snd_system.h"

namespace {

float DbToGain(float db) { return std::pow(10.0f, db * 0.05f); }

// The local players BeginDeath asks about.
int32_t LocalPlayers() { return gsGetPlayerList().GetLocalCount(); }

}   // namespace

// ---- the description

gsMUSIC_SYS_DESC::gsMUSIC_SYS_DESC()
{
    // -1 marks a function without a script index; EnableMusic tests for it before calling through
    // the script object.
    for (int& index : m_funcIndex)
        index = -1;
    SetPriority(gsMUSIC_PRIORITY);
}

void gsMUSIC_SYS_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    // Set again after the base call, so the fixed priority holds whatever that call did to it.
    SetPriority(gsMUSIC_PRIORITY);
    // Comes before the test for a null section, so a description without any fields still gets its
    // script functions.
    RegisterScriptMethods();
    if (section.IsNull())
        return;
    section.GetString("tslowMusic", m_slowMusic);
    section.GetString("tstopMusic", m_stopMusic);
    section.GetString("trevMusic", m_revMusic);
    psSECTION stun;
    // Without the subsection the stun settings keep the values they had.
    if (section.ReadSection("stunSettings", stun))
        m_stunSettings.Read(stun);
}

bool gsMUSIC_SYS_DESC::RegisterScriptMethods()
{
    if (!iactor::RegisterScriptMethods())
        return false;
    // DeclareFields calls this each time it runs, so the flag keeps the class from being built and
    // filled a second time.
    if (m_registered)
        return true;
    m_registered = 1;
    // A class of its own: the actor's class is shared by every actor kind.
    BuildClass(false, true);
    return gsMusicRegisterScript(GetClass(), m_funcIndex);
}

// ---- the actor

gsMUSIC_SYS::gsMUSIC_SYS()
{
    snd::CONFIG config;
    // When the configuration cannot be read, the three voice members keep their initial values.
    if (snd::ReadSoundConfig(config)) {
        m_voiceVolume = config.voiceVolume;
        m_voiceStartTime = config.voiceStartTime;
        m_voiceStopTime = config.voiceStopTime;
    }
}

gsMUSIC_SYS::~gsMUSIC_SYS()
{
    DropSound(m_previous, true);
    DropSound(m_current, true);
    if (!m_sync.IsReleased())
        m_sync.Unregister();
}

const gsMUSIC_SYS_DESC* gsMUSIC_SYS::GetMusicDesc() const
{
    return dynamic_cast<const gsMUSIC_SYS_DESC*>(GetClassDesc());
}

// Takes the pointer by reference and nulls it, so a second call on the same member does nothing.
// The stop comes before the release, because the sound may not be used once the reference is given
// up.
void gsMUSIC_SYS::DropSound(snd::BUFFER*& sound, bool immediate)
{
    if (!sound)
        return;
    sound->Stop(immediate);
    sound->ReleaseBufferRef();
    sound = nullptr;
}

int gsMUSIC_SYS::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == iaMSG_TERM) {
        // With an empty name and no fade this moves the current track into m_previous and stops it
        // at once. The reference is still held after that, which is why the DropSound that follows
        // is needed and must come second.
        SetMusic(dsSTRING(), false);
        // Nothing is held past the actor's end: the sound system may go
        // before the actor is destroyed.
        DropSound(m_previous, true);
        ResetStunFully();
    }
    return iaIACTOR::DefaultMessage(id, data, sender);
}

bool gsMUSIC_SYS::Init(intptr_t data)
{
    if (!iaIACTOR::Init(data))
        return false;
    // Hands this description's stun settings to the sound system as the listener's; Stun falls
    // back on those when an actor has no music description.
    if (const gsMUSIC_SYS_DESC* desc = GetMusicDesc())
        sndSetListenerStunSettings(desc->GetStunSettings());
    // The hook is global to the sound system, so Term clears it before the base class shuts the
    // actor down.
    sndSetLocalPlayersFunc(&LocalPlayers);
    return true;
}

void gsMUSIC_SYS::Term()
{
    sndSetLocalPlayersFunc(nullptr);
    iaIACTOR::Term();
}

void gsMUSIC_SYS::Update()
{
    iaIACTOR::Update();
    // A track that is fading out keeps its reference until it has stopped playing, and is released
    // here on the first frame after that.
    if (m_previous && !m_previous->TestFlags(snd::BUFFER_PLAYING)) {
        m_previous->ReleaseBufferRef();
        m_previous = nullptr;
    }
    const float dt = gsFRAME_STATE::GetFrameTime();
    // While frozen, the stun neither advances nor writes its effect. Volume fades are not affected
    // and go on running.
    if (!m_stunFrozen)
        GetStun().Update(dt);
    UpdateFades(dt);
}

bool gsMUSIC_SYS::LevelStart()
{
    const bool started = iaIACTOR::LevelStart();
    SetMusic(dsSTRING(), false);
    GetStun().Reset();
    // Dropped before the controls are reset; a fade left in the list would write its old course
    // over the reset value on the next Update.
    m_fades.clear();
    // Every script modifier back to unchanged.
    if (snd::SYSTEM* system = snd::GetSystem())
        system->SetControlsWithPrefix("mod_", 1.0f);
    return started;
}

void gsMUSIC_SYS::LevelEnd()
{
    SetMusic(dsSTRING(), false);
    if (snd::SYSTEM* system = snd::GetSystem())
        system->StopAll();
    ResetStunFully();
    iaIACTOR::LevelEnd();
}

// Clears the stun state and also puts its control back to neutral, volume 1 and pitch 0, so
// nothing the stun wrote there remains audible.
void gsMUSIC_SYS::ResetStunFully()
{
    GetStun().Reset();
    if (snd::SYSTEM* system = snd::GetSystem()) {
        system->SetCategoryVolume(dsSTRID(sndSTUN_MUTE_CONTROL), 1.0f);
        system->SetCategoryPitch(dsSTRID(sndSTUN_MUTE_CONTROL), 0.0f);
    }
}

void gsMUSIC_SYS::ChangeSuspendMask(uint32_t previousMode, uint32_t newMode)
{
    iaIACTOR::ChangeSuspendMask(previousMode, newMode);
    snd::SYSTEM* system = snd::GetSystem();
    if (!system)
        return;
    // Holds just the bits that this change turns on: from 0x10 to 0x30 it is 0x20, which resets
    // the stun, while from 0x30 to 0x10 it is 0.
    const uint32_t set = newMode & ~previousMode;
    if (set & 0x30)
        ResetStunFully();
    // Acts on the step from neither bit of 0x6 to at least one; going from 0x2 to 0x6 changes
    // nothing. The control is made neutral but the stun state is kept, so after the step back to
    // neither bit Update carries on from where it stood.
    if (!(previousMode & 0x6) && (newMode & 0x6)) {
        system->SetCategoryVolume(dsSTRID(sndSTUN_MUTE_CONTROL), 1.0f);
        system->SetCategoryPitch(dsSTRID(sndSTUN_MUTE_CONTROL), 0.0f);
        m_stunFrozen = true;
    } else if ((previousMode & 0x6) && !(newMode & 0x6)) {
        m_stunFrozen = false;
    }
}

// ---- music

void gsMUSIC_SYS::SetMusic(const dsSTRING& name, bool fade)
{
    // 1. The same track still playing.
    if (m_current && m_currentName == name && m_current->TestFlags(snd::BUFFER_PLAYING))
        return;
    // 2. A track still fading out from the change before goes at once.
    DropSound(m_previous, true);
    // 3. The current one fades (or stops at once).
    if (m_current) {
        m_previousName = m_currentName;
        // The reference moves along with the pointer, so no count changes. Stop(false) lets the
        // track fade, and Update releases it when it has ended.
        m_previous = m_current;
        m_current = nullptr;
        m_previous->Stop(!fade);
    }
    // 4, 5.
    m_currentName = name;
    snd::SYSTEM* system = snd::GetSystem();
    // Reached after the old track was sent off, so an empty name is the way to ask for silence,
    // and a request made while music is off still ends the old track.
    if (name.IsEmpty() || (m_musicFlags & MUSIC_OFF) || !system)
        return;
    snd::PLAY_PARAMS params;
    m_current = system->GetBuffer(dsSTRID(name), &params);
    if (m_current)
        m_current->Play();
    // The diagnostic output names the track, or that there is none.
    osDebugPrint(dsStrFormat(m_current ? "sound: music \"%s\"\n" : "sound: no music \"%s\"\n", name.CStr()).CStr());
}

void gsMUSIC_SYS::SetPauseReason(int32_t bit, bool set)
{
    if (bit < 0 || bit > 3)
        return;
    const uint32_t before = m_musicFlags & PAUSE_REASONS;
    const uint32_t mask = 1u << bit;
    m_musicFlags = set ? (m_musicFlags | mask) : (m_musicFlags & ~mask);
    const uint32_t after = m_musicFlags & PAUSE_REASONS;
    // The sound is touched only when the set of reasons stops being empty or becomes empty. A
    // second reason added while the first holds does not pause again, and removing one of the two
    // does not resume.
    if (!m_current || (before == 0) == (after == 0))
        return;
    m_current->Pause(after != 0);
}

void gsMUSIC_SYS::EnableMusic(bool on)
{
    if (on) {
        // Just lifts the block. No track is started here; music returns with the next SetMusic
        // that names one.
        m_musicFlags &= ~MUSIC_OFF;
        return;
    }
    // Set before the call below, so that even a script version of SetMusic that goes on to request
    // another track cannot start one through the native function.
    m_musicFlags |= MUSIC_OFF;
    // Through the script object, so that a class deriving from "mus_sys"
    // that replaces SetMusic sees the call.
    const gsMUSIC_SYS_DESC* desc = GetMusicDesc();
    const int index = desc ? desc->GetFuncIndex(gsMUSIC_SET_MUSIC) : -1;
    if (index >= 0 && !GetSslObj().IsNull()) {
        dsDATA arguments[2] = {dsDATA::FromString(dsSTRING()), dsDATA::FromBool(true)};
        dsDATA result;
        // A successful script call has done the work. If there is no index or object, or the call
        // fails, the native version is called directly.
        if (GetSslObj().CallFuncByIdx(index, arguments, 2, &result).IsOk())
            return;
    }
    SetMusic(dsSTRING(), true);
}

// ---- volumes

float gsMUSIC_SYS::GetVolume(const dsSTRING& type)
{
    snd::SYSTEM* system = snd::GetSystem();
    const snd::VOLUME_CONTROL* control = system ? system->GetControl(dsSTRID(type)) : nullptr;
    // The product is the volume in effect. A missing sound system or an unknown control reads as
    // 1, the unchanged level.
    return control ? control->volume * control->scale : 1.0f;
}

void gsMUSIC_SYS::SetVolume(const dsSTRING& type, float value)
{
    snd::SYSTEM* system = snd::GetSystem();
    // A NaN or infinite value from a script is ignored.
    if (system && std::isfinite(value))
        system->SetCategoryVolume(dsSTRID(type), value);
}

void gsMUSIC_SYS::ModifyVolume(const dsSTRING& type, float db, float time)
{
    snd::SYSTEM* system = snd::GetSystem();
    if (!system || !std::isfinite(db) || !std::isfinite(time))
        return;
    const dsSTRID control = gsSoundVolumeCategory(type);
    const float target = DbToGain(db);
    // There is at most one fade for a control: a running one is found here and then replaced or
    // removed, so two fades cannot fight over the same volume.
    auto running = m_fades.begin();
    while (running != m_fades.end() && running->control != control)
        ++running;
    if (std::fabs(time) < 0.000001f) {
        // An immediate change drops a running fade, which would overwrite
        // it on the next frame.
        if (running != m_fades.end())
            m_fades.erase(running);
        system->SetCategoryVolume(control, target);
        return;
    }
    FADE fade;
    fade.control = control;
    fade.remaining = time;
    // Starts from the volume as it is now, so replacing a fade halfway makes no jump. From 1.0 to
    // -20 dB (0.1) in 0.5 seconds the rate is -1.8 per second, and after 0.1 seconds the volume is
    // 0.82. The course is linear in gain, not in decibels.
    fade.current = system->GetCategoryVolume(control);
    fade.target = target;
    fade.rate = (target - fade.current) / time;
    if (running != m_fades.end())
        *running = fade;
    else
        m_fades.push_back(fade);
}

void gsMUSIC_SYS::UpdateFades(float dt)
{
    snd::SYSTEM* system = snd::GetSystem();
    if (!system || !std::isfinite(dt))
        return;
    for (size_t i = 0; i < m_fades.size();) {
        FADE& fade = m_fades[i];
        fade.remaining -= dt;
        if (fade.remaining <= 0.0f) {
            // Ends on the exact target, which removes the rounding error of the added steps and
            // any overshoot of a long frame.
            system->SetCategoryVolume(fade.control, fade.target);
            m_fades.erase(m_fades.begin() + std::ptrdiff_t(i));
            // The next fade has moved into position i, so i must not advance here.
            continue;
        }
        fade.current += fade.rate * dt;
        system->SetCategoryVolume(fade.control, fade.current);
        ++i;
    }
}

// The configured times are in milliseconds and ModifyVolume takes seconds: 250 becomes 0.25. The
// voice volume is passed as decibels.
void gsMUSIC_SYS::StartVOEffect() { ModifyVolume(dsSTRING("sfx"), m_voiceVolume, m_voiceStartTime * 0.001f); }

// 0 dB is a gain of 1, so this fades the same control back to its unchanged level and replaces a
// start fade that is still running.
void gsMUSIC_SYS::StopVOEffect() { ModifyVolume(dsSTRING("sfx"), 0.0f, m_voiceStopTime * 0.001f); }

// ---- the rest of the script operations

void gsMUSIC_SYS::Defaults()
{
    gsSOUND_MGR* manager = gsGetSoundMgr();
    if (manager)
        manager->ResetOptions();
}

void gsMUSIC_SYS::Stun(float amount)
{
    if (const gsMUSIC_SYS_DESC* desc = GetMusicDesc())
        GetStun().Start(desc->GetStunSettings(), amount);
    else
        GetStun().Start(sndGetListenerStunSettings(), amount);
}

void gsMUSIC_SYS::Pause(bool pause)
{
    // Works on the whole sound list and does not touch the pause reasons that SetPauseReason keeps
    // for the music track.
    if (pause)
        GetSoundList().Pause(sndPAUSE_ALL);
    else
        GetSoundList().Resume();
}

void gsMUSIC_SYS::Preload(const dsSTRING& bank, const dsSTRING& blockingType)
{
    if (snd::SYSTEM* system = snd::GetSystem())
        system->LoadWavebankEvents(bank.CStr(), blockingType == "blocking");
}

void gsMUSIC_SYS::Unload(const dsSTRING& bank)
{
    if (snd::SYSTEM* system = snd::GetSystem())
        system->FreeWavebankEvents(bank.CStr());
}

void gsMUSIC_SYS::MPSendEvent(int32_t clientId, const dsSTRING& name, const dsDATA* params)
{
    mpSendObjectScriptEvent(m_sync, clientId, name.CStr(), params);
}

// ---- the registration

namespace {
dsCLASS_MASK gMusicMask;
}   // namespace

gsMUSIC_SYS* gsCreateMusicSystem()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return nullptr;
    // The class is registered on the first call only; later calls find its description and go
    // straight to creating the actor.
    if (!brand->FindDesc(gsMUSIC_CLASS) &&
        !iaRegisterActorClass<gsMUSIC_SYS_DESC, gsMUSIC_SYS>(brand, gsMUSIC_CLASS, gMusicMask))
        return nullptr;
    // The update priority is the description's.
    iaIACTOR* actor = iaCreateActorByClass(gsMUSIC_CLASS);
    // The class may have been registered elsewhere with another actor type; such an actor is
    // deleted instead of being returned.
    auto* music = dynamic_cast<gsMUSIC_SYS*>(actor);
    if (!music) {
        delete actor;
        return nullptr;
    }
    music->SetName(dsSTRING(gsMUSIC_NAME));
    // Until the manager has accepted the object it belongs to this function, so a failed start
    // deletes it and the caller gets null.
    if (!iaMANAGER::Get().StartObject(music, 0)) {
        delete music;
        return nullptr;
    }
    // A name the network manager refuses leaves the music without an id: it
    // plays on this machine, and no script event can name it.
    music->GetSyncObject().Register(gsMUSIC_NAME);
    return music;
}
