/*
 * Tests the PNG reader and writer from three sides: pictures written and read back, files
 * exchanged with libpng in both directions, and files assembled here byte by byte. The helpers
 * build such files from the inside out, from header and filtered rows through the zlib stream to
 * checksummed chunks, so that a test can damage one part and leave the rest intact. The later
 * tests call the interlace and filter functions directly on small inputs, and the last one goes
 * through the file type table and the disk.
 */
#include "engine/picture/png_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/picture/pct_file.h"
#include "engine/picture/pct_header.h"

namespace fs = std::filesystem;

namespace {

using BYTES = std::vector<uint8_t>;

// PNG numbers are stored highest byte first: 0x0102 becomes 0, 0, 1, 2. The shift must be signed,
// as the loop ends when it drops to -8.
void AppendBe32(BYTES& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// The length counts the data alone, while the CRC covers the type and the data, hence the 4 +
// data.size(). typeAt is an offset and not a pointer because growing the vector can move its
// bytes.
void AppendChunk(BYTES& out, const char* type, const BYTES& data)
{
    AppendBe32(out, uint32_t(data.size()));
    size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    AppendBe32(out, uint32_t(crc32(0, out.data() + typeAt, uInt(4 + data.size()))));
}

BYTES PngHeader(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, uint8_t interlace = 0)
{
    BYTES h;
    AppendBe32(h, width);
    AppendBe32(h, height);
    // The two zeros are the compression and filter methods. The casts give the list one element
    // type, which the loop needs. With the two sides this makes the 13 bytes of an IHDR chunk.
    for (uint8_t b : {depth, colourType, uint8_t(0), uint8_t(0), interlace})
        h.push_back(b);
    return h;
}

BYTES Zlib(const BYTES& raw)
{
    // compressBound gives the largest possible size; compress then sets size to the bytes used,
    // and the vector is cut to that.
    uLongf size = compressBound(uLong(raw.size()));
    BYTES out(size);
    EXPECT_EQ(compress(out.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
    out.resize(size);
    return out;
}

// A file of the given chunks after "IHDR": the zlib stream of raw split at
// the given points into "IDAT" chunks, with extra chunks before them.
BYTES PngFile(const BYTES& header, const BYTES& raw, std::vector<size_t> splits = {},
              std::vector<std::pair<const char*, BYTES>> before = {})
{
    BYTES out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    AppendChunk(out, "IHDR", header);
    for (auto& [type, data] : before)
        AppendChunk(out, type, data);
    BYTES stream = Zlib(raw);
    size_t from = 0;
    // The end of the stream closes the list, so the last chunk takes the rest and an empty list
    // gives a single IDAT. Split points must ascend and lie within the stream.
    splits.push_back(stream.size());
    for (size_t to : splits) {
        AppendChunk(out, "IDAT", BYTES(stream.begin() + long(from), stream.begin() + long(to)));
        from = to;
    }
    AppendChunk(out, "IEND", {});
    return out;
}

std::vector<pctCOLOR> PngPixels(const pctPICTURE* picture)
{
    std::vector<pctCOLOR> out;
    for (int32_t y = 0; y < picture->height; ++y)
        for (int32_t x = 0; x < picture->width; ++x) {
            pctCOLOR c = {};
            EXPECT_TRUE(pctPICTURE::GetPixel(picture, x, y, 0, c));
            out.push_back(c);
        }
    return out;
}

bool SameColours(const std::vector<pctCOLOR>& a, const std::vector<pctCOLOR>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (memcmp(&a[i], &b[i], 4) != 0)
            return false;
    return true;
}

BYTES WritePngBytes(const pctPICTURE* picture)
{
    fioFILE_MEM file;
    EXPECT_TRUE(file.OpenWrite(1024, fioFLAG_WRITE));
    EXPECT_EQ(pctWritePngToFile(&file, picture), 1);
    BYTES out(size_t(file.GetSize()));
    file.SetPosition(0);
    file.Read(out.data(), int32_t(out.size()));
    return out;
}

// libpng's reading of a file as RGBA.
BYTES LibpngRgba(const BYTES& file, uint32_t& width, uint32_t& height)
{
    // libpng wants the struct cleared and the version set before the first call. An error gives an
    // empty vector, which the callers catch through the expected size.
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return {};
    // Set after the header is read and before PNG_IMAGE_SIZE, which counts the bytes of this
    // format; libpng then converts greys, palettes and missing alpha to 4 bytes per pixel.
    image.format = PNG_FORMAT_RGBA;
    BYTES pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    width = image.width;
    height = image.height;
    return pixels;
}

}   // namespace

TEST(PngFile, PicturesRoundTripAndLibpngReadsWhatIsWritten)
{
    struct CASE {
        int32_t format;
        bool alpha;
    } cases[] = {{0, true}, {2, false}, {8, false}, {10, true}};
    for (const CASE& c : cases) {
        pctPICTURE* picture = pctPICTURE::CreateWithFormat(c.format, 3, 2);
        for (int32_t i = 0; i < 6; ++i) {
            pctCOLOR colour = {uint8_t(40 * i + 5), uint8_t(i * 30), uint8_t(200 - i), uint8_t(i * 7)};
            // Equal channels keep the intensity independent of how SetPixel reduces a colour to
            // one grey value, so red can be compared below.
            if (c.format == 8 || c.format == 10)
                colour.g = colour.b = colour.r;
            pctPICTURE::SetPixel(picture, i % 3, i / 3, 0, colour);
        }
        BYTES file = WritePngBytes(picture);
        pctPICTURE* back = pctReadPngBytes(file.data(), file.size());
        ASSERT_NE(back, nullptr) << c.format;
        EXPECT_EQ(back->format, uint32_t(c.format));
        EXPECT_TRUE(SameColours(PngPixels(picture), PngPixels(back))) << c.format;

        uint32_t width = 0, height = 0;
        BYTES rgba = LibpngRgba(file, width, height);
        ASSERT_EQ(rgba.size(), 24u) << c.format;
        std::vector<pctCOLOR> mine = PngPixels(picture);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(rgba[4 * i], mine[i].r) << c.format;
            // Grey pictures hold their intensity in the red slot.
            const bool grey = c.format == 8 || c.format == 10;
            EXPECT_EQ(rgba[4 * i + 1], grey ? mine[i].r : mine[i].g) << c.format;
            EXPECT_EQ(rgba[4 * i + 2], grey ? mine[i].r : mine[i].b) << c.format;
            EXPECT_EQ(rgba[4 * i + 3], c.alpha ? mine[i].a : 255) << c.format;
        }
        pctPICTURE::Delete(back);
        pctPICTURE::Delete(picture);
    }
}

TEST(PngFile, PalettesWritePlteAndAFullTrns)
{
    for (int32_t format : {18, 19}) {
        pctPICTURE* picture = pctPICTURE::CreateWithFormat(format, 3, 3);
        picture->palette = new pctPALETTE{new uint32_t[3](), 3, 3};
        const pctCOLOR entries[3] = {{255, 10, 20, 30}, {255, 40, 50, 60}, {255, 70, 80, 90}};
        memcpy(picture->palette->entries, entries, sizeof entries);
        // Cleared first, because the 4-bit case below ORs nibbles into the bytes.
        memset(picture->images[0], 0, size_t(pctPICTURE::ImageSize(picture)));
        for (int32_t i = 0; i < 9; ++i) {
            if (format == 18) {
                *pctPICTURE::PixelAddress(picture, i % 3, i / 3) = uint8_t(i % 3);
            } else {
                // Format 19 packs texels through the whole image, with even ones in the high
                // nibble, so 3 x 3 texels take 5 bytes and row 1 starts in the middle of byte 1.
                // PNG rows start on a byte of their own, so the writer and the reader have to
                // repack them.
                uint8_t& byte = picture->images[0][i / 2];
                byte = uint8_t(byte | (i % 3) << ((i & 1) ? 0 : 4));
            }
        }
        BYTES file = WritePngBytes(picture);
        std::string text(file.begin(), file.end());
        size_t trns = text.find("tRNS");
        ASSERT_NE(text.find("PLTE"), std::string::npos);
        ASSERT_NE(trns, std::string::npos);
        // The byte before a chunk type is the lowest byte of its length, here 3.
        EXPECT_EQ(file[trns - 1], 3);   // one alpha for every entry, though all are 255
        pctPICTURE* back = pctReadPngBytes(file.data(), file.size());
        ASSERT_NE(back, nullptr) << format;
        EXPECT_EQ(back->format, uint32_t(format));
        EXPECT_EQ(pctPICTURE::ImageSize(back), pctPICTURE::ImageSize(picture));
        EXPECT_EQ(memcmp(back->images[0], picture->images[0], size_t(pctPICTURE::ImageSize(picture))), 0);
        uint32_t width, height;
        BYTES rgba = LibpngRgba(file, width, height);
        ASSERT_EQ(rgba.size(), 36u);
        EXPECT_EQ(rgba[4 * 4], 40);   // pixel 4 is entry 1
        pctPICTURE::Delete(back);
        pctPICTURE::Delete(picture);
    }
}

TEST(PngFile, FilesOfLibpngReadBackIdentically)
{
    const uint32_t width = 7, height = 5;
    struct CASE {
        png_uint_32 format;
        int32_t channels;
        uint32_t ours;
    } cases[] = {{PNG_FORMAT_RGBA, 4, 0}, {PNG_FORMAT_RGB, 3, 2}, {PNG_FORMAT_GRAY, 1, 8}, {PNG_FORMAT_GA, 2, 10}};
    for (const CASE& c : cases) {
        BYTES pixels(width * height * uint32_t(c.channels));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t((i * 37) ^ (i >> 3));
        png_image image;
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = width;
        image.height = height;
        image.format = c.format;
        png_alloc_size_t size = 0;
        // With a null buffer libpng only reports the size needed; the second call writes the file
        // and sets size to the bytes used.
        ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
        BYTES file(size);
        ASSERT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr));
        pctPICTURE* picture = pctReadPngBytes(file.data(), size);
        ASSERT_NE(picture, nullptr) << c.channels;
        EXPECT_EQ(picture->format, c.ours);
        std::vector<pctCOLOR> got = PngPixels(picture);
        for (size_t i = 0; i < got.size(); ++i) {
            const uint8_t* p = pixels.data() + i * size_t(c.channels);
            switch (c.channels) {
            case 4: EXPECT_TRUE(got[i].r == p[0] && got[i].g == p[1] && got[i].b == p[2] && got[i].a == p[3]); break;
            case 3: EXPECT_TRUE(got[i].r == p[0] && got[i].g == p[1] && got[i].b == p[2]); break;
            case 2: EXPECT_TRUE(got[i].r == p[0] && got[i].a == p[1]); break;
            default: EXPECT_EQ(got[i].r, p[0]); break;
            }
        }
        pctPICTURE::Delete(picture);
    }
}

