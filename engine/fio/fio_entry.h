// File operations on the entries of a directory search (osFindFirst/Next).
#pragma once

#include <cstddef>

#include "engine/os/os_file.h"

// out = directory + "\" + name (the separator is always added). False, with
// out empty, when the result does not fit in outSize characters.
bool fioJoinDirName(const char* directory, const char* name, char* out, size_t outSize);
// osGetFileInfo for the file the entry names, inside folder.
bool fioGetEntryInfo(const osFIND_DATA* entry, osFILE_INFO* info, const char* folder);
// Whether entry a's file (in folderA) was modified later than entry b's
// (in folderB); false when either is missing.
bool fioIsEntryNewer(const osFIND_DATA* a, const char* folderA, const osFIND_DATA* b, const char* folderB);
