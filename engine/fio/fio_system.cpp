#include "engine/fio/fio_system.h"

#include <atomic>
#include <cstring>

#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_inflate.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_source.h"
#include "engine/fio/fnm_name.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_lock.h"

namespace {

std::atomic<fioCONFIG_BOOL_QUERY> gConfigQuery{nullptr};
std::atomic<uint8_t> gLoadFromDiskOverride{0};

bool IsSlash(char c) { return c == '\\' || c == '/'; }
bool IsSystemSep(char c) { return IsSlash(c) || c == ':'; }

// Files from packages and records are read-only and never see the
// look-up bits.
uint32_t ReadOnlyMode(uint32_t mode)
{
    return (mode & ~(fioFLAG_WRITE | fioFLAG_APPEND | fioOPEN_NAME_IS_HASH | fioOPEN_NAME_IS_LOWER)) | fioFLAG_READ;
}

uint32_t ReadLe32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}   // namespace

void fioSetConfigBoolQuery(fioCONFIG_BOOL_QUERY query) { gConfigQuery.store(query); }

void fioSetLoadFromDiskOverride(bool on) { gLoadFromDiskOverride.store(on ? 1 : 0); }

osCRITICAL_SECTION& fioGetFileSystemLock()
{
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
    if (mode & (fioOPEN_NAME_IS_HASH | fioOPEN_NAME_IS_LOWER))
        return OpenFromSources(directory, name, mode);
    if (!name)
        return nullptr;

    char fullName[fioMAX_PATH];
    bool hasExtension = extension && *extension;
    if (!fioMakeFileName(nullptr, name, hasExtension ? extension : nullptr, fullName, false))
        return nullptr;

    bool fromConfig = false;
    if (fioCONFIG_BOOL_QUERY query = gConfigQuery.load())
        if (!query("Debug.LoadFromDisk", fromConfig))
            fromConfig = false;
    m_loadFromDisk = fromConfig ? 1 : 0;

    if (m_loadFromDisk || gLoadFromDiskOverride.load())
        if (fioFILE* file = OpenFromDisk(directory, name, extension, mode))
            return file;
    if (fioFILE* file = OpenFromSources(directory, fullName, mode))
        return file;
    if (fioFILE* file = OpenFromRecords(directory, fullName, mode))
        return file;
    return OpenFromDisk(directory, name, extension, mode);
}

fioFILE* fioSYSTEM::OpenFromDisk(const char* directory, const char* name, const char* extension, uint32_t mode)
{
    bool hasExtension = extension && *extension;
    const char* ext = hasExtension ? extension : nullptr;
    char path[fioMAX_PATH];
    if (!fioMakeFileName(directory, name, ext, path, hasExtension))
        return nullptr;
    uint32_t attributes = osGetFileAttributes(path);
    if (attributes == osATTR_INVALID || (attributes & osATTR_DIRECTORY))
        if (!fioDirCacheFindFile(directory ? directory : "", name, ext, path))
            return nullptr;
    fioFILE_DISK* file = new fioFILE_DISK;
    if (!file->Open(path, (mode & ~(fioOPEN_NAME_IS_HASH | fioOPEN_NAME_IS_LOWER)) | fioFLAG_READ, -1)) {
        delete file;
        return nullptr;
    }
    return file;
}

fioFILE* fioSYSTEM::OpenFromSources(const char* directory, const char* name, uint32_t mode)
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    if (m_sources.IsEmpty() || (!name && !(mode & fioOPEN_NAME_IS_HASH)))
        return nullptr;

    // The directory's last component, trailing separators left out.
    char component[fioMAX_PATH];
    component[0] = 0;
    if (directory) {
        size_t end = strlen(directory);
        while (end > 0 && IsSlash(directory[end - 1]))
            end--;
        size_t start = end;
        while (start > 0 && !IsSystemSep(directory[start - 1]))
            start--;
        if (end - start >= static_cast<size_t>(fioMAX_PATH))
            return nullptr;
        memcpy(component, directory + start, end - start);
        component[end - start] = 0;
    }

    uint32_t hash;
    const char* entryName = nullptr;
    if (mode & fioOPEN_NAME_IS_HASH) {
        hash = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name));
    } else {
        hash = fioSOURCE::HashName(name, (mode & fioOPEN_NAME_IS_LOWER) != 0);
        entryName = name;
    }
    uint32_t fileMode = ReadOnlyMode(mode);
    for (fioSOURCE* source : m_sources) {
        const char* sourceName = source->GetName();
        if (sourceName && fioCompareNoCase(sourceName, component) == 0)
            if (fioFILE* file = source->Open(hash, entryName, fileMode))
                return file;
    }
    return nullptr;
}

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
        fioFILE_MEM* file = new fioFILE_MEM;
        // The buffer is borrowed and the file read-only: it is never written.
        if (!file->OpenBuffer(const_cast<void*>(record.data), record.size, fileMode)) {
            delete file;
            return nullptr;
        }
        return file;
    }
    if (!record.data || record.size < fioPACKED_RECORD_HEAD)
        return nullptr;
    const unsigned char* head = static_cast<const unsigned char*>(record.data);
    uint32_t unpacked = ReadLe32(head);
    uint32_t packed = ReadLe32(head + 4);
    if (unpacked > INT32_MAX || packed > static_cast<uint32_t>(record.size - fioPACKED_RECORD_HEAD))
        return nullptr;
    fioFILE_INFLATE* file = new fioFILE_INFLATE;
    if (!file->Open(head + fioPACKED_RECORD_HEAD, static_cast<int32_t>(packed), static_cast<int32_t>(unpacked),
                    fileMode)) {
        delete file;
        return nullptr;
    }
    return file;
}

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
    return -low - 1;
}

void fioSYSTEM::AddSource(fioSOURCE* source)
{
    if (!source)
        return;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    m_sources.Push(source);
}

void fioSYSTEM::RemoveSource(const char* name)
{
    if (!name)
        return;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    int32_t at = FindRecord(name);
    if (at >= 0) {
        dsFree(m_records[at].name);
        m_records.Erase(at);
    }
    for (int32_t i = 0; i < m_sources.Count();) {
        const char* sourceName = m_sources[i]->GetName();
        if (sourceName && strcmp(sourceName, name) == 0) {
            delete m_sources[i];
            m_sources.Erase(i);
        } else {
            i++;
        }
    }
}

void fioSYSTEM::AddRecord(const char* name, const void* data, int32_t size, uint32_t classMask, bool packed)
{
    if (!name || size < 0)
        return;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    int32_t at = FindRecord(name);
    if (at >= 0) {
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

void fioSYSTEM::AdoptBlock(void* block)
{
    if (!block)
        return;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    m_blocks.Push(block);
}

void fioSYSTEM::Clear()
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    for (fioSOURCE* source : m_sources)
        delete source;
    m_sources.Destroy();
    for (fioMEM_RECORD& record : m_records)
        dsFree(record.name);
    m_records.Destroy();
    for (void* block : m_blocks)
        dsFree(block);
    m_blocks.Destroy();
    m_loadFromDisk = 0;
}
