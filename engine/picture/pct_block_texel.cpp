/*
 * Decodes and transcodes blocks of 4 x 4 texels. A single texel is found through its block's byte
 * offset and answered from small per-thread caches of expanded endpoints, while a whole slice is
 * walked block by block without them; both paths share the same expansion helpers, so their
 * answers agree. Transcoding re-encodes a one-channel block as a colour block and serves the
 * in-place picture conversion as well as the row copier. The hooks installed by
 * pctRegisterBlockCodecs lead the picture library here.
 */
#include "engine/picture/pct_block_texel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/picture/pct_convert.h"
#include "engine/picture/pct_header.h"

namespace {

constexpr int32_t kOxt1 = 12, kAxt1 = 13, kXt3 = 15, kXt5 = 17, kDxn = 36, kDxt5a = 37;

bool IsBlockTexelFormat(int32_t format)
{
    return format == kOxt1 || format == kAxt1 || format == kXt3 || format == kXt5 || format == kDxn || format == kDxt5a;
}

// An id that is not listed counts as 16 bytes; nothing is refused here, so a caller that needs a
// block format checks it beforehand.
int32_t BlockBytes(int32_t format) { return format == kOxt1 || format == kAxt1 || format == kDxt5a ? 8 : 16; }

// Read byte by byte, so the block needs no alignment and the host's byte order does not matter.
uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// The last colour and alpha blocks decoded on this thread, kept by their
// endpoints (what the decoded values depend on), so that a block changed or
// freed in between is never answered from stale values.
struct COLOUR_CACHE {
    // Needed beside the key: endpoints of 0 are a legal block, so a zeroed cache could not be told
    // from a decoded one.
    bool valid = false;
    // Part of the key, because the same two endpoints give other third and fourth colours in the
    // three-colour form.
    bool fourColours = false;
    uint32_t endpoints = 0;
    pctCOLOR colours[4];
};
struct ALPHA_CACHE {
    bool valid = false;
    uint32_t endpoints = 0;
    uint8_t values[8];
};
// Thread-local, so the readers need no lock and one thread's block does not push out another's.
thread_local COLOUR_CACHE gColourCache;
thread_local ALPHA_CACHE gAlphaCache[2];   // two, for the two channels of "DXN"

// fourColours: the colour half of a BC2 or BC3 block, which never has the
// three-colour form.
void DecodeColours(const uint8_t* block, pctCOLOR* colours, bool fourColours)
{
    // The stored endpoints and the interpolated colours start from different expansions. With c0 =
    // 0xF800 (red 31) and c1 = 0, colours[0] has red 31 << 3 = 248, but the blends use the
    // replicated 255: colours[2] gets (2 * 255 + 0) / 3 = 170 and colours[3] gets 85.
    const uint32_t c0 = Le16(block), c1 = Le16(block + 2);
    auto shifted = [](uint32_t c) {
        return pctCOLOR{255, uint8_t(((c >> 11) & 31) << 3), uint8_t(((c >> 5) & 63) << 2), uint8_t((c & 31) << 3)};
    };
    auto replicated = [](uint32_t c, int32_t channel) {
        const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
        return channel == 0   ? int32_t(r << 3 | r >> 2)
               : channel == 1 ? int32_t(g << 2 | g >> 4)
                              : int32_t(b << 3 | b >> 2);
    };
    colours[0] = shifted(c0);
    colours[1] = shifted(c1);
    uint8_t two[3], three[3];
    for (int32_t ch = 0; ch < 3; ++ch) {
        const int32_t a = replicated(c0, ch), b = replicated(c1, ch);
        // The order of the two endpoint words picks the form. Equal words fall into the
        // three-colour one, where the third colour is the midpoint and the fourth is black with
        // alpha 0.
        if (c1 < c0 || fourColours) {
            two[ch] = uint8_t((2 * a + b) / 3);
            three[ch] = uint8_t((a + 2 * b) / 3);
        } else {
            two[ch] = uint8_t((a + b) / 2);
            three[ch] = 0;
        }
    }
    colours[2] = {255, two[0], two[1], two[2]};
    colours[3] = c1 < c0 || fourColours ? pctCOLOR{255, three[0], three[1], three[2]} : pctCOLOR{0, 0, 0, 0};
}

const pctCOLOR& ColourOf(const uint8_t* block, int32_t x, int32_t y, bool fourColours = false)
{
    // Both endpoint words packed into one key. The index bytes are left out, since they choose
    // among the colours and do not change them.
    const uint32_t endpoints = Le16(block) | Le16(block + 2) << 16;
    if (!gColourCache.valid || gColourCache.endpoints != endpoints || gColourCache.fourColours != fourColours) {
        DecodeColours(block, gColourCache.colours, fourColours);
        gColourCache.endpoints = endpoints;
        gColourCache.fourColours = fourColours;
        gColourCache.valid = true;
    }
    // Each row has one byte, its leftmost texel in the lowest two bits: for a row byte of 0xE4, x
    // = 2 gives (0xE4 >> 4) & 3 = 2. The reference handed back points into the cache and holds
    // until the next miss on this thread, so callers copy it at once.
    const int32_t index = (block[4 + y] >> (2 * x)) & 3;
    return gColourCache.colours[index];
}

void AlphaValues(const uint8_t* block, uint8_t* values)
{
    // The order of the endpoints chooses the form. For a0 = 210 and a1 = 70 the six values between
    // them run from (70 + 6 * 210) / 7 = 190 down to 90. For a0 = 50 and a1 = 100 there are four,
    // 60 to 90, and indices 6 and 7 stand for 0 and 255. Equal endpoints take the second form.
    const int32_t a0 = block[0], a1 = block[1];
    values[0] = uint8_t(a0);
    values[1] = uint8_t(a1);
    if (a1 < a0) {
        for (int32_t k = 1; k <= 6; ++k)
            values[1 + k] = uint8_t((k * a1 + (7 - k) * a0) / 7);
    } else {
        for (int32_t k = 1; k <= 4; ++k)
            values[1 + k] = uint8_t((k * a1 + (5 - k) * a0) / 5);
        values[6] = 0;
        values[7] = 255;
    }
}

// The sixteen 3-bit indices of an alpha-style block, texel t at bit 3 * t.
uint64_t AlphaBits(const uint8_t* block)
{
    // The 48 index bits are joined into one number first, because an index can straddle two bytes:
    // texel 2 lies in bits 6 to 8.
    uint64_t bits = 0;
    for (int32_t i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    return bits;
}

int32_t AlphaIndex(const uint8_t* block, int32_t x, int32_t y)
{
    // The masks reduce picture coordinates to the block as well. Texel (1, 2) is t = 9, so its
    // index starts at bit 27.
    const int32_t t = 4 * (y & 3) + (x & 3);
    return int32_t((AlphaBits(block) >> (3 * t)) & 7);
}

// The explicit 4-bit alpha of texel (x, y) of a BC2 block.
uint8_t ExplicitAlpha(const uint8_t* block, int32_t x, int32_t y)
{
    // A row takes two bytes and an even x the low half of its byte. The four bits become the high
    // half of the result with zeros below, so the largest alpha is 240.
    return uint8_t(((block[2 * y + x / 2] >> ((x & 1) ? 4 : 0)) & 15) << 4);
}

// A "DXN" texel: the two channels as red and green of a unit normal whose
// blue is rebuilt.
pctCOLOR NormalTexel(uint8_t first, uint8_t second)
{
    // Bytes 0 to 255 map to -1 to 1. The min keeps the square root's argument from going negative
    // when u and v are too long for a unit vector: 255 and 255 give a root of 0 and blue 127,
    // while 128 and 128 give blue 254. The second channel becomes red and the first green.
    const double u = (first / 255.0 - 0.5) * 2, v = (second / 255.0 - 0.5) * 2;
    return {255, second, first, uint8_t((std::sqrt(1 - std::min(1.0, u * u + v * v)) + 1) * 127.5)};
}

uint8_t AlphaOf(const uint8_t* block, int32_t x, int32_t y, int32_t slot)
{
    // The slot keeps the two channels of a texel apart; with a single cache they would replace
    // each other on every read. The values alone are cached, and the indices are read from the
    // block each time.
    ALPHA_CACHE& cache = gAlphaCache[slot];
    const uint32_t endpoints = Le16(block);
    if (!cache.valid || cache.endpoints != endpoints) {
        AlphaValues(block, cache.values);
        cache.endpoints = endpoints;
        cache.valid = true;
    }
    return cache.values[AlphaIndex(block, x, y)];
}

// The BC1 encoding of a value in the blue or green channel.
uint32_t EncodeChannel(int32_t v, bool blue)
{
    // Rounds to the field's width by adding the highest dropped bit. Blue 100 is 12 with bit 4
    // set, so it becomes 13; green 102 becomes 26, shifted to bit 5. The upper limits stop a full
    // field from carrying over: blue 252 stays 31 and green 254 stays 63.
    if (blue)
        return uint32_t(v >> 3) + ((v & 4) && v < 252 ? 1u : 0u);
    return uint32_t((v >> 2) << 5) + ((v & 2) && v < 254 ? 1u << 5 : 0u);
}

// All sixteen texels of one block, row after row, from the same steps the
// per-texel reader takes (without its cache: each block is decoded once).
void DecodeBlock(int32_t format, const uint8_t* block, pctCOLOR* texels)
{
    // The two 16-byte colour formats put their alpha half first and their colour half at byte 8.
    // Alpha is written after the colours, since copying a colour sets its alpha too.
    if (format == kOxt1 || format == kAxt1 || format == kXt3 || format == kXt5) {
        const uint8_t* colour = format == kOxt1 || format == kAxt1 ? block : block + 8;
        pctCOLOR colours[4];
        DecodeColours(colour, colours, format == kXt3 || format == kXt5);
        for (int32_t t = 0; t < 16; ++t)
            texels[t] = colours[(colour[4 + t / 4] >> (2 * (t & 3))) & 3];
        if (format == kXt3) {
            for (int32_t t = 0; t < 16; ++t)
                texels[t].a = ExplicitAlpha(block, t & 3, t / 4);
        } else if (format == kXt5) {
            uint8_t values[8];
            AlphaValues(block, values);
            const uint64_t bits = AlphaBits(block);
            for (int32_t t = 0; t < 16; ++t)
                texels[t].a = values[(bits >> (3 * t)) & 7];
        }
        return;
    }
    // What remains are the formats built from alpha-style blocks: two of them for kDxn, one for
    // the other.
    uint8_t first[8];
    AlphaValues(block, first);
    const uint64_t firstBits = AlphaBits(block);
    if (format == kDxn) {
        uint8_t second[8];
        AlphaValues(block + 8, second);
        const uint64_t secondBits = AlphaBits(block + 8);
        for (int32_t t = 0; t < 16; ++t)
            texels[t] = NormalTexel(first[(firstBits >> (3 * t)) & 7], second[(secondBits >> (3 * t)) & 7]);
        return;
    }
    for (int32_t t = 0; t < 16; ++t) {
        const uint8_t value = first[(firstBits >> (3 * t)) & 7];
        texels[t] = {255, value, value, value};
    }
}

bool DecoderHook(const pctPICTURE* picture, int32_t x, int32_t y, int32_t level, pctCOLOR& colour, int32_t z,
                 int32_t image)
{
    return pctReadCompressedTexel(picture, x, y, level, colour, z, image);
}

bool TranscoderHook(int32_t width, int32_t height, const uint8_t* source, int32_t sourceFormat, uint8_t* destination,
                    int32_t destinationFormat, int32_t pitch, int32_t depth)
{
    // The two real transcodings are let through, and so is a format into itself, which is a plain
    // copy. Other pairs are refused before a byte is written.
    const bool transcoded =
        (sourceFormat == kDxn && destinationFormat == kXt5) || (sourceFormat == kDxt5a && destinationFormat == kOxt1);
    if (!transcoded && sourceFormat != destinationFormat)
        return false;
    // A volume level whose depth reached 0 holds no blocks.
    if (depth < 1)
        return true;
    // The depth test above has to come first, because pctCopyBlocks counts fewer than one slice as
    // one. The source is read as tight rows (-1); the given pitch applies to the destination.
    pctCopyBlocks(width, height, source, sourceFormat, -1, destination, destinationFormat, pitch, depth);
    return true;
}

}   // namespace

bool pctReadCompressedTexel(const pctPICTURE* picture, int32_t x, int32_t y, int32_t level, pctCOLOR& out, int32_t z,
                            int32_t image)
{
    if (!picture || !IsBlockTexelFormat(int32_t(picture->format)) || level < 0 || level >= picture->levels ||
        image < 0 || image >= picture->count)
        return false;
    const int32_t w = pctPICTURE::LevelWidth(picture, level), h = pctPICTURE::LevelHeight(picture, level);
    const int32_t d = pctPICTURE::LevelDepth(picture, level);
    // A level side can have reached 0, and then no coordinate passes.
    if (x < 0 || y < 0 || z < 0 || x >= w || y >= h || z >= d)
        return false;
    const uint8_t* data = pctPICTURE::LevelData(picture, level, image);
    if (!data)
        return false;
    const int32_t format = int32_t(picture->format);
    const int64_t blockBytes = BlockBytes(format);
    const int64_t perRow = std::max((w + 3) / 4, 1), rows = std::max((h + 3) / 4, 1);
    // Blocks run along a row, then row by row, then slice by slice, in 64-bit arithmetic. In a
    // slice 10 texels wide a row has 3 blocks, so texel (9, 5) of an 8-byte format lies in block 1
    // * 3 + 2 = 5, at byte 40.
    const int64_t offset = (int64_t(z) * rows * perRow + int64_t(y / 4) * perRow + x / 4) * blockBytes;
    if (offset + blockBytes > pctPICTURE::LevelSize(picture, level))
        return false;
    const uint8_t* block = data + offset;
    const int32_t bx = x & 3, by = y & 3;
    switch (format) {
    case kOxt1:
    case kAxt1: out = ColourOf(block, bx, by); break;
    case kXt3:
        // The colour goes first and alpha after it, because the assignment replaces all four
        // channels.
        out = ColourOf(block + 8, bx, by, true);
        out.a = ExplicitAlpha(block, bx, by);
        break;
    case kXt5:
        out = ColourOf(block + 8, bx, by, true);
        out.a = AlphaOf(block, bx, by, 0);
        break;
    case kDxn: {
        // The separate slots also make the order in which the two arguments are evaluated
        // irrelevant.
        out = NormalTexel(AlphaOf(block, bx, by, 0), AlphaOf(block + 8, bx, by, 1));
        break;
    }
    default: {
        const uint8_t value = AlphaOf(block, bx, by, 0);
        out = {255, value, value, value};
        break;
    }
    }
    return true;
}

bool pctDecodeCompressedLevel(const pctPICTURE* picture, int32_t level, pctCOLOR* out, int32_t z, int32_t image)
{
    if (!picture || !IsBlockTexelFormat(int32_t(picture->format)) || level < 0 || level >= picture->levels ||
        image < 0 || image >= picture->count)
        return false;
    const int32_t w = pctPICTURE::LevelWidth(picture, level), h = pctPICTURE::LevelHeight(picture, level);
    if (z < 0 || z >= pctPICTURE::LevelDepth(picture, level))
        return false;
    // Tested before the output pointer, so an empty slice succeeds even with a null pointer, which
    // is what an empty vector may hand over.
    if (w == 0 || h == 0)   // a side that reached 0: no texels to write
        return true;
    if (!out)
        return false;
    const uint8_t* data = pctPICTURE::LevelData(picture, level, image);
    if (!data)
        return false;
    const int32_t format = int32_t(picture->format);
    const int64_t blockBytes = BlockBytes(format);
    const int64_t perRow = std::max((w + 3) / 4, 1), rows = std::max((h + 3) / 4, 1);
    // Level sizes round a side below four up to four but do not round the
    // others to whole blocks, so the last blocks of a level can lie past its
    // data; like the texel reader, those are not read.
    const int64_t size = pctPICTURE::LevelSize(picture, level);
    // Starts at the slice's first block and moves on in the inner loop's header, so a skipped
    // block still advances it and the later ones stay in step.
    int64_t offset = int64_t(z) * rows * perRow * blockBytes;
    bool whole = true;
    pctCOLOR texels[16];
    for (int32_t by = 0; by < h; by += 4) {
        const int32_t height = std::min(4, h - by);
        for (int32_t bx = 0; bx < w; bx += 4, offset += blockBytes) {
            if (offset + blockBytes > size) {
                whole = false;
                continue;
            }
            DecodeBlock(format, data + offset, texels);
            // Blocks on the right and bottom edges are cut to the level: at w = 10 the third block
            // of a row writes 2 columns and its other texels are dropped.
            const int32_t width = std::min(4, w - bx);
            pctCOLOR* to = out + int64_t(by) * w + bx;
            if (width == 4) {   // a whole block row: a copy of fixed size
                for (int32_t row = 0; row < height; ++row, to += w)
                    memcpy(to, texels + 4 * row, 4 * sizeof(pctCOLOR));
                continue;
            }
            for (int32_t row = 0; row < height; ++row, to += w)
                memcpy(to, texels + 4 * row, size_t(width) * sizeof(pctCOLOR));
        }
    }
    return whole;
}

// Finds the darkest and brightest values in use, makes them the colour endpoints with the brighter
// one first, and gives each texel the nearest of the four colours. The source has been read in
// full before the target is written.
void pctAlphaBlockToColourBlock(const uint8_t* source, uint8_t* target, bool blueChannel)
{
    uint8_t values[8];
    AlphaValues(source, values);
    const bool eight = source[1] < source[0];
    // The ranks order the indices by brightness without comparing values. With eight values index
    // 0 is brightest and index 1 darkest; in the other form the fixed 0 (index 6) and 255 (index
    // 7) lie outside the endpoints.
    static const int32_t kRankEight[8] = {7, 0, 6, 5, 4, 3, 2, 1};
    static const int32_t kRankSix[8] = {1, 6, 2, 3, 4, 5, 0, 7};
    const int32_t* rank = eight ? kRankEight : kRankSix;
    int32_t indices[16];
    int32_t lowest = -1, highest = -1;
    for (int32_t t = 0; t < 16; ++t) {
        indices[t] = AlphaIndex(source, t & 3, t >> 2);
        if (lowest < 0 || rank[indices[t]] < rank[lowest])
            lowest = indices[t];
        if (highest < 0 || rank[indices[t]] > rank[highest])
            highest = indices[t];
    }
    uint32_t c0, c1;
    uint8_t bits[4] = {0, 0, 0, 0};
    // True when the texels in use reach exactly from one endpoint to the other. Indices can then
    // be mapped by table, and indices 6 and 7 of the six-value form cannot occur, as either would
    // have been an extreme.
    const bool endpoints = (lowest == 0 && highest == 1) || (lowest == 1 && highest == 0);
    if (endpoints) {
        c0 = EncodeChannel(std::max(values[0], values[1]), blueChannel);
        c1 = EncodeChannel(std::min(values[0], values[1]), blueChannel);
        // Maps each step to the nearest third, where colour 0 is the brighter endpoint, 1 the
        // darker, and 2 and 3 lie a third in from each. Index 3 of the eight-value form is 5/7 of
        // the way up and so takes colour 2, which is 2/3.
        static const uint8_t kMapEight[8] = {0, 1, 0, 2, 2, 3, 3, 1};
        static const uint8_t kMapSix[8] = {1, 0, 3, 3, 2, 2, 1, 0};
        const uint8_t* map = eight ? kMapEight : kMapSix;
        for (int32_t t = 0; t < 16; ++t)
            bits[t >> 2] = uint8_t(bits[t >> 2] | map[indices[t]] << (2 * (t & 3)));
    } else {
        const int32_t smallest = values[lowest], largest = values[highest];
        c0 = EncodeChannel(largest, blueChannel);
        c1 = EncodeChannel(smallest, blueChannel);
        static const uint8_t kQuarter[4] = {1, 3, 2, 0};
        for (int32_t t = 0; t < 16; ++t) {
            // Thirds of the range in use, rounded. With 40 to 100 in use, 60 gives 20 / 60 * 3 +
            // 0.5 = 1.5, so q = 1 and colour 3, which is (100 + 2 * 40) / 3 = 60. A block of one
            // value takes q = 0 and avoids dividing by zero.
            const int32_t q = largest > smallest
                                  ? int32_t(double(values[indices[t]] - smallest) / (largest - smallest) * 3 + 0.5)
                                  : 0;
            bits[t >> 2] = uint8_t(bits[t >> 2] | kQuarter[std::clamp(q, 0, 3)] << (2 * (t & 3)));
        }
    }
    // Equal endpoints would select the three-colour form, whose index 3 is transparent. One step
    // of red, a field the values do not use, makes c0 the larger. It happens for one value and for
    // close ones: blue 100 and 101 both encode as 13.
    if (c0 == c1)
        c0 += 0x800;
    target[0] = uint8_t(c0);
    target[1] = uint8_t(c0 >> 8);
    target[2] = uint8_t(c1);
    target[3] = uint8_t(c1 >> 8);
    memcpy(target + 4, bits, 4);
}

bool pctConvertDxnToXt5(pctPICTURE* picture, bool blueChannel)
{
    if (!picture || picture->format != uint32_t(kDxn) || !picture->images)
        return false;
    for (int32_t i = 0; i < picture->count; ++i)
        for (int32_t level = 0; level < picture->levels; ++level) {
            uint8_t* data = pctPICTURE::LevelData(picture, level, i);
            if (!data)
                continue;
            const int64_t blocks = pctPICTURE::LevelSize(picture, level) / 16;
            for (int64_t b = 0; b < blocks; ++b) {
                uint8_t* block = data + b * 16;
                uint8_t second[8], colour[8];
                // The second channel is saved and the first one re-encoded before the block is
                // overwritten, because the halves change places: the second channel becomes the
                // alpha half and the first the colour half.
                memcpy(second, block + 8, 8);
                pctAlphaBlockToColourBlock(block, colour, blueChannel);
                memcpy(block, second, 8);
                memcpy(block + 8, colour, 8);
            }
        }
    // Set after the loop, so the level addresses and sizes above are still worked out for the old
    // format.
    picture->format = uint32_t(kXt5);
    return true;
}

void pctCopyBlocks(int32_t width, int32_t height, const uint8_t* source, int32_t sourceFormat, int32_t sourcePitch,
                   uint8_t* target, int32_t targetFormat, int32_t targetPitch, int32_t sliceCount)
{
    if (!source || !target)
        return;
    const int32_t perRow = std::max(1, width / 4), rows = std::max(1, height / 4);
    const int32_t sourceBlock = BlockBytes(sourceFormat), targetBlock = BlockBytes(targetFormat);
    const int64_t fromPitch = sourcePitch < 0 ? int64_t(perRow) * sourceBlock : sourcePitch;
    const int64_t toPitch = targetPitch < 0 ? int64_t(perRow) * targetBlock : targetPitch;
    const bool dxn = sourceFormat == kDxn && targetFormat == kXt5;
    const bool dxt5a = sourceFormat == kDxt5a && targetFormat == kOxt1;
    // The slices are treated as one long run of rows: slice n starts n * rows pitches in, on both
    // sides.
    for (int64_t r = 0; r < int64_t(rows) * std::max(sliceCount, 1); ++r) {
        const uint8_t* from = source + r * fromPitch;
        uint8_t* to = target + r * toPitch;
        if (!dxn && !dxt5a) {
            memcpy(to, from, size_t(perRow) * size_t(sourceBlock));
            continue;
        }
        for (int32_t b = 0; b < perRow; ++b) {
            if (dxn) {
                // The colour half goes through a buffer because it is made from the first eight
                // source bytes, which the next copy would overwrite if source and target were the
                // same.
                uint8_t colour[8];
                pctAlphaBlockToColourBlock(from + 16 * b, colour, false);
                memcpy(to + 16 * b, from + 16 * b + 8, 8);
                memcpy(to + 16 * b + 8, colour, 8);
            } else {
                pctAlphaBlockToColourBlock(from + 8 * b, to + 8 * b, false);
            }
        }
    }
}

// Until this has run, pctConvertFormat has no transcoder and answers null for the two transcoded
// pairs, and pctCopyLevelTo answers false for two different block formats.
void pctRegisterBlockCodecs()
{
    pctSetBlockPixelDecoder(DecoderHook);
    pctSetBlockLevelDecoder(pctDecodeCompressedLevel);
    pctSetBlockTranscoder(TranscoderHook);
}
