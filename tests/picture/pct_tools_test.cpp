// Picture tools: normal maps, height maps, RGBE, alpha analysis, cube and
// volume pictures, mirroring and sprite sheets from frame files.

#include "engine/picture/pct_tools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/m3d/m3d_noise.h"
#include "engine/picture/pct_file.h"

namespace {

namespace fs = std::filesystem;

// Looks up a format id by name. EXPECT is used because ASSERT needs a void function, so an unknown
// name marks the test as failed and the negative id still goes back to the caller.
int32_t ToolFormat(const char* name)
{
    const int32_t id = pctFindFormat(name);
    EXPECT_GE(id, 0) << name;
    return id;
}

// A picture of one colour (every level, every image).
pctPICTURE* ToolPicture(const char* format, int32_t w, int32_t h, pctCOLOR colour, int32_t levels = 1)
{
    // The caller owns the result. The braces of a pctCOLOR run alpha, red, green, blue, so {255,
    // 127, 127, 255} is opaque with red 127 and blue 255.
    pctPICTURE* p = pctPICTURE::CreateWithFormat(ToolFormat(format), w, h, levels);
    for (int32_t l = 0; l < levels; ++l)
        pctPICTURE::FillLevel(p, colour, l);
    return p;
}

pctCOLOR ToolPixel(const pctPICTURE* p, int32_t x, int32_t y, int32_t level = 0, int32_t image = 0)
{
    pctCOLOR c = {};
    EXPECT_TRUE(pctPICTURE::GetPixel(p, x, y, level, c, 0, image));
    return c;
}

// Pictures are released through pctPICTURE::Delete. unique_ptr skips the deleter for null, so a
// result may be wrapped before it is checked.
struct PctToolsDeleter {
    void operator()(pctPICTURE* p) const { pctPICTURE::Delete(p); }
};
using PCT_TOOLS_PTR = std::unique_ptr<pctPICTURE, PctToolsDeleter>;

// The range -1 to 1 is spread over the bytes 0 to 255, so 0 falls on 127.5, is stored as 127 and
// reads back as 2 * 127 / 255 - 1 = -1/255 rather than 0.
TEST(PctNormals, EncodingAndNormalisation)
{
    PCT_TOOLS_PTR p(ToolPicture("ARGB8888", 2, 2, {77, 0, 0, 0}));
    ASSERT_TRUE(pctSetNormal(p.get(), 1, 0, 0, {0, 0, 1}));
    const pctCOLOR c = ToolPixel(p.get(), 1, 0);
    EXPECT_EQ(c.r, 127);
    EXPECT_EQ(c.g, 127);
    EXPECT_EQ(c.b, 255);
    EXPECT_EQ(c.a, 77);   // alpha stays
    m3dV n;
    ASSERT_TRUE(pctGetNormal(p.get(), 1, 0, 0, n));
    EXPECT_NEAR(n.z, 1.0f, 1e-6f);
    EXPECT_NEAR(n.x, -1.0f / 255.0f, 1e-6f);
    EXPECT_FALSE(pctGetNormal(p.get(), 2, 0, 0, n));

    // Pixel (0, 0) decodes to (-1, -1, -1), normalised to -(1, 1, 1)/sqrt 3.
    pctNormalizeNormals(p.get());
    ASSERT_TRUE(pctGetNormal(p.get(), 0, 0, 0, n));
    // A byte step is 2/255, about 0.008, so the tolerances allow for one step per component: at
    // most about 0.014 in the length.
    EXPECT_NEAR(n.x, -0.577f, 0.01f);
    EXPECT_NEAR(n.Length(), 1.0f, 0.02f);
    // A normal read and written back keeps its bytes.
    for (int b = 0; b < 256; ++b) {
        // Many of these triples, such as (-1, 1, -1/255) for b = 0, are not of unit length, so the
        // read must hand back the stored value as it is; normalising it would change the bytes on
        // the way back. Red rises while green falls, so both meet each byte value.
        pctPICTURE::SetPixel(p.get(), 0, 1, 0, {0, uint8_t(b), uint8_t(255 - b), 127});
        ASSERT_TRUE(pctGetNormal(p.get(), 0, 1, 0, n));
        ASSERT_TRUE(pctSetNormal(p.get(), 0, 1, 0, n));
        const pctCOLOR back = ToolPixel(p.get(), 0, 1);
        ASSERT_EQ(back.r, b);
        ASSERT_EQ(back.g, 255 - b);
        ASSERT_EQ(back.b, 127);
    }
}

TEST(PctNormals, CombineNeedsEqualSizesAndTurnsTheDetail)
{
    PCT_TOOLS_PTR base(ToolPicture("RGB888", 2, 2, {255, 127, 127, 255}));
    PCT_TOOLS_PTR small(ToolPicture("RGB888", 1, 2, {255, 255, 127, 127}));
    // The detail is 1 x 2 against 2 x 2. A refusal must leave the base flat; a red of 255 would
    // mean the +X detail had been applied.
    EXPECT_EQ(pctCombineNormals(base.get(), small.get()), 0);
    EXPECT_EQ(ToolPixel(base.get(), 0, 0).r, 127);
    EXPECT_EQ(ToolPixel(base.get(), 0, 0).b, 255);

    // A flat base leaves the detail as it is; a base along +X turns a flat
    // detail onto +X.
    PCT_TOOLS_PTR detail(ToolPicture("RGB888", 2, 2, {255, 127, 127, 255}));
    pctSetNormal(detail.get(), 1, 1, 0, {0, 1, 0});
    pctSetNormal(base.get(), 0, 0, 0, {1, 0, 0});
    // The result replaces the first picture. Pixel (0, 0) has base +X and detail +Z, pixel (1, 1)
    // base +Z and detail +Y, so each one shows one half of the rule.
    EXPECT_EQ(pctCombineNormals(base.get(), detail.get()), 1);
    m3dV n;
    pctGetNormal(base.get(), 0, 0, 0, n);
    EXPECT_NEAR(n.x, 1.0f, 0.02f);
    EXPECT_NEAR(n.z, 0.0f, 0.02f);
    pctGetNormal(base.get(), 1, 1, 0, n);
    EXPECT_NEAR(n.y, 1.0f, 0.02f);
}

TEST(PctNormals, SharpenKeepsZAndMovesTiltedNormalsAway)
{
    // Exactly +Z (no byte pattern stores it) and the opposite come back.
    const m3dV z = pctSharpenNormal({0, 0, 1}, 3.0f);
    // A normal on the Z axis has no direction to lean in, so it must come back exactly, hence
    // EXPECT_EQ on floats.
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 1.0f);
    EXPECT_EQ(pctSharpenNormal({0, 0, -1}, 3.0f).z, -1.0f);

