// The sound system's file access for the audio kit: the files held in
// memory (registered data and wave banks), the kit's file callbacks and the
// resolution of the kit's file names into paths.
//
// The kit reads every project, bank and stream through the callbacks of
// Callbacks(): a file whose lower-case name without folders is held in
// memory is served from there without touching the disk; any other is
// resolved (".sbnk" appended to a name without extension; the disk cache's
// copy; the sound folder; its localisation folder; the name unchanged) and
// read from disk. '\' and letter case in paths are the file layer's to map
// (engine/os/os_file.h). Disk reads share one 128 KB read-ahead buffer that
// belongs to at most one open file at a time.
//
// Threads: the kit's stream thread calls the callbacks beside the sound
// thread; the memory map, the read-ahead buffer and its owner are guarded by
// the sound file lock. Entries stay alive while a file opened on them is
// open, even when they are dropped meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_file.h"
#include "engine/os/os_lock.h"
#include "platform/audio/plt_audio.h"

namespace snd {

// The disk under the callbacks (a test counts reads through its own).
struct KIT_DISK {
    osFILE_HANDLE (*open)(const char* path) = nullptr;
    int32_t (*size)(osFILE_HANDLE file) = nullptr;   // -1 when unknown
    int32_t (*read)(osFILE_HANDLE file, void* buffer, int32_t bytes) = nullptr;
    bool (*seek)(osFILE_HANDLE file, int32_t position) = nullptr;
    void (*close)(osFILE_HANDLE file) = nullptr;
    bool (*exists)(const char* path) = nullptr;
};
// The engine's file layer.
KIT_DISK KitDiskOfTheFileLayer();

class KIT_FILES {
public:
    // Bytes of the shared read-ahead buffer.
    static constexpr int32_t READ_AHEAD = 131072;
    // The largest file read whole into memory.
    static constexpr int32_t MAX_FILE = 256 << 20;

    KIT_FILES();
    ~KIT_FILES();
    KIT_FILES(const KIT_FILES&) = delete;
    KIT_FILES& operator=(const KIT_FILES&) = delete;

    // The callbacks to give the kit (block alignment 2048); they reach this
    // object through the one active instance.
    pltAUDIO_FILE_CALLBACKS Callbacks();
    void SetDisk(const KIT_DISK& disk) { m_disk = disk; }
    const KIT_DISK& Disk() const { return m_disk; }

    // The memory map, keyed by the name as given (callers register lower
    // case). Add answers false, keeping the first, when the name is there.
    bool Add(const std::string& name, std::vector<uint8_t> bytes);
    bool Has(const std::string& name) const;
    bool Remove(const std::string& name);
    // Removes every entry whose extension (after the last '.') is one of
    // the two, compared without regard to case.
    void RemoveExtensions(const char* first, const char* second);
    void Clear();
    void CollectNames(dsVECTOR<dsSTRING>* names) const;

    // The path a kit file name resolves to (see above).
    std::string Resolve(const char* name) const;
    // Reads the file of that name found inside the sound folder, else its
    // localisation folder, whole; false (with a log line for a file whose
    // size cannot be read or that exceeds MAX_FILE) when neither opens.
    bool ReadFromSoundFolders(const std::string& name, std::vector<uint8_t>* out) const;

    // The key the callbacks look up: the lower-case name without folders.
    static std::string Key(const char* name);

    // Made the instance the callbacks reach (Callbacks does it too).
    void Activate();

private:
    struct DATA;
    struct HANDLE;
    struct CURSOR;
    static pltAUDIO_RESULT Open(const char* name, unsigned* size, void** handle, void** userData);
    static pltAUDIO_RESULT Close(void* handle, void* userData);
    static pltAUDIO_RESULT Read(void* handle, void* buffer, unsigned count, unsigned* bytesRead, void* userData);
    static pltAUDIO_RESULT Seek(void* handle, unsigned position, void* userData);
    bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) const;

    KIT_DISK m_disk;
    // Guards m_memory, the read-ahead buffer and the disk opens.
    mutable osCRITICAL_SECTION m_lock;
    std::unordered_map<std::string, std::shared_ptr<const DATA>> m_memory;
    std::unique_ptr<uint8_t[]> m_readAhead;
    HANDLE* m_owner = nullptr;   // the handle the buffer's bytes belong to
    int32_t m_readAheadStart = 0;
    int32_t m_readAheadLength = 0;
};

}   // namespace snd
