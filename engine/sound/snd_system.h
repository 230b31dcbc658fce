// The sound system interface: the one abstract sound system the game talks
// to (snd::SYSTEM), the playing sounds it hands out (snd::BUFFER), the
// records that cross the interface and the iterators over its tables.
//
// One system exists, created by the sound start-up (snd_startup.h) and
// reached through snd::GetSystem; the kit-backed pair snd::SYSTEM_KIT and
// snd::BUFFER_KIT (snd_system_kit.h) is the implementation. The base's
// operations answer as a system that is not initialised (false, null, 0;
// Update and Mute true), so a sound system that failed its start-up, and
// the test doubles deriving from the base, stay harmless.
//
// Thread rule: Init records the calling thread as the sound thread. Once the
// system is initialised, every operation called from another thread writes
// "NAME called from wrong thread, expecting 0x.., i'm in 0x.." to the log
// and returns its failure value at once, changing nothing. Before Init (and
// after a failed one) every thread passes. The operations that run on any
// thread say so. Reference counts of sounds change atomically.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class fioFILE;

namespace snd {

class BUFFER;
class SYSTEM;

// System flag bits.
enum : uint32_t {
    SYSTEM_INITIALISED = 0x1,
    SYSTEM_EAX = 0x4,
    SYSTEM_MUTED = 0x8,
    SYSTEM_VOLUMES_CHANGED = 0x10,
    SYSTEM_REFUSE_QUIET = 0x20,   // set by the cinematics: quiet categories are refused
    SYSTEM_MEMORY_PASS = 0x40,    // the event-data residency needs a pass
    SYSTEM_DATA_REGISTERED = 0x80,
};

// Sound flag bits (the base's helpers use these; the kit's sound the rest).
enum : uint32_t {
    BUFFER_REAL = 0x1,
    BUFFER_PLAYING = 0x2,
    BUFFER_PAUSED = 0x4,
    BUFFER_FINISHED = 0x8,
    BUFFER_3D = 0x10,
    BUFFER_LOOPING = 0x20,
    BUFFER_VOICE_OVER = 0x40,
    BUFFER_VIRTUAL = 0x80,
    BUFFER_DELAYED = 0x100,
    BUFFER_PLAY_REQUESTED = 0x200,
    BUFFER_STREAMED = 0x400,
    BUFFER_PREPARED = 0x800,
    BUFFER_NO_VELOCITY = 0x1000,      // user property "nvel": param00 gets no velocity
    BUFFER_KEY_OFF_STOP = 0x2000,     // "slp" 1: a stop first sends a key-off, the release plays
    BUFFER_KEY_OFF_END = 0x4000,      // "slp" 2: a stop sends a key-off and stops the event
    BUFFER_LOW_PRIORITY = 0x8000,     // "prior" 0
    BUFFER_HIGH_PRIORITY = 0x10000,   // "prior" 1: never virtualised by audibility
    BUFFER_REVERB_OCCLUDED = 0x20000,
    BUFFER_HEAD_RELATIVE = 0x40000,
    BUFFER_NO_FAIL = 0x80000,   // "nfail": the quiet-category refusal does not apply
};

// The kit's speaker modes that matter here: above stereo is wider output.
enum : int32_t { SPEAKER_MODE_STEREO = 2 };

// A start (kind 0) or stop (kind 1) notification of a sound.
struct NOTIFICATION {
    int32_t kind = 0;
    BUFFER* sound = nullptr;
    char soundDefName[260] = {};
    int32_t length = 0;   // ms, start notifications only
};
using NOTIFY_CALLBACK = void (*)(const NOTIFICATION* notification, void* user);

// The play parameters of GetBuffer.
struct PLAY_PARAMS {
    struct LISTENER {
        NOTIFY_CALLBACK callback = nullptr;
        void* user = nullptr;
    };
    float position[3] = {0.0f, 0.0f, 0.0f};
    int32_t timeOffset = 0;   // ms; used when above 0
    int32_t blocking = 0;     // 0: the event's data is fetched without blocking
    LISTENER listeners[2];
    int32_t listenerCount = 0;
    // Non-zero: a sound of an in-memory bank that is not autoloaded is
    // refused, no prepared sound is reused, a 3D sound is not held back.
    int32_t mustBeResident = 0;
};

// What GetInfo answers about a sound id.
struct SOUND_INFO {
    dsSTRID id;
    bool is3D = true;      // true also when the kit cannot tell
    int32_t length = 0;    // ms; -1 for an endless event
    float volume = 0.0f;   // the event's volume property
};

// A listener's placement (SetListener).
struct LISTENER {
    int32_t index = 0;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float forward[3] = {0.0f, 0.0f, 1.0f};
    float up[3] = {0.0f, 1.0f, 0.0f};
};

// The start-up settings of Init: the first word is not read; HRTF quality
// 0 none, 1 light, 2 full.
struct INIT_SETTINGS {
    uint32_t reserved = 0;
    int32_t hrtfQuality = 0;
};

// A named volume and pitch control that categories combine.
struct VOLUME_CONTROL {
    dsSTRID id;
    float volume = 1.0f;
    float pitch = 0.0f;   // octaves
    float scale = 1.0f;   // "sound_category_volumes": the configured gain
};

// An iterator over a table of the system. The caller owns an iterator an
// operation returns and deletes it.
class ITERATOR_IMPL {
public:
    ITERATOR_IMPL() = default;
    ITERATOR_IMPL(const ITERATOR_IMPL&) = delete;
    ITERATOR_IMPL& operator=(const ITERATOR_IMPL&) = delete;

