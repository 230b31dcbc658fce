#include "engine/user/sys_user_id.h"

#include <cerrno>
#include <cstring>

#include "engine/os/ds_guid.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_sysinfo.h"

namespace {

// The id's text when the bytes are one id's text form, optionally followed
// by one line end; else false.
bool ReadIdText(const char* bytes, int32_t size, char (&out)[dsGUID_TEXT_SIZE])
{
    constexpr int32_t length = dsGUID_TEXT_SIZE - 1;
    if (size != length && !(size == length + 1 && bytes[length] == '\n'))
        return false;
    char text[dsGUID_TEXT_SIZE];
    std::memcpy(text, bytes, size_t(length));
    text[length] = 0;
    dsGUID id;
    if (!dsParseGuid(text, id) || dsFormatGuid(id, out) != length)
        return false;
    return std::memcmp(out, text, size_t(length)) == 0;
}

// Stores the new id's text: a new file where none is (so that of two runs
// starting at once, one id wins), else a replacement of the malformed one.
bool StoreId(const char* path, const char* text, bool replace)
{
    char line[dsGUID_TEXT_SIZE + 1];
    const int n = int(std::strlen(text));
    std::memcpy(line, text, size_t(n));
    line[n] = '\n';
    if (replace)
        return osWriteWholeFile(path, line, n + 1);
    char16_t wide[osMAX_PATH];
    return osUtf8ToWide(path, wide, osMAX_PATH) && osWriteNewFile(wide, line, n + 1);
}

}   // namespace

dsSTRING sysGetKeptUserId()
{
    char fresh[dsGUID_TEXT_SIZE];
    if (!dsNewGuidText(fresh))
        return dsSTRING();
    char folder[osMAX_PATH];
    if (!osGetSaveFolder(folder, sizeof folder)) {
        osErrorOutput("%s: no save folder to keep the user's id in: %s lasts this run only\n", sysUSER_ID_FILE_NAME,
                      fresh);
        return dsSTRING(fresh);
    }
    const dsSTRING path = dsSTRING(folder) + sysUSER_ID_FILE_NAME;
    // Twice at most: a file another run made meanwhile is read again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int32_t size = 0;
        int error = 0;
        char* bytes = osReadWholeFileBytes(path.CStr(), &size, &error);
        char kept[dsGUID_TEXT_SIZE];
        const bool good = bytes && ReadIdText(bytes, size, kept);
        dsFree(bytes);
        if (good)
            return dsSTRING(kept);
        if (!bytes && error != ENOENT) {
            osErrorOutput("%s: cannot read: %s; the user's id %s lasts this run only\n", path.CStr(),
                          osErrorText(error), fresh);
            return dsSTRING(fresh);
        }
        const bool replace = bytes != nullptr;
        if (StoreId(path.CStr(), fresh, replace)) {
            if (replace)
                osErrorOutput("%s: not a user id; the new id %s replaces it, and saves of the old one read as "
                              "another user's\n",
                              path.CStr(), fresh);
            else
                osDebugPrint(dsStrFormat("%s: the new user id %s\n", path.CStr(), fresh).CStr());
            return dsSTRING(fresh);
        }
        if (replace || errno != EEXIST)
            break;
    }
    osErrorOutput("%s: cannot be written: %s; the user's id %s lasts this run only\n", path.CStr(), osErrorText(errno),
                  fresh);
    return dsSTRING(fresh);
}
