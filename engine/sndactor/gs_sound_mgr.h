// gsSOUND_MGR: the sound front end, the one object through which the game
// runs its sound.
//
// Made by start-up row 66 (gsInitSoundFrontEnd) and reached through
// gsGetSoundMgr; gsSoundStart (start-up row 82) reads the sound
// options, creates the sound system and runs its Init, then starts the
// manager in the actor manager (update priority 87: after the entities and
// the domains) and attaches it to the events "gsUserPrimaryChanged",
// "gsUserConfigChanged", "gsCfgVarChanged" and "UPDATE_LOADING_SCREEN".
// gsSoundShutdown detaches it, stops its own sounds, removes it from the
// actor manager (which then owns and deletes it) and shuts the system down.
//
// Each frame (message 1000) it resumes sound on the twelfth update after
// the application was re-activated, places up to two listeners from the
// game cameras (a position given by SetListenerPosition wins for that frame;
// "Sound.SwitchChn" of the active user keeps the camera's y row as the up
// vector, else it is negated) and advances its own sounds (sounds handed
// over to play to their end). Suspend bits 0x22 pause and resume it, 0x2c
// switch the reverb to "Off" and back, 0x80 restarts the resume countdown.
// Level end stops everything and empties the description cache.
//
// Main thread only (the sound thread).
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_object.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class gsMUSIC_SYS;
class gsSOUND_DOMAIN_SYS;
class sndSOUND_DESC;
namespace snd {
class BUFFER;
}

// Messages the manager reads beside the actor manager's.
enum : int32_t { gsMSG_APP_REACTIVATED = 1037 };

class gsSOUND_MGR : public iaOBJECT {
public:
    static constexpr int32_t UPDATE_PRIORITY = 87;
    // State flags.
    enum : uint32_t {
        SOUND_DISABLED = 0x1,
        ALL_PAUSED = 0x2,
        STOPPING_PAUSE = 0x8,   // with ALL_PAUSED: a pause that stops sounds
        LOADING_MUSIC = 0x20,
    };
    struct LISTENER_STATE {
        float current[3] = {0.0f, 0.0f, 0.0f};
        float previous[3] = {0.0f, 0.0f, 0.0f};
        bool setThisFrame = false;
    };

    gsSOUND_MGR();
    ~gsSOUND_MGR() override;

    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    uint32_t GetSuspendableMask() const override { return 0x1; }
    // Reacts to the bits that appear or go (see the header comment); keeps
    // no suspend mask of its own.
    void ChangeSuspendMask(uint32_t previousMode, uint32_t newMode) override;

    // The shell's window calls: minimised (every sound paused), restored
    // (message 1037's countdown, the options applied again).
    virtual void PauseForMinimise();
    virtual void ResumeAfterRestore();

    // Applies the active user's sound options: "Sound.Volume" to the
    // control "master", the three others to "menu_sfx", "menu_music" and
    // "menu_voice" (1 when missing), "Sound"."Music" of the application
    // configuration to the music, "Sound.EAX" to the reverb; 1. Nothing
    // without a sound system or while sound is disabled.
    int ApplyOptions();
    // The option refresh: Pause(false, 2), then ApplyOptions.
    void RefreshOptions();
    // The script's Defaults: the defaults stored (gsSoundResetOptions with
    // the machine's score), then the option refresh.
    void ResetOptions();
    // Sets or clears a pause reason of the music and pauses or resumes the
    // own sounds; nothing while sound is disabled.
    void Pause(bool pause, int32_t reason);
    // Pauses every actor's sounds (stopFlag: a pause that stops sounds,
    // "isNoDestroy" ones stopped and dropped), then stops the own sounds.
    void PauseAll(bool stopFlag, bool pauseMusic);
    void ResumeAll();
    // A sound handed over to play to its end: the manager holds one
    // reference (given with it) and the description's.
    void AddOwnSound(snd::BUFFER* sound, sndSOUND_DESC* desc);
    void UpdateOwnSounds();
    void StopOwnSounds();
    int32_t GetOwnSoundCount() const { return m_own.Count(); }
    // Places listener 0 or 1 for this frame; the camera does not move it
    // again until the next. The listener's current position; null for
    // another index.
    const float* SetListenerPosition(int32_t index, const float* position);
    // The shared description of a sound (one reference more for the
    // caller); null when the sound system does not know the id.
    sndSOUND_DESC* GetSoundDesc(dsSTRID id);
    int32_t GetCachedDescCount() const { return m_descs.Count(); }

    // The music actor and the sound domain system; null until start-up made
    // them (and after shut-down).
    gsMUSIC_SYS* GetMusic() const;
    void SetMusic(gsMUSIC_SYS* music);
    gsSOUND_DOMAIN_SYS* GetSoundDomains() const;
    void SetSoundDomains(gsSOUND_DOMAIN_SYS* domains);

    // Start-up and shut-down pieces (gsSoundStart, gsSoundShutdown).
    void SetStateFlags(uint32_t bits, bool on) { m_state = on ? (m_state | bits) : (m_state & ~bits); }
    uint32_t GetStateFlags() const { return m_state; }
    void AttachEvents();
    void DetachEvents();
    int32_t GetResumeCountdown() const { return m_resumeCountdown; }
    const dsSTRING& GetSavedPreset() const { return m_savedPreset; }
    snd::BUFFER* GetLoadingMusic() const { return m_loadingMusic; }

private:
    struct EVENTS : dsEVENT_HANDLER {
        gsSOUND_MGR* owner = nullptr;
        void HandleEvent(const dsEVENT* event) override;
    };
    struct OWN_SOUND {
        snd::BUFFER* sound;
        sndSOUND_DESC* desc;
    };
    void OnLoadingScreen();
    void Update();
    void UpdateListeners();
    void ClearDescCache();
    void ReleaseOwn(OWN_SOUND& own);
    // Pauses the sound list of every live actor (sndPAUSE_ modes).
    void PauseActors(int mode);

    EVENTS m_events;
    // Weak: the actor manager may remove them first (RemoveAll).
    dsWEAK_REF<iaIACTOR> m_music;
    dsWEAK_REF<iaIACTOR> m_soundDomains;
    uint32_t m_state = 0;
    LISTENER_STATE m_listeners[2];
    int32_t m_listenerCount = -1;   // last given to the sound system
    dsVECTOR<OWN_SOUND> m_own;
    int32_t m_resumeCountdown = 0;
    dsSTRING m_savedPreset;
    dsVECTOR<sndSOUND_DESC*> m_descs;   // by id text address
    snd::BUFFER* m_loadingMusic = nullptr;
};

// The manager; null before it is made and after it went.
gsSOUND_MGR* gsGetSoundMgr();
void gsSetSoundMgr(gsSOUND_MGR* manager);
// Deletes the manager unless the actor manager holds it (then it is the
// actor manager's to delete).
void gsReleaseSoundMgr();

// Start-up row 66: reads the sound folder and localisation unless they are
// set (gsSoundReadPathAndLanguage) and makes the manager unless one is set;
// its construction installs what the actors' sound lists ask of the front
// end (descriptions, state flags, own sounds). False when it cannot be made.
bool gsInitSoundFrontEnd();
// Start-up row 82 and the shut-down table's sound row.
bool gsSoundStart();
void gsSoundShutdown();

// Registers the random sound objects "snd_obj_random" (parent "entity",
// snd_obj_random.h); true, nothing done, before the entity classes.
bool sndObjRandomRegister();
