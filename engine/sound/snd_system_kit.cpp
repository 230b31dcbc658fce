// The kit-backed sound system: start-up, frame update, shut-down, the
// playing list and its iterators.
#include "engine/sound/snd_system_kit.h"

#include <algorithm>

#include "engine/os/os_clock.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_log_output.h"
#include "engine/sound/snd_config.h"
#include "engine/sound/snd_tables.h"

namespace snd {

namespace {

// Voices of the kit (its software channels).
constexpr int kVoices = 96;
// The playing list is checked at most this often (ms).
constexpr uint64_t kValidatePeriod = 400;

uint64_t SystemClockMs()
{
    const int64_t frequency = osGetTickFrequency();
    // Multiplying first keeps the milliseconds: at 10,000,000 ticks a second, 25,000 ticks give 2
    // ms, where dividing first would give 0. Without a usable frequency the raw tick count is
    // returned.
    return frequency > 0 ? osGetTicks() * 1000 / uint64_t(frequency) : osGetTicks();
}

// Indexed by the speaker mode number, so the order is fixed: entry 2 must stay "STEREO" to agree
// with SPEAKER_MODE_STEREO.
const char* const kSpeakerModes[] = {
    "RAW", "MONO", "STEREO", "QUAD", "SURROUND", "5POINT1", "7POINT1", "PROLOGIC",
};

}   // namespace

SYSTEM_KIT::SYSTEM_KIT(OUTPUT output) : m_output(output), m_clock(SystemClockMs) {}

SYSTEM_KIT::~SYSTEM_KIT()
{
    // Term returns early for a system that is not initialised or on a wrong thread, so the loop
    // below must cope with a list that is still full.
    Term();
    // Sounds whose owners still hold them lose their system.
    while (m_playingHead) {
        BUFFER_KIT* sound = m_playingHead;
        // Unlink moves m_playingHead to the next sound, which is what lets this loop end.
        Unlink(sound);
        sound->m_event = nullptr;
        sound->m_system = nullptr;
    }
}

const char* SYSTEM_KIT::SpeakerModeName(int32_t mode)
{
    if (mode < 0 || mode >= int32_t(sizeof(kSpeakerModes) / sizeof(kSpeakerModes[0])))
        return "UNKNOWN";
    return kSpeakerModes[mode];
}

namespace {

void* KitAlloc(unsigned size, unsigned) { return dsMalloc(size); }

// A block whose contents the kit does not keep is freed and taken anew (none
// for size 0): nothing is copied.
void* KitRealloc(void* block, unsigned size, unsigned type)
{
    if (type & pltAUDIO_MEMORY_DISCARD) {
        dsFree(block);
        return size ? dsMalloc(size) : nullptr;
    }
    return dsRealloc(block, size);
}

void KitFree(void* block, unsigned) { dsFree(block); }

}   // namespace

const pltAUDIO_MEMORY_CALLBACKS& KitMemoryCallbacks()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the kit.
    static const pltAUDIO_MEMORY_CALLBACKS callbacks{KitAlloc, KitRealloc, KitFree};
    return callbacks;
}

// The kit's memory, every type of it, from the engine heap (no pool).
bool SYSTEM_KIT::PrepareInit()
{
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::PrepareInit"))
        return false;
    const pltAUDIO_RESULT r = pltAudioMemoryInitialize(nullptr, 0, &KitMemoryCallbacks(), pltAUDIO_MEMORY_ALL);
    if (r != pltAUDIO_OK) {
        osLogOutput("sound: the audio kit's memory: %s\n", pltAudioResultText(r));
        return false;
    }
    return true;
}

