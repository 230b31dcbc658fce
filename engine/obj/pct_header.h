// Picture headers: the header record, the pixel formats' names and sizes,
// mip-level sizes and reading a ".pct" file's header.
//
// pctHEADER is the field set that fixes a picture's size, depth, image
// count, mip levels and pixel format. The format table gives each of the 38
// format ids its name and its bytes per pixel; the level sizes follow the
// picture buffer layout (block formats count whole 4x4 blocks, 4-bit
// palettes two pixels per byte). pctReadHeader reads only the header chunks
// of a ".pct" file (the chunked picture format: chunk id, end offset,
// payload; chunk 240 with the magic first).
//
// The least the memory statistics need; the picture code completes it.
#pragma once

#include <cstdint>

inline constexpr uint32_t pctMAGIC = 0x50494354;
inline constexpr int32_t pctFORMAT_COUNT = 38;

struct pctHEADER {
    uint32_t magic;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t count;
    int32_t levels;
    uint32_t format;
};

// What the table says of one pixel format.
struct pctFORMAT {
    const char* name;
    int32_t bytes;   // bytes per pixel of the plain formats
    int32_t bits;    // bits per pixel
};

// The record of a format id; null for an id outside 0..37.
const pctFORMAT* pctPixelFormat(int32_t id);

// Bytes of one level of one image; 0 for a level outside 0..levels-1 or an
// unknown format.
int64_t pctLevelSize(const pctHEADER& header, int32_t level);
// Bytes of all mip levels of all images.
int64_t pctMemory(const pctHEADER& header);
// Bytes of the n largest mip levels of all images (n clipped to the levels).
int64_t pctMipMemory(const pctHEADER& header, int32_t n);

// Reads the header of the ".pct" file at path (an engine path, opened
// through the file system). Defaults are all zero except depth and count 1.
// False when the file cannot be opened, does not start with the magic
// chunk, breaks off inside a chunk, or holds a header that is not valid
// (format above 37, levels outside 1..30, width or height below 1).
bool pctReadHeader(const char* path, pctHEADER& header);
