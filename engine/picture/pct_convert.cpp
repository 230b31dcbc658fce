/*
 * Converts pictures between formats and derives new ones: mip levels, resized, cropped,
 * decompressed and sampled versions. Most operations decode to pctCOLOR, work there and encode
 * again, with faster paths wherever the two layouts allow moving words or rows. Averaging is done
 * on linear values, which a gamma converter maps to and from bytes; tables stand in for repeated
 * calls of its curve. The one piece of shared mutable state is the block transcoder hook, which
 * has to be set before the two transcoded block pairs can be converted.
 */
#include "engine/picture/pct_convert.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>
#include <vector>

#include "engine/picture/pct_compress.h"

namespace {

// Null until pctSetBlockTranscoder is called. The places that use it test it and fail without it.
pctBLOCK_TRANSCODER gTranscoder = nullptr;

constexpr int32_t kArgb8888 = 0;
constexpr int32_t kRgb888 = 2;
constexpr int32_t kDxn = 36;
constexpr int32_t kDxt5a = 37;
constexpr int32_t kXt5 = 17;
constexpr int32_t kOxt1 = 12;
constexpr float kCubicA = 0.15f;

// The defaults differ by operation: kSrgb serves pctGenerateMips, and kIdentity serves
// pctDownsample when no converter is given.
const pctGAMMA_SPACE_CONV_SRGB kSrgb;
const pctGAMMA_SPACE_CONV kIdentity;

// The largest value of a field: 31 for 5 bits, 0 for none. Width 32 is handled apart because
// shifting a 32-bit one by 32 is undefined.
uint32_t ChannelMax(int32_t width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u; }

float ChannelScale(int32_t destinationWidth, int32_t sourceWidth)
{
    // An absent source channel has a maximum of 0 and would divide by zero. Otherwise the factor
    // maps maximum to maximum: from 5 to 8 bits it is 255 / 31, about 8.23.
    if (sourceWidth <= 0)
        return 0.0f;
    return float(ChannelMax(destinationWidth)) / float(ChannelMax(sourceWidth));
}

void Clear(pctPICTURE* picture)
{
    const size_t size = size_t(pctPICTURE::ImageSize(picture));
    for (int32_t i = 0; i < picture->count; ++i)
        std::memset(picture->images[i], 0, size);
}

// The entry check of most operations below: they index the images without testing the pointers
// again.
bool HasAllImages(const pctPICTURE* picture)
{
    if (!picture || !picture->images || !pctIsValidFormat(int32_t(picture->format)))
        return false;
    for (int32_t i = 0; i < picture->count; ++i)
        if (!picture->images[i])
            return false;
    return true;
}

// Swizzled formats count as plain here, so code that steps through memory in row order tests
// pctIsSwizzledFormat as well.
bool IsPlainFormat(int32_t id) { return pctIsValidFormat(id) && !pctIsBlockFormat(id) && !pctIsPaletteFormat(id); }

// One row of one slice of a level as colours (unreadable pixels black with
// alpha 0).
void DecodeRow(const pctPICTURE* p, int32_t level, int32_t image, int32_t z, int32_t y, pctCOLOR* out)
{
    const int32_t w = pctPICTURE::LevelWidth(p, level);
    const int32_t id = int32_t(p->format);
    const uint8_t* at = pctPICTURE::PixelAddress(p, 0, y, level, z, image);
    if (id == kArgb8888 && at) {
        for (int32_t x = 0; x < w; ++x, at += 4) {
            // Stored blue, green, red, alpha; the colour is alpha, red, green, blue.
            uint32_t word;
            std::memcpy(&word, at, 4);
            // Reversing the four bytes turns the stored order into that of pctCOLOR: 10 20 30 FF
            // becomes FF 30 20 10.
            word = __builtin_bswap32(word);
            std::memcpy(&out[x], &word, 4);
        }
        return;
    }
    for (int32_t x = 0; x < w; ++x) {
        // Set beforehand, so a pixel that fails to decode keeps these zeros.
        out[x] = pctCOLOR{0, 0, 0, 0};
        if (IsPlainFormat(id) && !pctIsSwizzledFormat(id) && at)
            pctDecodePixel(id, at + int64_t(x) * pctGetFormat(id).bytes, out[x]);
        else
            pctPICTURE::GetPixel(p, x, y, level, out[x], z, image);
    }
}

// One slice of one level of one image as colours, row after row. Pixels
// that cannot be read are black with alpha 0.
void DecodeSlice(const pctPICTURE* p, int32_t level, int32_t image, int32_t z, std::vector<pctCOLOR>& out)
{
    const int32_t w = pctPICTURE::LevelWidth(p, level), h = pctPICTURE::LevelHeight(p, level);
    // Tries the cheapest way first: straight walks for plain formats in row order, then the block
    // decoder for the whole slice, then pixel by pixel. The zeros set here are what a pixel keeps
    // when it cannot be read.
    out.assign(size_t(w) * size_t(h), pctCOLOR{0, 0, 0, 0});
    if (int32_t(p->format) == kArgb8888) {
        const uint8_t* at = pctPICTURE::PixelAddress(p, 0, 0, level, z, image);
        if (!at)
            return;
        for (int32_t y = 0; y < h; ++y)
            DecodeRow(p, level, image, z, y, out.data() + size_t(y) * size_t(w));
        return;
    }
    const int32_t id = int32_t(p->format);
    if (IsPlainFormat(id) && !pctIsSwizzledFormat(id)) {
        const uint8_t* at = pctPICTURE::PixelAddress(p, 0, 0, level, z, image);
        const int32_t bytes = pctGetFormat(id).bytes;
        for (size_t i = 0; at && i < out.size(); ++i, at += bytes)
            pctDecodePixel(id, at, out[i]);
        return;
    }
    // On false the slice may be partly filled. The loop below then visits all of its pixels one by
    // one.
    if (pctDecodeBlockLevel(p, level, out.data(), z, image))
        return;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pctPICTURE::GetPixel(p, x, y, level, out[size_t(y) * size_t(w) + size_t(x)], z, image);
}

// Writes a slice of colours into a level of a plain picture.
void EncodeSlice(pctPICTURE* p, int32_t level, int32_t image, int32_t z, const pctCOLOR* colours)
{
    const int32_t w = pctPICTURE::LevelWidth(p, level), h = pctPICTURE::LevelHeight(p, level);
    const int32_t id = int32_t(p->format);
    uint8_t* at = pctPICTURE::PixelAddress(p, 0, 0, level, z, image);
    // Without an address nothing is written and no error is passed on, so the target keeps what it
    // held.
    if (!at)
        return;
    if (id == kArgb8888) {
        for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i, at += 4) {
            at[0] = colours[i].b;
            at[1] = colours[i].g;
            at[2] = colours[i].r;
            at[3] = colours[i].a;
        }
        return;
    }
    if (IsPlainFormat(id) && !pctIsSwizzledFormat(id)) {
        const int32_t bytes = pctGetFormat(id).bytes;
        for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i, at += bytes)
            pctEncodePixel(id, at, colours[i]);
        return;
    }
    // Reached by the formats whose pixels do not lie in row order; SetPixel finds the place of
    // each.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pctPICTURE::SetPixel(p, x, y, level, colours[size_t(y) * size_t(w) + size_t(x)], z, image);
}

uint8_t UnitToByte(float linearMean, const pctGAMMA_SPACE_CONV& converter)
{
    // The byte is truncated, not rounded: a converted value of 0.5 is 127.5 and gives 127. The
    // negated comparison also sends a value that is not a number to 0, which a power of a negative
    // number would produce.
    const float value = converter.FromLinear(linearMean) * 255.0f;
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255 : uint8_t(value);
}

