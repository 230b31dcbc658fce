// The sound system over the audio kit (platform/audio): snd::SYSTEM_KIT and
// its playing sound snd::BUFFER_KIT.
//
// Init brings the kit up (96 voices, the HRTF choice, the file callbacks of
// snd_kit_files.h), reads "sound_config.ps", loads the configured event
// projects ("NAME.sprj") and builds the sound info table: one entry per
// event that uses exactly one wave bank, sorted by sound id. Wave banks and
// data files registered by name are held in memory and served to the kit
// from there. The residency pass frees an event's data one second after its
// last sound went, checking at most every 300 ms. Update runs once a frame
// on the sound thread; Term shuts the kit down.
//
// Output: the default device, tried once and, when it does not open, the
// kit's silent output in its place (every sound still plays, unheard); or
// the kit's loopback device (the tests, the tools and a capture render it
// on request).
//
// Thread rule and failure values: snd_system.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/os/os_lock.h"
#include "engine/ps/ps_section.h"
#include "engine/sound/snd_effects.h"
#include "engine/sound/snd_kit_files.h"
#include "engine/sound/snd_system.h"

namespace snd {

struct CONFIG;
class BUFFER_KIT;

// A DSP type of the "dsp_list": its name (compared case-insensitively), the
// kit's type number and its parameters.
struct DSP_TYPE {
    struct PARAMETER {
        const char* name;
        int32_t index;
        float def;
        const char* text;
    };
    const char* name;
    int kitType;
    int32_t count;
    PARAMETER params[4];
};
// The type of a name; null when unknown.
const DSP_TYPE* FindDspType(const char* name);

// A wave bank the events use (keyed by name without extension).
struct WAVEBANK {
    dsSTRING name;
    bool inMemory = false;   // held in memory (not streamed), or registered
    bool resident = false;   // registered as resident: UnloadAllData keeps it
    bool autoload = false;   // in memory and named by the autoload list
    dsVECTOR<dsSTRID> eventIds;
    bool prepareMark = false;
    int32_t useCount = 0;
};

// One entry of the sound info table.
enum : uint32_t { INFO_VOICE_OVER = 0x1 };
struct INFO {
    uint32_t flags = 0;   // INFO_VOICE_OVER
    dsSTRID id;
    WAVEBANK* bank = nullptr;
    int32_t eventIndex = -1;
    pltAUDIO_EVENT_GROUP* group = nullptr;
    int32_t length = 0;   // ms; -1 endless
};

// What ComputeAudibility rates a sound with.
struct AUDIBILITY {
    int32_t length = 0;   // ms, the sound info's
    float audibility = 0.0f;
};

// The audio kit's memory callbacks over the engine heap, installed for every
// memory type by Init (PrepareInit).
const pltAUDIO_MEMORY_CALLBACKS& KitMemoryCallbacks();

class SYSTEM_KIT : public SYSTEM {
public:
    enum class OUTPUT { DEVICE, LOOPBACK, SILENT };
    // The kit's speaker modes as the log names them.

    explicit SYSTEM_KIT(OUTPUT output = OUTPUT::DEVICE);
    ~SYSTEM_KIT() override;

    bool Init(INIT_SETTINGS settings) override;
    void Term() override;
    bool Mute(bool mute) override;
    void StopAll() override;
    bool Update(float frameTime) override;
    BUFFER* GetBuffer(dsSTRID id, const PLAY_PARAMS* params) override;
    bool RegisterData(const char* name, fioFILE* file) override;
    void RegisterLevelSounds(const char* name) override;
    bool RegisterWavebank(const char* name, fioFILE* file, uint8_t resident) override;
    bool QueryData(const char*) override { return true; }
    bool UnregisterWavebank(const char* name) override;
    void CollectDataNames(dsVECTOR<dsSTRING>* names) override;
    bool LoadWavebankEvents(const char* name, bool blocking) override;
    void FreeWavebankEvents(const char* name) override;
    void PrepareWavebanks() override;
    bool GetInfo(dsSTRID id, SOUND_INFO* info, dsVECTOR<dsSTRING>* banks) override;
    // Reverb presets: the kit's named ones first, then the loaded ones.
    void EnableEAX(bool enable) override;
    void SetPreset(const char* name) override;
    dsSTRING GetPreset() override { return m_presetName; }
    // The record of a preset name (case-insensitive); null when unknown.
    const pltAUDIO_REVERB* FindPreset(const char* name);
    // The presets of a "fmod_presets" section, each key held to its range.
    void LoadPresetsSection(const psSECTION& presets);
    // Times the reverb was sent to the kit.
    int32_t GetReverbSets() const { return m_reverbSets; }