bool SYSTEM_KIT::Init(INIT_SETTINGS settings)
{
    // 1. The sound thread: the caller's. The rule holds once initialised.
    SetSoundThread(false);
    if (m_flags & SYSTEM_INITIALISED)
        return false;
    // 2 to 4.
    if (!PrepareInit())
        return false;
    // From here on, each failure must reset the event system before returning, so that a failed
    // Init leaves none behind.
    m_eventSystem = std::make_unique<pltAUDIO_EVENT_SYSTEM>();
    // 5.
    if (!InitEventSystem(settings)) {
        m_eventSystem.reset();
        return false;
    }
    // 6.
    CONFIG config;
    if (!ReadSoundConfig(config)) {
        // A file that is there but refused is a data error: on the error
        // output, as the game's other data errors; one that is nowhere is
        // said in the log.
        if (config.missing)
            osLogOutput("sound: %s\n", config.lastError.CStr());
        else
            osErrorOutput("%s\n", config.lastError.CStr());
        m_eventSystem.reset();
        return false;
    }
    m_minListenerSpeed = config.minListenerSpeed;
    m_maxListenerSpeed = config.maxListenerSpeed;
    // 7 to 11.
    LoadProjects(config);
    // The first failing step skips the rest, and all three share one clean-up.
    if (!InitCategories(config) || !LoadDspList(config) || !LoadEffects(config)) {
        // The sound infos go first because their entries point at wave banks; the event system
        // goes last, after the tables that refer to kit objects.
        m_infos.Clear();
        m_wavebanks.clear();
        m_projects.clear();
        m_eventSystem.reset();
        return false;
    }
    // No result is checked here, so presets cannot make Init fail.
    LoadPresets();
    // 12.
    m_flags |= SYSTEM_INITIALISED;
    SetSoundThread(true);
    return true;
}

bool SYSTEM_KIT::InitEventSystem(INIT_SETTINGS settings)
{
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::InitEventSystem"))
        return false;
    // The kit mixes HRTF itself where the device offers it; the choice is
    // kept as the flag the settings ask for.
    switch (settings.hrtfQuality) {
    case 0: m_initFlags = 0x200; break;
    case 1: m_initFlags = 0x400; break;
    case 2: m_initFlags = 0x800; break;
    default: m_initFlags = 0; break;
    }
    // The kit's output is stereo: the speaker mode it reports.
    m_speakerMode = SPEAKER_MODE_STEREO;
    pltAUDIO_SYSTEM* kit = m_eventSystem->GetSystemObject();
    // The file callbacks are set before the kit starts, so the start already has them in place.
    if (kit->SetFileSystem(m_files.Callbacks()) != pltAUDIO_OK)
        return false;
    const pltAUDIO_OUTPUT output = m_output == OUTPUT::LOOPBACK ? pltAUDIO_OUTPUT_LOOPBACK
                                   : m_output == OUTPUT::SILENT ? pltAUDIO_OUTPUT_SILENT
                                                                : pltAUDIO_OUTPUT_DEVICE;
    pltAUDIO_RESULT r = m_eventSystem->Init(kVoices, output);
    // Only a device output that cannot be created gets a second try; other errors, and a failure
    // of the loopback or silent output, go on to the check below.
    if (r == pltAUDIO_ERR_OUTPUT_CREATE && m_output == OUTPUT::DEVICE) {
        // No device: once more, on the silent output (stereo as well). The
        // device is not tried again.
        m_noDeviceReason = kit->OutputError();
        m_output = OUTPUT::SILENT;
        r = m_eventSystem->Init(kVoices, pltAUDIO_OUTPUT_SILENT);
    }
    if (r != pltAUDIO_OK) {
        osLogOutput("sound: the audio kit did not start: %s\n", pltAudioResultText(r));
        return false;
    }
    osLogOutput("Speaker mode = %s\n", SpeakerModeName(m_speakerMode));
    // The lookup's result is not checked, so a missing master category does not stop the start-up.
    // While the pointer is null, Mute answers false and StopAll skips the category.
    m_masterCategory = nullptr;
    m_eventSystem->GetCategory("master", &m_masterCategory);
    return true;
}

bool SYSTEM_KIT::Update(float frameTime)
{
    if (!(m_flags & SYSTEM_INITIALISED))
        return true;
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::Update"))
        return false;
    ApplyReverb();
    // The fades first: what they set reaches the kit in this frame.
    UpdateEffects();
    UpdateCategoryVolumes();
    UpdateMemory();
    UpdateVirtual();
    // Callbacks run before the kit's own update and before the playing list is checked for sounds
    // to delete.
    DeliverNotifications();
    m_eventSystem->Update();
    // Reset before the delayed sounds run, so a real start made by the countdown counts together
    // with those made until the next Update.
    m_realStartsThisFrame = 0;
    UpdateDelayed(frameTime);
    // Comes last because it can delete sounds, and no later step of the frame uses the list.
    ValidatePlaying();
    return true;
}

