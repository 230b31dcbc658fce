#include "engine/picture/pct_header.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/os/os_heap.h"

namespace {

// clang-format off
// channels, flags, bytes, bits, masks A R G B, shifts A R G B, widths A R G B, name
const pctFORMAT kFormats[pctFORMAT_COUNT] = {
    {4,  1, 4, 32, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, {24, 16, 8, 0}, {8, 8, 8, 8}, "ARGB8888"},
    {4,  1, 2, 16, {0xF000, 0xF00, 0xF0, 0xF}, {12, 8, 4, 0}, {4, 4, 4, 4}, "ARGB4444"},
    {3,  0, 3, 24, {0, 0xFF0000, 0xFF00, 0xFF}, {0, 16, 8, 0}, {0, 8, 8, 8}, "RGB888"},
    {1,  1, 1,  8, {0xFF, 0, 0, 0}, {0, 0, 0, 0}, {8, 0, 0, 0}, "A8"},
    {3,  0, 1,  8, {0, 0xE0, 0x1C, 0x3}, {0, 5, 2, 0}, {0, 3, 3, 2}, "RGB332"},
    {3,  0, 2, 16, {0, 0xF800, 0x7E0, 0x1F}, {0, 11, 5, 0}, {0, 5, 6, 5}, "RGB565"},
    {4,  1, 2, 16, {0xFF00, 0xE0, 0x1C, 0x3}, {8, 5, 2, 0}, {8, 3, 3, 2}, "ARGB8332"},
    {4,  1, 2, 16, {0x8000, 0x7C00, 0x3E0, 0x1F}, {15, 10, 5, 0}, {1, 5, 5, 5}, "ARGB1555"},
    {1,  2, 1,  8, {0, 0xFF, 0, 0}, {0, 0, 0, 0}, {0, 8, 0, 0}, "I8"},
    {2,  3, 1,  8, {0xF0, 0xF, 0, 0}, {4, 0, 0, 0}, {4, 4, 0, 0}, "AI44"},
    {2,  3, 2, 16, {0xFF00, 0xFF, 0, 0}, {8, 0, 0, 0}, {8, 8, 0, 0}, "AI88"},
    {2,  4, 2, 16, {0xFF, 0xFF00, 0, 0}, {0, 8, 0, 0}, {8, 8, 0, 0}, "UV88"},
    {3,  8, 2, 16, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, "OXT1"},
    {4,  8, 2, 16, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, "AXT1"},
    {4, 24, 2, 16, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, "XT2 "},
    {4,  8, 2, 16, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, "XT3 "},
    {4, 24, 2, 16, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, "XT4 "},
    {4,  8, 2, 16, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, "XT5"},
    {1, 32, 1,  8, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, "PAL_8 "},
    {1, 32, 1,  4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, "PAL_4 "},
    {1, 33, 1,  8, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, "PAL_A8 "},
    {1, 33, 1,  4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, "PAL_A4 "},
    {3,  0, 4, 32, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, {24, 16, 8, 0}, {0, 8, 8, 8}, "XRGB8888"},
    {4,  1, 4, 32, {0x7F000000, 0xFF, 0xFF00, 0xFF0000}, {24, 0, 8, 16}, {7, 8, 8, 8}, "ARGB7888R"},
    {4,  1, 2, 16, {0x8000, 0x1F, 0x3E0, 0x7C00}, {15, 0, 5, 10}, {1, 5, 5, 5}, "ARGB1555R"},
    {3,  0, 2, 16, {0, 0x1F, 0x3E0, 0x7C00}, {0, 0, 5, 10}, {0, 5, 5, 5}, "RGB555R"},
    {3,  0, 3, 24, {0, 0xFF, 0xFF00, 0xFF0000}, {0, 0, 8, 16}, {0, 8, 8, 8}, "RGB888R"},
    {4, 65, 4, 32, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, {24, 16, 8, 0}, {8, 8, 8, 8}, "SWZ_ARGB8888"},
    {4, 65, 2, 16, {0xF000, 0xF00, 0xF0, 0xF}, {12, 8, 4, 0}, {4, 4, 4, 4}, "SWZ_ARGB4444"},
    {3, 64, 3, 24, {0, 0xFF0000, 0xFF00, 0xFF}, {0, 16, 8, 0}, {0, 8, 8, 8}, "SWZ_RGB888"},
    {3, 64, 2, 16, {0, 0xF800, 0x7E0, 0x1F}, {0, 11, 5, 0}, {0, 5, 6, 5}, "SWZ_RGB565"},
    {4, 65, 2, 16, {0x8000, 0x7C00, 0x3E0, 0x1F}, {15, 10, 5, 0}, {1, 5, 5, 5}, "SWZ_ARGB1555"},
    {2, 68, 2, 16, {0xFF, 0xFF00, 0, 0}, {0, 8, 0, 0}, {8, 8, 0, 0}, "SWZ_UV88"},
    {3, 64, 4, 32, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, {24, 16, 8, 0}, {8, 8, 8, 8}, "SWZ_XRGB8888"},
    {1, 96, 1,  8, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, "SWZ_PAL_8 "},
    {1, 97, 1,  8, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, "SWZ_PAL_A8 "},
    {2,  8, 2, 16, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, "DXN"},
    {1,  8, 2,  4, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, "DXT5A"},
};
// clang-format on

// Picture buffers on the engine heap.
class HEAP_ALLOCATOR final : public pctALLOCATOR {
public:
    void* Alloc(size_t size) override { return dsMalloc(size); }
    void Free(void* block) override { dsFree(block); }
    void* Resize(void* block, size_t size) override { return dsRealloc(block, size); }
};

HEAP_ALLOCATOR gHeapAllocator;
// Never null: it starts at the engine heap, and pctSetAllocator turns null into that same default,
// so users of pctGetAllocator need no check.
pctALLOCATOR* gAllocator = &gHeapAllocator;
int32_t gFormatsReady = 0;

// Largest value of a channel of the given width: 31 for 5 bits. Width 32 is a case of its own
// because shifting a 32-bit one by 32 is undefined.
uint32_t HeaderChannelMax(int32_t width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u; }

// A colour byte into a channel of the given width (truncating), placed at shift.
uint32_t EncodeChannel(uint32_t byte, int32_t width, int32_t shift)
{
    if (width <= 0)
        return 0;
    // The product is taken in 64 bits so that wide channels do not overflow it. Byte 200 into 5
    // bits is 31 * 200 / 255 = 24; DecodeChannel turns 24 back into 24 * 255 / 31 = 197, not 200.
    return uint32_t(uint64_t(HeaderChannelMax(width)) * byte / 255u) << shift;
}

// A channel of the word back to a byte (truncating).
uint8_t DecodeChannel(uint32_t word, const pctFORMAT& f, int slot)
{
    // Besides giving an absent channel the value 0, this avoids dividing by a channel maximum of 0
    // below.
    if (f.width[slot] == 0)
        return 0;
    const uint32_t value = (word & f.mask[slot]) >> f.shift[slot];
    return uint8_t(std::min<uint64_t>(uint64_t(value) * 255u / HeaderChannelMax(f.width[slot]), 255u));
}

}   // namespace

