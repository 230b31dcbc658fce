// The test level "materials" (written by apps/demogen): nine panels, one
// for each kind of level material, drawn by the game program itself on the
// OpenGL device (headless on llvmpipe) and written by -screenshot.
//
// The run gets a folder of its own: the program, the build's data folders
// (their parameter scripts copied, with the level's first script and the
// panels' material records of tests/data/level_materials over them), the
// build's archive and shader sources, and a home folder asking for
// 1280 x 720. Each panel must draw where it stands: not black, and (but the
// screen distortion, which bends what lies behind it) not the sky; no
// shader or material record may fail on the way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/picture/pct_file_pic_bmp.h"
#include "engine/picture/pct_picture.h"
#include "tests/support/game_home.h"
#include "tests/support/golden_image.h"
#include "tests/support/run_program.h"
#include "tests/support/source_path.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kPanelsWidth = 1280, kPanelsHeight = 720;

// A panel of the level: its material's kind and its centre in the shot.
struct PANEL {
    const char* kind;
    int32_t x, y;
};

// Along +x the panels go from the picture's right to its left; the lower
// row first (demogen's order).
constexpr PANEL kPanels[] = {
    {"glt", 1146, 460},  {"glt_tess", 894, 460},  {"terrain", 640, 460},  {"tree", 388, 460},    {"water", 134, 460},
    {"lava", 1146, 260}, {"lava_flow", 894, 260}, {"hologram", 640, 260}, {"distort", 388, 260},
};

struct RGB {
    double r = 0, g = 0, b = 0;
};

// The mean colour of the 120 x 80 box around (x, y).
RGB MeanColour(const tvxtest::IMAGE& image, int32_t x, int32_t y)
{
    RGB sum;
    int32_t count = 0;
    for (int32_t j = y - 40; j < y + 40; ++j)
        for (int32_t i = x - 60; i < x + 60; ++i, ++count) {
            const uint32_t p = image.At(i, j);
            sum.r += double(p >> 16 & 0xFF), sum.g += double(p >> 8 & 0xFF), sum.b += double(p & 0xFF);
        }
    return {sum.r / count, sum.g / count, sum.b / count};
}

class LevelMaterials : public testing::Test {
protected:
    // One run of the game for every test of the suite.
    static void SetUpTestSuite()
    {
        const fs::path program(TVX_TORVEXION);
        const fs::path built = program.parent_path().parent_path();
        gPanelsRoot = fs::path(testing::TempDir()) / ("level_materials_" + std::to_string(getpid()));
        fs::remove_all(gPanelsRoot);
        fs::create_directories(gPanelsRoot / "bin");
        // The program's own folder decides where it looks for its data: a
        // link to it would look beside the build's copy.
        std::error_code linked;
        fs::create_hard_link(program, gPanelsRoot / "bin" / "torvexion", linked);
        if (linked)
            fs::copy_file(program, gPanelsRoot / "bin" / "torvexion");
        fs::copy(built / "PREBUILD", gPanelsRoot / "PREBUILD", fs::copy_options::recursive);
        for (const fs::directory_entry& file :
             fs::directory_iterator(tvxtest::SourcePath("tests/data/level_materials")))
            fs::copy_file(file.path(), gPanelsRoot / "PREBUILD" / "PS" / file.path().filename(),
                          fs::copy_options::overwrite_existing);
        fs::create_directory_symlink(built / "preload", gPanelsRoot / "preload");
        fs::create_directory_symlink(built / "SHADERS_2", gPanelsRoot / "SHADERS_2");

        const fs::path shot = gPanelsRoot / "shot.bmp";
        gLog = gPanelsRoot / "run.log";
        gExit = tvxtest::RunProgram((gPanelsRoot / "bin" / "torvexion").string(), {"-screenshot", shot.string()}, gLog,
                                    tvxtest::GameHomeEnvironment(gPanelsRoot, kPanelsWidth, kPanelsHeight));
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
        gLogText = tvxtest::ReadTextFile(gLog);
        // A run that failed keeps its folder (its log names it).
        if (gExit == 0)
            fs::remove_all(gPanelsRoot);
    }

    void SetUp() override
    {
        ASSERT_EQ(gExit, 0) << gLog << ":\n" << gLogText;
        ASSERT_EQ(gShot.width, kPanelsWidth);
        ASSERT_EQ(gShot.height, kPanelsHeight);
    }

    static inline fs::path gPanelsRoot;
    static inline int gExit = -1;
    static inline fs::path gLog;
    static inline std::string gLogText;
    static inline tvxtest::IMAGE gShot;
};

TEST_F(LevelMaterials, TheLevelLoadsAndNoShaderOrMaterialRecordFails)
{
    EXPECT_NE(gLogText.find("level \"materials\" loaded"), std::string::npos) << gLogText;
    EXPECT_EQ(gLogText.find("shader "), std::string::npos) << gLogText;
    EXPECT_EQ(gLogText.find("material record "), std::string::npos) << gLogText;
}

TEST_F(LevelMaterials, EveryPanelDrawsWhereItStands)
{
    // The sky above the panels, between the rows' ends.
    const RGB sky = MeanColour(gShot, 640, 80);
    for (const PANEL& panel : kPanels) {
        const RGB c = MeanColour(gShot, panel.x, panel.y);
        EXPECT_GT((c.r + c.g + c.b) / 3.0, 20.0) << panel.kind << " is black: " << c.r << " " << c.g << " " << c.b;
        if (std::string(panel.kind) == "distort")
            continue;
        const double fromSky = std::abs(c.r - sky.r) + std::abs(c.g - sky.g) + std::abs(c.b - sky.b);
        EXPECT_GT(fromSky, 30.0) << panel.kind << " shows the sky: " << c.r << " " << c.g << " " << c.b;
    }
}

}   // namespace