    // Advances; at the end it stays there. True.
    virtual bool Next() = 0;
    virtual bool IsEnd() const = 0;
    // The current element's sound info (and, with a vector, its banks).
    virtual bool GetInfo(SOUND_INFO* info, dsVECTOR<dsSTRING>* banks) = 0;
    virtual dsSTRID GetId() const = 0;
    // A new iterator at the same place; null when out of memory.
    virtual ITERATOR_IMPL* Clone() const = 0;
    // The current sound; null when the table holds none.
    virtual BUFFER* Get() const = 0;
    virtual ~ITERATOR_IMPL() = default;
};

// One playing (or playable) sound. The caller of SYSTEM::GetBuffer holds one
// reference and gives it back with SYSTEM::DropBuffer.
class BUFFER {
public:
    BUFFER() = default;
    BUFFER(const BUFFER&) = delete;
    BUFFER& operator=(const BUFFER&) = delete;

    // Start (or arm the start delay).
    virtual void Play() {}
    virtual void Pause(bool) {}
    virtual void Stop(bool) {}
    virtual bool Set3DPanLevel(float) { return false; }
    virtual bool KeyOff() { return false; }
    virtual bool SetRPCParameter(const char*, float) { return false; }
    // The event's 3D minimum distance; -1 when unknown. Any thread.
    virtual float GetMinDistance() { return -1.0f; }
    virtual bool IsStarving() { return false; }   // any thread
    virtual bool IsLoaded() { return true; }      // any thread
    virtual int32_t GetTime() { return 1; }       // length in ms
    virtual int32_t GetCurTime() { return 1; }    // position in ms
    virtual float GetVolume() { return 0.0f; }
    virtual float GetPitch() { return 0.0f; }
    virtual void SetVolume(float) {}
    virtual void SetPitch(float) {}
    virtual bool SetOcclusion(float, float) { return false; }
    virtual int GetOcclusion(float* direct, float* reverb);
    virtual void SetPosVel(const float*, const float*) {}
    virtual void GetPosVel(float*, float*) {}
    // The start-delay countdown by the frame time (seconds).
    virtual void Update(float frameTime);
    virtual ~BUFFER() = default;
    // Releases the kit event.
    virtual void Term() {}

