// The terrain pass's parameter record: the required keys and their zero
// defaults, the texture fallbacks, writing back, comparing, collecting.
#include <gtest/gtest.h>

#include <string>

#include "engine/pass/vid_pass_terrain.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_screen.h"

namespace {

using TERRAIN_RECORD = tvxtest::KIND_RECORD<vidPASS_TERRAIN_PARAMS>;
using tvxtest::KindParse;

struct PassTerrainParams : tvxtest::PassScreen {
    PassTerrainParams() : PassScreen(*vidGetPassTerrain()) {}
    bool Read(vidPASS_TERRAIN_PARAMS& record, const std::string& text, const char* base = "")
    {
        return pass.ReadParams(&record, KindParse(text), nullptr, base);
    }
};

// The required keys: the normal-map source and the four textures, each
// given empty or by name.
std::string TerrainRequired(const char* source = "blend", const char* nm = "", const char* specularMap = "",
                            const char* det = "", const char* ref = "")
{
    return std::string("normal_map_source = \"") + source + "\"\ntex {\n NM = \"" + nm + "\"\n specular = \"" +
           specularMap + "\"\n det = \"" + det + "\"\n ref = \"" + ref + "\"\n}\n";
}

TEST_F(PassTerrainParams, TheIdentityOfTheSlot)
{
    EXPECT_STREQ(pass.GetName(), "terrain");
    EXPECT_FALSE(pass.UsesCommonCache());
    EXPECT_EQ(pass.GetParamsSize(), 48u);
    TERRAIN_RECORD fresh(pass);
    EXPECT_EQ(fresh->normal_map_source, vidTERRAIN_NM_BLEND);
}

TEST_F(PassTerrainParams, TheNormalMapSourceByNameWithoutCase)
{
    const struct {
        const char* text;
        uint8_t source;
    } cases[] = {{"BASEONLY", 0}, {"baseonly", 0}, {"Blend", 1}, {"layers", 0}};
    for (const auto& c : cases) {
        TERRAIN_RECORD r(pass);
        r->normal_map_source = 1 - c.source;
        ASSERT_TRUE(Read(*r, TerrainRequired(c.text))) << c.text;
        EXPECT_EQ(r->normal_map_source, c.source) << c.text;
        EXPECT_EQ(r->diffuse.intensity, 0.0f);
        EXPECT_EQ(r->specular.power, 0);
    }
}

// A missing required key stops the read: "det" missing leaves NM and specular
// read and ref as it was.
TEST_F(PassTerrainParams, AMissingRequiredKeyStopsTheRead)
{
    txmTEXTURE* nm = Make("NMAP");
    txmTEXTURE* specularMap = Make("SPEC");
    txmTEXTURE* ref = Make("REF");
    TERRAIN_RECORD r(pass);
    r->ref.Assign(ref);
    EXPECT_FALSE(Read(*r, "normal_map_source = \"baseonly\"\nspecular {\n power = 7\n}\n"
                          "tex {\n NM = \"NMAP\"\n specular = \"SPEC\"\n ref = \"\"\n}\n"));
    EXPECT_EQ(r->normal_map_source, vidTERRAIN_NM_BASE_ONLY);
    EXPECT_EQ(r->specular.power, 7);
    EXPECT_EQ(r->NM.Get(), nm);
    EXPECT_EQ(r->specularMap.Get(), specularMap);
    EXPECT_EQ(r->ref.Get(), ref);

    // Without the source nothing further is read.
    TERRAIN_RECORD s(pass);
    EXPECT_FALSE(Read(*s, "diffuse {\n intensity = 3\n}\n"));
    EXPECT_EQ(s->diffuse.intensity, 0.0f);
}

// An empty name falls back to the base name with the field's suffix; an
// empty base name has no fallback (the bare suffix is not looked up).
TEST_F(PassTerrainParams, TextureNamesAndTheirSuffixFallbacks)
{
    txmTEXTURE* nm = Make("B_nm");
    txmTEXTURE* specularMap = Make("B_spec");
    txmTEXTURE* det = Make("B_det");
    txmTEXTURE* cube = Make("B_cube");
    Make("_nm");
    TERRAIN_RECORD r(pass);
    ASSERT_TRUE(Read(*r, TerrainRequired(), "B"));
    EXPECT_EQ(r->NM.Get(), nm);
    EXPECT_EQ(r->specularMap.Get(), specularMap);
    EXPECT_EQ(r->det.Get(), det);
    EXPECT_EQ(r->ref.Get(), cube);

    TERRAIN_RECORD bare(pass);
    ASSERT_TRUE(Read(*bare, TerrainRequired(), ""));
    EXPECT_EQ(bare->NM.Get(), nullptr);

    txmTEXTURE* named = Make("ROCK_N");
    TERRAIN_RECORD given(pass);
    ASSERT_TRUE(Read(*given, TerrainRequired("blend", "ROCK_N"), "B"));
    EXPECT_EQ(given->NM.Get(), named);
    EXPECT_EQ(given->specularMap.Get(), specularMap);
}

TEST_F(PassTerrainParams, TheTintIsStoredOver255AndWrittenAsStored)
{
    txmTEXTURE* nm = Make("NMAP");
    TERRAIN_RECORD a(pass);
    // The text lists the fourth component first.
    ASSERT_TRUE(Read(*a, TerrainRequired("baseonly", "NMAP") + "tint = [255, 51, 102, 0]\n"
                                                               "diffuse {\n intensity = 1.5\n}\n"
                                                               "specular {\n intensity = 0.25\n power = 24\n}\n"));
    const float tint[4] = {0.2f, 0.4f, 0.0f, 1.0f};
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(a->tint[c], tint[c], 1e-6f) << c;
    EXPECT_EQ(a->diffuse.intensity, 1.5f);
    EXPECT_EQ(a->specular.intensity, 0.25f);
    EXPECT_EQ(a->specular.power, 24);

    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, a.params));
    psSECTION tex;
    ASSERT_TRUE(written.ReadSection("tex", tex));
    EXPECT_TRUE(tex.HasKey("ref"));
    TERRAIN_RECORD b(pass);
    ASSERT_TRUE(pass.ReadParams(b.params, written, nullptr, ""));
    EXPECT_EQ(b->normal_map_source, vidTERRAIN_NM_BASE_ONLY);
    EXPECT_EQ(b->NM.Get(), nm);
    EXPECT_EQ(b->specular.power, 24);
    EXPECT_EQ(b->diffuse.intensity, 1.5f);
    // Stored values are written as they are: a reader divides them again.
    EXPECT_NEAR(b->tint[1], a->tint[1] / 255.0f, 1e-9f);
}