pctALLOCATOR* pctDefaultAllocator() { return &gHeapAllocator; }
pctALLOCATOR* pctGetAllocator() { return gAllocator; }
// Images are freed through whatever allocator is current at that moment, so it must not change
// while pictures made with another one are alive, unless each can free the other's blocks.
void pctSetAllocator(pctALLOCATOR* allocator) { gAllocator = allocator ? allocator : &gHeapAllocator; }

bool pctInitFormats()
{
    // This replaces an allocator installed earlier, so a custom one has to be set after this call.
    gAllocator = &gHeapAllocator;
    gFormatsReady = 1;
    return true;
}

void pctShutdownFormats() { gFormatsReady = 0; }
bool pctFormatsReady() { return gFormatsReady != 0; }

const pctFORMAT& pctGetFormat(int32_t id) { return kFormats[id]; }

int32_t pctFindFormat(const char* name)
{
    if (!name)
        return -1;
    for (int32_t id = 0; id < pctFORMAT_COUNT; ++id)
        if (strcasecmp(kFormats[id].name, name) == 0)
            return id;
    return -1;
}

// Compares addresses, not contents: a copy of a table record gives -1. pctPICTURE::Wrap uses this
// to turn a record into an id.
int32_t pctFormatIdOf(const pctFORMAT* record)
{
    for (int32_t id = 0; id < pctFORMAT_COUNT; ++id)
        if (record == &kFormats[id])
            return id;
    return -1;
}

// Headers hold the format as unsigned; a value of 2^31 or more turns negative in the cast to
// int32_t and fails the first test.
bool pctIsValidFormat(int32_t id) { return id >= 0 && id < pctFORMAT_COUNT; }
bool pctIsBlockFormat(int32_t id) { return pctIsValidFormat(id) && (kFormats[id].flags & pctFLAG_BLOCK) != 0; }
bool pctIsSwizzledFormat(int32_t id) { return pctIsValidFormat(id) && (kFormats[id].flags & pctFLAG_SWIZZLED) != 0; }

bool pctIsPaletteFormat(int32_t id) { return id == 18 || id == 19 || id == 20 || id == 21 || id == 34 || id == 35; }

bool pctIsPalette4(int32_t id) { return id == 19 || id == 21; }

