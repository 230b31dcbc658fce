/*
 * Opens and loads files from three places: the disk, sources matched by the last component of the
 * directory, and named records in memory. Open and LoadFile try the disk first when the
 * load-from-disk setting or its override is on, then sources, records and finally the disk.
 * Records and cache blocks sit in arrays sorted by name without case, which the binary searches
 * rely on. One process-wide lock guards these arrays, and methods holding it call others that take
 * it again, so it must allow nesting on one thread. Buffers made by LoadFile stay listed until
 * FreeLoaded or ClearCache frees them.
 */
#include "engine/fio/fio_system.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <zlib.h>

#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_inflate.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_source.h"
#include "engine/fio/fio_system_block.h"
#include "engine/fio/fnm_name.h"
#include "engine/os/ap_defrag_buf.h"
#include "engine/os/dbg_debug.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_lock.h"

namespace {

// Both settings are atomic because their setters store them without taking the file system lock.
std::atomic<fioCONFIG_BOOL_QUERY> gConfigQuery{nullptr};
std::atomic<uint8_t> gLoadFromDiskOverride{0};

bool IsSlash(char c) { return c == '\\' || c == '/'; }
bool IsSystemSep(char c) { return IsSlash(c) || c == ':'; }

// Whether name is exactly the n characters at text, ignoring ASCII case.
bool EqualsNoCase(const char* name, const char* text, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const char a = name[i], b = text[i];
        // A name shorter than n ends here, so nothing past its terminator is read.
        if (!a)
            return false;
        // Setting bit 0x20 folds letters: 'A' (0x41) and 'a' (0x61) match. The range test is
        // needed because '[' (0x5B) and '{' (0x7B) also differ in that bit alone, yet are not the
        // same character.
        if (a != b && !((a | 0x20) == (b | 0x20) && (a | 0x20) >= 'a' && (a | 0x20) <= 'z'))
            return false;
    }
    // The name must end here too: "objects" against the 3 characters "obj" fails.
    return name[n] == 0;
}

// Files from packages and records are read-only and never see the
// look-up bits.
uint32_t ReadOnlyMode(uint32_t mode)
{
    return (mode & ~(fioFLAG_WRITE | fioFLAG_APPEND | fioOPEN_NAME_IS_HASH | fioOPEN_NAME_IS_LOWER)) | fioFLAG_READ;
}

uint32_t ReadLe32(const unsigned char* p)
{
    // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not
    // shift into the sign of an int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// zlib's deflate never expands more than about 1032 to 1; a larger unpacked
// size than that is not believed.
constexpr uint64_t kMaxInflateRatio = 1032;

// The head of a packed record: false when the record is too short, its
// packed size passes its bytes or its unpacked size cannot come from them.
bool ReadPackedHead(const fioMEM_RECORD& record, int32_t& unpacked, int32_t& packed)
{
    if (!record.data || record.size < fioPACKED_RECORD_HEAD)
        return false;
    const unsigned char* head = static_cast<const unsigned char*>(record.data);
    uint32_t unpackedSize = ReadLe32(head);
    uint32_t packedSize = ReadLe32(head + 4);
    // The subtraction cannot go negative after the size test above. A packed size below the bytes
    // present is accepted, and the rest is ignored.
    if (unpackedSize > INT32_MAX || packedSize > static_cast<uint32_t>(record.size - fioPACKED_RECORD_HEAD))
        return false;
    // Worked in 64 bits because the product can pass 32. Ten packed bytes allow up to 10 * 1032 +
    // 64 = 10384 unpacked bytes, which bounds what a damaged head can make LoadRecord allocate.
    if (uint64_t(unpackedSize) > uint64_t(packedSize) * kMaxInflateRatio + 64)
        return false;
    unpacked = static_cast<int32_t>(unpackedSize);
    packed = static_cast<int32_t>(packedSize);
    return true;
}

// Inflates a whole zlib stream (with its zlib header) into exactly `size`
// bytes; false when it is damaged, ends early or holds more.
bool InflateExactly(const void* packed, int32_t packedSize, void* out, int32_t size)
{
    // Zeroed first because inflateInit reads the input and allocator fields of the stream.
    z_stream stream = {};
    stream.zalloc = fioZlibAlloc;
    stream.zfree = fioZlibFree;
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(packed));
    stream.avail_in = static_cast<uInt>(packedSize);
    stream.next_out = static_cast<Bytef*>(out);
    stream.avail_out = static_cast<uInt>(size);
    // All input and output space is given at once, so one call must reach Z_STREAM_END. A stream
    // holding more than size bytes runs out of room and returns another code; one holding fewer
    // ends well but fails the total_out test.
    int result = inflate(&stream, Z_FINISH);
    bool whole = result == Z_STREAM_END && stream.total_out == static_cast<uLong>(size);
    inflateEnd(&stream);
    return whole;
}

