// The HDR pass: its record, key, render state and constants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/pass/vid_pass_hdr.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using Strings = std::vector<std::string>;
using HDR_RECORD = tvxtest::KIND_RECORD<vidPASS_HDR_PARAMS>;

struct PassHdr : tvxtest::PassKindDraw {
    PassHdr() : tvxtest::PassKindDraw(*vidGetPassHdr()) {}
    void TearDown() override
    {
        gsFRAME_STATE::ResetState();
        tvxtest::PassKindDraw::TearDown();
    }
    // The pass's own defines of a draw (the common ones left out).
    static Strings Own(const DRAW& d)
    {
        Strings own;
        for (const std::string& name : d.defines)
            if (name[0] != '_' && name.rfind("COMMON_", 0) != 0)
                own.push_back(name);
        return own;
    }
    // The own defines of a record of sub-pass `pass` (text) with `rest`.
    Strings OwnOf(const std::string& passName, const std::string& rest = "")
    {
        HDR_RECORD r(pass);
        EXPECT_TRUE(r.Read("pass = \"" + passName + "\"\n" + rest));
        return Own(Build(&*r));
    }
};

// Names match without regard to case and an unknown one reads as "copy";
// a section without "pass" returns false with the record as it was; the
// reader's tint intensity default is 0, the made record's 1.
TEST_F(PassHdr, TheSelectorIsRequiredAndReadsWithoutRegardToCase)
{
    HDR_RECORD made(pass);
    EXPECT_EQ(made->pass, vidHDR_COPY);
    EXPECT_EQ(made->desatTintIntensity, 1.0f);

    HDR_RECORD r(pass);
    ASSERT_TRUE(r.Read("pass = \"DOWNSAMPLE_16_4_CALC_MAX\"\ndesatTint = [255, 255, 255, 255]\n"
                       "gamma_rgb = [0, 510, 255, 127.5]\napplyGammaRGB = true\ndofDistNear = 2.5\n"));
    EXPECT_EQ(r->pass, vidHDR_DOWNSAMPLE_16_4_CALC_MAX);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(r->desatTint[i], 1.0f, 1e-6f) << i;
    EXPECT_NEAR(r->gamma_rgb[0], 2.0f, 1e-6f);   // the script's order is w, x, y, z
    EXPECT_NEAR(r->gamma_rgb[2], 0.5f, 1e-6f);
    EXPECT_EQ(r->applyGammaRGB, 1);
    EXPECT_EQ(r->dofDistNear, 2.5f);
    EXPECT_EQ(r->desatTintIntensity, 0.0f);
    EXPECT_EQ(Own(Build(&*r)), (Strings{"HDR_DOWNSAMPLE_16_4", "HDR_DOWNSAMPLE_CALC_MAX"}));

    ASSERT_TRUE(r.Read("pass = \"glue_flare\"\n"));
    EXPECT_EQ(r->pass, vidHDR_COPY);
    EXPECT_EQ(Own(Build(&*r)), (Strings{"HDR_COPY"}));

    HDR_RECORD untouched(pass);
    untouched->pass = vidHDR_STREAK;
    untouched->desatFactor = 0.25f;
    EXPECT_FALSE(untouched.Read("desatFactor = 0.75\n"));
    EXPECT_EQ(untouched->pass, vidHDR_STREAK);
    EXPECT_EQ(untouched->desatFactor, 0.25f);
}