    // DSP chains of the "dsp_list": units by tag switched on or off and
    // tuned by parameter name (case-insensitive); any thread.
    void EnableDsp(dsSTRID tag, bool enable) override;
    void SetDspParam(dsSTRID tag, const char* name, float value) override;
    // The first unit of the tag's value of the parameter; false when none.
    bool GetDspParam(dsSTRID tag, const char* name, float* value) const;
    // The channel groups of the kit's master and music categories, kept by
    // Init (the music's null without a "music" category).
    pltAUDIO_CHANNEL_GROUP* GetMasterGroup() const { return m_masterGroup; }
    pltAUDIO_CHANNEL_GROUP* GetMusicGroup() const { return m_musicGroup; }

    // Timed effects (snd_effects.h); any thread. Unknown ids do nothing.
    void ActivateEffect(dsSTRID id, bool start) override;
    void SetEffectControl(dsSTRID id, dsSTRID control, float value) override;
    // The effect's flags (EFFECT_ACTIVE...); 0 when unknown.
    uint32_t GetEffectFlags(dsSTRID id);
    int32_t GetEffectCount() const { return int32_t(m_effects.size()); }

    // Listeners: the position, velocity (held to the configured speeds) and
    // orientation of each; the kit places every voice by its nearest one.
    bool SetListener(LISTENER listener) override;
    bool GetListener(int32_t index, float* position, float* velocity, float* forward, float* up) override;
    bool UpdateListenersCount(int32_t count) override;
    ITERATOR_IMPL* GetPlayingIter() override;
    ITERATOR_IMPL* GetInfoIter() override;
    ITERATOR_IMPL* FindInfoIter(dsSTRID id) override;
    void DropBuffer(BUFFER* sound) override;

    // Start-up, frame and shut-down pieces.
    bool InitEventSystem(INIT_SETTINGS settings);
    void UnloadAllData();
    // The kit's low-level system (what the UI's sound renderer and a movie's
    // sound track play through); null before Init.
    pltAUDIO_SYSTEM* GetKitSystem();
    pltAUDIO_EVENT_SYSTEM* GetEventSystem() { return m_eventSystem.get(); }
    // The kit init flag Init chose from the HRTF quality: 0x200 none, 0x400
    // light, 0x800 full, 0 for any other value.
    uint32_t GetInitFlags() const { return m_initFlags; }
    int32_t GetSpeakerMode() const override { return m_speakerMode; }
    bool IsLoopback() const { return m_output == OUTPUT::LOOPBACK; }
    // The output Init opened: SILENT when the default device did not open,
    // and then NoDeviceReason says why (empty otherwise).
    OUTPUT GetOutput() const { return m_output; }
    const std::string& NoDeviceReason() const { return m_noDeviceReason; }
    static const char* SpeakerModeName(int32_t mode);

    // Projects, banks and the info table.
    void LoadProjects(const CONFIG& config);
    void CollectWavebanksInfo(const CONFIG& config);
    // The bank's record; without lookupOnly a missing one is made.
    WAVEBANK* GetWavebank(const char* name, bool lookupOnly);
    // The table index of the id; -1 when unknown or refused.
    int32_t FindInfo(dsSTRID id) const;
    const dsVECTOR<INFO>& GetInfoTable() const { return m_infos; }
    int32_t GetProjectCount() const { return int32_t(m_projects.size()); }
    // The ".psbin" file held in memory.
    fioFILE_MEM& GetPackedData() { return m_packedData; }
    KIT_FILES& Files() { return m_files; }

