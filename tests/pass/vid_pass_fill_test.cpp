// The screen-fill and stencil-fill passes: records, keys, render states,
// streams and each job's textures and constants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pass/vid_pass_fill.h"
#include "engine/pass/vid_pass_stencil_fill.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using Strings = std::vector<std::string>;
using FILL_RECORD = tvxtest::KIND_RECORD<vidPASS_FILL_PARAMS>;

struct PassFill : tvxtest::PassKindDraw {
    // Hands the fill pass to the shared fixture, whose Make, Build, Constants and Binds the tests
    // below run on it.
    PassFill() : tvxtest::PassKindDraw(*vidGetPassFill()) {}
};

// A "fill" section of the job with `rest`; each required key `rest` does
// not give takes its default (the first enum value, an empty texture).
std::string FillText(const char* job, const std::string& rest = "")
{
    // Read returns false when one of these keys is missing, so a test that wants a complete record
    // needs a value for them all. "one_x" adds no define of its own, while the "min_depth"
    // defaults do show up in the expected defines.
    static const char* const kDefaults[][2] = {
        {"xenonMSAAResolveType", "one_x"},
        {"xenonMSAAResolveFlags", "min_depth"},
        {"depthDownsampleFlags", "min_depth"},
        {"texColor", ""},
        {"texColor1", ""},
        {"texDepth", ""},
        {"texDepth1", ""},
        {"texDepth2", ""},
        {"texDepth3", ""},
        {"texGamma", ""},
        {"texBicubicLookup", ""},
    };
    // `rest` has to end in a newline, or the "pass" key would run into its last value.
    std::string text = rest + "pass = \"" + job + "\"\n";
    // The " =" after the name keeps one key from hiding a longer one: a `rest` with only
    // "texColor1 = ..." does not contain "texColor =", so texColor still gets its default. Keys in
    // `rest` must therefore be written with exactly one space before the equals sign.
    for (const auto& d : kDefaults)
        if (rest.find(std::string(d[0]) + " =") == std::string::npos)
            text += std::string(d[0]) + " = \"" + d[1] + "\"\n";
    return text;
}

// The jobs' own defines (0-19) of a key.
Strings OwnDefines(const PassFill::DRAW& d)
{
    Strings own;
    // Names that start with an underscore, such as "_AP_PC", or with "COMMON_" are dropped. The
    // rest keep their order, which the comparison with the expected list checks too.
    for (const std::string& name : d.defines)
        if (name[0] != '_' && name.rfind("COMMON_", 0) != 0)
            own.push_back(name);
    return own;
}