// The file-name part of a block name: after the last '/', '\' or ':'.
const char* BlockNamePart(const char* name)
{
    const char* part = name;
    for (const char* p = name; *p; ++p)
        if (IsSystemSep(*p))
            part = p + 1;
    return part;
}

// The directory's last component, trailing separators left out, cut at 259
// characters: the name of the sources that answer for it.
void LastComponent(const char* directory, const char*& component, size_t& length)
{
    // The outputs stay untouched for a null directory, so callers set them to an empty component
    // beforehand.
    if (!directory)
        return;
    size_t end = strlen(directory);
    while (end > 0 && IsSlash(directory[end - 1]))
        end--;
    // "data\obj\" gives "obj". A colon stops the scan but is not trimmed from the end, so "c:"
    // gives an empty component.
    size_t start = end;
    while (start > 0 && !IsSystemSep(directory[start - 1]))
        start--;
    component = directory + start;
    length = std::min(end - start, size_t(fioMAX_PATH - 1));
}

// Whether the path is a regular file that opens for reading (a FIFO is
// refused before it is opened, so trying does not act on what is there).
bool OpensForReading(const char* path)
{
    const uint32_t attributes = osGetFileAttributes(path);
    if (attributes == osATTR_INVALID || (attributes & osATTR_DIRECTORY))
        return false;
    const osFILE_HANDLE handle = osOpenFile(path, osFILE_READ);
    if (!handle)
        return false;
    osCloseFile(handle);
    return true;
}

constexpr size_t kMaxBlockName = 259;

// Splits a name (folders allowed) into the name without its extension and
// the extension, for the disk steps. Those cut a name's own extension before
// they add the one given, so a name with a further dot ("a.b.ps") is kept
// whole with no extension: it then opens as itself, not as "a.ps".
bool SplitForDisk(const char* name, char* base, char* extension)
{
    if (!fioGetExt(name, extension) || !fioCopyPath(base, name))
        return false;
    if (!extension[0])
        return true;
    // The extension comes without its dot, hence the extra 1: "dir/shot.ps" has 11 characters, and
    // the zero goes at 11 - 2 - 1 = 8, over the dot.
    base[strlen(base) - strlen(extension) - 1] = 0;
    // Only the file-name part is searched, so a dot in a folder name does not matter.
    if (strchr(fioFileNameStart(base), '.')) {
        fioCopyPath(base, name);
        extension[0] = 0;
    }
    return true;
}

}   // namespace

// With a null query ReadLoadFromDisk takes the setting as off; the override still counts.
void fioSetConfigBoolQuery(fioCONFIG_BOOL_QUERY query) { gConfigQuery.store(query); }

// The override is or-ed with the setting, so turning it off does not cancel a setting that is on.
void fioSetLoadFromDiskOverride(bool on) { gLoadFromDiskOverride.store(on ? 1 : 0); }

osCRITICAL_SECTION& fioGetFileSystemLock()
{
    // Built on first use, so code that runs before main can already take the lock.
    static osCRITICAL_SECTION lock;
    return lock;
}

fioSYSTEM& fioSYSTEM::Get()
{
    // The lock is made first so that it outlives the instance at exit.
    fioGetFileSystemLock();
    static fioSYSTEM instance;
    return instance;
}

fioFILE* fioSYSTEM::Open(const char* directory, const char* name, const char* extension, uint32_t mode)
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    // This comes before the null test because with fioOPEN_NAME_IS_HASH the pointer is a number,
    // and hash 0 looks like null. It must not reach the string functions below. Such requests go
    // to the sources alone, and the extension is not used.
    if (mode & (fioOPEN_NAME_IS_HASH | fioOPEN_NAME_IS_LOWER))
        return OpenFromSources(directory, name, mode);
    if (!name)
        return nullptr;

    // Sources and records are searched by this name with its extension but without the directory;
    // the disk steps get the separate parts.
    char fullName[fioMAX_PATH];
    bool hasExtension = extension && *extension;
    if (!fioMakeFileName(nullptr, name, hasExtension ? extension : nullptr, fullName, false))
        return nullptr;

    // Read again on each call, so a changed setting takes effect at the next open.
    ReadLoadFromDisk();
    // A miss here is not final: the stored places are still tried.
    if (m_loadFromDisk || gLoadFromDiskOverride.load())
        if (fioFILE* file = OpenFromDisk(directory, name, extension, mode))
            return file;
    if (fioFILE* file = OpenFromSources(directory, fullName, mode))
        return file;
    if (fioFILE* file = OpenFromRecords(directory, fullName, mode))
        return file;
    return OpenFromDisk(directory, name, extension, mode);
}

