// The radial-blur pass: its record (the tint kept in 0-255), key, render
// state and constants.
#include "engine/pass/vid_pass_radial_blur.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using Strings = std::vector<std::string>;
using RADIAL_BLUR_RECORD = tvxtest::KIND_RECORD<vidPASS_RADIAL_BLUR_PARAMS>;

struct PassRadialBlur : tvxtest::PassKindDraw {
    PassRadialBlur() : tvxtest::PassKindDraw(*vidGetPassRadialBlur()) {}
    static Strings Own(const DRAW& d)
    {
        Strings own;
        for (const std::string& name : d.defines)
            if (name.rfind("RADIAL_BLUR_", 0) == 0)
                own.push_back(name);
        return own;
    }
};

// Pixel c41: the tint over 255 times the intensity, and its weight from the
// mean distance to white, limited to 0-0.4; a tint define only for an
// intensity above 0.
TEST_F(PassRadialBlur, TheTintAndItsWeightFollowTheColourAndIntensity)
{
    const struct {
        float r, g, b, intensity;
        float expected[4];
        bool define;
    } cases[] = {
        {255.0f, 0.0f, 0.0f, 1.0f, {1.0f, 0.0f, 0.0f, 0.4f}, true},
        {250.0f, 250.0f, 250.0f, 1.0f, {0.980392f, 0.980392f, 0.980392f, 0.186078f}, true},
        {255.0f, 255.0f, 255.0f, 1.0f, {1.0f, 1.0f, 1.0f, 0.0f}, true},
        {255.0f, 128.0f, 0.0f, 1.0f, {1.0f, 0.501961f, 0.0f, 0.4f}, true},
        {255.0f, 128.0f, 0.0f, -1.0f, {-1.0f, -0.501961f, 0.0f, 0.4f}, false},
        {255.0f, 255.0f, 255.0f, 0.0f, {0.0f, 0.0f, 0.0f, 0.4f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " x " +
                     std::to_string(c.intensity));
        vidPASS_RADIAL_BLUR_PARAMS p;
        p.tintColor[0] = c.r;
        p.tintColor[1] = c.g;
        p.tintColor[2] = c.b;
        p.tintColor[3] = 77.0f;   // not used
        p.tintIntensity = c.intensity;
        Constants(&p);
        const std::vector<float> tint = PS(41);
        ASSERT_EQ(tint.size(), 4u);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_NEAR(tint[i], c.expected[i], 1e-5f) << i;
        EXPECT_EQ(Build(&p).Has("RADIAL_BLUR_TINT"), c.define);
    }
}

// Each step its define; both blend with alpha, keep the target's alpha and
// write no depth or gamma; the centre and strength in c40, the source at
// sampler 3 with its own filtering.
TEST_F(PassRadialBlur, BothStepsBlendAndLoadTheCentre)
{
    const Strings changes = {"zWrite=0", "zTest=0", "cull=0", "blend=3", "alphaBlend=0", "gammaWrite=0"};
    vidPASS_RADIAL_BLUR_PARAMS p;
    p.center_x = 0.25f;
    p.center_y = 0.75f;
    p.scale = 2.0f;
    p.tex_lowres_4x.Assign(Make("frame"));
    for (uint8_t step : {vidRADIAL_BLUR_PREPARE, vidRADIAL_BLUR_OVERLAY}) {
        SCOPED_TRACE(int(step));
        p.pass = step;
        const DRAW d = Build(&p);
        EXPECT_EQ(Own(d),
                  (Strings{step == vidRADIAL_BLUR_PREPARE ? "RADIAL_BLUR_PASS_PREPARE" : "RADIAL_BLUR_PASS_OVERLAY",
                           "RADIAL_BLUR_TINT"}));
        EXPECT_EQ(d.changes, changes);
        EXPECT_EQ(tvxtest::StreamWords(d.streams), "00000001 00000010");
        Constants(&p);
        tvxtest::ExpectKindRow(PS(40), {0.25f, 0.75f, 2.0f, 0.0f});
        EXPECT_EQ(Binds(), Strings{"3:frame/0"});
    }
}

// The tint is stored as the script gives it (the script's order is alpha,
// red, green, blue), not divided by 255, and written back so; the reader's
// intensity default is 0; without the texture key the read stops there.
TEST_F(PassRadialBlur, TheTintIsStoredUnscaledAndTheTextureIsRequired)
{
    Make("frame");
    RADIAL_BLUR_RECORD r(pass);
    EXPECT_EQ(r->tintIntensity, 1.0f);
    ASSERT_TRUE(r.Read("pass = \"OVERLAY\"\ncenter_x = 0.3\ntex_lowres_4x = \"frame\"\n"
                       "tintColor = [255, 255, 128, 0]\n"));
    EXPECT_EQ(r->pass, vidRADIAL_BLUR_OVERLAY);
    EXPECT_EQ(r->center_y, 0.0f);
    EXPECT_EQ(r->tintColor[0], 255.0f);
    EXPECT_EQ(r->tintColor[1], 128.0f);
    EXPECT_EQ(r->tintColor[2], 0.0f);
    EXPECT_EQ(r->tintColor[3], 255.0f);
    EXPECT_EQ(r->tintIntensity, 0.0f);

    r->tintIntensity = 1.0f;
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, r.params));
    RADIAL_BLUR_RECORD back(pass);
    ASSERT_TRUE(pass.ReadParams(back.params, written, nullptr, ""));
    EXPECT_NE(pass.CompareParams(back.params, r.params), 0);
    EXPECT_EQ(back->tintColor[1], 128.0f);

    RADIAL_BLUR_RECORD stops(pass);
    EXPECT_FALSE(stops.Read("pass = \"overlay\"\nscale = 3\ntintColor = [1, 2, 3, 4]\ntintIntensity = 5\n"));
    EXPECT_EQ(stops->scale, 3.0f);
    EXPECT_EQ(stops->tintColor[0], 0.0f);
    EXPECT_EQ(stops->tintIntensity, 1.0f);
}

