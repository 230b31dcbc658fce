// The demo level's first presented frame, drawn by the game program itself
// on the OpenGL device (headless on llvmpipe) and written by -screenshot.
//
// The run gets a home folder of its own whose configuration asks for
// 1280 x 720 and skips the first-run detection, so the picture's size does
// not depend on the machine. The shot must show the level (the lit floor
// over a good part of it, no colour covering nearly all of it) and match its
// golden at a quarter of its size (each golden pixel the mean of 4 x 4 shot
// pixels).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "engine/picture/pct_file_pic_bmp.h"
#include "engine/picture/pct_picture.h"
#include "tests/support/game_home.h"
#include "tests/support/golden_image.h"
#include "tests/support/run_program.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720, kScale = 4;

class DemoFrame : public testing::Test {
protected:
    // One run of the game for every test of the suite.
    static void SetUpTestSuite()
    {
        // A folder of this process's own: ctest may run the program's three
        // estimate runs side by side.
        const std::filesystem::path root =
            std::filesystem::path(testing::TempDir()) / ("demo_frame_" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        const std::vector<std::string> environment = tvxtest::GameHomeEnvironment(root, kWidth, kHeight);
        const std::filesystem::path shot = root / "shot.bmp";
        gLog = root / "run.log";
        gExit = tvxtest::RunProgram(TVX_TORVEXION, {"-screenshot", shot.string()}, gLog, environment);
        gShot = tvxtest::IMAGE();
        if (pctPICTURE* picture = pctLoadBmp(shot.c_str())) {
            gShot = tvxtest::IMAGE(picture->width, picture->height);
            for (int32_t y = 0; y < picture->height; ++y)
                for (int32_t x = 0; x < picture->width; ++x) {
                    pctCOLOR c = {};
                    pctPICTURE::GetPixel(picture, x, y, 0, c);
                    gShot.At(x, y) = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
                }
            pctPICTURE::Delete(picture);
        }
        if (gExit == 0)
            std::filesystem::remove_all(root);
    }

    void SetUp() override
    {
        ASSERT_EQ(gExit, 0) << tvxtest::ReadTextFile(gLog);
        ASSERT_EQ(gShot.width, kWidth);
        ASSERT_EQ(gShot.height, kHeight);
    }

    static inline int gExit = -1;
    static inline std::filesystem::path gLog;
    static inline tvxtest::IMAGE gShot;
};

// Not blank: the lit floor covers a good part of the picture and no colour
// covers nearly all of it.
TEST_F(DemoFrame, ScreenshotShowsTheLevel)
{
    std::unordered_map<uint32_t, size_t> counts;
    for (uint32_t pixel : gShot.pixels)
        ++counts[pixel];
    size_t largest = 0, lit = 0;
    for (const auto& [colour, count] : counts) {
        largest = std::max(largest, count);
        if ((colour & 0xFFFFFFu) != 0)
            lit += count;
    }
    const double total = double(gShot.pixels.size());
    EXPECT_GE(counts.size(), 8u) << "distinct colours";
    EXPECT_LT(double(largest) / total, 0.9) << "share of the commonest colour";
    EXPECT_GT(double(lit) / total, 0.2) << "share of pixels that are not black";
}

TEST_F(DemoFrame, FirstFrameMatchesItsGolden)
{
    tvxtest::IMAGE small(kWidth / kScale, kHeight / kScale);
    for (int32_t y = 0; y < small.height; ++y)
        for (int32_t x = 0; x < small.width; ++x) {
            uint32_t sum[3] = {};
            for (int32_t dy = 0; dy < kScale; ++dy)
                for (int32_t dx = 0; dx < kScale; ++dx) {
                    const uint32_t p = gShot.At(x * kScale + dx, y * kScale + dy);
                    sum[0] += p >> 16 & 0xFF, sum[1] += p >> 8 & 0xFF, sum[2] += p & 0xFF;
                }
            constexpr uint32_t n = kScale * kScale;
            small.At(x, y) =
                0xFF000000u | (sum[0] + n / 2) / n << 16 | (sum[1] + n / 2) / n << 8 | (sum[2] + n / 2) / n;
        }
    EXPECT_TRUE(tvxtest::MatchesGolden("demo_first_frame", small));
}

}   // namespace