    // Event-data residency.
    void MemMarkUsed(int32_t infoIndex);
    void MemMarkUnused(int32_t infoIndex);
    void UpdateMemory();
    // The users of an index's record; -1 when it has none.
    int32_t GetMemUsers(int32_t infoIndex) const;
    // The clock the residency reads (ms); tests step their own.
    using CLOCK = uint64_t (*)();
    void SetClock(CLOCK clock) { m_clock = clock; }

    // Categories: true when the named category's combined volume is below
    // 0.01, or no category has the name.
    bool IsCategoryMuted(const char* name);
    // A kit category's name id as InitCategories left it ("unknown" when
    // uncovered or not mirrored).
    static dsSTRID CategoryIdOf(const pltAUDIO_EVENT_CATEGORY* category);
    // The combined volume of a category last pushed to the kit; -1 unknown.
    float GetKitCategoryVolume(dsSTRID id) const;

    // Notifications: queued for a sound with listeners (which stays
    // referenced until delivery), delivered in order by Update.
    void QueueNotification(BUFFER_KIT* sound, int32_t kind, const char* name, int32_t length);
    void DeliverNotifications();
    int32_t GetQueuedNotifications();

    // Virtual voices. The audibility of a sound at the nearest listener: 1
    // within its minimum distance, else minimum distance / distance, lowered
    // by its occlusion.
    AUDIBILITY ComputeAudibility(BUFFER_KIT* sound);
    // True when the sound must start (or stay) virtual; countStarts holds it
    // to the per-frame start limit.
    bool ShouldVirtualize(BUFFER_KIT* sound, bool countStarts);
    int32_t GetVirtualCount() const { return m_virtual.Count(); }

    // Voices: real sounds now, of them streamed, real starts this frame.
    int32_t GetRealVoices() const { return m_realVoices; }
    int32_t GetRealStartsThisFrame() const { return m_realStartsThisFrame; }

    // The playing list.
    int32_t GetPlayingCount() const { return m_playingCount; }
    void ValidatePlaying();

protected:
    // The state bits of a kit event group (the kit's loading bit 0x2).
    virtual unsigned GroupState(pltAUDIO_EVENT_GROUP* group);

private:
    friend class BUFFER_KIT;
    struct USAGE {
        int32_t users = 0;
        uint64_t unusedSince = 0;   // ms
    };
    bool PrepareInit();
    // The kit's categories below "master" mirrored, grouped into the
    // configuration's volume controls; sounds of the voice-over categories
    // marked.
    bool InitCategories(CONFIG& config);
    // The DSP units of the "dsp_list", in the chains of their categories.
    bool LoadDspList(const CONFIG& config);
    // The effects of the "effects_list".
    bool LoadEffects(const CONFIG& config);
    TIMED_EFFECT* FindEffect(dsSTRID id);
    void ApplyControl(TIMED_EFFECT& effect, dsSTRID control, float value);
    void EnableEffectDsps(TIMED_EFFECT& effect, bool enable);
    void Deactivate(TIMED_EFFECT& effect);
    void LoadPresets();
    void ApplyReverb();
    void UpdateCategoryVolumes();
    struct CATEGORY {
        dsSTRID id;
        float volume = 1.0f;   // the combined volume last pushed
        pltAUDIO_EVENT_CATEGORY* category = nullptr;
        dsVECTOR<int32_t> controls;   // indices into the volume controls
    };
    struct DSP_RECORD {
        dsSTRID tag;
        const DSP_TYPE* type;
        pltAUDIO_DSP* dsp;   // the kit's
    };
    void UpdateEffects();
    void UpdateVirtual();
    void AddVirtual(BUFFER_KIT* sound);
    void RemoveVirtual(BUFFER_KIT* sound);
    void Link(BUFFER_KIT* sound);
    void Unlink(BUFFER_KIT* sound);
    uint64_t Now() const { return m_clock(); }

