// The sky's parameters from a section's "sky": the keep and reset rules,
// the sun from its angles or its direction, and atmospheres refused whole.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "engine/env/sky/gsr_sky_params.h"
#include "engine/ps/ps_loader.h"

namespace {

// Parses short "sky" texts and checks what the reader leaves in a gsrSKY_PARAMS record. Several
// tests read two or three sections into the same record, since what a missing key does, keep the
// old value or reset it, shows only on a record that already holds something. Most texts carry the
// complete atmosphere below, because the reader checks the resulting record and refuses it without
// a usable one. A refused read must leave the record as it was.
constexpr char kAtmosphere[] = "earth_radius = 6360; atmosphere_radius = 6420; view_height = 0.1; rayleighK = 0.0025;"
                               " rayleighH = 8; mieK = 0.001; mieG = 0.76; mieH = 1.2; wavelength = [0.65 0.57 0.475];";

// Returns the section after its loader has been destroyed; the tests read from it and one also
// finds values written into it.
psSECTION Parse(const std::string& text)
{
    psLOADER loader;
    return loader.ParseText(dsSTRING(text.c_str()), "params", "", "mem");
}

// The keys given come first: a key given twice reads as its first.
psSECTION Sky(const std::string& keys) { return Parse(std::string("sky = {\n") + keys + "\n" + kAtmosphere + "\n}\n"); }

}   // namespace

TEST(SkyParams, SunDirectionGivesTheAnglesAndWritesThemBack)
{
    gsrSKY_PARAMS sky;
    // Kept in a variable because the reader adds the angles it worked out to the section itself,
    // where they are looked up below.
    psSECTION section = Sky("sunDir = [0 1 0];");
    ASSERT_TRUE(gsrReadSkyParams(section, sky));
    // Close to straight up the angle is very sensitive: a sine off by 1e-7 already moves it by
    // about 0.026 degrees, so the tolerance is wide.
    EXPECT_NEAR(sky.sunPitch, 90.0f, 0.05f);
    EXPECT_NEAR(sky.sunAzimuth, 0.0f, 1e-4f);
    EXPECT_NEAR(section.GetFloatDef("sky.sunPitch", -1.0f), 90.0f, 0.05f);
    EXPECT_NEAR(section.GetFloatDef("sky.sunAzimuth", -1.0f), 0.0f, 1e-4f);
    // A direction too short to normalise is straight up.
    ASSERT_TRUE(gsrReadSkyParams(Sky("sunDir = [0 0 0];"), sky));
    EXPECT_NEAR(sky.sunDirection.y, 1.0f, 1e-3f);
}

TEST(SkyParams, OneAngleKeepsTheOther)
{
    gsrSKY_PARAMS sky;
    ASSERT_TRUE(gsrReadSkyParams(Sky("sunAzimuth = 120; sunPitch = 35;"), sky));
    // Gives the pitch alone. The azimuth of 120 comes from the record, and the direction has to be
    // worked out again from both.
    ASSERT_TRUE(gsrReadSkyParams(Sky("sunPitch = 30;"), sky));
    EXPECT_EQ(sky.sunAzimuth, 120.0f);
    EXPECT_EQ(sky.sunPitch, 30.0f);
    const double p = 30.0 * M_PI / 180.0;
    const double a = 120.0 * M_PI / 180.0;
    // The pitch lifts the sun from the ground plane towards y and the azimuth turns it from x
    // towards z. For 30 and 120 degrees the direction is (-0.433, 0.5, 0.75).
    EXPECT_NEAR(sky.sunDirection.x, std::cos(p) * std::cos(a), 1e-6);
    EXPECT_NEAR(sky.sunDirection.y, std::sin(p), 1e-6);
    EXPECT_NEAR(sky.sunDirection.z, std::cos(p) * std::sin(a), 1e-6);
}

