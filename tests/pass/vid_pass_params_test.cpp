// Parameter records on the shared mechanics: reading from a section with
// property-text overrides, writing back, copying, comparing, collecting and
// destroying, through the test pass's record of every field kind.
#include "engine/pass/vid_pass_params.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "engine/m3d/m3d_vector.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_test_pass.h"
#include "tests/pass/pass_textures.h"

namespace {

using tvxtest::TEST_PASS_PARAMS;

// A section of the test pass: its required keys and the given extra ones.
psSECTION ParamsSection(const char* blendMode = "blend", const char* tex = "rock")
{
    psSECTION s;
    s.Create();
    if (blendMode)
        s.SetValue("blendMode", dsDATA::FromString(dsSTRING(blendMode)));
    if (tex)
        s.SetValue("tex", dsDATA::FromString(dsSTRING(tex)));
    psSECTION layer;
    layer.Create();
    layer.SetValue("mask", dsDATA::FromString(dsSTRING("")));
    s.SetValue("layer", dsDataFromSection(layer));
    return s;
}

struct PassParams : tvxtest::PassTextures {
    void SetUp() override
    {
        tvxtest::PassTextures::SetUp();
        rock = Make("rock");
        moss = Make("moss");
    }
    TEST_PASS_PARAMS* New() { return static_cast<TEST_PASS_PARAMS*>(pass.CreateParams()); }

    tvxtest::TEST_FIELD_PASS pass;
    txmTEXTURE* rock = nullptr;
    txmTEXTURE* moss = nullptr;
};

TEST_F(PassParams, ANewRecordHoldsThePassDefaults)
{
    std::unique_ptr<TEST_PASS_PARAMS> p(New());
    EXPECT_EQ(p->flag, 0);
    EXPECT_EQ(p->blendMode, 0);
    EXPECT_EQ(p->count, 3);
    EXPECT_EQ(p->scale, 1.0f);
    EXPECT_EQ(p->tint[3], 0.0f);
    EXPECT_EQ(p->tex.Get(), nullptr);
    EXPECT_EQ(p->layer.mask.Get(), nullptr);
}

// 255 255 255 255 reads {1, 1, 1, 1}; written back unscaled, a second read
// divides again.
TEST_F(PassParams, ColoursReadDividedBy255AndWriteBackAsStored)
{
    psSECTION s = ParamsSection();
    s.SetValue("tint", dsDataFromVector4(255.0f, 255.0f, 255.0f, 255.0f));
    TEST_PASS_PARAMS* p = New();
    ASSERT_TRUE(pass.ReadParams(p, s, nullptr, ""));
    for (float c : p->tint)
        EXPECT_NEAR(c, 1.0f, 1e-6f);

    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, p));
    const m3dCOLOR stored = written.GetVector4Def("tint", m3dCOLOR{0, 0, 0, 0});
    EXPECT_NEAR(stored.r, 1.0f, 1e-6f);
    EXPECT_NEAR(stored.a, 1.0f, 1e-6f);
    ASSERT_TRUE(pass.ReadParams(p, written, nullptr, ""));
    for (float c : p->tint)
        EXPECT_NEAR(c, 1.0f / 255.0f, 1e-9f);

    // The text lists the fourth component first.
    s.SetValue("tint", dsDataFromVector4(10.0f, 20.0f, 30.0f, 40.0f), PS_SET_REPLACE);
    ASSERT_TRUE(pass.ReadParams(p, s, nullptr, ""));
    EXPECT_NEAR(p->tint[0] * 255.0f, 10.0f, 1e-4f);
    EXPECT_NEAR(p->tint[3] * 255.0f, 40.0f, 1e-4f);
    pass.DestroyParams(p);
}

