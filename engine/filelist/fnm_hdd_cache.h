// The hard-disk cache manager: local copies of large data files.
//
// At start-up the manager reads a list of wildcard searches for its platform
// (the array "search_list" of the section "PC" in "hdd_cache_mng.ps", or a
// default text built into the program, which has no "PC" section and so
// searches nothing), finds every matching file, and compares each with the
// record of copies kept in "fileList.ps" in the cache directory: a file
// whose name and last-write time match a record has an up-to-date copy;
// every other file needs copying, and a stale copy is deleted. Other
// subsystems (the sound system) then ask GetCachedPath for the path of an
// up-to-date copy. In a search path "<sound_path>" and "<sound_locale>"
// stand for the sound folder texts (filelist/fnm_sound_paths.h).
//
// Copy jobs (fnmHDD_COPY) move a file through a 64 KiB buffer into the
// cache directory, stamp it with its source's time and record it in the
// file list. CopyPending runs them all and saves the file list.
//
// Main thread only: Start and Scan finish before GetCachedPath is asked.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_file.h"

// One record of "fileList.ps": the name and the last-write time of the
// source when it was copied.
struct fnmHDD_FILE_ENTRY {
    dsSTRING fileName;
    int32_t low = 0;
    int32_t high = 0;
};

struct fnmHDD_RECORD {
    uint32_t timeLow = 0;   // source's last-write time (100 ns since 1601)
    uint32_t timeHigh = 0;
    dsSTRING fileName;   // lower case
    dsSTRING sourcePath;
    int32_t size = 0;      // bytes
    dsSTRING cachedPath;   // cache directory, '\', file name; built on first use
    int32_t kind = 0;      // fnmHDD_KIND_*
    uint8_t copied = 0;
    uint64_t confirmTime = 0;   // milliseconds of the system timer
};

constexpr int32_t fnmHDD_KIND_OTHER = 0;
constexpr int32_t fnmHDD_KIND_PACKAGE = 1;
constexpr int32_t fnmHDD_KIND_INITIAL_PACKAGE = 3;
constexpr int32_t fnmHDD_KIND_WAVEBANK = 4;

class fnmHDD_CACHE {
public:
    enum : uint32_t {
        FLAG_STARTED = 0x1,
        FLAG_NEEDS_COPY = 0x2,
        FLAG_COPYING = 0x4,
        FLAG_SCANNED = 0x8,
    };

    // Clears the flags, keeps root and cache directory, loads the file list
    // of the cache directory, scans, and marks the manager started. True.
    bool Start(const char* root, const char* cacheDir);
    // Once per manager: builds the job list (see above).
    void Scan();
    // The cached path of an up-to-date copy of name (compared byte-wise
    // with the lower-case names found); empty when there is none.
    dsSTRING GetCachedPath(const char* name);
    // Copies every record that needs it (FLAG_COPYING meanwhile), then saves
    // the file list. False when a copy failed (the others still run).
    bool CopyPending();

    // Reads the array "fileList" of "fileList.ps" in dir into list (appends).
    static void LoadFileList(const char* dir, dsVECTOR<fnmHDD_FILE_ENTRY>& list);
    // Writes list to "fileList.ps" in dir; false when the file cannot be
    // written.
    static bool SaveFileList(const char* dir, const dsVECTOR<fnmHDD_FILE_ENTRY>& list);
    // The entry named name (exact) gets the time; a missing name is appended.
    static void SetFileTime(dsVECTOR<fnmHDD_FILE_ENTRY>& list, const dsSTRING& name, int32_t low, int32_t high);

    bool IsBusy() const { return (m_flags & (FLAG_NEEDS_COPY | FLAG_COPYING)) != 0; }
    // Percent of the bytes to copy that are copied while busy; 100 otherwise.
    int GetProgress() const;
    uint32_t GetFlags() const { return m_flags; }
    int32_t GetBytesToCopy() const { return m_bytesToCopy; }
    int32_t GetBytesCopied() const { return m_bytesCopied; }
    const dsVECTOR<fnmHDD_RECORD>& GetJobs() const { return m_jobs; }
    dsVECTOR<fnmHDD_FILE_ENTRY>& GetFileList() { return m_fileList; }
    const dsSTRING& GetCacheDir() const { return m_cacheDir; }

    // The built-in search list text (no "PC" section).
    static const char* DefaultSearchText();

private:
    uint32_t m_flags = 0;
    dsSTRING m_root;
    dsSTRING m_cacheDir;
    int32_t m_bytesCopied = 0;
    int32_t m_bytesToCopy = 0;
    dsVECTOR<fnmHDD_RECORD> m_jobs;   // sorted by file name
    dsVECTOR<fnmHDD_FILE_ENTRY> m_fileList;
};

// The process-wide manager.
fnmHDD_CACHE& fnmGetHddCache();

// One copy job: source and destination opened for overlapped transfer.
class fnmHDD_COPY {
public:
    static constexpr int32_t BUFFER_SIZE = 65536;

    explicit fnmHDD_COPY(fnmHDD_RECORD& record) : m_record(record) {}
    ~fnmHDD_COPY();   // closes what an unfinished job holds
    fnmHDD_COPY(const fnmHDD_COPY&) = delete;
    fnmHDD_COPY& operator=(const fnmHDD_COPY&) = delete;

    // Opens the source for reading and starts replacing the cached path
    // (cacheDir, '\', name; os/os_file.h): the copy goes to a temporary
    // beside it. False when either fails.
    bool Open(const dsSTRING& cacheDir);
    // Moves every byte of the source through the buffer; adds them to
    // *copied. False on a failed or short transfer.
    bool Transfer(int32_t* copied);
    // Closes the source, sizes the copy and puts it in the cached path's
    // place, stamps it with the source's time and records name and time in
    // list. False, the old copy whole and nothing recorded, when the copy
    // cannot take its place. A job destroyed unfinished leaves the old copy
    // whole too.
    bool Finish(dsVECTOR<fnmHDD_FILE_ENTRY>& list);

    bool IsOpened() const { return m_opened; }
    bool IsFinished() const { return m_finished; }

private:
    void CloseAll();

    fnmHDD_RECORD& m_record;
    osFILE_HANDLE m_source = nullptr;
    osREPLACEMENT m_replacement = nullptr;
    osFILE_HANDLE m_destination = nullptr;   // the replacement's temporary
    osOVERLAPPED_REQUEST m_requests[2] = {};
    uint8_t* m_buffer = nullptr;
    bool m_opened = false;
    bool m_finished = false;
};
