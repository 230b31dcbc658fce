// The screen-distortion pass: its record, key, render state and constants.
#include "engine/pass/vid_pass_distort_postproc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/video/vid_platform.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using Strings = std::vector<std::string>;
using DISTORT_RECORD = tvxtest::KIND_RECORD<vidPASS_DISTORT_POSTPROC_PARAMS>;

struct PassDistortPostproc : tvxtest::PassKindDraw {
    PassDistortPostproc() : tvxtest::PassKindDraw(*vidGetPassDistortPost()) {}
    static Strings Own(const DRAW& d)
    {
        Strings own;
        for (const std::string& name : d.defines)
            if (name.rfind("DISTORTION_", 0) == 0)
                own.push_back(name);
        return own;
    }
    void Fill(vidPASS_DISTORT_POSTPROC_PARAMS& p)
    {
        p.texFramebuf.Assign(Make("frame"));
        p.texDistort.Assign(Make(tvxtest::PASS_TEXTURE{.name = "distort", .width = 512, .height = 256}));
        p.texPartEdges.Assign(Make("edges"));
    }
};

// The edge mask is bound, and its define set, only with blurPartEdges; the
// buffer's texel size in vertex c20.
TEST_F(PassDistortPostproc, TheEdgeMaskOnlyWithBlurPartEdges)
{
    const struct {
        bool blur, show;
        Strings own;
        Strings binds;
    } cases[] = {
        {false, false, {}, {"3:distort/3", "4:frame/3"}},
        {true, false, {"DISTORTION_BLUR_PART_EDGES"}, {"5:edges/3", "3:distort/3", "4:frame/3"}},
        {false, true, {"DISTORTION_SHOW_BUFFER"}, {"3:distort/3", "4:frame/3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.blur) + " " + std::to_string(c.show));
        vidPASS_DISTORT_POSTPROC_PARAMS p;
        Fill(p);
        p.blurPartEdges = c.blur;
        p.showDistortBuffer = c.show;
        EXPECT_EQ(Own(Build(&p)), c.own);
        Constants(&p);
        EXPECT_EQ(Binds(), c.binds);
        tvxtest::ExpectKindRow(VS(20), {1.0f, 1.0f, 0.001953125f, 0.00390625f});
    }
}

// A null distortion buffer has size 0: its texel terms load 0 and no null
// texture is read; nothing is bound to its sampler.
TEST_F(PassDistortPostproc, ANullBufferLoadsZeroTexelTerms)
{
    vidPASS_DISTORT_POSTPROC_PARAMS p;
    Constants(&p);
    tvxtest::ExpectKindRow(VS(20), {1.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_EQ(Binds(), (Strings{"3:/3", "4:/3"}));
}

// No depth or culling, opaque with gamma writes; the PS3 record's value.
TEST_F(PassDistortPostproc, OnlyThePs3RecordChangesAPlatformValue)
{
    const vidPASS_DISTORT_POSTPROC_PARAMS p;
    for (uint8_t id : {vidPLATFORM_PC, vidPLATFORM_XBOX360, vidPLATFORM_PS3}) {
        SCOPED_TRACE(int(id));
        vidPASS_PLATFORM platform;
        platform.id = id;
        const DRAW d = Build(&p, {}, platform);
        Strings changes = {"zWrite=0", "zTest=0", "cull=0"};
        if (id == vidPLATFORM_PS3)
            changes.push_back("platformValue1=8");
        EXPECT_EQ(d.changes, changes);
        EXPECT_EQ(tvxtest::StreamWords(d.streams), "00000001 00000010");
    }
}

// Without "texPartEdges" the read answers false with the other two
// textures replaced; a full record writes back, compares and collects in
// field order.
TEST_F(PassDistortPostproc, AMissingEdgeMaskKeyStopsAfterTheOtherTextures)
{
    Make("frame");
    Make("distort");
    DISTORT_RECORD r(pass);
    EXPECT_FALSE(r.Read("blurPartEdges = true\ntexFramebuf = \"frame\"\ntexDistort = \"distort\"\n"));
    EXPECT_EQ(r->blurPartEdges, 1);
    EXPECT_EQ(r->texFramebuf.Get()->GetName(), "frame");
    EXPECT_EQ(r->texDistort.Get()->GetName(), "distort");
    EXPECT_EQ(r->texPartEdges.Get(), nullptr);

    vidPASS_DISTORT_POSTPROC_PARAMS p;
    Fill(p);
    p.showDistortBuffer = 1;
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &p));
    DISTORT_RECORD back(pass);
    ASSERT_TRUE(pass.ReadParams(back.params, written, nullptr, ""));
    EXPECT_NE(pass.CompareParams(back.params, &p), 0);
    back->texPartEdges.Assign(nullptr);
    EXPECT_EQ(pass.CompareParams(back.params, &p), 0);

    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, back.params);
    ASSERT_EQ(collector.Count(), 2);
    EXPECT_EQ(collector.Get(0)->GetName(), "frame");
    EXPECT_EQ(collector.Get(1)->GetName(), "distort");
}

}   // namespace