// Overrides: a block named by the long key; a bool by presence alone, the
// other kinds by the value line of the block's first pair.
TEST_F(PassParams, OverridesOfEachKind)
{
    const struct {
        const char* what;
        const char* text;
        void (*check)(const TEST_PASS_PARAMS&, txmTEXTURE* moss);
    } cases[] = {
        {"a bool valued 0 is true", "vid.sdr.base.flag\nvalue\n0\n\n",
         [](const TEST_PASS_PARAMS& p, txmTEXTURE*) { EXPECT_EQ(p.flag, 1); }},
        {"an enum in other case", "vid.sdr.base.blendMode\nv\nADD\n\n",
         [](const TEST_PASS_PARAMS& p, txmTEXTURE*) { EXPECT_EQ(p.blendMode, 2); }},
        {"an int as atoi reads it", "vid.sdr.base.count\nv\n12abc\n\n",
         [](const TEST_PASS_PARAMS& p, txmTEXTURE*) { EXPECT_EQ(p.count, 12); }},
        {"a float", "vid.sdr.base.scale\nv\n 2.5e1x\n\n",
         [](const TEST_PASS_PARAMS& p, txmTEXTURE*) { EXPECT_EQ(p.scale, 25.0f); }},
        {"a colour as %i, hexadecimal and octal", "vid.sdr.base.tint\nv\n255 0x33 010 0\n\n",
         [](const TEST_PASS_PARAMS& p, txmTEXTURE*) {
             EXPECT_NEAR(p.tint[0], 1.0f, 1e-6f);
             EXPECT_NEAR(p.tint[1], 51.0f / 255.0f, 1e-6f);
             EXPECT_NEAR(p.tint[2], 8.0f / 255.0f, 1e-6f);
             EXPECT_EQ(p.tint[3], 0.0f);
         }},
        {"a texture", "vid.sdr.base.tex\nv\nmoss\n\n",
         [](const TEST_PASS_PARAMS& p, txmTEXTURE* m) { EXPECT_EQ(p.tex.Get(), m); }},
        {"a group's field", "vid.sdr.base.layer.speed\nv\n-4\n\n",
         [](const TEST_PASS_PARAMS& p, txmTEXTURE*) { EXPECT_EQ(p.layer.speed, -4.0f); }},
        // A pair-less block gives no value: the section's stays.
        {"a block without a pair", "vid.sdr.base.count\n\nnext\nk\n99\n\n",
         [](const TEST_PASS_PARAMS& p, txmTEXTURE*) { EXPECT_EQ(p.count, 7); }},
        // Names match whole lines, case-sensitive.
        {"a prefix of the key", "vid.sdr.base.coun\nv\n99\n\n",
         [](const TEST_PASS_PARAMS& p, txmTEXTURE*) { EXPECT_EQ(p.count, 7); }},
        {"another case of the key", "VID.SDR.BASE.count\nv\n99\n\n",
         [](const TEST_PASS_PARAMS& p, txmTEXTURE*) { EXPECT_EQ(p.count, 7); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        psSECTION s = ParamsSection();
        s.SetValue("count", dsDATA(7));
        objPROP_TEXT text{dsSTRING(c.text)};
        TEST_PASS_PARAMS* p = New();
        EXPECT_TRUE(pass.ReadParams(p, s, &text, ""));
        c.check(*p, moss);
        pass.DestroyParams(p);
    }
}

// Numbers read as the "C" locale reads them, whatever the process's.
TEST_F(PassParams, NumbersReadInTheCLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(vidPassTextToFloat("1.5"), 1.5f);
    EXPECT_EQ(vidPassTextToFloat("  -0.25rest"), -0.25f);
    EXPECT_EQ(vidPassTextToFloat("+3"), 3.0f);
    EXPECT_EQ(vidPassTextToFloat("none"), 0.0f);
    EXPECT_EQ(vidPassTextToInt(" 42x"), 42);
    EXPECT_EQ(vidPassTextToInt("99999999999"), INT32_MAX);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german)
        GTEST_LOG_(INFO) << "no de_DE locale here: the \"C\" reading was checked in the current one";
}

TEST_F(PassParams, EnumsMatchWithoutCaseAndUnknownNamesReadTheFirst)
{
    const struct {
        const char* text;
        uint8_t value;
    } cases[] = {{"BLEND", 1}, {"blend", 1}, {"Add", 2}, {"bl", 0}, {"", 0}};
    for (const auto& c : cases) {
        TEST_PASS_PARAMS* p = New();
        p->blendMode = 9;
        ASSERT_TRUE(pass.ReadParams(p, ParamsSection(c.text), nullptr, "")) << c.text;
        EXPECT_EQ(p->blendMode, c.value) << c.text;
        pass.DestroyParams(p);
    }
}

// A missing enum or texture key ends the read with false: fields before it
// keep their new values, those after it their old ones.
TEST_F(PassParams, AMissingRequiredKeyStopsTheReadKeepingWhatCameBefore)
{
    psSECTION s = ParamsSection(nullptr);
    s.SetValue("flag", dsDATA(true));
    s.SetValue("count", dsDATA(9));
    TEST_PASS_PARAMS* p = New();
    p->blendMode = 2;
    p->count = 5;
    EXPECT_FALSE(pass.ReadParams(p, s, nullptr, ""));
    EXPECT_EQ(p->flag, 1);        // before the enum
    EXPECT_EQ(p->blendMode, 2);   // the missing key: untouched
    EXPECT_EQ(p->count, 5);       // after it

    psSECTION noTex = ParamsSection("add", nullptr);
    noTex.SetValue("scale", dsDATA::FromFloat(4.0f));
    EXPECT_FALSE(pass.ReadParams(p, noTex, nullptr, ""));
    EXPECT_EQ(p->blendMode, 2);
    EXPECT_EQ(p->scale, 4.0f);
    pass.DestroyParams(p);
}

// A texture that names none: null while the manager creates nothing, else
// the fallback of the base name with its suffix.
TEST_F(PassParams, TexturesFallBackToTheBaseNameWithItsSuffix)
{
    txmTEXTURE* rockNormals = Make("wall_nm");
    TEST_PASS_PARAMS* p = New();
    ASSERT_TRUE(pass.ReadParams(p, ParamsSection("none", "no_such_texture"), nullptr, ""));
    EXPECT_EQ(p->tex.Get(), nullptr);
    ASSERT_TRUE(pass.ReadParams(p, ParamsSection("none", "no_such_texture"), nullptr, "wall"));
    EXPECT_EQ(p->tex.Get(), rockNormals);
    ASSERT_TRUE(pass.ReadParams(p, ParamsSection("none", ""), nullptr, ""));
    EXPECT_EQ(p->tex.Get(), nullptr);
    EXPECT_EQ(Manager()->FindTexture("no_such_texture"), nullptr);   // nothing was created
    pass.DestroyParams(p);
    EXPECT_EQ(rockNormals->GetRefCount(), 0);
}

// Names over 127 characters are cut as the section's text reader cuts
// them, from the section and from an override; a fallback name past 127 is
// not looked up.
TEST_F(PassParams, LongNamesAreCutAndLongFallbacksSkipped)
{
    const std::string name127(127, 'n');
    txmTEXTURE* cut = Make(name127.c_str());
    TEST_PASS_PARAMS* p = New();
    ASSERT_TRUE(pass.ReadParams(p, ParamsSection("none", (name127 + "tail").c_str()), nullptr, ""));
    EXPECT_EQ(p->tex.Get(), cut);
    const std::string override = "vid.sdr.base.tex\nv\n" + name127 + "more\n\n";
    objPROP_TEXT text{dsSTRING(override.c_str())};
    p->tex.Release();
    ASSERT_TRUE(pass.ReadParams(p, ParamsSection("none", "rock"), &text, ""));
    EXPECT_EQ(p->tex.Get(), cut);

    const std::string base(125, 'b');
    Make((base + "_nm").c_str());   // 128 characters: never looked up
    ASSERT_TRUE(pass.ReadParams(p, ParamsSection("none", "no_such_texture"), nullptr, base.c_str()));
    EXPECT_EQ(p->tex.Get(), nullptr);
    pass.DestroyParams(p);
}

// Colours equal within 0.000001, strictly; other fields exactly.
TEST_F(PassParams, ComparisonHoldsColoursToTheirTolerance)
{
    TEST_PASS_PARAMS a, b;
    a.tint[2] = 0.5f;
    b.tint[2] = 0.5f + 0.0000005f;
    EXPECT_NE(pass.CompareParams(&a, &b), 0);
    b.tint[2] = 0.5f + 0.0000011f;
    EXPECT_EQ(pass.CompareParams(&a, &b), 0);
    b = a;
    b.scale = 1.0000001f;
    EXPECT_EQ(pass.CompareParams(&a, &b), 0);
    EXPECT_NE(pass.CompareParams(&a, &a), 0);
    b = a;
    b.tex.Assign(rock);
    EXPECT_EQ(pass.CompareParams(&a, &b), 0);
}

// The kinds' comparison frame: a record given twice equals itself (a NaN
// field included), a null record equals only itself, two records compare
// by the kind's test. The collection appends the set textures in order.
TEST_F(PassParams, TheComparisonFrameAndTheTextureCollection)
{
    using OPS = vidPASS_RECORD_OPS<TEST_PASS_PARAMS>;
    const auto byScale = [](const TEST_PASS_PARAMS& x, const TEST_PASS_PARAMS& y) { return x.scale == y.scale; };
    TEST_PASS_PARAMS a, b, c;
    c.scale = 2.0f;
    TEST_PASS_PARAMS nan;
    nan.scale = __builtin_nanf("");
    const struct {
        const void* x;
        const void* y;
        int32_t equal;
    } cases[] = {
        {&a, &b, 1},      {&a, &c, 0},      {&nan, &nan, 1},       {&nan, &a, 0},
        {&a, nullptr, 0}, {nullptr, &a, 0}, {nullptr, nullptr, 1},
    };
    for (const auto& k : cases)
        EXPECT_EQ(OPS::Compare(k.x, k.y, byScale), k.equal);

    a.tex.Assign(moss);
    a.layer.mask.Assign(rock);
    vidRESOURCE_COLLECTOR collector;
    vidPassCollectTextures(collector, {&a.layer.mask, &b.tex, &a.tex});
    ASSERT_EQ(collector.Count(), 2);
    EXPECT_EQ(collector.Get(0), rock);
    EXPECT_EQ(collector.Get(1), moss);
    collector.Clear();
}

// Copies take uses of their own, a copy onto itself changes nothing, and
// every use comes back when the records go.
TEST_F(PassParams, CopiesCollectionsAndDestructionCountUses)
{
    TEST_PASS_PARAMS* a = New();
    a->tex.Assign(rock);
    a->layer.mask.Assign(moss);
    TEST_PASS_PARAMS* b = New();
    b->tex.Assign(moss);
    pass.CopyParams(b, a);
    EXPECT_EQ(b->tex.Get(), rock);
    EXPECT_EQ(rock->GetRefCount(), 2);
    EXPECT_EQ(moss->GetRefCount(), 2);
    pass.CopyParams(b, b);
    EXPECT_EQ(rock->GetRefCount(), 2);

    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, b);
    ASSERT_EQ(collector.Count(), 2);
    EXPECT_EQ(collector.Get(0), rock);
    EXPECT_EQ(collector.Get(1), moss);
    EXPECT_EQ(rock->GetRefCount(), 3);
    TEST_PASS_PARAMS empty;
    pass.CollectResources(collector, &empty);
    EXPECT_EQ(collector.Count(), 2);   // no textures: nothing appended
    collector.Clear();

    pass.DestroyParams(a);
    pass.DestroyParams(b);
    pass.DestroyParams(nullptr);
    EXPECT_EQ(rock->GetRefCount(), 0);
    EXPECT_EQ(moss->GetRefCount(), 0);
}