TEST(SkyParams, TheSunFlareKeepsWithoutItsSectionAndResetsInAnEmptyOne)
{
    gsrSKY_PARAMS sky;
    ASSERT_TRUE(gsrReadSkyParams(Sky("sunFlare = { discColor = [255 128 128 128]; discIntens = 3; discSize = 0.5;"
                                     " flareColor = [255 255 255 255]; flareIntens = 2; flareSize = 4;"
                                     " lensFlareIntens = 0.5; lensFlare = \"sun\" }"),
                                 sky));
    // Colours are written with alpha first and stored with it last, so the leading 255 ends up in
    // component 3 as 1. The others are made linear with the exponent 2.2: (128 / 255) ^ 2.2 =
    // 0.2195.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(sky.discColour[c], 0.2195f, 1e-4f) << c;
    EXPECT_FLOAT_EQ(sky.discColour[3], 1.0f);
    for (float c : sky.flareColour)
        EXPECT_FLOAT_EQ(c, 1.0f);
    EXPECT_EQ(sky.discIntensity, 3.0f);
    EXPECT_STREQ(sky.lensFlare.CStr(), "sun");

    // No "sunFlare" at all: the disc and flare values of the previous read stay.
    ASSERT_TRUE(gsrReadSkyParams(Sky(""), sky));
    EXPECT_EQ(sky.discIntensity, 3.0f);
    EXPECT_EQ(sky.flareSize, 4.0f);
    EXPECT_STREQ(sky.lensFlare.CStr(), "sun");

    // An empty "sunFlare" counts as given, so its missing keys go to 0 and the lens flare's name
    // to empty.
    ASSERT_TRUE(gsrReadSkyParams(Sky("sunFlare = { }"), sky));
    EXPECT_EQ(sky.discColour[0], 0.0f);
    EXPECT_EQ(sky.discIntensity, 0.0f);
    EXPECT_EQ(sky.flareSize, 0.0f);
    EXPECT_EQ(sky.lensFlareIntensity, 0.0f);
    EXPECT_TRUE(sky.lensFlare.IsEmpty());
}

TEST(SkyParams, KeptKeysKeepAndResetKeysReset)
{
    gsrSKY_PARAMS sky;
    ASSERT_TRUE(gsrReadSkyParams(Sky("skyTexture = \"clouds\"; skyTextureIntensity = 2; skyTextureRotation = 45;"
                                     " sunColor = [255 255 255 255]; sunColorMultiplier = 4; visibleVertAngle = 90;"
                                     " outscatterFromFog = true; outscatterFromFogAmount = 0.5;"),
                                 sky));
    // Written in degrees, stored in radians.
    EXPECT_NEAR(sky.visibleVertAngle, float(M_PI / 2), 1e-6f);
    // The viewer stands on the planet's axis at radius plus view height, 6360 + 0.1.
    EXPECT_EQ(sky.viewer.y, 6360.1f);
    // One over the depth of the air, 6420 - 6360 = 60.
    EXPECT_NEAR(sky.inverseThickness, 1.0f / 60.0f, 1e-7f);
    // Only a planet radius: the rest of the atmosphere is kept.
    ASSERT_TRUE(gsrReadSkyParams(Parse("sky = { earth_radius = 6350 }\n"), sky));
    EXPECT_EQ(sky.planet.radius, 6350.0f);
    EXPECT_EQ(sky.atmosphere.radius, 6420.0f);
    EXPECT_EQ(sky.rayleighH, 8.0f);
    EXPECT_FLOAT_EQ(sky.wavelength[2], 0.475f);
    // The multiplier is kept while the sun colour it belongs to is reset, as checked below; the
    // two rules go key by key, not by group.
    EXPECT_EQ(sky.sunColourMultiplier, 4.0f);
    EXPECT_EQ(sky.outscatterFromFog, 1);
    EXPECT_EQ(sky.outscatterFromFogAmount, 0.5f);
    // Derived values follow the new radius: 6350 plus the kept view height of 0.1.
    EXPECT_FLOAT_EQ(sky.viewer.y, 6350.1f);
    // From here on come the keys that fall back to empty or 0 when a "sky" does not mention them.
    EXPECT_TRUE(sky.skyTexture.IsEmpty());
    EXPECT_EQ(sky.skyTextureIntensity, 0.0f);
    EXPECT_EQ(sky.skyTextureRotation, 0.0f);
    EXPECT_EQ(sky.sunColour[0], 0.0f);
    EXPECT_EQ(sky.visibleVertAngle, 0.0f);
    // Without "sky" nothing changes.
    ASSERT_TRUE(gsrReadSkyParams(Parse("fog = { density = 1 }\n"), sky));
    EXPECT_EQ(sky.planet.radius, 6350.0f);
}