TEST_F(PassFill, TheRecordReadsWritesAndCompares)
{
    FILL_RECORD r(pass);
    EXPECT_EQ(r->pass, vidFILL_GAMMA);
    EXPECT_EQ(pass.GetParamsSize(), 60u);
    txmTEXTURE* scene = Make("scene");
    // The job name matches whatever its case. The text lists the fourth component first, so [255,
    // 51, 0, 0] puts 51 in colorConst[0], stored as 51 / 255 = 0.2.
    ASSERT_TRUE(r.Read(FillText("MSAA_Resolve", "texColor = \"scene\"\nwriteColor = true\n"
                                                "colorConst = [255, 51, 0, 0]\nxenonMSAAResolveType = \"eight_x\"\n")));
    EXPECT_EQ(r->pass, vidFILL_MSAA_RESOLVE);
    EXPECT_EQ(r->xenonMSAAResolveType, vidFILL_RESOLVE_ONE_X);   // no such name: the first
    EXPECT_EQ(r->writeColor, 1);
    EXPECT_NEAR(r->colorConst[0], 0.2f, 1e-6f);
    EXPECT_EQ(r->tex[vidFILL_TEX_COLOR].Get(), scene);

    // Missing keys: false where the first one is missing, what came before
    // kept.
    FILL_RECORD partial(pass);
    // The job and the switches are read before the resolve type, whose absence ends the read here,
    // so both values are already in the record.
    EXPECT_FALSE(partial.Read("pass = \"fill\"\nwriteDepth = true\n"));
    EXPECT_EQ(partial->pass, vidFILL_FILL);
    EXPECT_EQ(partial->writeDepth, 1);
    FILL_RECORD none(pass);
    // Without "pass" the read stops before the switches, and writeColor keeps its 0 although the
    // text sets it.
    EXPECT_FALSE(none.Read("writeColor = true\n"));
    EXPECT_EQ(none->writeColor, 0);
    FILL_RECORD noTexture(pass);
    // The three enum keys and texColor are given and texColor1 is not, so the read fails among the
    // textures with the first one already assigned.
    EXPECT_FALSE(noTexture.Read("pass = \"fill\"\nxenonMSAAResolveType = \"two_x\"\nxenonMSAAResolveFlags = "
                                "\"max_depth\"\ndepthDownsampleFlags = \"max_depth\"\ntexColor = \"scene\"\n"));
    EXPECT_EQ(noTexture->depthDownsampleFlags, vidFILL_MAX_DEPTH);
    EXPECT_EQ(noTexture->tex[vidFILL_TEX_COLOR].Get(), scene);

    // Written back (the colour as stored, which the reader would divide
    // again: left out here) and read, the record compares equal.
    for (float& component : r->colorConst)
        component = 0.0f;
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &*r));
    FILL_RECORD back(pass);
    // A successful read also proves that the empty textures were written, since a missing texture
    // key makes the reader fail.
    ASSERT_TRUE(pass.ReadParams(&*back, written, nullptr, ""));
    // CompareParams answers non-zero for equal records and 0 for different ones, the reverse of
    // memcmp.
    EXPECT_NE(pass.CompareParams(&*r, &*back), 0);
    back->tex[vidFILL_TEX_DEPTH3].Assign(scene);
    EXPECT_EQ(pass.CompareParams(&*r, &*back), 0);
    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, &*back);
    // texColor and texDepth3 both hold `scene`, and it counts twice: the collector does not merge
    // duplicates, and the six empty textures add nothing.
    EXPECT_EQ(collector.Count(), 2);
}