// After the texture manager is gone, destroying a record frees it without
// touching its (destroyed) textures.
TEST_F(PassParams, DestroyingAfterTheManagerTouchesNoTexture)
{
    TEST_PASS_PARAMS* p = New();
    p->tex.Assign(rock);
    Drop();
    pass.DestroyParams(p);   // AddressSanitizer fails the test on a touch
}

// The written form reads back the same record.
TEST_F(PassParams, AWrittenRecordReadsBack)
{
    TEST_PASS_PARAMS a;
    a.flag = 1;
    a.blendMode = 2;
    a.count = -6;
    a.scale = 0.25f;
    a.tint[0] = 0.5f;
    a.tex.Assign(rock);
    a.layer.speed = 3.0f;
    a.layer.mask.Assign(moss);
    psSECTION s;
    s.Create();
    ASSERT_TRUE(pass.WriteParams(s, &a));
    TEST_PASS_PARAMS b;
    ASSERT_TRUE(pass.ReadParams(&b, s, nullptr, ""));
    EXPECT_EQ(b.flag, 1);
    EXPECT_EQ(b.blendMode, 2);
    EXPECT_EQ(b.count, -6);
    EXPECT_EQ(b.scale, 0.25f);
    EXPECT_NEAR(b.tint[0], 0.5f / 255.0f, 1e-9f);
    EXPECT_EQ(b.tex.Get(), rock);
    EXPECT_EQ(b.layer.speed, 3.0f);
    EXPECT_EQ(b.layer.mask.Get(), moss);
}

}   // namespace
