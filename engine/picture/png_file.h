// PNG pictures: the "png" row of the picture-file table (pct_file.h).
//
// Read are 8-bit grey, grey with alpha, RGB and RGB with alpha files and
// 4- and 8-bit palette files, plain or Adam7-interlaced, with all five row
// filters; the zlib stream may be split over any number of "IDAT" chunks.
// Ancillary chunks are skipped, unknown critical ones refuse the file, and a
// chunk whose CRC does not match ends the read. Before anything is
// allocated the sides are checked (pctMAX_FILE_PIXELS); the inflated data
// must hold every row with its filter byte, and a palette index beyond the
// palette refuses the file.
//
// Written are "ARGB8888", "XRGB8888" (the X byte as alpha), "RGB888",
// "I8", "AI88", "PAL_8 " and "PAL_4 " pictures of one image and one level:
// signature, "IHDR", for palettes "PLTE" and a full "tRNS", one "IDAT" of
// unfiltered rows packed at zlib level 9, "IEND".
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/picture/pct_picture.h"

class fioFILE;

struct pngCHUNK {
    char type[5];   // four letters and a terminator
    dsVECTOR<uint8_t> data;
};

// One chunk: length, type, data and the CRC-32 of type and data.
bool pngWriteChunk(fioFILE* file, const char* type, const uint8_t* data, uint32_t length);
// False when the chunk is cut, longer than the file or its CRC differs.
bool pngReadChunk(fioFILE* file, pngCHUNK& chunk);

// The row filters undone in place; previous is null for the first row of an
// image or pass. distance: bytes per pixel, at least 1.
void pngUnfilterSub(const uint8_t* previous, uint8_t* row, int32_t length, int32_t distance);
void pngUnfilterUp(const uint8_t* previous, uint8_t* row, int32_t length, int32_t distance);
void pngUnfilterAverage(const uint8_t* previous, uint8_t* row, int32_t length, int32_t distance);
void pngUnfilterPaeth(const uint8_t* previous, uint8_t* row, int32_t length, int32_t distance);
// The Paeth predictor of left, above and upper left.
int32_t pngPaeth(int32_t left, int32_t above, int32_t upperLeft);

// Adam7: the size of pass 1..7 of an image and where a pass pixel lands.
int32_t pngAdam7PassWidth(int32_t pass, int32_t width);
int32_t pngAdam7PassHeight(int32_t pass, int32_t height);
void pngAdam7Place(int32_t pass, int32_t passRow, int32_t passColumn, int32_t& x, int32_t& y);

pctPICTURE* pctReadPngFile(fioFILE* file);
pctPICTURE* pctReadPngBytes(const uint8_t* bytes, size_t size);
pctPICTURE* pctReadPng(const char* path);
// 1 on success, 0 when the picture is not writable or a write fails.
int pctWritePngToFile(fioFILE* file, const pctPICTURE* picture);
int pctWritePng(const char* path, const pctPICTURE* picture);

// Fills the table's "png" row with the reader and the writer.
void pngRegisterFileType();
