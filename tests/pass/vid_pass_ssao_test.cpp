// The ambient-occlusion pass: its record, key and the constants of its two
// steps, over the null device's driver (whose settings the apply step
// reads) and the published ambient-occlusion view.
#include "engine/pass/vid_pass_ssao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/env/services/gs_ssao_view.h"
#include "engine/video/vid_resource_collector.h"
#include "engine/video/vid_settings.h"
#include "tests/pass/pass_screen.h"

namespace {

using Strings = std::vector<std::string>;
using SSAO_RECORD = tvxtest::KIND_RECORD<vidPASS_SSAO_PARAMS>;

struct PassSsao : tvxtest::PassScreen {
    PassSsao() : tvxtest::PassScreen(*vidGetPassSsao()) {}
    void TearDown() override
    {
        gsSetSsaoView(gsSSAO_VIEW());
        tvxtest::PassScreen::TearDown();
    }
    // A mask-step record of a 640 x 360 target with the test textures.
    void MaskRecord(vidPASS_SSAO_PARAMS& p, bool normals)
    {
        p.pass = vidSSAO_MASK;
        p.useNormals = normals;
        p.viewSx = 640.0f;
        p.viewSy = 360.0f;
        p.texDepth.Assign(Make("depth"));
        p.texNoise.Assign(Make(tvxtest::PASS_TEXTURE{.name = "noise", .width = 64, .height = 64}));
        p.texNormals.Assign(Make("normals"));
        p.texFramebuf.Assign(Make("frame"));
    }
};

void ExpectRow(const std::vector<float>& row, std::initializer_list<float> expected, float tolerance = 1e-6f)
{
    ASSERT_EQ(row.size(), 4u);
    int i = 0;
    for (float e : expected) {
        EXPECT_NEAR(row[i], e, tolerance) << "component " << i;
        ++i;
    }
}

// useNormals sets its define in either step; each step its own; opaque
// without depth or culling; drawn in the main block.
TEST_F(PassSsao, TheStepAndTheNormalsChooseTheDefines)
{
    const struct {
        uint8_t step;
        bool normals;
        Strings own;
    } cases[] = {
        {vidSSAO_MASK, false, {"SSAO_MASK"}},
        {vidSSAO_MASK, true, {"SSAO_USE_NORMALS", "SSAO_MASK"}},
        {vidSSAO_APPLY, true, {"SSAO_USE_NORMALS", "SSAO_APPLY"}},
        {2, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.step));
        vidPASS_SSAO_PARAMS p;
        p.pass = c.step;
        p.useNormals = c.normals;
        vidSHADER_KEY key;
        vidRENDER_STATE state;
        vidSTREAM_MASK streams;
        Key(&p, key, state, streams);
        EXPECT_EQ(OwnDefines(key), c.own);
        EXPECT_EQ(tvxtest::StateChanges(state), (Strings{"zWrite=0", "zTest=0", "cull=0"}));
        EXPECT_EQ(tvxtest::StreamWords(streams), "00000000 00000010");
        uint8_t flags = 0;
        pass.GetRenderFlags(flags, vidPASS_OBJ{}, &p);
        EXPECT_EQ(flags, 1);
    }
}

// The mask step: its inputs point filtered (the normals only with
// useNormals), the noise tiling and half texel of the target in vertex c20,
// the fixed terms, and the published view's rows and field-of-view terms.
TEST_F(PassSsao, TheMaskStepLoadsTheTargetNoiseAndPublishedView)
{
    gsSSAO_VIEW view;
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
            view.view[r][c] = float(10 * r + c);
    view.tanHalfFovX = 0.5f;
    view.tanHalfFovY = 0.25f;
    gsSetSsaoView(view);

    for (bool normals : {false, true}) {
        SCOPED_TRACE(normals);
        vidPASS_SSAO_PARAMS p;
        MaskRecord(p, normals);
        Constants(&p);
        const Strings binds = normals ? Strings{"3:depth:7", "4:noise:7", "5:normals:7", "6:frame:7"}
                                      : Strings{"3:depth:7", "4:noise:7", "6:frame:7"};
        EXPECT_EQ(Binds(), binds);
        ExpectRow(VS(20), {10.0f, 5.625f, 0.00078125f, 0.0013889f}, 1e-7f);
        ExpectRow(PS(41), {0.4f, 16.0f, 1.0f, 1.0f});
        ExpectRow(PS(42), {0.0f, 1.0f, 2.0f, 3.0f});
        ExpectRow(PS(43), {10.0f, 11.0f, 12.0f, 13.0f});
        ExpectRow(PS(44), {20.0f, 21.0f, 22.0f, 23.0f});
        EXPECT_TRUE(PS(46).empty());
        ExpectRow(PS(45), {1.0f, 0.5f, 1.0f, 2.0f});
        ExpectRow(VS(21), {1.0f, 0.5f, 1.0f, 2.0f});
    }
}