TEST(PngFile, SplitStreamsChunksFiltersAndRefusals)
{
    // A 4 x 3 grey image whose rows use the filters None, Sub, Up... in turn.
    BYTES raw = {0, 10, 20, 30, 40, 1, 5, 5, 5, 5, 2, 1, 1, 1, 1};
    const BYTES header = PngHeader(4, 3, 8, 0);
    // Each row is a filter byte and 4 pixels. Sub adds the pixel to the left, so 5, 5, 5, 5
    // becomes 5, 10, 15, 20; Up adds the row above, so 1, 1, 1, 1 becomes 6, 11, 16, 21.
    const std::vector<uint8_t> expected = {10, 20, 30, 40, 5, 10, 15, 20, 6, 11, 16, 21};
    BYTES whole = PngFile(header, raw);
    pctPICTURE* one = pctReadPngBytes(whole.data(), whole.size());
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(one->images[0], one->images[0] + 12), expected);
    size_t streamSize = Zlib(raw).size();
    // Every cut between two bytes of the zlib stream is tried, so the reader must treat the IDAT
    // chunks as one stream, wherever one of them ends.
    for (size_t split = 1; split < streamSize; ++split) {
        BYTES file = PngFile(header, raw, {split});
        pctPICTURE* two = pctReadPngBytes(file.data(), file.size());
        ASSERT_NE(two, nullptr) << split;
        EXPECT_EQ(memcmp(two->images[0], one->images[0], 12), 0) << split;
        pctPICTURE::Delete(two);
    }
    pctPICTURE::Delete(one);

    // A small first letter marks a chunk as ancillary, so the reader may skip tEXt; CRIT in the
    // cases below starts with a capital and must stop it.
    BYTES ancillary = PngFile(header, raw, {}, {{"tEXt", BYTES{'a', 0, 'b'}}});
    pctPICTURE* skipped = pctReadPngBytes(ancillary.data(), ancillary.size());
    EXPECT_NE(skipped, nullptr);
    pctPICTURE::Delete(skipped);

    BYTES badCrc = whole;
    badCrc[8 + 8 + 13] ^= 1;   // the header chunk's CRC
    BYTES badFilter = raw;
    badFilter[5] = 5;
    BYTES shortRaw(raw.begin(), raw.end() - 1);
    // In the palette case PLTE has 6 bytes, which is two entries, so index 2 is the first one out
    // of range. The huge sides multiply to 2^32, which no longer fits in 32 bits.
    struct CASE {
        const char* what;
        BYTES file;
    } cases[] = {
        {"another critical chunk", PngFile(header, raw, {}, {{"CRIT", BYTES{1}}})},
        {"16-bit RGB", PngFile(PngHeader(4, 3, 16, 2), raw)},
        {"2-bit palette", PngFile(PngHeader(4, 3, 2, 3), raw)},
        {"interlace 2", PngFile(PngHeader(4, 3, 8, 0, 2), raw)},
        {"a filter above 4", PngFile(header, badFilter)},
        {"too little image data", PngFile(header, shortRaw)},
        {"a CRC mismatch", badCrc},
        {"bad signature", BYTES(whole.begin() + 1, whole.end())},
        {"palette index beyond the palette",
         PngFile(PngHeader(2, 1, 8, 3), BYTES{0, 0, 2}, {}, {{"PLTE", BYTES(6, 9)}})},
        {"palette file without palette", PngFile(PngHeader(2, 1, 8, 3), BYTES{0, 0, 0})},
        {"huge sides", PngFile(PngHeader(0x10000, 0x10000, 8, 0), raw)},
        {"zero width", PngFile(PngHeader(0, 3, 8, 0), raw)},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(pctReadPngBytes(c.file.data(), c.file.size()), nullptr) << c.what;
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_EQ(pctReadPngBytes(whole.data(), length), nullptr) << length;
}

