// The rain pass: its flags, states and defines in each block, streams, the
// binds and constants of the main and distortion-offset blocks, and its
// record's reads, writes and slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_rain.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using RAIN_RECORD = tvxtest::KIND_RECORD<vidPASS_RAIN_PARAMS>;
using RainNames = std::vector<std::string>;

// Adds to the harness the textures the rain pass takes from outside its record: the built-in flat
// normal map and the two light buffers in the driver's shared settings.
struct PassRain : tvxtest::PassKindDraw {
    PassRain() : PassKindDraw(*vidGetPassRain()) {}
    void SetUp() override
    {
        // The base set-up runs first because the lines below already use the manager and the
        // driver.
        PassKindDraw::SetUp();
        // A named texture in the built-in slot lets the bind lists show the fallback as flat_nm.
        Manager()->SetBuiltIn(txmBUILT_IN_FLAT_NORMAL_MAP, Make("flat_nm"));
        col = Make("LBUF_COL");
        dir = Make("LBUF_DIR");
        vidINTERFACE_SETTINGS* shared = driver->GetSettings();
        ASSERT_NE(shared, nullptr);
        shared->lightBufferCol = col;
        shared->lightBufferDir = dir;
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, so the settings may be
        // null here. The pointers are cleared before the base tear-down so that the shared
        // settings don't keep this test's textures.
        if (vidINTERFACE_SETTINGS* shared = driver->GetSettings())
            shared->lightBufferCol = shared->lightBufferDir = nullptr;
        PassKindDraw::TearDown();
    }
    // Parses the script text and reads it into the record; base is the name from which a missing
    // cube map is looked up.
    bool Read(vidPASS_RAIN_PARAMS& record, const std::string& text, const char* base = "")
    {
        return pass.ReadParams(&record, tvxtest::KindParse(text), nullptr, base);
    }
    // The stages loaded, as "vs18" and "ps40", in order.
    RainNames Loads() const
    {
        RainNames rows;
        for (const tvxtest::RECORDING_INTERFACE::WRITE& w : driver->writes)
            rows.push_back((w.stage == vidDEFINE_VERTEX ? "vs" : "ps") + std::to_string(w.first));
        return rows;
    }
    txmTEXTURE* col = nullptr;
    txmTEXTURE* dir = nullptr;
};

TEST_F(PassRain, TheIdentityOfTheSlotAndTheStatesOfEveryBlock)
{
    EXPECT_STREQ(pass.GetName(), "rain");
    EXPECT_TRUE(pass.UsesCommonCache());
    // Pins the size of the record, so adding or widening a field fails here.
    EXPECT_EQ(pass.GetParamsSize(), 40u);
    RAIN_RECORD r(pass);
    for (uint8_t block : {vidBLOCK_MAIN, vidBLOCK_DEPTH, vidBLOCK_SHADOW_MAP, vidBLOCK_DUDV}) {
        const DRAW d = Build(&*r, tvxtest::KindBlock(block));
        EXPECT_EQ(d.flags, 57) << int(block);
        // The same four state changes are expected in all four blocks; only the defines differ
        // between them.
        EXPECT_EQ(d.changes, (RainNames{"zWrite=0", "cull=0", "blend=3", "alphaBlend=1"})) << int(block);
        // The offset block's common define with the flags' offset bit.
        EXPECT_EQ(d.Has("COMMON_RENDERBLOCK_DUDV"), block == vidBLOCK_DUDV) << int(block);
        EXPECT_FALSE(d.Has("RAIN_APPLY_LIGHTING"));
    }
    EXPECT_EQ(pass.GetDefines().entries[vidDEF_RENDERBLOCK_DUDV].stages, vidDEFINE_VERTEX | vidDEFINE_PIXEL);
    // The same record is built again with one flag changed, so the new define can come from
    // nothing else.
    r->applyLighting = 1;
    EXPECT_TRUE(Build(&*r).Has("RAIN_APPLY_LIGHTING"));
}

TEST_F(PassRain, StreamsOfTheSkinAndGeometry)
{
    const struct {
        uint8_t skin;
        uint32_t geom;
        const char* streams;
    } cases[] = {
        {vidOBJ_SKIN_NONE, 0, "00000001 00000010"},
        // Bone indices without the dual-quaternion weights.
        {vidOBJ_SKIN_DUAL_QUAT, vidPASS_GEOM_COL0, "40000801 00000010"},
        {vidOBJ_SKIN_NONE, vidPASS_GEOM_COMPR_VERT | vidPASS_GEOM_COMPR_TEX | vidPASS_GEOM_NORM, "00000009 00000210"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.streams);
        // The skin and geometry belong to the fixture's object, not to the record. Each row sets
        // both, so nothing remains from the row before.
        object.skinType = c.skin;
        object.geom = c.geom;
        RAIN_RECORD r(pass);
        EXPECT_EQ(tvxtest::StreamWords(Build(&*r).streams), c.streams);
    }
}