// Each job's own defines and render state.
TEST_F(PassFill, JobsChooseTheirDefinesAndStates)
{
    // Without writeColor the colour and alpha writes go off, except for gamma, which keeps them
    // on; writeDepth is what leaves zWrite alone. depthDownsampleNormals gives a define to
    // depth_downsample but none to gamma. A max_depth downsample just loses its MIN_DEPTH define,
    // while a max_depth resolve swaps its define for another.
    const struct {
        const char* job;
        const char* rest;
        Strings own;
        // Render state settings the job turns away from their defaults, in a fixed order; a
        // setting that is not listed kept its default.
        Strings changes;
    } cases[] = {
        {"fill", "", {"MSAA_RESOLVE_MIN_DEPTH"}, {"zWrite=0", "zTest=0", "cull=0", "colorWrite=0", "writeAlpha=0"}},
        {"fill", "writeColor = true\n", {"WRITE_COLOR", "MSAA_RESOLVE_MIN_DEPTH"}, {"zWrite=0", "zTest=0", "cull=0"}},
        {"fill_max_z",
         "writeColor = true\n",
         {"FILL_MAX_Z", "WRITE_COLOR", "MSAA_RESOLVE_MIN_DEPTH"},
         {"zWrite=0", "cull=0"}},
        {"restore_high_z",
         "writeDepth = true\n",
         {"RESTORE_HIGH_Z", "WRITE_DEPTH", "MSAA_RESOLVE_MIN_DEPTH"},
         {"cull=0", "colorWrite=0", "writeAlpha=0"}},
        {"gamma",
         "depthDownsampleNormals = true\n",
         {"GAMMA", "MSAA_RESOLVE_MIN_DEPTH"},
         {"zWrite=0", "zTest=0", "cull=0", "gammaWrite=0"}},
        {"depth_downsample",
         "writeColor = true\ndepthDownsampleNormals = true\n",
         {"DEPTH_DOWNSAMPLE", "WRITE_COLOR", "MSAA_RESOLVE_MIN_DEPTH", "DEPTH_DOWNSAMPLE_MIN_DEPTH",
          "DEPTH_DOWNSAMPLE_NORMALS"},
         {"zWrite=0", "zTest=0", "cull=0", "gammaWrite=0"}},
        {"depth_downsample",
         "depthDownsampleFlags = \"max_depth\"\n",
         {"DEPTH_DOWNSAMPLE", "MSAA_RESOLVE_MIN_DEPTH"},
         {"zWrite=0", "zTest=0", "cull=0", "colorWrite=0", "writeAlpha=0", "gammaWrite=0"}},
        {"msaa_resolve",
         "xenonMSAAResolveType = \"four_x\"\nxenonMSAAResolveFlags = \"max_depth\"\nwriteDepth = true\n",
         {"MSAA_RESOLVE", "WRITE_DEPTH", "MSAA_RESOLVE_MAX_DEPTH", "MSAA_RESOLVE_FOUR_X"},
         {"zTest=0", "cull=0", "colorWrite=0", "writeAlpha=0"}},
        {"gamma_bicubic1",
         "xenonMSAAResolveType = \"two_x\"\nwriteColor = true\n",
         {"GAMMA_BICUBIC1", "WRITE_COLOR", "MSAA_RESOLVE_MIN_DEPTH", "MSAA_RESOLVE_TWO_X"},
         {"zWrite=0", "zTest=0", "cull=0", "gammaWrite=0"}},
    };
    for (const auto& c : cases) {
        // The trace carries `rest` as well, because "fill" and "depth_downsample" appear in two
        // rows each.
        SCOPED_TRACE(std::string(c.job) + " " + c.rest);
        FILL_RECORD r(pass);
        ASSERT_TRUE(r.Read(FillText(c.job, c.rest)));
        const DRAW d = Build(&*r);
        EXPECT_EQ(OwnDefines(d), c.own);
        EXPECT_EQ(d.changes, c.changes);
        EXPECT_EQ(d.flags, 0);
        EXPECT_EQ(tvxtest::StreamWords(d.streams), "00000001 00000010");
    }
}

// The jobs that carry a platform value on "PS3", and only there.
TEST_F(PassFill, Ps3JobsCarryTheirPlatformValue)
{
    // "fill" and "gamma" are the controls: they stay at 0 on this platform too.
    const struct {
        const char* job;
        int value;
    } cases[] = {{"depth_downsample", 14}, {"msaa_resolve", 12}, {"fill_conv_z", 13}, {"fill", 0}, {"gamma", 0}};
    vidPASS_PLATFORM ps3;
    ps3.id = vidPLATFORM_PS3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        FILL_RECORD r(pass);
        ASSERT_TRUE(r.Read(FillText(c.job)));
        EXPECT_EQ(Build(&*r, {}, ps3).state.platformValue1, c.value);
        // The same record built without the platform gives 0, so the value comes from the platform
        // and is not kept in the record.
        EXPECT_EQ(Build(&*r).state.platformValue1, 0);
    }
}