// What is written reads back: the selector by name, the colours divided by
// 255 again, the rest as it was.
TEST_F(PassHdr, AWriteAndReadGivesTheRecordBack)
{
    vidPASS_HDR_PARAMS p;
    p.pass = vidHDR_SHOW_WHITE_POINT;
    const float colours[3][4] = {{0.1f, 0.2f, 0.3f, 0.4f}, {2.2f, 2.0f, 1.8f, 1.0f}, {0.5f, 0.25f, 0.0f, 1.0f}};
    for (int32_t i = 0; i < 4; ++i) {
        p.color_correction[i] = colours[0][i];
        p.gamma_rgb[i] = colours[1][i];
        p.desatTint[i] = colours[2][i];
    }
    p.applyGammaRGB = 1;
    p.desatFactor = 0.6f;
    p.desatTintIntensity = 1.5f;
    p.thermoVisionFactor = 0.125f;
    p.dofDistFocus = 12.0f;
    p.dofDistNear = 3.0f;

    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &p));
    HDR_RECORD back(pass);
    ASSERT_TRUE(pass.ReadParams(&*back, written, nullptr, ""));
    EXPECT_EQ(back->pass, vidHDR_SHOW_WHITE_POINT);
    const float* read[3] = {back->color_correction, back->gamma_rgb, back->desatTint};
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_NEAR(read[c][i], colours[c][i] / 255.0f, 1e-6f) << "colour " << c << " component " << i;
    EXPECT_EQ(back->applyGammaRGB, 1);
    EXPECT_EQ(back->desatFactor, 0.6f);
    EXPECT_EQ(back->desatTintIntensity, 1.5f);
    EXPECT_EQ(back->thermoVisionFactor, 0.125f);
    EXPECT_EQ(back->dofDistFocus, 12.0f);
    EXPECT_EQ(back->dofDistNear, 3.0f);
}

// Colours compare within 1e-6, the other floats exactly.
TEST_F(PassHdr, ColoursCompareWithinATolerancePlainFloatsExactly)
{
    const struct {
        const char* what;
        void (*change)(vidPASS_HDR_PARAMS&);
        bool equal;
    } cases[] = {
        {"tint 1e-7 apart", [](vidPASS_HDR_PARAMS& p) { p.desatTint[0] = 1e-7f; }, true},
        {"colour correction 5e-7 apart", [](vidPASS_HDR_PARAMS& p) { p.color_correction[3] = 5e-7f; }, true},
        {"gamma 2e-6 apart", [](vidPASS_HDR_PARAMS& p) { p.gamma_rgb[1] = 2e-6f; }, false},
        {"tint intensity 1.0000001", [](vidPASS_HDR_PARAMS& p) { p.desatTintIntensity = 1.0000001f; }, false},
        {"desaturation 1e-7", [](vidPASS_HDR_PARAMS& p) { p.desatFactor = 1e-7f; }, false},
        {"near 1e-7", [](vidPASS_HDR_PARAMS& p) { p.dofDistNear = 1e-7f; }, false},
        {"sub-pass", [](vidPASS_HDR_PARAMS& p) { p.pass = vidHDR_COPY_LUM; }, false},
        {"gamma applied", [](vidPASS_HDR_PARAMS& p) { p.applyGammaRGB = 1; }, false},
        {"half-size cells", [](vidPASS_HDR_PARAMS& p) { p.halfCells = 1; }, false},
        {"quarter box", [](vidPASS_HDR_PARAMS& p) { p.quarterBox = 1; }, false},
        {"black bloom", [](vidPASS_HDR_PARAMS& p) { p.blackBloom = 1; }, false},
        {"wide cells", [](vidPASS_HDR_PARAMS& p) { p.wideCells = 1; }, false},
    };
    const vidPASS_HDR_PARAMS plain;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vidPASS_HDR_PARAMS x;
        c.change(x);
        EXPECT_EQ(pass.CompareParams(&x, &plain) != 0, c.equal);
    }
}

// Each sub-pass sets its own define; the maximum-keeping steps add the
// maximum define to their size step; thermal vision only in the bloom and
// glue steps; the glue step's desaturation and gamma by their fields.
TEST_F(PassHdr, TheSubPassChoosesTheDefines)
{
    const struct {
        const char* pass;
        const char* rest;
        Strings own;
    } cases[] = {
        {"copy_lum", "", {"HDR_COPY_LUM"}},
        {"add_blooms_blend", "thermoVisionFactor = 0.5\n", {}},
        {"blur7_v", "", {"HDR_BLUR7_V"}},
        {"downsample_256_64_calc_max", "", {"HDR_DOWNSAMPLE_256_64", "HDR_DOWNSAMPLE_CALC_MAX"}},
        {"downsample_4_1", "", {"HDR_DOWNSAMPLE_4_1"}},
        {"histogram", "", {"HDR_HISTOGRAM"}},
        {"lum_occ_query", "", {"HDR_LUM_OCC_QUERY"}},
        {"show_white_point", "", {"HDR_SHOW_WHITE_POINT"}},
        {"make_bloom", "thermoVisionFactor = 0.5\n", {"HDR_MAKE_BLOOM", "HDR_POST_THERMOVISION"}},
        {"copy", "thermoVisionFactor = 0.5\n", {"HDR_COPY"}},
        {"glue_flares", "", {"HDR_GLUE_FLARES"}},
        {"glue_flares",
         "desatFactor = 0.3\napplyGammaRGB = true\nthermoVisionFactor = -1\n",
         {"HDR_GLUE_FLARES", "HDR_DESATURATE_BB", "HDR_APPLY_GAMMA_RGB", "HDR_POST_THERMOVISION"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pass) + " " + c.rest);
        EXPECT_EQ(OwnOf(c.pass, c.rest), c.own);
    }
    vidPASS_HDR_PARAMS past;
    past.pass = vidHDR_SUB_PASS_COUNT;
    EXPECT_EQ(Own(Build(&past)), Strings{});
}

