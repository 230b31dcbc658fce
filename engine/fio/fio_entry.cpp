/*
 * Joins a folder with the name of a directory search entry and asks the OS layer about that file:
 * its data, or which of two is newer.
 */
#include "engine/fio/fio_entry.h"

#include <cstdio>

bool fioJoinDirName(const char* directory, const char* name, char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0) {
        return false;
    }
    const int n = std::snprintf(out, outSize, "%s\\%s", directory ? directory : "", name ? name : "");
    // snprintf answers the length without the terminator, so equality is already too long: "ab"
    // and "c" need outSize 5, for 4 characters and the zero.
    if (n < 0 || size_t(n) >= outSize) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool fioGetEntryInfo(const osFIND_DATA* entry, osFILE_INFO* info, const char* folder)
{
    return entry != nullptr && osGetFileInfo(entry->name, info, folder);
}

bool fioIsEntryNewer(const osFIND_DATA* a, const char* folderA, const osFIND_DATA* b, const char* folderB)
{
    if (a == nullptr || b == nullptr) {
        return false;
    }
    char pathA[1024], pathB[1024];
    if (!fioJoinDirName(folderA, a->name, pathA, sizeof pathA) ||
        !fioJoinDirName(folderB, b->name, pathB, sizeof pathB)) {
        return false;
    }
    return osFileIsNewer(pathA, pathB);
}
