// gsMUSIC_SYS: the music system, one actor of the script class "mus_sys"
// (parent "iactor") named "music", made by the sound front end at start-up
// (gsSoundStart) and reached by scripts as $music.
//
// It plays one music track at a time. SetMusic(name, fade) cuts a track
// still fading out from the change before, lets the current one stop (at
// once without fade, else as its event fades it) and starts the named one;
// the same track while it plays changes nothing. Music switched off
// (EnableMusic(false), the global option "Sound"."Music") stops the track
// through the script's SetMusic and starts nothing until switched on and
// asked again. Four pause reasons (bits 0x1 suspended, 0x2 application
// inactive, 0x4 developer window, 0x8 level loading) pause the track while
// any is set; only their transitions pause or resume.
//
// It runs the timed volume changes of the scripts (ModifyVolume: a linear
// fade in gain of a "mod_" control, replacing a running fade of the same
// control; an immediate change drops such a fade), the voice-over ducking of
// "mod_sfx", and carries the listener's stun record (snd_stun.h), which it
// advances each update unless frozen by suspend bits 0x6.
//
// Messages: 1 init, 2 terminate (the music stops at once), 1000 update
// (a faded-out track released, the stun, the fades), 1012 level started
// (music stopped, stun reset, fades dropped, every "mod_" control to 1.0),
// 1013 level ended (music stopped, every sound stopped, the full stun
// reset). Suspend bits 0x30 newly set reset the stun fully.
//
// The fourteen script functions of "mus_sys" (gs_music_script.cpp) reach
// the virtual operations below. The class section: "priority" (35 when
// absent), "tslowMusic", "tstopMusic", "trevMusic" (kept, unused) and
// "stunSettings" (sndSTUN_SETTINGS::Read).
//
// Main thread only (the sound thread).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mpactor/mp_ssl_sync_object.h"
#include "engine/sound/snd_stun.h"

namespace snd {
class BUFFER;
}

inline constexpr const char gsMUSIC_CLASS[] = "mus_sys";
inline constexpr const char gsMUSIC_NAME[] = "music";
inline constexpr int32_t gsMUSIC_PRIORITY = 35;

// The script functions in their registration order.
enum gsMUSIC_FUNC : int {
    gsMUSIC_SET_MUSIC,
    gsMUSIC_DEFAULTS,
    gsMUSIC_GET_VOLUME,
    gsMUSIC_SET_VOLUME,
    gsMUSIC_MODIFY_VOLUME,
    gsMUSIC_STUN,
    gsMUSIC_PAUSE,
    gsMUSIC_PRELOAD,
    gsMUSIC_UNLOAD,
    gsMUSIC_ON_START_CINE,
    gsMUSIC_ON_STOP_CINE,
    gsMUSIC_START_VO_EFFECT,
    gsMUSIC_STOP_VO_EFFECT,
    gsMUSIC_MP_SEND_EVENT,
    gsMUSIC_FUNC_COUNT
};

class gsMUSIC_SYS_DESC : public iactor {
public:
    gsMUSIC_SYS_DESC();
    // The actor keys, then the music keys above; the script functions.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The actor's functions, then the fourteen of "mus_sys", once per
    // description tree; false at the first that fails.
    bool RegisterScriptMethods() override;

    // The script function's member index; -1 before registration.
    int GetFuncIndex(gsMUSIC_FUNC func) const { return m_funcIndex[func]; }
    const sndSTUN_SETTINGS& GetStunSettings() const { return m_stunSettings; }
    const dsSTRING& GetSlowMusic() const { return m_slowMusic; }

private:
    uint8_t m_registered = 0;
    int m_funcIndex[gsMUSIC_FUNC_COUNT];
    dsSTRING m_slowMusic;
    dsSTRING m_stopMusic;
    dsSTRING m_revMusic;
    sndSTUN_SETTINGS m_stunSettings;
};

class gsMUSIC_SYS : public iaIACTOR {
public:
    // Music flags: the four pause reasons and music switched off.
    enum : uint32_t { PAUSE_REASONS = 0xF, MUSIC_OFF = 0x20 };
    // A running volume fade of one control.
    struct FADE {
        dsSTRID control;
        float remaining = 0.0f;   // s
        float rate = 0.0f;        // gain per second
        float current = 1.0f;
        float target = 1.0f;
    };