fioSYSTEM::PLACE fioSYSTEM::OpenPlace(const char* directory, const char* name, const char* extension,
                                      dsSTRING* diskPath)
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    if (diskPath)
        diskPath->Clear();
    char fullName[fioMAX_PATH];
    const bool hasExtension = extension && *extension;
    if (!name || !fioMakeFileName(nullptr, name, hasExtension ? extension : nullptr, fullName, false))
        return fioPLACE_NONE;
    char disk[fioMAX_PATH];
    // The disk is tried even when a stored entry may win, because its result decides both the
    // fallback place and whether the stores are searched at all.
    const bool onDisk = DiskPathOf(directory, name, extension, disk) && OpensForReading(disk);
    ReadLoadFromDisk();
    PLACE place = onDisk ? fioPLACE_DISK : fioPLACE_NONE;
    // With the disk-first switch on, a readable disk file settles the matter. Otherwise any record
    // or source entry wins over it, as in Open. Records and sources give the same answer, so the
    // order in which they are asked does not matter.
    if (!(onDisk && (m_loadFromDisk || gLoadFromDiskOverride.load())) &&
        (FindRecord(fullName) >= 0 || HasSourceEntry(directory, fullName)))
        place = fioPLACE_STORED;
    if (place == fioPLACE_DISK && diskPath)
        *diskPath = fioMessagePath(disk);
    return place;
}

// Finds why the joined disk path does not open, as an errno value, or 0 when it opens. The
// directory cache is not asked, so a file that DiskPathOf finds only there can still give ENOENT
// here.
int fioSYSTEM::DiskOpenError(const char* directory, const char* name, const char* extension, dsSTRING* path)
{
    const bool hasExtension = extension && *extension;
    char disk[fioMAX_PATH];
    if (!name || !fioMakeFileName(directory, name, hasExtension ? extension : nullptr, disk, hasExtension))
        return ENAMETOOLONG;
    // Set before the tests below, so that the caller can name the file whichever of them fails.
    if (path)
        *path = fioMessagePath(disk);
    const uint32_t attributes = osGetFileAttributes(disk);
    if (attributes == osATTR_INVALID)
        return ENOENT;
    if (attributes & osATTR_DIRECTORY)
        return EISDIR;
    // Only regular files open (a FIFO is refused before it is opened), so
    // trying does not act on what is there.
    errno = 0;
    const osFILE_HANDLE handle = osOpenFile(disk, osFILE_READ);
    // errno was cleared before the call, so a value here belongs to this open and is not left over
    // from an earlier one. EACCES stands in when the open fails without setting it.
    if (!handle)
        return errno ? errno : EACCES;
    osCloseFile(handle);
    return 0;
}

// On true, path holds the file to open. The joined path is tried first; when it is missing or
// names a directory, the directory cache gets to look for the file.
bool fioSYSTEM::DiskPathOf(const char* directory, const char* name, const char* extension, char* path)
{
    const bool hasExtension = extension && *extension;
    const char* ext = hasExtension ? extension : nullptr;
    if (!fioMakeFileName(directory, name, ext, path, hasExtension))
        return false;
    const uint32_t attributes = osGetFileAttributes(path);
    if (attributes == osATTR_INVALID || (attributes & osATTR_DIRECTORY))
        return fioDirCacheFindFile(directory ? directory : "", name, ext, path) != nullptr;
    return true;
}

fioFILE* fioSYSTEM::OpenFromDisk(const char* directory, const char* name, const char* extension, uint32_t mode)
{
    char path[fioMAX_PATH];
    if (!DiskPathOf(directory, name, extension, path))
        return nullptr;
    fioFILE_DISK* file = new fioFILE_DISK;
    // Read access is added and the look-up bits are dropped, but write and append bits pass
    // through, unlike for sources and records.
    if (!file->Open(path, (mode & ~(fioOPEN_NAME_IS_HASH | fioOPEN_NAME_IS_LOWER)) | fioFLAG_READ, -1)) {
        delete file;
        return nullptr;
    }
    return file;
}