// Not the same as testing pctFLAG_ALPHA: id 13, for one, has only the block flag in its row and
// still counts here. Do not swap this list for a flag test.
bool pctFormatHasAlpha(int32_t id)
{
    switch (id) {
    case 0:
    case 1:
    case 3:
    case 6:
    case 7:
    case 9:
    case 10:
    case 13:
    case 15:
    case 17:
    case 20:
    case 21:
    case 23:
    case 24:
    case 27:
    case 28:
    case 31:
    case 34:
    case 35: return true;
    default: return false;
    }
}

// Stays within the same kind of format where it can: reversed 24 gives reversed 25, and swizzled
// 27 gives swizzled 33. Ids not listed end at 22, even one without alpha such as 5, so ask
// pctFormatHasAlpha first.
int32_t pctFormatWithoutAlpha(int32_t id)
{
    switch (id) {
    case 1:
    case 7: return 5;
    case 3:
    case 9:
    case 10: return 8;
    case 6: return 4;
    case 13:
    case 15:
    case 17: return 12;
    case 20: return 18;
    case 21: return 19;
    case 23: return 26;
    case 24: return 25;
    case 27: return 33;
    case 28:
    case 31: return 30;
    case 35: return 34;
    default: return 22;
    }
}

int32_t pctFormatFromSuffixChar(char c) { return c == '$' ? 17 : c == '%' ? 12 : -1; }

const char* pctNameSuffix(const char* name)
{
    // The result points into name and lives only as long as name does. A name that ends in an
    // underscore gives an empty string, not null.
    const char* underscore = name ? std::strrchr(name, '_') : nullptr;
    return underscore ? underscore + 1 : nullptr;
}

