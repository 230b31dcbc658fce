// The lit-object pass's parameter record: reading a material's "glt"
// section with overrides and default textures, writing it back, comparing,
// collecting and destroying.
#include <gtest/gtest.h>

#include "engine/m3d/m3d_vector.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_glt.h"

namespace {

using tvxtest::GLT_RECORD;
using tvxtest::GltSection;

struct PassGltParams : tvxtest::PassGlt {};

TEST_F(PassGltParams, TheIdentityOfTheSlot)
{
    EXPECT_STREQ(pass.GetName(), "glt");
    EXPECT_FALSE(pass.UsesCommonCache());
    EXPECT_EQ(pass.GetParamsSize(), 228u);
    EXPECT_EQ(vidGetPassGlt(), vidGetPassGlt());
}

// Enum names without regard to case; a name of no entry reads the first.
TEST_F(PassGltParams, EnumsReadTheirPositions)
{
    const struct {
        const char* text;
        uint8_t blendMode;
    } cases[] = {{"ADD", 2}, {"opaque", 0}, {"blend_zero_alpha", 3}, {"Blend", 1}};
    for (const auto& c : cases) {
        GLT_RECORD r(pass);
        ASSERT_TRUE(Read(*r, GltSection(std::string("blendMode = \"") + c.text + "\"\n"))) << c.text;
        EXPECT_EQ(r->blendMode, c.blendMode) << c.text;
    }
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("finalCombiner = \"combiner_7\"\ndiffuse { model = \"MINNAERT\" }\n")));
    EXPECT_EQ(r->finalCombiner, 7);
    EXPECT_EQ(r->diffuse.model, vidGLT_DIFFUSE_MINNAERT);
}

// Missing required keys fail at once; groups without a required enum read
// their defaults when missing.
TEST_F(PassGltParams, RequiredKeysAndMissingGroups)
{
    const char* noDiffuse = "blendMode = \"add\"\nfinalCombiner = \"combiner_0\"\n"
                            "specular { model = \"phong\" }\nreflection { source = \"custom\" }\n";
    GLT_RECORD a(pass);
    a->diffuse.intensity = 3.0f;
    EXPECT_FALSE(Read(*a, GltSection(noDiffuse, "", false)));
    EXPECT_EQ(a->blendMode, vidGLT_BLEND_ADD);   // read before the missing group
    EXPECT_EQ(a->diffuse.intensity, 3.0f);       // after it: untouched

    GLT_RECORD b(pass);
    b->ambient.intensity = 5.0f;
    ASSERT_TRUE(Read(*b, GltSection("")));
    EXPECT_EQ(b->ambient.intensity, 0.0f);

    // A missing texture key fails too, the earlier textures read.
    txmTEXTURE* nm = Make("wall_nm");
    psSECTION s = GltSection("", "NM = \"wall_nm\"");
    psSECTION tex = s.GetSectionDef("tex");
    ASSERT_TRUE(tex.RemoveKey("mpMask"));
    GLT_RECORD c(pass);
    EXPECT_FALSE(Read(*c, s));
    EXPECT_EQ(c->tex[vidGLT_TEX_NM].Get(), nm);
}

// A bool override counts by its presence; a group field's long key names
// the group.
TEST_F(PassGltParams, OverridesUnderTheLongKeys)
{
    objPROP_TEXT text{dsSTRING("vid.sdr.glt.specular.fadeAlpha\nvalue\n0\n\n"
                               "vid.sdr.glt.specular.anisoRoughnessX\nvalue\n0.75\n\n"
                               "vid.sdr.glt.tint\nvalue\n255 0 0 255\n\n")};
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("specular { model = \"aniso\"\n fadeAlpha = false }\n"), "", &text));
    EXPECT_EQ(r->specular.fadeAlpha, 1);
    EXPECT_EQ(r->specular.anisoRoughnessX, 0.75f);
    EXPECT_NEAR(r->tint[0], 1.0f, 1e-6f);
    EXPECT_EQ(r->tint[1], 0.0f);
}