// The demo's atmosphere with some of its keys given other values.
psSECTION Changed(std::initializer_list<std::pair<const char*, const char*>> changes)
{
    std::pair<const char*, std::string> keys[] = {{"earth_radius", "6360"}, {"atmosphere_radius", "6420"},
                                                  {"view_height", "0.1"},   {"rayleighK", "0.0025"},
                                                  {"rayleighH", "8"},       {"mieK", "0.001"},
                                                  {"mieH", "1.2"},          {"wavelength", "[0.65 0.57 0.475]"}};
    // Swaps the value in place, so every key is written once; a second entry after the first would
    // not be read. A name that matches no key is passed over silently.
    for (const auto& change : changes)
        for (auto& key : keys)
            if (std::string(key.first) == change.first)
                key.second = change.second;
    std::string text = "sky = {\n";
    for (const auto& key : keys)
        text += std::string(key.first) + " = " + key.second + ";\n";
    return Parse(text + "}\n");
}

TEST(SkyParams, AnAtmosphereTheTablesCannotComeFromIsRefusedWhole)
{
    struct CASE {
        // The pairs live as long as the array below because they are written directly in its
        // initialiser. A list made elsewhere and copied in would point at storage that is gone.
        std::initializer_list<std::pair<const char*, const char*>> changes;
        const char* reason;
    };
    // The top of the air must lie above the viewer, not just the ground: 6360 fails against
    // 6360.1. The scale heights and wavelengths end up as divisors in the scattering, so 0 is
    // refused for them, while the reason for mieK speaks of values below 0. The texts are compared
    // whole, number format included.
    const CASE cases[] = {
        {{{"atmosphere_radius", "6360"}}, "atmosphere_radius 6360 not above earth_radius 6360 + view_height 0.1"},
        {{{"atmosphere_radius", "6000"}}, "atmosphere_radius 6000 not above earth_radius 6360 + view_height 0.1"},
        {{{"rayleighH", "0"}}, "rayleighH 0 not above 0"},
        {{{"mieH", "-1"}}, "mieH -1 not above 0"},
        {{{"wavelength", "[0.65 0 0.475]"}}, "wavelength 0.65 0 0.475 not above 0 in each"},
        {{{"mieK", "-1"}}, "mieK -1 below 0 or no finite number"},
        {{{"view_height", "-1"}}, "view_height -1 below 0"},
    };
    for (const CASE& c : cases) {
        gsrSKY_PARAMS sky;
        // Fills the record with a valid sky first, so that there is something for a refused read
        // to damage.
        ASSERT_TRUE(gsrReadSkyParams(Sky("sunAzimuth = 120; sunPitch = 35;"), sky));
        dsSTRING reason;
        // The reason is an optional third argument; the other calls leave it out.
        EXPECT_FALSE(gsrReadSkyParams(Changed(c.changes), sky, &reason)) << c.reason;
        EXPECT_STREQ(reason.CStr(), c.reason);
        // The record as it was.
        EXPECT_EQ(sky.atmosphere.radius, 6420.0f) << c.reason;
        EXPECT_EQ(sky.rayleighH, 8.0f) << c.reason;
        EXPECT_EQ(sky.sunPitch, 35.0f) << c.reason;
    }
    // A fresh record with no atmosphere is refused too.
    gsrSKY_PARAMS fresh;
    // A pitch alone is no sky: a new record has no atmosphere to fall back on, unlike the reused
    // ones above. The separate check gives the same verdict on the record left behind.
    EXPECT_FALSE(gsrReadSkyParams(Parse("sky = { sunPitch = 10 }\n"), fresh));
    EXPECT_FALSE(gsrCheckSkyParams(fresh));
}
