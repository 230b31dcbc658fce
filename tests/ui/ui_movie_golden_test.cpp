// Movies drawn by `uitool render` through the OpenGL device (headless on
// llvmpipe): one against its golden, a rectangle, an image (the folder's
// texture "icon"), a half-transparent rectangle, a line of DejaVu Sans and
// a rectangle masked through the stencil to the mask's rectangle; and a
// video panel whose picture is the frame of the video due after the frames
// played.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/picture/pct_file_pic_bmp.h"
#include "engine/picture/pct_picture.h"
#include "tests/movie/movie_maker.h"
#include "tests/support/golden_image.h"
#include "tests/support/run_program.h"
#include "tests/support/source_path.h"

namespace {

// The BMP's pixels; an empty image when it cannot be read.
tvxtest::IMAGE ReadBmp(const std::filesystem::path& path)
{
    tvxtest::IMAGE image;
    pctPICTURE* picture = pctLoadBmp(path.c_str());
    if (!picture)
        return image;
    image = tvxtest::IMAGE(picture->width, picture->height);
    for (int32_t y = 0; y < picture->height; ++y)
        for (int32_t x = 0; x < picture->width; ++x) {
            pctCOLOR c = {};
            pctPICTURE::GetPixel(picture, x, y, 0, c);
            image.At(x, y) = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        }
    pctPICTURE::Delete(picture);
    return image;
}

// This program runs on the null device; the tool draws on llvmpipe,
// headless, whatever the machine has.
std::vector<std::string> UitoolGlEnvironment(const std::filesystem::path& root)
{
    return {"TVX_VIDEO=",
            "DISPLAY=",
            "WAYLAND_DISPLAY=",
            "LIBGL_ALWAYS_SOFTWARE=1",
            "GALLIUM_DRIVER=llvmpipe",
            "XDG_CACHE_HOME=" + (root / "cache").string()};
}

TEST(UiMovieGolden, RectanglesImageTextAndMaskMatchTheGolden)
{
    const std::filesystem::path root =
        std::filesystem::path(testing::TempDir()) / ("ui_movie_golden_" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::filesystem::path shot = root / "movie.bmp";
    const std::filesystem::path log = root / "run.log";
    const std::string fixture = tvxtest::SourcePath("tests/data/ui/uitool/render").string();
    const int exit =
        tvxtest::RunProgram(TVX_UITOOL, {"render", fixture, "movie", shot.string(), "-size", "1280", "720"}, log,
                            UitoolGlEnvironment(root));
    const std::string output = tvxtest::ReadTextFile(log);
    ASSERT_EQ(exit, 0) << output;
    // Six batches: the panel, the image, the veil, the text (thirteen glyphs:
    // the space has no ink), the mask and the masked rectangle.
    EXPECT_NE(output.find("uitool: movie: 6 batches, 6 draw calls, 13 glyphs -> " + shot.string() + "\n"),
              std::string::npos)
        << output;

    const tvxtest::IMAGE image = ReadBmp(shot);
    ASSERT_EQ(image.width, 1280);
    ASSERT_EQ(image.height, 720);
    // The mask keeps the red rectangle to the hole: red inside, black around.
    struct PROBE {
        int32_t x, y;
        uint32_t colour;
    } probes[] = {
        {100, 100, 0xFF3060C0u},   // the panel
        {380, 60, 0xFFFFFF00u},    // the icon's top left quarter, yellow
        {470, 150, 0xFFFFFFFFu},   // its bottom right quarter, white
        {700, 120, 0xFF000080u},   // half-transparent blue over black: half blue
        {614, 550, 0xFFFF9020u},   // the stem of the text's "T", in the text's colour
        {608, 550, 0xFF000000u},   // beside it, under the T's bar: no ink
        {180, 320, 0xFFE03020u},   // the masked rectangle inside the hole
        {40, 320, 0xFF000000u},    // the rectangle left of the hole: masked away
        {500, 450, 0xFF000000u},   // and below it
    };
    for (const PROBE& p : probes)
        EXPECT_TRUE(tvxtest::GoldenPixelMatches(image.At(p.x, p.y), p.colour))
            << p.x << "," << p.y << ": " << std::hex << image.At(p.x, p.y);
    EXPECT_TRUE(tvxtest::MatchesGolden("ui_movie", image));
    if (!HasFailure())
        std::filesystem::remove_all(root);
}

// The colour the UI shader shows for a video pixel (video range, BT.601).
uint32_t VideoRgb(int32_t y, int32_t u, int32_t v)
{
    const double l = 1.164 * (y / 255.0 - 0.0625), cu = (u - 128) / 255.0, cv = (v - 128) / 255.0;
    const auto channel = [](double c) { return uint32_t(std::lround(std::clamp(c, 0.0, 1.0) * 255.0)); };
    return 0xFF000000u | channel(l + 1.596 * cv) << 16 | channel(l - 0.391 * cu - 0.813 * cv) << 8 |
           channel(l + 2.018 * cu);
}

// feed.gfx's panel at (100, 100), 160 x 90, plays a test movie of that size
// at 25 frames a second: the first frame played shows the movie's first
// picture; the 16th, 0.5 s later at the stage's 30 frames a second, its
// 13th (12.5 frame times in). Each probe within the movie's coding and the
// shader's rounding of the picture's colour.
TEST(UiMovieVideo, ThePanelShowsTheVideoFrameDueAfterTheFramesPlayed)
{
    const std::filesystem::path root =
        std::filesystem::path(testing::TempDir()) / ("ui_movie_video_" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::filesystem::path folder = root / "movies";
    std::filesystem::create_directories(folder / "video");
    const std::filesystem::path fixture = tvxtest::SourcePath("tests/data/ui/uitool/render");
    for (const char* file : {"feed.gfx", "feed.uif"})
        std::filesystem::copy_file(fixture / file, folder / file);
    ASSERT_TRUE(tvxtest::MakeTestMovie((folder / "video/hud_feed.usm").string(), 160, 90, 30));

    const struct {
        int frames;   // played
        int shown;    // the movie's frame on the screen
    } cases[] = {{1, 0}, {16, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE("-frames " + std::to_string(c.frames));
        const std::filesystem::path shot = root / ("feed_" + std::to_string(c.frames) + ".bmp");
        const std::filesystem::path log = root / ("feed_" + std::to_string(c.frames) + ".log");
        const int exit = tvxtest::RunProgram(
            TVX_UITOOL, {"render", folder.string(), "feed", shot.string(), "-frames", std::to_string(c.frames)}, log,
            UitoolGlEnvironment(root));
        const std::string output = tvxtest::ReadTextFile(log);
        ASSERT_EQ(exit, 0) << output;
        // The frame is one bitmap, drawn as a glyph is.
        EXPECT_NE(output.find("uitool: feed: 1 batches, 1 draw calls, 1 glyphs -> " + shot.string() + "\n"),
                  std::string::npos)
            << output;
        const tvxtest::IMAGE image = ReadBmp(shot);
        ASSERT_EQ(image.width, 1280);
        for (const auto& [x, y] : {std::pair{10, 10}, {80, 45}, {150, 80}}) {
            const uint32_t want = VideoRgb(tvxtest::MovieY(x, y, c.shown), tvxtest::kMovieU, tvxtest::kMovieV);
            const uint32_t got = image.At(100 + x, 100 + y);
            for (int shift = 0; shift < 24; shift += 8)
                EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), 6)
                    << x << "," << y << std::hex << ": got " << got << ", want " << want;
        }
        // Outside the panel: the black the picture is cleared to.
        EXPECT_EQ(image.At(99, 150) & 0xFFFFFFu, 0u);
        EXPECT_EQ(image.At(261, 150) & 0xFFFFFFu, 0u);
    }
    if (!HasFailure())
        std::filesystem::remove_all(root);
}

}   // namespace