    PCT_TOOLS_PTR p(ToolPicture("RGB888", 2, 1, {255, 0, 0, 0}));
    pctSetNormal(p.get(), 0, 0, 0, {0, 0, 1});
    const float s = 0.70710678f;
    pctSetNormal(p.get(), 1, 0, 0, {s, 0, s});
    const pctCOLOR before = ToolPixel(p.get(), 1, 0);
    // Exponent 1: each normal turns back onto itself.
    pctSharpenNormals(p.get(), 1.0f);
    const pctCOLOR same = ToolPixel(p.get(), 1, 0);
    EXPECT_NEAR(same.r, before.r, 1);
    EXPECT_NEAR(same.b, before.b, 1);
    // The stored normal nearest +Z is not unit length: it comes back as its
    // unit form.
    const pctCOLOR nearZ = ToolPixel(p.get(), 0, 0);
    EXPECT_EQ(nearZ.r, 127);
    EXPECT_EQ(nearZ.g, 127);
    EXPECT_NEAR(nearZ.b, 255, 1);
    // Exponent 2: the 45 degree normal leans out to 78.75 degrees.
    pctSharpenNormals(p.get(), 2.0f);
    m3dV n;
    pctGetNormal(p.get(), 1, 0, 0, n);
    EXPECT_NEAR(n.x, std::sin(78.75f * 0.017453292f), 0.02f);
    EXPECT_NEAR(n.z, std::cos(78.75f * 0.017453292f), 0.02f);
}