// The main block binds the light buffer whether or not the drops are lit;
// the offset block loads no pixel register and leaves the cube sampler.
TEST_F(PassRain, BindsAndRegistersOfEachBlock)
{
    txmTEXTURE* cube = Make("CUBE");
    const struct {
        uint8_t block;
        // Whether the material has a base texture. With no normal map in the record, sampler 3
        // takes the base texture, and flat_nm when that is null too.
        bool base;
        RainNames binds;
        // Register vs18 is loaded in every block, ps40 and vs20 only in the main block, and vs21
        // only in the offset block.
        RainNames loads;
    } cases[] = {
        {vidBLOCK_MAIN,
         false,
         {"3:flat_nm/3", "4:__white__/0", "0:LBUF_COL/4", "5:LBUF_DIR/4"},
         {"vs18", "ps40", "vs20"}},
        {vidBLOCK_MAIN, true, {"3:DROP/0", "4:__white__/0", "0:LBUF_COL/4", "5:LBUF_DIR/4"}, {"vs18", "ps40", "vs20"}},
        {vidBLOCK_DUDV, true, {"3:DROP/3"}, {"vs18", "vs21"}},
        {vidBLOCK_DEPTH, true, {"3:DROP/0"}, {"vs18"}},
        {vidBLOCK_SHADOW_MAP, false, {"3:flat_nm/3"}, {"vs18"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << int(c.block) << " base " << c.base);
        // Assigning null matters as much as assigning DROP: it removes the texture an earlier row
        // left in the shared object.
        object.mtl.base.tex.Assign(c.base ? Make("DROP") : nullptr);
        RAIN_RECORD r(pass);
        Constants(&*r, nullptr, tvxtest::KindBlock(c.block));
        EXPECT_EQ(Binds(), c.binds);
        EXPECT_EQ(Loads(), c.loads);
    }
    // The record's textures take the place of the stand-ins.
    object.mtl.base.tex.Assign(Make("DROP"));
    RAIN_RECORD r(pass);
    r->texNM.Assign(Make("RAIN_NM"));
    r->refCube.Assign(cube);
    Constants(&*r);
    EXPECT_EQ(Binds(), (RainNames{"3:RAIN_NM/0", "4:CUBE/0", "0:LBUF_COL/4", "5:LBUF_DIR/4"}));
}

TEST_F(PassRain, TheObjectColourTintAndFade)
{
    RAIN_RECORD r(pass);
    const float tint[4] = {1.0f, 1.0f, 1.0f, 128.0f / 255.0f};
    std::copy(tint, tint + 4, r->color.tint);
    // The intensity scales the colour but not the alpha: in ps40 the tint's 1 becomes 2 while
    // 128/255 stays 0.50196. In vs20 the tint appears without the intensity.
    r->color.intensity = 2;
    Constants(&*r);
    tvxtest::ExpectKindRow(VS(18), {1, 1, 1, 1});
    tvxtest::ExpectKindRow(PS(40), {2, 2, 2, 0.50196f});
    tvxtest::ExpectKindRow(VS(20), {1, 1, 1, 0.50196f});

    m3dOBJECT* o = Instance();
    // The packed colour holds alpha in its top byte, then red, green and blue: 0x80FF0000 gives
    // red 1, green and blue 0, and alpha 128/255. Without an instance the register is white.
    o->geom->constantColor = 0x80FF0000u;
    Constants(&*r, o);
    tvxtest::ExpectKindRow(VS(18), {1, 0, 0, 0.50196f});

    // The shader gets the reciprocal of the fade, with the fade held to a minimum of about 0.001.
    // So 0.002 gives 500, while 0.0005 gives about 1000 instead of 2000, and a negative fade gives
    // the same limit.
    const struct {
        float fade;
        float inverse;
    } fades[] = {{0.0005f, 999.99994f}, {0.002f, 500.0f}, {0.001f, 1000.0f}, {-1.0f, 999.99994f}};
    for (const auto& f : fades) {
        r->distortion.fade = f.fade;
        r->distortion.strength = 3;
        Constants(&*r, nullptr, tvxtest::KindBlock(vidBLOCK_DUDV));
        // The size is asserted before the elements are read, since indexing an empty vector is
        // undefined.
        ASSERT_EQ(VS(21).size(), 4u) << f.fade;
        EXPECT_EQ(VS(21)[0], 3.0f);
        EXPECT_NEAR(VS(21)[1], f.inverse, 1e-4f) << f.fade;
    }
}

// Missing floats read 0; the cube map is required and falls back on the
// base name with "_cube".
TEST_F(PassRain, ReadsWithRequiredTexturesAndTheCubeFallback)
{
    txmTEXTURE* nm = Make("NM");
    txmTEXTURE* cube = Make("B_cube");
    RAIN_RECORD r(pass);
    txmTEXTURE* kept = Make("KEPT");
    r->refCube.Assign(kept);
    // The refCube key is absent, so the read fails although B_cube exists: the fallback serves a
    // key whose texture isn't found, not a missing key. What was read before stays in the record,
    // and the old cube map is kept.
    EXPECT_FALSE(Read(*r, "color {\n intensity = 3\n}\ntexNM = \"NM\"\n", "B"));
    EXPECT_EQ(r->texNM.Get(), nm);
    EXPECT_EQ(r->refCube.Get(), kept);
    EXPECT_EQ(r->color.intensity, 3.0f);
    EXPECT_EQ(r->distortion.fade, 0.0f);

    RAIN_RECORD a(pass);
    ASSERT_TRUE(Read(*a,
                     "color {\n tint = [128, 255, 0, 51]\n}\ndistortion {\n fade = 0.5\n}\napplyLighting = true\n"
                     "texNM = \"\"\nrefCube = \"missing\"\n",
                     "B"));
    EXPECT_EQ(a->refCube.Get(), cube);
    EXPECT_EQ(a->texNM.Get(), nullptr);
    EXPECT_EQ(a->applyLighting, 1);
    // The script lists alpha first and the record stores it last, each value divided by 255: [128,
    // 255, 0, 51] becomes red 1, green 0, blue 0.2 and alpha 128/255.
    const float tint[4] = {1.0f, 0.0f, 0.2f, 128.0f / 255.0f};
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(a->color.tint[c], tint[c], 1e-6f) << c;
    // Without a base name the cube map stays null.
    RAIN_RECORD b(pass);
    ASSERT_TRUE(Read(*b, "texNM = \"\"\nrefCube = \"missing\"\n"));
    EXPECT_EQ(b->refCube.Get(), nullptr);
    // The normal map's key is required as well, so a script with only refCube fails.
    EXPECT_FALSE(Read(*b, "refCube = \"\"\n"));
}

TEST_F(PassRain, WriteCopyCompareCollect)
{
    txmTEXTURE* nm = Make("NM");
    txmTEXTURE* cube = Make("CUBE");
    RAIN_RECORD a(pass);
    a->texNM.Assign(nm);
    a->refCube.Assign(cube);
    a->color.tint[1] = 0.25f;
    a->distortion.fade = 0.5f;
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, a.params));
    RAIN_RECORD b(pass);
    ASSERT_TRUE(pass.ReadParams(b.params, written, nullptr, ""));
    // The tint is written as stored: reading it back divides it again.
    EXPECT_NEAR(b->color.tint[1], 0.25f / 255.0f, 1e-9f);
    // Puts back the one value the round trip changed, after which the two records compare equal.
    b->color.tint[1] = a->color.tint[1];
    EXPECT_NE(pass.CompareParams(a.params, b.params), 0);

    RAIN_RECORD c(pass);
    pass.CopyParams(c.params, a.params);
    // A tint difference of 5e-7 still counts as equal, but the same step in the distortion
    // strength below does not.
    c->color.tint[2] += 5e-7f;
    EXPECT_NE(pass.CompareParams(c.params, a.params), 0);
    c->distortion.strength += 5e-7f;
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);
    // Copying again undoes both changes, so the next result depends on the cube map alone.
    pass.CopyParams(c.params, a.params);
    c->refCube.Assign(nullptr);
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);

    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, a.params);
    // The textures come out in slot order, the normal map before the cube map.
    ASSERT_EQ(collector.Count(), 2);
    EXPECT_EQ(collector.Get(0), nm);
    EXPECT_EQ(collector.Get(1), cube);
}

}   // namespace
