// The force-field pass: its key, render state and render flags, streams,
// its empty constants, and its record's slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pass/vid_pass_forcefield.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using FFIELD_RECORD = tvxtest::KIND_RECORD<vidPASS_FORCEFIELD_PARAMS>;
using Names = std::vector<std::string>;

// Binds the force-field pass to the shared fixture; the tests work through its pass, object and
// driver and through helpers such as Make and Build.
struct PassForcefield : tvxtest::PassKindDraw {
    PassForcefield() : PassKindDraw(*vidGetPassForcefield()) {}
};

TEST_F(PassForcefield, BlendsAndFlagsOfTheModes)
{
    // The cases look these textures up by name with vidPassFindTexture, so they must exist before
    // the loop. They differ in usage: "MT", none, and "MAK" with reference 40.
    Make({"mt", "MT"});
    Make("plain");
    Make({"mak", "MAK", 40});
    const struct {
        uint8_t blendMode;
        bool particle;
        const char* tex;
        Names own;
        Names state;   // changes from the driver's defaults
        // 33 is 0x21 and 65 is 0x41: the particle buffer trades bit 0x20 for 0x40 and keeps 0x01,
        // whatever the blend mode.
        uint8_t flags;
    } cases[] = {
        // "blend" over a texture without "MT": opaque, yet its define.
        {vidFFIELD_BLEND_BLEND, false, "plain", {"FFIELD_ALPHA_BLEND"}, {"zWrite=0", "alphaBlend=0"}, 33},
        {vidFFIELD_BLEND_BLEND, false, "", {"FFIELD_ALPHA_BLEND"}, {"zWrite=0", "alphaBlend=0"}, 33},
        {vidFFIELD_BLEND_BLEND, false, "mt", {"FFIELD_ALPHA_BLEND"}, {"zWrite=0", "blend=3", "alphaBlend=0"}, 33},
        {vidFFIELD_BLEND_ADD,
         false,
         "mak",
         {"FFIELD_BLEND_ADD_NO_ALPHA"},
         {"alphaKill=1", "alphaRef=40", "zWrite=0", "blend=5", "alphaBlend=5", "gammaWrite=0"},
         33},
        // The particle buffer: premultiplied, gamma writes, for both modes.
        {vidFFIELD_BLEND_BLEND,
         true,
         "plain",
         {"FFIELD_ALPHA_BLEND", "FFIELD_PARTICLE_BUF"},
         {"zWrite=0", "blend=7", "alphaBlend=6"},
         65},
        {vidFFIELD_BLEND_ADD,
         true,
         "",
         {"FFIELD_BLEND_ADD_NO_ALPHA", "FFIELD_PARTICLE_BUF"},
         {"zWrite=0", "blend=7", "alphaBlend=6"},
         65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "blend " << int(c.blendMode) << " particle " << c.particle << " tex "
                                        << c.tex);
        FFIELD_RECORD r(pass);
        r->blendMode = c.blendMode;
        r->particle = c.particle;
        r->tex.Assign(vidPassFindTexture(c.tex));
        // The table has one expectation for both blocks, so a shadow-map draw must build the same
        // defines, state and flags as a main draw.
        for (uint8_t block : {vidBLOCK_MAIN, vidBLOCK_SHADOW_MAP}) {
            const DRAW d = Build(&*r, tvxtest::KindBlock(block));
            EXPECT_EQ(Own(d), c.own) << int(block);
            EXPECT_EQ(d.changes, c.state);
            EXPECT_EQ(d.flags, c.flags);
            // Ties the define to the built state: of these cases only the additive one over "mak"
            // expects alphaKill=1, so the define may appear there alone.
            EXPECT_EQ(d.Has("COMMON_ALPHA_KILL"), d.state.alphaKill != 0);
        }
    }
}