fioFILE* fioSYSTEM::OpenFromSources(const char* directory, const char* name, uint32_t mode)
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    // A null name is accepted only together with the hash bit, where it means hash 0.
    if (m_sources.IsEmpty() || (!name && !(mode & fioOPEN_NAME_IS_HASH)))
        return nullptr;

    // Without a directory the component stays empty and matches only sources whose name is the
    // empty string. A source with a null name matches nothing.
    const char* component = "";
    size_t componentLength = 0;
    LastComponent(directory, component, componentLength);

    uint32_t hash;
    const char* entryName = nullptr;
    if (mode & fioOPEN_NAME_IS_HASH) {
        // The pointer's low 32 bits are the hash; it is never read through. entryName stays null,
        // so the source has no name to compare and takes its first entry with that hash.
        hash = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name));
    } else {
        // The lower-case bit is taken at its word: a name that still has capitals would get a
        // different hash and miss its entry.
        hash = fioSOURCE::HashName(name, (mode & fioOPEN_NAME_IS_LOWER) != 0);
        entryName = name;
    }
    uint32_t fileMode = ReadOnlyMode(mode);
    // Several sources may share a name. They are asked in array order, and one that lacks the
    // entry or cannot open it passes the request on to the next.
    for (fioSOURCE* source : m_sources) {
        const char* sourceName = source->GetName();
        if (sourceName && EqualsNoCase(sourceName, component, componentLength))
            if (fioFILE* file = source->Open(hash, entryName, fileMode))
                return file;
    }
    return nullptr;
}

// Picks sources as OpenFromSources does, but stops at Find and opens nothing. It takes no lock of
// its own, so the caller must hold it, as OpenPlace does.
bool fioSYSTEM::HasSourceEntry(const char* directory, const char* name) const
{
    const char* component = "";
    size_t componentLength = 0;
    LastComponent(directory, component, componentLength);
    const uint32_t hash = fioSOURCE::HashName(name, false);
    for (const fioSOURCE* source : m_sources) {
        const char* sourceName = source->GetName();
        if (sourceName && EqualsNoCase(sourceName, component, componentLength) && source->Find(hash, name) >= 0)
            return true;
    }
    return false;
}

// Records are keyed by name alone: one called "a.txt" answers for that name in whatever directory
// is asked for.
fioFILE* fioSYSTEM::OpenFromRecords(const char* /*directory*/, const char* name, uint32_t mode)
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    if (!name)
        return nullptr;
    int32_t at = FindRecord(name);
    if (at < 0)
        return nullptr;
    const fioMEM_RECORD& record = m_records[at];
    uint32_t fileMode = ReadOnlyMode(mode);
    if (!record.packed) {
        // The file reads the record's own bytes, so the record's memory must stay in place for as
        // long as the file is in use.
        fioFILE_MEM* file = new fioFILE_MEM;
        // The buffer is borrowed and the file read-only: it is never written.
        if (!file->OpenBuffer(const_cast<void*>(record.data), record.size, fileMode)) {
            delete file;
            return nullptr;
        }
        return file;
    }
    int32_t unpacked, packed;
    if (!ReadPackedHead(record, unpacked, packed))
        return nullptr;
    // The stream gets the bytes after the head and the unpacked size from it, so the content is
    // inflated through the file instead of being unpacked here.
    fioFILE_INFLATE* file = new fioFILE_INFLATE;
    if (!file->Open(static_cast<const unsigned char*>(record.data) + fioPACKED_RECORD_HEAD, packed, unpacked,
                    fileMode)) {
        delete file;
        return nullptr;
    }
    return file;
}

// Binary search, right only while the array is sorted by fioCompareNoCase. It takes no lock, so
// callers must hold it.
int32_t fioSYSTEM::FindRecord(const char* name) const
{
    int32_t low = 0, high = m_records.Count();
    while (low < high) {
        int32_t mid = low + (high - low) / 2;
        int c = fioCompareNoCase(m_records[mid].name, name);
        if (c == 0)
            return mid;
        if (c < 0)
            low = mid + 1;
        else
            high = mid;
    }
    // A miss returns the insert position in negative form. The 1 keeps position 0 apart from a hit
    // at index 0: position 0 gives -1 and position 2 gives -3, and callers get it back with -at -
    // 1.
    return -low - 1;
}

