#include "engine/picture/pct_file_pic_bmp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/picture/pct_file.h"
#include "engine/picture/pct_header.h"

namespace fs = std::filesystem;

namespace {

using BYTES = std::vector<uint8_t>;

BYTES ToBytes(const dsVECTOR<uint8_t>& v) { return BYTES(v.begin(), v.end()); }

// An "RGB888" or "ARGB8888" picture of one row (or more) from colours.
pctPICTURE* RowPicture(const std::vector<pctCOLOR>& pixels, int32_t format = 2, int32_t height = 1)
{
    int32_t width = int32_t(pixels.size()) / height;
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(format, width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pctPICTURE::SetPixel(picture, x, y, 0, pixels[size_t(y * width + x)]);
    return picture;
}

pctCOLOR Grey(uint8_t v, uint8_t a = 255) { return {a, v, v, v}; }

// The colour packet's bytes of a one-row ".pic" without alpha.
BYTES PicRowData(const std::vector<pctCOLOR>& pixels)
{
    pctPICTURE* picture = RowPicture(pixels);
    dsVECTOR<uint8_t> out;
    EXPECT_TRUE(pctWritePicBytes(picture, out));
    pctPICTURE::Delete(picture);
    BYTES bytes = ToBytes(out);
    return BYTES(bytes.begin() + 108, bytes.end());
}

// Every pixel of two pictures as ARGB.
void ExpectSamePixels(const pctPICTURE* a, const pctPICTURE* b, bool alpha)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->width, b->width);
    ASSERT_EQ(a->height, b->height);
    for (int32_t y = 0; y < a->height; ++y)
        for (int32_t x = 0; x < a->width; ++x) {
            pctCOLOR p, q;
            ASSERT_TRUE(pctPICTURE::GetPixel(a, x, y, 0, p));
            ASSERT_TRUE(pctPICTURE::GetPixel(b, x, y, 0, q));
            EXPECT_EQ(p.r, q.r) << x << "," << y;
            EXPECT_EQ(p.g, q.g) << x << "," << y;
            EXPECT_EQ(p.b, q.b) << x << "," << y;
            if (alpha) {
                EXPECT_EQ(p.a, q.a) << x << "," << y;
            }
        }
}

}   // namespace

TEST(PicFile, RowsAreWrittenAsRunsAndLiterals)
{
    std::vector<pctCOLOR> equal(300, Grey(9));
    BYTES runs = PicRowData(equal);
    ASSERT_EQ(runs.size(), 12u);
    EXPECT_EQ(runs[0], 255);
    EXPECT_EQ(runs[4], 255);
    EXPECT_EQ(runs[8], 171);

    std::vector<pctCOLOR> distinct;
    for (int i = 0; i < 130; ++i)
        distinct.push_back(Grey(uint8_t(i)));
    BYTES literals = PicRowData(distinct);
    ASSERT_EQ(literals.size(), 1 + 128 * 3 + 1 + 2 * 3u);
    EXPECT_EQ(literals[0], 127);
    EXPECT_EQ(literals[1 + 128 * 3], 1);

    pctCOLOR a = Grey(1), b = Grey(2), c = Grey(3);
    BYTES mixed = PicRowData({a, a, b, c, c});
    BYTES expected = {129, 1, 1, 1, 0, 2, 2, 2, 129, 3, 3, 3};
    EXPECT_EQ(mixed, expected);

    BYTES single = PicRowData({c});
    EXPECT_EQ(single, (BYTES{0, 3, 3, 3}));
}

TEST(PicFile, PicturesWithAndWithoutAlphaRoundTripThroughTheTable)
{
    char pattern[] = "/tmp/tvx_pic_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    for (int32_t format : {2, 0}) {
        std::vector<pctCOLOR> pixels;
        for (int i = 0; i < 7 * 5; ++i)
            pixels.push_back({uint8_t(i * 7), uint8_t(i % 3 ? 50 : i), uint8_t(i / 4), uint8_t(i % 5 ? 200 : 0)});
        pctPICTURE* picture = RowPicture(pixels, format, 5);
        const std::string path = (folder / ("p" + std::to_string(format) + ".pic")).string();
        ASSERT_TRUE(pctSaveByName(path.c_str(), picture, nullptr));
        pctPICTURE* loaded = pctLoadByName(path.c_str(), nullptr);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->format, uint32_t(format));
        ExpectSamePixels(picture, loaded, format == 0);
        pctHEADER header;
        ASSERT_TRUE(pctReadInfoByName(path.c_str(), nullptr, header));
        EXPECT_EQ(header.width, 7);
        EXPECT_EQ(header.height, 5);
        EXPECT_EQ(header.format, uint32_t(format));
        pctPICTURE::Delete(loaded);
        pctPICTURE::Delete(picture);
    }
    fs::remove_all(folder);
}

