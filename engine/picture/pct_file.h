// Picture files: reading and writing ".pct" files, streaming chosen mip
// levels into caller memory, and the picture-file table that routes loading
// and saving by file name to the reader and writer of each picture format.
//
// A ".pct" file is a little-endian chunk list (chunk id, absolute end
// offset, payload): chunk 240 with the magic first, then the header chunks
// (258 size, depth and image count; 242 format; 249 levels), the palette
// (253) of palette formats, the raw pixel data of every image with all its
// levels (255) and the end chunk 1. Every header read from a file is checked
// (format, levels 1..30, sides and image count, the pixel bytes within the
// file) before anything is allocated from it. A file that stops before its
// end chunk (a header cut short, a chunk whose recorded end lies past the
// file, content due past its last byte, or no end chunk at all) is refused
// as an early end (fio_chunk_list.h: fioGetEarlyEnd tells where it ended).
//
// The table holds "pic", "tga", "pct", "bmp", "dds" and "png" in that order.
// "pct" is served here, "pic" and "bmp" by pct_file_pic_bmp.h; "png" is a
// hook that its reader and writer fill (pctSetFileType); until then, and
// always for "tga" and "dds", loading fails.
//
// The readers and the table belong to the loading thread; the
// extra-information record of pctLoadByNameWithExtra is per thread.
#pragma once

#include <cstdint>

#include "engine/picture/pct_picture.h"

class fioFILE;
template <class CH>
class dsTSTRING;
using dsSTRING = dsTSTRING<char>;

// Chunk ids of a ".pct" file.
enum : uint16_t {
    pctCHUNK_END = 1,
    pctCHUNK_MAGIC = 240,
    pctCHUNK_SIZE_OLD = 241,   // width, height
    pctCHUNK_FORMAT = 242,
    pctCHUNK_ONE_LEVEL = 243,   // one value; the picture has one level
    pctCHUNK_EMPTY = 244,
    pctCHUNK_LEVELS = 249,
    pctCHUNK_EXTRA_VALUE = 250,
    pctCHUNK_EXTRA_FLOAT_A = 251,
    pctCHUNK_EXTRA_FLOAT_B = 252,
    pctCHUNK_PALETTE = 253,
    pctCHUNK_STOP = 254,   // ends a level stream with failure
    pctCHUNK_PIXELS = 255,
    pctCHUNK_EXTRA_BYTE = 256,
    pctCHUNK_SKIP_29 = 257,   // 29 bytes, skipped
    pctCHUNK_SIZE = 258,      // width, height, depth, count
};

// Largest image count a file may declare (a cube map has six).
inline constexpr int32_t pctMAX_FILE_IMAGES = 6;
// Largest side a file may declare.
inline constexpr int32_t pctMAX_FILE_SIDE = 1 << 16;

// Values some files carry besides the picture (chunks 250, 251, 252, 256).
struct pctEXTRA_INFO {
    int32_t value;
    float a;
    float b;
    uint8_t flag;
};

// Where pctReadPicture stores what it allocates: a null pointer means the
// caller does not want that part.
struct pctLOAD_OUT {
    pctPALETTE** palette = nullptr;
    uint8_t*** images = nullptr;   // an array of header.count buffers
    int32_t count = 0;             // image buffers allocated so far
};

// Frees what the out-record holds (palette, buffers, array) and clears it.
void pctReleaseLoadOut(pctLOAD_OUT& out);

// True when the header may be allocated from: format up to 37, levels
// 1..30, sides 1..pctMAX_FILE_SIDE, depth 1..pctMAX_FILE_SIDE, count
// 1..pctMAX_FILE_IMAGES, and the bytes of all images within 2 GB.
bool pctFileHeaderIsValid(const pctHEADER& header);

// Reads a ".pct" stream from an open file into header and, as the
// out-record asks, into a new palette and new image buffers. On failure
// frees whatever the out-record received, closes the file and answers
// false. Pixel data is allocated only after the header is checked and only
// when the file holds that many bytes. For block formats the levels are cut
// to those whose shorter side is at least 4 pixels.
bool pctReadPicture(fioFILE* file, pctHEADER& header, pctLOAD_OUT& out);
// A picture with palette and pixels read from an open file; null when the
// file is not a whole ".pct" picture (a file without pixel data included).
pctPICTURE* pctLoadPictureFromFile(fioFILE* file);
// Opens the engine path and reads it; true only when reading and closing
// both succeed.
bool pctReadPictureFile(const char* path, pctHEADER& header, pctLOAD_OUT& out);
pctPICTURE* pctLoadPicture(const char* path);
// The header only: no palette, no pixel buffers. Defaults are zero except
// depth and count 1; false for a header that is not valid (levels 0 too).
bool pctReadPictureInfo(const char* path, pctHEADER& header);

