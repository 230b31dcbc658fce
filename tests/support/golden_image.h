// Test support: images compared with golden images, for tests that check
// what a device drew.
//
// A pixel matches when each of its four channels is within
// kGoldenChannelTolerance (3 of 255) of the golden's; an image matches when
// it has the golden's size and at most kGoldenFailShare (0.5 %) of its
// pixels do not (renderer versions move edges by a pixel). A test may
// leave a part out (GOLDEN_SKIP) where what is drawn varies from run to run
// and another check looks at it.
//
// Goldens are small PNG files in tests/data/golden, NAME.png, written and
// read through the engine's own PNG code (pctWritePng, pctReadPng). A test
// that does not match writes the image it got (NAME.got.png) and a
// difference image (NAME.diff.png: pixels that match dimmed, those that do
// not in magenta) into the folder "golden_out" of its working folder, the
// folder of its log, and names both in its failure. With TVX_UPDATE_GOLDEN=1
// in the environment MatchesGolden writes the golden instead (check new
// goldens by eye before a commit).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/picture/png_file.h"
#include "tests/support/source_path.h"

namespace tvxtest {

inline constexpr int kGoldenChannelTolerance = 3;
inline constexpr double kGoldenFailShare = 0.005;

// Pixels as 0xAARRGGBB, row after row from the top.
struct IMAGE {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    IMAGE() = default;
    IMAGE(int32_t w, int32_t h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    uint32_t& At(int32_t x, int32_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Whether every channel of the two pixels is within the tolerance.
inline bool GoldenPixelMatches(uint32_t got, uint32_t golden)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((got >> shift) & 0xFF), b = int((golden >> shift) & 0xFF);
        if (std::abs(a - b) > kGoldenChannelTolerance)
            return false;
    }
    return true;
}

struct GOLDEN_COMPARISON {
    bool sameSize = false;
    int64_t failing = 0;   // pixels out of tolerance
    bool Matches(const IMAGE& image) const
    {
        return sameSize && double(failing) <= kGoldenFailShare * double(image.pixels.size());
    }
};

// A part of an image left out of the comparison: x in [x0, x1), y in
// [y0, y1) (empty by default).
struct GOLDEN_SKIP {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Contains(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

inline GOLDEN_COMPARISON CompareWithGolden(const IMAGE& got, const IMAGE& golden, const GOLDEN_SKIP& skip = {})
{
    GOLDEN_COMPARISON result;
    result.sameSize = got.width == golden.width && got.height == golden.height;
    if (!result.sameSize)
        return result;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        const int32_t x = int32_t(i % size_t(got.width)), y = int32_t(i / size_t(got.width));
        result.failing += skip.Contains(x, y) || GoldenPixelMatches(got.pixels[i], golden.pixels[i]) ? 0 : 1;
    }
    return result;
}

// The image as an "ARGB8888" PNG; false when it cannot be written.
inline bool WriteImagePng(const std::filesystem::path& path, const IMAGE& image)
{
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(0, image.width, image.height);
    if (!picture)
        return false;
    uint8_t* bytes = picture->images[0];
    for (size_t i = 0; i < image.pixels.size(); ++i)
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + size_t(b)] = uint8_t(image.pixels[i] >> (8 * b));
    const bool written = pctWritePng(path.string().c_str(), picture) != 0;
    pctPICTURE::Delete(picture);
    return written;
}

// A PNG as pixels; false when it cannot be read.
inline bool ReadImagePng(const std::filesystem::path& path, IMAGE& image)
{
    pctPICTURE* picture = pctReadPng(path.string().c_str());
    if (!picture)
        return false;
    image = IMAGE(picture->width, picture->height);
    for (int32_t y = 0; y < picture->height; ++y)
        for (int32_t x = 0; x < picture->width; ++x) {
            pctCOLOR colour = {};
            pctPICTURE::GetPixel(picture, x, y, 0, colour);
            image.At(x, y) = uint32_t(colour.a) << 24 | uint32_t(colour.r) << 16 | uint32_t(colour.g) << 8 | colour.b;
        }
    pctPICTURE::Delete(picture);
    return true;
}

// Matching pixels of the golden at a quarter of their brightness, the others
// in magenta.
inline IMAGE GoldenDifference(const IMAGE& got, const IMAGE& golden)
{
    IMAGE difference(got.width, got.height);
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        const bool inside = i < golden.pixels.size();
        if (inside && GoldenPixelMatches(got.pixels[i], golden.pixels[i]))
            difference.pixels[i] = 0xFF000000u | ((golden.pixels[i] >> 2) & 0x003F3F3Fu);
        else
            difference.pixels[i] = 0xFFFF00FFu;
    }
    return difference;
}

// The image against FOLDER/NAME.png outside `skip` (TVX_UPDATE_GOLDEN=1:
// writes it).
inline testing::AssertionResult MatchesGoldenIn(const std::filesystem::path& folder, const std::string& name,
                                                const IMAGE& image, const GOLDEN_SKIP& skip = {})
{
    const std::filesystem::path goldenPath = folder / (name + ".png");
    const char* update = std::getenv("TVX_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        if (!WriteImagePng(goldenPath, image))
            return testing::AssertionFailure() << "cannot write the golden " << goldenPath;
        return testing::AssertionSuccess() << "golden written: " << goldenPath;
    }
    IMAGE golden;
    const bool read = ReadImagePng(goldenPath, golden);
    const GOLDEN_COMPARISON comparison = read ? CompareWithGolden(image, golden, skip) : GOLDEN_COMPARISON();
    if (read && comparison.Matches(image))
        return testing::AssertionSuccess();
    const std::filesystem::path out = std::filesystem::absolute("golden_out");
    std::filesystem::create_directories(out);
    const std::filesystem::path gotPath = out / (name + ".got.png");
    const std::filesystem::path differencePath = out / (name + ".diff.png");
    WriteImagePng(gotPath, image);
    testing::AssertionResult failure = testing::AssertionFailure();
    if (!read)
        failure << "no golden " << goldenPath << " (TVX_UPDATE_GOLDEN=1 writes it)";
    else if (!comparison.sameSize)
        failure << name << ": " << image.width << " x " << image.height << ", the golden " << golden.width << " x "
                << golden.height;
    else {
        WriteImagePng(differencePath, GoldenDifference(image, golden));
        failure << name << ": " << comparison.failing << " of " << image.pixels.size()
                << " pixels differ from the golden by more than " << kGoldenChannelTolerance << "; difference image "
                << differencePath;
    }
    return failure << "; image got " << gotPath;
}

// The image against the golden tests/data/golden/NAME.png.
inline testing::AssertionResult MatchesGolden(const std::string& name, const IMAGE& image, const GOLDEN_SKIP& skip = {})
{
    return MatchesGoldenIn(SourcePath("tests/data/golden"), name, image, skip);
}

}   // namespace tvxtest