    OUTPUT m_output;
    std::string m_noDeviceReason;
    std::unique_ptr<pltAUDIO_EVENT_SYSTEM> m_eventSystem;
    pltAUDIO_EVENT_CATEGORY* m_masterCategory = nullptr;
    int32_t m_speakerMode = SPEAKER_MODE_STEREO;
    uint32_t m_initFlags = 0;
    std::vector<pltAUDIO_EVENT_PROJECT*> m_projects;
    dsVECTOR<CATEGORY> m_categories;   // record 0 is "master"
    dsVECTOR<DSP_RECORD> m_dsps;
    pltAUDIO_CHANNEL_GROUP* m_masterGroup = nullptr;
    pltAUDIO_CHANNEL_GROUP* m_musicGroup = nullptr;
    osCRITICAL_SECTION m_effectsLock;
    std::vector<std::unique_ptr<TIMED_EFFECT>> m_effects;
    osCRITICAL_SECTION m_notificationLock;
    dsVECTOR<NOTIFICATION> m_notifications;
    dsVECTOR<INFO> m_infos;
    BUFFER_KIT* m_playingHead = nullptr;
    BUFFER_KIT* m_playingTail = nullptr;
    int32_t m_playingCount = 0;
    int32_t m_realVoices = 0;
    int32_t m_realStreamedVoices = 0;
    int32_t m_realStartsThisFrame = 0;
    struct RECENT_START {
        uint64_t startedAt;   // ms
        float distance2;
    };
    float m_loudestAudibility = -2000000.0f;
    dsVECTOR<BUFFER_KIT*> m_virtual;
    dsVECTOR<BUFFER_KIT*> m_candidates;                         // loudest first
    std::unordered_map<int32_t, RECENT_START> m_recentStarts;   // by info index
    uint64_t m_virtualTimer = 0;
    bool m_virtualTimerStarted = false;
    std::unordered_map<int32_t, USAGE> m_residency;
    std::unordered_map<std::string, WAVEBANK> m_wavebanks;
    KIT_FILES m_files;
    std::vector<uint8_t> m_packedBytes;
    fioFILE_MEM m_packedData;   // over m_packedBytes
    dsSTRING m_presetName;
    pltAUDIO_REVERB m_targetReverb;   // "Off" at first
    pltAUDIO_REVERB m_appliedReverb;
    pltAUDIO_REVERB m_builtinPreset;   // FindPreset's answer for a kit preset
    std::vector<pltAUDIO_REVERB> m_loadedPresets;
    dsVECTOR<dsSTRING> m_loadedPresetNames;
    int32_t m_reverbSets = 0;
    std::vector<pltVEC3> m_listenerPositions = std::vector<pltVEC3>(1);
    float m_minListenerSpeed = 0.0f;
    float m_maxListenerSpeed = 0.0f;
    CLOCK m_clock;
    uint64_t m_memoryTimer = 0;
    bool m_memoryTimerStarted = false;
    uint64_t m_lastValidate = 0;
    bool m_validated = false;
};

// A sound of the kit-backed system.
class BUFFER_KIT : public BUFFER {
public:
    explicit BUFFER_KIT(SYSTEM_KIT* system) : m_system(system) {}
    ~BUFFER_KIT() override;

    // Binds the sound to the info and fetches its kit event; false when the
    // sound is refused or the event cannot be had.
    bool Init(int32_t infoIndex, const PLAY_PARAMS* params);
    // The flags and checks of the event's template; false when refused.
    bool OpenEventInfo(const INFO& info);
    // The playable event; false when the kit has none.
    bool AcquireEvent(const INFO& info, const PLAY_PARAMS* params);
    // The event's 3D position and velocity from the stored ones.
    void UpdatePosVel(pltAUDIO_EVENT* event);