TEST(PngFile, InterlacedImagesEqualTheirPlainForm)
{
    const int32_t w = 5, h = 5;
    std::vector<uint8_t> grey(w * h);
    for (int32_t i = 0; i < w * h; ++i)
        grey[size_t(i)] = uint8_t(i * 9 + 3);
    BYTES plain;
    for (int32_t y = 0; y < h; ++y) {
        plain.push_back(0);
        plain.insert(plain.end(), grey.begin() + y * w, grey.begin() + (y + 1) * w);
    }
    BYTES interlaced;
    // The interlaced form is built from the plain pixels: for each pass, row and column
    // pngAdam7Place gives the place in the image to fetch from. Interlaced data has no bytes for
    // an empty pass, not even filter bytes, hence the skip.
    for (int32_t pass = 1; pass <= 7; ++pass) {
        int32_t pw = pngAdam7PassWidth(pass, w), ph = pngAdam7PassHeight(pass, h);
        if (pw <= 0 || ph <= 0)
            continue;
        for (int32_t r = 0; r < ph; ++r) {
            interlaced.push_back(0);
            for (int32_t c = 0; c < pw; ++c) {
                int32_t x, y;
                pngAdam7Place(pass, r, c, x, y);
                interlaced.push_back(grey[size_t(y * w + x)]);
            }
        }
    }
    EXPECT_EQ(interlaced.size(), 25u + 11);   // 11 pass rows, each with its filter byte
    BYTES a = PngFile(PngHeader(5, 5, 8, 0), plain);
    BYTES b = PngFile(PngHeader(5, 5, 8, 0, 1), interlaced);
    pctPICTURE* pa = pctReadPngBytes(a.data(), a.size());
    pctPICTURE* pb = pctReadPngBytes(b.data(), b.size());
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(memcmp(pa->images[0], grey.data(), 25), 0);
    EXPECT_EQ(memcmp(pb->images[0], grey.data(), 25), 0);
    pctPICTURE::Delete(pa);
    pctPICTURE::Delete(pb);

    // The pass sizes of 5 x 5, which add up to 25 pixels.
    struct PASS {
        int32_t width, height;
    } passes[7] = {{1, 1}, {1, 1}, {2, 1}, {1, 2}, {3, 1}, {2, 3}, {5, 2}};
    for (int32_t pass = 1; pass <= 7; ++pass) {
        EXPECT_EQ(pngAdam7PassWidth(pass, 5), passes[pass - 1].width) << pass;
        EXPECT_EQ(pngAdam7PassHeight(pass, 5), passes[pass - 1].height) << pass;
    }
}

