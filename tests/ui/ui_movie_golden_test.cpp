// A movie drawn by `uitool render` through the OpenGL device (headless on
// llvmpipe) against its golden: a rectangle, an image (the folder's
// texture "icon"), a half-transparent rectangle, a line of DejaVu Sans and
// a rectangle masked through the stencil to the mask's rectangle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "engine/picture/pct_file_pic_bmp.h"
#include "engine/picture/pct_picture.h"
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

TEST(UiMovieGolden, RectanglesImageTextAndMaskMatchTheGolden)
{
    const std::filesystem::path root =
        std::filesystem::path(testing::TempDir()) / ("ui_movie_golden_" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::filesystem::path shot = root / "movie.bmp";
    const std::filesystem::path log = root / "run.log";
    const std::string fixture = tvxtest::SourcePath("tests/data/ui/uitool/render").string();
    // This program runs on the null device; the tool draws on llvmpipe,
    // headless, whatever the machine has.
    const std::vector<std::string> environment = {"TVX_VIDEO=",
                                                  "DISPLAY=",
                                                  "WAYLAND_DISPLAY=",
                                                  "LIBGL_ALWAYS_SOFTWARE=1",
                                                  "GALLIUM_DRIVER=llvmpipe",
                                                  "XDG_CACHE_HOME=" + (root / "cache").string()};
    const int exit = tvxtest::RunProgram(
        TVX_UITOOL, {"render", fixture, "movie", shot.string(), "-size", "1280", "720"}, log, environment);
    const std::string output = tvxtest::ReadTextFile(log);
    ASSERT_EQ(exit, 0) << output;
    // Six batches: the panel, the image, the veil, the text (thirteen glyphs:
    // the space has no ink), the mask and the masked rectangle.
    EXPECT_TRUE(std::regex_search(
        output, std::regex("uitool: movie: 6 batches, 6 draw calls, 13 glyphs -> " + shot.string() + "\n")))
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

}   // namespace
