// The level's downsample table: texture names listed per level and platform
// under the size keys "size_2x1" (level -1, "Ultra"), "size_1x2" (1, half),
// "size_1x4" (2, quarter) and "size_1x8" (3, eighth) of the parameter-script
// file "txm_downsample.ps" in the folder "Level.pathPS".
//
// apApplyDownsampleRequests writes a batch of requests {texture name,
// level}: each name is removed from all four arrays of the platform section
// and, unless its level is 0 (full size, "1:1"), appended to the array of its
// level. The whole file is written back, the texture manager reloads its
// size lists from the level section, and the scan refreshes the records of
// the named textures. Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class apMEM_SCAN;

struct apTEX_DOWNSAMPLE_REQUEST {
    dsSTRING name;
    int32_t level;   // -1 "Ultra", 0 full size, 1 half, 2 quarter, 3 eighth
};

// The table file's path: "Level.pathPS" (or "." when missing or not a
// string) joined with "txm_downsample.ps".
dsSTRING apDownsampleTablePath();

// Applies the requests to the section levelSection (lower-cased) and its
// platform section ("pc", "xenon" or "ps3"), creating the file and the
// sections when missing. scan may be null. False when there is no request,
// the section names are empty or the file cannot be written.
bool apApplyDownsampleRequests(const dsVECTOR<apTEX_DOWNSAMPLE_REQUEST>& requests, const char* levelSection,
                               const char* platform, apMEM_SCAN* scan);