TEST(PctNormals, FadeFlattensDeeperLevels)
{
    EXPECT_EQ(pctFadeNormalMips(nullptr), nullptr);
    PCT_TOOLS_PTR p(ToolPicture("ARGB8888", 8, 8, {255, 255, 127, 127}, 4));
    PCT_TOOLS_PTR faded(pctFadeNormalMips(p.get()));
    ASSERT_NE(faded, nullptr);
    EXPECT_EQ(faded->levels, 4);
    m3dV n0, n3;
    pctGetNormal(faded.get(), 0, 0, 0, n0);
    pctGetNormal(faded.get(), 0, 0, 3, n3);
    EXPECT_NEAR(n0.x, 1.0f, 0.01f);
    EXPECT_NEAR(n3.z, 1.0f, 0.01f);
    // Level 1 lies between: normalise(Z + (X - Z) * 2/3).
    m3dV n1;
    pctGetNormal(faded.get(), 0, 0, 1, n1);
    // With 4 levels the share of the source normal is 1 at level 0, 2/3 at level 1 and 0 at level
    // 3. At level 1 the blend is (0.667, 0, 0.333) with length 0.745, and 0.667 / 0.745 = 0.894.
    EXPECT_NEAR(n1.x, 0.894f, 0.02f);
}

TEST(PctHeightMaps, FlatHeightsAndSlopes)
{
    PCT_TOOLS_PTR flat(ToolPicture("RGB888", 4, 4, {255, 90, 90, 90}));
    PCT_TOOLS_PTR bump(pctHeightToBump(flat.get()));
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(int32_t(bump->format), ToolFormat("UV88"));
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            const pctCOLOR c = ToolPixel(bump.get(), x, y);
            EXPECT_EQ(c.r, 0);
            EXPECT_EQ(c.g, 0);
        }
    }
    PCT_TOOLS_PTR normal(pctHeightToNormal(flat.get()));
    ASSERT_NE(normal, nullptr);
    // Height normals point up along Y, so green is 255 here, unlike the +Z normals of the tests
    // above, which are full in blue.
    const pctCOLOR up = ToolPixel(normal.get(), 2, 2);
    EXPECT_EQ(up.r, 127);
    EXPECT_EQ(up.g, 255);
    EXPECT_EQ(up.b, 127);

    // Heights rising along x: U negative (a signed byte), V 0.
    PCT_TOOLS_PTR ramp(ToolPicture("RGB888", 4, 1, {255, 0, 0, 0}));
    for (int32_t x = 0; x < 4; ++x)
        pctPICTURE::SetPixel(ramp.get(), x, 0, 0, {255, uint8_t(x * 60), uint8_t(x * 60), uint8_t(x * 60)});
    PCT_TOOLS_PTR slope(pctHeightToBump(ramp.get()));
    const pctCOLOR s = ToolPixel(slope.get(), 1, 0);
    // The colour channels are unsigned, so the cast is needed to see the sign: a slope of -10 is
    // stored as 246.
    EXPECT_LT(int8_t(s.r), 0);
    EXPECT_EQ(s.g, 0);

    // Back to colour: U + 127, V + 127, blue 255.
    PCT_TOOLS_PTR colour(pctBumpToColour(slope.get()));
    ASSERT_NE(colour, nullptr);
    const pctCOLOR back = ToolPixel(colour.get(), 1, 0);
    // The sum wraps within a byte and so recentres the signed slope: 246 + 127 = 373, minus 256
    // gives 117, which is -10 + 127.
    EXPECT_EQ(back.r, uint8_t(s.r + 127));
    EXPECT_EQ(back.g, 127);
    EXPECT_EQ(back.b, 255);
    EXPECT_EQ(pctBumpToColour(flat.get()), nullptr);
}

