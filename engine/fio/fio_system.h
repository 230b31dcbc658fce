// The file system: data files opened by directory, name and extension, and
// its cache of whole files and package blocks.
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
// Memory records are name-sorted, case-insensitive; a record either borrows
// its caller's bytes (AddRecord with a data pointer) or owns a copy of a
// file's content (AddRecord, AddPackedRecord, AddRecordFromDisk with a
// file), held in one allocation with its name. Package blocks
// (fio_system_block.h) are directories of items with their data, kept sorted
// by name; two blocks of one name are both kept. LoadFile reads a whole file
// into memory by the same search order as Open; the buffers it makes belong
// to the cache until FreeLoaded or ClearCache.
//
// Files from packages and memory records are read-only: the write and append
// bits of the mode are dropped for them, so their bytes are never changed.
//
// Every operation holds the file-system lock (recursive), so any thread may
// open files and add records and blocks; the directory cache takes the same
// lock. The file objects that Open returns belong to the caller
// (fioCloseFile) and take no lock. A file read from a package or record
// borrows its bytes, and so does what LoadFile hands out for a record that is
// not packed: remove or replace the package or record only after they are
// no longer read. Block items handed out live until ClearCache.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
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

// Class-mask bit of a record and flag of a block (AddBlock) that a level
// brought: RemoveFlagged drops them all when the next level's data comes.
constexpr uint32_t fioCACHE_LEVEL_SCOPED = 0x1;

class fioSOURCE;
class fioCACHE_BLOCK;
struct fioCACHE_ITEM;
class apDEFRAG_POOL;

// A whole file held in memory. The name is a heap allocation owned by the
// record; for a record that owns its data, the same allocation holds the
// data behind the name's terminator. Otherwise the data belongs to whoever
// added the record.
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
    // Why directory\name.extension on disk (the path Open tries first) does
    // not open for reading, for messages: ENOENT when nothing is there,
    // EISDIR for a folder, osERROR_NOT_REGULAR (os/os_file.h) for a FIFO,
    // device or socket, ENAMETOOLONG for a name too long, else the system's
    // refusal (EACCES, ...); 0 when it opens. `path` (when given) receives
    // the path tried, with '/' between its parts (for messages).
    static int DiskOpenError(const char* directory, const char* name, const char* extension, dsSTRING* path);
    // Where Open(directory, name, extension) would read from, asking in its
    // order (the disk first in load-from-disk mode, then the sources, the
    // records, the disk): fioPLACE_DISK, fioPLACE_STORED (a source's entry
    // or a memory record, whether or not a disk file is there too), or
    // fioPLACE_NONE. The disk file is the one Open takes, the directory
    // cache's where the plain path has none; for fioPLACE_DISK `diskPath`
    // (when given) receives its path with '/' between its parts, else it is
    // emptied. Nothing is opened but the disk file's test: an entry or
    // record is taken as it is listed (one too damaged to open still
    // answers fioPLACE_STORED).
    enum PLACE { fioPLACE_NONE, fioPLACE_DISK, fioPLACE_STORED };
    PLACE OpenPlace(const char* directory, const char* name, const char* extension, dsSTRING* diskPath = nullptr);

    // Takes ownership of the source (null is ignored).
    void AddSource(fioSOURCE* source);
    // Removes the memory record of that name (case-insensitive; borrowed
    // data is not freed, owned data is) and deletes every source whose name equals it exactly.
    void RemoveSource(const char* name);
    // Adds a record that borrows data (the name is copied), keeping the
    // records sorted by name (case-insensitive). A record of an equal name is
    // replaced (borrowed data is not freed, owned data is). The data must
    // stay valid until the record is removed.
    void AddRecord(const char* name, const void* data, int32_t size, uint32_t classMask, bool packed);
    // Hands a block from the engine heap to the file system; it is freed by
    // RemoveBuffer or Clear (and at exit).
    void AdoptBlock(void* block);
    // Frees a block handed over by AdoptBlock; false (nothing freed) for
    // any other pointer.
    bool RemoveBuffer(void* block);
    // Removes every memory record (freeing what it owns) and deletes every
    // source whose group mask shares a bit with mask. The number removed.
    int32_t RemoveByMask(uint32_t mask);

    // --- The cache. Names are compared case-insensitively. The adding calls
    // read the file before they take the lock. Each answers the new record's
    // or block's index, or -1.

    // A record that owns a copy of the file's bytes from its position to its
    // end. An existing record of the name is removed first, with every source
    // of that name (RemoveSource). The packed form holds a packed record
    // (fioPACKED_RECORD_HEAD, then the zlib stream); the plain form is
    // handed out as it is. -1 when the file cannot be read whole.
    int32_t AddRecord(const char* name, fioFILE* file, uint32_t classMask);
    int32_t AddPackedRecord(const char* name, fioFILE* file, uint32_t classMask);
    // Opens the disk file at path for reading and adds its content with
    // AddRecord; -1 (nothing added) when it cannot be opened or read.
    int32_t AddRecordFromDisk(const char* name, const char* path, uint32_t classMask);
    // Reads a package block (fio_system_block.h) at the file's position;
    // flags fioBLOCK_IN_POOL puts its storage in the defragmenting pool.
    // Blocks of an equal name are all kept. -1 when the block is refused.
    int32_t AddBlock(const char* name, fioFILE* file, uint32_t flags);
    // Fills out with the items of the block named by the file-name part of
    // name (after its last '/', '\' or ':'; at most 259 characters), in item
    // order; empty when there is no such block.
    void ListBlockItems(const char* name, dsVECTOR<const fioCACHE_ITEM*>& out);
    // The block of that name (the first one found among equal names); null
    // when none.
    const fioCACHE_BLOCK* FindBlock(const char* name) const;

    // Loads the whole file source\name into memory: the disk when loading
    // from disk is on (ReadLoadFromDisk) or overridden, the sources, the
    // records, then the disk. A plain record's bytes are handed out without
    // a copy; every other load is a new buffer that the cache keeps until
    // FreeLoaded or ClearCache. A packed record must inflate to exactly its
    // unpacked size. False, with null data and size 0, when nothing has it.
    bool LoadFile(const char* source, const char* name, const void*& data, int32_t& size);
    // LoadFile of baseName, '.' and extension.
    bool LoadFileExt(const char* source, const char* baseName, const char* extension, const void*& data, int32_t& size);
    // Frees a buffer that LoadFile made; false (nothing freed) for any other
    // pointer, such as a plain record's bytes.
    bool FreeLoaded(const void* data);
    // Open of the path's folder part, its file name without the extension
    // and its extension.
    fioFILE* OpenPath(const char* path);
    // Refreshes the load-from-disk switch from the configuration value
    // "Debug.LoadFromDisk" (off without configuration or key).
    void ReadLoadFromDisk();
    bool GetLoadFromDisk() const { return m_loadFromDisk != 0; }

    // The cache statistics on the channel log (dbgChannelLog, the context
    // handed on): when there are records, channel "fio_cache/records" gets
    // "path, size", "%s, %i" per record and "TOTAL, %i"; channel
    // "fio_cache/blocks" the same for the blocks with their estimated size
    // (fioCACHE_BLOCK::GetStatsSize). Without records nothing is written.
    void DumpStats(void* logContext);
    // Frees every owned record, every loaded buffer, every block and the
    // pool; borrowed records are dropped without touching their data.
    void ClearCache();
    // Removes every record and source whose class mask (RemoveByMask) and
    // every block whose flags hold any bit of `flags` (fioCACHE_LEVEL_SCOPED:
    // what a level brought), as RemoveSource and ClearCache free them.
    // Items of a removed block must no longer be read. Answers the number
    // removed.
    int32_t RemoveFlagged(uint32_t flags);

    int32_t GetBlockCount() const { return m_cacheBlocks.Count(); }
    int32_t GetLoadedCount() const { return m_loaded.Count(); }

    // The lookups of steps of Open; each holds the lock.
    // The sources named after the directory's last component (the text
    // after its last '\', '/' or ':', trailing separators ignored, at most
    // its first 259 characters; compared case-insensitively) are searched by
    // the hash of name (see fioSOURCE::HashName and the fioOPEN_NAME_*
    // bits). With fioFLAG_ALIGNED in mode a packed entry reads an aligned
    // copy of its bytes (fioFILE_ARCHIVE).
    fioFILE* OpenFromSources(const char* directory, const char* name, uint32_t mode);
    // The record of that name (the directory is not part of a record's
    // name): a memory file over its bytes, or an inflating file over a
    // packed record. A packed record with a malformed head answers null.
    fioFILE* OpenFromRecords(const char* directory, const char* name, uint32_t mode);

    // Whether a record of that name is held: the registry of preloaded
    // files that lookups ask before the disk.
    bool HasRecord(const char* name) const { return name && FindRecord(name) >= 0; }
    int32_t GetRecordCount() const { return m_records.Count(); }
    int32_t GetSourceCount() const { return m_sources.Count(); }

    // Deletes every source, then ClearCache and the adopted blocks
    // (shut-down, tests).
    void Clear();

