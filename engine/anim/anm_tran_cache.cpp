/*
 * Saves a loader's transition tables to a file and reads them back if they still fit the loader.
 * animTranCacheRead loads the file into memory and hands it, with the sizes expected from the
 * loader's layers, to animTranCacheReadFile, which checks the header and then the table sizes
 * before the set reads itself. Reading and writing share the path function and the field order, so
 * a change to one side needs the other.
 */
#include "engine/anim/anm_tran_cache.h"

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_tran_desc.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/os/os_file.h"

namespace {

constexpr int32_t kHeaderBytes = 16;
// Must match what a table stores per cell: n = 10 takes 4 + 10 * 10 * 3 = 304 bytes.
constexpr int64_t kTranCacheCellBytes = 3;

// Walks the tables' sizes from the file's position without reading cells:
// every n as expected (when given) and every table's cells present.
bool SizesFit(fioFILE& file, const dsVECTOR<int32_t>* expected)
{
    const int32_t start = file.GetPosition();
    const int64_t size = int64_t(start) + file.GetBytesLeft();
    int32_t count = 0;
    bool ok = file.Read(&count, 4, 4) == 4 && count >= 0 && (!expected || count <= expected->Count());
    int64_t offset = int64_t(start) + 4;
    for (int32_t i = 0; ok && i < count; ++i) {
        int32_t n = 0;
        file.SetPosition(int32_t(offset));
        // The cap on n comes before the size calculation, so a corrupt n cannot overflow the
        // 64-bit offset.
        ok = file.Read(&n, 4, 4) == 4 && n >= 0 && n <= animTRANSITION_MAX_STATES && (!expected || n == (*expected)[i]);
        if (ok) {
            offset += 4 + int64_t(n) * n * kTranCacheCellBytes;
            ok = offset <= size;
        }
    }
    // Back to the table count, because the set's own Read starts there.
    file.SetPosition(start);
    return ok;
}

}   // namespace

dsSTRING animTranCachePath(const char* setName)
{
    if (!setName || !*setName)
        return dsSTRING();
    const dsSTRING name(setName);
    if (name.Contains("/") || name.Contains("\\") || name.Contains("..") || name.Contains(":"))
        return dsSTRING();
    return dsSTRING::Concat(dsSTRING::Concat(dsSTRING("animation/"), setName), ".abd");
}

bool animTranCacheReadFile(fioFILE& file, int32_t version, const dsVECTOR<int32_t>* expected, animTRANSITION_SET& out)
{
    uint32_t magic = 0;
    int32_t format = 0;
    int32_t stored = 0;
    // Covers the three fields below and the table count, so these reads need no check of their
    // own.
    if (file.GetBytesLeft() < kHeaderBytes)
        return false;
    file.Read(&magic, 4, 4);
    file.Read(&format, 4, 4);
    file.Read(&stored, 4, 4);
    if (magic != animTRAN_CACHE_MAGIC || format != animTRAN_CACHE_FORMAT || stored < version ||
        !SizesFit(file, expected))
        return false;
    // Read into a local set and moved over only on success, so a failure part way leaves out as it
    // was.
    animTRANSITION_SET read;
    if (!read.Read(file))
        return false;
    out.tables = static_cast<dsVECTOR<animTRANSITION_TABLE>&&>(read.tables);
    return true;
}

void animTranCacheWriteFile(fioFILE& file, int32_t version, const animTRANSITION_SET& table)
{
    const uint32_t magic = animTRAN_CACHE_MAGIC;
    const int32_t format = animTRAN_CACHE_FORMAT;
    file.WriteSwapped(&magic, 4, 4);
    file.WriteSwapped(&format, 4, 4);
    file.WriteSwapped(&version, 4, 4);
    table.Write(file);
}

dsVECTOR<int32_t> animTranExpectedSizes(const animTRAN_LOADER& loader)
{
    dsVECTOR<int32_t> sizes;
    // A count out of range still pushes an entry, 0, so that later layers keep their index; layers
    // {3, 5} give {4, 6}.
    if (loader.layers) {
        for (int32_t count : *loader.layers)
            sizes.Push(count >= 0 && count <= animTRAN_MAX_SEQUENCES ? count + 1 : 0);
    } else {
        const int32_t count = loader.sequences ? loader.sequences->entries.Count() : 0;
        sizes.Push(count <= animTRAN_MAX_SEQUENCES ? count + 1 : 0);
    }
    return sizes;
}

bool animTranCacheRead(animTRAN_LOADER& loader, int32_t version)
{
    const dsSTRING path = animTranCachePath(loader.setName.CStr());
    if (path.IsEmpty() || !loader.table)
        return false;
    fioFILE_MEM file;
    if (!file.LoadFile(path.CStr()))
        return false;
    const dsVECTOR<int32_t> expected = animTranExpectedSizes(loader);
    return animTranCacheReadFile(file, version, &expected, *loader.table);
}

bool animTranCacheWrite(const animTRAN_LOADER& loader, int32_t version)
{
    const dsSTRING path = animTranCachePath(loader.setName.CStr());
    if (path.IsEmpty() || !loader.table)
        return false;
    fioFILE_MEM file;
    if (!file.OpenWrite(0, fioFLAG_WRITE))
        return false;
    // The whole image is built in memory before SaveFile puts it on disk.
    animTranCacheWriteFile(file, version, *loader.table);
    osCreateDirectoryPath("animation");
    return file.SaveFile(path.CStr());
}
