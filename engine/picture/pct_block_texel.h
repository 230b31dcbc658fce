// Block-compressed picture texels: one texel of a BC1 ("OXT1", "AXT1"),
// BC2 ("XT3 "), BC3 ("XT5"), BC5 ("DXN") or BC4 ("DXT5A") level decoded to
// a colour, and the transcoding of "DXN" into "XT5" and "DXT5A" into "OXT1"
// blocks for devices that cannot sample the two-channel and one-channel
// formats. Endpoints expand by shifting, interpolated colours from
// bit-replicated endpoints with truncating divisions; the colour half of a
// BC2 or BC3 block always has four colours (only BC1 has the three-colour
// form with transparent black). Each thread keeps the
// decoded colours of the last colour and alpha block it read, by their
// endpoints, so that the texels of one block decode it once. Whole levels
// are decoded block by block (pctDecodeCompressedLevel).
#pragma once

#include <cstdint>

#include "engine/picture/pct_picture.h"

// Decodes texel (x, y) of a level (slice z, image); false, out unchanged,
// for another format or a texel outside the picture or its levels.
bool pctReadCompressedTexel(const pctPICTURE* picture, int32_t x, int32_t y, int32_t level, pctCOLOR& out,
                            int32_t z = 0, int32_t image = 0);
// Decodes a whole level slice (slice z, image) into width * height colours,
// row after row, walking its blocks once; every texel equals what
// pctReadCompressedTexel answers for it. False, out unchanged, for another
// format or a slice outside the picture. Texels of blocks that lie past the
// level's data are left unchanged (the texel reader refuses them too), and
// the answer is then false.
bool pctDecodeCompressedLevel(const pctPICTURE* picture, int32_t level, pctCOLOR* out, int32_t z = 0,
                              int32_t image = 0);
// Re-encodes an 8-byte alpha-style block as an 8-byte BC1 block whose blue
// (or green) channel carries the values.
void pctAlphaBlockToColourBlock(const uint8_t* source, uint8_t* target, bool blueChannel);
// "DXN" to "XT5" in place over every level and image; false (nothing
// changed) for another format.
bool pctConvertDxnToXt5(pctPICTURE* picture, bool blueChannel);
// Copies max(1, width / 4) blocks per row and max(1, height / 4) rows per
// slice; a pitch of -1 is a tight row. "DXN" into "XT5" and "DXT5A" into
// "OXT1" are transcoded; other pairs are copied unchanged.
void pctCopyBlocks(int32_t width, int32_t height, const uint8_t* source, int32_t sourceFormat, int32_t sourcePitch,
                   uint8_t* target, int32_t targetFormat, int32_t targetPitch, int32_t sliceCount);

// Fills the picture library's block-pixel decoder and block transcoder hooks.
void pctRegisterBlockCodecs();
