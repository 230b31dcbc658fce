// The water pass's parameter record: the groups' reads with their zero
// defaults, the texture fallbacks, writing back, comparing, collecting.
#include <gtest/gtest.h>

#include <string>

#include "engine/pass/vid_pass_water.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_screen.h"

namespace {

using WATER_RECORD = tvxtest::KIND_RECORD<vidPASS_WATER_PARAMS>;
using tvxtest::KindParse;

// Feeds script text to the water pass's reader and checks the record it fills, then writes,
// compares and collects from such records.
struct PassWaterParams : tvxtest::PassScreen {
    PassWaterParams() : PassScreen(*vidGetPassWater()) {}
    // The record isn't reset before the read, so on a failed read the fields not reached keep
    // their earlier values. `base` is the name from which missing textures are looked up.
    bool Read(vidPASS_WATER_PARAMS& record, const std::string& text, const char* base = "")
    {
        return pass.ReadParams(&record, KindParse(text), nullptr, base);
    }
};

// The four required keys, each given empty or by name.
std::string Required(const char* animation = "ocean", const char* waves = "", const char* tint = "",
                     const char* cube = "")
{
    // An empty string still counts as a key that is present, so the defaults make a valid text.
    // Everything else, including the whole sunSpecular and vertexAnimation groups, is left out.
    return std::string("uvs {\n animationType = \"") + animation + "\"\n}\nnormalMap {\n texWaves = \"" + waves +
           "\"\n}\ndiffuse {\n globalColor {\n  texTint = \"" + tint + "\"\n }\n}\nreflections {\n texCube = \"" +
           cube + "\"\n}\n";
}

TEST_F(PassWaterParams, TheIdentityOfTheSlot)
{
    EXPECT_STREQ(pass.GetName(), "water");
    EXPECT_FALSE(pass.UsesCommonCache());
    // Pins the record's size in bytes; a change to its fields that alters the size has to change
    // this number too.
    EXPECT_EQ(pass.GetParamsSize(), 160u);
}

// Keys missing from a group that is read give 0 or false, not the
// defaults of a fresh record.
TEST_F(PassWaterParams, OnlyTheRequiredKeysReadZeros)
{
    WATER_RECORD fresh(pass);
    WATER_RECORD r(pass);
    ASSERT_TRUE(Read(*r, Required()));
    EXPECT_EQ(r->uvs.uvScale, 0.0f);
    EXPECT_EQ(r->normalMap.scale, 0.0f);
    EXPECT_EQ(r->diffuse.waterDensity, 0.0f);
    EXPECT_EQ(r->diffuse.minOpacity, 0.0f);
    EXPECT_EQ(r->reflections.multiplier, 0.0f);
    EXPECT_EQ(r->diffuse.softClipping, 0);
    // Stands outside any group, yet follows the same rule: missing reads as 0, though a fresh
    // record has 1.
    EXPECT_EQ(r->useFog, 0);
    // CompareParams gives 0 for records that differ and non-zero for equal ones, the reverse of
    // strcmp.
    EXPECT_EQ(pass.CompareParams(r.params, fresh.params), 0);
    // A fresh record holds the defaults.
    EXPECT_EQ(fresh->normalMap.scale, 0.3f);
    EXPECT_EQ(fresh->diffuse.softClipping, 1);
    EXPECT_EQ(fresh->useFog, 1);
}

TEST_F(PassWaterParams, TheAnimationTypeByNameWithoutCase)
{
    // An unknown name such as "lake" is no error: the read succeeds and gives type 0, the same as
    // ocean.
    const struct {
        const char* text;
        uint8_t type;
    } cases[] = {{"RIVER", 1}, {"river", 1}, {"Ocean", 0}, {"lake", 0}};
    for (const auto& c : cases) {
        WATER_RECORD r(pass);
        // Preset to the opposite type (1 - 1 = 0, 1 - 0 = 1), so a reader that left the field
        // alone would fail in every case.
        r->uvs.animationType = 1 - c.type;
        ASSERT_TRUE(Read(*r, Required(c.text))) << c.text;
        EXPECT_EQ(r->uvs.animationType, c.type) << c.text;
    }
}

// A missing required key stops the read: fields before it hold what was
// read, later ones what they held.
TEST_F(PassWaterParams, AMissingRequiredKeyStopsTheRead)
{
    WATER_RECORD r(pass);
    // animationType is the missing key. uvScale is read before it and keeps the 2 from the text;
    // normalMap comes later, so its scale of 5 is never taken and the fresh 0.3 remains.
    EXPECT_FALSE(Read(*r, "uvs {\n uvScale = 2\n}\nnormalMap {\n texWaves = \"\"\n scale = 5\n}\n"));
    EXPECT_EQ(r->uvs.uvScale, 2.0f);
    EXPECT_EQ(r->uvs.scrollSpeedScale, 0.0f);
    EXPECT_EQ(r->normalMap.scale, 0.3f);

    WATER_RECORD t(pass);
    // Here the tint inside diffuse is missing. normalMap was read to its end, so its absent scale
    // became 0, while waterDensity comes after the tint and keeps the fresh 0.8 instead of 3.
    EXPECT_FALSE(Read(*t, "uvs {\n animationType = \"river\"\n}\nnormalMap {\n texWaves = \"\"\n}\n"
                          "diffuse {\n waterDensity = 3\n}\n"));
    EXPECT_EQ(t->uvs.animationType, 1);
    EXPECT_EQ(t->normalMap.scale, 0.0f);
    EXPECT_EQ(t->diffuse.waterDensity, 0.8f);
}

TEST_F(PassWaterParams, TextureNamesAndTheirSuffixFallbacks)
{
    // The plain "B" is made as well, so the checks show that the fallback takes the suffixed
    // texture even when the bare name exists.
    txmTEXTURE* nm = Make("B_nm");
    txmTEXTURE* cube = Make("B_cube");
    Make("B");
    WATER_RECORD r(pass);
    ASSERT_TRUE(Read(*r, Required(), "B"));
    EXPECT_EQ(r->normalMap.texWaves.Get(), nm);
    EXPECT_EQ(r->reflections.texCube.Get(), cube);
    // The tint has no fallback.
    EXPECT_EQ(r->diffuse.globalColor.texTint.Get(), nullptr);

    // Without a suffixed texture the reference stays null.
    WATER_RECORD none(pass);
    // No texture is named after "C", and the read still succeeds: a failed fallback isn't a
    // missing key.
    ASSERT_TRUE(Read(*none, Required(), "C"));
    EXPECT_EQ(none->normalMap.texWaves.Get(), nullptr);

    txmTEXTURE* tint = Make("TINT");
    WATER_RECORD named(pass);
    // A name given in the text wins over the fallback: the waves resolve to "B" itself, although
    // base "B" would have led to "B_nm".
    ASSERT_TRUE(Read(*named, Required("ocean", "B", "TINT", ""), "B"));
    EXPECT_STREQ(named->normalMap.texWaves->GetName().CStr(), "B");
    EXPECT_EQ(named->diffuse.globalColor.texTint.Get(), tint);
}

TEST_F(PassWaterParams, ColoursAreStoredOver255AndWrittenAsStored)
{
    WATER_RECORD a(pass);
    // The text lists the fourth component first.
    ASSERT_TRUE(Read(*a, "uvs {\n animationType = \"river\"\n}\nnormalMap {\n texWaves = \"\"\n}\n"
                         "sunSpecular {\n intensity = 0.5\n color = [255, 255, 128, 0]\n}\n"
                         "diffuse {\n waterColorDeep = [0, 51, 102, 255]\n"
                         " globalColor {\n  texTint = \"\"\n  texSize = 4\n }\n"
                         " softClipping = true\n}\n"
                         "reflections {\n texCube = \"\"\n isHDR = true\n"
                         " fresnel {\n power = 5\n }\n}\n"
                         "vertexAnimation {\n speed = 0.5\n}\nuseFog = true\n"));
    // From [255, 255, 128, 0] the first number goes to the last place: x = 255/255 = 1, y =
    // 128/255 = 0.5019608, z = 0, w = 1.
    const float sun[4] = {1.0f, 0.5019608f, 0.0f, 1.0f};
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(a->sunSpecular.color[c], sun[c], 1e-6f) << c;
    // Plain numbers such as this size and the power below aren't divided by 255.
    EXPECT_EQ(a->diffuse.globalColor.texSize, 4.0f);
    EXPECT_EQ(a->reflections.fresnel.power, 5.0f);

    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, a.params));
    // The fresnel group has to be written inside reflections, where the reader looks for it.
    psSECTION reflections;
    ASSERT_TRUE(written.ReadSection("reflections", reflections));
    EXPECT_TRUE(reflections.HasKey("fresnel"));

    // Stored values are written as they are: a reader divides them again.
    WATER_RECORD b(pass);
    ASSERT_TRUE(pass.ReadParams(b.params, written, nullptr, ""));
    EXPECT_EQ(b->uvs.animationType, vidWATER_ANIMATION_RIVER);
    EXPECT_EQ(b->reflections.isHDR, 1);
    EXPECT_EQ(b->vertexAnimation.speed, 0.5f);
    EXPECT_EQ(b->diffuse.softClipping, 1);
    // 0.5019608 / 255 is about 0.00197, so a write followed by a read doesn't preserve colours.
    // The tolerance is tiny to suit so small a value.
    EXPECT_NEAR(b->sunSpecular.color[1], a->sunSpecular.color[1] / 255.0f, 1e-9f);
}