// The system takes over the source and deletes it in RemoveSource, RemoveByMask or Clear.
// Duplicates are not looked for, so a source must be added only once.
void fioSYSTEM::AddSource(fioSOURCE* source)
{
    if (!source)
        return;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    m_sources.Push(source);
}

// Removes the record of that name, matched without case, and every source whose name is equal with
// case.
void fioSYSTEM::RemoveSource(const char* name)
{
    if (!name)
        return;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    int32_t at = FindRecord(name);
    if (at >= 0) {
        // For a record from AddOwnedRecord this frees its data too, since both share one
        // allocation. Borrowed data is left alone.
        dsFree(m_records[at].name);
        m_records.Erase(at);
    }
    for (int32_t i = 0; i < m_sources.Count();) {
        const char* sourceName = m_sources[i]->GetName();
        if (sourceName && strcmp(sourceName, name) == 0) {
            delete m_sources[i];
            // The index stays put after an erase, because the next source has moved into this
            // place.
            m_sources.Erase(i);
        } else {
            i++;
        }
    }
}

// Keeps a copy of the name but only the pointer to the data, which the caller must keep alive or
// hand over with AdoptBlock.
void fioSYSTEM::AddRecord(const char* name, const void* data, int32_t size, uint32_t classMask, bool packed)
{
    if (!name || size < 0)
        return;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    int32_t at = FindRecord(name);
    if (at >= 0) {
        // Replaced in place: the names compare equal, so the sort order holds without moving
        // anything.
        fioMEM_RECORD& record = m_records[at];
        dsFree(record.name);
        record.name = dsStrDup(name);
        record.data = data;
        record.size = size;
        record.classMask = classMask;
        record.packed = packed ? 1 : 0;
        return;
    }
    fioMEM_RECORD record = {dsStrDup(name), data, size, classMask, static_cast<uint8_t>(packed ? 1 : 0)};
    m_records.Insert(-at - 1, record);
}

// Takes over memory that dsFree can release, such as a block that borrowed records point into.
// ClearCache leaves it alone; RemoveBuffer or Clear frees it.
void fioSYSTEM::AdoptBlock(void* block)
{
    if (!block)
        return;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    m_adopted.Push(block);
}

// Frees only blocks that were adopted, and returns false for others. Records that point into the
// block are not looked for, so they must be removed or replaced before they are used again.
bool fioSYSTEM::RemoveBuffer(void* block)
{
    if (!block)
        return false;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    const int32_t at = m_adopted.FindFrom(block);
    if (at < 0)
        return false;
    dsFree(block);
    m_adopted.Erase(at);
    return true;
}

// One shared bit is enough: mask 6 removes entries with class mask 2 or 4. A mask of 0 removes
// nothing, and entries with class mask 0 always stay.
int32_t fioSYSTEM::RemoveByMask(uint32_t mask)
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    int32_t removed = 0;
    for (int32_t i = 0; i < m_records.Count();) {
        if (m_records[i].classMask & mask) {
            dsFree(m_records[i].name);   // and the data an owned record holds
            m_records.Erase(i);
            ++removed;
        } else {
            ++i;
        }
    }
    for (int32_t i = 0; i < m_sources.Count();) {
        if (m_sources[i]->GetClassMask() & mask) {
            delete m_sources[i];
            m_sources.Erase(i);
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

void fioSYSTEM::Clear()
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    for (fioSOURCE* source : m_sources)
        delete source;
    m_sources.Destroy();
    ClearCache();
    // Adopted blocks go after the records that may point into them.
    for (void* block : m_adopted)
        dsFree(block);
    m_adopted.Destroy();
    m_loadFromDisk = 0;
}

// --- the cache -------------------------------------------------------------

void fioSYSTEM::ReadLoadFromDisk()
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    bool fromConfig = false;
    // A query that returns false counts as off, even if it wrote to fromConfig. So does having no
    // query.
    if (fioCONFIG_BOOL_QUERY query = gConfigQuery.load())
        if (!query("Debug.LoadFromDisk", fromConfig))
            fromConfig = false;
    m_loadFromDisk = fromConfig ? 1 : 0;
}