// A null noise texture has size 0 and a record without a size or a view
// without tangents divides by nothing: those terms load 0, never an
// infinity, and no null texture is read.
TEST_F(PassSsao, TermsOverAMissingSizeLoadZero)
{
    vidPASS_SSAO_PARAMS p;
    MaskRecord(p, false);
    p.texNoise.Assign(nullptr);
    Constants(&p);
    ExpectRow(VS(20), {0.0f, 0.0f, 0.00078125f, 0.0013889f}, 1e-7f);
    ExpectRow(PS(45), {0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(Binds(), (Strings{"3:depth:7", "4::7", "6:frame:7"}));

    vidPASS_SSAO_PARAMS empty;
    Constants(&empty);
    ExpectRow(VS(20), {0.0f, 0.0f, 0.0f, 0.0f});
    empty.pass = vidSSAO_APPLY;
    Constants(&empty);
    ExpectRow(VS(20), {0.0f, 0.0f, 1.0f, 1.0f});
}

// The apply step: the mask, depth and frame point filtered, the half texel
// in vertex c20 and the settings' amount and ambient in pixel c41; another
// step value loads nothing.
TEST_F(PassSsao, TheApplyStepLoadsTheSettingsAmountAndAmbient)
{
    driver->SetCurrentSettings(vidSETTINGS());
    vidPASS_SSAO_PARAMS p;
    p.pass = vidSSAO_APPLY;
    p.viewSx = 640.0f;
    p.viewSy = 360.0f;
    p.texMask.Assign(Make("mask"));
    p.texDepth.Assign(Make("depth"));
    p.texFramebuf.Assign(Make("frame"));
    p.texNoise.Assign(Make("noise"));
    Constants(&p);
    EXPECT_EQ(Binds(), (Strings{"3:mask:7", "4:depth:7", "5:frame:7"}));
    ExpectRow(VS(20), {0.00078125f, 0.0013889f, 1.0f, 1.0f}, 1e-7f);
    ExpectRow(PS(41), {1.0f, 0.05f, 0.0f, 0.0f});
    EXPECT_EQ(recorder->writes.size(), 2u);

    vidSETTINGS settings;
    settings.ssaoAmount = 0.5f;
    settings.ssaoAmbient = 0.25f;
    driver->SetCurrentSettings(settings);
    Constants(&p);
    ExpectRow(PS(41), {0.5f, 0.25f, 0.0f, 0.0f});

    p.pass = 2;
    Constants(&p);
    EXPECT_TRUE(recorder->writes.empty());
    EXPECT_TRUE(recorder->binds.empty());
}

// A missing text key stops the read: without "texNormals" the four other
// textures are already replaced and the normals keep theirs.
TEST_F(PassSsao, AMissingTextureKeyStopsTheReadAfterTheOthers)
{
    for (const char* name : {"frame", "depth", "mask", "noise", "old"})
        Make(name);
    SSAO_RECORD r(pass);
    r->texFramebuf.Assign(Manager()->GetTexture("old", 0, true));
    r->texNormals.Assign(Manager()->GetTexture("old", 0, true));
    EXPECT_FALSE(pass.ReadParams(r.params,
                                 tvxtest::KindParse("pass = \"APPLY\"\nuseNormals = true\nviewSx = 320\n"
                                                    "texFramebuf = \"frame\"\ntexDepth = \"depth\"\n"
                                                    "texMask = \"mask\"\ntexNoise = \"noise\"\n"),
                                 nullptr, ""));
    EXPECT_EQ(r->pass, vidSSAO_APPLY);
    EXPECT_EQ(r->useNormals, 1);
    EXPECT_EQ(r->viewSx, 320.0f);
    EXPECT_EQ(r->viewSy, 0.0f);
    EXPECT_EQ(r->texFramebuf.Get()->GetName(), "frame");
    EXPECT_EQ(r->texDepth.Get()->GetName(), "depth");
    EXPECT_EQ(r->texMask.Get()->GetName(), "mask");
    EXPECT_EQ(r->texNoise.Get()->GetName(), "noise");
    EXPECT_EQ(r->texNormals.Get()->GetName(), "old");
    EXPECT_EQ(r->texNormals.Get()->GetRefCount(), 1);   // the frame's use given back
}

// What is written reads back; textures compare by identity and collect in
// field order, null ones skipped.
TEST_F(PassSsao, RecordsWriteBackCompareAndCollect)
{
    vidPASS_SSAO_PARAMS p;
    MaskRecord(p, true);
    p.texMask.Assign(Make("mask"));
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &p));
    SSAO_RECORD back(pass);
    ASSERT_TRUE(pass.ReadParams(back.params, written, nullptr, ""));
    EXPECT_NE(pass.CompareParams(back.params, &p), 0);
    back->viewSy = 360.5f;
    EXPECT_EQ(pass.CompareParams(back.params, &p), 0);

    p.texDepth.Assign(nullptr);
    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, &p);
    Strings names;
    for (int32_t i = 0; i < collector.Count(); ++i)
        names.emplace_back(collector.Get(i)->GetName().CStr());
    EXPECT_EQ(names, (Strings{"frame", "mask", "noise", "normals"}));
}

}   // namespace