TEST(PicFile, DamagedFilesAreRefused)
{
    pctPICTURE* picture = RowPicture({Grey(1), Grey(1), Grey(2)}, 0);
    dsVECTOR<uint8_t> out;
    ASSERT_TRUE(pctWritePicBytes(picture, out));
    pctPICTURE::Delete(picture);
    const BYTES good = ToBytes(out);
    pctPICTURE* loaded = pctReadPicBytes(good.data(), good.size());
    ASSERT_NE(loaded, nullptr);
    pctPICTURE::Delete(loaded);

    auto with = [&](size_t at, std::vector<uint8_t> values) {
        BYTES bytes = good;
        for (size_t i = 0; i < values.size(); ++i)
            bytes[at + i] = values[i];
        return bytes;
    };
    struct CASE {
        const char* what;
        BYTES bytes;
        bool infoReads;
    } cases[] = {
        {"pure run-length packet", with(106, {1}), false},
        {"uncompressed packet", with(106, {0}), true},
        {"fields 2", with(100, {0, 2}), true},
        {"bad magic", with(0, {0}), false},
        {"bad id", with(88, {'X'}), false},
        {"width 0", with(92, {0, 0}), false},
        {"negative height", with(94, {0x80, 0}), false},
        {"16 bits per channel", with(105, {16}), false},
        {"colours without green", with(107, {0xA0}), false},
        {"a fifth chained packet", with(108, {1, 8, 2, 0x10}), false},
        {"a run past the row's end", with(112, {131}), true},
        {"a 16-bit run of 0", with(112, {128, 0, 0}), true},
        {"data cut", BYTES(good.begin(), good.end() - 3), true},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(pctReadPicBytes(c.bytes.data(), c.bytes.size()), nullptr) << c.what;
        pctHEADER header;
        EXPECT_EQ(pctReadPicInfoBytes(c.bytes.data(), c.bytes.size(), header), c.infoReads) << c.what;
    }
    for (size_t length = 0; length < good.size(); ++length)
        EXPECT_EQ(pctReadPicBytes(good.data(), length), nullptr) << length;
}

namespace {

// A bitmap with a 40-byte header (or a 12-byte one), the given palette
// (BGRA entries) or masks, and rows as given (already padded, file order).
BYTES Bitmap(int32_t width, int32_t height, int bits, const BYTES& rows, const BYTES& palette = {},
             uint32_t compression = 0, std::vector<uint32_t> masks = {}, bool core = false)
{
    BYTES b;
    auto le = [&b](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    const uint32_t infoSize = core ? 12 : 40;
    const uint32_t offset = 14 + infoSize + uint32_t(masks.size() * 4 + palette.size());
    b.push_back('B');
    b.push_back('M');
    le(offset + uint32_t(rows.size()), 4);
    le(0, 4);
    le(offset, 4);
    le(infoSize, 4);
    if (core) {
        le(uint32_t(width), 2);
        le(uint32_t(height), 2);
        le(1, 2);
        le(uint32_t(bits), 2);
    } else {
        le(uint32_t(width), 4);
        le(uint32_t(height), 4);
        le(1, 2);
        le(uint32_t(bits), 2);
        le(compression, 4);
        le(0, 4);
        le(0, 4);
        le(0, 4);
        le(uint32_t(palette.size() / 4), 4);   // colours used
        le(0, 4);
    }
    for (uint32_t m : masks)
        le(m, 4);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

struct RGB {
    uint8_t r, g, b;
    bool operator==(const RGB&) const = default;
};

std::vector<RGB> Pixels(const pctPICTURE* picture)
{
    std::vector<RGB> out;
    for (int32_t y = 0; y < picture->height; ++y)
        for (int32_t x = 0; x < picture->width; ++x) {
            pctCOLOR c;
            pctPICTURE::GetPixel(picture, x, y, 0, c);
            out.push_back({c.r, c.g, c.b});
        }
    return out;
}

}   // namespace

TEST(BmpFile, EveryDepthAndRowOrderLoads)
{
    // A 2 x 2 picture: top row red, green; bottom row blue, white.
    const std::vector<RGB> expected = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    const BYTES palette = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};   // red, green, blue, white
    // 16 three-byte entries: red, green, blue, white, then black.
    BYTES corePalette = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    corePalette.resize(16 * 3, 0);
    struct CASE {
        const char* what;
        BYTES file;
        uint32_t format;
    } cases[] = {
        {"24 bits bottom-up", Bitmap(2, 2, 24, {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}), 2},
        {"24 bits top-down", Bitmap(2, -2, 24, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}), 2},
        {"32 bits", Bitmap(2, 2, 32, {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0}), 0},
        {"16 bits 5-5-5", Bitmap(2, 2, 16, {0x1F, 0, 0xFF, 0x7F, 0, 0x7C, 0xE0, 0x03}), 5},
        {"16 bits 5-6-5 masks",
         Bitmap(2, 2, 16, {0x1F, 0, 0xFF, 0xFF, 0, 0xF8, 0xE0, 0x07}, {}, 3, {0xF800, 0x07E0, 0x001F}), 5},
        {"8 bits", Bitmap(2, 2, 8, {2, 3, 0, 0, 0, 1, 0, 0}, palette), 0},
        {"4 bits", Bitmap(2, 2, 4, {0x23, 0, 0, 0, 0x01, 0, 0, 0}, palette), 0},
        {"1 bit", Bitmap(2, 2, 1, {0x40, 0, 0, 0, 0x80, 0, 0, 0}, BYTES{0, 0, 0, 0, 255, 255, 255, 0}), 0},
        {"core header 4 bits", Bitmap(2, 2, 4, {0x23, 0, 0, 0, 0x01, 0, 0, 0}, corePalette, 0, {}, true), 0},
    };
    for (const CASE& c : cases) {
        pctPICTURE* picture = pctReadBmpBytes(c.file.data(), c.file.size());
        ASSERT_NE(picture, nullptr) << c.what;
        EXPECT_EQ(picture->format, c.format) << c.what;
        std::vector<RGB> got = Pixels(picture);
        if (std::string(c.what) == "1 bit") {
            // Black and white only: white, black over black, white.
            EXPECT_EQ(got, (std::vector<RGB>{{255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}})) << c.what;
        } else {
            EXPECT_EQ(got, expected) << c.what;
        }
        pctHEADER header;
        ASSERT_TRUE(pctReadBmpInfoBytes(c.file.data(), c.file.size(), header)) << c.what;
        EXPECT_EQ(header.format, c.format) << c.what;   // what the loader makes
        pctPICTURE::Delete(picture);
    }
}