// Each job binds its table's samplers with flags 7, in its order, and
// loads its colour.
TEST_F(PassFill, JobsBindTheirTexturesAndLoadTheirColour)
{
    const std::string textures = "texColor = \"color\"\ntexColor1 = \"color1\"\ntexDepth = \"depth\"\n"
                                 "texDepth1 = \"depth1\"\ntexDepth2 = \"depth2\"\ntexDepth3 = \"depth3\"\n"
                                 "texGamma = \"gamma\"\ntexBicubicLookup = \"bicubic\"\n"
                                 "colorConst = [255, 102, 51, 0]\n";
    // The textures are made before the records are read, so that the names in the text find them.
    for (const char* name : {"color", "color1", "depth", "depth1", "depth2", "depth3", "gamma", "bicubic"})
        Make(name);
    const struct {
        const char* job;
        // A bind reads "sampler:texture/flags". Each job is offered all eight textures, so a name
        // that is absent is one the job does not bind. The order counts: depth_downsample binds
        // sampler 4 before 3.
        Strings binds;
        uint32_t colourRegister;   // 0: none
    } cases[] = {
        {"gamma", {"3:color/7", "5:gamma/7"}, 40},
        {"gamma_bicubic0", {"3:color/7", "5:gamma/7"}, 40},
        {"msaa_resolve", {}, 0},
        {"msaa_remap", {"3:color/7", "4:depth/7"}, 0},
        {"msaa_resolve_and_remap", {"3:color/7", "4:color1/7"}, 0},
        {"depth_downsample", {"4:depth/7", "3:color/7"}, 0},
        {"fill", {"3:color/7", "4:depth/7"}, 37},
        {"restore_high_z", {"3:color/7", "4:depth/7"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        FILL_RECORD r(pass);
        ASSERT_TRUE(r.Read(FillText(c.job, textures)));
        Constants(&*r);
        EXPECT_EQ(Binds(), c.binds);
        // The recorded writes are those of the latest Constants call, so a job with a colour shows
        // exactly one however many rows ran before it.
        EXPECT_EQ(driver->writes.size(), c.colourRegister ? 1u : 0u);
        // [255, 102, 51, 0] lists the fourth component first, so the register holds 102 / 255 =
        // 0.4, 51 / 255 = 0.2, 0 and 255 / 255 = 1.
        if (c.colourRegister)
            tvxtest::ExpectKindRow(PS(c.colourRegister), {0.4f, 0.2f, 0.0f, 1.0f});
    }
}

struct PassStencilFill : tvxtest::PassKindDraw {
    PassStencilFill() : tvxtest::PassKindDraw(*vidGetPassStencilFill()) {}
};

// Any two records are equal, so every draw shares one pooled record; the
// draws write neither colour nor depth and test depth.
TEST_F(PassStencilFill, EveryDrawSharesOneRecordAndWritesNothing)
{
    // One byte stands in for a record, and the two differ on purpose: the comparison must not look
    // at the contents.
    uint8_t a = 0x00, b = 0xA5;
    EXPECT_NE(pass.CompareParams(&a, &b), 0);
    // The section is left null. Reading from it succeeds and writing to it does not create it, as
    // there are no parameters to store.
    psSECTION section;
    EXPECT_TRUE(pass.ReadParams(&a, section, nullptr, ""));
    EXPECT_TRUE(pass.WriteParams(section, &b));
    EXPECT_TRUE(section.IsNull());

    // The pools and the pass table outlive a test. Clearing first makes index 0 and the count of 1
    // certain, and clearing afterwards leaves nothing for later tests. The pass has to be set
    // before records are added, because FindOrAddPassData is given just its index.
    ClearDrawData();
    vidSetPass(vidPASS_INDEX_STENCIL_FILL, vidGetPassStencilFill());
    EXPECT_EQ(FindOrAddPassData(&a, vidPASS_INDEX_STENCIL_FILL), 0);
    EXPECT_EQ(FindOrAddPassData(&b, vidPASS_INDEX_STENCIL_FILL), 0);
    EXPECT_EQ(GetPassDataCount(vidPASS_INDEX_STENCIL_FILL), 1);
    ClearDrawData();
    vidClearPasses();

    const DRAW d = Build(&a, tvxtest::KindBlock(vidBLOCK_MAIN));
    // zTest is not among the changes, which is how the list shows that the depth test stays on.
    EXPECT_EQ(d.changes, (Strings{"zWrite=0", "cull=0", "colorWrite=0", "writeAlpha=0", "platformShaderFlag=1"}));
    EXPECT_EQ(d.defines, (Strings{"_AP_PC"}));
    EXPECT_EQ(tvxtest::StreamWords(d.streams), "00000001 00000000");
    EXPECT_EQ(d.flags, 0);
    Constants(&a);
    EXPECT_TRUE(driver->writes.empty());
    EXPECT_TRUE(driver->binds.empty());
}

}   // namespace