    // The start-delay helpers of the base.
    void SetStartDelay(int32_t milliseconds) { m_startDelay = float(milliseconds) * 0.001f; }
    // Play's first step: arms the delay (a reference and a place in the
    // system's delayed list) when one is set; for a sound already delayed,
    // clears the delayed mark (the delayed start is being carried out).
    void BeginDelay();
    // Disarms a pending delay.
    void CancelDelay();
    // The countdown; when it runs out the sound plays.
    void UpdateDelay(float frameTime);
    // Waits, 1 ms at a time, until loaded; then once pauses and plays the
    // sound, waits again and marks it pre-started (prepared), so that the
    // next Play only resumes it.
    void Prestart();
    void AddBufferRef() { m_refCount.fetch_add(1, std::memory_order_acq_rel); }
    void ReleaseBufferRef() { m_refCount.fetch_sub(1, std::memory_order_acq_rel); }

    uint32_t GetFlags() const { return m_flags; }
    bool TestFlags(uint32_t bits) const { return (m_flags & bits) != 0; }
    dsSTRID GetId() const { return m_id; }
    dsSTRID GetCategory() const { return m_category; }
    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }
    float GetRemainingDelay() const { return m_remainingDelay; }

protected:
    uint32_t m_flags = 0;
    dsSTRID m_id;
    dsSTRID m_category;
    float m_startDelay = 0.0f;
    float m_remainingDelay = 0.0f;
    std::atomic<int32_t> m_refCount{0};
};

class SYSTEM {
public:
    SYSTEM() = default;
    SYSTEM(const SYSTEM&) = delete;
    SYSTEM& operator=(const SYSTEM&) = delete;
    virtual ~SYSTEM() = default;

    virtual bool Init(INIT_SETTINGS) { return false; }
    virtual void Term() {}
    virtual bool Mute(bool) { return true; }
    virtual void StopAll() {}
    // The per-frame update with the frame time in seconds.
    virtual bool Update(float) { return true; }
    // A new sound for the id; null when the id is unknown or refused.
    virtual BUFFER* GetBuffer(dsSTRID, const PLAY_PARAMS*) { return nullptr; }
    virtual void ActivateEffect(dsSTRID, bool) {}               // any thread
    virtual void SetEffectControl(dsSTRID, dsSTRID, float) {}   // any thread
    // A data file by name (inside the sound folder or its localisation
    // folder) read into memory; the ".psbin" file into the packed data file.
    virtual bool RegisterData(const char*, fioFILE*) { return false; }
    virtual void RegisterLevelSounds(const char*) {}
    // A wave bank read into memory and pre-loaded; resident banks survive
    // UnloadAllData.
    virtual bool RegisterWavebank(const char*, fioFILE*, uint8_t) { return false; }
    // Told of the new level's name; true (any thread).
    virtual bool QueryData(const char*) { return true; }
    virtual bool UnregisterWavebank(const char*) { return false; }
    // Appends the names of the files held in memory (any thread).
    virtual void CollectDataNames(dsVECTOR<dsSTRING>*) {}
    // Loads (blocking or not) or frees the event data of an autoload bank.
    virtual bool LoadWavebankEvents(const char*, bool) { return false; }
    virtual void FreeWavebankEvents(const char*) {}
    // Opens the streams of streamed banks ahead.
    virtual void PrepareWavebanks() {}
    virtual void EnableEAX(bool) {}
    virtual void SetPreset(const char*) {}
    virtual dsSTRING GetPreset() { return dsSTRING(); }        // any thread
    virtual void EnableDsp(dsSTRID, bool) {}                   // any thread
    virtual void SetDspParam(dsSTRID, const char*, float) {}   // any thread
    // A listener's placement; false for an index at or past the listener
    // count (nothing is written then).
    virtual bool SetListener(LISTENER) { return false; }
    virtual bool GetListener(int32_t, float*, float*, float*, float*) { return false; }
    // The sound info of an id; with a vector, the names of its banks.
    virtual bool GetInfo(dsSTRID, SOUND_INFO*, dsVECTOR<dsSTRING>*) { return false; }
    // Iterators (the caller deletes them): over the playing sounds (null
    // when nothing plays; any thread), over the sound infos from the first,
    // and at one sound's info (null when unknown).
    virtual ITERATOR_IMPL* GetPlayingIter() { return nullptr; }
    virtual ITERATOR_IMPL* GetInfoIter() { return nullptr; }
    virtual ITERATOR_IMPL* FindInfoIter(dsSTRID) { return nullptr; }
    // Deletes the sound; null is ignored.
    virtual void DropBuffer(BUFFER* sound);
    virtual bool UpdateListenersCount(int32_t) { return false; }
    // The kit's speaker mode (0 raw, 1 mono, 2 stereo, 3 quad, 4 surround,
    // 5 5.1, 6 7.1, 7 prologic); stereo in the base.
    virtual int32_t GetSpeakerMode() const { return SPEAKER_MODE_STEREO; }