TEST_F(PassForcefield, FeatureDefinesAndTheObjectsAlpha)
{
    FFIELD_RECORD r(pass);
    r->softZ.enabled = 1;
    r->softZ.nearEnabled = 1;
    r->softFreshnel.enabled = 1;
    r->animPeriod = 0.5f;
    r->distort.distortTexture.Assign(Make("field_nm"));
    EXPECT_EQ(Own(Build(&*r)),
              (Names{"FFIELD_ALPHA_BLEND", "FFIELD_SOFT_Z", "FFIELD_SOFT_Z_NEAR", "FFIELD_COMPUTE_FRESNEL",
                     "FFIELD_SOFT_FRESNEL", "FFIELD_ANIMATION", "FFIELD_DISTORT"}));
    // softFreshnel.enabled is still 1, so the edge switch replaces the soft define and does not
    // add a second one.
    r->softFreshnel.edge = 1;
    EXPECT_TRUE(Build(&*r).Has("FFIELD_EDGE_FRESNEL"));
    EXPECT_FALSE(Build(&*r).Has("FFIELD_SOFT_FRESNEL"));
    // The period must be above zero: 0.5 gave the define above, while 0 and -1 must both drop it.
    for (float period : {0.0f, -1.0f}) {
        r->animPeriod = period;
        EXPECT_FALSE(Build(&*r).Has("FFIELD_ANIMATION")) << period;
    }

    // "HAVE_ALPHA" follows the object's base texture, whatever the
    // record's.
    FFIELD_RECORD plain(pass);
    // With an "MT" texture in the record the first two bases still expect false, which shows that
    // the record has no say.
    plain->tex.Assign(Make({"record_mt", "MT"}));
    const struct {
        const char* base;
        const char* usage;
        bool alpha;
    } bases[] = {{"", "", false}, {"base_plain", "", false}, {"base_mt", "MT", true}, {"base_mak", "MAK", true}};
    for (const auto& b : bases) {
        object.mtl.base.tex.Assign(*b.base ? Make({b.base, b.usage}) : nullptr);
        EXPECT_EQ(Build(&*plain).Has("HAVE_ALPHA"), b.alpha) << b.base;
    }
}

