// The particles pass: its sub-passes' keys, render states, streams and
// texture binds, and its record's slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pass/vid_pass_params.h"
#include "engine/pass/vid_pass_particles.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_platform.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using PART_RECORD = tvxtest::KIND_RECORD<vidPASS_PARTICLES_PARAMS>;
using Names = std::vector<std::string>;

// Ties the shared draw harness to the pass that vidGetPassParticles returns, so pass, Build,
// Constants and Binds in the tests below act on it.
struct PassParticles : tvxtest::PassKindDraw {
    PassParticles() : PassKindDraw(*vidGetPassParticles()) {}
};

// The particle flags pick the defines and blending of "particle"; the
// composition passes ignore all five.
TEST_F(PassParticles, DefinesAndBlendingOfTheSubPasses)
{
    const struct {
        uint8_t sub;
        // In the particle sub-pass akill and distortion cancel each other's defines: the first row
        // sets both, with four more flags, and still gets PASS_PARTICLE alone. With just one of
        // the two set, its own define appears and the other flags of that row add nothing. Only
        // with neither set do palette, aclip, soft and hdr each add a define, as in the fourth
        // row. The merge sub-pass takes its extra defines from hdr and blurEdges.
        bool akill, distortion, palette, aclip, soft, hdr, blurEdges;
        // Compared as an ordered list, so the position of a define counts: HDR_PARTICLES comes
        // after PASS_PARTICLE but before PASS_MERGE.
        Names own;
        // For the particle sub-pass akill outranks distortion here: both set give 2 2, distortion
        // alone 7 1 and neither 7 6. The composition rows stay at 2 2 whatever their flags.
        const char* blend;   // "blend alphaBlend"
    } cases[] = {
        {vidPARTICLES_PASS_PARTICLE, true, true, true, true, true, true, false, {"PASS_PARTICLE"}, "2 2"},
        {vidPARTICLES_PASS_PARTICLE,
         false,
         true,
         true,
         true,
         true,
         true,
         false,
         {"PASS_PARTICLE", "PARTICLE_DISTORTION"},
         "7 1"},
        {vidPARTICLES_PASS_PARTICLE,
         true,
         false,
         false,
         true,
         true,
         false,
         false,
         {"PASS_PARTICLE", "PARTICLE_AKILL"},
         "2 2"},
        {vidPARTICLES_PASS_PARTICLE,
         false,
         false,
         true,
         true,
         true,
         true,
         false,
         {"PASS_PARTICLE", "PALETTE_PARTICLES", "ACLIP_PARTICLES", "SOFT_PARTICLES", "HDR_PARTICLES"},
         "7 6"},
        {vidPARTICLES_PASS_PARTICLE, false, false, false, false, false, false, false, {"PASS_PARTICLE"}, "7 6"},
        {vidPARTICLES_PASS_MERGE,
         false,
         false,
         false,
         false,
         false,
         true,
         false,
         {"HDR_PARTICLES", "PASS_MERGE"},
         "2 2"},
        {vidPARTICLES_PASS_MERGE,
         true,
         true,
         true,
         true,
         true,
         false,
         true,
         {"PASS_MERGE", "BLUR_PARTICLES_EDGES"},
         "2 2"},
        {vidPARTICLES_PASS_COMPRESS_FP16, true, false, true, true, true, false, true, {"PASS_COMPRESS_FP16"}, "2 2"},
        {vidPARTICLES_PASS_DETECT_EDGES, false, true, true, true, true, false, false, {"PASS_DETECT_EDGES"}, "2 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pass " << int(c.sub) << " akill " << c.akill << " distortion "
                                        << c.distortion);
        // A new record for each row keeps the flags of one case out of the next.
        PART_RECORD r(pass);
        r->pass = c.sub;
        r->akill = c.akill;
        r->distortion = c.distortion;
        r->palette = c.palette;
        r->aclip = c.aclip;
        r->soft = c.soft;
        r->hdr = c.hdr;
        r->blurEdges = c.blurEdges;
        const DRAW d = Build(&*r);
        EXPECT_EQ(Own(d), c.own);
        // Joining the two numbers checks them together, and a failure prints the whole pair, for
        // example 7 1 against 7 6.
        EXPECT_EQ(std::to_string(d.state.blend) + " " + std::to_string(d.state.alphaBlend), c.blend);
        // Only the particle draws test against depth; the composition passes get 0.
        EXPECT_EQ(d.state.zTest, c.sub == vidPARTICLES_PASS_PARTICLE ? 1 : 0);
        EXPECT_EQ(d.state.cull, 0);
        EXPECT_EQ(d.state.platformValue0, 32);
        EXPECT_EQ(d.flags, 0);
        // The streams split the same way: the particle sub-pass has its own pair of words and the
        // three composition passes share another.
        EXPECT_EQ(tvxtest::StreamWords(d.streams),
                  c.sub == vidPARTICLES_PASS_PARTICLE ? "c0010801 00000030" : "40000001 00000010");
    }
}

