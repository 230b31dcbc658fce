// The edge-antialiasing pass: its record, key, render state and constants.
#include "engine/pass/vid_pass_edge_aa.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/video/vid_platform.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using Strings = std::vector<std::string>;
using EDGE_AA_RECORD = tvxtest::KIND_RECORD<vidPASS_EDGE_AA_PARAMS>;

struct PassEdgeAa : tvxtest::PassKindDraw {
    PassEdgeAa() : tvxtest::PassKindDraw(*vidGetPassEdgeAa()) {}
    static Strings Own(const DRAW& d)
    {
        Strings own;
        for (const std::string& name : d.defines)
            if (name.rfind("EDGE_AA_", 0) == 0)
                own.push_back(name);
        return own;
    }
};

// The method's defines; the MLAA step only under MLAA ("blend" adds none);
// the debug views whatever the method; names in any letter case.
TEST_F(PassEdgeAa, TheMethodAndStepChooseTheDefines)
{
    const struct {
        const char* algorithm;
        const char* step;
        const char* rest;
        Strings own;
    } cases[] = {
        {"MLAA", "Blend", "", {"EDGE_AA_USE_MLAA"}},
        {"mlaa", "EDGE_DETECT", "", {"EDGE_AA_USE_MLAA", "EDGE_AA_MLAA_PASS_EDGEDETECT"}},
        {"Mlaa", "weights", "", {"EDGE_AA_USE_MLAA", "EDGE_AA_MLAA_PASS_WEIGHTS"}},
        {"fxaa", "weights", "", {"EDGE_AA_USE_FXAA"}},
        {"edge_aa", "edge_detect", "showDiff = true\n", {"EDGE_AA_SHOW_DIFF"}},
        {"fxaa",
         "blend",
         "showEdges = true\nshowDiff = true\n",
         {"EDGE_AA_USE_FXAA", "EDGE_AA_DEBUG_SHOW_EDGES", "EDGE_AA_SHOW_DIFF"}},
        {"smaa", "weights", "", {}},   // no match: the plain edge filter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.algorithm) + " " + c.step + " " + c.rest);
        EDGE_AA_RECORD r(pass);
        ASSERT_TRUE(r.Read("texFramebuf = \"\"\ntexDepth = \"\"\nalgorithm = \"" + std::string(c.algorithm) +
                           "\"\nmlaa_pass = \"" + c.step + "\"\n" + c.rest));
        EXPECT_EQ(Own(Build(&*r)), c.own);
    }
}

// No depth or culling, opaque with gamma writes; the platform values of the
// Xbox 360 and PS3 records.
TEST_F(PassEdgeAa, TheConsolePlatformsSetTheirValues)
{
    const struct {
        uint8_t id;
        Strings changes;
    } cases[] = {
        {vidPLATFORM_PC, {"zWrite=0", "zTest=0", "cull=0"}},
        {vidPLATFORM_XBOX360, {"zWrite=0", "zTest=0", "cull=0", "platformValue0=16"}},
        {vidPLATFORM_PS3, {"zWrite=0", "zTest=0", "cull=0", "platformValue1=13"}},
    };
    const vidPASS_EDGE_AA_PARAMS p;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.id));
        vidPASS_PLATFORM platform;
        platform.id = c.id;
        const DRAW d = Build(&p, {}, platform);
        EXPECT_EQ(d.changes, c.changes);
        EXPECT_EQ(tvxtest::StreamWords(d.streams), "00000001 00000010");
        EXPECT_EQ(d.flags, 0);
    }
}

// A missing text key stops the read there: what came before is replaced,
// what comes after keeps its value.
TEST_F(PassEdgeAa, AMissingTextKeyStopsTheReadAfterWhatCameBefore)
{
    Make("frame");
    Make("depth");
    EDGE_AA_RECORD r(pass);
    EXPECT_FALSE(r.Read("texFramebuf = \"frame\"\ntexDepth = \"depth\"\nscale = 0.7\nalgorithm = \"fxaa\"\n"
                        "showEdges = true\n"));
    EXPECT_EQ(r->texFramebuf.Get()->GetName(), "frame");
    EXPECT_EQ(r->scale, 0.7f);
    EXPECT_EQ(r->edgeTreshold, 0.0f);   // the reader's default
    EXPECT_EQ(r->algorithm, vidEDGE_AA_FXAA);
    EXPECT_EQ(r->showEdges, 0);

    EDGE_AA_RECORD early(pass);
    EXPECT_FALSE(early.Read("texFramebuf = \"frame\"\nscale = 0.7\nalgorithm = \"mlaa\"\nmlaa_pass = \"blend\"\n"));
    EXPECT_EQ(early->texFramebuf.Get()->GetName(), "frame");
    EXPECT_EQ(early->texDepth.Get(), nullptr);
    EXPECT_EQ(early->scale, 1.0f);
    EXPECT_EQ(early->algorithm, vidEDGE_AA_FILTER);
}

// The frame at sampler 3 with its own filtering, the depth at 4 point
// filtered (none bound without a texture); pixel c40 {threshold, scale}.
TEST_F(PassEdgeAa, TheInputsBindAndTheThresholdAndScaleLoad)
{
    vidPASS_EDGE_AA_PARAMS p;
    p.texFramebuf.Assign(Make("frame"));
    p.edgeTreshold = 0.25f;
    p.scale = 0.7f;
    Constants(&p);
    EXPECT_EQ(Binds(), (Strings{"3:frame/0", "4:/4"}));
    tvxtest::ExpectKindRow(PS(40), {0.25f, 0.7f, 0.0f, 0.0f});
    EXPECT_EQ(driver->writes.size(), 1u);
}

// Textures compare by identity and collect in field order; the rest
// compares exactly and writes back.
TEST_F(PassEdgeAa, RecordsCompareWriteBackAndCollect)
{
    vidPASS_EDGE_AA_PARAMS p;
    p.texFramebuf.Assign(Make("frame"));
    p.texDepth.Assign(Make("depth"));
    p.scale = 0.5f;
    p.edgeTreshold = 0.125f;
    p.algorithm = vidEDGE_AA_MLAA;
    p.mlaa_pass = vidEDGE_AA_MLAA_WEIGHTS;
    p.showDiff = 1;
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &p));
    EDGE_AA_RECORD back(pass);
    ASSERT_TRUE(pass.ReadParams(&*back, written, nullptr, ""));
    EXPECT_NE(pass.CompareParams(&*back, &p), 0);
    back->texDepth.Assign(Make("other"));
    EXPECT_EQ(pass.CompareParams(&*back, &p), 0);
    back->texDepth = p.texDepth;
    back->edgeTreshold = 0.12500001f;
    EXPECT_EQ(pass.CompareParams(&*back, &p), 0);

    vidRESOURCE_COLLECTOR collector;
    p.texFramebuf.Assign(nullptr);
    pass.CollectResources(collector, &p);
    ASSERT_EQ(collector.Count(), 1);
    EXPECT_EQ(collector.Get(0)->GetName(), "depth");
}

}   // namespace