TEST(PngFile, PaethAndTheFilters)
{
    // The predictor is left + above - upper left: 100 + 200 - 10 = 290, and 200 is the nearest of
    // the three. In the last check it is 50 + 60 - 55 = 55, the upper left itself.
    EXPECT_EQ(pngPaeth(100, 200, 10), 200);
    EXPECT_EQ(pngPaeth(10, 10, 10), 10);   // ties go left
    EXPECT_EQ(pngPaeth(50, 60, 55), 55);
    // The cases use a pixel of 2 bytes. In the average row, byte 2 is 3 + (6 + 250) / 2 = 131,
    // where 6 is the restored byte 0; the sum 256 does not fit in a byte, so it needs a wider
    // type. In the first row Paeth has only the left neighbour, which makes it equal to Sub.
    const uint8_t above[4] = {10, 20, 250, 40};
    struct CASE {
        const char* what;
        void (*fn)(const uint8_t*, uint8_t*, int32_t, int32_t);
        const uint8_t* previous;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"sub", pngUnfilterSub, above, {1, 2, 4, 6}},
        {"up", pngUnfilterUp, above, {11, 22, 253, 44}},
        {"up, first row", pngUnfilterUp, nullptr, {1, 2, 3, 4}},
        {"average", pngUnfilterAverage, above, {6, 12, 131, 30}},
        {"paeth, first row", pngUnfilterPaeth, nullptr, {1, 2, 4, 6}},
    };
    for (const CASE& c : cases) {
        uint8_t row[4] = {1, 2, 3, 4};
        c.fn(c.previous, row, 4, 2);
        EXPECT_EQ(std::vector<uint8_t>(row, row + 4), c.expected) << c.what;
    }
}