    // The voice-over values from the sound configuration (its defaults when
    // it does not read).
    gsMUSIC_SYS();
    ~gsMUSIC_SYS() override;

    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    uint32_t GetSuspendableMask() const override { return 0x1; }
    void ChangeSuspendMask(uint32_t previousMode, uint32_t newMode) override;
    bool Init(intptr_t data) override;
    void Update() override;
    void Term() override;
    bool LevelStart() override;
    // The level-ended hook: music stopped, every sound stopped, the full
    // stun reset.
    void LevelEnd() override;

    // --- the script operations ---
    virtual void SetMusic(const dsSTRING& name, bool fade);
    virtual void Defaults();
    // The control's volume × its configured scale; 1.0 for a name that
    // names no control.
    virtual float GetVolume(const dsSTRING& type);
    virtual void SetVolume(const dsSTRING& type, float value);
    virtual void ModifyVolume(const dsSTRING& type, float db, float time);
    virtual void Stun(float amount);
    virtual void Pause(bool pause);
    virtual void Preload(const dsSTRING& bank, const dsSTRING& blockingType);
    virtual void Unload(const dsSTRING& bank);
    virtual void OnStartCine(const dsSTRING&) {}
    virtual void OnStopCine() {}
    virtual void StartVOEffect();
    virtual void StopVOEffect();
    virtual void MPSendEvent(int32_t clientId, const dsSTRING& name, const dsDATA* params);

    // --- the system's own operations ---
    // Sets or clears pause reason `bit` (0 to 3).
    void SetPauseReason(int32_t bit, bool set);
    // On clears the switched-off bit; off sets it and calls the script's
    // SetMusic("", true).
    void EnableMusic(bool on);
    // The full stun reset: the record's start values, its stop, "stun_mute"
    // at volume 1.0 and pitch 0.
    void ResetStunFully();
    // Advances the fades by dt (s).
    void UpdateFades(float dt);

    uint32_t GetMusicFlags() const { return m_musicFlags; }
    const dsSTRING& GetCurrentName() const { return m_currentName; }
    snd::BUFFER* GetCurrentSound() const { return m_current; }
    snd::BUFFER* GetPreviousSound() const { return m_previous; }
    const std::vector<FADE>& GetFades() const { return m_fades; }
    bool IsStunFrozen() const { return m_stunFrozen; }
    sndSTUN_STATE& GetStun() { return sndGetListenerStun(); }
    float GetVoiceVolume() const { return m_voiceVolume; }
    mpSYNC_STATE& GetSyncObject() { return m_sync; }
    const gsMUSIC_SYS_DESC* GetMusicDesc() const;

private:
    // The embedded script-event object "SSL_SYNC_OBJECT".
    class SYNC final : public mpSYNC_STATE, public mpSCRIPT_EVENT_TARGET {
    public:
        explicit SYNC(gsMUSIC_SYS& owner) : m_owner(owner) {}
        sslOBJ_REF GetScriptObject() const override { return m_owner.GetSslObj(); }
        // Every machine has the music system: it takes a farm id.
        bool GetRegistrationOption() const override { return true; }

    private:
        gsMUSIC_SYS& m_owner;
    };
    void DropSound(snd::BUFFER*& sound, bool immediate);

    SYNC m_sync{*this};
    dsSTRING m_currentName;
    snd::BUFFER* m_current = nullptr;
    dsSTRING m_previousName;
    snd::BUFFER* m_previous = nullptr;
    uint32_t m_musicFlags = 0;
    std::vector<FADE> m_fades;
    bool m_stunFrozen = false;
    float m_voiceVolume = 0.0f;        // dB
    float m_voiceStartTime = 200.0f;   // ms
    float m_voiceStopTime = 1000.0f;   // ms
};

// Registers "mus_sys" in the actor registry (once) and makes, names and
// starts the music actor, registering its script-event object as "music";
// null when the registry is missing or the actor does not start.
gsMUSIC_SYS* gsCreateMusicSystem();
// Binds the fourteen script functions on the class in their order, each
// member index into `indices` (gs_music_script.cpp); false at the first
// that fails.
bool gsMusicRegisterScript(const sslCLASS_REF& cls, int (&indices)[gsMUSIC_FUNC_COUNT]);
