// Ambient cubes from their parameter-script form, the default ambient of
// "ambient_data", and "vidSetAmbient" handing blocks to the views.
#include "engine/env/env_ambient.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "tests/support/data_runtime.h"

namespace {

// Within the single-precision arithmetic of the reader.
void ExpectSide(const float side[4], float r, float g, float b, float i, const std::string& what)
{
    // The tolerance grows with the expected value: 1e-4 at zero, about 0.0065 at 64.
    const float want[4] = {r, g, b, i};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(side[k], want[k], 1e-4f * (1.0f + std::fabs(want[k]))) << what << " component " << k;
}

// Needs the loader the fixture creates, so it can only be called between SetUp and TearDown.
psSECTION ParseAmbient(const char* text) { return psLOADER::Get()->ParseText(dsSTRING(text), "ambient", "", "mem"); }

class AmbientTest : public ::testing::Test {
protected:
    void SetUp() override { psLoaderCreate(); }
    void TearDown() override
    {
        // The default ambient is reached through a reference to shared state, so values written by
        // one test would otherwise be the starting point of the next.
        gsGetDefaultAmbient() = gsAMBIENT_BLOCK();
        psLoaderDestroy();
    }
};

TEST_F(AmbientTest, ASideIsLinearColourTimesAnIntensityOf64AtFullAlpha)
{
    struct CASE {
        const char* value;
        float r, g, b, i;
    };
    // 128 / 255 is about 0.502, and raised to 2.2 about 0.2195; times 64 gives 14.05.
    const float red128 = 64.0f * std::pow(128.0f / 255.0f, 2.2f);
    // The fourth number scales the three colours and is also stored itself: 51 / 255 = 0.2 gives
    // 12.8 in the full channels and in the intensity. At 0 the whole side goes dark whatever its
    // colour. Fractions count too, so 127.5 gives exactly half, 32.
    const CASE cases[] = {
        {"[255 255 255 255]", 64.0f, 64.0f, 64.0f, 64.0f},
        {"[128 0 0 255]", red128, 0.0f, 0.0f, 64.0f},
        {"[200 100 50 0]", 0.0f, 0.0f, 0.0f, 0.0f},
        {"[255 0 255 51]", 12.8f, 0.0f, 12.8f, 12.8f},
        // Held to 0-255, as the sky's colours are.
        {"[300 -5 255 255]", 64.0f, 0.0f, 64.0f, 64.0f},
        {"[255.0 255 255 127.5]", 32.0f, 32.0f, 32.0f, 32.0f},
    };
    // Ties the computed expectation to a figure worked out by hand.
    EXPECT_NEAR(red128, 14.05f, 0.01f);
    for (const CASE& c : cases) {
        gsAMBIENT_BLOCK block;
        const std::string text = std::string("indoor {\n  Ypos = ") + c.value + "\n}\n";
        // The return value is the number of refused sides, so 0 means the side was accepted.
        EXPECT_EQ(gsReadAmbient(block, ParseAmbient(text.c_str())), 0) << c.value;
        // Ypos is the third key in the side order, hence index 2 within the cube.
        ExpectSide(block.colours[gsAMBIENT_BLOCK::kIndoor + 2], c.r, c.g, c.b, c.i, c.value);
    }
}

TEST_F(AmbientTest, CubesAndSidesGoWhereTheirKeysSay)
{
    // This is the order in which the sides are stored: the position here is the offset added to
    // kIndoor or kOutdoor.
    const char* names[6] = {"Xpos", "Xneg", "Ypos", "Yneg", "Zpos", "Zneg"};
    std::string text = "indoor {\n";
    // Intensities differ for all twelve sides, 10 to 60 indoors and 100 to 150 outdoors, so a
    // swapped side or cube cannot pass. Ypos, for example, reads 30 / 255 x 64 = 7.53 indoors and
    // 120 / 255 x 64 = 30.12 outdoors.
    for (int s = 0; s < 6; ++s)
        text += std::string("  ") + names[s] + " = [255 255 255 " + std::to_string(10 * (s + 1)) + "]\n";
    text += "}\noutdoor {\n";
    for (int s = 0; s < 6; ++s)
        text += std::string("  ") + names[s] + " = [255 255 255 " + std::to_string(100 + 10 * s) + "]\n";
    text += "}\n";
    gsAMBIENT_BLOCK block;
    ASSERT_EQ(gsReadAmbient(block, ParseAmbient(text.c_str())), 0);
    for (int s = 0; s < 6; ++s) {
        const float indoor = 10.0f * float(s + 1) / 255.0f * 64.0f;
        const float outdoor = float(100 + 10 * s) / 255.0f * 64.0f;
        ExpectSide(block.colours[gsAMBIENT_BLOCK::kIndoor + s], indoor, indoor, indoor, indoor, names[s]);
        ExpectSide(block.colours[gsAMBIENT_BLOCK::kOutdoor + s], outdoor, outdoor, outdoor, outdoor, names[s]);
    }
}

TEST_F(AmbientTest, WhatIsMissingOrNotFourNumbersKeepsItsValue)
{
    gsAMBIENT_BLOCK block;
    // 7 is a marker that none of the values below produce, so a side that was written to shows.
    for (auto& side : block.colours)
        for (float& c : side)
            c = 7.0f;
    // Five ways to be refused: too few numbers, a string, a string among numbers, too many
    // numbers, and a section. The good side comes last, to show that reading goes on after a
    // refusal.
    const psSECTION section = ParseAmbient("indoor {\n"
                                           "  Xpos = [1 2 3]\n"
                                           "  Xneg = \"red\"\n"
                                           "  Ypos = [1 2 3 \"a\"]\n"
                                           "  Yneg = [1 2 3 4 5]\n"
                                           "  Zpos = { r = 1 }\n"
                                           "  Zneg = [255 255 255 255]\n"
                                           "}\n"
                                           "outdoor {\n}\n");
    // Only sides present but unusable are counted; the six absent from the empty outdoor cube are
    // not.
    EXPECT_EQ(gsReadAmbient(block, section), 5);
    for (int s = 0; s < 5; ++s)
        ExpectSide(block.colours[gsAMBIENT_BLOCK::kIndoor + s], 7.0f, 7.0f, 7.0f, 7.0f, "refused side");
    ExpectSide(block.colours[gsAMBIENT_BLOCK::kIndoor + 5], 64.0f, 64.0f, 64.0f, 64.0f, "good side");
    // The empty and the missing cube, and a null section, keep theirs.
    for (int s = 0; s < 6; ++s)
        ExpectSide(block.colours[gsAMBIENT_BLOCK::kOutdoor + s], 7.0f, 7.0f, 7.0f, 7.0f, "outdoor");
    EXPECT_EQ(gsReadAmbient(block, psSECTION()), 0);
    ExpectSide(block.colours[gsAMBIENT_BLOCK::kIndoor], 7.0f, 7.0f, 7.0f, 7.0f, "null section");
}

// The hook is a plain function without a context argument, so it finds the test's local vector
// through this pointer.
std::vector<std::string>* gErrorLines = nullptr;
// Dereferences the pointer unchecked, so the hook may be installed only while the pointer is set.
void CollectError(const char* text) { gErrorLines->emplace_back(text ? text : ""); }

// The record from a folder of this process's own: its good sides fill the
// default, its refused ones are said in one line naming it.
TEST_F(AmbientTest, TheDefaultComesFromAmbientData)
{
    ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_ambient"));
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / ("tvx_ambient_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, closed at the end of this statement, so the record is complete on
    // disk before it is read.
    std::ofstream(folder / "ambient_data.ps") << "indoor {\n  Xpos = [255 255 255 255]\n  Xneg = [1 2]\n}\n"
                                                 "outdoor {\n  Zneg = \"none\"\n  Ypos = [128 0 0 255]\n}\n";
    psGetIncludePreprocessor().AddSearchDirectory(folder.c_str(), false);
    std::vector<std::string> lines;
    gErrorLines = &lines;
    const osOUTPUT_HOOK previous = osSetErrorOutputHook(&CollectError);

    // Registering is what loads the record, so the search folder and the hook have to be in place
    // already.
    EXPECT_TRUE(gsRegisterAmbient());
    const gsAMBIENT_BLOCK& made = gsGetDefaultAmbient();
    ExpectSide(made.colours[gsAMBIENT_BLOCK::kIndoor], 64.0f, 64.0f, 64.0f, 64.0f, "indoor Xpos");
    // A refused side keeps the zero of a fresh block.
    ExpectSide(made.colours[gsAMBIENT_BLOCK::kIndoor + 1], 0.0f, 0.0f, 0.0f, 0.0f, "indoor Xneg");
    ExpectSide(made.colours[gsAMBIENT_BLOCK::kOutdoor + 2], 64.0f * std::pow(128.0f / 255.0f, 2.2f), 0.0f, 0.0f, 64.0f,
               "outdoor Ypos");
    // Two sides in different cubes are refused, indoor Xneg and outdoor Zneg, yet they share a
    // single line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ambient_data"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("2 sides"), std::string::npos) << lines[0];

    // The hook goes back before the pointer is cleared; in the other order an error in between
    // would go through a null pointer.
    osSetErrorOutputHook(previous);
    gErrorLines = nullptr;
    psGetIncludePreprocessor().RemoveSearchDirectory(folder.c_str());
    std::filesystem::remove_all(folder);
}

// --- "vidSetAmbient" ---------------------------------------------------------------------

class SetAmbientTest : public AmbientTest {
protected:
    void SetUp() override
    {
        // The loader comes up first and TearDown undoes the steps in reverse, taking the loader
        // down last.
        AmbientTest::SetUp();
        sslGetSystem()->Init();
        ASSERT_TRUE(objLIGHT_MNG::Create());
        // Side s holds s + 1 in its four components, so a value read back tells which of the
        // twelve slots it came from.
        for (int s = 0; s < 12; ++s)
            for (int k = 0; k < 4; ++k)
                gsGetDefaultAmbient().colours[s][k] = float(s + 1);
        // Registering must leave the values just written in place, since the tests compare against
        // them.
        ASSERT_TRUE(gsRegisterAmbient());
    }
    void TearDown() override
    {
        objLIGHT_MNG::Destroy();
        sslGetSystem()->Term();
        AmbientTest::TearDown();
    }
    // "vidSetAmbient" called as a script calls it (a section made empty
    // when none is given).
    static void Call(int camera, psSECTION params, bool interpolate)
    {
        // The section is this function's own parameter, so filling it in leaves the caller's one
        // null.
        if (params.IsNull())
            params.Create();
        dsDATA arguments[4] = {dsDATA(camera), dsDATA(), dsDataFromSection(params), dsDATA(interpolate)};
        dsDATA result;
        // A failed assertion returns from this helper only; the calling test still runs on to its
        // own checks.
        ASSERT_TRUE(
            sslGetSystem()->GetGlobalObject().CallFuncByName(dsSTRID("vidSetAmbient"), arguments, 4, &result).IsOk());
    }
    // One component is enough, because the values used in these tests are the same in all four.
    static float Current(int camera, int side)
    {
        gsAMBIENT_BLOCK out;
        objLIGHT_MNG::Get()->GetAmbient(camera, out);
        return out.colours[side][0];
    }
    static float Target(int camera, int side) { return objLIGHT_MNG::Get()->GetAmbientTarget(camera).colours[side][0]; }
};

TEST_F(SetAmbientTest, MinusOneWithoutParametersSetsBothViewsToTheDefault)
{
    // Camera -1 addresses both views; without interpolation the current value and the target
    // change together.
    Call(-1, psSECTION(), false);
    for (int camera = 0; camera < 2; ++camera)
        for (int s = 0; s < 12; ++s) {
            EXPECT_EQ(Current(camera, s), float(s + 1)) << camera << " " << s;
            EXPECT_EQ(Target(camera, s), float(s + 1)) << camera << " " << s;
        }
}

TEST_F(SetAmbientTest, TheParametersGoOverTheDefaultForTheViewAsked)
{
    // Only outdoor Xneg is given; the other sides must come from the default, as the check on
    // outdoor Xpos shows.
    Call(1, ParseAmbient("outdoor {\n  Xneg = [255 255 255 255]\n}\n"), false);
    EXPECT_NEAR(Current(1, gsAMBIENT_BLOCK::kOutdoor + 1), 64.0f, 1e-3f);
    EXPECT_EQ(Current(1, gsAMBIENT_BLOCK::kOutdoor), float(gsAMBIENT_BLOCK::kOutdoor + 1));
    // View 0 was never set, so it still reads 0 and not the default's 1.
    EXPECT_EQ(Current(0, 0), 0.0f) << "the other view untouched";
    // The default itself is not changed by a call.
    EXPECT_EQ(gsGetDefaultAmbient().colours[gsAMBIENT_BLOCK::kOutdoor + 1][0], float(gsAMBIENT_BLOCK::kOutdoor + 2));
}

TEST_F(SetAmbientTest, WithInterpolationOnlyTheTargetChanges)
{
    Call(0, psSECTION(), true);
    // Side 3 has the default 4, which reaches the target while the current value stays at 0.
    EXPECT_EQ(Current(0, 3), 0.0f);
    EXPECT_EQ(Target(0, 3), 4.0f);
    EXPECT_EQ(Target(1, 3), 0.0f);
    // The blend then moves the current value towards it.
    objLIGHT_MNG::Get()->UpdateAmbient(0.5f);
    // Only strictly between 0 and 4 is demanded, so the speed of the blend is not fixed here.
    EXPECT_GT(Current(0, 3), 0.0f);
    EXPECT_LT(Current(0, 3), 4.0f);
}

}   // namespace