// UnitToByte without a power per channel: the smallest linear value that
// reaches each byte, found once by bisection over the float bit patterns of
// 0..1, and an index by the top bits of the value (a fixed share of its
// size, which suits power curves) to the byte at the start of each stretch.
// Only for the converters of this file, whose bytes never fall as the
// linear value grows (checked again near every threshold); answers are
// those of UnitToByte exactly.
class BYTE_QUANTIZER {
public:
    // The thresholds come first, since both the check and the index are built from them. The index
    // then records, for each stretch of floats, the byte at its start, and m_steps becomes the
    // largest number of thresholds found inside one stretch.
    explicit BYTE_QUANTIZER(const pctGAMMA_SPACE_CONV& converter) : m_converter(converter)
    {
        m_threshold[0] = 0.0f;
        for (int32_t b = 1; b < 256; ++b)
            m_threshold[b] = Lowest(uint8_t(b));
        // The lookup takes a fixed number of steps and so may compare against entry 256 once it
        // stands at 255. A value above 1 there keeps it from stepping past the last byte.
        m_threshold[256] = 2.0f;   // never reached: the byte stops at 255
        m_exact = Increasing();
        int32_t b = 0;
        for (uint32_t i = 0; i < kStretches; ++i) {
            const float start = FromBits(i << kDropped);
            // b carries over from stretch to stretch, as both the starts and the thresholds rise;
            // the whole index takes one pass over the 255 steps.
            while (b < 255 && m_threshold[b + 1] <= start)
                ++b;
            m_start[i] = uint8_t(b);
            // Thresholds inside the stretch: the steps a lookup may take.
            const float end = i + 1 < kStretches ? FromBits((i + 1) << kDropped) : 2.0f;
            int32_t steps = 0;
            while (b + steps < 255 && m_threshold[b + steps + 1] < end)
                ++steps;
            m_steps = std::max(m_steps, steps);
        }
    }

    bool Exact() const { return m_exact; }

    uint8_t operator()(float linear) const
    {
        uint32_t bits;
        std::memcpy(&bits, &linear, 4);
        // Compared as an unsigned number: the sign bit makes negatives large, and the patterns for
        // infinity and not-a-number lie above that of 1 too. These inputs take the slow way, so
        // the table index stays in range.
        if (bits > kOneBits)   // negative, above 1 or not a number
            return UnitToByte(linear, m_converter);
        // Starts at the byte of the stretch and climbs one for each threshold reached. Once one is
        // not reached, b stays put and the remaining steps add nothing, so the loop needs no early
        // exit.
        uint32_t b = m_start[bits >> kDropped];
        for (int32_t k = 0; k < m_steps; ++k)
            b += linear >= m_threshold[b + 1] ? 1u : 0u;
        return uint8_t(b);
    }

private:
    static constexpr uint32_t kOneBits = 0x3F800000u;
    // Dropping 15 of the 23 mantissa bits leaves 8, which makes 256 stretches for each doubling of
    // the value. Up to 1.0 that is 32512 stretches, and one more that starts at 1.0 itself.
    static constexpr int32_t kDropped = 15;
    static constexpr uint32_t kStretches = (kOneBits >> kDropped) + 1;

    // For floats of zero and above, a larger bit pattern is a larger value. That is what lets the
    // search and the stretches work on whole numbers.
    static float FromBits(uint32_t bits)
    {
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }

    // The first value of 0..1 whose byte is at least b; above 1 when none.
    float Lowest(uint8_t b) const
    {
        // The 2.0 marks a byte that even 1.0 does not reach; it lies above the values the lookup
        // accepts.
        if (UnitToByte(1.0f, m_converter) < b)
            return 2.0f;
        uint32_t low = 0, high = kOneBits;   // byte(low) < b <= byte(high), or low == 0
        if (UnitToByte(0.0f, m_converter) >= b)
            return 0.0f;
        // Halves the range until low and high are neighbouring floats, which takes at most about
        // 30 rounds from the pattern of 1.0. high then is the first float that reaches b.
        while (high - low > 1) {
            const uint32_t middle = low + (high - low) / 2;
            (UnitToByte(FromBits(middle), m_converter) >= b ? high : low) = middle;
        }
        return FromBits(high);
    }

    // Bytes must agree with the thresholds on a stretch of floats either
    // side of each one, where rounding in the converter could otherwise
    // step back.
    bool Increasing() const
    {
        // Looks at 64 floats below each threshold, which must stay under b, and 64 from it upward,
        // which must reach it. One miss makes Exact false, and QuantizerFor then hands out no
        // table. The limits on k keep the patterns between 0 and that of 1.0.
        for (int32_t b = 1; b < 256; ++b) {
            if (m_threshold[b] < m_threshold[b - 1])
                return false;
            if (m_threshold[b] > 1.0f)
                continue;
            uint32_t bits;
            std::memcpy(&bits, &m_threshold[b], 4);
            for (uint32_t k = 1; k <= 64 && k <= bits; ++k)
                if (UnitToByte(FromBits(bits - k), m_converter) >= b)
                    return false;
            for (uint32_t k = 0; k < 64 && bits + k <= kOneBits; ++k)
                if (UnitToByte(FromBits(bits + k), m_converter) < b)
                    return false;
        }
        return true;
    }

    // Held by reference, so the converter has to outlive the table; the ones passed in are static
    // objects.
    const pctGAMMA_SPACE_CONV& m_converter;
    float m_threshold[257];
    uint8_t m_start[kStretches];
    int32_t m_steps = 0;
    bool m_exact = false;
};

// The shared quantizer of one of this file's converters; null for others
// (their curves are unknown here, so they keep UnitToByte).
const BYTE_QUANTIZER* QuantizerFor(const pctGAMMA_SPACE_CONV& converter)
{
    static const pctGAMMA_SPACE_CONV_PWL kPwl;
    // The exact type is compared, so a class derived from one of these, which may have another
    // curve, gets null. The tables are built from the file's own converter objects and do not
    // depend on how long the argument lives. As function statics they are made once, on first use,
    // even with several threads.
    const std::type_info& type = typeid(converter);
    const BYTE_QUANTIZER* quantizer = nullptr;
    if (type == typeid(pctGAMMA_SPACE_CONV_SRGB)) {
        static const BYTE_QUANTIZER kForSrgb(kSrgb);
        quantizer = &kForSrgb;
    } else if (type == typeid(pctGAMMA_SPACE_CONV_PWL)) {
        static const BYTE_QUANTIZER kForPwl(kPwl);
        quantizer = &kForPwl;
    } else if (type == typeid(pctGAMMA_SPACE_CONV)) {
        static const BYTE_QUANTIZER kForIdentity(kIdentity);
        quantizer = &kForIdentity;
    }
    return quantizer && quantizer->Exact() ? quantizer : nullptr;
}

// One pixel converted the long way: decoded to a colour, UV formats
// dropping alpha and blue, encoded into the other format's word.
uint32_t ConvertWord(int32_t source, int32_t format, uint32_t word)
{
    uint8_t in[4], out[4] = {0, 0, 0, 0};
    pctStorePixelBytes(4, in, word);
    pctCOLOR c = {0, 0, 0, 0};
    pctDecodePixel(source, in, c);
    // One UV format on either side is enough to drop alpha and blue. pctConvertFormat applies the
    // same rule in its pixel loops, and the two must stay alike for the tables to give the same
    // answers.
    if ((pctGetFormat(source).flags | pctGetFormat(format).flags) & pctFLAG_UV)
        c.a = c.b = 0;
    pctEncodePixel(format, out, c);
    return pctLoadPixelBytes(4, out);
}

// A conversion between two plain formats as tables of target words. Every
// colour channel is decoded from one field of the source word and encoded
// into its own field of the target word, so the target word is the word of
// an all-zero pixel plus, per source field, what that field's value adds.
// Each table entry comes from the long way itself, so the answers are its
// answers.
class WORD_TABLES {
    // Pixel words are stored least significant byte first.
    static_assert(std::endian::native == std::endian::little);

public:
    // False means the pair does not suit the tables. They may then be half filled, so Convert must
    // not be called.
    bool Build(int32_t source, int32_t format)
    {
        const pctFORMAT& from = pctGetFormat(source);
        const pctFORMAT& to = pctGetFormat(format);
        if (from.bytes < 1 || from.bytes > 4 || to.bytes < 1 || to.bytes > 4)
            return false;
        m_from = from.bytes;
        m_to = to.bytes;
        // The target word of a zero source pixel, which holds whatever the encoder puts in
        // regardless of the source's fields. It is added once per pixel, so the table entries must
        // leave it out.
        m_base = ConvertWord(source, format, 0);
        m_fields = 0;
        uint32_t seen = 0;
        for (int s = 0; s < 4; ++s) {
            if (from.width[s] == 0)
                continue;
            // A field must index a table of 256 entries, and no two fields may share bits: a
            // shared bit would have its effect added twice.
            if (from.width[s] > 8 || (from.mask[s] & seen) != 0 || from.mask[s] >> from.shift[s] >= 256u)
                return false;
            seen |= from.mask[s];
            FIELD& field = m_field[m_fields++];
            field.mask = from.mask[s];
            field.shift = from.shift[s];
            // Converts the field's value with the other fields at zero and keeps the difference.
            // If the base is 0xFF000000 and the value gives 0xFF0000F8, the entry is 0xF8.
            // Unsigned wrapping does no harm, as the sum wraps back.
            for (uint32_t v = 0; v <= from.mask[s] >> from.shift[s]; ++v)
                field.adds[v] = ConvertWord(source, format, v << from.shift[s]) - m_base;
        }
        return true;
    }

