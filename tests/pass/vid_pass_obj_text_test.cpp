// The object record's text form: Write, then Read, with the overrides of
// "vid.sdr.vidPASS_OBJ.".
#include "engine/video/vid_pass_obj.h"

#include <gtest/gtest.h>

#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_obj_pass_options.h"
#include "tests/pass/pass_textures.h"

namespace {

// The fixture creates both textures before each test, so Fill can assign them and Read can find
// them again by name. The tests then compare texture pointers, not names.
struct PassObjText : tvxtest::PassTextures {
    void SetUp() override
    {
        tvxtest::PassTextures::SetUp();
        rock = Make("rock");
        moss = Make("moss");
    }
    // A record with every field off its default.
    void Fill(vidPASS_OBJ& o)
    {
        o.coordSpace = vidOBJ_COORD_PROJ;
        o.skinType = vidOBJ_SKIN_COMPOUND;
        o.billboard = vidOBJ_BILLBOARD_AXIS_Y;
        o.z_bias = -1e-4f;
        o.z_bias_ss = -200.0f;
        o.scale = 2.5f;
        o.decal = 1;
        // This is 0x3FFFB: the low 18 bits set except bit 2. The one clear bit shows that a flag
        // written as false also comes back as false.
        o.geom = 0x3FFFF & ~0x4u;
        // The top bit is set, so the value is negative once stored as a signed int: 0x80FF4020
        // becomes -2130755552. It must return to the same unsigned tint.
        o.mtl.base.tint = 0x80FF4020u;
        o.mtl.base.Set(rock, 2.0f, 3.0f, 1, -1);
        o.mtl.base.texRef.Assign(moss);
        o.mtl.base.detailDens_RefIntens = 0.5f;
        // As the round trip checks it, this gives texDif moss, a null texDir, maxIntensity 1.5, a
        // vertex source, color1 -1 and tex0 4.
        o.mtl.lm.Set(moss, nullptr, 1.5f, true, 2, -1, 4);
        // Only layer 1 is filled. Layer 2 stays as constructed, so the round trip can also check a
        // layer of defaults.
        vidPASS_OBJ_LAYER& l = o.mtl.layer[1];
        l.tint = 0x01020304u;
        l.texDiff.Assign(rock);
        l.texSpec.Assign(moss);
        l.mask = vidLAYER_MASK_MASK_MUL_VERTEX;
        l.vcMaskComp = 3;
        l.blend = vidLAYER_BLEND_ADD;
        l.streams.tang0 = 3;
        l.texDensityV = 7.0f;
    }
    txmTEXTURE* rock = nullptr;
    txmTEXTURE* moss = nullptr;
};

TEST_F(PassObjText, AWrittenRecordReadsBackTheSameFields)
{
    vidPASS_OBJ a;
    Fill(a);
    psSECTION s;
    s.Create();
    ASSERT_TRUE(a.Write(s));
    // A null texture is written as "", a selector of -1 as -1.
    const psSECTION lm = s.GetSectionDef("mtl").GetSectionDef("lm");
    // The fallback "x" differs from the expected "", so a key that was never written would fail
    // here. The fallback 0 for color1 below does the same for -1.
    EXPECT_EQ(lm.GetStringDef("texDir", dsSTRING("x")), dsSTRING(""));
    EXPECT_EQ(lm.GetSectionDef("streams").GetIntDef("color1", 0), -1);
    EXPECT_EQ(s.GetSectionDef("mtl").GetSectionDef("base").GetIntDef("tint", 0), int(0x80FF4020u));
    EXPECT_EQ(s.GetStringDef("coordSpace", dsSTRING()), dsSTRING("proj"));

    vidPASS_OBJ b;
    ASSERT_TRUE(b.Read(s, nullptr));
    EXPECT_EQ(b.coordSpace, a.coordSpace);
    EXPECT_EQ(b.skinType, a.skinType);
    EXPECT_EQ(b.billboard, a.billboard);
    // The floats are compared exactly, including -1e-4, which binary cannot hold exactly, so the
    // section must not round them.
    EXPECT_EQ(b.z_bias, a.z_bias);
    EXPECT_EQ(b.z_bias_ss, a.z_bias_ss);
    EXPECT_EQ(b.scale, a.scale);
    EXPECT_EQ(b.decal, 1);
    EXPECT_EQ(b.geom, a.geom);
    EXPECT_EQ(b.mtl.base.tint, a.mtl.base.tint);
    EXPECT_EQ(b.mtl.base.tex.Get(), rock);
    EXPECT_EQ(b.mtl.base.texDet.Get(), nullptr);
    EXPECT_EQ(b.mtl.base.texRef.Get(), moss);
    EXPECT_EQ(b.mtl.base.detailDens_RefIntens, 0.5f);
    EXPECT_EQ(b.mtl.base.texDensityU, 2.0f);
    EXPECT_EQ(b.mtl.base.streams.color0, 1);
    EXPECT_EQ(b.mtl.base.streams.tex0, -1);
    EXPECT_EQ(b.mtl.lm.texDif.Get(), moss);
    EXPECT_EQ(b.mtl.lm.texDir.Get(), nullptr);
    EXPECT_EQ(b.mtl.lm.maxIntensity, 1.5f);
    EXPECT_EQ(b.mtl.lm.source, vidLM_SOURCE_VERTEX);
    EXPECT_EQ(b.mtl.lm.streams.color1, -1);
    EXPECT_EQ(b.mtl.lm.streams.tex0, 4);
    const vidPASS_OBJ_LAYER& l = b.mtl.layer[1];
    EXPECT_EQ(l.tint, 0x01020304u);
    EXPECT_EQ(l.texDiff.Get(), rock);
    EXPECT_EQ(l.texNM.Get(), nullptr);
    EXPECT_EQ(l.texSpec.Get(), moss);
    EXPECT_EQ(l.mask, vidLAYER_MASK_MASK_MUL_VERTEX);
    EXPECT_EQ(l.vcMaskComp, 3);
    EXPECT_EQ(l.blend, vidLAYER_BLEND_ADD);
    EXPECT_EQ(l.streams.tang0, 3);
    EXPECT_EQ(l.texDensityV, 7.0f);
    EXPECT_EQ(b.mtl.layer[2].mask, vidLAYER_MASK_TEX_MUL_VERTEX);
    EXPECT_EQ(b.mtl.layer[2].streams.color0, -1);
}

TEST_F(PassObjText, EnumNamesMatchWithoutCase)
{
    const struct {
        const char* text;
        uint8_t value;
    } cases[] = {{"PROJ", 3}, {"World", 1}, {"screen", 2}, {"nowhere", 0}};
    for (const auto& c : cases) {
        vidPASS_OBJ a;
        psSECTION s;
        s.Create();
        // A full write first supplies every required key, so the only thing that varies between
        // the cases is coordSpace.
        ASSERT_TRUE(a.Write(s));
        s.SetValue("coordSpace", dsDATA::FromString(dsSTRING(c.text)), PS_SET_REPLACE);
        vidPASS_OBJ b;
        // 9 is none of the expected values, so the 0 for "nowhere" must come from the read: an
        // unknown name gives the first value and does not fail.
        b.coordSpace = 9;
        ASSERT_TRUE(b.Read(s, nullptr)) << c.text;
        EXPECT_EQ(b.coordSpace, c.value) << c.text;
    }
}

// The first missing required key ends the read: what came before it is
// read, what comes after it keeps its old value.
TEST_F(PassObjText, MissingRequiredKeysFailWhereTheyStand)
{
    vidPASS_OBJ a;
    Fill(a);
    psSECTION s;
    s.Create();
    ASSERT_TRUE(a.Write(s));

    // The key is removed from a clone because s must stay complete for the second half of the
    // test.
    psSECTION noGeom = s.Clone();
    noGeom.RemoveKey("geom");
    vidPASS_OBJ b;
    EXPECT_FALSE(b.Read(noGeom, nullptr));
    EXPECT_EQ(b.coordSpace, vidOBJ_COORD_PROJ);
    EXPECT_EQ(b.decal, 1);   // read before geom
    EXPECT_EQ(b.geom, 0u);   // kept
    EXPECT_EQ(b.mtl.base.tex.Get(), nullptr);

    psSECTION noLm = s.Clone();
    // The nested section is cloned too, so removing "lm" changes only this copy until SetValue
    // puts it back under "mtl".
    psSECTION mtl = noLm.GetSectionDef("mtl").Clone();
    mtl.RemoveKey("lm");
    noLm.SetValue("mtl", dsDataFromSection(mtl), PS_SET_REPLACE);
    vidPASS_OBJ c;
    EXPECT_FALSE(c.Read(noLm, nullptr));
    EXPECT_EQ(c.mtl.base.tex.Get(), rock);   // base read
    // The read stopped at "lm", so its source keeps the default and the layers, which come later,
    // stay empty.
    EXPECT_EQ(c.mtl.lm.source, vidLM_SOURCE_NONE);
    EXPECT_EQ(c.mtl.layer[1].texDiff.Get(), nullptr);
}

// The geom section's bools set their bits; overrides reach the fields
// by their paths.
TEST_F(PassObjText, GeomBitsAndOverrides)
{
    vidPASS_OBJ a;
    psSECTION s;
    s.Create();
    ASSERT_TRUE(a.Write(s));
    psSECTION geom;
    // The replacement section holds col0 alone. The expected 0x800 is therefore bit 11 by itself,
    // and every flag without a key reads as clear.
    geom.Create();
    geom.SetValue("col0", dsDATA(true));
    s.SetValue("geom", dsDataFromSection(geom), PS_SET_REPLACE);
    // Each block is a path line, a key line, a value line and an empty line. A bool override
    // counts by its presence, so "false" still gives decal 1. GREEN is matched as a name and gives
    // component 2, while moss replaces the empty texture name that the default record wrote.
    objPROP_TEXT text{dsSTRING("vid.sdr.vidPASS_OBJ.decal\nv\nfalse\n\n"
                               "vid.sdr.vidPASS_OBJ.mtl.layer1.vcMaskComp\nv\nGREEN\n\n"
                               "vid.sdr.vidPASS_OBJ.mtl.base.streams.tex0\nv\n-1\n\n"
                               "vid.sdr.vidPASS_OBJ.mtl.base.tex\nv\nmoss\n\n")};
    vidPASS_OBJ b;
    // Starting from 2 makes the later -1 prove that the read wrote the selector.
    b.mtl.base.streams.tex0 = 2;
    ASSERT_TRUE(b.Read(s, &text));
    EXPECT_EQ(b.geom, 0x800u);
    EXPECT_EQ(b.decal, 1);
    EXPECT_EQ(b.mtl.layer[1].vcMaskComp, 2);
    EXPECT_EQ(b.mtl.base.streams.tex0, -1);
    EXPECT_EQ(b.mtl.base.tex.Get(), moss);
}

}   // namespace