// Writes chunks 240, 258, 242, 249, 253 (palette formats only), 255 and 1.
// False when the picture has no pixels or a write fails.
bool pctWritePicture(fioFILE* file, const pctPICTURE* picture);
// Writes a disk file; the result of closing it.
bool pctSavePicture(const char* path, const pctPICTURE* picture);

// One destination level of pctReadLevels.
struct pctLEVEL_TARGET {
    void* pixels;
    int32_t reserved;   // not read here
    int32_t pitch;      // bytes from one row (of blocks) to the next
    int64_t capacity;   // bytes the destination holds
};

struct pctLEVEL_REQUEST {
    int32_t firstLevel;
    int32_t levelCount;
    pctLEVEL_TARGET* targets;   // levelCount entries
};

// Streams levels firstLevel .. firstLevel + levelCount - 1 of image 0 into
// the targets. False when the file is not a ".pct" file, its header is not
// valid, it holds fewer levels, it ends before its end chunk, it carries
// chunk 254, or a level's rows do not fit its target. The header read is
// stored in *header when given.
bool pctReadLevels(fioFILE* file, const pctLEVEL_REQUEST& request, pctHEADER* header = nullptr);
// Reads one level's rows: block formats max(width / 4, 1) blocks a row for
// max(height / 4, 1) rows, plain formats width * bytes for height rows;
// each row goes to the destination, which advances by pitch. False when
// the rows would not fit in capacity or the file ends first.
bool pctReadRows(fioFILE* file, void* destination, int32_t format, int32_t width, int32_t height, int32_t pitch,
                 int64_t capacity);

// --- the picture-file table ---

using pctLOAD_FN = pctPICTURE* (*)(const char* path);
using pctSAVE_FN = bool (*)(const char* path, const pctPICTURE* picture);
using pctINFO_FN = bool (*)(const char* path, pctHEADER& header);

// One entry: a null loader fails, a null writer means the entry cannot save.
struct pctFILE_TYPE {
    const char* extension;
    pctLOAD_FN load;             // reads the file directly
    pctLOAD_FN loadFromMemory;   // reads a memory copy of the file
    pctSAVE_FN save;
    pctINFO_FN readInfo;
};

inline constexpr int32_t pctFILE_TYPE_COUNT = 6;

// The entry of an extension (case-insensitive); null for any other.
const pctFILE_TYPE* pctFindFileType(const char* extension);
const pctFILE_TYPE& pctGetFileType(int32_t index);
// Replaces the operations of the entry with the same extension and answers
// the previous entry (to put it back); false for an extension not in the
// table.
bool pctSetFileType(const pctFILE_TYPE& entry, pctFILE_TYPE* previous = nullptr);
// Puts the built-in table back.
void pctResetFileTypes();

// The path's extension: the text after the last dot that follows the last
// slash or backslash; empty when there is none.
const char* pctPathExtension(const char* path);
// The path with its extension replaced by (or, without one, extended by)
// the given extension.
void pctPathWithExtension(const char* path, const char* extension, dsSTRING& out);

// Loads by name: the path's own extension, then the default extension, then
// every extension of the table in turn. The name that loaded goes to
// outPath when given.
pctPICTURE* pctLoadByName(const char* path, const char* defaultExtension, dsSTRING* outPath = nullptr);
// The same through the memory-copy loaders.
pctPICTURE* pctLoadByNameFromMemory(const char* path, const char* defaultExtension, dsSTRING* outPath = nullptr);
// pctLoadByName that fills the caller's extra-information record (cleared
// first) from the ".pct" file it reads.
pctPICTURE* pctLoadByNameWithExtra(const char* path, const char* defaultExtension, pctEXTRA_INFO& extra,
                                   dsSTRING* outPath = nullptr);
// The same routing with the header readers.
bool pctReadInfoByName(const char* path, const char* defaultExtension, pctHEADER& header, dsSTRING* outPath = nullptr);
// Saves with the writer of the path's extension, else with the default
// extension's (the path's extension replaced); false when neither has one.
bool pctSaveByName(const char* path, const pctPICTURE* picture, const char* defaultExtension,
                   dsSTRING* outPath = nullptr);