// The average and Paeth filters against their definition byte by byte (a
// missing neighbour reads 0), over every pixel size, rows shorter than a
// pixel, and rows with and without one above.
TEST(PngFile, AverageAndPaethMatchTheirDefinition)
{
    // Works in place and from left to right, as the left neighbour must already be restored when
    // it is read. The i >= distance test gives the first pixel zeros and keeps the index from
    // going below 0.
    auto reference = [](bool paeth, const uint8_t* previous, uint8_t* row, int32_t length, int32_t distance) {
        for (int32_t i = 0; i < length; ++i) {
            const int32_t left = i >= distance ? row[i - distance] : 0;
            const int32_t above = previous ? previous[i] : 0;
            const int32_t upperLeft = previous && i >= distance ? previous[i - distance] : 0;
            row[i] = uint8_t(row[i] + (paeth ? pngPaeth(left, above, upperLeft) : (left + above) / 2));
        }
    };
    // A fixed seed repeats the same bytes on each run. The top byte is taken, as the low bits of
    // such a generator repeat after few steps.
    uint32_t seed = 5;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return uint8_t(seed >> 24);
    };
    for (const bool paeth : {false, true})
        for (int32_t distance = 1; distance <= 4; ++distance)
            for (int32_t length = 0; length <= 13; ++length)
                for (const bool withAbove : {false, true}) {
                    // One byte more than the filter may touch: it is compared with the rest, so a
                    // write just past the end shows, and a length of 0 still has a valid pointer.
                    std::vector<uint8_t> above(size_t(length) + 1), row(size_t(length) + 1);
                    for (size_t i = 0; i < row.size(); ++i)
                        above[i] = next(), row[i] = next();
                    std::vector<uint8_t> want = row;
                    const uint8_t* previous = withAbove ? above.data() : nullptr;
                    reference(paeth, previous, want.data(), length, distance);
                    (paeth ? pngUnfilterPaeth : pngUnfilterAverage)(previous, row.data(), length, distance);
                    EXPECT_EQ(row, want) << (paeth ? "paeth" : "average") << " distance " << distance << " length "
                                         << length << (withAbove ? "" : ", first row");
                }
}

TEST(PngFile, TheTableRowReadsAndWritesByName)
{
    // The lookup needs the type to be registered first. The table outlives the test, so it is
    // reset at the end.
    pngRegisterFileType();
    const pctFILE_TYPE* type = pctFindFileType("png");
    ASSERT_NE(type, nullptr);
    EXPECT_NE(type->load, nullptr);
    EXPECT_NE(type->save, nullptr);
    EXPECT_EQ(type->readInfo, nullptr);
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/tvx_png_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/p.png";
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(22, 2, 2);
    memset(picture->images[0], 0x7F, 16);
    ASSERT_TRUE(pctSaveByName(path.c_str(), picture, nullptr));
    pctPICTURE* back = pctLoadByName(path.c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->format, 0u);   // the X byte came back as alpha
    EXPECT_EQ(memcmp(back->images[0], picture->images[0], 16), 0);
    pctPICTURE* other = pctPICTURE::CreateWithFormat(1, 4, 4);   // "ARGB4444" is not written
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(pctWritePng((std::string(pattern) + "/q.png").c_str(), other), 0);
    pctPICTURE::Delete(other);
    pctPICTURE::Delete(back);
    pctPICTURE::Delete(picture);
    fs::remove_all(pattern);
    pctResetFileTypes();
}