bool SYSTEM_KIT::Mute(bool mute)
{
    if (!(m_flags & SYSTEM_INITIALISED))
        return true;
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::Mute"))
        return false;
    // The flag follows the request even when the kit refuses it or there is no master category;
    // only the return value tells of that.
    SetFlags(SYSTEM_MUTED, mute);
    return m_masterCategory && m_masterCategory->SetMute(mute) == pltAUDIO_OK;
}

void SYSTEM_KIT::StopAll()
{
    if (!(m_flags & SYSTEM_INITIALISED) || !ThreadAllowed(this, "snd::SYSTEM_KIT::StopAll"))
        return;
    for (BUFFER_KIT* sound = m_playingHead; sound;) {
        // Read before Stop, so the walk goes on even if the sound leaves the list while stopping.
        BUFFER_KIT* next = sound->m_next;
        sound->Stop(true);
        sound = next;
    }
    m_eventSystem->Update();
    if (m_masterCategory)
        m_masterCategory->StopAllEvents();
    // The data goes last, after the single stops and the category-wide one, so that it is not
    // taken from under a playing event.
    UnloadAllData();
}

void SYSTEM_KIT::Term()
{
    if (!(m_flags & SYSTEM_INITIALISED) || !ThreadAllowed(this, "snd::SYSTEM_KIT::Term"))
        return;
    StopAll();
    for (BUFFER_KIT* sound = m_playingHead; sound;) {
        BUFFER_KIT* next = sound->m_next;
        // Only sounds that nobody holds are deleted. A held one stays linked, and its owner drops
        // it later or the destructor cuts its link to the system.
        if (sound->GetRefCount() <= 0)
            DropBuffer(sound);
        sound = next;
    }
    m_files.Clear();
    UnloadAllData();
    // What referred to the kit goes with it; sounds still held stay listed
    // without an event.
    for (BUFFER_KIT* sound = m_playingHead; sound; sound = sound->m_next)
        sound->m_event = nullptr;
    m_residency.clear();
    m_virtual.Clear();
    m_candidates.Clear();
    m_recentStarts.clear();
    m_infos.Clear();
    m_wavebanks.clear();
    m_projects.clear();
    m_categories.Clear();
    m_dsps.Clear();
    m_masterGroup = nullptr;
    m_musicGroup = nullptr;
    {
        // Effects may be activated and controlled from any thread, so this table is cleared under
        // its lock. The block ends the lock before the rest of the shut-down.
        dsLOCK_GUARD guard(&m_effectsLock);
        m_effects.clear();
    }
    m_volumeControls.Clear();
    m_presetName = dsSTRING();
    m_targetReverb = m_appliedReverb = pltAUDIO_REVERB{};
    m_loadedPresets.clear();
    m_loadedPresetNames.Clear();
    m_masterCategory = nullptr;
    m_eventSystem.reset();
    m_packedData.Close();
    m_packedData.FreeBuffer();
    m_packedBytes.clear();
    // The initialised bit is cleared only now, because StopAll and UnloadAllData do nothing
    // without it. Bits not named here, such as SYSTEM_REFUSE_QUIET, keep their value.
    m_flags &= ~(SYSTEM_INITIALISED | SYSTEM_MUTED | SYSTEM_MEMORY_PASS | SYSTEM_DATA_REGISTERED);
    SetSoundThread(false);
}