TEST(PctAlpha, ClearBinaryAndAnalysis)
{
    // The flags differ in strictness. Binary admits 0, 1, 254 and 255, while twoLevel also passes
    // 2 and 253. Constant asks for alphas near one end of the range, not for equal ones: 3 with 6
    // counts as constant, yet 250 throughout does not.
    struct Case {
        const char* what;
        std::vector<uint8_t> alphas;
        int clear, binary, constant, twoLevel;
    };
    const Case cases[] = {
        {"all 0", {0, 0, 0, 0}, 1, 1, 1, 1},
        {"an alpha of 2", {0, 2, 255, 255}, 0, 0, 0, 1},
        {"0, 1, 254, 255", {0, 1, 254, 255}, 0, 1, 0, 1},
        {"all 250", {250, 250, 250, 250}, 0, 0, 0, 0},
        {"all 253", {253, 253, 253, 253}, 0, 0, 1, 1},
        {"254 and 255", {254, 255, 255, 254}, 0, 1, 1, 1},
        {"3 and 6", {3, 6, 6, 6}, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PCT_TOOLS_PTR p(ToolPicture("ARGB8888", 2, 2, {0, 10, 20, 30}));
        for (int i = 0; i < 4; ++i)
            pctPICTURE::SetPixel(p.get(), i % 2, i / 2, 0, {c.alphas[size_t(i)], 10, 20, 30});
        EXPECT_EQ(pctIsAlphaClear(p.get()), c.clear);
        EXPECT_EQ(pctIsAlphaBinary(p.get()), c.binary);
        int constant = -1, twoLevel = -1;
        EXPECT_EQ(pctAnalyseAlpha(p.get(), &constant, &twoLevel), 1);
        EXPECT_EQ(constant, c.constant);
        EXPECT_EQ(twoLevel, c.twoLevel);
        EXPECT_EQ(pctSuggestOpaqueFormat(p.get(), ToolFormat("ARGB8888")),
                  c.constant ? ToolFormat("RGB888") : ToolFormat("ARGB8888"));
    }
    // Without alpha.
    PCT_TOOLS_PTR rgb(ToolPicture("RGB888", 2, 2, {0, 1, 2, 3}));
    EXPECT_EQ(pctIsAlphaClear(rgb.get()), 1);
    EXPECT_EQ(pctIsAlphaBinary(rgb.get()), 1);
    EXPECT_EQ(pctAnalyseAlpha(rgb.get(), nullptr, nullptr), 0);
    EXPECT_EQ(pctSuggestOpaqueFormat(rgb.get(), 5), 5);
    EXPECT_EQ(pctSuggestOpaqueFormat(nullptr, 5), -1);
}

TEST(PctAlpha, AlphaToGreyAndMirror)
{
    PCT_TOOLS_PTR p(ToolPicture("ARGB8888", 3, 2, {9, 1, 2, 3}, 2));
    pctPICTURE::SetPixel(p.get(), 0, 0, 0, {200, 1, 2, 3});
    pctMirror(p.get());
    EXPECT_EQ(ToolPixel(p.get(), 2, 0).a, 200);
    EXPECT_EQ(ToolPixel(p.get(), 0, 0).a, 9);
    pctAlphaToGrey(p.get());
    const pctCOLOR g = ToolPixel(p.get(), 2, 0);
    EXPECT_EQ(g.r, 200);
    EXPECT_EQ(g.g, 200);
    EXPECT_EQ(g.b, 200);
    EXPECT_EQ(ToolPixel(p.get(), 0, 0, 1).r, 9);
}

TEST(PctRGBE, LuminanceAndScaling)
{
    // RGBE (128, 64, 32, exponent 129): mantissa / 256 * 2^(e - 128).
    PCT_TOOLS_PTR p(ToolPicture("ARGB8888", 2, 2, {129, 128, 64, 32}));
    float rgb[4];
    // The exponent travels in the alpha slot. Here the scale is 2^(129 - 128) / 256 = 1/128, so
    // the colour decodes to 1, 0.5 and 0.25 and the luminance is 0.3 + 0.295 + 0.0275 = 0.6225.
    pctDecodeRGBE(129u << 24 | 128u << 16 | 64u << 8 | 32u, rgb);
    const float luminance = 0.3f * rgb[0] + 0.59f * rgb[1] + 0.11f * rgb[2];
    EXPECT_NEAR(pctAverageLuminanceRGBE(p.get(), 0), luminance, 1e-5f);
    EXPECT_EQ(pctAverageLuminanceRGBE(p.get(), 1), 0.0f);

    PCT_TOOLS_PTR target(ToolPicture("ARGB8888", 2, 2, {0, 0, 0, 0}));
    pctRGBEToScaled(target.get(), 0, p.get(), 0.5f);
    // Each pixel is divided by its largest channel or the range, whichever is greater, and the
    // alpha keeps range / top. Here top is 1, so alpha is 127 (127.5 cut off) and red 255.
    const float top = std::max({rgb[0], rgb[1], rgb[2], 0.5f});
    const pctCOLOR c = ToolPixel(target.get(), 1, 1);
    EXPECT_EQ(c.a, uint8_t(0.5f / top * 255.0f));
    EXPECT_EQ(c.r, uint8_t(rgb[0] / top * 255.0f));
    // A black source with range 0 gives 0, not a division by zero.
    PCT_TOOLS_PTR black(ToolPicture("ARGB8888", 2, 2, {0, 0, 0, 0}));
    pctRGBEToScaled(target.get(), 0, black.get(), 0.0f);
    EXPECT_EQ(ToolPixel(target.get(), 0, 0).a, 0);
}

TEST(PctCubeVolume, FacesAndSlices)
{
    std::vector<PCT_TOOLS_PTR> faces;
    const pctPICTURE* facePointers[6];
    for (uint8_t i = 0; i < 6; ++i) {
        faces.emplace_back(ToolPicture("ARGB8888", 4, 4, {255, uint8_t(i * 10), 0, 0}, 3));
        facePointers[i] = faces.back().get();
    }
    PCT_TOOLS_PTR cube(pctMakeCube(facePointers, 3, nullptr));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->count, 6);
    EXPECT_EQ(cube->levels, 3);
    EXPECT_EQ(ToolPixel(cube.get(), 3, 3, 0, 5).r, 50);
    EXPECT_EQ(ToolPixel(cube.get(), 0, 0, 2, 5).r, 50);
    // One face short of levels: one level copied, the rest built.
    PCT_TOOLS_PTR shortFace(ToolPicture("ARGB8888", 4, 4, {255, 30, 0, 0}, 1));
    facePointers[3] = shortFace.get();
    PCT_TOOLS_PTR built(pctMakeCube(facePointers, 3, nullptr));
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->levels, 3);
    EXPECT_EQ(ToolPixel(built.get(), 0, 0, 2, 3).r, 30);
    // A face of another size is refused.
    PCT_TOOLS_PTR odd(ToolPicture("ARGB8888", 2, 2, {255, 0, 0, 0}));
    facePointers[4] = odd.get();
    // One level is asked for, so the short face in slot 3 is not the cause; the size alone is.
    EXPECT_EQ(pctMakeCube(facePointers, 1, nullptr), nullptr);

    const pctPICTURE* slices[3] = {faces[0].get(), faces[1].get(), faces[2].get()};
    PCT_TOOLS_PTR volume(pctMakeVolume(slices, 3, 1));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->depth, 3);
    EXPECT_EQ(volume->levels, 1);
    pctCOLOR c;
    ASSERT_TRUE(pctPICTURE::GetPixel(volume.get(), 1, 1, 0, c, 2));
    EXPECT_EQ(c.r, 20);
    slices[1] = odd.get();
    EXPECT_EQ(pctMakeVolume(slices, 3, 1), nullptr);
}

