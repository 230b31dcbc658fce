// The tree pass's parameter record: the groups' reads with their zero
// defaults, the required textures and their fallbacks, writing back,
// comparing, collecting.
#include <gtest/gtest.h>

#include <string>

#include "engine/pass/vid_pass_tree.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_screen.h"

namespace {

using TREE_RECORD = tvxtest::KIND_RECORD<vidPASS_TREE_PARAMS>;
using tvxtest::KindParse;

// Reads records from text through the tree pass. Read passes no second section and lets a test
// choose the base name that texture fallbacks start from.
struct PassTreeParams : tvxtest::PassScreen {
    PassTreeParams() : PassScreen(*vidGetPassTree()) {}
    bool Read(vidPASS_TREE_PARAMS& record, const std::string& text, const char* base = "")
    {
        return pass.ReadParams(&record, KindParse(text), nullptr, base);
    }
};

// The required "tex" keys, each empty unless given.
std::string TreeTextures(const char* base = "", const char* translucencyMask = "")
{
    // All five keys are written even when empty, because an absent one makes the read fail, while
    // an empty one is accepted and may fall back.
    return std::string("tex {\n base = \"") + base + "\"\n NM = \"\"\n specular = \"\"\n translucencyMask = \"" +
           translucencyMask + "\"\n heightMap = \"\"\n}\n";
}

TEST_F(PassTreeParams, TheIdentityOfTheSlot)
{
    EXPECT_STREQ(pass.GetName(), "tree");
    EXPECT_FALSE(pass.UsesCommonCache());
    // Fixes the record's size in bytes. A field added to or taken from the record changes it, so
    // this number has to change too.
    EXPECT_EQ(pass.GetParamsSize(), 116u);
}

TEST_F(PassTreeParams, GroupsReadTheirKeysAndZerosForTheRest)
{
    TREE_RECORD r(pass);
    // Set before the read, to prove that a group absent from the text is written with zeros and
    // not left as it was.
    r->specular.power = 9;
    ASSERT_TRUE(Read(*r, "doubleSideLighting {\n use = true\n viewDependence = 0.5\n}\n"
                         "animation {\n enable = true\n bending {\n speed = 2\n }\n noise {\n amplitude = 0.3\n }\n}\n"
                         "sprite = true\nambient {\n vertexAmbientOcclusion = true\n occlusionAmount = 0.7\n}\n" +
                             TreeTextures()));
    EXPECT_EQ(r->doubleSideLighting.use, 1);
    // Given in the text, while its neighbour below is not: a group that is present still reads 0
    // for its missing keys.
    EXPECT_EQ(r->doubleSideLighting.viewDependence, 0.5f);
    EXPECT_EQ(r->doubleSideLighting.translucencyAmount, 0.0f);
    EXPECT_EQ(r->animation.enable, 1);
    EXPECT_EQ(r->animation.bending.speed, 2.0f);
    EXPECT_EQ(r->animation.bending.amplitude, 0.0f);
    EXPECT_EQ(r->animation.noise.amplitude, 0.3f);
    EXPECT_EQ(r->sprite, 1);
    EXPECT_EQ(r->ambient.vertexAmbientOcclusion, 1);
    EXPECT_EQ(r->ambient.occlusionAmount, 0.7f);
    // A missing group reads its defaults.
    EXPECT_EQ(r->specular.power, 0.0f);
    EXPECT_EQ(r->diffuse.intensity, 0.0f);
}

// A missing texture key stops the read after the textures before it.
TEST_F(PassTreeParams, AMissingTextureKeyStopsTheRead)
{
    txmTEXTURE* bark = Make("BARK");
    txmTEXTURE* height = Make("HEIGHT");
    TREE_RECORD r(pass);
    // Marks the slot, so that the test can tell "not read" from "read as empty".
    r->tex.heightMap.Assign(height);
    // Only translucencyMask is left out. It is read before heightMap, so the empty heightMap in
    // the text is never reached and the texture set above stays.
    EXPECT_FALSE(
        Read(*r, "sprite = true\ntex {\n base = \"BARK\"\n NM = \"\"\n specular = \"\"\n heightMap = \"\"\n}\n"));
    EXPECT_EQ(r->sprite, 1);
    EXPECT_EQ(r->tex.base.Get(), bark);
    EXPECT_EQ(r->tex.heightMap.Get(), height);
    // With no "tex" section at all the read fails too, but the groups that come before it have
    // been stored.
    TREE_RECORD none(pass);
    EXPECT_FALSE(Read(*none, "diffuse {\n intensity = 2\n}\n"));
    EXPECT_EQ(none->diffuse.intensity, 2.0f);
}

// "base" falls back to the base name itself, the others to it with their
// suffix; without a base name nothing is retried.
TEST_F(PassTreeParams, TextureNamesAndTheirFallbacks)
{
    txmTEXTURE* base = Make("B");
    txmTEXTURE* nm = Make("B_nm");
    txmTEXTURE* specularMap = Make("B_spec");
    txmTEXTURE* mask = Make("B_br");
    txmTEXTURE* height = Make("B_hdetm");
    // A trap for the empty base name: if the suffix were added to it anyway, this texture would be
    // found and the mask below would not be null.
    Make("_br");
    TREE_RECORD r(pass);
    ASSERT_TRUE(Read(*r, TreeTextures(), "B"));
    EXPECT_EQ(r->tex.base.Get(), base);
    EXPECT_EQ(r->tex.NM.Get(), nm);
    EXPECT_EQ(r->tex.specularMap.Get(), specularMap);
    EXPECT_EQ(r->tex.translucencyMask.Get(), mask);
    EXPECT_EQ(r->tex.heightMap.Get(), height);

    TREE_RECORD bare(pass);
    ASSERT_TRUE(Read(*bare, TreeTextures(), ""));
    EXPECT_EQ(bare->tex.base.Get(), nullptr);
    EXPECT_EQ(bare->tex.translucencyMask.Get(), nullptr);

    txmTEXTURE* leaves = Make("LEAVES_MASK");
    TREE_RECORD named(pass);
    // A name that finds a texture wins over the fallback, even though "B" and "B_br" exist as
    // well.
    ASSERT_TRUE(Read(*named, TreeTextures("B_nm", "LEAVES_MASK"), "B"));
    EXPECT_EQ(named->tex.base.Get(), nm);
    EXPECT_EQ(named->tex.translucencyMask.Get(), leaves);
}

TEST_F(PassTreeParams, ColoursAreStoredOver255AndWrittenAsStored)
{
    TREE_RECORD a(pass);
    // The text lists the fourth component first.
    ASSERT_TRUE(Read(*a, "doubleSideLighting {\n backLightTint = [255, 255, 204, 102]\n}\n"
                         "animation {\n enable = true\n bending {\n centerOffsetY = 2\n }\n}\n"
                         "tint = [0, 51, 102, 255]\nspecular {\n intensity = 0.5\n power = 12.5\n}\n" +
                             TreeTextures()));
    const float back[4] = {1.0f, 0.8f, 0.4f, 1.0f};
    const float tint[4] = {0.2f, 0.4f, 1.0f, 0.0f};
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(a->doubleSideLighting.backLightTint[c], back[c], 1e-6f) << c;
        EXPECT_NEAR(a->tint[c], tint[c], 1e-6f) << c;
    }
    EXPECT_EQ(a->specular.power, 12.5f);

    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, a.params));
    psSECTION animation, bending;
    // The nested groups are opened one by one, to see that the key is written inside "bending" and
    // not beside it.
    ASSERT_TRUE(written.ReadSection("animation", animation));
    ASSERT_TRUE(animation.ReadSection("bending", bending));
    EXPECT_TRUE(bending.HasKey("centerOffsetY"));
    TREE_RECORD b(pass);
    ASSERT_TRUE(pass.ReadParams(b.params, written, nullptr, ""));
    EXPECT_EQ(b->animation.enable, 1);
    EXPECT_EQ(b->animation.bending.centerOffsetY, 2.0f);
    EXPECT_EQ(b->specular.power, 12.5f);
    // Stored values are written as they are: a reader divides them again.
    EXPECT_NEAR(b->tint[2], a->tint[2] / 255.0f, 1e-9f);
}