TEST_F(PassForcefield, StreamsWithoutThePositionRule)
{
    const struct {
        uint32_t geom;
        uint8_t skin;
        bool tex, fresnel, noVertexColor;
        // The stream mask as two 32-bit words in hex. A colour set adds 0x40000000 to the first
        // word, and noVertexColor takes it out again although the geometry still has the colours.
        const char* words;
    } cases[] = {
        // Compressed positions still read plain ones; no texture, no
        // coordinates.
        {vidPASS_GEOM_COMPR_VERT | vidPASS_GEOM_COMPR_TEX, 0, false, false, false, "00000001 00000000"},
        {vidPASS_GEOM_COMPR_TEX, 0, true, false, false, "00000001 00000210"},
        {vidPASS_GEOM_COL0, 0, false, false, false, "40000001 00000000"},
        {vidPASS_GEOM_COL0, 0, false, false, true, "00000001 00000000"},
        // Each normal flag on its own for the fresnel term.
        {vidPASS_GEOM_COMPR_NORM | vidPASS_GEOM_NORM_IN_VERT4, 0, false, true, false, "0000a001 00000000"},
        {vidPASS_GEOM_NORM, 0, false, false, false, "00000001 00000000"},
        {0, 1, false, false, false, "00000b01 00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        FFIELD_RECORD r(pass);
        r->tex.Assign(c.tex ? Make("field") : nullptr);
        // Normals in the geometry are not enough: the vidPASS_GEOM_NORM case leaves this off and
        // gets the bare 00000001, while the case that turns it on gets 0000a001.
        r->softFreshnel.enabled = c.fresnel;
        r->noVertexColor = c.noVertexColor;
        // The object outlives the round, so geom and skinType are both set each time; otherwise
        // one case's bits would reach the next.
        object.geom = c.geom;
        object.skinType = c.skin;
        EXPECT_EQ(tvxtest::StreamWords(Build(&*r).streams), c.words);
    }
}

// The recording interface counts every call: there are none.
TEST_F(PassForcefield, ConstantsMakeNoCall)
{
    FFIELD_RECORD r(pass);
    r->tex.Assign(Make("field"));
    r->softZ.enabled = 1;
    Constants(&*r, Instance());
    pass.SetInstanceConstants(*driver, Instance(), vidSHADER_KEY(), vidRENDER_BLOCK(), object, 0, &*r);
    pass.SetMaterialConstants(*driver, vidSHADER_KEY(), vidBLOCK_MAIN, 0, &*r);
    EXPECT_TRUE(driver->writes.empty());
    EXPECT_TRUE(driver->binds.empty());
    EXPECT_TRUE(driver->blocks.empty());
}

TEST_F(PassForcefield, RecordReadsWritesAndCompares)
{
    txmTEXTURE* base = Make("shield");
    txmTEXTURE* normal = Make("shield_nm");
    FFIELD_RECORD fresh(pass);
    // These are the defaults of a record that was not read. ReadParams does not keep them: below,
    // zTest and emissive.intensity come out as 0 when their keys are absent.
    EXPECT_EQ(fresh->blendMode, vidFFIELD_BLEND_BLEND);
    EXPECT_EQ(fresh->zTest, 1);
    EXPECT_EQ(fresh->emissive.intensity, 1.0f);

    // The property text is not read; absent keys read 0 or false; the
    // fallbacks of "tex" and "distortTexture".
    const std::string text = "vid.sdr.forcefield.particle\n";
    objPROP_TEXT overrides{dsSTRING(text.c_str())};
    FFIELD_RECORD r(pass);
    // The last argument is the base name for the fallbacks: "none" gives "shield" for tex and
    // "shield_nm" for distortTexture, both made above.
    ASSERT_TRUE(pass.ReadParams(&*r,
                                tvxtest::KindParse("blendMode = \"add\"\ndistort { distortTexture = \"none\" }\n"
                                                   "softFreshnel { power = 3 }\ntex = \"none\"\n"),
                                &overrides, "shield"));
    EXPECT_EQ(r->particle, 0);
    EXPECT_EQ(r->zTest, 0);
    EXPECT_EQ(r->emissive.intensity, 0.0f);
    EXPECT_EQ(r->softFreshnel.power, 3.0f);
    EXPECT_EQ(r->tex.Get(), base);
    EXPECT_EQ(r->distort.distortTexture.Get(), normal);
    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, &*r);
    ASSERT_EQ(collector.Count(), 2);
    EXPECT_EQ(collector.Get(0), normal);

    // The three required keys.
    for (const char* text : {"distort { distortTexture = \"\" }\ntex = \"\"\n", "blendMode = \"add\"\ntex = \"\"\n",
                             "blendMode = \"add\"\ndistort { distortTexture = \"\" }\n"}) {
        // The texts leave out blendMode, distortTexture and tex in turn, and each read must fail.
        FFIELD_RECORD partial(pass);
        EXPECT_FALSE(pass.ReadParams(&*partial, tvxtest::KindParse(text), nullptr, "")) << text;
    }

    // Written and read back: equal (the tint, written as stored and read
    // as 0-255, is left at 0); the tint and the intensity, though they
    // draw nothing, make another record.
    r->animPeriod = 2;
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &*r));
    FFIELD_RECORD again(pass);
    ASSERT_TRUE(pass.ReadParams(&*again, written, nullptr, ""));
    // CompareParams returns non-zero for equal records and 0 for different ones, the reverse of
    // memcmp.
    EXPECT_NE(pass.CompareParams(&*r, &*again), 0);
    r->tint[2] = 0.5f;
    // The two tints are distinct floats about 4e-7 apart and still count as equal; the 0.1 step
    // below does not.
    again->tint[2] = 0.5000004f;
    EXPECT_NE(pass.CompareParams(&*r, &*again), 0);
    again->tint[2] = 0.6f;
    EXPECT_EQ(pass.CompareParams(&*r, &*again), 0);
    // The tints match again, so only the intensity, 0 in r and 2 here, can tell the records apart.
    again->tint[2] = 0.5f;
    again->emissive.intensity = 2;
    EXPECT_EQ(pass.CompareParams(&*r, &*again), 0);
}

}   // namespace