// The scene pipeline's own fields reach the key of their step alone: the
// half-size cells and the quarter box that of the copy, the black bloom
// that of the glue step (with the quarter box too there), the wide cells
// those of the reductions.
TEST_F(PassHdr, ThePipelinesFieldsSetTheirDefinesOnlyInTheirStep)
{
    const struct {
        uint8_t pass;
        uint8_t halfCells, blackBloom;
        Strings own;
        uint8_t quarterBox = 0;
        uint8_t wideCells = 0;
    } cases[] = {
        {vidHDR_COPY, 1, 0, {"HDR_COPY", "HDR_COPY_HALF_CELLS"}},
        {vidHDR_COPY, 0, 1, {"HDR_COPY"}},
        {vidHDR_COPY, 0, 0, {"HDR_COPY", "HDR_COPY_QUARTER_BOX"}, 1},
        {vidHDR_DOWNSAMPLE_256_64, 1, 0, {"HDR_DOWNSAMPLE_256_64"}, 1},
        {vidHDR_GLUE_FLARES, 0, 1, {"HDR_GLUE_FLARES", "HDR_BLACK_BLOOM"}},
        {vidHDR_GLUE_FLARES, 1, 0, {"HDR_GLUE_FLARES"}, 1},
        // The tone-mapped quarter image straight from the scene.
        {vidHDR_GLUE_FLARES, 0, 1, {"HDR_GLUE_FLARES", "HDR_BLACK_BLOOM", "HDR_COPY_QUARTER_BOX"}, 1},
        {vidHDR_DOWNSAMPLE_256_64, 0, 0, {"HDR_DOWNSAMPLE_256_64", "HDR_DOWNSAMPLE_WIDE"}, 0, 1},
        // The measurement's first reduction straight from the scene.
        {vidHDR_DOWNSAMPLE_256_64, 1, 0, {"HDR_DOWNSAMPLE_256_64", "HDR_COPY_HALF_CELLS", "HDR_DOWNSAMPLE_WIDE"}, 0, 1},
        {vidHDR_DOWNSAMPLE_16_4, 1, 0, {"HDR_DOWNSAMPLE_16_4", "HDR_DOWNSAMPLE_WIDE"}, 0, 1},
        {vidHDR_DOWNSAMPLE_16_4_CALC_MAX,
         0,
         0,
         {"HDR_DOWNSAMPLE_16_4", "HDR_DOWNSAMPLE_CALC_MAX", "HDR_DOWNSAMPLE_WIDE"},
         0,
         1},
        {vidHDR_COPY, 0, 0, {"HDR_COPY"}, 0, 1},
        {vidHDR_GLUE_FLARES, 0, 0, {"HDR_GLUE_FLARES"}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.pass));
        vidPASS_HDR_PARAMS p;
        p.pass = c.pass;
        p.halfCells = c.halfCells;
        p.blackBloom = c.blackBloom;
        p.quarterBox = c.quarterBox;
        p.wideCells = c.wideCells;
        EXPECT_EQ(Own(Build(&p)), c.own);
    }
}