// Writing byte by byte gives the same layout on any host and needs no alignment. A count of 3
// leaves the fourth byte alone, which matters because it belongs to the next pixel: 0x112233 is
// stored as 33 22 11.
void pctStorePixelBytes(int32_t count, void* destination, uint32_t value)
{
    if (count < 1 || count > 4)
        return;
    auto* out = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < count; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint32_t pctLoadPixelBytes(int32_t count, const void* source)
{
    if (count < 1 || count > 4)
        return 0xFFFFFFFFu;
    const auto* in = static_cast<const uint8_t*>(source);
    uint32_t value = 0;
    for (int32_t i = 0; i < count; ++i)
        value |= uint32_t(in[i]) << (8 * i);
    return value;
}

void pctEncodePixel(int32_t id, void* destination, const pctCOLOR& colour)
{
    if (!pctIsValidFormat(id) || !destination)
        return;
    const pctFORMAT& f = kFormats[id];
    if (f.flags & (pctFLAG_BLOCK | pctFLAG_PALETTE))
        return;
    uint32_t word;
    if (f.flags & pctFLAG_UV) {
        word = EncodeChannel(colour.r, f.width[pctSLOT_A], f.shift[pctSLOT_A]) +
               EncodeChannel(colour.g, f.width[pctSLOT_R], f.shift[pctSLOT_R]);
    } else {
        // Held in 32 bits because the one-bit case below needs 256, which does not fit a byte. 1 *
        // 256 / 255 gives 1, while plain truncation would clear the bit for each alpha below 255.
        uint32_t alpha = colour.a;
        // The reversed one-bit alpha is set from 128 upwards.
        if (id == 24)
            alpha = alpha >= 128 ? 256 : 0;
        // The flag decides, not the width: row 33 gives its alpha slot 8 bits but lacks the flag,
        // so its top byte is written as 0 and read back as alpha 255.
        word = (f.flags & pctFLAG_ALPHA) ? EncodeChannel(alpha, f.width[pctSLOT_A], f.shift[pctSLOT_A]) : 0;
        word += EncodeChannel(colour.r, f.width[pctSLOT_R], f.shift[pctSLOT_R]);
        word += EncodeChannel(colour.g, f.width[pctSLOT_G], f.shift[pctSLOT_G]);
        word += EncodeChannel(colour.b, f.width[pctSLOT_B], f.shift[pctSLOT_B]);
    }
    pctStorePixelBytes(f.bytes, destination, word);
}

// Some formats do not fill the whole colour: UV leaves a as it was, and intensity formats leave g
// and b. Callers that use those fields must set them beforehand, as pctPICTURE::SetAlpha does.
void pctDecodePixel(int32_t id, const void* source, pctCOLOR& colour)
{
    if (!pctIsValidFormat(id) || !source)
        return;
    const pctFORMAT& f = kFormats[id];
    if (f.flags & (pctFLAG_BLOCK | pctFLAG_PALETTE))
        return;
    const uint32_t word = pctLoadPixelBytes(f.bytes, source);
    if (f.flags & pctFLAG_UV) {
        colour.r = DecodeChannel(word, f, pctSLOT_A);
        colour.g = DecodeChannel(word, f, pctSLOT_R);
        colour.b = 0;
        return;
    }
    colour.a = (f.flags & pctFLAG_ALPHA) ? DecodeChannel(word, f, pctSLOT_A) : 255;
    colour.r = DecodeChannel(word, f, pctSLOT_R);
    if (f.flags & pctFLAG_INTENSITY)
        return;
    colour.g = DecodeChannel(word, f, pctSLOT_G);
    colour.b = DecodeChannel(word, f, pctSLOT_B);
}

float pctChannelToUnit(uint32_t value, uint32_t mask, int32_t shift, int32_t width)
{
    if (width <= 0)
        return 0.0f;
    return float((value & mask) >> shift) / float(HeaderChannelMax(width));
}

uint32_t pctUnitToChannel(float x, int32_t width, int32_t shift)
{
    if (width <= 0)
        return 0;
    // A NaN fails the comparison below and so becomes 0, like a negative value. The conversion
    // truncates: 0.5 in 5 bits is 15.5, stored as 15.
    const float scaled = float(HeaderChannelMax(width)) * x;
    // Out-of-range input clamps instead of overflowing the conversion.
    if (!(scaled > 0.0f))
        return 0;
    return (scaled >= float(HeaderChannelMax(width)) ? HeaderChannelMax(width) : uint32_t(scaled)) << shift;
}

// Moves a channel from one layout to another; scale is the ratio of the two maxima, 17 for 4 bits
// to 8, so 15 becomes 255. The result is neither clamped from above nor masked, so too large a
// scale would spill into the neighbouring channel.
uint32_t pctRescaleChannel(uint32_t value, uint32_t mask, int32_t shift, int32_t destinationShift, float scale)
{
    uint32_t channel = (value & mask) >> shift;
    if (scale != 1.0f)
        channel = uint32_t(std::max(0.0f, float(channel) * scale));
    return channel << destinationShift;
}

void pctDecodeRGBE(uint32_t word, float out[4])
{
    const int32_t e = int32_t(word >> 24);
    if (e == 0) {
        out[0] = out[1] = out[2] = 0.0f;
    } else {
        // The exponent is biased by 128 and the mantissas are fractions of 256, hence 128 + 8 =
        // 136. With exponent 129 the scale is 2^-7, and a mantissa of 128 gives 1.0.
        const float scale = std::ldexp(1.0f, e - 136);
        out[0] = float((word >> 16) & 0xFF) * scale;
        out[1] = float((word >> 8) & 0xFF) * scale;
        out[2] = float(word & 0xFF) * scale;
    }
    out[3] = 1.0f;
}

float pctAverage3(const pctCOLOR& c) { return float(c.r + c.g + c.b) * 0.33333334f; }
float pctGrey765(const pctCOLOR& c) { return float(c.r + c.g + c.b) * 0.0013071896f; }
bool pctIsPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

const pctFORMAT* pctPixelFormat(int32_t id) { return id >= 0 && id < pctFORMAT_COUNT ? &kFormats[id] : nullptr; }

int64_t pctLevelSize(const pctHEADER& h, int32_t level)
{
    if (level < 0 || level >= h.levels || level > 30 || h.format >= uint32_t(pctFORMAT_COUNT))
        return 0;
    // Each side is halved per level and may reach 0: a level of no pixels
    // takes no bytes, except in the block formats, whose sides count at
    // least one 4 x 4 block.
    int64_t w = h.width >> level, hh = h.height >> level;
    // A depth below 2 is a flat picture with one slice on every level. A volume's depth halves
    // along with the sides, so depth 4 has no slices left on level 3.
    int64_t d = h.depth < 2 ? 1 : h.depth >> level;
    // Small levels still fill one block: a 2 x 1 level of format 12 counts as 4 x 4, which is (16
    // * 4 + 7) >> 3 = 8 bytes.
    int64_t bw = std::max<int64_t>(w, 4), bh = std::max<int64_t>(hh, 4);
    int64_t slices = h.depth >= 2 ? d : 1;
    int64_t n = w * hh * d;
    switch (h.format) {
    case 12:
    case 13: return ((bw * bh * 4 + 7) >> 3) * slices;
    case 14:
    case 15:
    case 16:
    case 17:
    case 36: return bw * bh * slices;
    case 19:
    // Two texels share a byte and an odd total is rounded up: 5 texels take 3 bytes.
    case 21: return n / 2 + n % 2;
    case 37: return (slices * bw * bh) >> 1;
    default: return n * kFormats[h.format].bytes;
    }
}

int64_t pctMipMemory(const pctHEADER& header, int32_t n)
{
    int64_t sum = 0;
    for (int32_t level = 0; level < n && level < header.levels; ++level)
        sum += pctLevelSize(header, level);
    return sum * std::max(header.count, 0);
}

int64_t pctMemory(const pctHEADER& header) { return pctMipMemory(header, header.levels); }