    void Convert(const uint8_t* in, uint8_t* out, int64_t pixels) const
    {
        // Fixed word sizes let the compiler load and store whole words.
        using RUN = void (WORD_TABLES::*)(const uint8_t*, uint8_t*, int64_t) const;
        // Indexed by the pixel sizes less one, so Build must have succeeded: before it the sizes
        // are 0 and the index would be -1.
        static constexpr RUN kRuns[4][4] = {
            {&WORD_TABLES::Run<1, 1>, &WORD_TABLES::Run<1, 2>, &WORD_TABLES::Run<1, 3>, &WORD_TABLES::Run<1, 4>},
            {&WORD_TABLES::Run<2, 1>, &WORD_TABLES::Run<2, 2>, &WORD_TABLES::Run<2, 3>, &WORD_TABLES::Run<2, 4>},
            {&WORD_TABLES::Run<3, 1>, &WORD_TABLES::Run<3, 2>, &WORD_TABLES::Run<3, 3>, &WORD_TABLES::Run<3, 4>},
            {&WORD_TABLES::Run<4, 1>, &WORD_TABLES::Run<4, 2>, &WORD_TABLES::Run<4, 3>, &WORD_TABLES::Run<4, 4>}};
        (this->*kRuns[m_from - 1][m_to - 1])(in, out, pixels);
    }

private:
    // Unused fields have mask 0 and add nothing.
    struct FIELD {
        uint32_t mask = 0;
        int32_t shift = 0;
        uint32_t adds[256] = {};
    };

    template <int From, int To>
    void Run(const uint8_t* in, uint8_t* out, int64_t pixels) const
    {
        for (int64_t n = 0; n < pixels; ++n, in += From, out += To) {
            // Cleared first, because for pixels below four bytes memcpy fills the low bytes only
            // and the masks are applied to the whole word.
            uint32_t word = 0;
            std::memcpy(&word, in, From);
            // The sum needs no branches. An unused field has mask 0 and so reads entry 0 of its
            // zeroed table.
            const uint32_t result = m_base + m_field[0].adds[(word & m_field[0].mask) >> m_field[0].shift] +
                                    m_field[1].adds[(word & m_field[1].mask) >> m_field[1].shift] +
                                    m_field[2].adds[(word & m_field[2].mask) >> m_field[2].shift] +
                                    m_field[3].adds[(word & m_field[3].mask) >> m_field[3].shift];
            std::memcpy(out, &result, To);
        }
    }

    FIELD m_field[4];
    // Counts the fields in use while Build fills them from the front.
    int32_t m_fields = 0;
    int32_t m_from = 0;
    int32_t m_to = 0;
    uint32_t m_base = 0;
};

// Copies a level between linear and swizzled order.
void SwizzleCopy(const uint8_t* source, int32_t w, int32_t h, int32_t d, uint8_t* destination, int32_t bits,
                 bool toSwizzled, int32_t pitch, int32_t slicePitch)
{
    // Whole bytes are moved, so pixels of less than 8 bits must be kept out by the caller; bytes
    // would be 0 for them.
    const int32_t bytes = bits / 8;
    for (int32_t z = 0; z < d; ++z)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // The picture's side is tight in both directions. On the request's side slicePitch
                // separates the slices, and pitch applies to the linear order alone: a swizzled
                // slice has no rows to space out.
                const int64_t swizzled = int64_t(z) * w * h * bytes + pctSwizzledOffset(w, h, bits, x, y);
                if (toSwizzled)
                    std::memcpy(destination + int64_t(z) * slicePitch + pctSwizzledOffset(w, h, bits, x, y),
                                source + (int64_t(z) * h + y) * w * bytes + int64_t(x) * bytes, size_t(bytes));
                else
                    std::memcpy(destination + int64_t(z) * slicePitch + int64_t(y) * pitch + int64_t(x) * bytes,
                                source + swizzled, size_t(bytes));
            }
}

}   // namespace

// The exponents are the single-precision 2.2 and 1 / 2.2 widened, the power
// taken in double precision.
float pctGAMMA_SPACE_CONV_SRGB::ToLinear(float value) const
{
    // A plain power with no straight part near zero: 0.5 becomes about 0.218.
    return float(std::pow(double(value), 2.200000047683716));
}
float pctGAMMA_SPACE_CONV_SRGB::FromLinear(float value) const
{
    // A negative input yields not-a-number here, which UnitToByte turns into 0.
    return float(std::pow(double(value), 0.4545454446934474));
}

float pctGAMMA_SPACE_CONV_PWL::ToLinear(float value) const
{
    // Four straight pieces with slopes 1, 2, 4 and 8 over the byte scale, giving a number on a
    // scale of 1023 that the last factor brings back to about 0 to 1. Byte 128 gives (128 - 96) *
    // 4 + 128 = 256, so about 0.25.
    const float y = 255.0f * value;
    float r;
    if (y < 64.0f)
        r = y;
    else if (y < 96.0f)
        r = (y - 64.0f) * 2.0f + 64.0f;
    else if (y < 192.0f)
        r = (y - 96.0f) * 4.0f + 128.0f;
    else
        r = (y - 192.0f) * 8.0f + 513.0f;
    return r * 0.0009775171f;
}

float pctGAMMA_SPACE_CONV_PWL::FromLinear(float value) const
{
    // The way back, with slopes 1, 1/2, 1/4 and 1/8: 256 on the 1023 scale gives (256 - 128) / 4 +
    // 96 = 128 again. The result for a large input can exceed 1, and UnitToByte cuts it to 255.
    const float y = 1023.0f * value;
    float r;
    if (y < 64.0f)
        r = y;
    else if (y < 128.0f)
        r = (y - 64.0f) * 0.5f + 64.0f;
    else if (y < 513.0f)
        r = (y - 128.0f) * 0.25f + 96.0f;
    else
        r = (y - 512.0f) * 0.125f + 192.0f;
    return r * 0.003921569f;
}

// A later call replaces the earlier hook, and null takes it away.
void pctSetBlockTranscoder(pctBLOCK_TRANSCODER transcoder) { gTranscoder = transcoder; }

pctPICTURE* pctConvertFormat(const pctPICTURE* picture, int32_t format, pctPROGRESS* progress)
{
    // Palette targets are refused, as no palette is built here; a palette source is accepted and
    // read pixel by pixel further down.
    if (!pctIsValidFormat(format) || pctIsPaletteFormat(format) || !HasAllImages(picture))
        return nullptr;
    pctPICTURE* target = pctPICTURE::CreateWithFormat(format, picture->width, picture->height, picture->levels,
                                                      picture->count, picture->depth);
    if (!target)
        return nullptr;
    const int32_t source = int32_t(picture->format);
    // These two pairs go from block to block without decoding. When the hook is missing or refuses
    // a level, the target is deleted, so no partly converted picture gets out.
    if ((source == kDxn && format == kXt5) || (source == kDxt5a && format == kOxt1)) {
        const int32_t blockBytes = source == kDxn ? 16 : 8;
        for (int32_t i = 0; i < picture->count; ++i)
            for (int32_t level = 0; level < picture->levels; ++level) {
                const int32_t pitch = ((picture->width / 4) * blockBytes) >> level;
                if (!gTranscoder ||
                    !gTranscoder(pctPICTURE::LevelWidth(picture, level), pctPICTURE::LevelHeight(picture, level),
                                 pctPICTURE::LevelData(picture, level, i), source,
                                 pctPICTURE::LevelData(target, level, i), format, pitch,
                                 pctPICTURE::LevelDepth(picture, level))) {
                    pctPICTURE::Delete(target);
                    return nullptr;
                }
            }
        return target;
    }
    // pctCompressCopy creates a picture of its own, so the one made above is dropped first.
    if (pctIsBlockFormat(format)) {
        pctPICTURE::Delete(target);
        return pctCompressCopy(picture, format, progress);
    }
    const bool uv = (pctGetFormat(source).flags | pctGetFormat(format).flags) & pctFLAG_UV;
    // Plain formats in linear order walk the level's bytes directly.
    const bool linear = IsPlainFormat(source) && !pctIsSwizzledFormat(source) && !pctIsSwizzledFormat(format);
    WORD_TABLES tables;
    // Build runs for linear pairs only. It costs up to 256 conversions per field once, after which
    // each pixel of the picture is four lookups and a sum.
    const bool tabled = linear && tables.Build(source, format);
    for (int32_t i = 0; i < picture->count; ++i)
        for (int32_t level = 0; level < picture->levels; ++level) {
            const int32_t w = pctPICTURE::LevelWidth(picture, level), h = pctPICTURE::LevelHeight(picture, level);
            const int32_t d = pctPICTURE::LevelDepth(picture, level);
            if (tabled) {
                // Levels are tight, so the pixels of all slices can be run through as one
                // sequence.
                tables.Convert(pctPICTURE::LevelData(picture, level, i), pctPICTURE::LevelData(target, level, i),
                               int64_t(w) * h * d);
                if (progress)
                    progress->Report(0, picture->levels * picture->count);
                continue;
            }
            // Taken when Build refused the pair: fields wider than 8 bits, fields that share bits,
            // or pixels of more than 4 bytes.
            if (linear) {
                const uint8_t* in = pctPICTURE::LevelData(picture, level, i);
                uint8_t* to = pctPICTURE::LevelData(target, level, i);
                const int32_t inBytes = pctGetFormat(source).bytes, toBytes = pctGetFormat(format).bytes;
                for (int64_t n = int64_t(w) * h * d; n > 0; --n, in += inBytes, to += toBytes) {
                    pctCOLOR c = {0, 0, 0, 0};
                    pctDecodePixel(source, in, c);
                    if (uv)
                        c.a = c.b = 0;
                    pctEncodePixel(format, to, c);
                }
                if (progress)
                    progress->Report(0, picture->levels * picture->count);
                continue;
            }
            for (int32_t z = 0; z < d; ++z)
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) {
                        // Swizzled, block and palette sources come this way. The colour is cleared
                        // for each pixel, so an unreadable one does not repeat its neighbour.
                        pctCOLOR c = {0, 0, 0, 0};
                        pctPICTURE::GetPixel(picture, x, y, level, c, z, i);
                        if (uv)
                            c.a = c.b = 0;
                        pctPICTURE::SetPixel(target, x, y, level, c, z, i);
                    }
            if (progress)
                progress->Report(0, picture->levels * picture->count);
        }
    return target;
}