// Copies the bytes from the file's current position to its end into a new record. Returns the
// index, or -1 when an argument is null or the read fails; a failed read leaves the old record of
// that name in place.
int32_t fioSYSTEM::AddOwnedRecord(const char* name, fioFILE* file, uint32_t classMask, bool packed)
{
    if (!name || !file)
        return -1;
    // Name, terminator and the file's bytes in one allocation, read before
    // the lock is taken.
    size_t nameBytes = strlen(name) + 1;
    int32_t size = file->GetBytesLeft();
    // For "a.txt" and 10 bytes of data this is 6 + 10 = 16 bytes, with the data at offset 6. As
    // the name starts the block, freeing the name releases everything.
    char* block = static_cast<char*>(dsMalloc(nameBytes + size_t(size)));
    memcpy(block, name, nameBytes);
    if (size > 0 && (file->ReadLarge(block + nameBytes, size) != size || (file->GetFlags() & fioFLAG_READ_ERROR))) {
        dsFree(block);
        return -1;
    }

    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    // A record of the same name gives way to the new one. RemoveSource also deletes sources of
    // exactly that name, but only when such a record exists.
    if (FindRecord(name) >= 0)
        RemoveSource(name);
    int32_t at = FindRecord(name);
    if (at >= 0) {   // a source's removal cannot add a record; kept for safety
        dsFree(block);
        return at;
    }
    at = -at - 1;
    fioMEM_RECORD record = {block, block + nameBytes, size, classMask, static_cast<uint8_t>(packed ? 1 : 0)};
    m_records.Insert(at, record);
    // The index holds only until records are next added or removed, since both shift the array.
    return at;
}

// Unlike the overload that takes a pointer, this one copies the bytes, so the file may be closed
// afterwards.
int32_t fioSYSTEM::AddRecord(const char* name, fioFILE* file, uint32_t classMask)
{
    return AddOwnedRecord(name, file, classMask, false);
}

// The file must already hold the packed form with its head. Nothing is compressed or checked here;
// a bad head shows only when the record is opened or loaded.
int32_t fioSYSTEM::AddPackedRecord(const char* name, fioFILE* file, uint32_t classMask)
{
    return AddOwnedRecord(name, file, classMask, true);
}

int32_t fioSYSTEM::AddRecordFromDisk(const char* name, const char* path, uint32_t classMask)
{
    if (!name || !path)
        return -1;
    fioFILE_DISK file;
    if (!file.Open(path, fioFLAG_READ, -1))
        return -1;
    int32_t at = AddRecord(name, &file, classMask);
    file.Close();
    return at;
}

