// The level's global fog: its settings from the scene parameters' "fog"
// and the terms the fog pass reads from them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/ps/ps_loader.h"
#include "engine/render/gsr_fog.h"

namespace {

gsrFOG_SETTINGS Read(const char* text)
{
    psLOADER loader;
    return gsrReadFogSettings(loader.ParseText(dsSTRING(text), "params", "", "mem"));
}

}   // namespace

TEST(Fog, SettingsComeFromTheSceneParametersFogSection)
{
    // Without the section, or without a density: no fog.
    EXPECT_EQ(Read("background_color = [150 180 220]\n").density, 0.0f);
    EXPECT_EQ(Read("fog = { color = [255 255 255 255] }\n").density, 0.0f);
    EXPECT_EQ(gsrReadFogSettings(psSECTION()).density, 0.0f);

    const gsrFOG_SETTINGS fog = Read("fog = { density = 0.02; atmosphereHeight = 50; atmosphereSeaLevel = -3;\n"
                                     "  artistTweakDensityOffset = 0.5; color = [300 255 128 0] }\n");
    EXPECT_FLOAT_EQ(fog.density, 0.02f);
    EXPECT_FLOAT_EQ(fog.height, 50.0f);
    EXPECT_FLOAT_EQ(fog.seaLevel, -3.0f);
    EXPECT_FLOAT_EQ(fog.evenShare, 0.5f);
    // Linear light: 0-255 over 255 to the power 2.2, held to 0-255; four
    // numbers give alpha first, three alpha 255.
    EXPECT_FLOAT_EQ(fog.colour[0], 1.0f);
    EXPECT_NEAR(fog.colour[1], std::pow(128.0f / 255.0f, 2.2f), 1e-6f);
    EXPECT_EQ(fog.colour[2], 0.0f);
    EXPECT_FLOAT_EQ(fog.colour[3], 1.0f);
    const gsrFOG_SETTINGS three = Read("fog = { density = 1; color = [0 255 51] }\n");
    EXPECT_EQ(three.colour[0], 0.0f);
    EXPECT_FLOAT_EQ(three.colour[1], 1.0f);
    EXPECT_NEAR(three.colour[2], std::pow(0.2f, 2.2f), 1e-6f);
    EXPECT_FLOAT_EQ(three.colour[3], 1.0f);

    // A height of 0 or less keeps the falloff defined.
    for (const char* height : {"0", "-4"}) {
        const std::string text = std::string("fog = { density = 1; atmosphereHeight = ") + height + " }\n";
        EXPECT_FLOAT_EQ(Read(text.c_str()).height, 1e-6f) << height;
    }
}

TEST(Fog, TheTermsTakeTheDensityAtTheCamerasHeight)
{
    gsrFOG_SETTINGS fog;
    fog.density = 0.02f;
    fog.height = 10.0f;
    fog.seaLevel = 2.0f;
    fog.evenShare = 0.25f;
    float terms[4];
    // At the sea level the density as given; a height above it lower by e.
    gsrFogTerms(fog, 2.0f, terms);
    EXPECT_FLOAT_EQ(terms[0], 0.02f);
    EXPECT_FLOAT_EQ(terms[1], 0.1f);
    EXPECT_FLOAT_EQ(terms[2], 0.005f);
    EXPECT_EQ(terms[3], 0.0f);
    gsrFogTerms(fog, 12.0f, terms);
    EXPECT_NEAR(terms[0], 0.02f / std::exp(1.0f), 1e-7f);
    EXPECT_NEAR(terms[2], 0.25f * 0.02f / std::exp(1.0f), 1e-7f);
}