TEST(BmpFile, WrittenRowsArePaddedAndReadBack)
{
    std::vector<pctCOLOR> pixels;
    for (int i = 0; i < 3 * 2; ++i)
        pixels.push_back({255, uint8_t(i * 40), uint8_t(200 - i), uint8_t(i)});
    pctPICTURE* picture = RowPicture(pixels, 2, 2);
    dsVECTOR<uint8_t> out;
    ASSERT_TRUE(pctWriteBmpBytes(picture, out));
    BYTES bytes = ToBytes(out);
    ASSERT_EQ(bytes.size(), 54u + 2 * 12);
    EXPECT_EQ(bytes[2], 54 + 24);
    EXPECT_EQ(bytes[28], 24);
    for (size_t row = 0; row < 2; ++row)
        for (size_t pad = 9; pad < 12; ++pad)
            EXPECT_EQ(bytes[54 + row * 12 + pad], 0);
    // The bottom row comes first, as blue, green, red.
    EXPECT_EQ(bytes[54], pixels[3].b);
    EXPECT_EQ(bytes[55], pixels[3].g);
    EXPECT_EQ(bytes[56], pixels[3].r);
    pctPICTURE* loaded = pctReadBmpBytes(bytes.data(), bytes.size());
    ExpectSamePixels(picture, loaded, false);
    pctPICTURE::Delete(loaded);
    pctPICTURE::Delete(picture);
}

TEST(BmpFile, DamagedFilesAreRefused)
{
    const BYTES palette = {0, 0, 255, 0, 0, 255, 0, 0};
    const BYTES good = Bitmap(2, 2, 24, BYTES(16, 7));
    auto with = [&](size_t at, std::vector<uint8_t> values) {
        BYTES bytes = good;
        for (size_t i = 0; i < values.size(); ++i)
            bytes[at + i] = values[i];
        return bytes;
    };
    struct CASE {
        const char* what;
        BYTES bytes;
    } cases[] = {
        {"not BM", with(0, {'X'})},
        {"header size 20", with(14, {20})},
        {"width 0", with(18, {0})},
        {"2 bits", with(28, {2})},
        {"run-length compression", with(30, {1})},
        {"planes 2", with(26, {2})},
        {"data offset past the end", with(10, {0xFF, 0xFF})},
        {"rows cut", BYTES(good.begin(), good.end() - 1)},
        {"huge height", with(22, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"palette index past the palette", Bitmap(2, 2, 8, {0, 2, 0, 0, 0, 0, 0, 0}, palette)},
        {"non-contiguous mask", Bitmap(1, 1, 32, BYTES(4, 0), {}, 3, {0xF0F00000, 0xFF00, 0xFF})},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(pctReadBmpBytes(c.bytes.data(), c.bytes.size()), nullptr) << c.what;
    for (size_t length = 0; length < good.size(); ++length)
        EXPECT_EQ(pctReadBmpBytes(good.data(), length), nullptr) << length;

    // Found by the fuzz target: a 52-byte header with alpha bit fields holds
    // only three masks; the fourth was read past the header.
    const BYTES header52 = {
        0x42, 0x4D, 0x46, 0, 0,    0, 0,    0xB3, 0,    0, 0x3E, 0, 0, 0, 0x34, 0, 0, 0, 0x02, 0, 0, 0,
        0x02, 0,    0x40, 0, 0x01, 0, 0x20, 0,    0x06, 0, 0,    0, 0, 0, 0x21, 0, 0, 0, 0,    0, 0, 0,
        0,    0,    0,    0, 0,    0, 0,    0,    0,    0, 0,    0, 0, 0, 0,    0, 0, 0, 0,    0, 0, 0,
    };
    pctHEADER header;
    pctReadBmpInfoBytes(header52.data(), header52.size(), header);
    pctPICTURE::Delete(pctReadBmpBytes(header52.data(), header52.size()));
}