TEST_F(PassWaterParams, ColoursCompareWithinTheToleranceFloatsExactly)
{
    txmTEXTURE* cube = Make("CUBE");
    WATER_RECORD a(pass);
    a->reflections.texCube.Assign(cube);
    WATER_RECORD c(pass);
    // Copied afresh before each change below, so that every comparison sees a single difference.
    pass.CopyParams(c.params, a.params);
    EXPECT_NE(pass.CompareParams(c.params, a.params), 0);
    c->diffuse.waterColorDeep[2] += 5e-7f;
    EXPECT_NE(pass.CompareParams(c.params, a.params), 0);
    pass.CopyParams(c.params, a.params);
    // The same step the colour above was allowed. Near 0.8 neighbouring floats lie about 6e-8
    // apart, so adding 5e-7 does change the stored value.
    c->diffuse.waterDensity += 5e-7f;
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);
    pass.CopyParams(c.params, a.params);
    c->showDiffuse = 1;
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);
    pass.CopyParams(c.params, a.params);
    // Clears the copy's reference alone; `a` keeps the cube for the collector below.
    c->reflections.texCube.Assign(nullptr);
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);

    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, a.params);
    // The unset waves and tint references add no entries. Stops on a wrong count, because Get(0)
    // needs an entry to return.
    ASSERT_EQ(collector.Count(), 1);
    EXPECT_EQ(collector.Get(0), cube);
}

}   // namespace
