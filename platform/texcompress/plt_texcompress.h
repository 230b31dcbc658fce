// The texture-compression kit: one slice of 4-byte pixels into 4 x 4 blocks.
//
// Pixels are read as the bytes blue, green, red, alpha (a little-endian
// "ARGB8888" word), rows `pitch` bytes apart. Blocks are written row of
// blocks after row of blocks, ceil(width / 4) to a row, the encoder's
// cluster fit for the colour endpoints.
//
// Formats:
// - BC1: opaque DXT1; every alpha is read as 255, so no texel turns
//   transparent whatever the source holds.
// - BC1_ALPHA: DXT1 with one-bit alpha; alpha below 128 is transparent.
// - BC2, BC3: DXT3 (explicit 4-bit alpha) and DXT5 (interpolated alpha).
// - BC4: the red channel alone in one interpolated block (8 bytes).
// - BC5_3DC: green in the first interpolated block, red in the second
//   (16 bytes): the two-channel layout the picture decoder reads.
//
// Thread-safe: no state is kept between calls.
#pragma once

#include <cstdint>

enum class pltTEX_BLOCK_FORMAT { BC1, BC1_ALPHA, BC2, BC3, BC4, BC5_3DC };

// 8 or 16.
int32_t pltTexBlockBytes(pltTEX_BLOCK_FORMAT format);
// Bytes of a whole-block slice: ceil(width / 4) * ceil(height / 4) blocks;
// 0 for a side below 1.
int64_t pltTexSliceBytes(int32_t width, int32_t height, pltTEX_BLOCK_FORMAT format);

// Compresses the slice into at most `capacity` bytes at `blocks`: a
// capacity below pltTexSliceBytes keeps that many leading bytes (pictures
// whose sides are no multiple of four store levels shorter than whole
// blocks). False, nothing written, for a side below 1, a pitch below
// width * 4, null memory or a capacity below 0.
bool pltTexCompressSlice(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                         pltTEX_BLOCK_FORMAT format, uint8_t* blocks, int64_t capacity);
