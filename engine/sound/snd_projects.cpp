// The kit-backed sound system's event projects, sound info table, wave banks
// and data files held in memory.
#include <strings.h>

#include "engine/fio/fio_file.h"
#include "engine/os/os_log_output.h"
#include "engine/sound/snd_config.h"
#include "engine/sound/snd_system_kit.h"
#include "engine/sound/snd_tables.h"

namespace snd {

namespace {

// Wave-bank descriptions an event's information has room for.
constexpr size_t kMaxBanks = 32;

// The extension is given without its dot and compared without regard to case. Only the text after
// the last dot counts: "a.b.PSBIN" matches "psbin", and a name with no dot matches nothing.
bool NameHasExtension(const char* name, const char* extension)
{
    const char* dot = strrchr(name, '.');
    return dot && strcasecmp(dot + 1, extension) == 0;
}

// The whole of an open file; false for one whose size cannot be had or
// exceeds what a sound file may have, or a short read.
bool ReadOpenFile(fioFILE& file, const char* name, std::vector<uint8_t>* out)
{
    // Counts from where the file stands, not from its start: a 400-byte file standing at 100 gives
    // 300 bytes.
    const int32_t size = file.GetSize() - file.GetPosition();
    if (size < 0 || size > KIT_FILES::MAX_FILE) {
        osLogOutput("sound: %s: %s\n", name,
                    size < 0 ? "its size cannot be read" : "larger than the 256 MB a sound file may have");
        return false;
    }
    out->resize(size_t(size));
    // An empty file is a success with no bytes, and no read is tried for it. A short read clears
    // the buffer so that no caller can keep half a file.
    if (size > 0 && file.ReadLarge(out->data(), size, 1) != size) {
        osLogOutput("sound: %s: fewer bytes than its size could be read\n", name);
        out->clear();
        return false;
    }
    return true;
}

}   // namespace

// Loads the configured projects, then walks their groups and enters one INFO for each event that
// names exactly one wave bank. A project that fails to load is logged and left out; the others
// still load. The bank records and the info table made here are what FindInfo, GetInfo and the
// wave-bank calls work from.
void SYSTEM_KIT::LoadProjects(const CONFIG& config)
{
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::LoadProjects"))
        return;
    m_infos.Clear();
    for (const CONFIG::PROJECT& entry : config.projects) {
        pltAUDIO_EVENT_PROJECT* project = nullptr;
        if (m_eventSystem->Load(entry.name.CStr(), &project) == pltAUDIO_OK)
            m_projects.push_back(project);
        else
            osLogOutput("sound: %s\n", m_eventSystem->LastError().c_str());
    }
    for (pltAUDIO_EVENT_PROJECT* project : m_projects) {
        GROUP_QUEUE queue;
        AppendSubgroups(project, queue);
        // Each group taken from the queue first adds its own subgroups, so nested groups are
        // reached at any depth and the loop ends when none are left.
        while (pltAUDIO_EVENT_GROUP* group = queue.Pop()) {
            AppendSubgroups(group, queue);
            int events = 0;
            group->GetNumEvents(&events);
            for (int i = 0; i < events; ++i) {
                pltAUDIO_EVENT* event = nullptr;
                if (group->GetEventByIndex(i, pltAUDIO_EVENT_INFOONLY, &event) != pltAUDIO_OK)
                    continue;
                std::string name;
                int length = 0;
                // A bank not there yet (registered later) leaves the length
                // for GetInfo to read.
                if (event->GetInfo(&length, nullptr, &name) != pltAUDIO_OK &&
                    event->GetInfo(nullptr, nullptr, &name) != pltAUDIO_OK)
                    continue;
                std::vector<std::string> banks;
                // An event with no bank or with two gets no entry, so FindInfo answers -1 for it
                // and GetInfo returns false.
                if (event->GetWaveBankNames(&banks) != pltAUDIO_OK || banks.size() != 1 || banks.size() > kMaxBanks)
                    continue;
                // Makes the bank's record at its first mention. The INFO keeps this pointer into
                // m_wavebanks, so a record must not be removed or moved while the table refers to
                // it.
                WAVEBANK* bank = GetWavebank(banks[0].c_str(), false);
                if (!bank)
                    continue;
                bank->inMemory = !m_eventSystem->BankStreamed(*project, banks[0]);
                INFO info;
                info.id = dsSTRID(name.c_str());
                info.bank = bank;
                // The group and the index within it are how later calls fetch the event again; no
                // event pointer is kept.
                info.eventIndex = i;
                info.group = group;
                info.length = length;
                m_infos.Push(info);
            }
        }
    }
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::LoadPSBin"))
        return;
    // Needs the inMemory marks set in the loop above. It gathers ids rather than table positions,
    // so the sort that follows does not spoil its lists.
    CollectWavebanksInfo(config);
    // Positions in m_infos are settled from here on. The residency records use them as keys, so
    // reordering the table later would tie those records to other events.
    SortInfoTable(m_infos);
    // The projects are loaded: their files are no longer needed in memory.
    m_files.RemoveExtensions("sprj", "psbin");
}

// Marks the autoload banks and gives each the ids of its events, which LoadWavebankEvents and
// FreeWavebankEvents go through. A bank must be both in memory and matched by the first autoload
// entry, so a streamed bank is not marked here.
void SYSTEM_KIT::CollectWavebanksInfo(const CONFIG& config)
{
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::CollectWavebanksInfo"))
        return;
    for (auto& [name, bank] : m_wavebanks)
        if (bank.inMemory && IsAutoloadBank(config.autoloadBanks[0], name.c_str()))
            bank.autoload = true;
    // Runs after the marking pass, since only events of banks already marked are listed.
    for (const INFO& info : m_infos)
        if (info.bank && info.bank->autoload)
            info.bank->eventIds.Push(info.id);
    for (auto& entry : m_wavebanks)
        entry.second.eventIds.ShrinkToFit();
}

// With lookupOnly an unknown name gives null; without it an empty record is made and returned.
// Null also comes back for a null name or a thread that is not allowed, whichever mode is asked
// for.
WAVEBANK* SYSTEM_KIT::GetWavebank(const char* name, bool lookupOnly)
{
    if (!name || !ThreadAllowed(this, "snd::SYSTEM_KIT::GetWavebank"))
        return nullptr;
    auto it = m_wavebanks.find(name);
    if (it != m_wavebanks.end())
        return &it->second;
    if (lookupOnly)
        return nullptr;
    WAVEBANK& bank = m_wavebanks[name];
    bank.name = name;
    return &bank;
}

// Gives the position in m_infos, or -1. A call from a thread that is not allowed also gets -1, the
// same answer as for an unknown id.
int32_t SYSTEM_KIT::FindInfo(dsSTRID id) const
{
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::implFind"))
        return -1;
    return implFind(m_infos, id);
}

// Takes the bytes from the open file, or from the sound folders when file is null. A "psbin" goes
// to the single packed-data slot; other names go to m_files, where a name already held is refused.
bool SYSTEM_KIT::RegisterData(const char* name, fioFILE* file)
{
    if (!name || !ThreadAllowed(this, "snd::SYSTEM_KIT::RegisterData"))
        return false;
    m_flags |= SYSTEM_DATA_REGISTERED;
    const bool packed = NameHasExtension(name, "psbin");
    if (!packed && m_files.Has(name))
        return false;
    // One packed file at a time: a second would replace m_packedBytes while m_packedData is still
    // open on them.
    if (packed && m_packedData.GetSize() > 0)
        return false;
    std::vector<uint8_t> bytes;
    if (file ? !ReadOpenFile(*file, name, &bytes) : !m_files.ReadFromSoundFolders(name, &bytes))
        return false;
    if (!packed)
        return m_files.Add(name, std::move(bytes));
    // An empty packed file is refused, while an empty file of another kind is handed to m_files
    // above.
    if (bytes.empty())
        return false;
    // The bytes move into the member before the buffer is opened on them, so the memory outlives
    // this call.
    m_packedBytes = std::move(bytes);
    return m_packedData.OpenBuffer(m_packedBytes.data(), int32_t(m_packedBytes.size()), fioFLAG_READ);
}

void SYSTEM_KIT::RegisterLevelSounds(const char*) { ThreadAllowed(this, "snd::SYSTEM_KIT::RegisterLevelSounds"); }

bool SYSTEM_KIT::RegisterWavebank(const char* name, fioFILE* file, uint8_t resident)
{
    if (!name || !*name || !(m_flags & SYSTEM_INITIALISED) || !ThreadAllowed(this, "snd::SYSTEM_KIT::RegisterWavebank"))
        return false;
    const std::string fileName = std::string(name) + ".sbnk";
    std::vector<uint8_t> bytes;
    // A file already held is not read again. bytes then stays empty, and the Has test further down
    // returns before the empty buffer could be added in its place.
    if (!m_files.Has(fileName) &&
        (file ? !ReadOpenFile(*file, fileName.c_str(), &bytes) : !m_files.ReadFromSoundFolders(fileName, &bytes)))
        return false;
    WAVEBANK* bank = GetWavebank(name, false);
    // An in-memory bank that is not autoloaded is left out of the freeing in UpdateMemory, so its
    // event data stays once registered.
    bank->inMemory = true;
    bank->resident = resident != 0;
    if (bank->autoload || m_files.Has(fileName))
        return true;
    m_files.Add(fileName, std::move(bytes));
    // The bank is read and decoded now, from memory: a bank the kit refuses
    // is not kept, and what was registered before stays.
    const pltAUDIO_BANK* loaded = nullptr;
    if (m_eventSystem->NeedBank(name, false, true, &loaded) != pltAUDIO_OK) {
        osLogOutput("sound: %s\n", m_eventSystem->LastError().c_str());
        m_files.Remove(fileName);
        return false;
    }
    return true;
}

// The kit gives up its bank before the bytes are removed from m_files. The WAVEBANK record stays,
// because INFO entries point to it. The result tells whether a file was held under the name.
bool SYSTEM_KIT::UnregisterWavebank(const char* name)
{
    if (!name || !(m_flags & SYSTEM_INITIALISED) || !ThreadAllowed(this, "snd::SYSTEM_KIT::UnregisterWavebank"))
        return false;
    m_eventSystem->FreeBank(name);
    return m_files.Remove(std::string(name) + ".sbnk");
}

void SYSTEM_KIT::CollectDataNames(dsVECTOR<dsSTRING>* names)
{
    if (names)
        m_files.CollectNames(names);
}

// True means the bank is known and marked autoload, not that each event's data arrived: ids
// missing from the table and failed fetches are passed over.
bool SYSTEM_KIT::LoadWavebankEvents(const char* name, bool blocking)
{
    WAVEBANK* bank = GetWavebank(name, true);
    if (!bank || !bank->autoload)
        return false;
    for (dsSTRID id : bank->eventIds) {
        const int32_t index = FindInfo(id);
        if (index < 0)
            continue;
        const INFO& info = m_infos[index];
        pltAUDIO_EVENT* event = nullptr;
        // A fetched playback reads the event's data; it is given back at
        // once (the kit keeps the data, not the playback).
        if (info.group->GetEventByIndex(info.eventIndex, blocking ? pltAUDIO_EVENT_DEFAULT : pltAUDIO_EVENT_NONBLOCKING,
                                        &event) == pltAUDIO_OK)
            event->Stop(true);
    }
    return true;
}

// The counterpart of LoadWavebankEvents. The info-only fetch finds the event without asking for
// its data. The answer of FreeEventData is not looked at here, whereas UpdateMemory tries again
// when the kit is not ready.
void SYSTEM_KIT::FreeWavebankEvents(const char* name)
{
    WAVEBANK* bank = GetWavebank(name, true);
    if (!bank || !bank->autoload)
        return;
    for (dsSTRID id : bank->eventIds) {
        const int32_t index = FindInfo(id);
        if (index < 0)
            continue;
        const INFO& info = m_infos[index];
        pltAUDIO_EVENT* event = nullptr;
        if (info.group->GetEventByIndex(info.eventIndex, pltAUDIO_EVENT_INFOONLY, &event) == pltAUDIO_OK)
            info.group->FreeEventData(event, true);
    }
}

// Streams of a bank marked to be prepared would be opened ahead; nothing
// marks a bank, and the kit opens a stream when its sound starts.
void SYSTEM_KIT::PrepareWavebanks() { ThreadAllowed(this, "snd::SYSTEM_KIT::PrepareWavebanks"); }

// Fetches the event afresh and fills *result only once its length could be read, so a false return
// leaves *result and *banks as they were.
bool SYSTEM_KIT::GetInfo(dsSTRID id, SOUND_INFO* result, dsVECTOR<dsSTRING>* banks)
{
    if (!result || !ThreadAllowed(this, "snd::SYSTEM_KIT::GetInfo"))
        return false;
    const int32_t index = FindInfo(id);
    if (index < 0)
        return false;
    const INFO& info = m_infos[index];
    pltAUDIO_EVENT* event = nullptr;
    if (info.group->GetEventByIndex(info.eventIndex, pltAUDIO_EVENT_INFOONLY, &event) != pltAUDIO_OK)
        return false;
    // Asked of the kit again instead of taken from the table, whose length may date from before
    // the bank was there.
    int length = 0;
    if (event->GetInfo(&length, nullptr, nullptr) != pltAUDIO_OK)
        return false;
    result->id = info.id;
    result->length = length;
    // Set first so that a failed GetVolume, whose answer is not tested, leaves a defined value.
    result->volume = 0.0f;
    event->GetVolume(&result->volume);
    int mode = 0;
    // An event whose mode cannot be read counts as 3D, as does one with mode 3.
    result->is3D = event->GetPropertyByIndex(pltAUDIO_PROPERTY_MODE, &mode) != pltAUDIO_OK || mode == 3;
    if (banks) {
        banks->Clear();
        std::vector<std::string> names;
        // Names past the first kMaxBanks are dropped: of 40, the caller gets 32. If the names
        // cannot be read the list is left empty and the call still succeeds.
        if (event->GetWaveBankNames(&names) == pltAUDIO_OK)
            for (size_t i = 0; i < names.size() && i < kMaxBanks; ++i)
                banks->Push(dsSTRING(names[i].c_str()));
    }
    return true;
}

}   // namespace snd