TEST_F(PassTreeParams, ColoursCompareWithinTheToleranceTheRestExactly)
{
    txmTEXTURE* bark = Make("BARK");
    txmTEXTURE* height = Make("HEIGHT");
    TREE_RECORD a(pass);
    a->tex.base.Assign(bark);
    a->tex.heightMap.Assign(height);
    TREE_RECORD c(pass);
    // Turns the non-zero result for equal records into a bool.
    const auto same = [&]() { return pass.CompareParams(c.params, a.params) != 0; };
    pass.CopyParams(c.params, a.params);
    EXPECT_TRUE(same());
    // Both colours move by half the tolerance, and the records still count as equal.
    c->doubleSideLighting.backLightTint[1] += 5e-7f;
    c->tint[0] += 5e-7f;
    EXPECT_TRUE(same());
    // The steps add up: the tint is now about 0.0000015 away, which is over the tolerance.
    c->tint[0] += 1e-6f;
    EXPECT_FALSE(same());
    // Copying again before each change leaves only the new field different, so each failure to
    // match has a single cause.
    pass.CopyParams(c.params, a.params);
    // The same step that was accepted for a colour is a difference here.
    c->animation.noise.speed += 5e-7f;
    EXPECT_FALSE(same());
    pass.CopyParams(c.params, a.params);
    c->ambient.vertexAmbientOcclusion = 1;
    EXPECT_FALSE(same());
    pass.CopyParams(c.params, a.params);
    c->tex.NM.Assign(bark);
    EXPECT_FALSE(same());

    // base, NM, specular, translucencyMask, heightMap, the null ones left out.
    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, c.params);
    ASSERT_EQ(collector.Count(), 3);
    EXPECT_EQ(collector.Get(0), bark);
    EXPECT_EQ(collector.Get(1), bark);
    EXPECT_EQ(collector.Get(2), height);
}

}   // namespace