private:
    fioFILE* OpenFromDisk(const char* directory, const char* name, const char* extension, uint32_t mode);
    // The disk path OpenFromDisk opens into `path` (fioMAX_PATH): the plain
    // directory\name.extension, or where nothing or a folder is there the
    // directory cache's file of the name; false when there is none.
    static bool DiskPathOf(const char* directory, const char* name, const char* extension, char* path);
    // Whether a source named after the directory's last component lists
    // the name (OpenFromSources's search, nothing opened).
    bool HasSourceEntry(const char* directory, const char* name) const;
    // Index of the record of that name, or -(insertion point) - 1.
    int32_t FindRecord(const char* name) const;
    // The same over the blocks.
    int32_t FindBlockIndex(const char* name) const;
    // A new owned record of the file's remaining bytes, inserted in place of
    // any record of that name.
    int32_t AddOwnedRecord(const char* name, fioFILE* file, uint32_t classMask, bool packed);
    // Reads the whole file into a new buffer recorded in m_loaded; null when
    // it cannot be read whole. The file is closed and deleted.
    void* LoadWhole(fioFILE* file, int32_t& size);
    // The bytes of a record: its own for a plain one, a new recorded buffer
    // for a packed one (null when it does not inflate to its size).
    const void* LoadRecord(const fioMEM_RECORD& record, int32_t& size);

    dsVECTOR<fioMEM_RECORD> m_records;
    dsVECTOR<fioSOURCE*> m_sources;
    dsVECTOR<void*> m_adopted;
    dsVECTOR<fioCACHE_BLOCK*> m_cacheBlocks;
    dsVECTOR<void*> m_loaded;
    apDEFRAG_POOL* m_blockPool = nullptr;
    uint8_t m_loadFromDisk = 0;
};