// Same search and same result form as FindRecord, over the blocks. Names may repeat here, so the
// hit is whichever equal block the halving meets first.
int32_t fioSYSTEM::FindBlockIndex(const char* name) const
{
    int32_t low = 0, high = m_cacheBlocks.Count();
    while (low < high) {
        int32_t mid = low + (high - low) / 2;
        int c = fioCompareNoCase(m_cacheBlocks[mid]->GetName(), name);
        if (c == 0)
            return mid;
        if (c < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return -low - 1;
}

int32_t fioSYSTEM::AddBlock(const char* name, fioFILE* file, uint32_t flags)
{
    if (!name || !file)
        return -1;
    apDEFRAG_POOL* pool = nullptr;
    if (flags & fioBLOCK_IN_POOL) {
        // The pool is made for the first block that asks for it and then shared until ClearCache
        // deletes it.
        dsLOCK_GUARD guard(&fioGetFileSystemLock());
        if (!m_blockPool)
            m_blockPool = fioCreateBlockPool();
        pool = m_blockPool;
    }
    // The pool is not locked of its own: its placement runs under the lock,
    // the heap read outside it.
    fioCACHE_BLOCK* block = nullptr;
    if (pool) {
        dsLOCK_GUARD guard(&fioGetFileSystemLock());
        block = fioCACHE_BLOCK::Read(name, file, flags, pool);
    } else {
        block = fioCACHE_BLOCK::Read(name, file, flags, nullptr);
    }
    if (!block)
        return -1;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    // Inserting at a hit keeps the array sorted, but does not make the new block the one found.
    // With two equal blocks alone, the search starts at index 2 / 2 = 1, which is the older one.
    int32_t at = FindBlockIndex(name);
    if (at < 0)
        at = -at - 1;
    m_cacheBlocks.Insert(at, block);   // an equal name: a second block before it
    return at;
}

// The same bits are tested against the class masks of records and sources and against the flags of
// blocks, so a bit passed here counts in all three. The result is the total removed.
int32_t fioSYSTEM::RemoveFlagged(uint32_t flags)
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    int32_t removed = RemoveByMask(flags);
    for (int32_t i = 0; i < m_cacheBlocks.Count();) {
        if (m_cacheBlocks[i]->GetFlags() & flags) {
            delete m_cacheBlocks[i];
            m_cacheBlocks.Erase(i);
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

// The block still belongs to the system, and the pointer is good only until RemoveFlagged or
// ClearCache deletes it.
const fioCACHE_BLOCK* fioSYSTEM::FindBlock(const char* name) const
{
    if (!name)
        return nullptr;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    int32_t at = FindBlockIndex(name);
    return at >= 0 ? m_cacheBlocks[at] : nullptr;
}

void fioSYSTEM::ListBlockItems(const char* name, dsVECTOR<const fioCACHE_ITEM*>& out)
{
    // Emptied before the tests, so a null or unknown name leaves no old items in out.
    out.Resize(0);
    if (!name)
        return;
    char part[kMaxBlockName + 1];
    // Folders are dropped before the search: "packs/level1" looks for the block "level1".
    const char* start = BlockNamePart(name);
    size_t length = std::min(strlen(start), kMaxBlockName);
    memcpy(part, start, length);
    part[length] = 0;
    // A name that ends in a separator has no file-name part and lists nothing.
    if (!part[0])
        return;
    const fioCACHE_BLOCK* block = FindBlock(part);
    if (!block)
        return;
    const fioCACHE_ITEM* items = block->GetItems();
    out.Reserve(block->GetItemCount());
    // These pointers lead into the block's own item array and end with the block.
    for (int32_t i = 0; i < block->GetItemCount(); ++i)
        out.Push(&items[i]);
}

// Takes over the file and closes it whether or not the read works. It adds to m_loaded without
// locking, so the caller must hold the lock.
void* fioSYSTEM::LoadWhole(fioFILE* file, int32_t& size)
{
    size = 0;
    int32_t bytes = file->GetBytesLeft();
    // One byte more, so that an empty file still gives a buffer.
    void* buffer = dsMalloc(size_t(bytes) + 1);
    // Settled before the file is closed, because it needs the file's flags. A short read or a read
    // error rejects the whole buffer.
    bool whole = bytes == 0 || (file->ReadLarge(buffer, bytes) == bytes && !(file->GetFlags() & fioFLAG_READ_ERROR));
    fioCloseFile(file);
    if (!whole) {
        dsFree(buffer);
        return nullptr;
    }
    m_loaded.Push(buffer);
    size = bytes;
    return buffer;
}

const void* fioSYSTEM::LoadRecord(const fioMEM_RECORD& record, int32_t& size)
{
    size = 0;
    if (!record.packed) {
        // Plain records are handed out without a copy. The pointer is not in m_loaded and is good
        // only while the record's memory stays.
        size = record.size;
        return record.data;
    }
    int32_t unpacked, packed;
    if (!ReadPackedHead(record, unpacked, packed))
        return nullptr;
    // Each load of a packed record makes a new buffer, with one byte more so that an unpacked size
    // of 0 still asks for memory; LoadFile takes null as not found.
    void* buffer = dsMalloc(size_t(unpacked) + 1);
    if (!InflateExactly(static_cast<const unsigned char*>(record.data) + fioPACKED_RECORD_HEAD, packed, buffer,
                        unpacked)) {
        dsFree(buffer);
        return nullptr;
    }
    m_loaded.Push(buffer);
    size = unpacked;
    return buffer;
}

bool fioSYSTEM::LoadFile(const char* source, const char* name, const void*& data, int32_t& size)
{
    data = nullptr;
    size = 0;
    if (!name)
        return false;
    // The name without its extension keeps its folders; the disk steps join
    // it to the source and look it up in the directory cache.
    char extension[fioMAX_PATH];
    char baseName[fioMAX_PATH];
    if (!SplitForDisk(name, baseName, extension))
        return false;
    const char* ext = extension[0] ? extension : nullptr;

    // Held to the end, so the record found below cannot be removed while it is being inflated, and
    // the additions to m_loaded are guarded.
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    ReadLoadFromDisk();
    // The order is that of Open, but each step also covers a failed read: data stays null when a
    // file opens but does not read whole, and the next place is tried.
    if (m_loadFromDisk || gLoadFromDiskOverride.load())
        if (fioFILE* file = OpenFromDisk(source, baseName, ext, fioFLAG_READ))
            data = LoadWhole(file, size);
    // Sources and records are asked with the whole name, folders included, while the disk steps
    // use the split parts.
    if (!data)
        if (fioFILE* file = OpenFromSources(source, name, fioFLAG_READ))
            data = LoadWhole(file, size);
    if (!data) {
        int32_t at = FindRecord(name);
        if (at >= 0)
            data = LoadRecord(m_records[at], size);
    }
    if (!data)
        if (fioFILE* file = OpenFromDisk(source, baseName, ext, fioFLAG_READ))
            data = LoadWhole(file, size);
    // A plain record with null data can leave its size behind, so the size is cleared for a load
    // that found nothing.
    if (!data)
        size = 0;
    return data != nullptr;
}

bool fioSYSTEM::LoadFileExt(const char* source, const char* baseName, const char* extension, const void*& data,
                            int32_t& size)
{
    // Cleared here as well, because the early return below never reaches LoadFile.
    data = nullptr;
    size = 0;
    char name[fioMAX_PATH];
    const char* ext = extension && *extension ? extension : nullptr;
    if (!baseName || !fioMakeFileName(nullptr, baseName, ext, name, false))
        return false;
    return LoadFile(source, name, data, size);
}

// Only the exact pointer of a listed buffer is freed. Data handed out straight from a plain record
// gives false and stays, so a caller may pass back whatever LoadFile returned.
bool fioSYSTEM::FreeLoaded(const void* data)
{
    if (!data)
        return false;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    for (int32_t i = 0; i < m_loaded.Count(); ++i) {
        if (m_loaded[i] == data) {
            dsFree(m_loaded[i]);
            m_loaded.Erase(i);
            return true;
        }
    }
    return false;
}

fioFILE* fioSYSTEM::OpenPath(const char* path)
{
    if (!path)
        return nullptr;
    char directory[fioMAX_PATH], name[fioMAX_PATH], extension[fioMAX_PATH];
    // The directory only picks the source by its last component: "data/obj/a.o" asks the sources
    // named "obj" for "a.o".
    if (!fioGetDirPart(path, directory) || !SplitForDisk(fioFileNameStart(path), name, extension))
        return nullptr;
    return Open(directory, name, extension, fioFLAG_READ);
}

void fioSYSTEM::DumpStats(void* logContext)
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    if (m_records.IsEmpty())
        return;
    int64_t total = 0;
    dbgChannelLog(logContext, "fio_cache/records", "path, size");
    for (const fioMEM_RECORD& record : m_records) {
        // The size is that of the stored bytes, so a packed record counts its head and packed
        // data, not what it unpacks to.
        dbgChannelLog(logContext, "fio_cache/records", "%s, %i", record.name, record.size);
        total += record.size;
    }
    dbgChannelLog(logContext, "fio_cache/records", "TOTAL, %lld", static_cast<long long>(total));
    // Blocks get a total of their own. It is 64-bit, as the sum of many sizes can pass 32 bits.
    total = 0;
    dbgChannelLog(logContext, "fio_cache/blocks", "path, size");
    for (const fioCACHE_BLOCK* block : m_cacheBlocks) {
        dbgChannelLog(logContext, "fio_cache/blocks", "%s, %lld", block->GetName(),
                      static_cast<long long>(block->GetStatsSize()));
        total += block->GetStatsSize();
    }
    dbgChannelLog(logContext, "fio_cache/blocks", "TOTAL, %lld", static_cast<long long>(total));
}

// Drops records, loaded buffers, cache blocks and their pool, but keeps sources and adopted
// blocks. Pointers from LoadFile and FindBlock are dead afterwards, except data borrowed from
// elsewhere.
void fioSYSTEM::ClearCache()
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    for (fioMEM_RECORD& record : m_records)
        dsFree(record.name);
    m_records.Destroy();
    for (void* buffer : m_loaded)
        dsFree(buffer);
    m_loaded.Destroy();
    for (fioCACHE_BLOCK* block : m_cacheBlocks)
        delete block;
    m_cacheBlocks.Destroy();
    // The pool goes after the blocks, which may have their memory in it. The null below makes
    // AddBlock create a new one when next asked.
    delete m_blockPool;
    m_blockPool = nullptr;
}