    // The base's helpers.
    // The preload list: sounds made ahead of their play under an owner tag
    // (the cinematics use "cinematic"), which GetBuffer hands out first.
    // PreloadBuffer keeps the first entry of the event that has not
    // finished; a finished one is dropped (its reference released) and,
    // like a missing one, replaced by a new sound from GetBuffer with the
    // request's no-reuse flag (mustBeResident) set. With out, the sound
    // gains a reference for the caller. False when GetBuffer makes none.
    bool PreloadBuffer(dsSTRID eventId, PLAY_PARAMS* request, dsSTRID owner, BUFFER** out);
    // The first entry of the event; with take, it leaves the list. A
    // finished one answers null and loses the entry's reference; otherwise
    // the sound carries the entry's reference.
    BUFFER* TakePreloaded(dsSTRID eventId, bool take);
    // Stops at once, releases and removes every entry of the owner tag.
    void ReleasePreloaded(dsSTRID owner);
    int32_t GetPreloadedCount() const { return m_preloaded.Count(); }
    void SetListenersCount(int32_t n);
    int32_t GetListenersCount() const { return m_listenerCount; }
    // The category table (named volume controls); unknown ids change
    // nothing and read 0. A set that changes the stored value (a NaN on
    // either side counts as a change) raises SYSTEM_VOLUMES_CHANGED.
    void AddVolumeControl(dsSTRID id, float volume, float pitch);
    // The index of the first entry with the id; -1 when there is none.
    int32_t FindCategory(dsSTRID id) const;
    void SetCategoryVolume(dsSTRID id, float volume);
    void SetCategoryPitch(dsSTRID id, float pitch);
    float GetCategoryVolume(dsSTRID id) const;
    float GetControlPitch(dsSTRID id) const;
    // Sets the volume of every control whose name begins with the prefix.
    void SetControlsWithPrefix(const char* prefix, float volume);
    // The control of the id; null when there is none.
    const VOLUME_CONTROL* GetControl(dsSTRID id) const;
    // The delayed list (BUFFER::BeginDelay adds, the countdown removes).
    void AddDelayed(BUFFER* sound) { m_delayed.Push(sound); }
    void RemoveDelayed(BUFFER* sound);
    int32_t GetDelayedCount() const { return m_delayed.Count(); }
    // The countdown of every delayed sound (a copy of the list: a sound
    // that starts leaves it).
    void UpdateDelayed(float frameTime);

    uint32_t GetFlags() const { return m_flags; }
    bool TestFlags(uint32_t bits) const { return (m_flags & bits) != 0; }
    // Sets or clears flag bits (the cinematics set SYSTEM_REFUSE_QUIET).
    void SetFlags(uint32_t bits, bool on) { m_flags = on ? (m_flags | bits) : (m_flags & ~bits); }

protected:
    struct PRELOADED {
        BUFFER* sound;
        dsSTRID owner;
    };
    uint32_t m_flags = 0;
    dsVECTOR<VOLUME_CONTROL> m_volumeControls;
    dsVECTOR<BUFFER*> m_delayed;
    dsVECTOR<PRELOADED> m_preloaded;
    int32_t m_listenerCount = 1;

private:
    VOLUME_CONTROL* FindControl(dsSTRID id);
};

// The sound system; null when there is none.
SYSTEM* GetSystem();
void SetSystem(SYSTEM* system);

// The thread rule (the sound thread is recorded by SetSoundThread,
// snd_tables.h): false, after writing the log line naming the operation,
// when the system is initialised and the caller is another thread.
bool ThreadAllowed(const SYSTEM* system, const char* operation);

}   // namespace snd