TEST(PctNoise, FillsGreyWithOpaqueAlpha)
{
    PCT_TOOLS_PTR p(ToolPicture("ARGB8888", 8, 8, {0, 1, 2, 3}));
    // The noise source is started before the fill and ended after it. The starting colour has
    // alpha 0 and unequal channels, so an untouched pixel fails the checks below.
    ASSERT_TRUE(m3dNoiseInit());
    pctFillNoise(p.get(), 0.5f);
    m3dNoiseTerm();
    bool varies = false;
    const pctCOLOR first = ToolPixel(p.get(), 0, 0);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const pctCOLOR c = ToolPixel(p.get(), x, y);
            EXPECT_EQ(c.a, 255);
            EXPECT_EQ(c.r, c.g);
            EXPECT_EQ(c.r, c.b);
            varies = varies || c.r != first.r;
        }
    }
    EXPECT_TRUE(varies);
}

class PctSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder.
        m_folder = fs::temp_directory_path() / ("tvx_sheet_" + std::to_string(getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    // Saves frame 7, for example, as smoke.7.pct. ASSERT only leaves this helper; the test itself
    // goes on, marked as failed.
    void SaveFrame(int number, int32_t size, uint8_t red)
    {
        PCT_TOOLS_PTR p(ToolPicture("ARGB8888", size, size, {255, red, 0, 0}));
        ASSERT_TRUE(pctSavePicture((m_folder / ("smoke." + std::to_string(number) + ".pct")).c_str(), p.get()));
    }
    fs::path m_folder;
};

TEST_F(PctSheetTest, FramesFillTheTilesUpToTheLastFrame)
{
    SaveFrame(1, 2, 10);
    SaveFrame(2, 4, 20);   // resized to the tile
    SaveFrame(3, 2, 30);
    SaveFrame(4, 2, 40);   // past the last frame
    // A 4 x 4 sheet cut into 2 x 2 tiles leaves 2 x 2 pixels per tile, filled row by row: frame 1
    // top left, 2 top right, 3 bottom left.
    pctHEADER header = {0, 4, 4, 1, 1, 1, uint32_t(ToolFormat("ARGB8888"))};
    // The name carries the frame number but no extension; in the sheet's name the tile counts take
    // the number's place.
    const std::string first = (m_folder / "smoke.1").string();
    ASSERT_TRUE(pctBuildSheet(first.c_str(), header, 2, 2, 3, 1));
    PCT_TOOLS_PTR sheet(pctLoadPicture((m_folder / "smoke_2x2.pct").c_str()));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(ToolPixel(sheet.get(), 1, 1).r, 10);
    EXPECT_EQ(ToolPixel(sheet.get(), 2, 0).r, 20);
    EXPECT_EQ(ToolPixel(sheet.get(), 3, 1).r, 20);
    EXPECT_EQ(ToolPixel(sheet.get(), 0, 2).r, 30);
    // Frame 4 is past the last: its tile stays clear.
    EXPECT_EQ(ToolPixel(sheet.get(), 2, 2).r, 0);
    EXPECT_EQ(ToolPixel(sheet.get(), 2, 2).a, 0);

    // Refused are a name without a frame number, a tile count of 0, and 8 tiles along a side of 4,
    // which would leave less than a pixel each.
    EXPECT_FALSE(pctBuildSheet((m_folder / "smoke").c_str(), header, 2, 2, 3, 1));
    EXPECT_FALSE(pctBuildSheet(first.c_str(), header, 0, 2, 3, 1));
    EXPECT_FALSE(pctBuildSheet(first.c_str(), header, 8, 2, 3, 1));
}

}   // namespace