bool pctCopyLevelTo(const pctPICTURE* picture, int32_t image, const pctCOPY_REQUEST& request)
{
    // The request names its format by a description, and the id decides the path: equal block
    // formats, two block formats, palettes, equal plain formats, and last the conversion by
    // channel. The order matters, because the later cases assume that the earlier ones have been
    // ruled out.
    const int32_t dstId = pctFormatIdOf(request.format);
    uint8_t* base = static_cast<uint8_t*>(request.pixels);
    const uint8_t* source = pctPICTURE::LevelData(picture, request.level, image);
    if (dstId < 0 || !base || !source)
        return false;
    const int32_t srcId = int32_t(picture->format);
    const pctFORMAT& src = pctGetFormat(srcId);
    const pctFORMAT& dst = *request.format;
    const int32_t w = pctPICTURE::LevelWidth(picture, request.level);
    const int32_t h = pctPICTURE::LevelHeight(picture, request.level);
    const int32_t d = pctPICTURE::LevelDepth(picture, request.level);

    if (srcId == dstId && pctIsBlockFormat(srcId)) {
        // The same block format: rows of blocks as they are (8 bytes a
        // block for the one-channel and DXT1 kinds, else 16), as far as the
        // level holds them.
        const int32_t blockBytes = (srcId == 12 || srcId == 13 || srcId == 37) ? 8 : 16;
        // A side below four pixels, down to none, still takes one block.
        const int64_t rowBytes = int64_t(std::max((w + 3) / 4, 1)) * blockBytes;
        const int32_t rows = std::max((h + 3) / 4, 1);
        if (rowBytes * rows * d > pctPICTURE::LevelSize(picture, request.level))
            return false;
        for (int32_t z = 0; z < d; ++z)
            for (int32_t y = 0; y < rows; ++y)
                std::memcpy(base + int64_t(z) * request.slicePitch + int64_t(y) * request.pitch,
                            source + (int64_t(z) * rows + y) * rowBytes, size_t(rowBytes));
        return true;
    }
    if (pctIsBlockFormat(srcId) && pctIsBlockFormat(dstId))
        return gTranscoder && gTranscoder(w, h, source, srcId, base, dstId, request.pitch, d);
    if (pctIsPaletteFormat(srcId) && pctIsPaletteFormat(dstId)) {
        if (srcId == dstId) {
            // Multiplied before dividing, so that indices of less than a byte count properly: 16
            // pixels of 4 bits take 8 bytes.
            const int64_t rowBytes = int64_t(w) * src.bits / 8;
            for (int32_t z = 0; z < d; ++z)
                for (int32_t y = 0; y < h; ++y)
                    std::memcpy(base + int64_t(z) * request.slicePitch + int64_t(y) * request.pitch,
                                source + (int64_t(z) * h + y) * rowBytes, size_t(rowBytes));
            return true;
        }
        const bool srcSwizzled = pctIsSwizzledFormat(srcId), dstSwizzled = pctIsSwizzledFormat(dstId);
        // Between two palette formats the indices are reordered and not translated. That needs
        // equal index sizes of at least a byte, and exactly one side swizzled.
        if (src.bits != dst.bits || src.bits < 8 || srcSwizzled == dstSwizzled)
            return false;
        SwizzleCopy(source, w, h, d, base, src.bits, dstSwizzled, request.pitch, request.slicePitch);
        return true;
    }
    // From here on the target is plain, while the source may still be a block or palette format.
    if (pctIsPaletteFormat(dstId) || pctIsBlockFormat(dstId))
        return false;

    if (srcId == dstId) {
        // The rows are taken over byte for byte, so the order of the pixels, swizzled or not, is
        // the same on both sides.
        const int64_t rowBytes = int64_t(w) * src.bytes;
        for (int32_t z = 0; z < d; ++z)
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(base + int64_t(z) * request.slicePitch + int64_t(y) * request.pitch,
                            source + (int64_t(z) * h + y) * rowBytes, size_t(rowBytes));
        return true;
    }
    const bool decoded = pctIsBlockFormat(srcId) || pctIsPaletteFormat(srcId);
    // A decoded colour as a word: alpha, red, green, blue bytes from the top.
    static const uint32_t kColourMask[4] = {0xFF000000u, 0xFF0000u, 0xFF00u, 0xFFu};
    static const int32_t kColourShift[4] = {24, 16, 8, 0};
    float scale[4];
    // The factor for each channel, worked out once for the whole level. A decoded source has 8
    // bits in every channel, so a 5-bit target takes 31 / 255. A channel the target lacks gets 0,
    // and the loops below skip it anyway.
    for (int s = 0; s < 4; ++s) {
        if (decoded)
            scale[s] = float(ChannelMax(dst.width[s])) / 255.0f;
        else
            scale[s] = (s == pctSLOT_A && src.width[s] == 0) ? 1.0f : ChannelScale(dst.width[s], src.width[s]);
        if (dst.width[s] == 0)
            scale[s] = 0.0f;
    }
    const bool srcSwizzled = pctIsSwizzledFormat(srcId), dstSwizzled = pctIsSwizzledFormat(dstId);
    for (int32_t z = 0; z < d; ++z) {
        uint8_t* slice = base + int64_t(z) * request.slicePitch;
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = slice + int64_t(y) * request.pitch;
            for (int32_t x = 0; x < w; ++x) {
                uint32_t word = 0, out = 0;
                if (decoded) {
                    pctCOLOR c = {0, 0, 0, 0};
                    pctPICTURE::GetPixel(picture, x, y, request.level, c, z, image);
                    // Packs the colour in the layout of kColourMask, so that the same rescaling
                    // works for decoded and raw pixels.
                    word = uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
                    for (int s = 0; s < 4; ++s)
                        if (dst.width[s])
                            out += pctRescaleChannel(word, kColourMask[s], kColourShift[s], dst.shift[s], scale[s]);
                } else {
                    // The source level is tight, so the offset follows from the level's sides
                    // alone and the request's pitches play no part in it.
                    const int64_t at = srcSwizzled
                                           ? int64_t(z) * w * h * src.bytes + pctSwizzledOffset(w, h, src.bits, x, y)
                                           : ((int64_t(z) * h + y) * w + x) * src.bytes;
                    word = pctLoadPixelBytes(src.bytes, source + at);
                    for (int s = 0; s < 4; ++s)
                        if (dst.width[s])
                            out += pctRescaleChannel(word, src.mask[s], src.shift[s], dst.shift[s], scale[s]);
                }
                // A swizzled target is addressed from the start of its slice, and the row pitch is
                // not used.
                uint8_t* to = dstSwizzled ? slice + pctSwizzledOffset(w, h, dst.bits, x, y) : row + x * dst.bytes;
                pctStorePixelBytes(dst.bytes, to, out);
            }
        }
    }
    return true;
}