// Colour writes: on in the main and distortion blocks, in the depth block
// only where depth reads as a float; depth writes only in the depth block.
TEST_F(PassParticles, WritesOfEachBlock)
{
    const struct {
        uint8_t block;
        // Matters in the depth block alone, where 0 leaves colour off and 1 turns it on. The
        // shadow-map row also has 1 and still writes neither colour nor depth.
        uint8_t zSampleFloat;
        uint8_t colour, depth;
    } cases[] = {
        {vidBLOCK_MAIN, 0, 1, 0},  {vidBLOCK_DUDV, 0, 1, 0},       {vidBLOCK_DEPTH, 0, 0, 1},
        {vidBLOCK_DEPTH, 1, 1, 1}, {vidBLOCK_SHADOW_MAP, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << int(c.block) << " float " << int(c.zSampleFloat));
        PART_RECORD r(pass);
        // The platform value reaches the pass as an argument of Build and not through the record,
        // which keeps its defaults in each row.
        vidPASS_PLATFORM platform;
        platform.z_sample_float = c.zSampleFloat;
        const DRAW d = Build(&*r, tvxtest::KindBlock(c.block), platform);
        EXPECT_EQ(d.state.colorWrite, c.colour);
        // Alpha writes follow colour writes, so one expected value serves both.
        EXPECT_EQ(d.state.writeAlpha, c.colour);
        EXPECT_EQ(d.state.zWrite, c.depth);
        // Render flags 0: the block rules set nothing.
        EXPECT_FALSE(d.Has("COMMON_RENDERBLOCK_DEPTH"));
    }
}

TEST_F(PassParticles, EachSubPassBindsItsTextures)
{
    // The textures have to exist before the loop, which looks them up by name.
    Make("buf");
    Make("edges");
    Make("depth");
    Make("back");
    // In "particle" the back-buffer slot holds the particles' own texture,
    // and a soft particle reads the scene depth.
    const struct {
        uint8_t sub;
        bool blurEdges;
        uint8_t soft;
        // Each entry is the sampler, the texture's name and a number after the slash, in the order
        // of binding. The number depends on the sub-pass too: buf has 7 when compressing but 3 in
        // edge detection and merging, and back has 0 in particle but 7 in merge.
        Names binds;
    } cases[] = {
        {vidPARTICLES_PASS_PARTICLE, true, 0, {"3:back/0"}},
        {vidPARTICLES_PASS_PARTICLE, false, 1, {"3:back/0", "6:depth/7"}},
        {vidPARTICLES_PASS_COMPRESS_FP16, false, 0, {"4:buf/7"}},
        {vidPARTICLES_PASS_DETECT_EDGES, false, 0, {"4:buf/3", "6:depth/7"}},
        {vidPARTICLES_PASS_MERGE, true, 0, {"4:buf/3", "5:edges/7", "3:back/7"}},
        {vidPARTICLES_PASS_MERGE, false, 0, {"4:buf/3", "3:back/7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pass " << int(c.sub) << " blur " << c.blurEdges << " soft " << int(c.soft));
        PART_RECORD r(pass);
        r->pass = c.sub;
        r->blurEdges = c.blurEdges;
        r->soft = c.soft;
        // All four slots are filled in each case, so a texture absent from the expected list is
        // one the sub-pass leaves out, not one that was null. Merge with blurEdges off, for
        // instance, skips sampler 5.
        r->texPartBuffer.Assign(vidPassFindTexture("buf"));
        r->texPartEdges.Assign(vidPassFindTexture("edges"));
        r->texDepth.Assign(vidPassFindTexture("depth"));
        r->texBackBuffer.Assign(vidPassFindTexture("back"));
        const DRAW d = Build(&*r);
        Constants(&*r);
        EXPECT_EQ(Binds(), c.binds);
        // Loading the constants of this pass makes texture binds only; no shader register is
        // written.
        EXPECT_TRUE(driver->writes.empty());
    }
}

TEST_F(PassParticles, RecordSlots)
{
    txmTEXTURE* buf = Make("buf");
    txmTEXTURE* back = Make("back");
    PART_RECORD r(pass);
    // A fresh record is a "particle" draw without flags or textures.
    EXPECT_EQ(r->pass, vidPARTICLES_PASS_PARTICLE);
    EXPECT_EQ(r->texBackBuffer.Get(), nullptr);

    ASSERT_TRUE(pass.ReadParams(&*r,
                                tvxtest::KindParse("pass = \"MERGE\"\nhdr = true\ntexPartBuffer = \"buf\"\n"
                                                   "texPartEdges = \"\"\ntexDepth = \"\"\ntexBackBuffer = \"back\"\n"),
                                nullptr, "ignored"));
    EXPECT_EQ(r->pass, vidPARTICLES_PASS_MERGE);
    EXPECT_EQ(r->hdr, 1);
    EXPECT_EQ(r->texPartBuffer.Get(), buf);
    EXPECT_EQ(r->texBackBuffer.Get(), back);
    // A missing texture key stops the read.
    PART_RECORD missing(pass);
    // The sub-pass and the first texture are given, but the later texture keys are absent, and
    // that alone makes the read return false.
    EXPECT_FALSE(
        pass.ReadParams(&*missing, tvxtest::KindParse("pass = \"merge\"\ntexPartBuffer = \"buf\"\n"), nullptr, ""));

    // Written and read back: equal; one flag apart: not.
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &*r));
    PART_RECORD again(pass);
    ASSERT_TRUE(pass.ReadParams(&*again, written, nullptr, ""));
    // CompareParams returns non-zero for equal records and 0 for different ones, the reverse of
    // memcmp.
    EXPECT_NE(pass.CompareParams(&*r, &*again), 0);
    again->palette = 1;
    EXPECT_EQ(pass.CompareParams(&*r, &*again), 0);

    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, &*r);
    // Empty slots add no entry, so two of the four textures are collected, in slot order with the
    // buffer before the back buffer.
    ASSERT_EQ(collector.Count(), 2);
    EXPECT_EQ(collector.Get(0), buf);
    EXPECT_EQ(collector.Get(1), back);
}

}   // namespace