// Depth is tested only by the histogram and the occlusion query and never
// written; "add_blooms_blend" blends with code 4, the rest draw opaque; all
// but the occlusion query (whose pixels only count) write sRGB.
TEST_F(PassHdr, OnlyTheLuminanceQueriesTestDepthOneStepBlends)
{
    for (uint8_t sub = 0; sub < vidHDR_SUB_PASS_COUNT; ++sub) {
        SCOPED_TRACE(int(sub));
        vidPASS_HDR_PARAMS p;
        p.pass = sub;
        const DRAW d = Build(&p);
        EXPECT_EQ(d.state.zTest, sub == vidHDR_HISTOGRAM || sub == vidHDR_LUM_OCC_QUERY ? 1 : 0);
        EXPECT_EQ(d.state.zWrite, 0);
        EXPECT_EQ(d.state.cull, 0);
        EXPECT_EQ(d.state.blend, sub == vidHDR_ADD_BLOOMS_BLEND ? 4 : 2);
        EXPECT_EQ(d.state.gammaWrite, sub == vidHDR_LUM_OCC_QUERY ? 0 : 1);
        EXPECT_EQ(d.streams.words[0], 0u);
        EXPECT_EQ(d.streams.words[1], 0x10u);
        EXPECT_EQ(d.flags, 0);
    }
}

// The pulse follows the game time's 1.8-second cycle.
TEST_F(PassHdr, ThePulseFollowsTheGameTime)
{
    vidPASS_HDR_PARAMS p;
    const struct {
        float time;
        float x, pulse;
    } cases[] = {
        {0.9f, 0.9f, 0.81f}, {1.0f, 1.0f, 0.64f}, {1.9f, 0.1f, 0.01f}, {0.0f, 0.0f, 0.0f}, {3.7f, 0.1f, 0.01f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        gsFRAME_STATE::SetGameTime(c.time);
        Constants(&p);
        tvxtest::ExpectKindRow(PS(48), {c.x, c.pulse, 0.0f, 0.0f});
    }
    // A game time far past any integer's range still gives a pulse in
    // range (the cycle count is not converted to an integer).
    gsFRAME_STATE::SetGameTime(1e30f);
    Constants(&p);
    ASSERT_EQ(PS(48).size(), 4u);
    EXPECT_GE(PS(48)[1], 0.0f);
}

// c46-c49 on every draw, c45 only with the gamma applied; the tint's
// intensity scales red, green and blue; focus equal to near gives 1000.
TEST_F(PassHdr, TheGlueRegistersFollowTheRecord)
{
    vidPASS_HDR_PARAMS p;
    p.pass = vidHDR_GLUE_FLARES;
    p.gamma_rgb[0] = 2.0f;
    p.gamma_rgb[1] = 4.0f;
    p.gamma_rgb[2] = 0.5f;
    p.gamma_rgb[3] = 8.0f;
    p.desatFactor = 0.4f;
    p.desatTint[0] = 0.5f;
    p.desatTint[1] = 0.25f;
    p.desatTint[2] = 1.0f;
    p.desatTint[3] = 0.75f;
    p.desatTintIntensity = 2.0f;
    p.dofDistFocus = 7.0f;
    p.dofDistNear = 7.0f;
    Constants(&p);
    EXPECT_TRUE(PS(45).empty());
    tvxtest::ExpectKindRow(PS(46), {0.4f, 0.0f, 0.0f, 0.0f});
    tvxtest::ExpectKindRow(PS(47), {1.0f, 0.5f, 2.0f, 0.75f});
    ASSERT_EQ(PS(49).size(), 4u);
    EXPECT_EQ(PS(49)[0], 7.0f);
    EXPECT_EQ(PS(49)[1], 7.0f);
    EXPECT_NEAR(PS(49)[2], 1000.0f, 1e-3f);
    EXPECT_EQ(PS(49)[3], 0.0f);
    EXPECT_TRUE(driver->binds.empty());
    p.pass = vidHDR_BLUR5_H;   // not the glue step: the same registers
    Constants(&p);
    EXPECT_TRUE(PS(45).empty());
    tvxtest::ExpectKindRow(PS(47), {1.0f, 0.5f, 2.0f, 0.75f});
    p.pass = vidHDR_GLUE_FLARES;

    p.applyGammaRGB = 1;
    p.dofDistFocus = 10.999f;
    p.dofDistNear = 1.0f;
    Constants(&p);
    tvxtest::ExpectKindRow(PS(45), {0.5f, 0.25f, 2.0f, 0.0f});
    EXPECT_NEAR(PS(49)[2], 0.1f, 1e-6f);
}

}   // namespace