    void Play() override;
    void Pause(bool pause) override;
    void Stop(bool immediate) override;
    bool Set3DPanLevel(float level) override;
    bool KeyOff() override;
    bool SetRPCParameter(const char* name, float value) override;
    float GetMinDistance() override;
    bool IsStarving() override;
    bool IsLoaded() override;
    int32_t GetTime() override;
    int32_t GetCurTime() override;
    float GetVolume() override;
    float GetPitch() override;
    void SetVolume(float volume) override;
    void SetPitch(float pitch) override;
    bool SetOcclusion(float direct, float reverb) override;
    int GetOcclusion(float* direct, float* reverb) override;
    void SetPosVel(const float* position, const float* velocity) override;
    void GetPosVel(float* position, float* velocity) override;
    void Update(float frameTime) override;
    void Term() override;

    pltAUDIO_EVENT* GetEvent() const { return m_event; }
    BUFFER_KIT* NextPlaying() const { return m_next; }
    // The audibility last computed; -1 before.
    float GetAudibility() const { return m_audibility; }
    // Turns a virtual sound real: a new kit event at its position.
    void UpdateVirtual();

private:
    friend class SYSTEM_KIT;
    static pltAUDIO_RESULT DefaultCallback(pltAUDIO_EVENT* event, int type, void* param1, void* param2, void* userData);
    static pltAUDIO_RESULT StartLoopStopCallback(pltAUDIO_EVENT* event, int type, void* param1, void* param2,
                                                 void* userData);
    void NotifyStop();
    void CopyListeners(const PLAY_PARAMS* params);
    // The event ended or was stolen: the sound is finished.
    void Finish();
    // The kit event goes, the sound plays on virtually.
    void GoVirtual();
    // The real voice and the event data are given back.
    void LoseVoice();

    SYSTEM_KIT* m_system;
    int32_t m_info = -1;
    pltAUDIO_EVENT* m_event = nullptr;
    pltAUDIO_EVENT_PARAMETER* m_param00 = nullptr;
    float m_minDistance = -1.0f;
    float m_audibility = -1.0f;
    float m_panLevel = 1.0f;
    bool m_hasPanLevel = false;
    uint64_t m_startTime = 0;     // ms: the last kit event or real voice
    std::string m_categoryName;   // the kit category's
    float m_position[3] = {0.0f, 0.0f, 0.0f};
    float m_velocity[3] = {0.0f, 0.0f, 0.0f};
    PLAY_PARAMS::LISTENER m_listeners[2];
    int32_t m_listenerCount = 0;
    bool m_memUsed = false;
    bool m_linked = false;
    BUFFER_KIT* m_prev = nullptr;
    BUFFER_KIT* m_next = nullptr;
};

// Walks the sound info table.
class INFO_ITERATOR_IMPL : public ITERATOR_IMPL {
public:
    INFO_ITERATOR_IMPL(SYSTEM_KIT* system, int32_t index) : m_system(system), m_index(index) {}
    bool Next() override;
    bool IsEnd() const override;
    bool GetInfo(SOUND_INFO* info, dsVECTOR<dsSTRING>* banks) override;
    dsSTRID GetId() const override;
    ITERATOR_IMPL* Clone() const override;
    BUFFER* Get() const override { return nullptr; }

private:
    SYSTEM_KIT* m_system;
    int32_t m_index;
};

// Walks the playing sounds.
class PLAYING_ITERATOR_IMPL : public ITERATOR_IMPL {
public:
    explicit PLAYING_ITERATOR_IMPL(BUFFER_KIT* node) : m_node(node) {}
    bool Next() override;
    bool IsEnd() const override { return m_node == nullptr; }
    bool GetInfo(SOUND_INFO*, dsVECTOR<dsSTRING>*) override { return false; }
    dsSTRID GetId() const override { return m_node ? m_node->GetId() : dsSTRID(); }
    ITERATOR_IMPL* Clone() const override;
    BUFFER* Get() const override { return m_node; }

private:
    BUFFER_KIT* m_node;
};

}   // namespace snd