bool pctImportPixels(int32_t sourceWidth, int32_t sourceHeight, const pctFORMAT* sourceFormat, int32_t sourcePitch,
                     const void* sourcePixels, pctPICTURE* picture)
{
    const int32_t srcId = pctFormatIdOf(sourceFormat);
    uint8_t* target = pctPICTURE::LevelData(picture, 0, 0);
    // Both sides must be plain formats. The source may have another size than the picture, but it
    // has to have at least one pixel.
    if (srcId < 0 || !IsPlainFormat(srcId) || !IsPlainFormat(int32_t(picture ? picture->format : 0)) || !target ||
        !sourcePixels || sourceWidth < 1 || sourceHeight < 1 || sourcePitch < 0)
        return false;
    const pctFORMAT& src = *sourceFormat;
    const pctFORMAT& dst = pctGetFormat(int32_t(picture->format));
    const auto* in = static_cast<const uint8_t*>(sourcePixels);
    const int32_t w = picture->width, h = picture->height;
    // Compares the layouts field by field and not the ids, so two formats that differ in name
    // alone can still be copied as they are.
    const bool sameLayout = src.channels == dst.channels && src.bytes == dst.bytes && src.bits == dst.bits &&
                            std::memcmp(src.mask, dst.mask, sizeof src.mask) == 0 &&
                            std::memcmp(src.shift, dst.shift, sizeof src.shift) == 0 &&
                            std::memcmp(src.width, dst.width, sizeof src.width) == 0;
    if (sameLayout && sourceWidth == w && sourceHeight == h && !pctIsSwizzledFormat(int32_t(picture->format))) {
        const int64_t rowBytes = int64_t(w) * dst.bytes;
        // Without padding the image is one block of memory; otherwise each row is copied and the
        // padding at its end skipped.
        if (sourcePitch == rowBytes)
            std::memcpy(target, in, size_t(rowBytes * h));
        else
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(target + y * rowBytes, in + int64_t(y) * sourcePitch, size_t(rowBytes));
        return true;
    }
    // Four-byte pixels whose colour channels lie where the picture's do (a
    // back buffer of XRGB8888 read into ARGB8888): each word keeps its
    // colour bits and takes the picture's alpha, as the loop below would.
    const auto sameSlot = [&](int s) {
        return src.mask[s] == dst.mask[s] && src.shift[s] == dst.shift[s] && src.width[s] == dst.width[s];
    };
    if (src.bytes == 4 && dst.bytes == 4 && sourceWidth == w && sourceHeight == h &&
        !pctIsSwizzledFormat(int32_t(picture->format)) && sameSlot(pctSLOT_R) && sameSlot(pctSLOT_G) &&
        sameSlot(pctSLOT_B) && (!src.width[pctSLOT_A] || !dst.width[pctSLOT_A] || sameSlot(pctSLOT_A))) {
        const bool keepAlpha = src.width[pctSLOT_A] && dst.width[pctSLOT_A];
        const uint32_t keep =
            src.mask[pctSLOT_R] | src.mask[pctSLOT_G] | src.mask[pctSLOT_B] | (keepAlpha ? src.mask[pctSLOT_A] : 0);
        // When alpha does not carry over, the picture's alpha bits are all set. A source word
        // 0x00123456 without alpha becomes 0xFF123456 in a picture with alpha in the top byte.
        const uint32_t opaque = keepAlpha ? 0 : dst.mask[pctSLOT_A];
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* from = in + int64_t(y) * sourcePitch;
            uint8_t* to = target + int64_t(y) * w * 4;
            for (int32_t x = 0; x < w; ++x)
                pctStorePixelBytes(4, to + x * 4, (pctLoadPixelBytes(4, from + x * 4) & keep) | opaque);
        }
        return true;
    }
    // Whole-number steps, one source pixel for each picture pixel and no averaging: with 640
    // source columns and a picture 320 wide, x = 5 reads column 10.
    const int32_t across = sourceWidth / w, down = sourceHeight / h;
    const bool alpha = src.width[pctSLOT_A] && dst.width[pctSLOT_A];
    float scale[4];
    for (int s = 0; s < 4; ++s)
        scale[s] = dst.width[s] ? ChannelScale(dst.width[s], src.width[s]) : 0.0f;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int64_t sx = std::min<int64_t>(int64_t(x) * across, sourceWidth - 1);
            const int64_t sy = std::min<int64_t>(int64_t(y) * down, sourceHeight - 1);
            const uint32_t word = pctLoadPixelBytes(src.bytes, in + sy * sourcePitch + sx * src.bytes);
            uint32_t out = 0;
            // Channels that one side lacks are left at zero. Alpha is treated apart, because there
            // a missing channel means opaque.
            for (int s = pctSLOT_R; s <= pctSLOT_B; ++s)
                if (dst.width[s] && src.width[s])
                    out += pctRescaleChannel(word, src.mask[s], src.shift[s], dst.shift[s], scale[s]);
            if (alpha)
                out += pctRescaleChannel(word, src.mask[pctSLOT_A], src.shift[pctSLOT_A], dst.shift[pctSLOT_A],
                                         scale[pctSLOT_A]);
            else
                out |= dst.mask[pctSLOT_A];
            pctStorePixelBytes(dst.bytes, pctPICTURE::PixelAddress(picture, x, y), out);
        }
    return true;
}

bool pctConvertRows(int32_t width, int32_t height, const pctFORMAT* sourceFormat, int32_t sourcePitch,
                    const void* sourcePixels, pctPICTURE* picture)
{
    return pctImportPixels(width, height, sourceFormat, sourcePitch, sourcePixels, picture);
}

pctPICTURE* pctDownsample(const pctPICTURE* picture, int32_t exponent, const pctGAMMA_SPACE_CONV* converter)
{
    // The limit of 30 keeps the shift below inside a signed 32-bit number.
    if (!HasAllImages(picture) || exponent < 0 || exponent > 30)
        return nullptr;
    const int32_t c = 1 << exponent;
    // A flat picture is averaged over its two sides only, so its depth stays 1.
    const int32_t cd = picture->depth != 1 ? c : 1;
    // The sides must divide exactly, so that the blocks cover the picture without a remainder:
    // width 6 with exponent 2 is refused, as 6 % 4 is 2.
    if (picture->width % c != 0 || picture->height % c != 0 || picture->depth % cd != 0)
        return nullptr;
    const int32_t w = picture->width / c, h = picture->height / c, d = picture->depth / cd;
    pctPICTURE* target = pctPICTURE::CreateWithFormat(int32_t(picture->format), w, h, 1, picture->count, d);
    if (!target)
        return nullptr;
    // Cleared because the averaging loop is skipped for formats that cannot be written pixel by
    // pixel; their images then stay zero.
    Clear(target);
    const int32_t sw = picture->width;
    // One over the number of pixels in a block: 1/4 for exponent 1 in a flat picture, 1/8 in a
    // volume. The product is taken in 64 bits, as c * c alone can pass 32.
    const double inverse = 1.0 / double(int64_t(c) * c * cd);

    if (pctGetFormat(int32_t(picture->format)).flags & pctFLAG_UV) {
        // Signed offsets, averaged as they are.
        for (int32_t i = 0; i < picture->count; ++i)
            for (int32_t z = 0; z < d; ++z)
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) {
                        int64_t sum[2] = {0, 0};
                        for (int32_t k = 0; k < cd; ++k)
                            for (int32_t by = 0; by < c; ++by)
                                for (int32_t bx = 0; bx < c; ++bx) {
                                    const uint8_t* at =
                                        pctPICTURE::PixelAddress(picture, x * c + bx, y * c + by, 0, z * cd + k, i);
                                    // Read as signed bytes: 0xFF is -1 and must not pull the mean
                                    // towards 255.
                                    sum[0] += int8_t(at[0]);
                                    sum[1] += int8_t(at[1]);
                                }
                        uint8_t* to = pctPICTURE::PixelAddress(target, x, y, 0, z, i);
                        for (int ch = 0; ch < 2; ++ch)
                            to[ch] = uint8_t(int8_t(std::clamp(double(sum[ch]) * inverse, -127.0, 127.0)));
                    }
        return target;
    }
    const pctGAMMA_SPACE_CONV& conv = converter ? *converter : kIdentity;
    float linear[256];
    // A byte has 256 values, so the curve is evaluated once for each and looked up per pixel after
    // that. Alpha goes through the same table and back through the same converter as the colours.
    for (int32_t v = 0; v < 256; ++v)
        linear[v] = conv.ToLinear(float(v) / 255.0f);
    const bool writable = IsPlainFormat(int32_t(picture->format));
    // Holds the source slices that go into one target slice, decoded together, and is reused for
    // the next.
    std::vector<std::vector<pctCOLOR>> slices(static_cast<size_t>(cd));
    std::vector<pctCOLOR> out(size_t(w) * size_t(h));
    std::vector<double> sums(size_t(w) * 4);
    for (int32_t i = 0; writable && i < picture->count; ++i)
        for (int32_t z = 0; z < d; ++z) {
            for (int32_t k = 0; k < cd; ++k)
                DecodeSlice(picture, 0, i, z * cd + k, slices[size_t(k)]);
            // Per target row: the linear sums of its blocks, then their means.
            for (int32_t y = 0; y < h; ++y) {
                // Works a target row at a time, so the source is read along its rows. The sums are
                // doubles, because a large block adds up very many small values.
                std::fill(sums.begin(), sums.end(), 0.0);
                for (int32_t k = 0; k < cd; ++k)
                    for (int32_t by = 0; by < c; ++by) {
                        const pctCOLOR* row = slices[size_t(k)].data() + size_t(y * c + by) * size_t(sw);
                        for (int32_t x = 0; x < w; ++x) {
                            double* s = sums.data() + size_t(x) * 4;
                            for (int32_t bx = 0; bx < c; ++bx) {
                                const pctCOLOR& p = row[x * c + bx];
                                s[0] += linear[p.a];
                                s[1] += linear[p.r];
                                s[2] += linear[p.g];
                                s[3] += linear[p.b];
                            }
                        }
                    }
                for (int32_t x = 0; x < w; ++x) {
                    const double* s = sums.data() + size_t(x) * 4;
                    out[size_t(y) * size_t(w) + size_t(x)] =
                        pctCOLOR{UnitToByte(float(s[0] * inverse), conv), UnitToByte(float(s[1] * inverse), conv),
                                 UnitToByte(float(s[2] * inverse), conv), UnitToByte(float(s[3] * inverse), conv)};
                }
            }
            EncodeSlice(target, 0, i, z, out.data());
        }
    return target;
}

