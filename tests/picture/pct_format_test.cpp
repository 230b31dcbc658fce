/*
 * Checks the pixel format table and the functions that code single pixels by it. A name lookup
 * yields an id, and that id selects the layout that encoding and decoding follow, so names, masks
 * and kinds are tested before pixels. The coding tests fix what happens to absent channels, to
 * values between two steps and to bytes beside the pixel. The last test works on the global
 * allocator and goes through init, use and shutdown in that order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/picture/pct_header.h"

namespace {

TEST(PixelFormatTable, LookupByNameIsCaseInsensitiveAndKeepsBlanks)
{
    struct CASE {
        const char* name;
        int32_t id;
    };
    const CASE cases[] = {
        {"xt2 ", 14},    {"xt2", -1},    {"XT5", 17}, {"argb8888", 0}, {"DXT5A", 37},
        {"pal_a4 ", 21}, {"PAL_A4", -1}, {"", -1},    {nullptr, -1},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(pctFindFormat(c.name), c.id) << (c.name ? c.name : "(null)");

    // Going from id to name and back also proves the names distinct: of two entries with one name,
    // the lookup could return only one id and the other would fail here.
    for (int32_t id = 0; id < pctFORMAT_COUNT; ++id) {
        EXPECT_EQ(pctFindFormat(pctGetFormat(id).name), id);
        EXPECT_EQ(pctFormatIdOf(&pctGetFormat(id)), id);
    }
    // A copy has the same contents but another address, so -1 here shows that a format is
    // identified by its place in the table.
    const pctFORMAT outside = pctGetFormat(0);
    EXPECT_EQ(pctFormatIdOf(&outside), -1);
    EXPECT_EQ(pctFormatIdOf(nullptr), -1);
}

TEST(PixelFormatTable, ChannelFieldsAgreeWithTheirMasks)
{
    // For every plain format each present channel's mask is width bits at
    // its shift, and the bits per pixel fill the bytes.
    for (int32_t id = 0; id < pctFORMAT_COUNT; ++id) {
        const pctFORMAT& f = pctGetFormat(id);
        if (f.flags & (pctFLAG_BLOCK | pctFLAG_PALETTE))
            continue;
        EXPECT_EQ(f.bits, f.bytes * 8) << f.name;
        for (int slot = 0; slot < 4; ++slot) {
            if (f.width[slot] == 0)
                continue;
            // The 64-bit one keeps the shift defined even at width 32. Width 5 at shift 10 gives
            // 31 << 10 = 0x7C00.
            const uint32_t expected = uint32_t(((uint64_t(1) << f.width[slot]) - 1) << f.shift[slot]);
            EXPECT_EQ(f.mask[slot], expected) << f.name << " slot " << slot;
        }
    }
}

TEST(PixelFormatTable, KindQueries)
{
    EXPECT_TRUE(pctIsBlockFormat(12));
    EXPECT_TRUE(pctIsBlockFormat(37));
    EXPECT_FALSE(pctIsBlockFormat(38));
    EXPECT_FALSE(pctIsBlockFormat(-1));
    EXPECT_TRUE(pctIsSwizzledFormat(34));
    EXPECT_FALSE(pctIsSwizzledFormat(0));
    EXPECT_TRUE(pctIsPaletteFormat(35));
    EXPECT_FALSE(pctIsPaletteFormat(22));
    EXPECT_TRUE(pctIsPalette4(21));
    EXPECT_FALSE(pctIsPalette4(20));
    EXPECT_FALSE(pctIsValidFormat(38));

    // Alpha by the tools' list: "AXT1" and "XT3 " yes, "XT2 " and "XRGB8888" no.
    EXPECT_TRUE(pctFormatHasAlpha(13));
    EXPECT_TRUE(pctFormatHasAlpha(15));
    EXPECT_FALSE(pctFormatHasAlpha(14));
    EXPECT_FALSE(pctFormatHasAlpha(22));
    // Each pair is a format and its counterpart without alpha, such as ARGB8888 (0) and XRGB8888
    // (22). Both 1 and 7 lead to 5, so the step cannot be undone.
    const int32_t withoutAlpha[][2] = {{1, 5},   {7, 5},   {3, 8},   {10, 8},  {6, 4},   {17, 12}, {20, 18},
                                       {21, 19}, {23, 26}, {24, 25}, {27, 33}, {31, 30}, {35, 34}, {0, 22}};
    for (const auto& pair : withoutAlpha)
        EXPECT_EQ(pctFormatWithoutAlpha(pair[0]), pair[1]) << pair[0];

    EXPECT_EQ(pctFormatFromSuffixChar('$'), 17);
    EXPECT_EQ(pctFormatFromSuffixChar('%'), 12);
    EXPECT_EQ(pctFormatFromSuffixChar('a'), -1);
    // The suffix starts after the last underscore and keeps its trailing blank; a name with no
    // underscore has none.
    EXPECT_STREQ(pctNameSuffix("SWZ_PAL_8 "), "8 ");
    EXPECT_EQ(pctNameSuffix("ARGB8888"), nullptr);
}

TEST(PixelCoding, OneBitAlphaThresholds)
{
    // Alpha is bit 15, which is 0x80 of the second byte as the low byte comes first. ARGB1555
    // truncates, 200 * 1 / 255 = 0, so 200 leaves the bit clear; ARGB1555R already sets it at 200
    // but not at 127.
    uint8_t word[2] = {};
    pctEncodePixel(pctFindFormat("ARGB1555"), word, {200, 0, 0, 0});
    EXPECT_EQ(word[1] & 0x80, 0);
    pctEncodePixel(pctFindFormat("ARGB1555"), word, {255, 0, 0, 0});
    EXPECT_EQ(word[1] & 0x80, 0x80);
    pctEncodePixel(pctFindFormat("ARGB1555R"), word, {200, 0, 0, 0});
    EXPECT_EQ(word[1] & 0x80, 0x80);
    pctEncodePixel(pctFindFormat("ARGB1555R"), word, {127, 0, 0, 0});
    EXPECT_EQ(word[1] & 0x80, 0);
}

TEST(PixelCoding, DecodeFillsTheRightChannels)
{
    const uint8_t white565[2] = {0xFF, 0xFF};
    // Colours list a, r, g, b. The distinct starting values would show through in a channel that
    // the decoder skipped.
    pctCOLOR c = {1, 2, 3, 4};
    pctDecodePixel(pctFindFormat("RGB565"), white565, c);
    EXPECT_EQ(c.a, 255);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 255);

    // Intensity writes red only; green and blue stay as they were.
    const uint8_t full = 0xFF;
    c = {1, 2, 3, 4};
    pctDecodePixel(pctFindFormat("I8"), &full, c);
    EXPECT_EQ(c.a, 255);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 3);
    EXPECT_EQ(c.b, 4);

    // UV: U from the alpha slot into red, V from the red slot into green,
    // blue cleared, alpha untouched.
    const uint8_t uv[2] = {0x40, 0x80};
    c = {9, 0, 0, 7};
    pctDecodePixel(pctFindFormat("UV88"), uv, c);
    EXPECT_EQ(c.a, 9);
    EXPECT_EQ(c.r, 0x40);
    EXPECT_EQ(c.g, 0x80);
    EXPECT_EQ(c.b, 0);

    // The reversed layouts keep red in the low bits.
    const uint8_t rgbR[3] = {0x11, 0x22, 0x33};
    pctDecodePixel(pctFindFormat("RGB888R"), rgbR, c);
    EXPECT_EQ(c.r, 0x11);
    EXPECT_EQ(c.g, 0x22);
    EXPECT_EQ(c.b, 0x33);
}

TEST(PixelCoding, FullAndZeroChannelsSurviveEveryPlainFormat)
{
    // 0 and 255 are exact in every channel width, so they come back unchanged.
    for (int32_t id = 0; id < pctFORMAT_COUNT; ++id) {
        const pctFORMAT& f = pctGetFormat(id);
        // UV and intensity formats are left out because they decode into other channels or leave
        // some untouched.
        if (f.flags & (pctFLAG_BLOCK | pctFLAG_PALETTE | pctFLAG_UV | pctFLAG_INTENSITY))
            continue;
        for (const pctCOLOR in : {pctCOLOR{255, 0, 255, 0}, pctCOLOR{0, 255, 0, 255}}) {
            uint8_t word[4] = {0xAA, 0xAA, 0xAA, 0xAA};
            pctEncodePixel(id, word, in);
            for (int32_t i = f.bytes; i < 4; ++i)
                EXPECT_EQ(word[i], 0xAA) << f.name << ": wrote past the pixel";
            pctCOLOR out = {};
            pctDecodePixel(id, word, out);
            // An absent channel decodes as 0.
            EXPECT_EQ(out.r, f.width[pctSLOT_R] ? in.r : 0) << f.name;
            EXPECT_EQ(out.g, f.width[pctSLOT_G] ? in.g : 0) << f.name;
            EXPECT_EQ(out.b, f.width[pctSLOT_B] ? in.b : 0) << f.name;
            // Alpha goes by the flag and reads 255 when absent, unlike the colour channels.
            EXPECT_EQ(out.a, (f.flags & pctFLAG_ALPHA) ? in.a : 255) << f.name;
        }
    }
}

TEST(PixelCoding, EncodeTruncatesTowardZero)
{
    uint8_t word[2] = {};
    // 4-bit channels: 15 * 17 / 255 = 1 exactly, 15 * 16 / 255 truncates to 0.
    pctEncodePixel(pctFindFormat("ARGB4444"), word, {17, 16, 0, 0});
    EXPECT_EQ(pctLoadPixelBytes(2, word), 0x1000u);
}

TEST(PixelWords, BytesAndRgbe)
{
    const uint8_t bytes[4] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(pctLoadPixelBytes(3, bytes), 0x030201u);
    // Sizes 5 and 0 are refused with all ones. Four 0xFF bytes load as the same word, so the
    // result alone cannot tell the two cases apart.
    EXPECT_EQ(pctLoadPixelBytes(5, bytes), 0xFFFFFFFFu);
    EXPECT_EQ(pctLoadPixelBytes(0, bytes), 0xFFFFFFFFu);
    uint8_t out[5] = {0, 0, 0, 0, 0x77};
    pctStorePixelBytes(4, out, 0x0A0B0C0D);
    EXPECT_EQ(out[0], 0x0D);
    EXPECT_EQ(out[3], 0x0A);
    EXPECT_EQ(out[4], 0x77);
    pctStorePixelBytes(5, out, 0);
    EXPECT_EQ(out[0], 0x0D);

    float rgb[4] = {5, 5, 5, 5};
    // The exponent is the top byte, and 0 there means black although the other three bytes are
    // full; the fourth float is set to 1.
    pctDecodeRGBE(0x00FFFFFF, rgb);
    EXPECT_EQ(rgb[0], 0.0f);
    EXPECT_EQ(rgb[1], 0.0f);
    EXPECT_EQ(rgb[2], 0.0f);
    EXPECT_EQ(rgb[3], 1.0f);
    pctDecodeRGBE(0x81800000u, rgb);   // 128 * 2^(129 - 136) = 1
    EXPECT_EQ(rgb[0], 1.0f);
    EXPECT_EQ(rgb[1], 0.0f);
}

TEST(PixelWords, ChannelHelpers)
{
    EXPECT_FLOAT_EQ(pctChannelToUnit(0xF0, 0xF0, 4, 4), 1.0f);
    EXPECT_EQ(pctUnitToChannel(1.0f, 5, 10), 0x7C00u);
    // 0.5 * 255 = 127.5 truncates to 127, and the negative input below is clamped to 0.
    EXPECT_EQ(pctUnitToChannel(0.5f, 8, 0), 127u);
    EXPECT_EQ(pctUnitToChannel(-1.0f, 8, 0), 0u);
    EXPECT_EQ(pctRescaleChannel(0x1F00, 0x1F00, 8, 0, 1.0f), 0x1Fu);
    EXPECT_EQ(pctRescaleChannel(0x1F, 0x1F, 0, 3, 0.5f), 15u << 3);
    EXPECT_TRUE(pctIsPowerOfTwo(64));
    EXPECT_FALSE(pctIsPowerOfTwo(0));
    EXPECT_FALSE(pctIsPowerOfTwo(48));
    EXPECT_FLOAT_EQ(pctGrey765({0, 255, 255, 255}), 1.0f);
    EXPECT_FLOAT_EQ(pctAverage3({0, 3, 3, 3}), 3.0f);
}

TEST(PixelFormatStartUp, InitInstallsTheDefaultAllocatorAndShutdownClearsTheFlag)
{
    // Clearing the allocator first makes init supply one, so the comparison below cannot pass on a
    // leftover.
    pctSetAllocator(nullptr);
    EXPECT_TRUE(pctInitFormats());
    EXPECT_TRUE(pctFormatsReady());
    EXPECT_EQ(pctGetAllocator(), pctDefaultAllocator());
    void* block = pctGetAllocator()->Alloc(16);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 16);
    // Resizing may move the block, so the returned pointer replaces the old one; byte 15 is the
    // last of the original 16.
    block = pctGetAllocator()->Resize(block, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(block)[15], 0x5A);
    pctGetAllocator()->Free(block);
    pctShutdownFormats();
    EXPECT_FALSE(pctFormatsReady());
}

}   // namespace
