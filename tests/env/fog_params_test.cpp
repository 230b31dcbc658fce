// The fog parameter block: reading a section's "fog", blending two blocks
// and the text dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/env/sky/fog_params.h"
#include "engine/ps/ps_loader.h"

namespace {

// Parses the text and reads its "fog" into a fresh block, so a key left out shows its default in
// the result.
fogPARAMS Read(const char* text)
{
    psLOADER loader;
    fogPARAMS block;
    fogReadParams(loader.ParseText(dsSTRING(text), "params", "", "mem"), block);
    return block;
}

}   // namespace

TEST(FogParams, ReadingTakesEachKeyAndItsDefault)
{
    const fogPARAMS fog = Read("fog = { density = 0.02; artistTweakDensityOffset = 0.5; volumeDensityOffset = 0.25;\n"
                               "  atmosphereHeightScale = 4; atmosphereHeight = 50; atmosphereCutoffDist = 900;\n"
                               "  atmosphereSeaLevel = -3; color = [255 255 128 0]; colorMultiplier = 2;\n"
                               "  inscatterFromSky = true; rayleighInscatter = 0.75 }\n");
    EXPECT_FLOAT_EQ(fog.density, 0.02f);
    EXPECT_FLOAT_EQ(fog.artistDensityOffset, 0.5f);
    EXPECT_FLOAT_EQ(fog.volumeDensityOffset, 0.25f);
    EXPECT_FLOAT_EQ(fog.heightScale, 4.0f);
    EXPECT_FLOAT_EQ(fog.height, 100.0f);   // premultiplied: 50 x 4 x 0.5
    EXPECT_FLOAT_EQ(fog.cutoffDistance, 900.0f);
    EXPECT_FLOAT_EQ(fog.seaLevel, -3.0f);
    // Four numbers are alpha first; each over 255 to the power 2.2.
    EXPECT_FLOAT_EQ(fog.colour[0], 1.0f);
    // The text gives alpha 255, red 255, green 128 and blue 0, while the block stores red, green,
    // blue and then alpha. Green is 128 / 255 = 0.502, and to the power 2.2 about 0.2195.
    EXPECT_NEAR(fog.colour[1], 0.2195f, 1e-4f);
    EXPECT_EQ(fog.colour[2], 0.0f);
    EXPECT_FLOAT_EQ(fog.colour[3], 1.0f);
    EXPECT_FLOAT_EQ(fog.colourMultiplier, 2.0f);
    EXPECT_EQ(fog.inscatterFromSky, 1);
    EXPECT_FLOAT_EQ(fog.rayleighInscatter, 0.75f);

    // An empty "fog": every default, the scale 2 (the height as given).
    const fogPARAMS empty = Read("fog = { }\n");
    EXPECT_EQ(empty.density, 0.0f);
    EXPECT_FLOAT_EQ(empty.heightScale, 2.0f);
    EXPECT_EQ(empty.height, 0.0f);
    EXPECT_EQ(empty.inscatterFromSky, 0);
    // Stored as 30 x 2 x 0.5, so with the default scale the factor of a half cancels out.
    EXPECT_EQ(Read("fog = { atmosphereHeight = 30 }\n").height, 30.0f);
}

TEST(FogParams, AScaleOfZeroOrLessStoresTheLeast)
{
    // Zero and a negative scale end at the same small positive value, so the stored height stays
    // above zero: 40 x 1e-6 x 0.5 = 2e-5.
    for (const char* scale : {"0", "-3"}) {
        const std::string text =
            std::string("fog = { atmosphereHeightScale = ") + scale + "; atmosphereHeight = 40 }\n";
        const fogPARAMS fog = Read(text.c_str());
        EXPECT_FLOAT_EQ(fog.heightScale, 1e-6f) << scale;
        EXPECT_FLOAT_EQ(fog.height, 40.0f * 1e-6f * 0.5f) << scale;
    }
}