TEST_F(PassTerrainParams, TheTintComparesWithinTheToleranceTheRestExactly)
{
    txmTEXTURE* nm = Make("NMAP");
    txmTEXTURE* ref = Make("REF");
    TERRAIN_RECORD a(pass);
    a->NM.Assign(nm);
    a->ref.Assign(ref);
    TERRAIN_RECORD c(pass);
    pass.CopyParams(c.params, a.params);
    EXPECT_NE(pass.CompareParams(c.params, a.params), 0);
    c->tint[3] += 5e-7f;
    EXPECT_NE(pass.CompareParams(c.params, a.params), 0);
    c->tint[3] += 1e-6f;
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);
    pass.CopyParams(c.params, a.params);
    c->specular.intensity += 5e-7f;
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);
    pass.CopyParams(c.params, a.params);
    c->normal_map_source = vidTERRAIN_NM_BASE_ONLY;
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);
    pass.CopyParams(c.params, a.params);
    c->det.Assign(nm);
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);

    // NM, specular, det, ref in that order, the null ones left out.
    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, c.params);
    ASSERT_EQ(collector.Count(), 3);
    EXPECT_EQ(collector.Get(0), nm);
    EXPECT_EQ(collector.Get(1), nm);
    EXPECT_EQ(collector.Get(2), ref);
}

}   // namespace