namespace {

// Writes one row of colours into a level of a plain picture.
void EncodeRow(pctPICTURE* p, int32_t level, int32_t image, int32_t y, const pctCOLOR* colours)
{
    const int32_t w = pctPICTURE::LevelWidth(p, level);
    const int32_t id = int32_t(p->format);
    uint8_t* at = pctPICTURE::PixelAddress(p, 0, y, level, 0, image);
    // Like EncodeSlice, it writes nothing when the row has no address.
    if (!at)
        return;
    if (!pctIsSwizzledFormat(id)) {
        const int32_t bytes = pctGetFormat(id).bytes;
        for (int32_t x = 0; x < w; ++x, at += bytes)
            pctEncodePixel(id, at, colours[x]);
        return;
    }
    for (int32_t x = 0; x < w; ++x)
        pctPICTURE::SetPixel(p, x, y, level, colours[x], 0, image);
}

// Levels 1 .. count - 1 of a flat picture in a plain format, each level's
// linear means taken from the level above: the same box averages of level 0
// that pctDownsample gives, without reading level 0 again for every level.
// Rows stream down the chain: a level keeps only its last two rows of
// means, and a row of the next level follows from every second row.
class MIP_CASCADE {
public:
    // Takes the picture with its levels already in place. Each level from 1 on gets room for two
    // rows of four floats a pixel; entry 0 stays empty, since level 0 is read from the picture.
    // The converter is kept by reference and has to outlive the object.
    MIP_CASCADE(pctPICTURE* p, int32_t count, const pctGAMMA_SPACE_CONV& conv)
        : m_picture(p), m_count(count), m_conv(conv), m_quantizer(QuantizerFor(conv)),
          m_means(static_cast<size_t>(count)), m_source(size_t(p->width) * 2), m_colours(size_t(p->width))
    {
        for (int32_t v = 0; v < 256; ++v)
            m_linear[v] = conv.ToLinear(float(v) / 255.0f);
        for (int32_t j = 1; j < count; ++j)
            m_means[size_t(j)].resize(size_t(pctPICTURE::LevelWidth(p, j)) * 8);
    }

    // Fills the levels of one image. It writes the means of level 1, so the object must have been
    // made for at least two levels, which CascadeMips checks.
    void Run(int32_t image)
    {
        m_image = image;
        const int32_t w = m_picture->width, nw = pctPICTURE::LevelWidth(m_picture, 1);
        const int32_t nh = pctPICTURE::LevelHeight(m_picture, 1);
        const bool bytes = int32_t(m_picture->format) == kArgb8888;
        for (int32_t y = 0; y < nh; ++y) {
            float* m = Row(1, y);
            if (bytes) {
                // Stored blue, green, red, alpha; the means run alpha, red, green, blue.
                const uint8_t* a = pctPICTURE::PixelAddress(m_picture, 0, 2 * y, 0, 0, image);
                const uint8_t* b = pctPICTURE::PixelAddress(m_picture, 0, 2 * y + 1, 0, 0, image);
                for (int32_t x = 0; x < nw; ++x, a += 8, b += 8, m += 4)
                    for (int ch = 0; ch < 4; ++ch)
                        m[ch] =
                            (m_linear[a[3 - ch]] + m_linear[a[7 - ch]] + m_linear[b[3 - ch]] + m_linear[b[7 - ch]]) *
                            0.25f;
            } else {
                // Both source rows go into one buffer, the second starting w colours in.
                DecodeRow(m_picture, 0, image, 0, 2 * y, m_source.data());
                DecodeRow(m_picture, 0, image, 0, 2 * y + 1, m_source.data() + w);
                const pctCOLOR* a = m_source.data();
                const pctCOLOR* b = a + w;
                for (int32_t x = 0; x < nw; ++x, a += 2, b += 2, m += 4) {
                    m[0] = (m_linear[a[0].a] + m_linear[a[1].a] + m_linear[b[0].a] + m_linear[b[1].a]) * 0.25f;
                    m[1] = (m_linear[a[0].r] + m_linear[a[1].r] + m_linear[b[0].r] + m_linear[b[1].r]) * 0.25f;
                    m[2] = (m_linear[a[0].g] + m_linear[a[1].g] + m_linear[b[0].g] + m_linear[b[1].g]) * 0.25f;
                    m[3] = (m_linear[a[0].b] + m_linear[a[1].b] + m_linear[b[0].b] + m_linear[b[1].b]) * 0.25f;
                }
            }
            // The rows must arrive in rising order: an odd row sets off the next level and expects
            // the even row before it still to be in the buffer.
            Finish(1, y);
        }
    }

private:
    float* Row(int32_t level, int32_t y)
    {
        // The lowest bit of y picks one of the two places, so row y overwrites row y - 2. A
        // pointer from here therefore holds good for the last two rows of a level.
        return m_means[size_t(level)].data() + size_t(y & 1) * size_t(pctPICTURE::LevelWidth(m_picture, level)) * 4;
    }

    // Both ways give the same byte; the table saves a power per channel where there is one.
    uint8_t Byte(float mean) const { return m_quantizer ? (*m_quantizer)(mean) : UnitToByte(mean, m_conv); }