// 255, 128, 0, 255 is stored divided by 255 and written back as stored.
TEST_F(PassGltParams, ColoursAreStoredAndWrittenIn01Units)
{
    // The text lists the fourth component first.
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("tint = [255, 255, 128, 0]\nspecular { model = \"phong\"\n power = 21 }\n")));
    const float expected[4] = {1.0f, 0.50196f, 0.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r->tint[i], expected[i], 1e-5f) << i;
    EXPECT_EQ(r->specular.power, 21);

    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, r.params));
    const m3dCOLOR tint = written.GetVector4Def("tint", m3dCOLOR{9, 9, 9, 9});
    EXPECT_NEAR(tint.r, 1.0f, 1e-5f);
    EXPECT_NEAR(tint.g, 0.50196f, 1e-5f);
    EXPECT_NEAR(tint.b, 0.0f, 1e-5f);
    EXPECT_NEAR(tint.a, 1.0f, 1e-5f);
    EXPECT_EQ(written.GetSectionDef("specular").GetIntDef("power", 0), 21);

    // Read again, everything but the colours comes back equal; the colours
    // are divided once more.
    GLT_RECORD again(pass);
    ASSERT_TRUE(Read(*again, written));
    EXPECT_NEAR(again->tint[1], 0.50196f / 255.0f, 1e-7f);
    std::copy(r->tint, r->tint + 4, again->tint);
    EXPECT_EQ(pass.CompareParams(r.params, again.params), 1);
}

// Textures 0-6 fall back to the base name with their suffix; the others
// never do.
TEST_F(PassGltParams, DefaultTexturesFromTheBaseName)
{
    txmTEXTURE* nm = Make("rock_nm");
    txmTEXTURE* br = Make("rock_br");
    Make("rock_cubeauto");
    const struct {
        const char* what;
        const char* textures;
        const char* baseName;
        int32_t index;
        txmTEXTURE* expected;
    } cases[] = {
        {"an empty NM", "", "rock", vidGLT_TEX_NM, nm},
        {"an NM naming nothing", "NM = \"missing\"", "rock", vidGLT_TEX_NM, nm},
        {"no base name", "", "", vidGLT_TEX_NM, nullptr},
        {"a base without the suffixed texture", "", "moss", vidGLT_TEX_NM, nullptr},
        {"the bright mask", "", "rock", vidGLT_TEX_BRIGHT_REF_MASK, br},
        {"refCubeAuto has no suffix", "refCubeAuto = \"missing\"", "rock", vidGLT_TEX_REF_CUBE_AUTO, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GLT_RECORD r(pass);
        ASSERT_TRUE(Read(*r, GltSection("", c.textures), c.baseName));
        EXPECT_EQ(r->tex[c.index].Get(), c.expected);
    }
}

// Colours within the tolerance compare equal, other floats exactly.
TEST_F(PassGltParams, CompareUsesTheColourToleranceOnlyForColours)
{
    GLT_RECORD a(pass), b(pass);
    ASSERT_TRUE(Read(*a, GltSection("nmScale = 0.5\n")));
    ASSERT_TRUE(Read(*b, GltSection("nmScale = 0.5\n")));
    EXPECT_EQ(pass.CompareParams(a.params, b.params), 1);
    b->tint[2] = 0.0000005f;
    EXPECT_EQ(pass.CompareParams(a.params, b.params), 1);
    b->fresnel.tint[0] = 0.0000005f;
    EXPECT_EQ(pass.CompareParams(a.params, b.params), 1);
    b->tint[2] = 0.000001f;
    EXPECT_EQ(pass.CompareParams(a.params, b.params), 0);
    b->tint[2] = 0.0f;
    b->nmScale += 0.0000005f;
    EXPECT_EQ(pass.CompareParams(a.params, b.params), 0);
    b->nmScale = a->nmScale;
    b->tex[vidGLT_TEX_DIRT0_OVERRIDE].Assign(Make("dirt"));
    EXPECT_EQ(pass.CompareParams(a.params, b.params), 0);
}

// The collector gets the set textures in set order; copies and destroys
// keep the use counts.
TEST_F(PassGltParams, CollectCopyAndDestroyCountUses)
{
    txmTEXTURE* specular = Make("specular");
    txmTEXTURE* dirt = Make("dirt");
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("")));
    vidRESOURCE_COLLECTOR none;
    pass.CollectResources(none, r.params);
    EXPECT_EQ(none.Count(), 0);

    r->tex[vidGLT_TEX_DIRT0_OVERRIDE].Assign(dirt);
    r->tex[vidGLT_TEX_SPEC].Assign(specular);
    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, r.params);
    ASSERT_EQ(collector.Count(), 2);
    EXPECT_EQ(collector.Get(0), specular);
    EXPECT_EQ(collector.Get(1), dirt);
    collector.Clear();

    void* copy = pass.CreateParams();
    pass.CopyParams(copy, r.params);
    EXPECT_EQ(pass.CompareParams(copy, r.params), 1);
    EXPECT_EQ(specular->GetRefCount(), 2);
    pass.DestroyParams(copy);
    EXPECT_EQ(specular->GetRefCount(), 1);
    pass.DestroyParams(nullptr);
}

}   // namespace
