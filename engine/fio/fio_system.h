// The file system: data files opened by directory, name and extension.
//
// fioSYSTEM is the one process-wide object that answers Open with a file
// object from the first place that has the file: the disk when loading from
// disk is on, the registered file sources (fio_source.h: each named after
// the directory whose files it holds, such as the object library's
// packages), the memory records
// (whole files held in memory, possibly compressed), and finally the disk
// again. A file missing at its expected disk location is looked up in the
// directory cache (fio_dir_cache.h), which finds it anywhere below a
// registered root.
//
// Files from packages and memory records are read-only: the write and append
// bits of the mode are dropped for them, so their bytes are never changed.
//
// Every operation holds the file-system lock (recursive), so any thread may
// open files; the directory cache takes the same lock. The file objects that
// Open returns belong to the caller (fioCloseFile) and take no lock. A file
// read from a package or record borrows its bytes: remove the package or
// record only after its files are closed.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_file.h"

class osCRITICAL_SECTION;

// Mode bits above the file mode of fioFILE: the name is already the 32-bit
// package hash / the name is already lower case. With either, only the file
// sources are searched.
constexpr uint32_t fioOPEN_NAME_IS_HASH = 0x40000000;
constexpr uint32_t fioOPEN_NAME_IS_LOWER = 0x80000000;

// With fioOPEN_NAME_IS_HASH the name argument carries the hash in its
// pointer value; it is never read as text.
inline const char* fioHashAsName(uint32_t hash) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(hash)); }

// Head of a packed record's data, little-endian: u32 unpacked size, u32
// packed size, two reserved bytes; the zlib stream (with its zlib header) of
// the packed size follows.
constexpr int32_t fioPACKED_RECORD_HEAD = 10;

class fioSOURCE;

// A whole file held in memory. The name is a heap text owned by the record;
// the data belongs to whoever added the record.
struct fioMEM_RECORD {
    char* name;
    const void* data;
    int32_t size;
    uint32_t classMask;
    uint8_t packed;   // data is a packed record (fioPACKED_RECORD_HEAD, then a zlib stream)
};

// Answers a boolean configuration value by dotted name (false when there is
// no such key). The configuration installs it; without one every answer is
// "not found". It is called under the file-system lock.
typedef bool (*fioCONFIG_BOOL_QUERY)(const char* name, bool& value);
void fioSetConfigBoolQuery(fioCONFIG_BOOL_QUERY query);

// The load-from-disk override: while set, the disk is tried first, as with
// the configuration value "Debug.LoadFromDisk".
void fioSetLoadFromDiskOverride(bool on);

// The file-system lock (recursive). Held by every fioSYSTEM operation and
// every directory-cache operation.
osCRITICAL_SECTION& fioGetFileSystemLock();

class fioSYSTEM {
public:
    // The process-wide instance.
    static fioSYSTEM& Get();

    fioSYSTEM() = default;
    ~fioSYSTEM() { Clear(); }
    fioSYSTEM(const fioSYSTEM&) = delete;
    fioSYSTEM& operator=(const fioSYSTEM&) = delete;

    // Opens directory\name.extension (extension may be null or empty) for
    // reading (the read bit is added); null when no place has it. A name
    // and extension of fioMAX_PATH characters or more together answer null.
    // Without an extension the name is taken whole on disk (its own
    // extension is kept).
    fioFILE* Open(const char* directory, const char* name, const char* extension, uint32_t mode);

    // Takes ownership of the source (null is ignored).
    void AddSource(fioSOURCE* source);
    // Removes the memory record of that name (case-insensitive; its data is
    // not freed) and deletes every source whose name equals it exactly.
    void RemoveSource(const char* name);
    // Adds a record (the name is copied), keeping the records sorted by name
    // (case-insensitive). A record of an equal name is replaced (its data is
    // not freed). The data must stay valid until the record is removed.
    void AddRecord(const char* name, const void* data, int32_t size, uint32_t classMask, bool packed);
    // Hands a block from the engine heap to the file system; it is freed by
    // Clear (and at exit).
    void AdoptBlock(void* block);

    // The lookups of steps of Open; each holds the lock.
    // The source named after the directory's last component (the text after
    // its last '\', '/' or ':', trailing separators ignored; compared
    // case-insensitively) is searched by the hash of name (see
    // fioSOURCE::HashName and the fioOPEN_NAME_* bits).
    fioFILE* OpenFromSources(const char* directory, const char* name, uint32_t mode);
    // The record of that name (the directory is not part of a record's
    // name): a memory file over its bytes, or an inflating file over a
    // packed record. A packed record with a malformed head answers null.
    fioFILE* OpenFromRecords(const char* directory, const char* name, uint32_t mode);

    int32_t GetRecordCount() const { return m_records.Count(); }
    int32_t GetSourceCount() const { return m_sources.Count(); }

    // Deletes every source, record and adopted block (shut-down, tests).
    void Clear();

private:
    fioFILE* OpenFromDisk(const char* directory, const char* name, const char* extension, uint32_t mode);
    // Index of the record of that name, or -(insertion point) - 1.
    int32_t FindRecord(const char* name) const;

    dsVECTOR<fioMEM_RECORD> m_records;
    dsVECTOR<fioSOURCE*> m_sources;
    dsVECTOR<void*> m_blocks;
    uint8_t m_loadFromDisk = 0;
};