    // Row y of a level holds its means: store its pixels, then build the
    // next level's row once both of its source rows are there.
    void Finish(int32_t level, int32_t y)
    {
        const int32_t w = pctPICTURE::LevelWidth(m_picture, level);
        const float* m = Row(level, y);
        if (int32_t(m_picture->format) == kArgb8888) {
            uint8_t* to = pctPICTURE::PixelAddress(m_picture, 0, y, level, 0, m_image);
            for (int32_t x = 0; x < w; ++x, m += 4, to += 4) {
                // The means run alpha, red, green, blue and the bytes the other way round, hence
                // the falling indices.
                to[0] = Byte(m[3]);
                to[1] = Byte(m[2]);
                to[2] = Byte(m[1]);
                to[3] = Byte(m[0]);
            }
        } else {
            for (int32_t x = 0; x < w; ++x, m += 4)
                m_colours[size_t(x)] = pctCOLOR{Byte(m[0]), Byte(m[1]), Byte(m[2]), Byte(m[3])};
            EncodeRow(m_picture, level, m_image, y, m_colours.data());
        }
        const int32_t next = level + 1;
        // Ends the climb at the last level, on an even row whose partner is still to come, and on
        // a row that would fall outside the next level. Row 3 of level 1, for example, completes
        // row 1 of level 2, which in turn completes row 0 of level 3.
        if (next >= m_count || !(y & 1) || y / 2 >= pctPICTURE::LevelHeight(m_picture, next))
            return;
        const float* a = Row(level, y - 1);
        const float* b = Row(level, y);
        float* n = Row(next, y / 2);
        // Each step takes two pixels of four floats from both rows. The unrounded means are
        // averaged, not the stored bytes, so rounding does not build up from level to level.
        for (int32_t x = 0, nw = pctPICTURE::LevelWidth(m_picture, next); x < nw; ++x, a += 8, b += 8, n += 4)
            for (int ch = 0; ch < 4; ++ch)
                n[ch] = (a[ch] + a[4 + ch] + b[ch] + b[4 + ch]) * 0.25f;
        // Recursion goes one level deeper each time, so its depth is bounded by the number of
        // levels.
        Finish(next, y / 2);
    }

    pctPICTURE* m_picture;
    int32_t m_count;
    const pctGAMMA_SPACE_CONV& m_conv;
    // Not owned: it points to a static table, or is null when the curve has no exact one.
    const BYTE_QUANTIZER* m_quantizer;
    float m_linear[256];
    std::vector<std::vector<float>> m_means;   // per level: two rows of four means a pixel
    std::vector<pctCOLOR> m_source;
    std::vector<pctCOLOR> m_colours;
    int32_t m_image = 0;
};

void CascadeMips(pctPICTURE* p, int32_t count, const pctGAMMA_SPACE_CONV& conv, pctPROGRESS* progress)
{
    // With one level there is nothing to fill, and Run would use an entry for level 1 that does
    // not exist.
    if (count < 2)
        return;
    MIP_CASCADE cascade(p, count, conv);
    for (int32_t i = 0; i < p->count; ++i)
        cascade.Run(i);
    // Every level is finished once the last image has it.
    if (progress)
        for (int32_t j = 1; j < count; ++j)
            progress->Report(j, count);
}

}   // namespace

bool pctGenerateMips(pctPICTURE* picture, int32_t levelCount, const pctGAMMA_SPACE_CONV* converter,
                     pctPROGRESS* progress)
{
    if (!HasAllImages(picture))
        return false;
    // -1 asks for the full chain. The second line cuts the count to what width and height alone
    // allow, so a volume gets no levels beyond its two sides' chain.
    int32_t count = levelCount == -1 ? pctMipLevelCount(picture->width, picture->height, picture->depth) : levelCount;
    count = std::min(count, pctMipLevelCount(picture->width, picture->height, 1));
    if (count < 1 || count > 30)
        return false;
    // Without a converter the means are taken through the power curve, unlike in pctDownsample,
    // where they are taken through kIdentity.
    const pctGAMMA_SPACE_CONV* conv = converter ? converter : &kSrgb;
    pctHEADER sized = *picture;
    sized.levels = count;
    pctPICTURE probe{};
    static_cast<pctHEADER&>(probe) = sized;
    const size_t imageSize = size_t(pctPICTURE::ImageSize(&probe));
    pctALLOCATOR* allocator = pctGetAllocator();
    for (int32_t i = 0; i < picture->count; ++i) {
        // The memory may move, so the new address is stored back at once, before the next image is
        // tried.
        void* resized = allocator->Resize(picture->images[i], imageSize);
        if (!resized)
            return false;
        picture->images[i] = static_cast<uint8_t*>(resized);
    }
    const int32_t format = int32_t(picture->format);
    if (picture->depth == 1 && IsPlainFormat(format) && !(pctGetFormat(format).flags & pctFLAG_UV)) {
        // Raised before the cascade runs, because the cascade addresses these levels in the
        // picture itself.
        picture->levels = count;
        CascadeMips(picture, count, *conv, progress);
        return true;
    }
    // The slower way, for volumes, UV offsets and formats that are not plain: each level is
    // averaged from level 0 again. The count starts at 1 and grows after a level has been copied
    // in, so after a failure the header counts the finished levels only.
    picture->levels = 1;
    for (int32_t j = 1; j < count; ++j) {
        pctPICTURE* smaller = pctDownsample(picture, j, conv);
        if (!smaller)
            return false;
        const int64_t offset = pctPICTURE::LevelOffset(picture, j);
        const size_t size = size_t(pctPICTURE::ImageSize(smaller));
        for (int32_t i = 0; i < picture->count; ++i)
            std::memcpy(picture->images[i] + offset, smaller->images[i], size);
        ++picture->levels;
        pctPICTURE::Delete(smaller);
        if (progress)
            progress->Report(j, count);
    }
    return true;
}

// Weights for the four pixels at -1, 0, 1 and 2 around a position t between the middle two. They
// add up to 1 for every a and t, and t = 0 gives 0, 1, 0, 0, so a position on a pixel returns that
// pixel. For a = 0.15 and t = 0.5 they are about 0.019, 0.481, 0.481 and 0.019.
void pctCubicWeights(float a, float t, float weights[4])
{
    const float t2 = t * t, t3 = t2 * t;
    weights[0] = a * t3 - 2.0f * a * t2 + a * t;
    weights[1] = (a + 2.0f) * t3 - (a + 3.0f) * t2 + 1.0f;
    weights[2] = -(a + 2.0f) * t3 + (2.0f * a + 3.0f) * t2 - a * t;
    weights[3] = -a * t3 + a * t2;
}

pctPICTURE* pctResize(const pctPICTURE* picture, int32_t width, int32_t height, int32_t depth, int32_t format,
                      pctPROGRESS* progress)
{
    if (!HasAllImages(picture))
        return nullptr;
    if (format == -1)
        format = int32_t(picture->format);
    if (!IsPlainFormat(format))
        return nullptr;
    auto side = [](int32_t requested, int32_t current) {
        // A size of 1 or more is taken as given, 0 keeps the current one and a negative one halves
        // it that many times: -2 turns 256 into 64. From -31 down the answer is 1, which also
        // keeps the shift within 32 bits.
        return requested >= 1 ? requested : requested > -31 ? std::max(current >> -requested, 1) : 1;
    };
    const int32_t sw = picture->width, sh = picture->height, sd = picture->depth;
    const int32_t tw = side(width, sw), th = side(height, sh), td = side(depth, sd);
    // The result has one level and one image, made from level 0 of image 0.
    pctPICTURE* target = pctPICTURE::CreateWithFormat(format, tw, th, 1, 1, td);
    if (!target)
        return nullptr;

    // Each axis its own source index and weights (the rows from the height
    // ratio, not the width's).
    struct TAP {
        // The pixel at or before the sampled position; the four weights belong to the pixels from
        // index - 1 to index + 2.
        int32_t index;
        float weight[4];
    };
    auto taps = [](int32_t target, int32_t source) {
        std::vector<TAP> table(static_cast<size_t>(target));
        for (int32_t k = 0; k < target; ++k) {
            // Split with whole numbers, so no error builds up along the axis. For 6 source and 4
            // target pixels, k = 3 gives 18 / 4: index 4, remainder 2, so t = 0.5.
            const int64_t scaled = int64_t(k) * source;
            table[size_t(k)].index = int32_t(scaled / target);
            pctCubicWeights(kCubicA, float(scaled % target) / float(target), table[size_t(k)].weight);
        }
        return table;
    };
    const std::vector<TAP> columns = taps(tw, sw), rows = taps(th, sh);
    std::vector<pctCOLOR> slice, out(size_t(tw) * size_t(th));
    // One source-wide row of channel sums. The rows are blended into it first and the columns
    // taken from it after, so each target pixel needs 4 + 4 weights and not 16.
    std::vector<float> line(size_t(sw) * 4);
    for (int32_t z = 0; z < td; ++z) {
        // Depth is not blended: each target slice takes one source slice, the position being
        // rounded down.
        DecodeSlice(picture, 0, 0, int32_t(int64_t(z) * sd / td), slice);
        for (int32_t j = 0; j < th; ++j) {
            std::fill(line.begin(), line.end(), 0.0f);
            const TAP& r = rows[size_t(j)];
            for (int32_t t = 0; t < 4; ++t) {
                const int32_t y = r.index - 1 + t;
                // A weight that falls outside the picture adds nothing.
                if (y < 0 || y >= sh)
                    continue;
                const float wt = r.weight[t];
                const pctCOLOR* src = slice.data() + size_t(y) * size_t(sw);
                for (int32_t x = 0; x < sw; ++x) {
                    float* l = line.data() + size_t(x) * 4;
                    l[0] += float(src[x].a) * wt;
                    l[1] += float(src[x].r) * wt;
                    l[2] += float(src[x].g) * wt;
                    l[3] += float(src[x].b) * wt;
                }
            }
            for (int32_t k = 0; k < tw; ++k) {
                const TAP& col = columns[size_t(k)];
                // Starting from a half makes the truncation below round to the nearest byte.
                float sum[4] = {0.5f, 0.5f, 0.5f, 0.5f};
                for (int32_t t = 0; t < 4; ++t) {
                    const int32_t x = col.index - 1 + t;
                    if (x < 0 || x >= sw)
                        continue;
                    const float* l = line.data() + size_t(x) * 4;
                    for (int ch = 0; ch < 4; ++ch)
                        sum[ch] += l[ch] * col.weight[t];
                }
                uint8_t v[4];
                // The sum is cut to 0 to 255 before the cast, since converting a float outside the
                // byte's range is undefined; the negated test also catches not-a-number.
                for (int ch = 0; ch < 4; ++ch)
                    v[ch] = !(sum[ch] > 0.0f) ? 0 : sum[ch] >= 255.0f ? 255 : uint8_t(sum[ch]);
                out[size_t(j) * size_t(tw) + size_t(k)] = pctCOLOR{v[0], v[1], v[2], v[3]};
            }
            if (progress)
                progress->Report(j, th);
        }
        EncodeSlice(target, 0, 0, z, out.data());
    }
    return target;
}