void SYSTEM_KIT::UnloadAllData()
{
    if (!(m_flags & SYSTEM_INITIALISED) || !ThreadAllowed(this, "snd::SYSTEM_KIT::UnloadAllData"))
        return;
    for (pltAUDIO_EVENT_PROJECT* project : m_projects) {
        // Every group, breadth first.
        GROUP_QUEUE queue;
        AppendSubgroups(project, queue);
        // The queue starts with the project's top groups, and each group taken out adds its own
        // subgroups at the end, so a whole level is freed before the next one. An empty queue
        // answers null and ends the loop.
        while (pltAUDIO_EVENT_GROUP* group = queue.Pop()) {
            group->FreeEventData(nullptr, true);
            AppendSubgroups(group, queue);
        }
    }
    // The names are copied first, because unregistering a bank while walking m_wavebanks could
    // invalidate the loop's iterator. Resident banks and banks not held in memory are passed over.
    std::vector<std::string> banks;
    for (const auto& [name, bank] : m_wavebanks)
        if (bank.inMemory && !bank.resident)
            banks.push_back(name);
    for (const std::string& name : banks)
        UnregisterWavebank(name.c_str());
}

pltAUDIO_SYSTEM* SYSTEM_KIT::GetKitSystem()
{
    // Also guards the dereference below, since m_eventSystem is empty before Init and after Term.
    if (!(m_flags & SYSTEM_INITIALISED))
        return nullptr;
    return m_eventSystem->GetSystemObject();
}

// ---- the playing list

void SYSTEM_KIT::Link(BUFFER_KIT* sound)
{
    // Appends at the tail, so the list runs from the oldest sound to the newest. In an empty list
    // the sound becomes both head and tail. It must not be linked already.
    sound->m_prev = m_playingTail;
    sound->m_next = nullptr;
    (m_playingTail ? m_playingTail->m_next : m_playingHead) = sound;
    m_playingTail = sound;
    sound->m_linked = true;
    ++m_playingCount;
}

void SYSTEM_KIT::Unlink(BUFFER_KIT* sound)
{
    // Without this test, unlinking a sound that is not listed would null the head and tail and
    // lower the count.
    if (!sound->m_linked)
        return;
    (sound->m_prev ? sound->m_prev->m_next : m_playingHead) = sound->m_next;
    (sound->m_next ? sound->m_next->m_prev : m_playingTail) = sound->m_prev;
    // The sound forgets its neighbours, so a walk has to read m_next before the sound can leave
    // the list.
    sound->m_prev = sound->m_next = nullptr;
    sound->m_linked = false;
    --m_playingCount;
}

BUFFER* SYSTEM_KIT::GetBuffer(dsSTRID id, const PLAY_PARAMS* params)
{
    if (!(m_flags & SYSTEM_INITIALISED) || !ThreadAllowed(this, "snd::SYSTEM_KIT::GetBuffer"))
        return nullptr;
    const PLAY_PARAMS defaults;
    if (!params)
        params = &defaults;
    if (!params->mustBeResident) {
        // The preload entry's reference passes to the caller, so none is added on this path.
        if (BUFFER* prepared = TakePreloaded(id, true)) {
            static const float kStill[3] = {0.0f, 0.0f, 0.0f};
            // A prepared sound was made with an earlier request, so this request's position and
            // listeners replace the old ones; the velocity starts at zero.
            prepared->SetPosVel(params->position, kStill);
            auto* sound = static_cast<BUFFER_KIT*>(prepared);
            // The listener arrays have two slots: a count of 5 becomes 2, and -1 becomes 0.
            sound->m_listenerCount = std::clamp(params->listenerCount, 0, 2);
            for (int i = 0; i < sound->m_listenerCount; ++i)
                sound->m_listeners[i] = params->listeners[i];
            return prepared;
        }
    }
    const int32_t index = FindInfo(id);
    if (index < 0)
        return nullptr;
    const WAVEBANK* bank = m_infos[index].bank;
    if (params->mustBeResident && bank && bank->inMemory && !bank->autoload)
        return nullptr;
    auto* sound = new BUFFER_KIT(this);
    // A false answer has two meanings. With BUFFER_VIRTUAL set the sound is kept and goes on the
    // virtual list; otherwise the start failed and the sound is deleted before it was ever linked.
    if (!sound->Init(index, params)) {
        if (!sound->TestFlags(BUFFER_VIRTUAL)) {
            delete sound;
            return nullptr;
        }
        AddVirtual(sound);
    }
    // This is the caller's reference. It is taken before the sound is listed, so ValidatePlaying
    // does not find it there unheld.
    sound->AddBufferRef();
    Link(sound);
    return sound;
}