TEST(FogParams, WithoutFogTheBlockStaysAsItIs)
{
    fogPARAMS block;
    block.density = 7.0f;
    block.geometric[1] = 3.0f;
    psLOADER loader;
    fogReadParams(loader.ParseText(dsSTRING("sky = { }\n"), "params", "", "mem"), block);
    // An empty section is accepted too and leaves the block alone, just like a section that lacks
    // "fog".
    fogReadParams(psSECTION(), block);
    EXPECT_EQ(block.density, 7.0f);
    // The further values are set by no key.
    fogReadParams(loader.ParseText(dsSTRING("fog = { density = 1 }\n"), "params", "", "mem"), block);
    EXPECT_EQ(block.density, 1.0f);
    EXPECT_EQ(block.geometric[1], 3.0f);
}

namespace {

// Fills a block from one number, with a different rule for most fields, so a blend that mixed up
// two fields would show. The tests use 0 and 2 as the ends and 9 for an output with recognisable
// old contents.
fogPARAMS Block(float base)
{
    fogPARAMS b;
    b.density = base;
    for (int i = 0; i < 3; ++i) {
        // The added 1 keeps these above zero at base 0, as they are blended through logarithms.
        // The linear values next to them may be zero or negative.
        b.geometric[i] = base + 1.0f + float(i);
        b.linear[i] = base - float(i);
    }
    b.artistDensityOffset = base * 0.5f;
    b.volumeDensityOffset = base + 0.25f;
    b.cutoffDistance = base * 100.0f;
    b.seaLevel = -base;
    // Also blended by ratio, hence the 1 that keeps it positive at base 0.
    b.height = base * 10.0f + 1.0f;
    for (int c = 0; c < 4; ++c)
        b.colour[c] = base * 0.1f + 0.05f * float(c);
    b.colourMultiplier = base * 2.0f;
    // Gives 0 for the "from" block and 1 for the other two, so the switch has to change at both
    // ends of the blend.
    b.inscatterFromSky = base > 1.0f ? 1 : 0;
    b.rayleighInscatter = base * 3.0f;
    b.heightScale = base + 2.0f;
    return b;
}

}   // namespace

TEST(FogParams, BlendingGivesFromAtZeroAndToAtOne)
{
    const fogPARAMS from = Block(0.0f);
    const fogPARAMS to = Block(2.0f);
    // Old contents that match neither end, so a field the blend does not write can be recognised.
    fogPARAMS out = Block(9.0f);
    // The target comes before the source in the argument list; swapping them would reverse the
    // blend.
    fogBlend(to, from, out, 0.0f);
    // Linear fields exactly; geometric ones within a float's rounding.
    for (int i = 0; i < 3; ++i) {
        // Compared exactly, since a ratio of 0 adds nothing to the start value. At ratio 1 a small
        // tolerance is allowed, as adding the difference back can round.
        EXPECT_EQ(out.linear[i], from.linear[i]);
        EXPECT_NEAR(out.geometric[i], from.geometric[i], 1e-6f);
    }
    EXPECT_EQ(out.artistDensityOffset, from.artistDensityOffset);
    EXPECT_EQ(out.volumeDensityOffset, from.volumeDensityOffset);
    EXPECT_EQ(out.cutoffDistance, from.cutoffDistance);
    EXPECT_EQ(out.seaLevel, from.seaLevel);
    EXPECT_EQ(out.rayleighInscatter, from.rayleighInscatter);
    EXPECT_EQ(out.colour[0], from.colour[0]);
    EXPECT_NEAR(out.density, 0.0f, 1e-9f);   // geometric from 0, through the offset
    EXPECT_NEAR(out.height, from.height, 1e-6f);
    // The old output held 1 here, so a 0 proves that the switch was written.
    EXPECT_EQ(out.inscatterFromSky, 0);
    // Alpha and the height scale are not written.
    EXPECT_EQ(out.colour[3], Block(9.0f).colour[3]);
    // The old 11 stays, although the source has 2, so after a blend the height scale need not fit
    // the blended height.
    EXPECT_EQ(out.heightScale, Block(9.0f).heightScale);

    fogBlend(to, from, out, 1.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(out.linear[i], to.linear[i], 1e-6f);
        EXPECT_NEAR(out.geometric[i], to.geometric[i], 1e-5f);
    }
    EXPECT_NEAR(out.density, to.density, 1e-5f);
    EXPECT_NEAR(out.colourMultiplier, to.colourMultiplier, 1e-5f);
    EXPECT_NEAR(out.seaLevel, to.seaLevel, 1e-6f);
    EXPECT_NEAR(out.height, to.height, 1e-4f);
    EXPECT_EQ(out.inscatterFromSky, 1);
}

