#include "platform/texcompress/plt_texcompress.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <squish.h>

namespace {

int SquishFlags(pltTEX_BLOCK_FORMAT format)
{
    switch (format) {
    case pltTEX_BLOCK_FORMAT::BC1:
    case pltTEX_BLOCK_FORMAT::BC1_ALPHA: return squish::kDxt1;
    case pltTEX_BLOCK_FORMAT::BC2: return squish::kDxt3;
    case pltTEX_BLOCK_FORMAT::BC3: return squish::kDxt5;
    case pltTEX_BLOCK_FORMAT::BC4: return squish::kBc4;
    case pltTEX_BLOCK_FORMAT::BC5_3DC: return squish::kBc5;
    }
    return 0;
}

// libsquish's two-channel blocks hold red first; ours hold green first.
void SwapHalves(uint8_t* blocks, int64_t bytes)
{
    uint8_t half[8];
    for (int64_t at = 0; at + 16 <= bytes; at += 16) {
        memcpy(half, blocks + at, 8);
        memmove(blocks + at, blocks + at + 8, 8);
        memcpy(blocks + at + 8, half, 8);
    }
}

}   // namespace

int32_t pltTexBlockBytes(pltTEX_BLOCK_FORMAT format)
{
    return format == pltTEX_BLOCK_FORMAT::BC1 || format == pltTEX_BLOCK_FORMAT::BC1_ALPHA ||
                   format == pltTEX_BLOCK_FORMAT::BC4
               ? 8
               : 16;
}

int64_t pltTexSliceBytes(int32_t width, int32_t height, pltTEX_BLOCK_FORMAT format)
{
    if (width < 1 || height < 1)
        return 0;
    return int64_t((width + 3) / 4) * ((height + 3) / 4) * pltTexBlockBytes(format);
}

bool pltTexCompressSlice(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                         pltTEX_BLOCK_FORMAT format, uint8_t* blocks, int64_t capacity)
{
    if (!pixels || !blocks || width < 1 || height < 1 || capacity < 0 || int64_t(pitch) < int64_t(width) * 4)
        return false;
    const int64_t bytes = pltTexSliceBytes(width, height, format);
    // The encoder reads red, green, blue, alpha; its own flag for the other
    // order is not honoured by every build of it, so the rows are reordered
    // here (a copy the encoder's cost dwarfs).
    const bool opaque = format == pltTEX_BLOCK_FORMAT::BC1;
    std::vector<uint8_t> rgba(size_t(width) * 4 * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = pixels + int64_t(y) * pitch;
        uint8_t* to = rgba.data() + size_t(y) * width * 4;
        for (int32_t x = 0; x < width; ++x, from += 4, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = opaque ? 255 : from[3];
        }
    }
    // Whole blocks go straight into the caller's memory; a short capacity
    // takes the leading bytes of a full encoding.
    std::vector<uint8_t> scratch;
    uint8_t* target = blocks;
    if (capacity < bytes) {
        scratch.resize(size_t(bytes));
        target = scratch.data();
    }
    squish::CompressImage(rgba.data(), width, height, target, SquishFlags(format));
    if (format == pltTEX_BLOCK_FORMAT::BC5_3DC)
        SwapHalves(target, bytes);
    if (target != blocks)
        memcpy(blocks, target, size_t(capacity));
    return true;
}