pctPICTURE* pctResize2D(const pctPICTURE* picture, int32_t width, int32_t height, int32_t format, pctPROGRESS* progress)
{
    // With a depth of 1 the position in depth is 0, so a volume gives its first slice.
    return pctResize(picture, width, height, 1, format, progress);
}

pctPICTURE* pctDecompress(const pctPICTURE* picture, bool alphaWanted)
{
    if (!HasAllImages(picture) || !pctIsBlockFormat(int32_t(picture->format)))
        return nullptr;
    // The fourth byte is spent when the source format carries alpha or the caller asks for it;
    // otherwise the result has three bytes a pixel.
    const int32_t format = (pctFormatHasAlpha(int32_t(picture->format)) || alphaWanted) ? kArgb8888 : kRgb888;
    pctPICTURE* target = pctPICTURE::CreateWithFormat(format, picture->width, picture->height, picture->levels,
                                                      picture->count, picture->depth);
    if (!target)
        return nullptr;
    std::vector<pctCOLOR> slice;
    for (int32_t i = 0; i < picture->count; ++i)
        for (int32_t level = 0; level < picture->levels; ++level) {
            const int32_t w = pctPICTURE::LevelWidth(picture, level), h = pctPICTURE::LevelHeight(picture, level);
            const int32_t d = pctPICTURE::LevelDepth(picture, level);
            slice.resize(size_t(w) * size_t(h));
            for (int32_t z = 0; z < d; ++z) {
                // The quick way decodes the slice at once. When it answers false, the pixels are
                // read singly, and the first one that cannot be read ends the call with null after
                // the target is deleted.
                if (pctDecodeBlockLevel(picture, level, slice.data(), z, i)) {
                    EncodeSlice(target, level, i, z, slice.data());
                    continue;
                }
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) {
                        pctCOLOR c;
                        if (!pctPICTURE::GetPixel(picture, x, y, level, c, z, i)) {
                            pctPICTURE::Delete(target);
                            return nullptr;
                        }
                        pctPICTURE::SetPixel(target, x, y, level, c, z, i);
                    }
            }
        }
    return target;
}

// Takes over the picture on success: a block picture is deleted and the new one returned in its
// place. On null it still belongs to the caller, and a picture that is not block-compressed comes
// back as it is.
pctPICTURE* pctLimitBlockSize(pctPICTURE* picture, int32_t limit)
{
    if (!picture || !pctIsBlockFormat(int32_t(picture->format)))
        return picture;
    int32_t w = 0, h = 0, d = 0;
    if (!pctFitToSize(picture->width, picture->height, picture->depth, limit, w, h, d))
        return nullptr;
    // The result of pctResize has one level and one image, so further levels and images of the
    // source do not carry over.
    pctPICTURE* resized =
        pctResize(picture, w, h, d, pctFormatHasAlpha(int32_t(picture->format)) ? kArgb8888 : kRgb888);
    if (!resized)
        return nullptr;
    pctPICTURE::Delete(picture);
    return resized;
}

pctPICTURE* pctCrop(const pctPICTURE* picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // x1 and y1 are exclusive: 0 and 4 take columns 0 to 3. Empty and reversed rectangles are
    // refused, as are those that reach outside the picture.
    if (!HasAllImages(picture) || !IsPlainFormat(int32_t(picture->format)) || x0 >= x1 || y0 >= y1 || x0 < 0 ||
        y0 < 0 || x1 > picture->width || y1 > picture->height)
        return nullptr;
    pctPICTURE* target = pctPICTURE::CreateWithFormat(int32_t(picture->format), x1 - x0, y1 - y0);
    if (!target)
        return nullptr;
    const int32_t bytes = pctGetFormat(int32_t(picture->format)).bytes;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            std::memcpy(pctPICTURE::PixelAddress(target, x - x0, y - y0), pctPICTURE::PixelAddress(picture, x, y),
                        size_t(bytes));
    return target;
}

pctPICTURE* pctCloneWithMips(const pctPICTURE* picture, int32_t levelCount)
{
    // The mips are made in a copy because pctGenerateMips resizes the images in place; the source
    // is left alone.
    pctPICTURE* copy = pctPICTURE::Clone(picture);
    if (copy && !pctGenerateMips(copy, levelCount, &kSrgb)) {
        pctPICTURE::Delete(copy);
        return nullptr;
    }
    return copy;
}

bool pctSampleBilinear(const pctPICTURE* picture, float x, float y, pctCOLOR& colour)
{
    if (!HasAllImages(picture))
        return false;
    // Pixel centres lie at a half, and the two centres around p are found with the fraction
    // between them. For p = 2.75 they are 2.5 and 3.5, so pixels 2 and 3 with f = 0.25. On a
    // centre both coincide, and f is 0 to avoid 0 / 0. The clamp repeats the edge pixel beyond the
    // border.
    auto axis = [](float p, int32_t size, int32_t& i0, int32_t& i1, float& f) {
        const float c0 = std::floor(p - 0.5f) + 0.5f, c1 = std::ceil(p + 0.5f) - 0.5f;
        f = c1 > c0 ? (p - c0) / (c1 - c0) : 0.0f;
        i0 = int32_t(std::clamp(c0 - 0.5f, 0.0f, float(size - 1)));
        i1 = int32_t(std::clamp(c1 - 0.5f, 0.0f, float(size - 1)));
    };
    // Tested before the axes are worked out, because casting a value that is not a number to an
    // integer is undefined.
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    int32_t x0, x1, y0, y1;
    float fx, fy;
    axis(x, picture->width, x0, x1, fx);
    axis(y, picture->height, y0, y1, fy);
    pctCOLOR c[4];
    // The output is written last, so it keeps its value when one of the four pixels cannot be
    // read.
    if (!pctPICTURE::GetPixel(picture, x0, y0, 0, c[0]) || !pctPICTURE::GetPixel(picture, x1, y0, 0, c[1]) ||
        !pctPICTURE::GetPixel(picture, x0, y1, 0, c[2]) || !pctPICTURE::GetPixel(picture, x1, y1, 0, c[3]))
        return false;
    // Blends along x in both rows and then along y, cutting off the fraction. The member pointer
    // lets one piece of code serve the four channels.
    auto mix = [&](uint8_t pctCOLOR::*channel) {
        const float top = float(c[0].*channel) + (float(c[1].*channel) - float(c[0].*channel)) * fx;
        const float bottom = float(c[2].*channel) + (float(c[3].*channel) - float(c[2].*channel)) * fx;
        return uint8_t(std::clamp(top + (bottom - top) * fy, 0.0f, 255.0f));
    };
    colour = pctCOLOR{mix(&pctCOLOR::a), mix(&pctCOLOR::r), mix(&pctCOLOR::g), mix(&pctCOLOR::b)};
    return true;
}