TEST(FogParams, BlendsMoveByRatioAndTheSwitchFlipsAtHalf)
{
    fogPARAMS from;
    fogPARAMS to;
    // The ends differ by a factor of 100, which sets a blend by ratio well apart from a straight
    // one: half way it gives 100, not 505.
    from.height = 10.0f;
    to.height = 1000.0f;
    // A start of 0 has no logarithm, so both ends are raised by 1e-6 and the same amount is taken
    // off again. Half way that is about 0.001 - 0.000001 = 0.000999.
    from.density = 0.0f;
    to.density = 1.0f;
    to.inscatterFromSky = 1;
    struct CASE {
        float t;
        int32_t inscatter;
    };
    // The two middle ratios pin down the flip: 0.49999 still takes the source's switch and exactly
    // 0.5 takes the target's.
    for (const CASE& c : {CASE{0.25f, 0}, CASE{0.49999f, 0}, CASE{0.5f, 1}, CASE{0.75f, 1}}) {
        fogPARAMS out;
        fogBlend(to, from, out, c.t);
        EXPECT_EQ(out.inscatterFromSky, c.inscatter) << c.t;
        // The tolerance is a thousandth of the result, as the height runs from about 31.6 at 0.25
        // to 316 at 0.75.
        EXPECT_NEAR(out.height, 10.0f * std::pow(100.0f, c.t), 1e-3f * out.height) << c.t;
        // From 0 the offset keeps the logarithm defined.
        const double density = std::exp(std::log(1e-6) + c.t * (std::log(1.0 + 1e-6) - std::log(1e-6))) - 1e-6;
        EXPECT_NEAR(out.density, density, 1e-4 * density + 1e-7) << c.t;
        EXPECT_TRUE(std::isfinite(out.density));
    }
}

TEST(FogParams, TheDumpHasOneLineAValue)
{
    fogPARAMS fog;
    fog.density = 0.02f;
    fog.artistDensityOffset = 0.5f;
    fog.volumeDensityOffset = -1.0f;
    fog.height = 100.0f;
    fog.cutoffDistance = 900.0f;
    fog.seaLevel = -3.0f;
    fog.colour[0] = 1.0f;
    fog.colour[1] = 0.25f;
    fog.colour[2] = 0.125f;
    // Alpha is given a value of its own, yet the expected colour line holds just the first three
    // numbers.
    fog.colour[3] = 0.5f;
    fog.colourMultiplier = 2.0f;
    // Dumped under the label inscatterFromSkyAmount, unlike the key rayleighInscatter that the
    // reader takes. The other labels match the reader's keys.
    fog.rayleighInscatter = 0.75f;
    fog.inscatterFromSky = 1;
    // The heading is put in by the caller; the dump must append to the text and not replace it.
    dsSTRING text("fog:\n");
    fogDumpParams(text, fog);
    // The whole text is compared, so the order of the lines, the six decimals and the word true
    // are all fixed. The height appears as stored, already multiplied, and the height scale has no
    // line.
    EXPECT_STREQ(text.CStr(), "fog:\n"
                              "density: 0.020000\n"
                              "artistTweakDensityOffset: 0.500000\n"
                              "volumeDensityOffset: -1.000000\n"
                              "atmosphereHeight: 100.000000\n"
                              "atmosphereCutoffDist: 900.000000\n"
                              "atmosphereSeaLevel: -3.000000\n"
                              "color: 1.000000 0.250000 0.125000\n"
                              "colorMultiplier: 2.000000\n"
                              "inscatterFromSkyAmount: 0.750000\n"
                              "inscatterFromSky: true\n");
}
