// The kit's default file callbacks (files below a folder on disk) and the
// texts of its result codes.
#include "platform/audio/plt_audio.h"

#include <cstdio>
#include <mutex>
#include <sys/stat.h>

namespace {

// Guards gFolder, which pltAudioSetDiskFolder can replace while DiskOpen reads it on another
// thread.
std::mutex gFolderLock;
std::string gFolder;

// Writes size and handle only on success. The handle is a FILE* that DiskRead, DiskSeek and
// DiskClose cast back, so they take only handles from here, and DiskClose must end each one.
pltAUDIO_RESULT DiskOpen(const char* name, unsigned* size, void** handle, void**)
{
    if (!name || !*name)
        return pltAUDIO_ERR_FILE_NOT_FOUND;
    std::string path;
    {
        // Held just for the copy, so no disk access runs under the lock and a folder change
        // affects later opens only.
        std::lock_guard<std::mutex> lock(gFolderLock);
        path = gFolder.empty() ? name : gFolder + "/" + name;
    }
    struct stat st {};
    // Regular files below 4 GB only: a folder, a FIFO or a device is refused.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= 0xffffffffLL)
        return pltAUDIO_ERR_FILE_NOT_FOUND;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return pltAUDIO_ERR_FILE_NOT_FOUND;
    *size = unsigned(st.st_size);
    *handle = f;
    return pltAUDIO_OK;
}

pltAUDIO_RESULT DiskClose(void* handle, void*)
{
    if (handle)
        std::fclose(static_cast<FILE*>(handle));
    return pltAUDIO_OK;
}

// A short read still delivers its bytes: with 100 left and a count of 2048, bytesRead is 100 and
// the result is the end-of-file code.
pltAUDIO_RESULT DiskRead(void* handle, void* buffer, unsigned count, unsigned* bytesRead, void*)
{
    *bytesRead = unsigned(std::fread(buffer, 1, count, static_cast<FILE*>(handle)));
    return *bytesRead < count ? pltAUDIO_ERR_FILE_EOF : pltAUDIO_OK;
}

pltAUDIO_RESULT DiskSeek(void* handle, unsigned position, void*)
{
    return std::fseek(static_cast<FILE*>(handle), long(position), SEEK_SET) == 0 ? pltAUDIO_OK : pltAUDIO_ERR_FILE_EOF;
}

}   // namespace

// The table doesn't capture the folder, so a copy taken earlier follows later calls of
// pltAudioSetDiskFolder.
pltAUDIO_FILE_CALLBACKS pltAudioDiskFileCallbacks()
{
    pltAUDIO_FILE_CALLBACKS c;
    c.open = DiskOpen;
    c.close = DiskClose;
    c.read = DiskRead;
    c.seek = DiskSeek;
    c.blockAlign = 2048;
    return c;
}

void pltAudioSetDiskFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(gFolderLock);
    gFolder = folder;
}

const char* pltAudioResultText(pltAUDIO_RESULT result)
{
    switch (result) {
    case pltAUDIO_OK: return "no error";
    case pltAUDIO_ERR_INVALID_HANDLE: return "the voice was stolen or released";
    case pltAUDIO_ERR_FILE_EOF: return "unexpected end of file";
    case pltAUDIO_ERR_FILE_NOT_FOUND: return "file not found";
    case pltAUDIO_ERR_INTERNAL: return "internal error";
    case pltAUDIO_ERR_INVALID_PARAM: return "invalid parameter";
    case pltAUDIO_ERR_BAD_DATA: return "bad data";
    case pltAUDIO_ERR_NOT_READY: return "not ready";
    case pltAUDIO_ERR_OUTPUT_CREATE: return "no output device";
    case pltAUDIO_ERR_EVENT_FAILED: return "no playback left for the event";
    case pltAUDIO_ERR_NOT_FOUND: return "not found";
    case pltAUDIO_ERR_MEMORY: return "out of memory";
    }
    // Reached by a value without a case above, so the answer is never null; the texts are literals
    // and must not be freed.
    return "unknown result";
}
