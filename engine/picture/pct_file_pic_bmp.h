// ".pic" and ".bmp" picture files: the "pic" and "bmp" rows of the
// picture-file table (pct_file.h).
//
// ".pic" (big-endian): a 104-byte header (magic 0x5380F634, version, an
// 80-byte comment, "PICT", width, height, aspect, fields, padding), up to
// four chained channel packets {chained, 8 bits, type, channel mask: 0x80
// red, 0x40 green, 0x20 blue, 0x10 alpha}, then for each row from the top
// the row's data of each packet in turn, in mixed run-length form: a count
// byte c below 128 is followed by c + 1 literal pixels; 128 by a 16-bit
// count and one pixel; above 128 by one pixel repeated c - 127 times.
// Red, green and blue make "RGB888"; with alpha "ARGB8888". Only mixed
// run-length packets load; the writer writes one packet for the colours and,
// for a format with alpha, one for the alpha.
//
// ".bmp" (little-endian): read are 1-, 4- and 8-bit palette files and 16-,
// 24- and 32-bit files, uncompressed or with bit-field masks, rows bottom-up
// or top-down, under any of the usual information headers (12, 40, 52, 56,
// 108 or 124 bytes). 16-bit files load as "RGB565", 24-bit as "RGB888" and
// the others as "ARGB8888" (alpha 255 unless the file has an alpha mask).
// Written are uncompressed 24-bit files, bottom-up, rows padded to 4 bytes.
//
// Every size is checked against the bytes present before anything is
// allocated, in 64-bit arithmetic, and pictures are capped at
// pctMAX_FILE_PIXELS pixels; a file that fails a check loads as null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/picture/pct_picture.h"

inline constexpr int64_t pctMAX_FILE_PIXELS = int64_t(1) << 26;

// --- ".pic" ---
pctPICTURE* pctReadPicBytes(const uint8_t* bytes, size_t size);
// The header and packets only: mip count 1 and the format of the channels;
// fields 0 to 3 and uncompressed packets are accepted here.
bool pctReadPicInfoBytes(const uint8_t* bytes, size_t size, pctHEADER& header);
// False for a null picture, a side above 32767 or a format without pixels.
bool pctWritePicBytes(const pctPICTURE* picture, dsVECTOR<uint8_t>& out);

pctPICTURE* pctLoadPic(const char* path);
bool pctSavePic(const char* path, const pctPICTURE* picture);
bool pctReadPicInfo(const char* path, pctHEADER& header);

// --- ".bmp" ---
pctPICTURE* pctReadBmpBytes(const uint8_t* bytes, size_t size);
// The size and the format the loader makes.
bool pctReadBmpInfoBytes(const uint8_t* bytes, size_t size, pctHEADER& header);
bool pctWriteBmpBytes(const pctPICTURE* picture, dsVECTOR<uint8_t>& out);

pctPICTURE* pctLoadBmp(const char* path);
bool pctSaveBmp(const char* path, const pctPICTURE* picture);
bool pctReadBmpInfo(const char* path, pctHEADER& header);
