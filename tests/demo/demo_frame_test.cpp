// The demo level's first presented frame, drawn by the game program itself
// on the OpenGL device (headless on llvmpipe) and written by -screenshot.
//
// The run gets a home folder of its own whose configuration asks for
// 1280 x 720 with shadows and skips the first-run detection, so the
// picture's size does not depend on the machine. The shot must show the level (the lit floor
// over a good part of it, no colour covering nearly all of it) and match its
// golden at a quarter of its size (each golden pixel the mean of 4 x 4 shot
// pixels). A run at 1024 x 768 shows the 16:9 picture between equal bars.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "apps/demogen/demo_video.h"
#include "engine/picture/pct_file_pic_bmp.h"
#include "engine/picture/pct_picture.h"
#include "tests/support/game_home.h"
#include "tests/support/golden_image.h"
#include "tests/support/run_program.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720, kScale = 4;

// One run of the game at width x height with -screenshot: its exit code,
// its log and the shot (empty when none was written).
struct DEMO_RUN {
    int exit = -1;
    std::filesystem::path log;
    tvxtest::IMAGE shot;
};

DEMO_RUN RunDemo(int32_t width, int32_t height)
{
    // A folder of this process's own: ctest may run the program's three
    // estimate runs side by side.
    const std::filesystem::path root = std::filesystem::path(testing::TempDir()) /
                                       ("demo_frame_" + std::to_string(width) + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    // Shadows as the first run's detection sets them on this device.
    // Every frame 1/32 s of game time whatever the machine's load, so that
    // the physics of the frames before the shot (the crate and the chain
    // settling) is the same in every run.
    std::vector<std::string> environment =
        tvxtest::GameHomeEnvironment(root, width, height, "  VIDEO_ShadowMapQual = 3\n  VIDEO_ShadowMapRes = 1\n");
    environment.push_back("TVX_FRAME_STEP=0.03125");
    const std::filesystem::path shot = root / "shot.bmp";
    DEMO_RUN run;
    run.log = root / "run.log";
    run.exit = tvxtest::RunProgram(TVX_TORVEXION, {"-screenshot", shot.string()}, run.log, environment);
    if (pctPICTURE* picture = pctLoadBmp(shot.c_str())) {
        run.shot = tvxtest::IMAGE(picture->width, picture->height);
        for (int32_t y = 0; y < picture->height; ++y)
            for (int32_t x = 0; x < picture->width; ++x) {
                pctCOLOR c = {};
                pctPICTURE::GetPixel(picture, x, y, 0, c);
                run.shot.At(x, y) = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            }
        pctPICTURE::Delete(picture);
    }
    if (run.exit == 0)
        std::filesystem::remove_all(root);
    return run;
}

class DemoFrame : public testing::Test {
protected:
    // One run of the game for every test of the suite.
    static void SetUpTestSuite()
    {
        DEMO_RUN run = RunDemo(kWidth, kHeight);
        gExit = run.exit;
        gLog = run.log;
        gShot = std::move(run.shot);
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

// The mean of the red, green and blue channels over the pixels of a box
// (x0 <= x < x1, y0 <= y < y1).
double MeanBrightness(const tvxtest::IMAGE& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    double sum = 0.0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t p = image.At(x, y);
            sum += double((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0;
        }
    return sum / double((x1 - x0) * (y1 - y0));
}

// The lamp "demo_lamp" stands above and beside the crate, on the left of
// the picture: it reaches the crate's top face but not the face turned to
// the camera, and the floor on its side but not the floor's far right
// edge. Under ambient light alone both faces have one brightness and the
// floor differs by the texture only. The boxes lie well inside each area
// (the crate's front spans x 178-316, y 431-561; its top rows 423-429
// around x 270), and the margins stand far above llvmpipe's rounding.
TEST_F(DemoFrame, TheLampLightsTheCrateTopAndTheFloorOnItsSide)
{
    const double top = MeanBrightness(gShot, 240, 424, 310, 429);
    const double front = MeanBrightness(gShot, 190, 445, 300, 555);
    EXPECT_GT(top, front + 12.0) << "crate top " << top << ", front " << front;
    const double lampSide = MeanBrightness(gShot, 20, 470, 120, 520);
    const double farEdge = MeanBrightness(gShot, 1000, 455, 1060, 470);
    EXPECT_GT(lampSide, farEdge + 20.0) << "floor on the lamp's side " << lampSide << ", far edge " << farEdge;
    // Nearer the camera the lamp's side is still the brighter one.
    const double nearLeft = MeanBrightness(gShot, 20, 650, 120, 710);
    const double nearRight = MeanBrightness(gShot, 1150, 650, 1270, 710);
    EXPECT_GT(nearLeft, nearRight + 8.0) << "near floor left " << nearLeft << ", right " << nearRight;
}

// The lamp's shadow map: the crate's shadow falls on the floor away from
// the lamp (to the crate's right and towards the camera), darker than the
// floor beside it on either side along the same rows, lit by the lamp.
TEST_F(DemoFrame, TheCrateCastsTheLampsShadowOnTheFloor)
{
    const double shadow = MeanBrightness(gShot, 230, 574, 390, 588);
    const double left = MeanBrightness(gShot, 90, 574, 170, 588);
    const double right = MeanBrightness(gShot, 450, 574, 500, 588);
    EXPECT_LT(shadow + 10.0, left) << "shadow " << shadow << ", floor on its left " << left;
    EXPECT_LT(shadow + 10.0, right) << "shadow " << shadow << ", floor on its right " << right;
}

// The crate's fire (data/demo/demo_fire.sfx): its flames rise from the
// crate's top (rows 423-429) and show bright warm pixels above it, red at
// least 200 and at least 80 over blue, which nothing else in the picture
// reaches (the floor's browns, the sky behind the crate: red about 125,
// bluer than red). The flames' first frame covers thousands of such
// pixels above the crate; a few hundred is far beyond a stray pixel.
TEST_F(DemoFrame, TheCratesFireBurnsAboveTheCrate)
{
    const auto warm = [](uint32_t p) {
        const int32_t red = int32_t(p >> 16 & 0xFF), blue = int32_t(p & 0xFF);
        return red >= 200 && red - blue >= 80;
    };
    int32_t above = 0, elsewhere = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (warm(gShot.At(x, y)))
                ++(x >= 150 && x < 350 && y >= 250 && y < 430 ? above : elsewhere);
    EXPECT_GE(above, 300) << "warm pixels above the crate";
    EXPECT_EQ(elsewhere, 0) << "warm pixels away from the fire";
}

// The mean red, green and blue of a box (x0 <= x < x1, y0 <= y < y1).
std::array<double, 3> MeanColour(const tvxtest::IMAGE& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    std::array<double, 3> sum = {};
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t p = image.At(x, y);
            sum[0] += double(p >> 16 & 0xFF), sum[1] += double(p >> 8 & 0xFF), sum[2] += double(p & 0xFF);
        }
    const double n = double((x1 - x0) * (y1 - y0));
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

// The fire's two emitters (data/demo/demo_fire.sfx), drawn sorted from the
// farthest: just above the crate's top (rows 423-429) the flames make the
// box warm, red over green over blue and brighter than the floor beside
// the crate; above them the smoke makes the horizon behind it lighter than
// the horizon beside it.
TEST_F(DemoFrame, TheFireAndSmokeRiseAboveTheCrate)
{
    const std::array<double, 3> flames = MeanColour(gShot, 235, 390, 285, 420);
    const std::array<double, 3> floor = MeanColour(gShot, 330, 440, 380, 470);
    EXPECT_GT(flames[0], flames[1] + 10.0) << "red over green above the crate";
    EXPECT_GT(flames[1], flames[2]) << "green over blue above the crate";
    const auto brightness = [](const std::array<double, 3>& c) { return (c[0] + c[1] + c[2]) / 3.0; };
    EXPECT_GT(brightness(flames), brightness(floor) + 5.0) << "the flames against the floor beside the crate";
    const std::array<double, 3> smoke = MeanColour(gShot, 225, 340, 265, 380);
    const std::array<double, 3> horizon = MeanColour(gShot, 400, 340, 440, 380);
    EXPECT_GT(brightness(smoke), brightness(horizon) + 5.0) << "the smoke against the horizon beside it";
}

// The level's haze (demogen's global fog, of the sky's colour): the floor's
// far edge is drawn nearer the fog's blue than the floor near the camera,
// though the floor is the same texture there (without fog the far edge is
// the less blue of the two).
TEST_F(DemoFrame, TheHazeTintsTheFarFloorTowardsTheFogColour)
{
    const auto blueOverRed = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        double red = 0.0, blue = 0.0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                red += double(gShot.At(x, y) >> 16 & 0xFF);
                blue += double(gShot.At(x, y) & 0xFF);
            }
        return blue / red;
    };
    const double far = blueOverRed(1000, 455, 1060, 470);
    const double near = blueOverRed(600, 690, 700, 715);
    EXPECT_GT(far, near + 0.05) << "blue over red: far edge " << far << ", near floor " << near;
}

// Above the floor the sky dome is drawn (data/demo/sky_data.ps under the
// preset "demo_clear"): no longer one flat colour, it grades from the
// zenith down to the horizon, bluer than it is red at the top, each band
// of rows brighter and a smaller share of it blue than the one above it
// (the light of the longer paths through the air near the horizon).
TEST_F(DemoFrame, TheSkyGradesFromTheZenithToTheHorizon)
{
    constexpr int32_t x0 = 400, x1 = 1200, bandHeight = 40;
    constexpr int32_t bands[] = {20, 100, 180, 260};
    double previous[3] = {};
    for (int32_t b = 0; b < int32_t(std::size(bands)); ++b) {
        double mean[3] = {};
        for (int32_t y = bands[b]; y < bands[b] + bandHeight; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const uint32_t p = gShot.At(x, y);
                mean[0] += double(p >> 16 & 0xFF), mean[1] += double(p >> 8 & 0xFF), mean[2] += double(p & 0xFF);
            }
        for (double& m : mean)
            m /= double((x1 - x0) * bandHeight);
        SCOPED_TRACE(testing::Message() << "rows from " << bands[b] << ": " << mean[0] << " " << mean[1] << " "
                                        << mean[2]);
        const double sum = mean[0] + mean[1] + mean[2];
        if (b == 0)
            EXPECT_GT(mean[2], mean[0] + 5.0) << "bluer than red at the top";
        else {
            const double before = previous[0] + previous[1] + previous[2];
            EXPECT_GT(sum, before + 5.0) << "brighter towards the horizon";
            EXPECT_LT(mean[2] / sum, previous[2] / before - 0.005) << "less of it blue towards the horizon";
        }
        std::copy(mean, mean + 3, previous);
    }
}

// How many samples of a brightness profile across one edge lie strictly
// inside the band from 10 % to 90 % of the way between the plateaus on its
// two sides (the mean of its first and of its last three samples).
int32_t EdgeSpread(const std::vector<double>& profile)
{
    const size_t n = profile.size();
    const double a = (profile[0] + profile[1] + profile[2]) / 3.0;
    const double b = (profile[n - 1] + profile[n - 2] + profile[n - 3]) / 3.0;
    const double low = std::min(a, b) + 0.1 * std::abs(b - a), high = std::max(a, b) - 0.1 * std::abs(b - a);
    int32_t inside = 0;
    for (double v : profile)
        inside += v > low && v < high ? 1 : 0;
    return inside;
}

// The effect actor's depth of field (data/demo/effect.cls, main.ssl's
// SetupDOF: near -100, focus 6, far 30): the crate, in focus, keeps its
// left edge sharp (the columns 145-171 across it, each the mean of rows
// 470-539), while the far horizon where the floor meets the sky (rows
// 430-474, each the mean of columns 880-1019) is spread over more rows.
TEST_F(DemoFrame, TheDepthOfFieldBlursTheFarHorizon)
{
    std::vector<double> crate, horizon;
    for (int32_t x = 145; x < 172; ++x)
        crate.push_back(MeanBrightness(gShot, x, 470, x + 1, 540));
    for (int32_t y = 430; y < 475; ++y)
        horizon.push_back(MeanBrightness(gShot, 880, y, 1020, y + 1));
    const int32_t crateSpread = EdgeSpread(crate), horizonSpread = EdgeSpread(horizon);
    EXPECT_LE(crateSpread, 2) << "the crate's edge is in focus";
    // The haze alone spreads the horizon over about 4 rows, the depth of
    // field over about 9.
    EXPECT_GE(horizonSpread, crateSpread + 6) << "crate " << crateSpread << ", horizon " << horizonSpread;
}

// The HUD movie (data/demo/hud.gfx, its stage the shot's size) draws its
// three text fields in white over the level. Each field's rectangle holds
// the bright pixels of its text, left-aligned at the field's left edge, as
// high as the capitals and digits of DejaVu Sans at the field's size (0.73
// of it) and as wide as the text's ink; the stretch around the rectangle
// (outside the other fields) has none. Bright: every channel at least 200,
// which neither the sky (red about 125) nor the floor (blue under 150)
// reaches.
TEST_F(DemoFrame, TheHudDrawsItsTitleAmmunitionAndHealthInTheirFields)
{
    struct FIELD {
        const char* name;
        int32_t x, y, w, h;   // the field's rectangle in hud.gfx
        int32_t size;         // its font size
        int32_t inkWidth;     // its text's ink, "TORVEXION DEMO", "0", "100"
    };
    const FIELD fields[] = {
        {"title", 40, 40, 400, 48, 32, 293},
        {"ammo", 40, 620, 200, 40, 28, 14},
        {"health", 40, 660, 200, 40, 28, 49},
    };
    const auto inField = [](const FIELD& f, int32_t x, int32_t y) {
        return x >= f.x && x < f.x + f.w && y >= f.y && y < f.y + f.h;
    };
    const auto bright = [](uint32_t p) {
        return (p >> 16 & 0xFF) >= 200 && (p >> 8 & 0xFF) >= 200 && (p & 0xFF) >= 200;
    };
    constexpr int32_t margin = 12;
    for (const FIELD& f : fields) {
        SCOPED_TRACE(f.name);
        int32_t inside = 0, outside = 0, x0 = kWidth, x1 = -1, y0 = kHeight, y1 = -1;
        for (int32_t y = std::max(0, f.y - margin); y < std::min(kHeight, f.y + f.h + margin); ++y)
            for (int32_t x = std::max(0, f.x - margin); x < f.x + f.w + margin; ++x) {
                if (!bright(gShot.At(x, y)))
                    continue;
                if (inField(f, x, y)) {
                    ++inside;
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                } else if (std::none_of(std::begin(fields), std::end(fields),
                                        [&](const FIELD& g) { return inField(g, x, y); })) {
                    ++outside;
                }
            }
        ASSERT_GT(inside, 0) << "no bright pixel in the field";
        EXPECT_EQ(outside, 0) << "bright pixels around the field";
        EXPECT_NEAR(double(x0 - f.x), 2.0, 3.0) << "the ink's left edge";
        EXPECT_NEAR(double(y1 - y0 + 1), 0.73 * f.size, 2.0) << "the ink's height";
        EXPECT_NEAR(double(x1 - x0 + 1), double(f.inkWidth), 4.0) << "the ink's width";
    }
}

// The HUD's feed (hud.gfx: at (40, 110), 160 x 90) plays the demo's video
// (apps/demogen/demo_video.h): its dark blue panel, within the video's
// coding and the shader's rounding, away from the band the white
// square crosses, and the square somewhere in that band (which frame is on
// the screen depends on the machine's speed: the HUD's clock is real time).
TEST_F(DemoFrame, TheHudsFeedPlaysTheDemosVideo)
{
    constexpr int32_t x0 = 40, y0 = 110;
    constexpr int32_t bandTop = y0 + demoVIDEO_SQUARE_TOP, bandBottom = bandTop + demoVIDEO_SQUARE;
    constexpr uint32_t panel[3] = {20, 60, 110};
    for (int32_t y = y0 + 4; y < y0 + demoVIDEO_HEIGHT - 4; ++y) {
        if (y >= bandTop - 10 && y < bandBottom + 10)
            continue;
        for (int32_t x = x0 + 4; x < x0 + demoVIDEO_WIDTH - 4; x += 8) {
            const uint32_t p = gShot.At(x, y);
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(double(p >> (16 - 8 * c) & 0xFF), double(panel[c]), 6.0)
                    << "channel " << c << " at " << x << ", " << y;
        }
    }
    int32_t white = 0;
    for (int32_t y = bandTop; y < bandBottom; ++y)
        for (int32_t x = x0; x < x0 + demoVIDEO_WIDTH; ++x) {
            const uint32_t p = gShot.At(x, y);
            white += (p >> 16 & 0xFF) >= 230 && (p >> 8 & 0xFF) >= 230 && (p & 0xFF) >= 230;
        }
    EXPECT_NEAR(double(white), double(demoVIDEO_SQUARE * demoVIDEO_SQUARE), 30.0) << "the square's pixels";
}

// The lamp's flare glows under its shade: a near-white spot (every channel
// at least 235) in the upper half of the picture, a solid square of 16 x 16
// pixels within it. The HUD's white text and its feed's square of 10 are
// too thin for such a square, and the lit level has no pixel that bright.
TEST_F(DemoFrame, TheLampsFlareIsANearWhiteSpotInTheUpperHalf)
{
    constexpr int32_t kSpot = 16;
    const auto white = [](uint32_t p) {
        return (p >> 16 & 0xFF) >= 235 && (p >> 8 & 0xFF) >= 235 && (p & 0xFF) >= 235;
    };
    // Per column, the near-white run ending at the current row.
    std::vector<int32_t> run(size_t(kWidth), 0);
    bool found = false;
    for (int32_t y = 0; y < kHeight / 2 && !found; ++y) {
        int32_t across = 0;
        for (int32_t x = 0; x < kWidth && !found; ++x) {
            run[size_t(x)] = white(gShot.At(x, y)) ? run[size_t(x)] + 1 : 0;
            across = run[size_t(x)] >= kSpot ? across + 1 : 0;
            found = across >= kSpot;
        }
    }
    EXPECT_TRUE(found);
}

// The floor gun's first round leaves a bullet hole on the floor in front of
// the crate (to its right in the picture): darker than the floor on either
// side of it along the same rows. Seen at a grazing angle the hole is only
// a row or two high, and where it lands moves by a row with the shot's
// spread, so the darkest band of four rows around its place is the one
// compared.
TEST_F(DemoFrame, TheShotsMarkTheFloor)
{
    int32_t top = 582;
    double hole = MeanBrightness(gShot, 329, top, 342, top + 3);
    for (int32_t y = 583; y <= 592; ++y) {
        const double band = MeanBrightness(gShot, 329, y, 342, y + 3);
        if (band < hole) {
            hole = band;
            top = y;
        }
    }
    const double left = MeanBrightness(gShot, 290, top, 318, top + 3);
    const double right = MeanBrightness(gShot, 352, top, 380, top + 3);
    EXPECT_LT(hole, left - 25.0) << "hole " << hole << " at row " << top << ", floor left of it " << left;
    EXPECT_LT(hole, right - 25.0) << "hole " << hole << " at row " << top << ", floor right of it " << right;
}

// The grass area "grass_patch" grows blades of the green "grass_blades" on
// the floor in the picture's lower right (x 700-1200, y 560-720), where the
// floor alone is brown: a good number of its pixels are green, their green
// above their red by 20 and their blue by 10 (the blades cover about a
// tenth of the box).
TEST_F(DemoFrame, GreenBladesGrowOnTheFloorOfTheGrassPatch)
{
    int32_t green = 0;
    for (int32_t y = 560; y < 720; ++y)
        for (int32_t x = 700; x < 1200; ++x) {
            const uint32_t p = gShot.At(x, y);
            const int32_t r = int32_t(p >> 16 & 0xFF), g = int32_t(p >> 8 & 0xFF), b = int32_t(p & 0xFF);
            green += g > r + 20 && g > b + 10 ? 1 : 0;
        }
    EXPECT_GT(green, 3000) << "green pixels of 80,000";
}

// The rain entity's curtains over "rain_box" (x 3 to 9, z -2 to 4): from
// the screenshot camera only the box's near side x = 3 (its far end, z 2
// to 4) lies in view, at the picture's left edge, its corner nearest the
// camera beyond that edge. Its curtain stands there from the floor to
// above the horizon: in every band of rows the edge columns 0-6 are darker
// than the columns beside them (12-40), where the floor and the sky alone
// grade smoothly (the frame without rain has the edge columns as bright
// as those beside them, within 3). The rest of the picture is its
// golden's.
TEST_F(DemoFrame, RainFallsOverTheRainBox)
{
    for (const int32_t top : {260, 370, 460}) {
        const double curtain = MeanBrightness(gShot, 0, top, 7, top + 60);
        const double beside = MeanBrightness(gShot, 12, top, 40, top + 60);
        EXPECT_LT(curtain, beside - 3.0) << "rows " << top << "-" << top + 59 << ": the edge " << curtain
                                         << ", beside it " << beside;
    }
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
    // The grass patch at the lower right is left out: its blades differ
    // between a g++ and a clang build (each the same from run to run; their
    // instance streams are the same to the bit, so it is their drawing);
    // GreenBladesGrowOnTheFloorOfTheGrassPatch checks them.
    const tvxtest::GOLDEN_SKIP grassPatch{185, 128, small.width, small.height};
    EXPECT_TRUE(tvxtest::MatchesGolden("demo_first_frame", small, grassPatch));
}

// A 4:3 display shows the 16:9 picture between black bars of equal
// height, and the floor runs to the picture's bottom row: the band is the
// frame's, not a hole in it.
TEST(DemoFrameFourThree, ThePictureIsASixteenNineBandBetweenEqualBars)
{
    constexpr int32_t width = 1024, height = 768;
    const DEMO_RUN run = RunDemo(width, height);
    ASSERT_EQ(run.exit, 0) << tvxtest::ReadTextFile(run.log);
    ASSERT_EQ(run.shot.width, width);
    ASSERT_EQ(run.shot.height, height);
    const auto blackRow = [&run](int32_t y) {
        for (int32_t x = 0; x < width; ++x)
            if ((run.shot.At(x, y) & 0xFFFFFFu) != 0)
                return false;
        return true;
    };
    // The lowest row with anything drawn, from the bottom.
    int32_t last = height - 1;
    while (last > 0 && blackRow(last))
        --last;
    const int32_t bottomBar = height - 1 - last;
    // The rendered band is 16:9 within the rounding of its height.
    const int32_t band = height - 2 * bottomBar;
    EXPECT_NEAR(double(band), width * 9.0 / 16.0, 6.0) << "bottom bar " << bottomBar;
    for (int32_t y = 0; y < bottomBar; ++y)
        EXPECT_TRUE(blackRow(y)) << "top bar row " << y;
    // Inside the band the floor reaches its last row in the middle.
    EXPECT_NE(run.shot.At(width / 2, last) & 0xFFFFFFu, 0u);
}

// A size no mode of the device fits (the smallest is 800 x 600): the game
// does not start, and says why.
TEST(DemoFrameTooSmall, ASizeNoModeFitsStopsTheStartAndSaysWhy)
{
    const DEMO_RUN run = RunDemo(320, 200);
    const std::string log = tvxtest::ReadTextFile(run.log);
    std::filesystem::remove_all(run.log.parent_path());
    EXPECT_NE(run.exit, 0) << log;
    EXPECT_NE(log.find("video: no display mode of the device fits 320x200"), std::string::npos) << log;
    EXPECT_TRUE(run.shot.pixels.empty());
}

// The video settings a player chose, kept in the user's options, reach the
// frame: with ambient occlusion off the frame draws no occlusion mask, with
// it on it does (the frame profile lists the steps the frame drew).
TEST(DemoFrameSettings, TheUsersOcclusionSettingDecidesTheMask)
{
    const struct {
        const char* settings;
        bool mask;
    } cases[] = {{"  VIDEO_UseSSAO = 0\n", false}, {"  VIDEO_UseSSAO = 1\n", true}};
    for (const auto& c : cases) {
        const std::filesystem::path root =
            std::filesystem::path(testing::TempDir()) / ("demo_settings_" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        const std::filesystem::path log = root / "run.log";
        const int exit = tvxtest::RunProgram(TVX_TORVEXION, {"-frame-profile", "2"}, log,
                                             tvxtest::GameHomeEnvironment(root, 1280, 720, c.settings));
        const std::string output = tvxtest::ReadTextFile(log);
        std::filesystem::remove_all(root);
        ASSERT_EQ(exit, 0) << output;
        ASSERT_NE(output.find("frame profile:"), std::string::npos) << output;
        EXPECT_EQ(output.find("ssao_mask") != std::string::npos, c.mask) << c.settings << output;
    }
}

}   // namespace