// The tint compares within 1e-6, the rest exactly, the texture by
// identity; only a texture is collected.
TEST_F(PassRadialBlur, TheTintComparesWithinATolerance)
{
    const struct {
        const char* what;
        void (*change)(vidPASS_RADIAL_BLUR_PARAMS&);
        bool equal;
    } cases[] = {
        {"tint 5e-7 apart", [](vidPASS_RADIAL_BLUR_PARAMS& p) { p.tintColor[2] = 5e-7f; }, true},
        {"tint 2e-6 apart", [](vidPASS_RADIAL_BLUR_PARAMS& p) { p.tintColor[0] = 2e-6f; }, false},
        {"intensity", [](vidPASS_RADIAL_BLUR_PARAMS& p) { p.tintIntensity = 1.0000001f; }, false},
        {"centre", [](vidPASS_RADIAL_BLUR_PARAMS& p) { p.center_y = 0.50000006f; }, false},
        {"step", [](vidPASS_RADIAL_BLUR_PARAMS& p) { p.pass = vidRADIAL_BLUR_OVERLAY; }, false},
    };
    const vidPASS_RADIAL_BLUR_PARAMS plain;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vidPASS_RADIAL_BLUR_PARAMS x;
        c.change(x);
        EXPECT_EQ(pass.CompareParams(&x, &plain) != 0, c.equal);
    }
    vidPASS_RADIAL_BLUR_PARAMS textured;
    textured.tex_lowres_4x.Assign(Make("frame"));
    EXPECT_EQ(pass.CompareParams(&textured, &plain), 0);
    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, &plain);
    EXPECT_EQ(collector.Count(), 0);
    pass.CollectResources(collector, &textured);
    ASSERT_EQ(collector.Count(), 1);
    EXPECT_EQ(collector.Get(0)->GetName(), "frame");
}

}   // namespace