void SYSTEM_KIT::DropBuffer(BUFFER* sound)
{
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::DropBuffer"))
        return;
    delete sound;
}

void SYSTEM_KIT::ValidatePlaying()
{
    const uint64_t now = Now();
    // The first call runs at once through m_validated. After a check at 1000 ms, a call at 1400 is
    // still skipped and one at 1401 runs.
    if (m_validated && now - m_lastValidate <= kValidatePeriod)
        return;
    m_validated = true;
    m_lastValidate = now;
    for (BUFFER_KIT* sound = m_playingHead; sound;) {
        // Read first, because DropBuffer below deletes the current sound.
        BUFFER_KIT* next = sound->m_next;
        unsigned state = 0;
        // A playing sound whose event no longer reports its state is stopped here. Virtual and
        // paused sounds, and those without an event, are not asked.
        if (sound->TestFlags(BUFFER_PLAYING) && !sound->TestFlags(BUFFER_VIRTUAL | BUFFER_PAUSED) && sound->m_event &&
            sound->m_event->GetState(&state) != pltAUDIO_OK)
            sound->Stop(true);
        // The flags are read afresh, so a sound that Stop has just finished can go in the same
        // pass. One that is still held stays until its count reaches 0.
        if (sound->GetRefCount() <= 0 && !sound->TestFlags(BUFFER_PLAYING) && sound->TestFlags(BUFFER_FINISHED))
            DropBuffer(sound);
        sound = next;
    }
}

ITERATOR_IMPL* SYSTEM_KIT::GetPlayingIter()
{
    return m_playingHead ? new PLAYING_ITERATOR_IMPL(m_playingHead) : nullptr;
}

ITERATOR_IMPL* SYSTEM_KIT::GetInfoIter()
{
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::GetInfoIter"))
        return nullptr;
    // On an empty table, index 0 is already the end, so the caller gets an iterator rather than
    // null.
    return new INFO_ITERATOR_IMPL(this, 0);
}

ITERATOR_IMPL* SYSTEM_KIT::FindInfoIter(dsSTRID id)
{
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::FindInfoIter"))
        return nullptr;
    const int32_t index = FindInfo(id);
    return index < 0 ? nullptr : new INFO_ITERATOR_IMPL(this, index);
}

// ---- iterators

bool INFO_ITERATOR_IMPL::Next()
{
    if (!IsEnd())
        ++m_index;
    return true;
}

// Compared with the table's present size on each call, so an iterator kept across Term reports the
// end once the table is cleared.
bool INFO_ITERATOR_IMPL::IsEnd() const { return m_index < 0 || m_index >= m_system->GetInfoTable().Count(); }

bool INFO_ITERATOR_IMPL::GetInfo(SOUND_INFO* info, dsVECTOR<dsSTRING>* banks)
{
    // ThreadAllowed passes every thread while the system is not initialised, so that flag needs
    // its own test.
    if (!m_system->TestFlags(SYSTEM_INITIALISED) || !ThreadAllowed(m_system, "snd::INFO_ITERATOR_IMPL::GetInfo") ||
        IsEnd())
        return false;
    return m_system->GetInfo(m_system->GetInfoTable()[m_index].id, info, banks);
}

dsSTRID INFO_ITERATOR_IMPL::GetId() const { return IsEnd() ? dsSTRID() : m_system->GetInfoTable()[m_index].id; }

ITERATOR_IMPL* INFO_ITERATOR_IMPL::Clone() const { return new INFO_ITERATOR_IMPL(m_system, m_index); }

bool PLAYING_ITERATOR_IMPL::Next()
{
    // The node is a sound of the live list, not a copy, so it must still exist when the iterator
    // advances. Null marks the end.
    if (m_node)
        m_node = m_node->NextPlaying();
    return true;
}

// The clone starts at the same node and then advances independently.
ITERATOR_IMPL* PLAYING_ITERATOR_IMPL::Clone() const { return new PLAYING_ITERATOR_IMPL(m_node); }

}   // namespace snd
